/*
 * Turns a bare library name into a path beside the calling module's own file and opens that.
 */
#include "SiblingLibrary.h"

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace hxengine {

// Compiled into each module that uses it, so dladdr names that module's file.
void* openSiblingLibrary(const char* name, int flags)
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    if (std::strchr(name, '/') != nullptr)
        return ::dlopen(name, flags);
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&openSiblingLibrary), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr)
        return nullptr;
    char path[4096];
    // Takes the part before the last slash: "/opt/e/libA.so" and "libB.so" give "/opt/e/libB.so".
    const int n = std::snprintf(path, sizeof path, "%.*s/%s", static_cast<int>(slash - info.dli_fname),
                                info.dli_fname, name);
    // snprintf returns the length it wanted, so 4096 or more means a cut path.
    if (n < 0 || n >= static_cast<int>(sizeof path))
        return nullptr;
    return ::dlopen(path, flags);
}

} // namespace hxengine
