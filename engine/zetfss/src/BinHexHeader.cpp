// Reading the header of a BinHex 4.0 stream: the comment line encoders put before it, the
// run-length coding and the header record with its CRC. A header whose CRC does not match is
// rejected, so a line that merely starts with ":" stays text.
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Recognises BinHex headers in text and unpacks the file name and the two lengths they carry. One
// path joins lines from a stream into a single header string, stopping at the first line that is
// not valid BinHex data. The other turns such text into bytes, six bits per character, expands the
// runs and checks the CRC before it writes any result. The run decoder keeps its state in a
// structure of the caller's, so input may be split anywhere between calls.
constexpr unsigned char kRunMarker = 0x90;
// The header of a 63-byte name is 85 bytes; a few more leave room for the run-length tail.
constexpr int32_t kHeaderBytes = 128;
constexpr int32_t kMaxName = 63;

// Moves only past whole blank lines, so the line it stops at keeps its leading spaces. Trailing
// blanks with no line end are not skipped.
const char* skipEmptyLines(const char* p)
{
    for (;;) {
        const char* q = p;
        while (*q == ' ' || *q == '\t')
            ++q;
        if (*q == '\r' && q[1] == '\n')
            q += 2;
        else if (*q == '\r' || *q == '\n')
            ++q;
        else
            return p;
        p = q;
    }
}

// Requires at least one digit; null tells the caller there was none.
const char* digits(const char* p)
{
    const char* start = p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    return p == start ? nullptr : p;
}

bool lineEndsAt(const char* p)
{
    return *p == '\0' || *p == '\r' || *p == '\n';
}

// At the end of the text it stays on the terminator, so callers can go on reading from the result.
const char* nextLine(const char* p)
{
    while (!lineEndsAt(p))
        ++p;
    if (*p == '\r' && p[1] == '\n')
        return p + 2;
    return *p == '\0' ? p : p + 1;
}

uint32_t bigEndian32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8
        | p[3];
}

uint16_t crcOf(const unsigned char* bytes, int32_t size)
{
    uint16_t crc = 0;
    // The byte and the top half of the CRC pick the table entry; the cast drops the bits shifted
    // out above 16.
    for (int32_t i = 0; i < size; ++i)
        crc = static_cast<uint16_t>(crc << 8 ^ BH_CRC_table[(bytes[i] ^ crc >> 8) & 0xFF]);
    return crc;
}

} // namespace

// Skips the comment only if the whole line fits, version digits and closing parenthesis included;
// otherwise the result is the first non-blank line.
extern "C" const char* SkipCommentBinhex(const char* text)
{
    static const char kComment[] = "(this file must be converted with binhex ";
    const char* p = skipEmptyLines(text);
    const size_t length = sizeof kComment - 1;
    // A text shorter than the comment fails at its terminator, so the loop never reads beyond it.
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(p[i])) != kComment[i])
            return p;
    const char* q = digits(p + length);
    if (q == nullptr || *q != '.')
        return p;
    q = digits(q + 1);
    if (q == nullptr || *q != ')')
        return p;
    ++q;
    while (*q == ' ' || *q == '\t')
        ++q;
    if (!lineEndsAt(q))
        return p;
    return skipEmptyLines(nextLine(q));
}

// A marker followed by a count repeats the previous byte: 41 90 04 gives four 41s. Followed by
// zero it is a literal 90. Output beyond `maximum` is dropped while the state keeps following the
// input.
extern "C" int32_t BHdecomp(BHState* state, const unsigned char* input, int32_t size, unsigned char* output,
    int32_t maximum)
{
    int32_t count = 0;
    for (int32_t i = 0; i < size; ++i) {
        const unsigned char byte = input[i];
        if (state->marker != 0) {
            state->marker = 0;
            if (byte == 0) {
                if (count < maximum)
                    output[count++] = kRunMarker;
                // A literal marker can itself be repeated: 90 00 90 03 gives three 90s.
                state->previous = kRunMarker;
                continue;
            }
            // The count includes the byte already written.
            for (int32_t n = 1; n < byte && count < maximum; ++n)
                output[count++] = static_cast<unsigned char>(state->previous);
            continue;
        }
        if (byte == kRunMarker) {
            state->marker = 1;
            continue;
        }
        if (count < maximum)
            output[count++] = byte;
        state->previous = byte;
    }
    return count;
}

// Returns the number of header bytes the CRC covers, or -1 with the outputs untouched. Any output
// may be null; `name` needs room for 64 bytes.
extern "C" int32_t ParseHeaderBinhex(const char* text, char* name, uint32_t* dataLength, uint32_t* resourceLength)
{
    const char* p = std::strchr(text, ':');
    if (p == nullptr)
        return -1;
    ++p;
    unsigned char packed[kHeaderBytes];
    int32_t packedCount = 0;
    uint32_t bits = 0;
    int32_t bitCount = 0;
    for (; *p != '\0' && *p != ':' && packedCount < kHeaderBytes; ++p) {
        if (*p == '\r' || *p == '\n')
            continue;
        const unsigned char value = BHxlat[static_cast<unsigned char>(*p)];
        // A character outside the alphabet ends the collecting, and the checks below judge what
        // was gathered.
        if (value == 0xFF)
            break;
        bits = bits << 6 | value;
        bitCount += 6;
        // The first character leaves 6 bits, the second makes 12 and releases a byte with 4 left
        // over, so four characters yield three bytes. Older bits remain above and the cast
        // discards them.
        if (bitCount >= 8) {
            bitCount -= 8;
            packed[packedCount++] = static_cast<unsigned char>(bits >> bitCount);
        }
    }
    unsigned char header[kHeaderBytes];
    BHState state {0, 0};
    const int32_t size = BHdecomp(&state, packed, packedCount, header, kHeaderBytes);
    if (size < 1)
        return -1;
    const int32_t n = header[0];
    // The record is a length byte, the name, 19 more bytes and a two-byte CRC. A 5-byte name needs
    // 27 bytes, with the CRC at 25 and 26.
    if (n > kMaxName || size < n + 22)
        return -1;
    const uint16_t stored = static_cast<uint16_t>(header[n + 20] << 8 | header[n + 21]);
    if (crcOf(header, n + 20) != stored)
        return -1;
    if (name != nullptr) {
        std::memcpy(name, header + 1, static_cast<size_t>(n));
        name[n] = '\0';
    }
    if (dataLength != nullptr)
        *dataLength = bigEndian32(header + n + 12);
    if (resourceLength != nullptr)
        *resourceLength = bigEndian32(header + n + 16);
    return n + 20;
}

extern "C" int ScanHeaderBinhex(COORD_CLID* engine, CMP_StreamI* stream, const char* firstLine, char* header)
{
    // The 85 bytes of the longest header take 114 characters, or 115 with the opening colon,
    // before any run-length coding.
    constexpr size_t kEnough = 115;
    constexpr int32_t kLineRead = 255;
    if (firstLine == nullptr || firstLine[0] != ':')
        return 0;
    char buffer[kLineRead + 1];
    std::string joined;
    int32_t marker = 0;
    // The first pass uses the caller's line and later ones read from the stream; the end of the
    // stream ends the loop without failing it.
    for (const char* line = firstLine; line != nullptr;
         line = CMP_Stream_I_Gets(engine, buffer, kLineRead, stream) != nullptr ? buffer : nullptr) {
        std::string trimmed(line, std::strcspn(line, "\r\n"));
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
            trimmed.pop_back();
        if (MMValidData(MM_CLASS_BINHEX, trimmed.c_str(), nullptr, &marker) == 0)
            return 0;
        joined += trimmed;
        if (marker >= 0 || joined.size() > kEnough)
            break;
        marker = -1;
    }
    // The caller's buffer must hold MM_BINHEX_HEADER_ROOM bytes. Longer text is cut to leave room
    // for the terminator, and the result is still 1.
    if (joined.size() >= MM_BINHEX_HEADER_ROOM)
        joined.resize(MM_BINHEX_HEADER_ROOM - 1);
    std::memcpy(header, joined.c_str(), joined.size() + 1);
    return 1;
}

// Works on a copy of the first line limited to 255 characters, so a longer line is cut before it
// is checked.
extern "C" int Scan_Binhex_header(COORD_CLID* engine, CMP_StreamI* stream, const char* firstLine, char* header)
{
    constexpr size_t kLineRoom = 255;
    if (firstLine == nullptr)
        return 0;
    char line[kLineRoom + 1];
    const size_t n = strnlen(firstLine, kLineRoom);
    std::memcpy(line, firstLine, n);
    line[n] = '\0';
    return ScanHeaderBinhex(engine, stream, line, header);
}
