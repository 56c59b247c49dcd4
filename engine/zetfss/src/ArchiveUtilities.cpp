// The small helpers of archive enumeration that rename and list code shares: names split at their
// folder part, a folder part joined with a new name within a fixed buffer, and the exact-case
// wildcard match of file lists.
#include "zetfss_mime.h"

#include <cstring>

namespace {

// One pass with a single retry point: the last "*" seen takes one more character of the name each
// time the rest fails. This finds every match that trying each occurrence after each "*" finds,
// in time proportional to name times pattern instead of growing with the number of "*".
bool match(const char* name, const char* pattern)
{
    const char* star = nullptr;
    const char* retry = nullptr;
    while (*name != '\0') {
        if (*pattern == '?' || (*pattern != '\0' && *pattern != '*' && *pattern == *name)) {
            ++name;
            ++pattern;
        } else if (*pattern == '*') {
            star = ++pattern;
            retry = name;
        } else if (star != nullptr) {
            pattern = star;
            name = ++retry;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

} // namespace

extern "C" int32_t CmpSize(int32_t size)
{
    return size == -1 ? -2 : size;
}

extern "C" int32_t cmp_splitname(const char* name)
{
    const char* slash = std::strrchr(name, '/');
    const char* backslash = std::strrchr(name, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last != nullptr ? static_cast<int32_t>(last - name + 1) : 0;
}

extern "C" uint32_t CMP_ReplaceName(const char* path, const char* name, char* output, uint32_t size)
{
    const auto folder = static_cast<uint32_t>(cmp_splitname(path));
    const size_t length = std::strlen(name);
    if (folder >= size || length >= size - folder)
        return 99;
    std::memmove(output, path, folder);
    std::memmove(output + folder, name, length + 1);
    return 0;
}

extern "C" uint32_t CheckVulnerabMIME(void)
{
    return 0;
}

extern "C" int IsConformePatron(const char* name, const char* pattern)
{
    return name != nullptr && pattern != nullptr && match(name, pattern) ? 1 : 0;
}

extern "C" void AddExt(char* list, const char* more)
{
    char* end = list;
    while (*end != '\0')
        end += std::strlen(end) + 1;
    const char* from = more;
    while (*from != '\0')
        from += std::strlen(from) + 1;
    std::memmove(end, more, static_cast<size_t>(from - more) + 1);
}

extern "C" void AddBarraInvertida(char* path)
{
    const size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] != '/') {
        path[length] = '/';
        path[length + 1] = '\0';
    }
}
