// The system-configuration objects: one data object of each generation's data manager per
// instance, registered under the generation's loader instance.
#include "CoordInternal.h"

#include "ResultCodes.h"

namespace {

// The object type the data manager keeps a coordinator instance's configuration in.
constexpr uint32_t kSysConfigType = 1000;
// Written as a four-byte zero straight after creation, before any older values are copied in.
constexpr uint32_t kItemInitialState = 0x01020025;

// The dictionaries hold 32-bit words, so an address must fit in 32 bits for asPointer to give back
// the same pointer.
uint32_t asKey(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

void* asPointer(uint32_t value)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

// The carried-over configuration comes from the instance's object of the next older generation.
void carryOver(COORD_CLID* instance, PELOAD_NODE* generation, void* object)
{
    // Runs before the new object is inserted, so a non-empty sysConfigObjects means that another
    // generation already has one.
    if (instance->registeredGenerations == nullptr || PIsEmptyDictionary(instance->registeredGenerations)
        || generation->older == nullptr || PIsEmptyDictionary(instance->sysConfigObjects)
        || generation->dataManager.CopyValues == nullptr)
        return;
    void* older = nullptr;
    // Only the next older generation is asked. If it has no object nothing is copied, and the
    // creation goes on with the initial value.
    if (SYSCONFIG_GetSysConfigObject(instance, generation->older, &older) == ZET_OK)
        generation->dataManager.CopyValues(object, older, 0);
}

} // namespace

extern "C" {

ZETRESULT SYSCONFIG_Initialize(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return PCreateDictionary(compareFunction, nullptr, &instance->sysConfigObjects);
}

// Separates a list that does not exist (ZET_E_INVALID_STATE) from a generation without an object
// (ZET_E_NOT_FOUND); SYSCONFIG_CreateSysConfigObject goes on only for the latter. On failure
// *object is left untouched.
ZETRESULT SYSCONFIG_GetSysConfigObject(COORD_CLID* instance, PELOAD_NODE* generation, void** object)
{
    if (instance == nullptr || generation == nullptr || object == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (instance->sysConfigObjects == nullptr)
        return ZET_E_INVALID_STATE;
    uint32_t value = 0;
    if (PFindDictionary(instance->sysConfigObjects, asKey(generation->loader), &value) != ZET_OK)
        return ZET_E_NOT_FOUND;
    *object = asPointer(value);
    return ZET_OK;
}

ZETRESULT SYSCONFIG_CreateSysConfigObject(COORD_CLID* instance, PELOAD_NODE* generation)
{
    if (instance == nullptr || generation == nullptr || generation->loader == nullptr
        || instance->sysConfigObjects == nullptr)
        return ZET_E_INVALID_PARAMETER;
    void* object = nullptr;
    ZETRESULT r = SYSCONFIG_GetSysConfigObject(instance, generation, &object);
    // An existing object counts as success and is not counted again, so repeated calls are
    // harmless to the generation's count.
    if (r == ZET_OK)
        return ZET_OK;
    if (r != ZET_E_NOT_FOUND)
        return r;
    // Everything needed to build the object and to undo it is checked before anything is created;
    // carryOver checks CopyValues for itself.
    const DATAMNGR_API& dm = generation->dataManager;
    if (dm.SetInfo == nullptr || dm.CreateObject == nullptr || dm.SetValue == nullptr || dm.DestroyObject == nullptr)
        return ZET_E_PLUGIN_UNUSABLE;
    r = dm.SetInfo(2, &generation->dataDate, 4);
    if (r == ZET_OK)
        r = dm.SetInfo(3, &generation->managerDate, 4);
    if (r != ZET_OK)
        return r;
    r = dm.CreateObject(kSysConfigType, &object);
    if (r != ZET_OK)
        return r;
    const uint32_t initial = 0;
    r = dm.SetValue(object, kItemInitialState, &initial, sizeof initial, 0, 0);
    if (r == ZET_OK) {
        carryOver(instance, generation, object);
        // From here the dictionary entry is what keeps the object reachable, until
        // SYSCONFIG_ReleaseSysConfigObject removes it.
        r = coordInsert(instance->sysConfigObjects, asKey(generation->loader), asKey(object));
    }
    if (r != ZET_OK) {
        // The object is in no dictionary at this point, so it has to be destroyed here or its
        // address would be lost.
        dm.DestroyObject(object);
        return r;
    }
    ++generation->sysConfigObjects;
    return ZET_OK;
}

ZETRESULT SYSCONFIG_ReleaseSysConfigObject(COORD_CLID* instance, PELOAD_NODE* generation)
{
    if (instance == nullptr || generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (instance->sysConfigObjects == nullptr)
        return ZET_OK;
    uint32_t value = 0;
    // The entry is removed before the object is destroyed, so no lookup can return a dead object.
    // Having no entry counts as success, which lets callers release without asking first.
    if (PRemoveDictionary(instance->sysConfigObjects, asKey(generation->loader), &value) != ZET_OK || value == 0)
        return ZET_OK;
    if (generation->dataManager.DestroyObject != nullptr)
        generation->dataManager.DestroyObject(asPointer(value));
    if (generation->sysConfigObjects > 0)
        --generation->sysConfigObjects;
    return ZET_OK;
}

ZETRESULT SYSCONFIG_ReleaseAllSysConfigObjectsForPeloadNode(PELOAD_NODE* generation)
{
    if (generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (generation->clients == nullptr)
        return ZET_OK;
    PDICTIONARY_ENUM enumeration = nullptr;
    uint32_t key = 0;
    uint32_t value = 0;
    ZETRESULT r = PFindFirstDictionary(generation->clients, nullptr, &enumeration, &key, &value);
    if (r != ZET_OK)
        return ZET_OK;
    // The keys of clients are instance addresses. Each release changes that instance's own
    // dictionary and not the one being enumerated, so the walk can go on.
    while (r == ZET_OK) {
        SYSCONFIG_ReleaseSysConfigObject(static_cast<COORD_CLID*>(asPointer(key)), generation);
        r = PFindNextDictionary(enumeration, &key, &value);
    }
    PFindCloseDictionary(enumeration);
    return ZET_OK;
}

ZETRESULT SYSCONFIG_ReleaseSysConfigList(COORD_CLID* instance, PELOAD_NODE* newest)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // Each object must be destroyed through its own generation's data manager, and the dictionary
    // holds the addresses, so the objects go before it does.
    for (PELOAD_NODE* generation = newest; generation != nullptr; generation = generation->older)
        SYSCONFIG_ReleaseSysConfigObject(instance, generation);
    coordEmptyAndDestroy(instance->sysConfigObjects);
    // With the pointer cleared, later lookups report ZET_E_INVALID_STATE and later releases return
    // ZET_OK.
    instance->sysConfigObjects = nullptr;
    return ZET_OK;
}

} // extern "C"
