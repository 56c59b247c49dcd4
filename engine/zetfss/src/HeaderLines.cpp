// Reading one header field as the parser sees it: continuation lines unfolded into one text of at
// most 1023 bytes. A longer field is read to its end and cut, so a hostile header costs time in
// proportion to its size and no memory beyond the buffer.
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kPiece = 255;
constexpr size_t kRoom = MM_FIELD_ROOM - 1;

bool isWsp(char c)
{
    return c == ' ' || c == '\t';
}

bool isEol(char c)
{
    return c == '\r' || c == '\n';
}

bool onlyEol(const char* piece, const char* end)
{
    return end > piece && std::all_of(piece, end, [](char c) { return isEol(c); }) && end - piece <= 2;
}

class Field {
public:
    explicit Field(char* buffer)
        : m_buffer(buffer)
    { }

    // Adds a piece without its leading blanks (continuations) and trailing line end and blanks;
    // answers whether the piece ended with a line end.
    bool add(const char* piece, const char* end, bool leading, bool space)
    {
        bool endedLine = false;
        while (end > piece && (isEol(end[-1]) || end[-1] == '\0')) {
            endedLine = endedLine || isEol(end[-1]);
            --end;
        }
        if (endedLine)
            while (end > piece && isWsp(end[-1]))
                --end;
        if (leading)
            while (piece < end && isWsp(*piece))
                ++piece;
        if (space)
            put(" ", 1);
        put(piece, static_cast<size_t>(end - piece));
        return endedLine;
    }
    char* end() const
    {
        m_buffer[m_length] = '\0';
        return m_buffer + m_length;
    }

private:
    void put(const char* text, size_t n)
    {
        const size_t fits = std::min(n, kRoom - m_length);
        std::memmove(m_buffer + m_length, text, fits);
        m_length += fits;
    }

    char* m_buffer;
    size_t m_length = 0;
};

} // namespace

extern "C" char* ScanHeaderLine(CMP_StreamI* stream, COORD_CLID* engine, MMLineReader reader, char* buffer,
    int32_t already, void* /*scan*/, int64_t* position)
{
    if (reader == nullptr)
        reader = CMP_Stream_I_Gets;
    char piece[kPiece + 1];
    const char* pieceEnd = nullptr;
    if (already >= 0) {
        const size_t n = std::min<size_t>(static_cast<size_t>(already), kPiece);
        std::memcpy(piece, buffer, n);
        piece[n] = '\0';
        pieceEnd = piece + n;
        if (position != nullptr)
            *position = CMP_Stream_I_Tell(stream) - static_cast<int64_t>(n);
    } else {
        if (position != nullptr)
            *position = CMP_Stream_I_Tell(stream);
        pieceEnd = reader(engine, piece, kPiece, stream);
        if (pieceEnd == nullptr)
            return nullptr;
    }
    if (onlyEol(piece, pieceEnd)) {
        const size_t n = static_cast<size_t>(pieceEnd - piece);
        std::memcpy(buffer, piece, n);
        buffer[n] = '\0';
        return buffer + n;
    }
    Field field(buffer);
    bool endedLine = field.add(piece, pieceEnd, true, false);
    for (;;) {
        bool space = false;
        if (endedLine) {
            const int32_t next = SiLookByte(engine, stream);
            if (next != ' ' && next != '\t')
                break;
            space = true;
        }
        pieceEnd = reader(engine, piece, kPiece, stream);
        if (pieceEnd == nullptr)
            break;
        endedLine = field.add(piece, pieceEnd, space, space);
    }
    return field.end();
}
