// Plug-in generations: one loader instance per generation, the plug-in manager container
// it keeps loaded, the two interface tables bound from it, and the release of generations.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetsys.h"

#include <cstring>

namespace {

// Builds, loads, binds and releases plug-in generations, kept as a list that runs from the newest
// to the oldest through the older links. CreateNewPluginHandle puts a generation with its own
// loader and client dictionary at the head; LoadPlugMgrPlugins then loads its manager container
// and binds two function tables from it. A generation can go once its object counts show that no
// client works in it, and the rest go with the last instance. Teardown reverses loading: tables
// cleared, modules unloaded, loader finalized, node freed. Apart from the promotion in
// UnloadUnusedPluginsList nothing here takes a lock, so callers must hold one.
constexpr const char* kDataManagerModule = "RARADAV.DLL";
constexpr const char* kSigCvModule = "VEVEZOZO.DLL";

// The position of a name decides which member of DATAMNGR_API receives its address, so the list
// must follow the member order of the structure. A swapped pair would still compile and bind, but
// calls would reach the wrong function.
constexpr const char* kDataManagerNames[DATAMNGR_API_ENTRIES] = {"DATAMNGR_SetInfo", "DATAMNGR_GetInfo",
    "DATAMNGR_CreateObject", "DATAMNGR_CreateChildObject", "DATAMNGR_DestroyObject", "DATAMNGR_FindFirstObject",
    "DATAMNGR_FindNextObject", "DATAMNGR_FindCloseObject", "DATAMNGR_GetCurrentObject",
    "DATAMNGR_DestroyCurrentObject", "DATAMNGR_SetValue", "DATAMNGR_GetValue", "DATAMNGR_ClearValue",
    "DATAMNGR_AddValue", "DATAMNGR_FindFirstValue", "DATAMNGR_FindNextValue", "DATAMNGR_FindCloseValue",
    "DATAMNGR_GetCurrentValue", "DATAMNGR_ClearCurrentValue", "DATAMNGR_CopyValues"};

// Same rule as above: the order here is the member order of SigCvApi.
constexpr const char* kSigCvNames[SIGCV_API_ENTRIES] = {"SIGCV_GetNumberOfObjects", "SIGCV_LoadContainer",
    "SIGCV_GetFirstOptimized", "SIGCV_GetNextOptimized", "SIGCV_Container_GetInfo", "SIGCV_Optimized_GetInfo",
    "SIGCV_GetData", "SIGCV_Optimized_Release", "SIGCV_Container_Release"};

// bindEntries fills the tables as plain pointer arrays, which works only while the structures hold
// nothing but one pointer per entry. These checks catch a changed size, not a changed order.
static_assert(sizeof(DATAMNGR_API) == DATAMNGR_API_ENTRIES * sizeof(void*), "one pointer per data-manager entry");
static_assert(sizeof(SigCvApi) == SIGCV_API_ENTRIES * sizeof(void*), "one pointer per signature-container entry");

// Binds every name into consecutive function pointers; all of them are required.
ZETRESULT bindEntries(PELOAD_CONTEXT* loader, void* module, const char* const* names, uint32_t count, void* table)
{
    // Addresses are collected locally first, so a name that cannot be resolved leaves the caller's
    // table as it was. The array bounds count at DATAMNGR_API_ENTRIES; the nine
    // signature-container names fit.
    void* entries[DATAMNGR_API_ENTRIES] = {};
    for (uint32_t i = 0; i < count; ++i)
        if (PeloadGetProcAddress(loader, module, names[i], &entries[i]) != ZET_OK || entries[i] == nullptr)
            return ZET_E_PLUGIN_UNUSABLE;
    std::memcpy(table, entries, count * sizeof(void*));
    return ZET_OK;
}

// Dictionary keys are 32-bit words, so the low half of a 64-bit address stands for the instance:
// 0x00007F1234567890 gives 0x34567890. Instances.cpp derives its keys the same way, and the two
// must stay equal or a removal here would miss entries inserted there.
uint32_t asKey(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Adds the keys of source to target. The client dictionaries serve as sets, so the value is stored
// as 0 and a key that is already present is no error.
ZETRESULT copyClients(PDICTIONARY target, PDICTIONARY source)
{
    if (source == nullptr)
        return ZET_OK;
    PDICTIONARY_ENUM enumeration = nullptr;
    uint32_t key = 0;
    uint32_t value = 0;
    ZETRESULT r = PFindFirstDictionary(source, nullptr, &enumeration, &key, &value);
    // A source without a first entry is a valid, empty set of clients, as it is when no instance
    // is registered.
    if (r != ZET_OK)
        return ZET_OK;
    while (r == ZET_OK) {
        uint32_t previous = 0;
        const ZETRESULT inserted = PInsertDictionary(target, key, 0, &previous);
        if (inserted != ZET_OK && inserted != ZET_I_ALREADY_PRESENT) {
            // The enumeration is closed on this early return too; the keys copied so far stay in
            // target, which the caller destroys.
            PFindCloseDictionary(enumeration);
            return inserted;
        }
        r = PFindNextDictionary(enumeration, &key, &value);
    }
    PFindCloseDictionary(enumeration);
    return ZET_OK;
}

// Only the coordinator's own configuration objects are left in a generation that no
// client works in any more.
bool unused(PELOAD_NODE* generation)
{
    // Without bound tables there is nothing to count with, and without configuration objects there
    // is no base to compare against; in both cases the generation is kept.
    if (generation->sysConfigObjects == 0 || generation->dataManager.GetInfo == nullptr
        || generation->sigCv.GetNumberOfObjects == nullptr)
        return false;
    uint32_t objects = 0;
    uint32_t size = sizeof objects;
    if (zetFailed(generation->dataManager.GetInfo(1, &objects, &size)))
        return false;
    // Access elements and find records are not the data manager's objects; they are counted
    // by the access layer under the generation's data-manager identifier.
    uint32_t identifier = 0;
    size = sizeof identifier;
    if (zetFailed(generation->dataManager.GetInfo(0, &identifier, &size)) || ACCESS_GetOpenObjects(identifier) != 0)
        return false;
    // With 3 configuration objects, a data-manager count of 3 and no signature-container objects
    // the generation is unused; a count of 4 means that a client still holds one object.
    return objects == generation->sysConfigObjects && generation->sigCv.GetNumberOfObjects() == 0;
}

void release(PELOAD_NODE* generation, PELOAD_NODE** newest)
{
    // Both releases run while the generation is still linked and its plug-ins are still loaded;
    // FreeHandleNode then unloads them and frees the node, so generation must not be used
    // afterwards.
    ReleaseAllSigFilesForPeloadNode(generation);
    SYSCONFIG_ReleaseAllSysConfigObjectsForPeloadNode(generation);
    FreeHandleNode(generation->loader, newest);
}

} // namespace

extern "C" {

ZETRESULT CreateNewPluginHandle(COORD_CLID* instance, PLUGIN_CONTROL* control, uint32_t dataDate, uint32_t managerDate)
{
    if (instance == nullptr || control == nullptr)
        return ZET_E_INVALID_PARAMETER;
    PELOAD_CONTEXT* loader = nullptr;
    ZETRESULT r = PeloadInitialize(&loader);
    if (r != ZET_OK)
        return r;
    // The zeroed node starts with null pointers, null tables and superseded at 0, so the failure
    // path can tell what has been built.
    auto* generation = static_cast<PELOAD_NODE*>(Pcalloc(1, sizeof(PELOAD_NODE), 0));
    r = generation == nullptr ? ZET_E_NO_MEMORY : ZET_OK;
    if (r == ZET_OK) {
        generation->loader = loader;
        // The generation owns a copy of the folder name because it can outlive the instance that
        // created it.
        generation->baseFolder = Pstrdup(instance->baseFolder != nullptr ? instance->baseFolder : "");
        r = generation->baseFolder == nullptr ? ZET_E_NO_MEMORY : PCreateDictionary(compareFunction, nullptr, &generation->clients);
    }
    if (r == ZET_OK)
        r = copyClients(generation->clients, control->instances);
    if (r != ZET_OK) {
        // The node is not linked yet, so a failure undoes the parts built here and leaves control
        // unchanged.
        if (generation != nullptr) {
            coordEmptyAndDestroy(generation->clients);
            Pfree(generation->baseFolder);
            Pfree(generation);
        }
        PeloadFinalize(loader);
        return r;
    }
    generation->dataDate = dataDate;
    generation->managerDate = managerDate;
    generation->older = control->newest;
    // The former head is now outdated; the mark later lets FreeNodePlugin delete the backup files
    // that belong to its dates.
    if (control->newest != nullptr)
        control->newest->superseded = 1;
    control->newest = generation;
    return ZET_OK;
}

ZETRESULT LoadPlugMgrPlugins(COORD_CLID* instance, PELOAD_NODE* generation)
{
    if (generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // A table that is already set means an earlier call succeeded, so calling again is harmless.
    if (generation->pPlugMNGRTable != nullptr)
        return ZET_OK;
    ZETRESULT r = LoadPluginsFromPlugMngr(instance, generation, &generation->pPlugMNGRTable);
    if (r == ZET_OK)
        r = LoadRarAdavPluginAPI(generation);
    if (r == ZET_OK)
        r = LoadVevEzoZOPluginAPI(generation);
    if (r != ZET_OK)
        ReleasePlugMgrPlugins(generation);
    return r;
}

ZETRESULT LoadRarAdavPluginAPI(PELOAD_NODE* generation)
{
    // The module is looked up in the manager's table, so the container must have been loaded
    // first.
    if (generation == nullptr || generation->pPlugMNGRTable == nullptr)
        return ZET_E_INVALID_PARAMETER;
    void* module = nullptr;
    const ZETRESULT r = GetModuleByName(generation->loader, kDataManagerModule, generation->pPlugMNGRTable, &module);
    if (r != ZET_OK)
        return r;
    return bindEntries(generation->loader, module, kDataManagerNames, DATAMNGR_API_ENTRIES, &generation->dataManager);
}

ZETRESULT LoadVevEzoZOPluginAPI(PELOAD_NODE* generation)
{
    if (generation == nullptr || generation->pPlugMNGRTable == nullptr)
        return ZET_E_INVALID_PARAMETER;
    void* module = nullptr;
    const ZETRESULT r = GetModuleByName(generation->loader, kSigCvModule, generation->pPlugMNGRTable, &module);
    if (r != ZET_OK)
        return r;
    return GetVevEzoZOPluginFunctions(generation->loader, module, &generation->sigCv);
}

ZETRESULT GetVevEzoZOPluginFunctions(PELOAD_CONTEXT* loader, void* module, SigCvApi* api)
{
    if (module == nullptr || api == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return bindEntries(loader, module, kSigCvNames, SIGCV_API_ENTRIES, api);
}

void ReleaseRarAdavPluginAPI(PELOAD_NODE* generation)
{
    // Null entries are what unused() tests before it calls into the tables.
    if (generation != nullptr)
        std::memset(&generation->dataManager, 0, sizeof generation->dataManager);
}

void ReleaseVevEzoZOPluginAPI(PELOAD_NODE* generation)
{
    if (generation != nullptr)
        std::memset(&generation->sigCv, 0, sizeof generation->sigCv);
}

void ReleasePlugMgrPlugins(PELOAD_NODE* generation)
{
    if (generation == nullptr)
        return;
    // The pointers are cleared before the modules they point into are unloaded. A generation with
    // nothing loaded passes through unchanged.
    ReleaseRarAdavPluginAPI(generation);
    ReleaseVevEzoZOPluginAPI(generation);
    if (generation->pPlugMNGRTable != nullptr) {
        UnloadAllPlugins(generation->pPlugMNGRTable, generation->loader);
        generation->pPlugMNGRTable = nullptr;
    }
}

// Releases the unused generations behind the newest one, which is itself never touched here. A
// caller that holds the lock shared passes a nonzero promote; one that already holds it
// exclusively passes 0.
ZETRESULT UnloadUnusedPluginsList(PELOAD_NODE** newest, uint32_t promote)
{
    if (newest == nullptr || *newest == nullptr || (*newest)->older == nullptr)
        return ZET_OK;
    const bool promoted = promote != 0 && GLOBAL_sincObject != nullptr;
    if (promoted)
        PSyncSharedToExclusive(GLOBAL_sincObject);
    // The list is read again after the promotion, since the check at the top may have run under a
    // shared hold.
    PELOAD_NODE* generation = (*newest)->older;
    while (generation != nullptr) {
        // The link is saved first because release() frees the node.
        PELOAD_NODE* older = generation->older;
        if (unused(generation))
            release(generation, newest);
        generation = older;
    }
    if (promoted)
        PSyncExclusiveToShared(GLOBAL_sincObject);
    return ZET_OK;
}

// Counterpart of UnloadUnusedPluginsList for the head of the list: the newest generation goes if
// it is unused, and the next older one takes its place.
ZETRESULT UnloadBadPlugin(PELOAD_NODE** newest)
{
    if (newest == nullptr || *newest == nullptr)
        return ZET_OK;
    if (unused(*newest))
        release(*newest, newest);
    return ZET_OK;
}

ZETRESULT UPDATE_FreeBadPeload(void)
{
    UnloadBadPlugin(&GLOBAL_pluginControl.newest);
    return ZET_OK;
}

// Finds a generation by its loader, unlinks it and frees it. Walking the addresses of the links
// instead of the nodes lets the head and the inner nodes be unlinked by the same assignment.
ZETRESULT FreeHandleNode(PELOAD_CONTEXT* loader, PELOAD_NODE** newest)
{
    if (loader == nullptr || newest == nullptr)
        return ZET_E_INVALID_PARAMETER;
    for (PELOAD_NODE** link = newest; *link != nullptr; link = &(*link)->older) {
        PELOAD_NODE* generation = *link;
        if (generation->loader == loader) {
            *link = generation->older;
            FreeNodePlugin(generation);
            return ZET_OK;
        }
    }
    return ZET_E_NOT_FOUND;
}

void FreeNodePlugin(PELOAD_NODE* generation)
{
    if (generation == nullptr)
        return;
    coordEmptyAndDestroy(generation->clients);
    generation->clients = nullptr;
    // The modules are unloaded through the loader, so this must come before the loader is
    // finalized.
    ReleasePlugMgrPlugins(generation);
    PeloadFinalize(generation->loader);
    // A generation that was never superseded matches the files in use, so its backup files are
    // left alone. The folder name is needed here and is freed only afterwards.
    if (generation->superseded && generation->baseFolder != nullptr) {
        OPTIMIZED_DeleteBackupFiles(
            generation->baseFolder, generation->managerDate, generation->dataDate, OPTIMIZED_MAGIC_PLUGINS);
        OPTIMIZED_DeleteBackupFiles(
            generation->baseFolder, generation->managerDate, generation->dataDate, OPTIMIZED_MAGIC_DATA);
    }
    Pfree(generation->baseFolder);
    Pfree(generation);
}

// Takes an instance out of the control and out of each generation's clients. With two instances
// the count drops to 1 and the generations stay; the next call brings it to 0 and frees them
// together with the instance dictionary.
void FreePluginControl(PLUGIN_CONTROL* control, COORD_CLID* instance)
{
    if (control == nullptr)
        return;
    uint32_t removed = 0;
    if (control->instanceCount > 0)
        --control->instanceCount;
    if (control->instances != nullptr)
        PRemoveDictionary(control->instances, asKey(instance), &removed);
    for (PELOAD_NODE* generation = control->newest; generation != nullptr; generation = generation->older)
        if (generation->clients != nullptr)
            PRemoveDictionary(generation->clients, asKey(instance), &removed);
    if (control->instanceCount != 0)
        return;
    while (control->newest != nullptr) {
        PELOAD_NODE* generation = control->newest;
        // The head moves on before the node is freed, so control does not point to freed memory.
        control->newest = generation->older;
        FreeNodePlugin(generation);
    }
    coordEmptyAndDestroy(control->instances);
    control->instances = nullptr;
}

} // extern "C"
