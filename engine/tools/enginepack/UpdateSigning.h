// The publisher's signature trailer of engine update files: payload, DER ECDSA P-256
// signature over its SHA-256, the signature's length (u32, little-endian), "HXUPSIG1".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace enginepack {

struct SignedFile {
    std::vector<uint8_t> bytes;
    std::string error;  // empty on success
};

// The payload followed by its trailer, signed with the P-256 private key in PEM form.
SignedFile signUpdateFile(const std::vector<uint8_t>& payload, const std::string& privateKeyPem);

} // namespace enginepack
