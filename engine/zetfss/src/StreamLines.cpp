// In-place lines: the next line of a text stream handed out inside the buffered window, so a
// reader of many short lines copies nothing. A line longer than the window comes out in pieces
// of the window's size. Data with many NUL bytes is no text: the fourth NUL ends the reading.
#include "zetfss_streams.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kMostNuls = 4;

void markTextEnd(CMP_StreamI* stream)
{
    if (stream->text != 0)
        stream->x.cur[stream->x.count] = 0;
}

// The length of the line at the window's start, or 0 when the window holds no line end; a CR
// that is the window's last byte counts only at the end of the data.
uint32_t lineLength(const CMP_Stream& x, bool atEnd)
{
    for (uint32_t i = 0; i < x.count; ++i) {
        const uint8_t c = x.cur[i];
        if (c == '\n' || c == 0)
            return i + 1;
        if (c == '\r') {
            if (i + 1 == x.count)
                return atEnd ? i + 1 : 0;
            return x.cur[i + 1] == '\n' ? i + 2 : i + 1;
        }
    }
    return 0;
}

} // namespace

extern "C" {

void CMP_Stream_I_ResetNuls(CMP_StreamI* stream)
{
    stream->nuls = 0;
}

char* CMP_Stream_I_GetPtrNextLine(COORD_CLID* engine, CMP_StreamI* stream, char** line)
{
    CMP_Stream& x = stream->x;
    *line = nullptr;
    if (stream->nuls >= kMostNuls)
        return nullptr;
    bool atEnd = false;
    uint32_t length = 0;
    for (;;) {
        length = lineLength(x, atEnd);
        if (length != 0)
            break;
        if (x.count == x.size) {
            // No line end in a full window: the window is the piece.
            length = x.count;
            break;
        }
        if (atEnd) {
            length = x.count;
            break;
        }
        const uint32_t before = x.count;
        if (CMP_Stream_I_Fill(engine, stream, before + 1) != 0 || x.count == before)
            atEnd = true;
        if (x.count == 0)
            return nullptr;
    }
    if (length == 0)
        return nullptr;
    char* start = reinterpret_cast<char*>(x.cur);
    if (x.cur[length - 1] == 0 && ++stream->nuls >= kMostNuls)
        return nullptr;
    x.cur += length;
    x.count -= length;
    *line = start;
    return start + length;
}

char* CMP_Stream_I_GetPtrFirstLine(COORD_CLID* engine, CMP_StreamI* stream, const void* bytes, uint32_t n, char** line)
{
    CMP_Stream& x = stream->x;
    const uint32_t kept = std::min(n, x.size);
    if (kept != 0)
        std::memcpy(x.buffer, bytes, kept);
    x.cur = x.begin = x.buffer;
    x.count = kept;
    x.error = 0;
    markTextEnd(stream);
    return CMP_Stream_I_GetPtrNextLine(engine, stream, line);
}

} // extern "C"
