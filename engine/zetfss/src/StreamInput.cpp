// The buffered input stream: a window of the file read at file_pos, the character readers and
// the line reader the mail parser runs over every message. The logical read position is
// file_pos - count; seeks inside the window never read the file again.
#include "FileAccess.h"
#include "zetfss_streams.h"

#include "zetalloc.h"

#include <algorithm>
#include <cstring>

namespace {

// Reaching the end is not counted as a failure, because a seek backwards can make bytes available
// again; CMP_Stream_I_Seek refuses to move only after the other errors.
bool failedOtherThanEnd(const CMP_Stream& x)
{
    return x.error != 0 && x.error != CMP_STREAM_EOF;
}

// The two modes differ only in how a window is filled: the first copies into the memory it is
// given, the second may point the window at memory that the file layer hands back.
const CMP_StreamInputOps _v_Read = {_ReadBuf, _Seek};
const CMP_StreamInputOps _v_ReadPtr = {_ReadPtr, _Seek};

// Reads up to n bytes at file_pos into the window, in the stream's mode.
int64_t readBlock(COORD_CLID* engine, CMP_StreamI* stream, unsigned char* to, uint32_t n)
{
    return (stream->ops != nullptr ? stream->ops : &_v_Read)->read(engine, stream, to, n);
}

// A read at file_pos: the count, or -1 when the file cannot be read there.
template <typename Read> int64_t readAtFilePos(CMP_StreamI* stream, Read read)
{
    CMP_Stream& x = stream->x;
    if (x.file == nullptr)
        return -1;
    const int64_t got = read(x.file, x.file_pos);
    if (got < 0)
        return -1;
    // Moved on by what was really read, so file_pos names the end of the window and not the next
    // byte the caller will get.
    x.file_pos += got;
    return got;
}

// Puts a zero behind the last valid byte. The index is the bytes already consumed plus those left,
// at most `size`, which is the one extra byte that a text stream allocates.
void markTextEnd(CMP_StreamI* stream)
{
    if (stream->text != 0)
        stream->x.begin[stream->x.count + static_cast<uint32_t>(stream->x.cur - stream->x.begin)] = 0;
}

// `extra` is 1 for text streams and 0 otherwise. The answer is 1 when the sizes do not add up or
// the buffer cannot be had; a size of 0 is valid and leaves the stream without a buffer.
uint32_t open(CMP_StreamI* stream, uint32_t size, uint32_t extra, const CMP_StreamInputOps* ops = &_v_Read)
{
    std::memset(stream, 0, sizeof *stream);
    stream->ops = ops;
    // Without this check a size of UINT32_MAX plus the extra byte would wrap to an allocation of 0
    // bytes.
    if (size > UINT32_MAX - extra)
        return 1;
    if (size != 0) {
        stream->x.buffer = static_cast<unsigned char*>(Pmalloc(size + extra));
        if (stream->x.buffer == nullptr)
            return 1;
        if (extra != 0)
            stream->x.buffer[size] = 0;
    }
    // The extra byte is left out of `size`, so no refill can run over the place of the closing
    // zero.
    stream->x.size = size;
    stream->x.begin = stream->x.buffer;
    stream->x.cur = stream->x.buffer;
    stream->text = extra != 0;
    return 0;
}

// The stream reads ahead, so before it lets go of a file it sets the file's own offset to the
// logical position. With 4096 bytes read and 100 consumed, the file is left at 100.
void putFileBack(COORD_CLID* engine, CMP_StreamI* stream)
{
    if (stream->x.file != nullptr)
        _Seek(engine, stream, CMP_Stream_I_Tell(stream));
}

} // namespace

// Moves only the file's own offset; the window and file_pos stay as they are, and the stream's
// reads name their position themselves.
extern "C" uint32_t _Seek(COORD_CLID* engine, CMP_StreamI* stream, int64_t offset)
{
    if (stream->x.file == nullptr || !zetfss::elementSeek(engine, stream->x.file, offset))
        return CMP_STREAM_SEEK_ERROR;
    return 0;
}

extern "C" int64_t _ReadBuf(COORD_CLID* engine, CMP_StreamI* stream, void* to, uint32_t n)
{
    const int64_t got = readAtFilePos(stream,
        [&](ZETFWDAT_OBJECT* file, int64_t at) { return zetfss::readAt(engine, file, at, to, n); });
    // The observer sees bytes when they leave the file, not when the caller consumes them, so a
    // stretch that is read again after a seek is reported again.
    if (got > 0 && stream->x.observer != nullptr)
        stream->x.observer(to, static_cast<uint32_t>(got), stream->x.observerData);
    return got;
}

// `data` starts as the caller's memory and may be replaced by a pointer from the file layer. The
// window is then set to wherever the bytes are, which may be outside the stream's own buffer.
extern "C" int64_t _ReadPtr(COORD_CLID* engine, CMP_StreamI* stream, void* to, uint32_t n)
{
    void* data = to;
    const int64_t got = readAtFilePos(stream,
        [&](ZETFWDAT_OBJECT* file, int64_t at) { return zetfss::readPointerAt(engine, file, at, &data, n); });
    // Left before begin and cur are changed, so a failed read does not move the window.
    if (got < 0)
        return got;
    stream->x.cur = stream->x.begin = static_cast<unsigned char*>(data != nullptr ? data : to);
    if (got > 0 && stream->x.observer != nullptr)
        stream->x.observer(stream->x.begin, static_cast<uint32_t>(got), stream->x.observerData);
    return got;
}

extern "C" uint32_t CMP_Stream_I_Open(CMP_StreamI* stream, uint32_t size)
{
    return open(stream, size, 0);
}

extern "C" uint32_t SiOpenPtr(CMP_StreamI* stream, uint32_t size)
{
    return open(stream, size, 0, &_v_ReadPtr);
}

extern "C" uint32_t SiOpenText(CMP_StreamI* stream, uint32_t size)
{
    return open(stream, size, 1);
}

extern "C" void CMP_Stream_I_Close(COORD_CLID* engine, CMP_StreamI* stream)
{
    // Must come first: it needs the file and the count, which the clearing below wipes out.
    putFileBack(engine, stream);
    Pfree(stream->x.buffer);
    std::memset(stream, 0, sizeof *stream);
}

// Keeps the file, file_pos and the observer. As the count becomes 0, an input stream's position
// jumps to file_pos, and bytes that were buffered but not consumed are skipped.
extern "C" void CMP_Stream_X_Reset(CMP_Stream* stream)
{
    stream->cur = stream->begin = stream->buffer;
    stream->count = 0;
    stream->error = 0;
}

extern "C" void CMP_Stream_X_SetPPF(CMP_Stream* stream, CMP_StreamObserver observer, void* userData)
{
    stream->observer = observer;
    stream->observerData = userData;
}

extern "C" uint32_t CMP_Stream_I_Bind(COORD_CLID* engine, CMP_StreamI* stream, ZETFWDAT_OBJECT* file)
{
    // The NUL count that ends line reading starts anew with each file that is bound.
    stream->nuls = 0;
    return zetfss::bindStream(engine, &stream->x, file);
}

extern "C" void CMP_Stream_I_Unbind(COORD_CLID* engine, CMP_StreamI* stream)
{
    // Has to run before the reset, which zeroes the count; afterwards the position would come out
    // as the end of the window.
    putFileBack(engine, stream);
    CMP_Stream_X_Reset(&stream->x);
    stream->x.file = nullptr;
}

extern "C" int64_t CMP_Stream_I_Tell(const CMP_StreamI* stream)
{
    return stream->x.file_pos - stream->x.count;
}

// Refills only an empty window, so unread bytes are never overwritten. An error stays in force and
// is returned on each later call until a seek or a reset clears it.
extern "C" uint32_t CMP_Stream_I_GetRoom(COORD_CLID* engine, CMP_StreamI* stream)
{
    CMP_Stream& x = stream->x;
    if (x.error != 0)
        return x.error;
    if (x.count != 0)
        return 0;
    // In pointer mode the last window may have been in foreign memory, so the next one starts from
    // the stream's own buffer again.
    x.cur = x.begin = x.buffer;
    // A stream without a buffer has no window to fill and reports the end here; CMP_Stream_I_Read
    // serves such streams by reading straight into the caller's memory.
    if (x.file == nullptr || x.size == 0) {
        x.error = CMP_STREAM_EOF;
        return x.error;
    }
    const int64_t got = readBlock(engine, stream, x.buffer, x.size);
    if (got < 0) {
        x.error = CMP_STREAM_READ_ERROR;
        return x.error;
    }
    x.count = static_cast<uint32_t>(got);
    markTextEnd(stream);
    // A short read is not the end; only a read that brings nothing sets it.
    if (got == 0)
        x.error = CMP_STREAM_EOF;
    return x.error;
}

// Makes n bytes available in one piece from cur on, without consuming them. With a buffer of 8, 3
// bytes left and n = 5, the 3 move to the front and up to 5 more are read behind them.
extern "C" uint32_t CMP_Stream_I_Fill(COORD_CLID* engine, CMP_StreamI* stream, uint32_t n)
{
    CMP_Stream& x = stream->x;
    if (x.count >= n)
        return 0;
    const bool hadError = x.error != 0;
    if (!hadError && n <= x.size && x.file != nullptr) {
        // The bytes left may overlap their new place in the same buffer, hence memmove.
        std::memmove(x.buffer, x.cur, x.count);
        x.cur = x.begin = x.buffer;
        // What is left moved to the buffer, the rest is copied after it in either mode.
        const int64_t got = _ReadBuf(engine, stream, x.buffer + x.count, x.size - x.count);
        if (got > 0)
            x.count += static_cast<uint32_t>(got);
        markTextEnd(stream);
        if (x.count >= n)
            return 0;
    }
    // Reached when n is larger than the buffer, when the one read brought too little, or when an
    // error was already set. Bytes still in the window stay readable.
    x.error = hadError ? CMP_STREAM_READ_ERROR : CMP_STREAM_EOF;
    return x.error;
}

// A whence of 1 counts from the logical position and 2 from the file's length; other values take
// the offset as absolute.
extern "C" uint32_t CMP_Stream_I_Seek(COORD_CLID* engine, CMP_StreamI* stream, int64_t offset, uint32_t whence)
{
    CMP_Stream& x = stream->x;
    if (failedOtherThanEnd(x))
        return CMP_STREAM_SEEK_ERROR;
    int64_t target = offset;
    if (whence == 1) {
        target += CMP_Stream_I_Tell(stream);
    } else if (whence == 2) {
        const int64_t length = x.file != nullptr ? COORD_VFilelength(engine, x.file) : -1;
        if (length < 0)
            return CMP_STREAM_SEEK_ERROR;
        target += length;
    }
    if (target < 0)
        return CMP_STREAM_SEEK_ERROR;
    x.error = 0;
    // The file position of begin. With file_pos 4096, 96 bytes left and 4000 consumed it is 0, so
    // a seek to 50 sets cur to begin + 50 and the count to 4046.
    const int64_t windowStart = x.file_pos - x.count - (x.cur - x.begin);
    if (target >= windowStart && target <= x.file_pos) {
        x.cur = x.begin + (target - windowStart);
        x.count = static_cast<uint32_t>(x.file_pos - target);
        return 0;
    }
    // Outside the window only the position changes. The file is not touched until the next read,
    // so a target past its end shows up there and not here.
    x.cur = x.begin = x.buffer;
    x.count = 0;
    x.file_pos = target;
    return 0;
}

extern "C" int32_t SiGetc(COORD_CLID* engine, CMP_StreamI* stream)
{
    if (stream->x.count == 0 && CMP_Stream_I_GetRoom(engine, stream) != 0)
        return -1;
    --stream->x.count;
    stream->lastByte = *stream->x.cur++;
    return stream->lastByte;
}

extern "C" int32_t SiLookByte(COORD_CLID* engine, CMP_StreamI* stream)
{
    if (stream->x.count == 0 && CMP_Stream_I_GetRoom(engine, stream) != 0)
        return -1;
    return *stream->x.cur;
}

// Works only back to the start of the window: a refill begins a new window, and the bytes before
// it cannot be put back.
extern "C" uint32_t SiUnGetByte(CMP_StreamI* stream)
{
    if (stream->x.cur <= stream->x.begin)
        return CMP_STREAM_READ_ERROR;
    --stream->x.cur;
    ++stream->x.count;
    // A byte is available again, and a remaining end mark would make CMP_Stream_I_Fill refuse to
    // read.
    if (stream->x.error == CMP_STREAM_EOF)
        stream->x.error = 0;
    return 0;
}

// Finds the end by looking at the next byte, which may read a block but consumes nothing. A read
// error also answers -1.
extern "C" int32_t CMP_Stream_I_EOF(COORD_CLID* engine, CMP_StreamI* stream)
{
    return SiLookByte(engine, stream) < 0 ? -1 : 0;
}

// Returns the bytes delivered; fewer than n means that the reason is in x.error. With 100 bytes in
// the window and n = 250, it copies 100, refills and goes on.
extern "C" uint32_t CMP_Stream_I_Read(COORD_CLID* engine, CMP_StreamI* stream, void* buffer, uint32_t n)
{
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < n) {
        if (stream->x.size == 0) {
            if (stream->x.error != 0 || stream->x.file == nullptr)
                break;
            const int64_t got = _ReadBuf(engine, stream, out + done, n - done);
            if (got <= 0) {
                stream->x.error = got < 0 ? CMP_STREAM_READ_ERROR : CMP_STREAM_EOF;
                break;
            }
            done += static_cast<uint32_t>(got);
            continue;
        }
        if (stream->x.count == 0 && CMP_Stream_I_GetRoom(engine, stream) != 0)
            break;
        const uint32_t piece = std::min(stream->x.count, n - done);
        std::memcpy(out + done, stream->x.cur, piece);
        stream->x.cur += piece;
        stream->x.count -= piece;
        done += piece;
    }
    return done;
}

// Returns a pointer to the closing zero, not to the start of the line, so the caller gets the
// length by subtraction.
extern "C" char* CMP_Stream_I_Gets(COORD_CLID* engine, char* buffer, int32_t n, CMP_StreamI* stream)
{
    if (n < 2) {
        buffer[0] = '\0';
        return buffer;
    }
    int32_t stored = 0;
    bool ended = false;
    while (stored < n - 1) {
        const int32_t c = SiGetc(engine, stream);
        if (c < 0) {
            ended = true;
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        // A NUL ends a line just as LF does and is stored with it.
        if (c == '\n' || c == '\0')
            break;
        if (c == '\r') {
            const int32_t next = SiGetc(engine, stream);
            if (next == '\n')
                buffer[stored++] = '\n';
            else if (next >= 0)
                SiUnGetByte(stream);
            break;
        }
    }
    buffer[stored] = '\0';
    // A last line without a line end is still handed out; null comes only when the reading stopped
    // before a single byte.
    if (ended && stored == 0)
        return nullptr;
    return buffer + stored;
}
