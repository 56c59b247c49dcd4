// UTF-8 stepping and validation, case folding and case-insensitive comparison.
#include <atomic>
#include <cstring>
#include <mutex>

#include "zetalloc.h"
#include "zetutil.h"

namespace {

// Byte length of a character by the high four bits of its first byte.
constexpr int kLengths[16] = {1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, 2, 2, 3, 4};

constexpr uint32_t kFoldStringMask = (1u << UTF8_FOLD_COMMON) | (1u << UTF8_FOLD_SIMPLE);
constexpr uint32_t kFoldStrictMask = kFoldStringMask | (1u << UTF8_FOLD_FULL);

bool isContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

uint32_t strictMask(uint32_t flags)
{
    return kFoldStrictMask | ((flags & UTF8_FLAG_TURKIC) ? (1u << UTF8_FOLD_TURKIC) : 0u);
}

// Orders an entry's source bytes against a character of the table's length.
int compareBytes(const uint8_t* entry, const unsigned char* character, int length)
{
    for (int i = 0; i < length; ++i)
        if (entry[i] != character[i])
            return entry[i] < character[i] ? -1 : 1;
    return 0;
}

std::once_flag g_jumpOnce;
std::atomic<bool> g_jumpReady {false};

constexpr size_t kFoldGrowth = 2048;

} // namespace

extern "C" {

uint32_t UTF8JMPBIG[4][256];

void JMPTableCheck(void)
{
    if (g_jumpReady.load(std::memory_order_acquire))
        return; // every lookup passes here
    std::call_once(g_jumpOnce, [] {
        for (int t = 0; t < 4; ++t) {
            const UTF8_FOLD_TABLE& table = UTF8_Bytes[t];
            for (int b = 0; b < 256; ++b)
                UTF8JMPBIG[t][b] = table.count;
            for (uint32_t i = table.count; i-- > 0;)
                UTF8JMPBIG[t][table.entries[i].bytes[0]] = i;
        }
        g_jumpReady.store(true, std::memory_order_release);
    });
}

int utf8charlen(const char* character)
{
    return kLengths[static_cast<unsigned char>(*character) >> 4];
}

int utf8isvalidcharWithSize(const char* character, int length)
{
    for (int i = 1; i < length; ++i)
        if (!isContinuation(static_cast<unsigned char>(character[i])))
            return 0;
    return 1;
}

int utf8isvalidchar(const char* character)
{
    const int length = utf8charlen(character);
    if (length < 0)
        return 0;
    return utf8isvalidcharWithSize(character, length);
}

int utf8len(const char* text)
{
    int count = 0;
    while (*text != '\0') {
        const int length = utf8charlen(text);
        if (length < 0)
            return -1;
        ++count;
        for (int i = 0; i < length; ++i) {
            if (*text == '\0')
                return count; // cut short by the terminator
            ++text;
        }
    }
    return count;
}

const char* utf8nextchar(const char* character)
{
    if (character == nullptr || *character == '\0' || !utf8isvalidchar(character))
        return nullptr;
    return character + utf8charlen(character);
}

int utf8strncpy(char* target, const char* source, int limit)
{
    if (target == nullptr || source == nullptr || limit <= 0)
        return 0;
    int copied = 0;
    while (*source != '\0' && utf8isvalidchar(source)) {
        const int length = utf8charlen(source);
        if (copied + length >= limit)
            break;
        std::memcpy(target + copied, source, static_cast<size_t>(length));
        copied += length;
        source += length;
    }
    target[copied] = '\0';
    return copied;
}

const char* utf8GetInsensitiveChar(const char* character, int length, uint32_t statusMask, int* foldedLength)
{
    JMPTableCheck();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(character);
    const UTF8_FOLD_TABLE& table = UTF8_Bytes[length - 1];
    // Among the entries that share the first byte, bisect to the first with these bytes.
    uint32_t low = UTF8JMPBIG[length - 1][bytes[0]];
    uint32_t high = table.count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (compareBytes(table.entries[middle].bytes, bytes, length) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    for (uint32_t i = low; i < table.count && compareBytes(table.entries[i].bytes, bytes, length) == 0; ++i) {
        const UTF8_FOLD_ENTRY& entry = table.entries[i];
        if ((statusMask & (1u << entry.status)) == 0)
            continue;
        *foldedLength = static_cast<int>(std::strlen(entry.replacement));
        return entry.replacement;
    }
    *foldedLength = length;
    return character;
}

const char* utf8foldcharacter(const char* character, uint32_t flags, int* foldedLength)
{
    if (character == nullptr || !utf8isvalidchar(character))
        return nullptr;
    int length = 0;
    const char* folded = utf8GetInsensitiveChar(character, utf8charlen(character), strictMask(flags), &length);
    if (foldedLength != nullptr)
        *foldedLength = length;
    return folded;
}

char* utf8foldstring(char* text)
{
    if (text == nullptr)
        return nullptr;
    for (char* p = text; *p != '\0';) {
        if (!utf8isvalidchar(p))
            break;
        const int length = utf8charlen(p);
        int foldedLength = 0;
        const char* folded = utf8GetInsensitiveChar(p, length, kFoldStringMask, &foldedLength);
        // Common and simple foldings keep the byte length.
        if (folded != p && foldedLength == length)
            std::memcpy(p, folded, static_cast<size_t>(length));
        p += length;
    }
    return text;
}

int utf8icmpcharacter(const char* a, const char* b, uint32_t flags)
{
    int lengthA = 0;
    int lengthB = 0;
    const char* foldedA = utf8foldcharacter(a, flags, &lengthA);
    const char* foldedB = utf8foldcharacter(b, flags, &lengthB);
    if (foldedA == nullptr || foldedB == nullptr)
        return UTF8_CMP_INVALID;
    if ((flags & UTF8_FLAG_LENGTH_FIRST) && lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    const int common = lengthA < lengthB ? lengthA : lengthB;
    const int order = std::memcmp(foldedA, foldedB, static_cast<size_t>(common));
    if (order != 0)
        return order < 0 ? -1 : 1;
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    return 0;
}

int utf8icmp(const char* a, const char* b, uint32_t flags)
{
    if (a == nullptr || b == nullptr)
        return UTF8_CMP_MISSING;
    for (;;) {
        // The terminators take part, so a text that is a prefix of the other sorts first.
        const int order = utf8icmpcharacter(a, b, flags);
        if (order != 0)
            return order;
        if (*a == '\0')
            return 0;
        a += utf8charlen(a);
        b += utf8charlen(b);
    }
}

char* utf8foldstrict(const char* text, uint32_t flags)
{
    if (text == nullptr || *text == '\0')
        return nullptr;
    size_t capacity = kFoldGrowth;
    size_t used = 0;
    char* out = static_cast<char*>(Pmalloc(capacity));
    if (out == nullptr)
        return nullptr;
    const uint32_t mask = strictMask(flags);
    for (const char* p = text; *p != '\0' && utf8isvalidchar(p);) {
        const int length = utf8charlen(p);
        int foldedLength = 0;
        const char* folded = utf8GetInsensitiveChar(p, length, mask, &foldedLength);
        if (used + static_cast<size_t>(foldedLength) + 1 > capacity) {
            char* grown = static_cast<char*>(Prealloc(out, capacity + kFoldGrowth));
            if (grown == nullptr) {
                Pfree(out);
                return nullptr;
            }
            out = grown;
            capacity += kFoldGrowth;
        }
        std::memcpy(out + used, folded, static_cast<size_t>(foldedLength));
        used += static_cast<size_t>(foldedLength);
        p += length;
    }
    out[used] = '\0';
    char* trimmed = static_cast<char*>(Prealloc(out, used + 1));
    return trimmed != nullptr ? trimmed : out;
}

void utf8freeresult(char* result)
{
    Pfree(result);
}

int zetpstricmp(const char* a, const char* b)
{
    const size_t lengthA = std::strlen(a);
    const size_t lengthB = std::strlen(b);
    if (lengthA != lengthB)
        return -1;
    char* copyA = Pstrdup(a);
    char* copyB = Pstrdup(b);
    int order = -1;
    if (copyA != nullptr && copyB != nullptr) {
        utf8foldstring(copyA);
        utf8foldstring(copyB);
        order = std::strcmp(copyA, copyB);
    }
    Pfree(copyA);
    Pfree(copyB);
    return order;
}

int zetstricmp(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return 1;
    if (*a == '\0')
        return *b == '\0' ? 0 : 1;
    if (*b == '\0')
        return 1;
    return zetpstricmp(a, b);
}

} // extern "C"
