// The streams' one door to an open access element: positioned reads and writes that leave the
// element's own offset where it was, its length and its size changes.
#pragma once

#include "CoordLayers.h"
#include "zetfss_streams.h"

#include <cstdint>

namespace zetfss {

// The element's offset, or -1.
int64_t elementTell(COORD_CLID* engine, ZETFWDAT_OBJECT* file);
bool elementSeek(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset);
// Bytes read or written at `offset`; -1 when the seek fails. The element's offset is restored.
int64_t readAt(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, void* buffer, uint32_t n);
// Bytes made available at `offset`: `*data` points at the access layer's own copy, or at the
// buffer it pointed at, filled. The element's offset is restored.
int64_t readPointerAt(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, void** data, uint32_t n);
int64_t writeAt(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, const void* buffer, uint32_t n);
bool changeSize(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t length);

// Empties the stream and binds it at the element's current offset.
inline uint32_t bindStream(COORD_CLID* engine, CMP_Stream* stream, ZETFWDAT_OBJECT* file)
{
    CMP_Stream_X_Reset(stream);
    stream->file = file;
    stream->file_pos = file != nullptr ? elementTell(engine, file) : 0;
    if (stream->file_pos < 0) {
        stream->file_pos = 0;
        stream->error = CMP_STREAM_SEEK_ERROR;
    }
    return stream->error;
}

} // namespace zetfss
