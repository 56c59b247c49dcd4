// The string functions the header readers share. Header names and keywords are ASCII, so case
// is folded for A-Z only and the locale never changes a comparison.
#include "zetfss_mime.h"

#include "zetalloc.h"

#include <cstring>

namespace {

int lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// The "_2" functions fold only their first argument; an upper-case letter in the second would
// never match, which is a caller's mistake worth stopping for.
void requireLower(const char* word, size_t n)
{
    for (size_t i = 0; i < n && word[i] != '\0'; ++i)
        if (word[i] >= 'A' && word[i] <= 'Z')
            zetAssertFailed("lower-case argument", "_MM_*_2", "MimeStrings");
}

int compare(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const int ca = lower(static_cast<unsigned char>(a[i]));
        const int cb = lower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

} // namespace

extern "C" char* _MM_strndup(const char* text, size_t length)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = strnlen(text, length);
    char* copy = static_cast<char*>(Pmalloc(size + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

extern "C" char* _MM_strdup(const char* text)
{
    return text == nullptr ? nullptr : _MM_strndup(text, std::strlen(text));
}

extern "C" int _MM_stricmp(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return -1;
    return compare(a, b, static_cast<size_t>(-1));
}

extern "C" int _MM_strnicmp(const char* a, const char* b, size_t n)
{
    if (a == nullptr || b == nullptr)
        return -1;
    return compare(a, b, n);
}

extern "C" int _MM_stricmp_2(const char* text, const char* word)
{
    requireLower(word, static_cast<size_t>(-1));
    return _MM_stricmp(text, word);
}

extern "C" int _MM_strnicmp_2(const char* text, const char* word, size_t n)
{
    requireLower(word, n);
    return _MM_strnicmp(text, word, n);
}

extern "C" const char* _MM_stristr_2(const char* text, const char* word)
{
    if (text == nullptr || word == nullptr)
        return nullptr;
    const size_t length = std::strlen(word);
    requireLower(word, length);
    for (const char* p = text; *p != '\0'; ++p)
        if (compare(p, word, length) == 0)
            return p;
    return length == 0 ? text : nullptr;
}
