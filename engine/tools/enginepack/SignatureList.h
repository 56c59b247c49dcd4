// The kit's signature sets, written from a text list: one entry per line,
// "<id> <class> <type> <action> <offset> <hex bytes> [<name>]", "#" starting a comment. The
// name, the rest of the line, is what the engine answers for the identifier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace enginepack {

struct SignatureListResult {
    std::vector<uint8_t> set; // the "HXSG" bytes when `error` is empty
    std::string error;        // "line N: ..." for the first bad line
};

SignatureListResult buildSignatureSet(const std::string& listText);

} // namespace enginepack
