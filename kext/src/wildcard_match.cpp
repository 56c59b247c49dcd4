/*
 * Matches a whole text against a pattern with '*' and '?' without recursion, by remembering just
 * the latest '*' and where its run began.
 */
#include "kext/wildcard_match.h"

bool FastWildCompare(const char* pattern, const char* text)
{
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    for (;;) {
        if (*pattern == '*') {
            while (*pattern == '*')
                ++pattern;
            if (*pattern == '\0')
                return true;
            starPattern = pattern;
            starText = text;
            continue;
        }
        if (*text == '\0')
            return *pattern == '\0';
        if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
            continue;
        }
        if (starPattern == nullptr)
            return false;
        // Let the last '*' swallow one more character and try again from there.
        pattern = starPattern;
        // With "a*bc" on "abbc", 'c' fails against the second 'b', so the star takes one 'b'.
        text = ++starText;
    }
}
