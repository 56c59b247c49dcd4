// Copying a header block with fields replaced, removed, added or kept, and writing one field.
#pragma once

#include "MimeScan.h"

#include <string>

namespace zetfss {

constexpr int kFilterReplaceNoContent = 0;
constexpr int kFilterReplace = 1;
constexpr int kFilterKeepListed = -1;

using HeaderCallback = MMHeaderCallback;

// Filters the block at `blockStart` of the input's file into `out` (left unflushed); a result
// code (0, 99, the output's error, 6 when a kept field cannot be read).
uint32_t filterHeaders(CMP_StreamI* in, COORD_CLID* engine, int32_t blockStart, const char* eol,
    HeaderCallback callback, void* data, int mode, const char* const* list, CMP_StreamO* out);

// "name: value" folded after each ";" and ended by `eol`, padded with spaces to `target` bytes
// when given; false when the field would pass 1023 bytes.
bool writeHeader(std::string& out, const char* name, const char* value, const char* eol, int32_t target = -1);

} // namespace zetfss
