// The rewriters' scratch space: new header blocks, parts and envelopes are written into memory
// files first, so a rewrite that is refused halfway leaves the container untouched, and copied
// into the container only once they are whole.
#include "ScratchFiles.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes through a buffered stream into a container element or a memory file, and copies byte
// ranges between them. FileWriter holds the stream and a state that becomes 0 only once binding
// and seeking succeed; ScratchFile adds a memory file of its own beneath it. Call finish before
// using a scratch file's content or length, as written bytes may still sit in the buffer.
constexpr uint32_t kStreamBuffer = 2048;

} // namespace

namespace zetfss {

FileWriter::FileWriter(COORD_CLID* engine)
    : m_engine(engine)
{ }

FileWriter::FileWriter(COORD_CLID* engine, ZETFWDAT_OBJECT* file, int64_t offset)
    : m_engine(engine)
{
    bind(file, offset);
}

FileWriter::~FileWriter()
{
    if (m_open)
        CMP_Stream_O_Close(&m_out);
}

void FileWriter::bind(ZETFWDAT_OBJECT* file, int64_t offset)
{
    if (file == nullptr || CMP_Stream_O_Open(&m_out, kStreamBuffer) != 0)
        return;
    // Set before binding, so the destructor closes the stream even when a later step fails.
    m_open = true;
    if (CMP_Stream_O_Bind(m_engine, &m_out, file) != 0 || CMP_Stream_O_Seek(m_engine, &m_out, offset, 0) != 0)
        return;
    m_state = 0;
}

uint32_t FileWriter::write(const char* text)
{
    return CMP_Stream_O_Write(m_engine, &m_out, text, static_cast<uint32_t>(std::strlen(text)));
}

// Only flushes; the stream itself stays open until the destructor.
uint32_t FileWriter::close()
{
    if (m_state != 0)
        return m_state;
    return CMP_Stream_O_Flush(m_engine, &m_out);
}

ScratchFile::ScratchFile(COORD_CLID* engine, uint32_t size)
    : FileWriter(engine)
{
    if (VOpenMEM_COORD(engine, &m_file, size) == 0)
        bind(m_file->access, 0);
}

ScratchFile::~ScratchFile()
{
    VCloseMEM_COORD(m_engine, m_file);
}

ZETFWDAT_OBJECT* ScratchFile::element() const
{
    return m_file != nullptr ? m_file->access : nullptr;
}

uint32_t ScratchFile::finish()
{
    // Flushing comes first so that the length measured below counts the buffered bytes.
    if (const uint32_t flushed = close(); flushed != 0)
        return flushed;
    if (CMP_Stream_O_Trunc(m_engine, &m_out) != 0)
        return CMP_STREAM_SEEK_ERROR;
    m_length = COORD_VFilelength(m_engine, element());
    return m_length < 0 ? CMP_STREAM_SEEK_ERROR : 0;
}

uint32_t copyRange(COORD_CLID* engine, CMP_StreamO* out, ZETFWDAT_OBJECT* from, int64_t offset, int64_t length)
{
    if (length < 0)
        return CMP_STREAM_SEEK_ERROR;
    CMP_StreamI in;
    if (CMP_Stream_I_Open(&in, kStreamBuffer) != 0)
        return 1;
    uint32_t result = CMP_Stream_I_Bind(engine, &in, from);
    if (result == 0)
        result = CMP_Stream_I_Seek(engine, &in, offset, 0);
    while (result == 0 && length > 0) {
        // A source that ends before `length` bytes is an error, though the pieces before it are
        // already written.
        if (CMP_Stream_I_GetRoom(engine, &in) != 0) {
            result = CMP_STREAM_READ_ERROR;
            break;
        }
        // The buffer may hold more than the range still needs, so the smaller count is taken: with
        // 2048 buffered and 904 left, 904 are written.
        const auto piece = static_cast<uint32_t>(std::min<int64_t>(in.x.count, length));
        result = CMP_Stream_O_Write(engine, out, in.x.cur, piece);
        // The bytes were used straight from the buffer, so its position and count are moved on by
        // hand.
        in.x.cur += piece;
        in.x.count -= piece;
        length -= piece;
    }
    CMP_Stream_I_Close(engine, &in);
    return result;
}

} // namespace zetfss
