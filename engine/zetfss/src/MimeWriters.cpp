// The transfer-encoding writers the rewriter uses for new parts: Base64, UU and XX with their
// line layout, and quoted-printable with soft breaks that keep lines within 76 characters.
#include "MimeWriters.h"
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A UU or XX line's length character is one alphabet character.
constexpr uint32_t kMaxBytesPerLengthLine = 63 * 3;
constexpr int32_t kLineRead = 255;

struct Output {
    COORD_CLID* engine;
    CMP_StreamO* stream;

    bool put(const std::string& text) const
    {
        return CMP_Stream_O_Write(engine, stream, text.data(), static_cast<uint32_t>(text.size())) == 0;
    }
};

} // namespace

// Packs three bytes into four characters of six bits and fills up a short last group. Base64 marks
// the filling with "="; UU and XX use the character for zero and put the byte count first, so a
// reader knows what to drop. "Hi" is 0x4869: in Base64 the values 18, 6 and 36 give "SGk", then
// one "=".
std::string zetfss::encodeLine(const unsigned char* bytes, uint32_t n, uint32_t mode, const char* alphabet)
{
    const char fill = mode == 0 ? '=' : alphabet[0];
    std::string line;
    if (mode != 0)
        line += alphabet[n];
    for (uint32_t i = 0; i < n; i += 3) {
        const uint32_t left = n - i;
        // Missing bytes count as zero and aren't read, as the buffer may end there.
        const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 | (left > 1 ? bytes[i + 1] << 8 : 0)
            | (left > 2 ? bytes[i + 2] : 0);
        line += alphabet[group >> 18 & 0x3F];
        line += alphabet[group >> 12 & 0x3F];
        line += left > 1 ? alphabet[group >> 6 & 0x3F] : fill;
        line += left > 2 ? alphabet[group & 0x3F] : fill;
    }
    return line;
}

// "=" starts an escape, so it is the one printable character left out; bytes from 0x7F up and
// control characters other than tab aren't plain either.
static bool plainQP(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c <= 0x3C) || (c >= 0x3E && c <= 0x7E);
}

// The column lives in the object because a long line arrives in pieces and the limit holds for the
// whole line. The first CR or LF writes one `endOfLine` and ends the piece, so CRLF isn't doubled;
// a NUL ends it without a line end.
std::string zetfss::QuotedPrintable::piece(const char* piece, const char* end, const char* endOfLine)
{
    const std::string softBreak = std::string("=") + endOfLine;
    size_t& column = m_column;
    std::string line;
    for (const char* p = piece; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\r' || c == '\n') {
            line += endOfLine;
            column = 0;
            break;
        }
        if (c == 0)
            break;
        if (plainQP(c)) {
            // A "." may stay up to column 75: a line starting with "." after a break would
            // look like the end of an SMTP message to some relays.
            if (column > 71 && !(c == '.' && column < 75)) {
                line += softBreak;
                column = 0;
            }
            line += static_cast<char>(c);
            ++column;
        } else {
            // An escape isn't split: begun at column 69 it ends at 72, and the "=" of a soft break
            // after it makes 73.
            if (column >= 70) {
                line += softBreak;
                column = 0;
            }
            line += '=';
            line += HEXCHAR[c >> 4];
            line += HEXCHAR[c & 0x0F];
            column += 3;
        }
    }
    return line;
}

extern "C" uint32_t Encode_B64_UUE_XXE(COORD_CLID* engine, CMP_StreamS* pair, uint32_t size, uint32_t mode,
    uint32_t bytesPerLine, const char* endOfLine, const char* alphabet)
{
    static const char* const kDefaults[] = {B64table, UUtable, XXtable};
    // With zero bytes per line `done` would never advance. Lines are encoded one by one, so a
    // Base64 count that isn't a multiple of 3 puts "=" inside the data; 57 bytes give a full line
    // of 76 characters.
    if (mode > 2 || bytesPerLine == 0 || (mode != 0 && bytesPerLine > kMaxBytesPerLengthLine) || endOfLine == nullptr)
        return CMP_STREAM_SEEK_ERROR;
    if (alphabet == nullptr)
        alphabet = kDefaults[mode];
    const Output out {engine, &pair->out};
    std::string chunk(bytesPerLine, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(chunk.data());
    for (uint32_t done = 0; done < size;) {
        const uint32_t want = std::min(bytesPerLine, size - done);
        const uint32_t got = CMP_Stream_I_Read(engine, &pair->in, bytes, want);
        // `size` is the caller's promise: input that ends sooner is an error, not a shorter part.
        if (got != want)
            return CMP_STREAM_READ_ERROR;
        if (!out.put(zetfss::encodeLine(bytes, got, mode, alphabet) + endOfLine))
            return CMP_STREAM_WRITE_ERROR;
        done += got;
    }
    // The closing line: a zero-length line in UU and XX, an empty line after Base64.
    if (!out.put((mode != 0 ? std::string(1, alphabet[0]) : std::string()) + endOfLine))
        return CMP_STREAM_WRITE_ERROR;
    return CMP_Stream_O_Flush(engine, &pair->out);
}

extern "C" uint32_t Encode_QP(CMP_StreamS* pair, COORD_CLID* engine, const char* endOfLine)
{
    const Output out {engine, &pair->out};
    char piece[kLineRead + 1];
    zetfss::QuotedPrintable encoder;
    for (;;) {
        char* end = CMP_Stream_I_Gets(engine, piece, kLineRead, &pair->in);
        if (end == nullptr)
            break;
        const std::string line = encoder.piece(piece, end, endOfLine);
        if (!out.put(line))
            break;
    }
    // The end of the input and a failed write both leave the loop, so the streams' error fields
    // tell them apart; reaching the end isn't an error.
    if (pair->out.x.error != 0)
        return pair->out.x.error;
    if (pair->in.x.error != 0 && pair->in.x.error != CMP_STREAM_EOF)
        return pair->in.x.error;
    return CMP_Stream_O_Flush(engine, &pair->out);
}
