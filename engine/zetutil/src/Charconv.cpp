// UTF-8 <-> UTF-16, character-set conversion through iconv, and code-page names.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <strings.h>

#include "zetalloc.h"
#include "zetutil.h"

namespace {

// Heap block behind the opaque handle. It lets callers test for null, whereas iconv_open reports
// failure as -1.
struct Converter {
    iconv_t cd;
};

constexpr size_t kFirstOutput = 8192;
constexpr size_t kOutputGrowth = 4096;

// Offsets that the shifted sum of a character's bytes carries, by its length.
constexpr uint32_t kUtf8Offsets[5] = {0, 0, 0x3080u, 0xE2080u, 0x3C82080u};

bool isContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// Converts UTF-8 to UTF-16 units; target may be null to count only.
size_t utf8ToUtf16(const unsigned char* in, size_t length, uint16_t* target)
{
    // Malformed input is skipped, never reported, and the result counts UTF-16 units, not
    // characters.
    size_t units = 0;
    size_t i = 0;
    while (i < length) {
        // The length comes from the first byte alone. It must not exceed 4, the last index of
        // kUtf8Offsets.
        const int charLength = utf8charlen(reinterpret_cast<const char*>(in + i));
        if (charLength < 0) { // a continuation byte cannot start a character
            ++i;
            continue;
        }
        const size_t n = static_cast<size_t>(charLength);
        if (i + n > length)
            break; // cut off by the end of the input
        bool valid = true;
        uint32_t value = 0;
        for (size_t k = 0; k < n; ++k) {
            if (k > 0 && !isContinuation(in[i + k]))
                valid = false;
            // Bytes are added with their marker bits still in place, and the offset for the length
            // removes all markers at once. E2 82 AC sums to 0xE412C, and subtracting 0xE2080
            // leaves 0x20AC.
            value = (value << 6) + in[i + k];
        }
        // The position moves past the whole announced length even when the character is bad, so C3
        // 41 produces nothing and reading resumes after the 41.
        i += n;
        if (!valid)
            continue;
        value -= kUtf8Offsets[n];
        if (value <= 0xFFFFu) {
            if (target != nullptr)
                target[units] = static_cast<uint16_t>(value);
            ++units;
        } else if (value <= 0x10FFFFu) {
            // Splits the value into a surrogate pair: 0x1F600 becomes 0xF600, which gives D83D and
            // DE00. Values above 0x10FFFF match neither branch and are dropped.
            value -= 0x10000u;
            if (target != nullptr) {
                target[units] = static_cast<uint16_t>(0xD800u + (value >> 10));
                target[units + 1] = static_cast<uint16_t>(0xDC00u + (value & 0x3FFu));
            }
            units += 2;
        }
    }
    return units;
}

// Writes one character and returns its byte count. The caller must leave room for up to four
// bytes, and no terminator is added.
size_t putUtf8(uint32_t value, char* out)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (value < 0x80) {
        o[0] = static_cast<unsigned char>(value);
        return 1;
    }
    if (value < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (value >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
        return 2;
    }
    if (value >= 0x10000 && value <= 0x10FFFF) {
        o[0] = static_cast<unsigned char>(0xF0 | (value >> 18));
        o[1] = static_cast<unsigned char>(0x80 | ((value >> 12) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
        o[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
        return 4;
    }
    // The three-byte form comes last because it takes what the other ranges leave, including lone
    // surrogates: D800 is written as ED A0 80.
    o[0] = static_cast<unsigned char>(0xE0 | (value >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 3;
}

// Converts UTF-16 to UTF-8; false when a high surrogate ends the input.
bool utf16ToUtf8(const uint16_t* in, size_t length, char* target, size_t* written)
{
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        uint32_t value = in[i];
        if (value >= 0xD800 && value <= 0xDBFF) {
            // The other half may be in text not yet supplied, so the call fails without setting
            // written.
            if (i + 1 == length)
                return false;
            // A high surrogate followed by anything else is encoded alone, and the next unit is
            // then handled in its own turn.
            if (in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
                value = 0x10000u + ((value - 0xD800u) << 10) + (in[i + 1] - 0xDC00u);
                ++i;
            }
        }
        // In the counting pass the bytes go here and are discarded, so both passes share the same
        // length logic.
        char scratch[4];
        used += putUtf8(value, target != nullptr ? target + used : scratch);
    }
    *written = used;
    return true;
}

size_t utf16Length(const uint16_t* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// The Windows convention: with a count, at most count-1 units and a terminator are
// copied and the units copied returned; with count 0 the units needed plus 1.
template <typename Unit> int copyConverted(Unit* converted, int length, Unit* target, int count)
{
    // Takes ownership of the converted text and frees it below on every path. Null means that the
    // conversion failed, and gives 0.
    if (converted == nullptr)
        return 0;
    int result = 0;
    if (count == 0) {
        result = length + 1;
    } else if (target != nullptr && count > 0) {
        // One unit is kept for the terminator: a length of 5 with a count of 4 copies 3 units. A
        // count of 1 writes just the terminator and returns 0.
        result = std::min(length, count - 1);
        std::memcpy(target, converted, static_cast<size_t>(result) * sizeof(Unit));
        target[result] = 0;
    }
    Pfree(converted);
    return result;
}

bool byId(const CCTABLE_ROW& a, const CCTABLE_ROW& b)
{
    return a.codePage < b.codePage;
}
bool byName(const CCTABLE_ROW& a, const CCTABLE_ROW& b)
{
    return strcasecmp(a.name, b.name) < 0;
}

} // namespace

extern "C" {

// Both tables stay unsorted and empty until charconv_DLLInit fills them, so the lookups by number
// and by name depend on it having run.
CCTABLE_ROW CCTableSort_ID[CCTABLE_ROWS];
CCTABLE_ROW CCTableSort_CPName[CCTABLE_ROWS];

// A negative length means that the text runs to its terminator. The result is a new block for the
// caller to release with Pfree, and outLength leaves out the terminator.
uint16_t* charconv_UTF8ToUTF16(const char* text, int length, int* outLength)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    // The first pass only counts and the second writes. Both must see the same bytes, or the block
    // would have the wrong size.
    const size_t units = utf8ToUtf16(in, n, nullptr);
    auto* out = static_cast<uint16_t*>(Pmalloc((units + 1) * sizeof(uint16_t)));
    if (out == nullptr)
        return nullptr;
    utf8ToUtf16(in, n, out);
    out[units] = 0;
    if (outLength != nullptr)
        *outLength = static_cast<int>(units);
    return out;
}

// Mirrors charconv_UTF8ToUTF16 in lengths and ownership, but also returns null when the text ends
// in a high surrogate.
char* charconv_UTF16ToUTF8(const uint16_t* text, int length, int* outLength)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = length < 0 ? utf16Length(text) : static_cast<size_t>(length);
    size_t bytes = 0;
    if (!utf16ToUtf8(text, n, nullptr, &bytes))
        return nullptr;
    char* out = static_cast<char*>(Pmalloc(bytes + 1));
    if (out == nullptr)
        return nullptr;
    utf16ToUtf8(text, n, out, &bytes);
    out[bytes] = '\0';
    if (outLength != nullptr)
        *outLength = static_cast<int>(bytes);
    return out;
}

// The code page, flags and source length are ignored: the text is read as UTF-8 up to its
// terminator. For abc a count of 0 returns 4, and a count of 10 returns 3.
int zetMultiByteToWideChar(uint32_t, uint32_t, const char* text, int, uint16_t* target, int count)
{
    int units = 0;
    uint16_t* wide = charconv_UTF8ToUTF16(text, -1, &units);
    return copyConverted(wide, units, target, count);
}

int zetWideCharToMultiByte(uint32_t, uint32_t, const uint16_t* text, int, char* target, int size)
{
    int bytes = 0;
    char* narrow = charconv_UTF16ToUTF8(text, -1, &bytes);
    return copyConverted(narrow, bytes, target, size);
}

void* charconv_open(const char* targetSet, const char* sourceSet)
{
    if (targetSet == nullptr || sourceSet == nullptr)
        return nullptr;
    const iconv_t cd = iconv_open(targetSet, sourceSet);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    auto* converter = static_cast<Converter*>(Pmalloc(sizeof(Converter)));
    if (converter == nullptr) {
        iconv_close(cd);
        return nullptr;
    }
    converter->cd = cd;
    return converter;
}

// Behaves like iconv, except that invalid input bytes are skipped one at a time. iconv advances
// the pointers itself, so each retry continues where the last one stopped.
size_t charconv(void* handle, char** in, size_t* inLeft, char** out, size_t* outLeft)
{
    auto* converter = static_cast<Converter*>(handle);
    for (;;) {
        const size_t result = iconv(converter->cd, in, inLeft, out, outLeft);
        if (result != static_cast<size_t>(-1))
            return result;
        // During a flush in is null, so it is tested before inLeft is read.
        if (errno == EILSEQ && in != nullptr && *inLeft > 0) {
            ++*in; // an invalid byte is dropped and the conversion goes on
            --*inLeft;
            continue;
        }
        // errno is left as iconv set it, because charconv_convert reads it to tell a full output
        // from a real error.
        return static_cast<size_t>(-1);
    }
}

void charconv_close(void* handle)
{
    auto* converter = static_cast<Converter*>(handle);
    if (converter == nullptr)
        return;
    iconv_close(converter->cd);
    Pfree(converter);
}

// Returns 0 on success and 1 on failure. The output pointer must be null on entry, so an earlier
// result cannot be overwritten and lost. The source set comes first here, while charconv_open
// takes the target first.
int charconv_convert(const char* sourceSet, const char* targetSet, const char* input, size_t inputLength, char** output,
    size_t* outputLength)
{
    if (output == nullptr || *output != nullptr || input == nullptr)
        return 1;
    void* handle = charconv_open(targetSet, sourceSet);
    if (handle == nullptr)
        return 1;
    size_t capacity = kFirstOutput;
    char* buffer = static_cast<char*>(Pcalloc(1, capacity, 0));
    if (buffer == nullptr) {
        charconv_close(handle);
        return 1;
    }
    char* in = const_cast<char*>(input);
    size_t inLeft = inputLength;
    size_t used = 0;
    bool flushing = false;
    int result = 1;
    for (;;) {
        // The position is kept as an offset and turned into a pointer on each round, because
        // growing the buffer may move it.
        char* out = buffer + used;
        size_t outLeft = capacity - used - 1; // one byte stays for the terminator
        const size_t converted = flushing ? charconv(handle, nullptr, nullptr, &out, &outLeft)
                                          : charconv(handle, &in, &inLeft, &out, &outLeft);
        used = static_cast<size_t>(out - buffer);
        // Any error but a full output ends the conversion, including a character cut off at the
        // end of the input.
        if (converted == static_cast<size_t>(-1) && errno != E2BIG)
            break;
        if (converted == static_cast<size_t>(-1)) {
            // A full output grows and the conversion continues where it stopped.
            char* grown = static_cast<char*>(Prealloc(buffer, capacity + kOutputGrowth));
            // The old pointer is replaced only after success, so on failure the buffer is still
            // known and is freed below.
            if (grown == nullptr)
                break;
            buffer = grown;
            std::memset(buffer + capacity, 0, kOutputGrowth);
            capacity += kOutputGrowth;
            continue;
        }
        if (!flushing) {
            // The flush can fill the output too. It then grows the buffer and repeats with
            // flushing still set.
            flushing = true; // then write what a stateful converter still holds
            continue;
        }
        result = 0;
        break;
    }
    charconv_close(handle);
    if (result != 0) {
        Pfree(buffer);
        return 1;
    }
    buffer[used] = '\0';
    // Gives back the unused part of the buffer. If that fails, the larger block is returned, which
    // is still a valid result.
    char* trimmed = static_cast<char*>(Prealloc(buffer, used + 1));
    *output = trimmed != nullptr ? trimmed : buffer;
    if (outputLength != nullptr)
        *outputLength = used;
    return 0;
}

// Appends to the text already held: ab followed by a converted cd becomes abcd. On failure the old
// text is left untouched; on success it is freed, so it must be null or a block that Pfree
// accepts.
int charconv_ToUTF8(const char* sourceSet, const char* input, size_t inputLength, char** text)
{
    if (text == nullptr)
        return 1;
    char* converted = nullptr;
    size_t length = 0;
    if (charconv_convert(sourceSet, "utf-8", input, inputLength, &converted, &length) != 0)
        return 1;
    const size_t oldLength = *text != nullptr ? std::strlen(*text) : 0;
    char* joined = static_cast<char*>(Pmalloc(oldLength + length + 1));
    if (joined == nullptr) {
        Pfree(converted);
        return 1;
    }
    if (oldLength > 0)
        std::memcpy(joined, *text, oldLength);
    // The extra byte copies the terminator that charconv_convert wrote.
    std::memcpy(joined + oldLength, converted, length + 1);
    Pfree(converted);
    Pfree(*text);
    *text = joined;
    return 0;
}

// Also resets the pointer to null, which charconv_convert requires before the variable can be used
// for output again.
void charconv_FreeBuffer(char** buffer)
{
    if (buffer == nullptr)
        return;
    Pfree(*buffer);
    *buffer = nullptr;
}

// Each run starts again from CCTABLE, so repeating it gives the same tables. The stable sort keeps
// rows with equal keys in their original order, and lower_bound then finds the one listed first.
void charconv_DLLInit(void)
{
    std::copy(CCTABLE, CCTABLE + CCTABLE_ROWS, CCTableSort_ID);
    std::copy(CCTABLE, CCTABLE + CCTABLE_ROWS, CCTableSort_CPName);
    std::stable_sort(CCTableSort_ID, CCTableSort_ID + CCTABLE_ROWS, byId);
    std::stable_sort(CCTableSort_CPName, CCTableSort_CPName + CCTABLE_ROWS, byName);
}

const char* charconv_GetCPName(int codePage)
{
    // The name can be null because byId compares only the code page.
    const CCTABLE_ROW key {nullptr, codePage};
    const CCTABLE_ROW* begin = CCTableSort_ID;
    const CCTABLE_ROW* end = begin + CCTABLE_ROWS;
    const CCTABLE_ROW* row = std::lower_bound(begin, end, key, byId);
    // lower_bound gives the first row not below the key, which may be a different page, so
    // equality is checked. An unknown page gives null.
    return row != end && row->codePage == codePage ? row->name : nullptr;
}

// Ignores case, in step with the order byName sorted the table into. A null or unknown name gives
// -1.
int charconv_GetCP(const char* name)
{
    if (name == nullptr)
        return -1;
    const CCTABLE_ROW key {name, 0};
    const CCTABLE_ROW* begin = CCTableSort_CPName;
    const CCTABLE_ROW* end = begin + CCTABLE_ROWS;
    const CCTABLE_ROW* row = std::lower_bound(begin, end, key, byName);
    return row != end && strcasecmp(row->name, name) == 0 ? row->codePage : -1;
}

} // extern "C"
