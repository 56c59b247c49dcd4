// Whether one line of text is a valid line of Base64, BinHex, UU, XX or a caller's alphabet. The
// parser asks this of every body line, so it reads each line once and never past its end.
#include "zetfss_mime.h"

#include <array>
#include <cstddef>

namespace {

constexpr unsigned char kOut = 0xFF;

size_t lineLength(const char* line)
{
    size_t i = 0;
    while (line[i] != '\0' && line[i] != '\r' && line[i] != '\n')
        ++i;
    return i;
}

unsigned char at(const char* line, size_t i)
{
    return static_cast<unsigned char>(line[i]);
}

bool spaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// The marker carries state both ways. A value of 0 or more on entry demands an opening colon; on
// return it is the index of the closing colon, or -1. It is left alone when the opening colon is
// missing.
bool validBinHex(const char* line, size_t length, int32_t* marker)
{
    size_t p = 0;
    if (marker != nullptr && *marker >= 0) {
        if (line[0] != ':')
            return false;
        p = 1;
    }
    while (p < length && BHxlat[at(line, p)] != kOut)
        ++p;
    int32_t closing = -1;
    if (p < length && line[p] == ':') {
        closing = static_cast<int32_t>(p);
        ++p;
    }
    if (marker != nullptr)
        *marker = closing;
    if (p < length) {
        // Some mailers pad BinHex lines with spaces to a fixed width.
        if (length < 60 || length - p > 10)
            return false;
        for (size_t q = p; q < length; ++q)
            if (line[q] != ' ')
                return false;
    }
    // A line without a closing colon needs 40 characters, so a short word made of BinHex letters
    // is not taken for data.
    return closing >= 0 || length >= 40;
}

// Looks at the alphabet and the padding, not at whole groups of four: "QUJ" passes as "QUJD" does.
bool validBase64(const char* line, size_t length)
{
    size_t p = 0;
    while (p < length && B64xlat[at(line, p)] != kOut)
        ++p;
    // Either the whole line is in the alphabet or just its last character is not, and that one is
    // let through whatever it is.
    if (p + 1 >= length)
        return true;
    if (line[p] == '=') {
        size_t q = p + 1;
        // After the first '=' one more '=' or alphabet character may come, then another '='. Thus
        // "QQ==" followed by spaces is valid.
        if (q < length && (line[q] == '=' || B64xlat[at(line, q)] != kOut)) {
            ++q;
            if (q < length && line[q] == '=')
                ++q;
        }
        while (q < length && spaceOrTab(line[q]))
            ++q;
        return q == length;
    }
    // A long line may be filled up with spaces, at most 11 characters in all; the last of them is
    // not checked.
    if (length < 60 || length - p > 11)
        return false;
    for (size_t q = p; q + 1 < length; ++q)
        if (line[q] != ' ')
            return false;
    return true;
}

// UU's length rule: one extra character is tolerated, and encoders that leave out the padding
// of a short last group write one or two characters less.
bool lengthFits(size_t length, unsigned n)
{
    // With an expected length of 5 for n = 1, the lengths 5 and 6 fit, and so does 3: the length
    // character and two data characters.
    const size_t expected = UUxlen[n];
    if (length == expected || length == expected + 1)
        return true;
    if (n % 3 == 2 && length + 1 == expected)
        return true;
    return n % 3 == 1 && length + 2 == expected;
}

bool allIn(const char* line, size_t length, const unsigned char* xlat, bool spaceAllowed)
{
    for (size_t i = 0; i < length; ++i) {
        if (xlat[at(line, i)] == kOut || (!spaceAllowed && line[i] == ' '))
            return false;
    }
    return true;
}

bool validUU(const char* line, size_t length, bool binhexAsked)
{
    const unsigned char n = UUxlat[at(line, 0)];
    if (n == kOut || (binhexAsked && (line[0] == ' ' || line[0] == '`')))
        return false;
    if (lengthFits(length, n))
        return allIn(line, length, UUxlat, true);
    // A line that breaks the length rule can still pass if it is longer than expected, up to 61
    // characters, but then without spaces. Lines starting with 'M' or 'h' have to fit the rule.
    if (length < UUxlen[n] || line[0] == 'M' || line[0] == 'h' || length > 61)
        return false;
    return allIn(line, length, UUxlat, false);
}

bool validAlphabet(const char* line, size_t length, const unsigned char* xlat)
{
    // White space at the end is cut off unless it belongs to the alphabet itself.
    while (length > 0 && spaceOrTab(line[length - 1]) && xlat[at(line, length - 1)] == kOut)
        --length;
    if (length == 0)
        return false;
    const unsigned char n = xlat[at(line, 0)];
    if (n == kOut)
        return false;
    if (!lengthFits(length, n) && (length < UUxlen[n] || length > 61 || n == 45))
        return false;
    return allIn(line, length, xlat, true);
}

// A repeated character keeps its last index. Characters after a NUL in a short table are not read,
// so they stay outside the alphabet.
std::array<unsigned char, 256> reverseOf(const char* table)
{
    std::array<unsigned char, 256> xlat {};
    xlat.fill(kOut);
    for (unsigned i = 0; i < 64 && table[i] != '\0'; ++i)
        xlat[static_cast<unsigned char>(table[i])] = static_cast<unsigned char>(i);
    return xlat;
}

} // namespace

// Returns one bit for each class that fits, and a line can fit several. Zero classes asks for all
// of them. A null or empty line gives 0 and leaves the marker untouched. A marker that is not null
// also makes the UU test refuse lines starting with a space or a backquote.
extern "C" uint32_t MMValidData(uint32_t classes, const char* line, const char* table, int32_t* binhexMarker)
{
    if (classes == 0)
        classes = MM_CLASS_ALL;
    if (line == nullptr)
        return 0;
    const size_t length = lineLength(line);
    if (length == 0)
        return 0;
    uint32_t valid = 0;
    if ((classes & MM_CLASS_B64) != 0 && validBase64(line, length))
        valid |= MM_CLASS_B64;
    if ((classes & MM_CLASS_BINHEX) != 0 && validBinHex(line, length, binhexMarker))
        valid |= MM_CLASS_BINHEX;
    if ((classes & MM_CLASS_UU) != 0 && validUU(line, length, binhexMarker != nullptr))
        valid |= MM_CLASS_UU;
    if ((classes & MM_CLASS_XX) != 0 && validAlphabet(line, length, XXxlat))
        valid |= MM_CLASS_XX;
    if ((classes & MM_CLASS_TABLE) != 0 && table != nullptr) {
        const auto xlat = reverseOf(table);
        if (validAlphabet(line, length, xlat.data()))
            valid |= MM_CLASS_TABLE;
    }
    return valid;
}
