// The 6-bit group decoder, the RFC 2047 Q decoder and the white-space collapse the encoded-word
// reader runs before Base64. All three work on NUL-ended text and write at most as many bytes as
// they read.
#include "zetfss_mime.h"

#include "HexDigit.h"

#include <cstring>

namespace {

// Marks a character outside the alphabet. A table must give it for NUL as well, because
// MMDecodeLine's loop has no separate test for the end of the text.
constexpr unsigned char kOut = 0xFF;

unsigned char code(const unsigned char* xlat, char c)
{
    return xlat[static_cast<unsigned char>(c)];
}

// A null or empty stop text means no stop. Without the test for empty, strncmp over zero
// characters would match at once and nothing would be decoded.
bool atStop(const char* p, const char* stop)
{
    return stop != nullptr && stop[0] != '\0' && std::strncmp(p, stop, std::strlen(stop)) == 0;
}

} // namespace

// With leftover, an unfinished group at the end is moved to the front of text and its length
// stored, so that the caller can put the next characters behind it. Without leftover, a last group
// of two or three characters is decoded as it stands. One character alone gives no byte.
extern "C" int32_t MMDecodeLine(char* text, int32_t* leftover, unsigned char* output, const unsigned char* xlat)
{
    const bool base64 = xlat == B64xlat;
    const char endCharacter = base64 ? '=' : ':';
    int32_t count = 0;
    size_t p = 0;
    if (leftover != nullptr)
        *leftover = 0;
    for (;;) {
        const unsigned char c0 = code(xlat, text[p]);
        if (c0 == kOut)
            break;
        const unsigned char c1 = code(xlat, text[p + 1]);
        if (c1 == kOut)
            break;
        const unsigned char c2 = code(xlat, text[p + 2]);
        const unsigned char c3 = c2 == kOut ? kOut : code(xlat, text[p + 3]);
        if (c2 == kOut || c3 == kOut) {
            // Index of the first character that is not part of the group. For Base64 "TQ==" it is
            // 2, and the values 19 and 16 give the single byte 19 << 2 | 16 >> 4 = 77.
            const size_t missing = c2 == kOut ? 2 : 3;
            if (leftover != nullptr && text[p + missing] != endCharacter)
                break;
            output[count++] = static_cast<unsigned char>(c0 << 2 | c1 >> 4);
            if (c2 != kOut)
                output[count++] = static_cast<unsigned char>((c1 & 0x0F) << 4 | c2 >> 2);
            // Base64 may go on after padding when a concatenated encoding follows.
            size_t next = p + missing;
            while (base64 && text[next] == '=')
                ++next;
            if (base64 && next == p + 4 && code(xlat, text[next]) != kOut) {
                p = next;
                continue;
            }
            // Going to the end of the text leaves nothing to keep below, so what follows the final
            // group is dropped.
            p = std::strlen(text);
            break;
        }
        output[count++] = static_cast<unsigned char>(c0 << 2 | c1 >> 4);
        output[count++] = static_cast<unsigned char>((c1 & 0x0F) << 4 | c2 >> 2);
        output[count++] = static_cast<unsigned char>((c2 & 0x03) << 6 | c3);
        p += 4;
    }
    if (leftover != nullptr) {
        size_t kept = 0;
        while (kept < 3 && text[p + kept] != '\0' && code(xlat, text[p + kept]) != kOut)
            ++kept;
        // The two ranges can overlap. No NUL is written behind the kept characters, so their
        // number has to come from *leftover.
        std::memmove(text, text + p, kept);
        *leftover = static_cast<int32_t>(kept);
    }
    return count;
}

// The output gets no NUL; the returned count is its length. "=41" becomes the byte 0x41, while a
// '=' without two hex digits after it is copied as it is.
extern "C" int32_t Decode_Q(const char* text, char* output, const char* stop)
{
    int32_t count = 0;
    for (const char* p = text; *p != '\0' && !atStop(p, stop);) {
        if (*p == '_') {
            output[count++] = ' ';
            ++p;
        } else if (*p == '=' && engine::hexDigitValue(p[1]) >= 0 && engine::hexDigitValue(p[2]) >= 0) {
            output[count++] = static_cast<char>(engine::hexDigitValue(p[1]) << 4 | engine::hexDigitValue(p[2]));
            p += 3;
        } else {
            output[count++] = *p++;
        }
    }
    return count;
}

// Returns the length of the part before the stop text. With the stop "?=", "QU JD?= x" becomes
// "QUJD?= x" and the result is 4.
extern "C" int32_t MMCollapseWS(char* text, const char* stop)
{
    size_t write = 0;
    size_t read = 0;
    while (text[read] != '\0' && !atStop(text + read, stop)) {
        if (text[read] != ' ' && text[read] != '\t')
            text[write++] = text[read];
        ++read;
    }
    const int32_t length = static_cast<int32_t>(write);
    std::memmove(text + write, text + read, std::strlen(text + read) + 1);
    return length;
}

// Counts one line more than the data fills. For 100 bytes at 45 a line, with a length character
// and "\r\n", that is 4 lines of 3 extra bytes plus 34 groups of 4, so 148.
extern "C" uint32_t Size_of_B64_UUE_XXE(uint32_t size, int32_t lengthCharacter, uint32_t bytesPerLine,
    const char* endOfLine)
{
    if (bytesPerLine == 0)
        return 0;
    const uint32_t perLine = static_cast<uint32_t>(std::strlen(endOfLine)) + (lengthCharacter != 0 ? 1u : 0u);
    return ((size + bytesPerLine - 1) / bytesPerLine + 1) * perLine + (size + 2) / 3 * 4;
}
