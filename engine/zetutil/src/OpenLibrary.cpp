/*
 * Turns a library name into a dlopen call, building an absolute path for bare names from the
 * folder that dladdr reports for this function's own module.
 */
#include "OpenLibrary.h"

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

void* zetOpenLibrary(const char* name, int flags)
{
    if (name == nullptr)
        return nullptr;
    if (std::strchr(name, '/') != nullptr)
        return ::dlopen(name, flags);
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&zetOpenLibrary), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr)
        return nullptr;
    char path[4096];
    const int n = std::snprintf(path, sizeof path, "%.*s/%s", static_cast<int>(slash - info.dli_fname), info.dli_fname,
                                name);
    // snprintf returns the length it wanted, so a cut path is refused here rather than opened.
    if (n < 0 || n >= static_cast<int>(sizeof path))
        return nullptr;
    return ::dlopen(path, flags);
}
