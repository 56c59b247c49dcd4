// Signature containers in memory, read through the newest generation's container plug-in
// without the caller binding it. Each container and item is wrapped in a marked handle that
// keeps the interface of the generation that made it: an update may make a newer generation
// meanwhile, and the old one stays loaded while the plug-in still has live objects.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstring>

namespace {

constexpr uint32_t kContainerMark = 0xC00D516C;
constexpr uint32_t kItemMark = 0xC00D5160;
constexpr uint32_t kKindBits = 0x3FF;
constexpr uint32_t kKindSetNumber = 6;

struct SigHandle {
    uint32_t mark;
    void* object;
    const SigCvApi* api;
};
static_assert(sizeof(void*) != 4 || sizeof(SigHandle) == 12, "a 12-byte handle in the engine's layout");

bool marked(const void* handle, uint32_t mark)
{
    return handle != nullptr && static_cast<const SigHandle*>(handle)->mark == mark;
}

// The plug-in's number for an interface number of a container, or of an item.
bool containerNumber(uint32_t number, uint32_t* plugin)
{
    switch (number) {
    case 1: *plugin = 0; return true;
    case 2: *plugin = 1; return true;
    case 3: *plugin = 2; return true;
    case 5: *plugin = 5; return true;
    case 6: *plugin = 6; return true;
    default: return false;
    }
}

bool itemNumber(uint32_t number, uint32_t* plugin)
{
    if (number != 1 && number != 2)
        return false;
    *plugin = number - 1;
    return true;
}

// Wraps a plug-in object; an object that cannot be wrapped goes back to the plug-in.
ZETRESULT wrap(ZETRESULT r, void* object, uint32_t mark, const SigCvApi* api, void** out)
{
    if (r != ZET_OK || object == nullptr)
        return r;
    auto* handle = static_cast<SigHandle*>(Pmalloc(sizeof(SigHandle)));
    if (handle == nullptr) {
        if (mark == kContainerMark)
            api->pfnContainerRelease(object);
        else
            api->pfnOptimizedRelease(object);
        return ZET_E_NO_MEMORY;
    }
    *handle = SigHandle {mark, object, api};
    *out = handle;
    return r;
}

ZETRESULT finish(COORD_CLID* instance, ZETRESULT r)
{
    setLastError(instance, r);
    return r;
}

// The plug-in's release; on success the handle ends and a superseded generation that this
// object kept alive goes.
ZETRESULT release(COORD_CLID* instance, void* handle, uint32_t mark)
{
    if (instance == nullptr || !marked(handle, mark))
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    auto* h = static_cast<SigHandle*>(handle);
    const ZETRESULT r = mark == kContainerMark ? h->api->pfnContainerRelease(h->object)
                                               : h->api->pfnOptimizedRelease(h->object);
    if (r == ZET_OK) {
        h->mark = 0;
        Pfree(h);
        UnloadUnusedPluginsList(&GLOBAL_pluginControl.newest, 1);
    }
    return finish(instance, r);
}

ZETRESULT nextItem(COORD_CLID* instance, void* container, void** item, bool first)
{
    if (instance == nullptr || !marked(container, kContainerMark) || item == nullptr)
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    const auto* c = static_cast<const SigHandle*>(container);
    void* object = nullptr;
    const ZETRESULT r = first ? c->api->GetFirstOptimized(c->object, &object) : c->api->GetNextOptimized(c->object, &object);
    return finish(instance, wrap(r, object, kItemMark, c->api, item));
}

} // namespace

extern "C" {

ZETRESULT CORD_SIG_LoadContainer(COORD_CLID* instance, const void* data, uint32_t size, void** container)
{
    if (instance == nullptr || data == nullptr || container == nullptr)
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    const PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    if (newest == nullptr || newest->sigCv.LoadContainer == nullptr)
        return finish(instance, ZET_W_PARTIAL);
    void* object = nullptr;
    const ZETRESULT r = newest->sigCv.LoadContainer(data, size, &object);
    return finish(instance, wrap(r, object, kContainerMark, &newest->sigCv, container));
}

ZETRESULT CORD_SIG_GetFirstOptimized(COORD_CLID* instance, void* container, void** item)
{
    return nextItem(instance, container, item, true);
}

ZETRESULT CORD_SIG_GetNextOptimized(COORD_CLID* instance, void* container, void** item)
{
    return nextItem(instance, container, item, false);
}

ZETRESULT CORD_SIG_Container_GetInfo(COORD_CLID* instance, void* container, uint32_t number, void* buffer, uint32_t* size)
{
    uint32_t plugin = 0;
    if (instance == nullptr || !marked(container, kContainerMark) || size == nullptr
        || !containerNumber(number, &plugin) || (*size != 0 && buffer == nullptr))
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    const auto* c = static_cast<const SigHandle*>(container);
    const ZETRESULT r = c->api->Container_GetInfo(c->object, plugin, buffer, size);
    if (r == ZET_OK && number == kKindSetNumber && buffer != nullptr && *size >= sizeof(uint32_t)) {
        uint32_t kinds = 0;
        std::memcpy(&kinds, buffer, sizeof kinds);
        kinds &= kKindBits;
        std::memcpy(buffer, &kinds, sizeof kinds);
    }
    return finish(instance, r);
}

ZETRESULT CORD_SIG_Optimized_GetInfo(COORD_CLID* instance, void* item, uint32_t number, void* buffer, uint32_t* size)
{
    uint32_t plugin = 0;
    if (instance == nullptr || !marked(item, kItemMark) || size == nullptr || !itemNumber(number, &plugin)
        || (*size != 0 && buffer == nullptr))
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    const auto* h = static_cast<const SigHandle*>(item);
    return finish(instance, h->api->Optimized_GetInfo(h->object, plugin, buffer, size));
}

ZETRESULT CORD_SIG_GetData(COORD_CLID* instance, void* item, void* buffer, uint32_t* size)
{
    if (instance == nullptr || !marked(item, kItemMark) || size == nullptr || (*size != 0 && buffer == nullptr))
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    const auto* h = static_cast<const SigHandle*>(item);
    // A size of 0 asks for the size.
    return finish(instance, h->api->GetData(h->object, *size == 0 ? nullptr : buffer, size));
}

ZETRESULT CORD_SIG_Optimized_Release(COORD_CLID* instance, void* item)
{
    return release(instance, item, kItemMark);
}

ZETRESULT CORD_SIG_Container_Release(COORD_CLID* instance, void* container)
{
    return release(instance, container, kContainerMark);
}

} // extern "C"
