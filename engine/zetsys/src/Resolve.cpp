// Which plug-in function table and which of the client's plug-in instances serve a work call,
// found from the data-manager identifier and slot an element or technology names.
#include "LayerInternal.h"

using namespace zetsys;

extern "C" {

// The shared lock covers the search of the list and ends on return. The parameters are tested
// first because the lock is built from `sync`.
ZETRESULT GetPluginArrayListElement(
    uint32_t dataManagerId, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** element)
{
    if (list == nullptr || sync == nullptr || element == nullptr)
        return ZET_E_INVALID_PARAMETER;
    SharedLock lock(sync);
    *element = elementOfIdentifier(*list, dataManagerId);
    return *element != nullptr ? ZET_OK : ZET_E_NOT_FOUND;
}

// Finds a function table and the client's plug-in instance for one slot. With an element, the
// table is the one the element carries and the generation list is not searched; without one, it
// comes from the plug-in array of that generation. The instance comes from the client's own array
// either way.
ZETRESULT FindClidAndPointerList(SYS_CLID* instance, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list,
    uint32_t dataManagerId, uint16_t slot, const ZETFWDAT_OBJECT* element, SYS_PLUGIN_FUNCTION const** table,
    uint32_t* pluginInstance)
{
    if (instance == nullptr || dataManagerId == 0 || table == nullptr || pluginInstance == nullptr
        || sync == nullptr || list == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *table = nullptr;
    *pluginInstance = 0;
    SharedLock lock(sync);
    if (instance->platforms == nullptr)
        return ZET_E_INVALID_STATE;
    CLID_ARRAY_LIST_ELEM* clid = GetClidArrayListElem(instance, dataManagerId);
    if (clid == nullptr)
        return ZET_E_NOT_FOUND;
    if (element != nullptr) {
        *table = static_cast<SYS_PLUGIN_FUNCTION const*>(element->accessTable);
        // *table is already set at this point, so callers must go by the result and not by a
        // non-null table.
        if (slot >= clid->table->count)
            return ZET_W_NOT_SUPPORTED;
        *pluginInstance = clid->table->instances[slot];
        return *table != nullptr ? ZET_OK : ZET_E_INVALID_STATE;
    }
    PLUG_ARRAY_LIST_ELEM* generation = elementOfIdentifier(*list, dataManagerId);
    if (generation == nullptr)
        return ZET_E_NOT_FOUND;
    PLUG_ARRAY* array = generation->plugArray;
    // The generation's array and the client's array have separate counts, so the slot is checked
    // against both before it indexes either.
    if (slot < array->count && array->slots[slot] != nullptr && slot < clid->table->count) {
        *table = array->slots[slot]->table;
        *pluginInstance = clid->table->instances[slot];
        return ZET_OK;
    }
    return ZET_W_NOT_SUPPORTED;
}

ZETRESULT FindClidAndPointerListFromObjectInternal(SYS_CLID* instance, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list,
    uint32_t technology, int withElement, const ZETFWDAT_OBJECT* element, SYS_PLUGIN_FUNCTION const** table,
    uint32_t* pluginInstance)
{
    if (element == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // A non-zero technology overrides the element's own plug-in, and only the low 16 bits select
    // the slot: technology 0x00030005 means slot 5, while technology 0 falls back to
    // accessPluginId. The generation is the element's in both cases.
    const uint32_t slot = technology != 0 ? technology : element->accessPluginId;
    return FindClidAndPointerList(instance, sync, list, element->dataManagerId, static_cast<uint16_t>(slot & 0xFFFFu),
        withElement == 1 ? element : nullptr, table, pluginInstance);
}

// Passing 0 for withElement takes the table from the generation's plug-in array, as the named
// technology may be served by a different plug-in than the one behind the element.
ZETRESULT FindClidAndPointerListFromObject(SYS_CLID* instance, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list,
    uint32_t technology, const ZETFWDAT_OBJECT* element, SYS_PLUGIN_FUNCTION const** table, uint32_t* pluginInstance)
{
    return FindClidAndPointerListFromObjectInternal(
        instance, sync, list, technology, 0, element, table, pluginInstance);
}

// Technology 0 with withElement 1 selects the element's own plug-in slot together with the table
// stored in the element.
ZETRESULT FindClidAndAccessPointerListFromObject(SYS_CLID* instance, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list,
    const ZETFWDAT_OBJECT* element, SYS_PLUGIN_FUNCTION const** table, uint32_t* pluginInstance)
{
    return FindClidAndPointerListFromObjectInternal(instance, sync, list, 0, 1, element, table, pluginInstance);
}

// All three pointers must be valid. *slot receives the whole accessPluginId, unmasked, so its low
// 16 bits must still be taken before it is used as an index.
ZETRESULT GetDataFromObject(const ZETFWDAT_OBJECT* object, uint32_t* dataManagerId, uint32_t* slot)
{
    *dataManagerId = object->dataManagerId;
    *slot = object->accessPluginId;
    return ZET_OK;
}

// The handle is allocated here and belongs to the caller until it is passed to
// ReleaseTechnologyHandle. On lack of memory *handle is null.
ZETRESULT GetTechnologyHandle(SYS_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle)
{
    if (instance == nullptr || technology == 0 || handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *handle = static_cast<TECHNOLOGY_HANDLE*>(Pcalloc(1, sizeof(TECHNOLOGY_HANDLE), 0));
    if (*handle == nullptr)
        return ZET_E_NO_MEMORY;
    (*handle)->technology = technology;
    return ZET_OK;
}

ZETRESULT ReleaseTechnologyHandle(SYS_CLID*, TECHNOLOGY_HANDLE* handle)
{
    if (handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    Pfree(handle);
    return ZET_OK;
}

} // extern "C"
