#include "ScanCacheEntry.h"

#include "ResultCodes.h"
#include "zetcoord.h"
#include "zetutil.h"

#include <dlfcn.h>

namespace {

// Coordinator items under which the analysis system publishes the scan cache.
constexpr uint32_t kCacheLibraryItem = 0x0102003A;
constexpr uint32_t kCacheItem = 0x01020028;

constexpr uint32_t kObjectKey = 1;
constexpr uint32_t kActionDelete = 3;

} // namespace

void zetavs::forgetScanVerdict(COORD_CLID* coordinator, const uint8_t digest[16])
{
    if (coordinator == nullptr || digest == nullptr)
        return;
    char library[64] = {};
    uint32_t size = sizeof library - 1;
    if (zetFailed(COORD_GetConfig(coordinator, kCacheLibraryItem, library, &size)))
        return;
    uint32_t word = 0;
    size = sizeof word;
    if (zetFailed(COORD_GetConfig(coordinator, kCacheItem, &word, &size)) || word == 0)
        return;
    // The cache is only ever there when the analysis system has loaded its library: nothing
    // here loads it.
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return;
    auto* createObject = reinterpret_cast<uint32_t (*)(void**)>(::dlsym(handle, "ZETLC_CreateObject"));
    auto* setProperty
        = reinterpret_cast<uint32_t (*)(void*, uint32_t, const void*, uint32_t)>(::dlsym(handle, "ZETLC_SetPropertyObject"));
    auto* action = reinterpret_cast<uint32_t (*)(void*, uint32_t, void*)>(::dlsym(handle, "ZETLC_Action"));
    auto* releaseObject = reinterpret_cast<uint32_t (*)(void*)>(::dlsym(handle, "ZETLC_ReleaseObject"));
    // The library stays loaded by the analysis system; this reference is not the one that keeps it.
    ::dlclose(handle);
    if (createObject == nullptr || setProperty == nullptr || action == nullptr || releaseObject == nullptr)
        return;
    void* cache = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
    void* object = nullptr;
    if (createObject(&object) != ZET_OK)
        return;
    // A missing entry (another analysis of the same content took it out first) is no failure.
    if (setProperty(object, kObjectKey, digest, 16) == ZET_OK)
        action(cache, kActionDelete, object);
    releaseObject(object);
}
