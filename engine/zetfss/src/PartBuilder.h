// Building a new body part in memory: its boundary line, content fields and encoded text.
#pragma once

#include <cstdint>
#include <string>

namespace zetfss {

// The part, or a result code: 2 for a transfer encoding other than text, quoted-printable or
// Base64. `list` carries Content-Type parameters ("name", "name=") and extra fields ("name:").
uint32_t buildPart(std::string& out, const char* boundary, const char* eol, const char* text, uint32_t size,
    const char* encoding, const char* contentType, const char* const* list);

// A text body: pieces of at most 98 bytes, the line end of each made `eol`.
std::string textBody(const char* text, size_t size, const char* eol);

} // namespace zetfss
