#include "RAVOSDK/CException.h"
#include "RAVOSDK/CObjectWrap.h"

#include <cstdio>
#include <dlfcn.h>

namespace RAVOSDK {

namespace {

// The loader's texts are cut to what the library's own messages hold.
CGeneralError loadError(const char* prefix, const char* argument)
{
    char message[1024];
    std::snprintf(message, sizeof message, "%s%s", prefix, argument);
    return CGeneralError(-1, message);
}

} // namespace

CPtr<CModule> CModule::create(const std::string& path)
{
    auto* module = new CObjectWrap<CModule>();
    try {
        module->Load(path);
    } catch (...) {
        // Never counted: its atomic functions may be missing.
        delete module;
        throw;
    }
    return CPtr<CModule>(module);
}

CObjectWrap<CModule>::~CObjectWrap()
{
    if (_handle != nullptr)
        ::dlclose(_handle);
}

void CObjectWrap<CModule>::Load(const std::string& path)
{
    // Every name bound at once: a library that lacks one is refused whole, before anything of
    // it runs on a request. It stays mapped once loaded: what its own globals hold (trace
    // options, lists it downloaded) is never freed, so each unload would lose all of it, and a
    // reload (a proxy change) would lose it again; loaded anew, it keeps using the same copy.
    _handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    if (_handle == nullptr) {
        const char* reason = ::dlerror();
        throw loadError("Failed to load library - ", reason != nullptr ? reason : "");
    }
    for (size_t i = 0; i < EntryCount; ++i) {
        _entries[i] = ::dlsym(_handle, EntryNames[i]);
        if (_entries[i] == nullptr)
            throw loadError("Failed to load symbol - ", EntryNames[i]);
    }
}

int64_t CObjectWrap<CModule>::AddRef()
{
    return entry<int64_t (*)(int64_t*)>(Entry::RAVOAtomicIncrement)(&_count);
}

int64_t CObjectWrap<CModule>::Release()
{
    const int64_t count = entry<int64_t (*)(int64_t*)>(Entry::RAVOAtomicDecrement)(&_count);
    if (count == 0)
        delete this;
    return count;
}

} // namespace RAVOSDK
