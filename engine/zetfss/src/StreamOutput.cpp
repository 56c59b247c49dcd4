// The buffered output stream: bytes collect in the buffer and are written at file_pos when it is
// full or flushed, after the hook (when set) has seen them. The element's own offset is left as
// it was, so the rewriter can read and write one file through two streams.
#include "FileAccess.h"
#include "zetfss_streams.h"

#include "zetalloc.h"

#include <algorithm>
#include <cstring>

namespace {

// Every block that leaves the stream passes here. The observer sees it first; then it goes either
// to the hook or to the file.
uint32_t writeBlock(COORD_CLID* engine, CMP_StreamO* stream, const unsigned char* data, uint32_t n)
{
    CMP_Stream& x = stream->x;
    if (x.observer != nullptr)
        x.observer(data, n, x.observerData);
    // A hook takes the place of the file: nothing is written and file_pos stays put. Its non-zero
    // answer is added to CMP_STREAM_HOOK_ERROR, so the caller can tell it from the stream's own
    // errors.
    if (stream->hook != nullptr) {
        if (const uint32_t answer = stream->hook(data, n, stream->hookData); answer != 0)
            x.error = CMP_STREAM_HOOK_ERROR + answer;
        return x.error;
    }
    // With neither hook nor file the bytes are dropped and count as written.
    if (x.file == nullptr)
        return 0;
    const int64_t put = zetfss::writeAt(engine, x.file, x.file_pos, data, n);
    if (put < 0) {
        x.error = CMP_STREAM_SEEK_ERROR;
        return x.error;
    }
    // Also moved after a partial write, so it tells how far the file was really written.
    x.file_pos += put;
    if (put != n)
        x.error = CMP_STREAM_WRITE_ERROR;
    return x.error;
}

} // namespace

extern "C" uint32_t CMP_Stream_O_Open(CMP_StreamO* stream, uint32_t size)
{
    std::memset(stream, 0, sizeof *stream);
    // A size of 0 is allowed and makes CMP_Stream_O_Write pass each block on at once.
    if (size != 0) {
        stream->x.buffer = static_cast<unsigned char*>(Pmalloc(size));
        if (stream->x.buffer == nullptr)
            return 1;
    }
    stream->x.size = size;
    stream->x.cur = stream->x.begin = stream->x.buffer;
    return 0;
}

// Does not flush: bytes still in the buffer are lost, so CMP_Stream_O_Flush has to come first when
// they are wanted.
extern "C" void CMP_Stream_O_Close(CMP_StreamO* stream)
{
    Pfree(stream->x.buffer);
    std::memset(stream, 0, sizeof *stream);
}

extern "C" void CMP_Stream_O_SetCallBack(CMP_StreamO* stream, CMP_StreamHook hook, void* hookData)
{
    stream->hook = hook;
    stream->hookData = hookData;
}

extern "C" uint32_t CMP_Stream_O_Bind(COORD_CLID* engine, CMP_StreamO* stream, ZETFWDAT_OBJECT* file)
{
    return zetfss::bindStream(engine, &stream->x, file);
}

extern "C" void CMP_Stream_O_Unbind(CMP_StreamO* stream)
{
    CMP_Stream_X_Reset(&stream->x);
    stream->x.file = nullptr;
}

extern "C" uint32_t CMP_Stream_O_Flush(COORD_CLID* engine, CMP_StreamO* stream)
{
    CMP_Stream& x = stream->x;
    if (x.count != 0 && x.error == 0)
        writeBlock(engine, stream, x.begin, x.count);
    // Emptied even when the write failed or an earlier error kept it from being tried; the error
    // stays set and stops later writes until a reset.
    x.count = 0;
    x.cur = x.begin;
    return x.error;
}

extern "C" uint32_t CMP_Stream_O_Write(COORD_CLID* engine, CMP_StreamO* stream, const void* data, uint32_t n)
{
    CMP_Stream& x = stream->x;
    if (x.error != 0)
        return x.error;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (x.size == 0)
        return writeBlock(engine, stream, bytes, n);
    while (n != 0) {
        // A full buffer is written only when more bytes arrive. With a buffer of 4, writing 10
        // bytes flushes twice and leaves 2 waiting.
        if (x.count == x.size && CMP_Stream_O_Flush(engine, stream) != 0)
            return x.error;
        const uint32_t piece = std::min(n, x.size - x.count);
        std::memcpy(x.cur, bytes, piece);
        x.cur += piece;
        x.count += piece;
        bytes += piece;
        n -= piece;
    }
    return 0;
}

extern "C" uint32_t SoPutByte(COORD_CLID* engine, CMP_StreamO* stream, unsigned char byte)
{
    return CMP_Stream_O_Write(engine, stream, &byte, 1);
}

extern "C" int32_t CMP_Stream_O_Puts(COORD_CLID* engine, CMP_StreamO* stream, const char* text)
{
    const size_t length = std::strlen(text);
    if (CMP_Stream_O_Write(engine, stream, text, static_cast<uint32_t>(length)) != 0)
        return -1;
    return static_cast<int32_t>(length);
}

// The waiting bytes lie behind file_pos here, so they are added, whereas the input stream
// subtracts its count.
extern "C" int64_t CMP_Stream_O_Tell(const CMP_StreamO* stream)
{
    return stream->x.file_pos + stream->x.count;
}

extern "C" uint32_t CMP_Stream_O_Seek(COORD_CLID* engine, CMP_StreamO* stream, int64_t offset, uint32_t whence)
{
    // The waiting bytes belong at the old file_pos, so they must go out before it changes. This
    // also lets a seek from the end count them in the file's length.
    if (CMP_Stream_O_Flush(engine, stream) != 0)
        return stream->x.error;
    int64_t target = offset;
    if (whence == 1) {
        target += stream->x.file_pos;
    } else if (whence == 2) {
        const int64_t length = stream->x.file != nullptr ? COORD_VFilelength(engine, stream->x.file) : -1;
        if (length < 0)
            return CMP_STREAM_SEEK_ERROR;
        target += length;
    }
    if (target < 0)
        return CMP_STREAM_SEEK_ERROR;
    stream->x.file_pos = target;
    return 0;
}

// Cuts at file_pos, which leaves out bytes still in the buffer; flush first to keep them.
extern "C" uint32_t CMP_Stream_O_Trunc(COORD_CLID* engine, CMP_StreamO* stream)
{
    if (stream->x.file == nullptr || !zetfss::changeSize(engine, stream->x.file, stream->x.file_pos))
        return CMP_STREAM_SEEK_ERROR;
    return 0;
}
