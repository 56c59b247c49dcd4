// Configuration items of an instance: stored in its object of every generation, forwarded to
// its layers, and the few the coordinator interprets itself.
#include "CoordInternal.h"

#include "ResultCodes.h"

namespace {

// The six items a client must set before it adds subsystems, in the order of the flags.
constexpr uint32_t kRequiredItems[6] = {0x01020020, 0x01020021, 0x01020022, 0x01020023, 0x01020024, 0x01020026};

void markConfigured(COORD_CLID* instance, uint32_t item)
{
    for (uint32_t i = 0; i < 6; ++i)
        if (kRequiredItems[i] == item)
            instance->configured[i] = 1;
}

ZETRESULT forwardToLayers(COORD_CLID* instance, uint32_t item, const void* value, uint32_t size)
{
    for (FUNCTIONAL_SLOT& slot : instance->slots) {
        if (slot.handle == nullptr || slot.SetConfig == nullptr)
            continue;
        const ZETRESULT r = slot.SetConfig(slot.handle, static_cast<int32_t>(item), value, size);
        if (r != ZET_OK)
            return r;
    }
    return ZET_OK;
}

// A set replaces whatever the item holds. The data manager seeds new objects with lists and the
// coordinator adds to some of its own; a single-value store over a list trips the data object's
// check, so the values go first.
ZETRESULT clearValues(const DATAMNGR_API& dm, void* object, uint32_t item)
{
    if (dm.FindFirstValue == nullptr || dm.ClearCurrentValue == nullptr || dm.FindCloseValue == nullptr)
        return IsUnmergeableItem(item) != 0 ? ZET_E_INVALID_STATE : ZET_OK;
    void* enumeration = nullptr;
    ZETRESULT r = dm.FindFirstValue(object, item, &enumeration);
    while (r == ZET_OK)
        r = dm.ClearCurrentValue(enumeration);
    if (enumeration != nullptr)
        dm.FindCloseValue(enumeration);
    return r == ZET_E_NOT_FOUND || r == ZET_W_NO_MORE_ITEMS ? ZET_OK : r;
}

// The items the data manager or the coordinator keep as lists of values.
bool isListItem(uint32_t item)
{
    return IsUnmergeableItem(item) != 0 || item == COORD_ITEM_LOADED_FILES;
}

// The data object reads a list item only value by value: a list answers its first value, as a
// client's single value in its place would be answered. The product identifier is read the same
// way, because the data object answers a plain read of it with the main product identifier.
ZETRESULT firstValue(const DATAMNGR_API& dm, void* object, uint32_t item, void* buffer, uint32_t* size)
{
    if (size == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (dm.FindFirstValue == nullptr || dm.GetCurrentValue == nullptr || dm.FindCloseValue == nullptr)
        return ZET_E_INVALID_STATE;
    void* enumeration = nullptr;
    ZETRESULT r = dm.FindFirstValue(object, item, &enumeration);
    if (r == ZET_OK)
        r = dm.GetCurrentValue(enumeration, nullptr, buffer, size);
    if (enumeration != nullptr)
        dm.FindCloseValue(enumeration);
    return r;
}

// Each generation's data manager seeds its own lists; only the client's other items carry over.
int mergeableItem(uint32_t item, const void*, uint32_t)
{
    return IsUnmergeableItem(item) != 0 ? 0 : 1;
}

} // namespace

extern "C" {

uint32_t IsUnmergeableItem(uint32_t item)
{
    return item == COORD_ITEM_PLUGIN_MODULES || item == COORD_ITEM_SIGNATURE_SETS ? 1 : 0;
}

ZETRESULT SYSCONFIG_MergeConfiguration(void* target, const DATAMNGR_API* dataManager, const void* source)
{
    if (target == nullptr || source == nullptr || dataManager == nullptr || dataManager->CopyValues == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return dataManager->CopyValues(target, source, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&mergeableItem)));
}

ZETRESULT SysConfig_SetConfig(
    void* object, PELOAD_NODE* generation, uint32_t item, const void* value, uint32_t size, uint32_t* forward)
{
    if (object == nullptr || generation == nullptr || forward == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *forward = 1;
    const DATAMNGR_API& dm = generation->dataManager;
    if (dm.SetValue == nullptr || dm.ClearValue == nullptr)
        return ZET_E_INVALID_STATE;
    if (item == COORD_ITEM_LIBRARY_KIND || item == COORD_ITEM_LIBRARY_FLAG) {
        if (value == nullptr || size < sizeof(uint32_t))
            return ZET_E_INVALID_PARAMETER;
        const uint32_t word = *static_cast<const uint32_t*>(value);
        if (word == 0) {
            *forward = 0;
            return dm.ClearValue(object, item);
        }
        if (item == COORD_ITEM_LIBRARY_KIND) {
            const ZETRESULT r = RAS_SetSignatures(object, &dm, nullptr, word);
            if (r != ZET_OK)
                return r;
        }
    }
    const ZETRESULT r = clearValues(dm, object, item);
    if (r != ZET_OK)
        return r;
    // A list item stays a list of one value, so later additions to it find a list.
    if (isListItem(item) && dm.AddValue != nullptr)
        return dm.AddValue(object, item, value, size, 0, 1);
    return dm.SetValue(object, item, value, size, 0, 1);
}

ZETRESULT SetConfigCascading(COORD_CLID* instance, PELOAD_NODE* newest, uint32_t item, const void* value, uint32_t size)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    uint32_t forward = 1;
    for (PELOAD_NODE* generation = newest; generation != nullptr; generation = generation->older) {
        void* object = nullptr;
        ZETRESULT r = SYSCONFIG_GetSysConfigObject(instance, generation, &object);
        if (r == ZET_E_NOT_FOUND)
            continue;
        if (r != ZET_OK)
            return r;
        r = SysConfig_SetConfig(object, generation, item, value, size, &forward);
        if (r != ZET_OK)
            return r;
    }
    if (forward != 0) {
        const ZETRESULT r = forwardToLayers(instance, item, value, size);
        if (r != ZET_OK)
            return r;
    }
    markConfigured(instance, item);
    return ZET_OK;
}

ZETRESULT COORD_SetConfig(COORD_CLID* instance, uint32_t item, const void* value, uint32_t size)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    ZETRESULT r = ZET_OK;
    if (item == COORD_ITEM_ACCESS_LEVEL) {
        r = value == nullptr ? ZET_E_INVALID_PARAMETER : XS_Configure(*static_cast<const uint32_t*>(value));
    } else {
        CoordSharedHold hold;
        r = SetConfigCascading(instance, GLOBAL_pluginControl.newest, item, value, size);
    }
    setLastError(instance, r);
    return r;
}

ZETRESULT COORD_GetConfig(COORD_CLID* instance, uint32_t item, void* buffer, uint32_t* size)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    ZETRESULT r = ZET_E_INVALID_STATE;
    if (newest != nullptr && newest->dataManager.GetValue != nullptr) {
        void* object = nullptr;
        r = SYSCONFIG_GetSysConfigObject(instance, newest, &object);
        if (r == ZET_OK)
            r = isListItem(item) || item == COORD_ITEM_PRODUCT_ID ? firstValue(newest->dataManager, object, item, buffer, size)
                                 : newest->dataManager.GetValue(object, item, buffer, size);
    }
    setLastError(instance, r);
    return r;
}

} // extern "C"
