// Whole-file access for the mail rewriter: reads and writes at an offset, the file's length, and
// the block moves that open or close a gap when a part or header grows or shrinks in place.
#include "FileAccess.h"
#include "zetfss_streams.h"

#include "ResultCodes.h"
#include "zetalloc.h"

#include <algorithm>
#include <cstring>

namespace {

// Moves byte ranges inside an open file, on top of reads and writes at an offset that put the
// element's own offset back afterwards. A shift goes from CMP_DesplazarDatos, which supplies a
// buffer, to CMP_DesplazarDatosB, which checks the range, and on to CMP_CopiarDatosB, which cuts
// it into chunks for moveChunk. Opening a gap lengthens the file before the move; closing one
// shortens it after the move. The block functions answer 0 or a stream code, and 1 when no buffer
// can be had.
constexpr uint32_t kMoveBuffer = 2048;

// Owns one buffer for a scope, so that each return path of a move releases it. Callers test data()
// for null before use. Copying is disabled because two owners would free the same pointer.
class Block {
public:
    explicit Block(uint32_t size)
        : m_data(Pmalloc(size))
    { }
    ~Block() { Pfree(m_data); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    void* data() const { return m_data; }

private:
    void* m_data;
};

uint32_t moveChunk(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t from, int64_t to, uint32_t n, void* buffer)
{
    // A negative count means the offset could not be read or set, a short one that the access
    // itself fell short, hence the two codes. The whole chunk is in the buffer before the write
    // starts, so source and target may overlap.
    const int64_t got = zetfss::readAt(engine, file, from, buffer, n);
    if (got < 0)
        return CMP_STREAM_SEEK_ERROR;
    if (got != n)
        return CMP_STREAM_READ_ERROR;
    const int64_t put = zetfss::writeAt(engine, file, to, buffer, n);
    if (put < 0)
        return CMP_STREAM_SEEK_ERROR;
    return put == n ? 0 : CMP_STREAM_WRITE_ERROR;
}

// The file grows by writes at its end rather than by a size change, which not every access
// module offers; the bytes written are overwritten by the move that follows.
bool grow(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t length, int64_t by, void* buffer, uint32_t bufferSize)
{
    std::memset(buffer, 0, bufferSize);
    for (int64_t done = 0; done < by;) {
        // For `by` = 5000 and a 2048-byte buffer the writes are 2048, 2048 and 904 bytes.
        const auto n = static_cast<uint32_t>(std::min<int64_t>(bufferSize, by - done));
        if (zetfss::writeAt(engine, file, length + done, buffer, n) != n)
            return false;
        done += n;
    }
    return true;
}

} // namespace

int64_t zetfss::elementTell(COORD_CLID* engine, ZETFWDAT_OBJECT* file)
{
    uint64_t position = 0;
    if (zetFailed(COORD_ACCESS_Tell(engine, file, &position)))
        return -1;
    return static_cast<int64_t>(position);
}

bool zetfss::elementSeek(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset)
{
    // A negative offset is refused before the cast, which would turn it into a huge unsigned
    // position.
    return offset >= 0 && !zetFailed(COORD_ACCESS_Seek(engine, file, static_cast<uint64_t>(offset), 0));
}

namespace {

// Runs one access at `offset`, the element's own offset put back after it; the items done, or -1
// when the seek fails.
template <typename Access> int64_t atOffset(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, Access access)
{
    // Taken before the seek, as nothing else records where the caller's own reading or writing
    // stood.
    const int64_t saved = zetfss::elementTell(engine, file);
    if (saved < 0 || !zetfss::elementSeek(engine, file, offset))
        return -1;
    uint64_t done = 0;
    // A failed access counts as no items whatever the callee stored, so callers can tell it from a
    // failed seek, which gives -1.
    if (zetFailed(access(&done)))
        done = 0;
    zetfss::elementSeek(engine, file, saved);
    return static_cast<int64_t>(done);
}

} // namespace

int64_t zetfss::readAt(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, void* buffer, uint32_t n)
{
    return atOffset(engine, file, offset,
        [&](uint64_t* done) { return COORD_ACCESS_Read(engine, buffer, 1, n, file, done); });
}

int64_t zetfss::readPointerAt(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, void** data, uint32_t n)
{
    return atOffset(engine, file, offset,
        [&](uint64_t* done) { return COORD_ACCESS_ReadPtr(engine, data, 1, n, file, done); });
}

int64_t zetfss::writeAt(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, const void* buffer, uint32_t n)
{
    return atOffset(engine, file, offset,
        [&](uint64_t* done) { return COORD_ACCESS_Write(engine, buffer, 1, n, file, done); });
}

bool zetfss::changeSize(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t length)
{
    return length >= 0 && !zetFailed(COORD_ACCESS_Chsize(engine, file, static_cast<uint64_t>(length)));
}

extern "C" uint32_t VReadAtOffset(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, void* buffer, uint32_t n)
{
    // Folds the -1 of a failed seek into 0, so callers detect failure by comparing the count with
    // `n`.
    return static_cast<uint32_t>(std::max<int64_t>(zetfss::readAt(engine, file, offset, buffer, n), 0));
}

extern "C" uint32_t VWriteAtOffset(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset, const void* buffer,
    uint32_t n)
{
    return static_cast<uint32_t>(std::max<int64_t>(zetfss::writeAt(engine, file, offset, buffer, n), 0));
}

extern "C" int64_t COORD_VFilelength(COORD_CLID* engine, ZETFWDAT_OBJECT* file)
{
    uint64_t length = 0;
    if (zetFailed(COORD_ACCESS_Filelength(engine, file, &length)))
        return -1;
    return static_cast<int64_t>(length);
}

extern "C" uint32_t CMP_CopiarDatosB(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t from, int64_t count,
    int64_t shift, void* buffer, uint32_t bufferSize)
{
    // A zero-sized buffer would make each chunk empty and the loops below would not advance.
    if (count < 0 || bufferSize == 0)
        return CMP_STREAM_SEEK_ERROR;
    // Moving towards the end goes backwards so that no chunk overwrites bytes still to be moved.
    if (shift > 0) {
        // With from 100, count 5000 and a 2048-byte buffer, the chunks start at 3052, 1004 and
        // 100; the last holds the remaining 904 bytes.
        for (int64_t end = from + count; end > from;) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(bufferSize, end - from));
            end -= n;
            if (const uint32_t r = moveChunk(engine, file, end, end + shift, n, buffer); r != 0)
                return r;
        }
        return 0;
    }
    // Moving towards the start goes forwards for the mirrored reason: each write lands on bytes
    // already moved or on those being dropped.
    for (int64_t at = from; at < from + count;) {
        const auto n = static_cast<uint32_t>(std::min<int64_t>(bufferSize, from + count - at));
        if (const uint32_t r = moveChunk(engine, file, at, at + shift, n, buffer); r != 0)
            return r;
        at += n;
    }
    return 0;
}

extern "C" uint32_t CMP_CopiarDatos(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t from, int64_t count,
    int64_t shift)
{
    if (count == 0 || shift == 0)
        return 0;
    Block block(kMoveBuffer);
    if (block.data() == nullptr)
        return 1;
    return CMP_CopiarDatosB(engine, file, from, count, shift, block.data(), kMoveBuffer);
}

extern "C" uint32_t CMP_DesplazarDatosB(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t from, int64_t shift,
    void* buffer, uint32_t bufferSize)
{
    if (shift == 0)
        return 0;
    const int64_t length = COORD_VFilelength(engine, file);
    // `from` may equal the length: nothing is moved then, and a positive shift only lengthens the
    // file. A negative shift must not carry data before offset 0.
    if (length < 0 || from < 0 || from > length || from + shift < 0)
        return CMP_STREAM_SEEK_ERROR;
    if (shift > 0) {
        // Growth comes first, so its failure leaves the existing bytes where they were. With
        // length 1000, from 400 and shift 50, zeros go to 1000..1049, then 400..999 moves to
        // 450..1049; 400..449 keeps its old content for the caller to fill.
        if (!grow(engine, file, length, shift, buffer, bufferSize))
            return CMP_STREAM_WRITE_ERROR;
        return CMP_CopiarDatosB(engine, file, from, length - from, shift, buffer, bufferSize);
    }
    // The file is cut only after the move, because its tail is still a source. With length 1000,
    // from 500 and shift -100, bytes 500..999 land on 400..899 and the length becomes 900.
    if (const uint32_t r = CMP_CopiarDatosB(engine, file, from, length - from, shift, buffer, bufferSize); r != 0)
        return r;
    return zetfss::changeSize(engine, file, length + shift) ? 0 : CMP_STREAM_WRITE_ERROR;
}

extern "C" uint32_t CMP_DesplazarDatos(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t from, int64_t shift)
{
    if (shift == 0)
        return 0;
    Block block(kMoveBuffer);
    if (block.data() == nullptr)
        return 1;
    return CMP_DesplazarDatosB(engine, file, from, shift, block.data(), kMoveBuffer);
}
