// The "X-Vqns-Header" text both cloud protocols send: a VQNS.Header, serialized and
// Base64-encoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qivcomm {

struct HeaderFields {
    std::string muid; // 16 bytes
    uint32_t product = 0;
    uint32_t module = 0;
    uint32_t fn = 0;
    std::optional<std::string> version; // 5 bytes
};

// The text in engine memory (Pfree), or null when no memory is left.
char* headerText(const HeaderFields& fields);

} // namespace qivcomm
