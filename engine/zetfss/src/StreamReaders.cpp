// The input stream's smaller readers: single bytes, little-endian numbers, runs of bytes handed
// out in place, searches, NUL-ended texts, and the copy of a stretch from the input's file to the
// output. All of them go through the buffered window of StreamInput.cpp.
#include "zetfss_streams.h"

#include <algorithm>
#include <cstring>

namespace {

// The 64-bit readers and writers work in pieces of 32 KiB, since the calls below them take 32-bit
// counts.
constexpr uint32_t kPiece = 0x8000;

} // namespace

extern "C" {

// A zero byte and the end both come back as 0; x.error tells them apart.
uint8_t SiGetByte(COORD_CLID* engine, CMP_StreamI* stream)
{
    const int32_t c = SiGetc(engine, stream);
    return c < 0 ? 0 : static_cast<uint8_t>(c);
}

int32_t SiGetChar(COORD_CLID* engine, CMP_StreamI* stream)
{
    return SiGetc(engine, stream);
}

uint32_t SiUnGetc(CMP_StreamI* stream)
{
    return SiUnGetByte(stream);
}

// The pointer leads into the window and holds only until the next call that refills or moves it.
// Null means that n bytes could not be brought together, as when n exceeds the buffer and the
// window.
const uint8_t* SiLookN(COORD_CLID* engine, CMP_StreamI* stream, uint32_t n)
{
    return CMP_Stream_I_Fill(engine, stream, n) == 0 ? stream->x.cur : nullptr;
}

// Drops only what is already buffered and never reads, so the answer can be smaller than n.
uint32_t SiDumpN(CMP_StreamI* stream, uint32_t n)
{
    const uint32_t dropped = std::min(n, stream->x.count);
    stream->x.cur += dropped;
    stream->x.count -= dropped;
    return dropped;
}

uint32_t SiDumpByte(CMP_StreamI* stream)
{
    return SiDumpN(stream, 1);
}

uint32_t CMP_Stream_I_GetN(COORD_CLID* engine, CMP_StreamI* stream, void* buffer, uint32_t n)
{
    return CMP_Stream_I_Read(engine, stream, buffer, n);
}

int64_t CMP_Stream_I_Read_L(COORD_CLID* engine, CMP_StreamI* stream, void* buffer, int64_t n)
{
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < n) {
        const auto piece = static_cast<uint32_t>(std::min<int64_t>(kPiece, n - done));
        const uint32_t got = CMP_Stream_I_Read(engine, stream, out + done, piece);
        done += got;
        // A short piece means the end or an error, so asking again would bring nothing.
        if (got != piece)
            break;
    }
    return done;
}

// Bytes that could not be read count as 0: 34 12 gives 0x1234, and a lone 34 before the end gives
// 0x0034.
uint16_t SiGetLE16(COORD_CLID* engine, CMP_StreamI* stream)
{
    uint8_t b[2] = {};
    CMP_Stream_I_Read(engine, stream, b, sizeof b);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t SiGetLE32(COORD_CLID* engine, CMP_StreamI* stream)
{
    // Read in a statement of its own, because C++ does not fix which operand of `|` is evaluated
    // first. The bytes 78 56 34 12 give 0x12345678.
    const uint32_t low = SiGetLE16(engine, stream);
    return low | static_cast<uint32_t>(SiGetLE16(engine, stream)) << 16;
}

uint32_t SiGetLE16_safe(COORD_CLID* engine, CMP_StreamI* stream, uint16_t* value)
{
    uint8_t b[2];
    // On a short read the caller's value is left alone, but the byte that was read stays consumed.
    // The answer is non-zero even if the stream has no error set.
    if (CMP_Stream_I_Read(engine, stream, b, sizeof b) != sizeof b)
        return stream->x.error != 0 ? stream->x.error : CMP_STREAM_EOF;
    *value = static_cast<uint16_t>(b[0] | b[1] << 8);
    return 0;
}

uint32_t SiGetLE32_safe(COORD_CLID* engine, CMP_StreamI* stream, uint32_t* value)
{
    uint8_t b[4];
    if (CMP_Stream_I_Read(engine, stream, b, sizeof b) != sizeof b)
        return stream->x.error != 0 ? stream->x.error : CMP_STREAM_EOF;
    *value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return 0;
}

// Hands out what the window has, up to n, without gathering more: with 10 bytes buffered and n =
// 100, `got` is 10. Callers loop until they have enough and use each piece before the next read.
const uint8_t* CMP_Stream_I_GetPtrSomeN(COORD_CLID* engine, CMP_StreamI* stream, uint32_t n, uint32_t* got)
{
    *got = 0;
    if (stream->x.count == 0 && CMP_Stream_I_GetRoom(engine, stream) != 0)
        return nullptr;
    // Taken before SiDumpN moves cur past the bytes.
    const uint8_t* at = stream->x.cur;
    *got = SiDumpN(stream, n);
    return at;
}

// All or nothing: when fewer than n bytes can be had, null is returned and the window's bytes are
// not consumed.
const uint8_t* CMP_Stream_I_GetPtrN(COORD_CLID* engine, CMP_StreamI* stream, uint32_t n)
{
    const uint8_t* at = SiLookN(engine, stream, n);
    if (at != nullptr)
        SiDumpN(stream, n);
    return at;
}

// Stops at the first byte of the match, so the caller reads the match itself next. When it is not
// found, the stream has been read to its end.
uint32_t CMP_Stream_I_SeekData(COORD_CLID* engine, CMP_StreamI* stream, const void* data, uint32_t n)
{
    const auto* wanted = static_cast<const uint8_t*>(data);
    if (n == 0)
        return 0;
    // Compared at each position; a mismatch steps back to one byte after the candidate start.
    for (;;) {
        const int64_t candidate = CMP_Stream_I_Tell(stream);
        uint32_t matched = 0;
        while (matched < n) {
            const int32_t c = SiGetc(engine, stream);
            if (c < 0)
                return stream->x.error != 0 ? stream->x.error : CMP_STREAM_EOF;
            if (static_cast<uint8_t>(c) != wanted[matched])
                break;
            ++matched;
        }
        if (matched == n)
            return CMP_Stream_I_Seek(engine, stream, candidate, 0);
        // One byte on from the candidate, not from the mismatch, so that overlapping starts are
        // found: \"aab\" in \"aaab\" fails at 0 after two matches and is found at 1.
        if (CMP_Stream_I_Seek(engine, stream, candidate + 1, 0) != 0)
            return stream->x.error;
    }
}

uint32_t CMP_Stream_I_SeekByte(COORD_CLID* engine, CMP_StreamI* stream, uint8_t byte)
{
    return CMP_Stream_I_SeekData(engine, stream, &byte, 1);
}

uint32_t SiSeekString(COORD_CLID* engine, CMP_StreamI* stream, const char* text)
{
    // The closing zero is not part of the search.
    return CMP_Stream_I_SeekData(engine, stream, text, static_cast<uint32_t>(std::strlen(text)));
}

// Returns a pointer to the closing zero in the buffer. The text's own NUL is consumed, and the end
// of the data closes a text just as a NUL does.
char* CMP_Stream_I_GetsZ(COORD_CLID* engine, char* buffer, int32_t size, CMP_StreamI* stream)
{
    int32_t stored = 0;
    for (;;) {
        const int32_t c = SiGetc(engine, stream);
        if (c <= 0)
            break;
        // Keeps one place for the closing zero. A text that is too long answers null, with the
        // buffer not closed and the byte that did not fit already consumed.
        if (stored + 1 >= size)
            return nullptr;
        buffer[stored++] = static_cast<char>(c);
    }
    if (size > 0)
        buffer[stored] = '\0';
    return size > 0 ? buffer + stored : nullptr;
}

// Unlike CMP_Stream_S_Transfer_L this reads past the window, directly from the file, and the
// input's observer does not see the bytes.
uint32_t CMP_Stream_S_Copy_L(COORD_CLID* engine, CMP_StreamS* pair, int64_t n)
{
    if (n == -1)
        return CMP_STREAM_SEEK_ERROR;
    CMP_Stream& in = pair->in.x;
    CMP_Stream& out = pair->out.x;
    uint8_t* buffer = in.size != 0 ? in.buffer : out.buffer;
    const uint32_t room = in.size != 0 ? in.size : out.size;
    if (buffer == nullptr || room == 0)
        return CMP_STREAM_READ_ERROR;
    // Straight from the file: the input's window starts again after the copied stretch.
    int64_t from = CMP_Stream_I_Tell(&pair->in);
    // The position had to be taken before this, since the reset zeroes the count it is computed
    // from. The buffer is then free to carry the copy.
    CMP_Stream_X_Reset(&in);
    while (n > 0) {
        const auto piece = static_cast<uint32_t>(std::min<int64_t>(room, n));
        const uint32_t got = VReadAtOffset(engine, in.file, from, buffer, piece);
        if (got != piece) {
            in.error = CMP_STREAM_READ_ERROR;
            // Leaves the input behind the bytes that could still be read, although they were not
            // passed to the output.
            in.file_pos = from + got;
            return in.error;
        }
        if (CMP_Stream_O_Write(engine, &pair->out, buffer, piece) != 0)
            return out.error;
        from += piece;
        n -= piece;
    }
    // With the window empty, the input's next read starts right behind the copied stretch.
    in.file_pos = from;
    return 0;
}

int64_t COORD_VFilelength2(COORD_CLID* engine, ZETFWDAT_OBJECT* file)
{
    return COORD_VFilelength(engine, file);
}

// Returns the byte as 0 to 255, so 0xFF cannot be mistaken for the failure value -1.
int32_t SoPutc(COORD_CLID* engine, CMP_StreamO* stream, uint8_t byte)
{
    return SoPutByte(engine, stream, byte) == 0 ? byte : -1;
}

uint32_t CMP_Stream_O_PutLE16(COORD_CLID* engine, CMP_StreamO* stream, uint16_t value)
{
    // Split by shifting, so the order does not depend on the machine: 0x1234 goes out as 34 12.
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return CMP_Stream_O_Write(engine, stream, b, sizeof b);
}

uint32_t CMP_Stream_O_PutN(COORD_CLID* engine, CMP_StreamO* stream, const void* data, uint32_t n)
{
    return CMP_Stream_O_Write(engine, stream, data, n);
}

// Stops at the first failed piece with the stream's error; the pieces before it remain written or
// buffered. A length of 0 or less writes nothing and answers 0.
uint32_t CMP_Stream_O_Write_L(COORD_CLID* engine, CMP_StreamO* stream, const void* data, int64_t n)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int64_t done = 0; done < n;) {
        const auto piece = static_cast<uint32_t>(std::min<int64_t>(kPiece, n - done));
        if (const uint32_t result = CMP_Stream_O_Write(engine, stream, bytes + done, piece); result != 0)
            return result;
        done += piece;
    }
    return 0;
}

} // extern "C"
