// Client instances of a layer: the per-generation tables of plug-in instances, the handles of the
// client's other layers, and the system-configuration objects it was given.
#include "LayerInternal.h"

using namespace zetsys;

namespace {

// Manages a client instance from creation to release and runs the same call over all plug-ins of a
// generation. layerSlots translates a layer type into table positions, and the loops pair slot i
// of the plug-in array with instances[i] of the client's table, where 0 means no instance. The
// first client creates the layer's shared sync element and the last one destroys it. Handles and
// configuration objects arrive through storeItem, and configureCompleteAllClids passes them on to
// the plug-ins.
CRITICAL_SECTION sectionOf(SYS_CRITICAL_SECTION* section)
{
    return static_cast<CRITICAL_SECTION>(*section);
}

// The word of a client instance that keeps the handle of an item's layer; null for other items.
uint32_t* handleOfItem(SYS_CLID* instance, uint32_t item)
{
    // One mapping serves both directions: storeItem writes through the pointer and
    // configureCompleteAllClids reads through it.
    switch (item) {
    case SYS_ITEM_ID:
        return &instance->identification;
    case SYS_ITEM_ACCESS:
        return &instance->access;
    case SYS_ITEM_SIGC:
        return &instance->signatureCalculation;
    case SYS_ITEM_XS:
        return &instance->crossSystemAccess;
    case SYS_ITEM_ALGRM:
        return &instance->algorithm;
    case SYS_ITEM_ANALYZER:
        return &instance->analysis;
    case SYS_ITEM_ACTUATOR:
        return &instance->actuation;
    default:
        return nullptr;
    }
}

} // namespace

namespace zetsys {

// Layer types place the common calls at different table positions, so the loops below take them
// from here. An unknown type gives null, which callers must check.
const LayerSlots* layerSlots(uint32_t type)
{
    // kNoSlot marks a call that this layer's plug-ins do not have. The loops test the function
    // they get for null before calling it.
    static constexpr LayerSlots kSigc {0, 1, 2, kNoSlot, 4, 20, SYS_ITEM_SIGC};
    static constexpr LayerSlots kId {0, 1, 2, 3, 9, 40, SYS_ITEM_ID};
    static constexpr LayerSlots kAccess {0, 1, 2, 3, 30, 128, SYS_ITEM_ACCESS};
    static constexpr LayerSlots kAnalyzer {4, 1, 3, 2, 5, 24, SYS_ITEM_ANALYZER};
    static constexpr LayerSlots kAlgrm {0, 4, 1, 2, 5, 24, SYS_ITEM_ALGRM};
    static constexpr LayerSlots kActuator {4, 1, 3, 2, 5, 24, SYS_ITEM_ACTUATOR};
    switch (type) {
    case SYS_TYPE_SIGC:
        return &kSigc;
    case SYS_TYPE_ID:
        return &kId;
    case SYS_TYPE_ACCESS:
        return &kAccess;
    case SYS_TYPE_ANALYZER:
        return &kAnalyzer;
    case SYS_TYPE_ALGRM:
        return &kAlgrm;
    case SYS_TYPE_ACTUATOR:
        return &kActuator;
    default:
        return nullptr;
    }
}

PLUG_ARRAY_LIST_ELEM* elementOfLoader(PLUG_ARRAY_LIST_ELEM* list, void* loader)
{
    for (PLUG_ARRAY_LIST_ELEM* e = list; e != nullptr; e = e->next)
        if (e->loader == loader)
            return e;
    return nullptr;
}

PLUG_ARRAY_LIST_ELEM* elementOfIdentifier(PLUG_ARRAY_LIST_ELEM* list, uint32_t dataManagerId)
{
    for (PLUG_ARRAY_LIST_ELEM* e = list; e != nullptr; e = e->next)
        if (e->dataManagerId == dataManagerId)
            return e;
    return nullptr;
}

} // namespace zetsys

extern "C" {

// Creates the sync element for the first client and counts clients, all inside the section. Three
// successful calls create it once and leave the count at 3.
ZETRESULT OneTimeInit(SYS_SYNC* sync, int32_t* initialized, SYS_CRITICAL_SECTION* section, int32_t* count)
{
    PEnterCriticalSection(sectionOf(section));
    ZETRESULT result = ZET_OK;
    if (!*initialized) {
        // If creation fails, the flag stays 0 and the count is not raised, so a later call tries
        // again.
        if (PCreateSyncElement(sync, nullptr))
            *initialized = 1;
        else
            result = ZET_E_INIT_FAILED;
    }
    if (result == ZET_OK)
        ++*count;
    PLeaveCriticalSection(sectionOf(section));
    return result;
}

ZETRESULT Sys_InitClid(
    SYS_CLID** instance, SYS_SYNC* sync, int32_t* initialized, SYS_CRITICAL_SECTION* section, int32_t* count)
{
    if (instance == nullptr || sync == nullptr || initialized == nullptr || section == nullptr || count == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *instance = nullptr;
    auto* created = static_cast<SYS_CLID*>(Pcalloc(1, sizeof(SYS_CLID), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    // The new instance is not yet visible to the caller, so it can simply be freed; *instance
    // stays null.
    if (OneTimeInit(sync, initialized, section, count) != ZET_OK) {
        Pfree(created);
        return ZET_E_INIT_FAILED;
    }
    *instance = created;
    return ZET_OK;
}

ZETRESULT Sys_FreeClid(
    SYS_CLID* instance, SYS_CRITICAL_SECTION* section, SYS_SYNC* sync, int32_t* initialized, int32_t* count)
{
    if (instance == nullptr || section == nullptr || sync == nullptr || initialized == nullptr || count == nullptr)
        return ZET_E_INVALID_PARAMETER;
    PEnterCriticalSection(sectionOf(section));
    // The test for a positive count comes first so that a surplus call cannot take it below 0.
    // Going from 2 to 1 changes nothing else, and going from 1 to 0 destroys the sync element and
    // clears the flag, so that a later OneTimeInit creates a new one.
    if (*count > 0 && --*count == 0 && *initialized) {
        PDestroySyncElement(sync);
        *sync = nullptr;
        *initialized = 0;
    }
    PLeaveCriticalSection(sectionOf(section));
    // Only the configuration list goes with the instance. Its per-generation tables are freed
    // separately, through FreeClidArrayListElem.
    FreeClidSysCfgList(instance);
    Pfree(instance);
    return ZET_OK;
}

ZETRESULT initializeAllClidsFunction(PLUG_ARRAY* array, CLID_ARRAY* clids, void* loader, uint32_t type)
{
    const LayerSlots* slots = layerSlots(type);
    if (array == nullptr || clids == nullptr || slots == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // Both counts bound the loop, since the two arrays are allocated separately and are matched by
    // index.
    for (uint32_t i = 0; i < array->count && i < clids->count; ++i) {
        PLUG_SLOT* slot = array->slots[i];
        if (slot == nullptr)
            continue;
        // An empty slot is skipped, but a plug-in that is present must have an initialise
        // function; without one the whole call fails.
        SYS_PLUGIN_FUNCTION initialize = slotFunction(slot->table, slots->initialize);
        ZETRESULT r = initialize != nullptr ? callPlugin(initialize, loader, &clids->instances[i])
                                            : ZET_E_INVALID_STATE;
        if (zetFailed(r)) {
            // The failing entry is cleared first, as the plug-in may have written to it, and then
            // the earlier ones are finalised. If plug-ins 0 and 1 started and 2 fails, the table
            // ends up without instances.
            clids->instances[i] = 0;
            finalizeAllClids(array, clids, type);
            return r;
        }
    }
    return ZET_OK;
}

// Tells the plug-ins of one generation about the client's layers and then about its system
// configuration. It can be run again when the handles change, as ACCESS_Finalize does.
void configureCompleteAllClids(
    PLUG_ARRAY* array, CLID_ARRAY* clids, SYS_CLID* instance, uint32_t dataManagerId, uint32_t type)
{
    const LayerSlots* slots = layerSlots(type);
    if (array == nullptr || clids == nullptr || instance == nullptr || slots == nullptr)
        return;
    static constexpr uint32_t kItems[] = {SYS_ITEM_ID, SYS_ITEM_ACCESS, SYS_ITEM_SIGC, SYS_ITEM_XS, SYS_ITEM_ALGRM,
        SYS_ITEM_ANALYZER, SYS_ITEM_ACTUATOR};
    for (uint32_t item : kItems) {
        // For its own item a layer passes the instance itself, not a stored handle: for the access
        // type, SYS_ITEM_ACCESS gets the instance and the other six come from its fields. Anything
        // added to kItems needs a case in handleOfItem, or a null pointer is dereferenced here.
        uint32_t value = item == slots->ownItem ? word(instance) : *handleOfItem(instance, item);
        SetConfigAllClidFunction(array, clids, item, value, 4, type);
    }
    // The configuration is looked up by generation. The call is made even when the client gave
    // none for it.
    SetConfigAllClidFunction(
        array, clids, SYS_ITEM_SYSCONFIG, word(BuscaSysCfgByRaradavID(instance, dataManagerId)), 4, type);
}

ZETRESULT finalizeAllClids(PLUG_ARRAY* array, CLID_ARRAY* clids, uint32_t type)
{
    ZETRESULT result = forEachPluginInstance(
        array, clids, type, [](const LayerSlots& slots, SYS_PLUGIN_FUNCTION const* table, uint32_t& instance) {
            SYS_PLUGIN_FUNCTION finalize = slotFunction(table, slots.finalize);
            ZETRESULT r = finalize != nullptr ? callPlugin(finalize, instance) : ZET_OK;
            // Cleared whatever the plug-in answered, so the handle is not used again. A plug-in
            // without a finalise function counts as done.
            instance = 0;
            return r;
        });
    return result;
}

// Frees memory only. Run finalizeAllClids first, because the plug-in handles are lost with the
// array.
void freeClidTable(CLID_ARRAY* clids)
{
    if (clids == nullptr)
        return;
    Pfree(clids->instances);
    Pfree(clids);
}

void SetConfigAllClidFunction(
    PLUG_ARRAY* array, CLID_ARRAY* clids, uint32_t item, uint32_t value, uint32_t size, uint32_t type)
{
    forEachPluginInstance(
        array, clids, type, [&](const LayerSlots& slots, SYS_PLUGIN_FUNCTION const* table, uint32_t& instance) {
            if (SYS_PLUGIN_FUNCTION setConfig = slotFunction(table, slots.setConfig))
                callPlugin(setConfig, instance, item, value, size);
            return ZET_OK;
        });
}

// Asks the plug-ins in array order and returns the first success; later ones are not asked.
ZETRESULT GetConfigOneClidFunction(
    PLUG_ARRAY* array, CLID_ARRAY* clids, uint32_t item, void* value, uint32_t size, uint32_t type)
{
    const LayerSlots* slots = layerSlots(type);
    if (array == nullptr || clids == nullptr || slots == nullptr)
        return ZET_E_INVALID_PARAMETER;
    bool anyInstance = false;
    for (uint32_t i = 0; i < array->count && i < clids->count; ++i) {
        PLUG_SLOT* slot = array->slots[i];
        if (slot == nullptr || clids->instances[i] == 0)
            continue;
        anyInstance = true;
        SYS_PLUGIN_FUNCTION getConfig = slotFunction(slot->table, slots->getConfig);
        if (getConfig == nullptr)
            continue;
        ZETRESULT r = callPlugin(getConfig, clids->instances[i], item, value, size);
        if (zetSucceeded(r))
            return r;
    }
    // Tells two failures apart: instances exist but none answered the item, or the client has no
    // instance at all.
    return anyInstance ? ZET_E_INVALID_PARAMETER : ZET_E_NOT_FOUND;
}

CLID_ARRAY_LIST_ELEM* GetClidArrayListElem(SYS_CLID* instance, uint32_t dataManagerId)
{
    if (instance == nullptr)
        return nullptr;
    for (CLID_ARRAY_LIST_ELEM* e = instance->platforms; e != nullptr; e = e->next)
        if (e->dataManagerId == dataManagerId)
            return e;
    return nullptr;
}

// Does not unlink the element, so the caller must take it out of the instance's list first.
void FreeClidArrayListElem(CLID_ARRAY_LIST_ELEM* element)
{
    if (element == nullptr)
        return;
    freeClidTable(element->table);
    Pfree(element);
}

void FreeClidArrayListNode(PLUG_ARRAY_LIST_ELEM* element)
{
    if (element == nullptr)
        return;
    // The table's contents go first, while the array and the loader can still be read from the
    // node. The array and the node follow.
    freePluginTable(element->plugArray, element->loader);
    Pfree(element->plugArray);
    Pfree(element);
}

// Keeps one entry per generation. A second object with the same dataManagerId replaces the pointer
// in the existing entry, and the earlier object is not freed.
ZETRESULT AnadeSysCfg(SYS_CLID* instance, void* object)
{
    if (instance == nullptr || object == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const uint32_t identifier = static_cast<ZETFWDAT_OBJECT*>(object)->dataManagerId;
    for (SYSCFG_LIST_ELEM* e = instance->systemConfigurations; e != nullptr; e = e->next) {
        if (e->dataManagerId == identifier) {
            e->object = object;
            return ZET_OK;
        }
    }
    auto* created = static_cast<SYSCFG_LIST_ELEM*>(Pcalloc(1, sizeof(SYSCFG_LIST_ELEM), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    created->object = object;
    created->dataManagerId = identifier;
    created->next = instance->systemConfigurations;
    // The list is linked both ways, so the old head must point back to the new one. The new
    // entry's own prev is null from the zeroed allocation.
    if (created->next != nullptr)
        created->next->prev = created;
    instance->systemConfigurations = created;
    return ZET_OK;
}

void* BuscaSysCfgByRaradavID(SYS_CLID* instance, uint32_t dataManagerId)
{
    if (instance == nullptr)
        return nullptr;
    for (SYSCFG_LIST_ELEM* e = instance->systemConfigurations; e != nullptr; e = e->next)
        if (e->dataManagerId == dataManagerId)
            return e->object;
    return nullptr;
}

void FreeClidSysCfgList(SYS_CLID* instance)
{
    if (instance == nullptr)
        return;
    while (instance->systemConfigurations != nullptr) {
        SYSCFG_LIST_ELEM* e = instance->systemConfigurations;
        instance->systemConfigurations = e->next;
        // Frees the list entry but not the configuration object it points to, which stays with
        // whoever supplied it.
        Pfree(e);
    }
}

} // extern "C"

namespace zetsys {

// Items -1 to -7 keep the handle of another layer; -8 records a system-configuration object.
ZETRESULT storeItem(SYS_CLID* instance, uint32_t item, uint32_t value)
{
    // A configuration value of 0 is refused, since it would record a null object. For the layer
    // handles below, 0 is accepted and clears the stored handle.
    if (item == SYS_ITEM_SYSCONFIG)
        return value == 0 ? ZET_E_INVALID_PARAMETER : AnadeSysCfg(instance, pointer<void>(value));
    // An item without a handle field is ignored and still answered with ZET_OK.
    if (uint32_t* handle = handleOfItem(instance, item))
        *handle = value;
    return ZET_OK;
}

} // namespace zetsys
