// Building a new body part: its boundary line, content fields and encoded text, written to an
// output stream.
#pragma once

#include "zetfss_streams.h"

#include <cstdint>

namespace zetfss {

// The part into `out` (left unflushed), or a result code: 2 for a transfer encoding other than
// text, quoted-printable or Base64 (nothing is written then), 1 when the text's memory file does
// not open, the streams' errors. `list` carries Content-Type parameters ("name", "name=") and
// extra fields ("name:").
uint32_t buildPart(COORD_CLID* engine, CMP_StreamO* out, const char* boundary, const char* eol, const char* text,
    uint32_t size, const char* encoding, const char* contentType, const char* const* list);

// A text body read from `in` to its end: pieces of at most 98 bytes, the line end of each made
// `eol`.
uint32_t encodeText(COORD_CLID* engine, CMP_StreamI* in, CMP_StreamO* out, const char* eol);

} // namespace zetfss
