// Last error, text helpers and file attributes.
#include "zetplat.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {
// Starts at 0 in each thread and changes only through SetLastError; the other functions here
// report failure by their return value alone.
thread_local uint32_t t_lastError = 0;
}

extern "C" {

uint32_t GetLastError(void)
{
    return t_lastError;
}

void SetLastError(uint32_t value)
{
    t_lastError = value;
}

int SetAttrib(const char* path, uint32_t attributes)
{
    if (path == nullptr)
        return -1;
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    // Only bit 0 has an effect. Without it the call just confirms that the path exists and leaves
    // its mode alone.
    if ((attributes & 1u) == 0)
        return 0;
    return chmod(path, st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? 0 : -1;
}

// The buffer size is not passed in, so the caller must allow for the longest result: 33 bytes for
// a 32-bit value in base 2.
char* itoa(int value, char* buffer, int radix)
{
    if (buffer == nullptr)
        return nullptr;
    if (radix < 2 || radix > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    // Only base 10 carries a sign; other bases print the two's complement bits.
    const bool negative = radix == 10 && value < 0;
    // Negating as unsigned also works for INT_MIN, whose positive value does not fit an int.
    unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    char digits[40];
    size_t n = 0;
    // Runs at least once so that 0 gives "0". Digits come out lowest first and are copied
    // backwards below.
    do {
        const unsigned d = magnitude % static_cast<unsigned>(radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    size_t out = 0;
    if (negative)
        buffer[out++] = '-';
    while (n > 0)
        buffer[out++] = digits[--n];
    buffer[out] = '\0';
    return buffer;
}

char* strupr(char* text)
{
    if (text == nullptr)
        return nullptr;
    // toupper is undefined for negative values, which a plain char above 127 can be.
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

char* strlwr(char* text)
{
    if (text == nullptr)
        return nullptr;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

int strnicmp(const char* a, const char* b, size_t n)
{
    return strncasecmp(a, b, n);
}

long filelength(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
}

} // extern "C"
