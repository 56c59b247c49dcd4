// Wildcard matching over bytes or over UTF-8 characters without case.
#include <cstdio>
#include <cstdlib>

#include "GlobCases.h"
#include "zetutil.h"

namespace {

// Length of the character at p; an invalid UTF-8 byte stands alone.
int charLength(const char* p, int utf8)
{
    if (!utf8 || !utf8isvalidchar(p))
        return 1;
    return utf8charlen(p);
}

bool sameChar(const char* t, const char* p, int utf8)
{
    if (utf8 && utf8isvalidchar(t) && utf8isvalidchar(p))
        return utf8icmpcharacter(t, p, 0) == 0;
    return *t == *p;
}

} // namespace

extern "C" {

int GlobWildMatchUTF8(const char* text, const char* pattern, int utf8)
{
    if (text == nullptr || pattern == nullptr)
        return 0;
    const char* t = text;
    const char* p = pattern;
    const char* starPattern = nullptr; // after the last '*'
    const char* starText = nullptr; // where that '*' took over
    for (;;) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (*p == '\0')
                return *t != '\0' ? 1 : 0; // a final '*' needs a character
            starPattern = p;
            starText = t;
            continue;
        }
        if (*t == '\0')
            return *p == '\0' ? 1 : 0;
        if (*p != '\0' && (*p == '?' || sameChar(t, p, utf8))) {
            t += charLength(t, utf8);
            p += *p == '?' ? 1 : charLength(p, utf8);
            continue;
        }
        if (starPattern == nullptr)
            return 0;
        starText += charLength(starText, utf8); // the '*' absorbs one more character
        t = starText;
        p = starPattern;
    }
}

void TestGlob(void)
{
    for (const zetutil::GlobCase& c : zetutil::kGlobCases) {
        if (GlobWildMatchUTF8(c.text, c.pattern, c.utf8) != c.match) {
            std::fprintf(
                stderr, "libZetutil: wildcard self-test failed for \"%s\" against \"%s\"\n", c.text, c.pattern);
            std::abort();
        }
    }
}

} // extern "C"
