// Taking an update's new files into every instance: the instance with the most subsystems goes
// first and makes the new generation when the engine's own files changed; every other instance
// follows. When any of them cannot take the files, the update is rolled back everywhere.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <new>
#include <vector>

namespace {

constexpr uint32_t kAllSubsystemBits = 0x7F;

COORD_CLID* asInstance(uint32_t key)
{
    return reinterpret_cast<COORD_CLID*>(static_cast<uintptr_t>(key));
}

struct FollowerLoad {
    COORD_CLID* leader;
    uint32_t magic;
};

struct RasRefresh {
    bool refreshed;
};

ZETRESULT loadEverywhere(uint32_t magic)
{
    PDICTIONARY instances = GLOBAL_pluginControl.instances;
    if (instances == nullptr)
        return ZET_OK;
    UPDATE_LEADER_SEARCH search {nullptr, 0};
    IterateThroughAllElements(instances, UPDATE_FoundClidWithMoreSubSystemsIterator, &search);
    if (search.leader == nullptr)
        return ZET_OK;
    ZETRESULT r = UPDATE_LoadFunctionalityInClid(search.leader, 1, magic);
    if (r != ZET_OK)
        return r;
    FollowerLoad followers {search.leader, magic};
    r = IterateThroughAllElements(instances, UPDATE_LoadFuncionalityIterator, &followers);
    if (r != ZET_OK || magic != OPTIMIZED_MAGIC_PLUGINS)
        return r;
    RasRefresh refresh {false};
    return IterateThroughAllElements(instances, UPDATE_UpdateRASIterator, &refresh);
}

// A generation's dates are never 0, so dates of 0 say that the update began without one.
bool isNewestFrom(const UPDATE_BACKUPS* backups)
{
    const PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    return newest != nullptr && backups->managerDate != 0 && newest->managerDate == backups->managerDate
        && newest->dataDate == backups->dataDate;
}

} // namespace

extern "C" {

ZETRESULT IterateThroughAllElements(PDICTIONARY dictionary, COORD_ELEMENT_FUNCTION function, void* context)
{
    if (dictionary == nullptr || function == nullptr || context == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // The elements are read first: a function may change the dictionary it walks.
    std::vector<std::pair<uint32_t, uint32_t>> elements;
    PDICTIONARY_ENUM enumeration = nullptr;
    uint32_t key = 0;
    uint32_t value = 0;
    ZETRESULT r = PFindFirstDictionary(dictionary, nullptr, &enumeration, &key, &value);
    try {
        while (r == ZET_OK) {
            elements.emplace_back(key, value);
            r = PFindNextDictionary(enumeration, &key, &value);
        }
    } catch (const std::bad_alloc&) {
        PFindCloseDictionary(enumeration);
        return ZET_E_NO_MEMORY;
    }
    if (enumeration != nullptr)
        PFindCloseDictionary(enumeration);
    for (const auto& [k, v] : elements) {
        r = function(k, v, context);
        if (zetFailed(r))
            return r;
    }
    return ZET_OK;
}

// Among equals the last in key order leads.
ZETRESULT UPDATE_FoundClidWithMoreSubSystemsIterator(uint32_t key, uint32_t, void* context)
{
    auto* search = static_cast<UPDATE_LEADER_SEARCH*>(context);
    const uint32_t bits = UPDATE_HowManySubSystemHas(asInstance(key)->subsystemMask);
    if (search->leader == nullptr || bits >= search->bits) {
        search->leader = asInstance(key);
        search->bits = bits;
    }
    return ZET_OK;
}

// An instance with subsystems the leader lacks reloads its own plug-ins too.
ZETRESULT UPDATE_LoadFuncionalityIterator(uint32_t key, uint32_t, void* context)
{
    auto* load = static_cast<FollowerLoad*>(context);
    COORD_CLID* instance = asInstance(key);
    if (instance == load->leader)
        return ZET_OK;
    const uint32_t reload = (instance->subsystemMask & ~load->leader->subsystemMask) != 0 ? 1 : 0;
    return UPDATE_LoadFunctionalityInClid(instance, reload, load->magic);
}

// One configuration that the signature library takes is enough.
ZETRESULT UPDATE_UpdateRASIterator(uint32_t key, uint32_t, void* context)
{
    auto* refresh = static_cast<RasRefresh*>(context);
    if (refresh->refreshed)
        return ZET_OK;
    COORD_CLID* instance = asInstance(key);
    PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    void* object = nullptr;
    const ZETRESULT r = newest == nullptr ? ZET_E_INVALID_STATE : SYSCONFIG_GetSysConfigObject(instance, newest, &object);
    if (r != ZET_OK)
        return r;
    if (RAS_Update(object, &newest->dataManager, instance->baseFolder) == ZET_OK)
        refresh->refreshed = true;
    return ZET_OK;
}

ZETRESULT UPDATE_LoadFunctionalityInClid(COORD_CLID* instance, uint32_t reload, uint32_t magic)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (!IsFunctionalityUpdate(magic)) {
        for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr; g = g->older) {
            const ZETRESULT r = LoadSigFileByMagic(instance, magic, kAllSubsystemBits, g);
            if (r != ZET_OK)
                return r;
        }
        return ZET_OK;
    }
    // New engine files on disk make a new generation here, which every instance attaches to.
    ZETRESULT r = StartUpCoordClid(instance, reload);
    if (r == ZET_OK)
        r = SYSCONFIG_ConfigureToSysClidsSysConfigObject(instance, GLOBAL_pluginControl.newest);
    if (r == ZET_OK)
        r = CreateFunctionalCoord(instance, reload, 1, instance->subsystemMask);
    if (r != ZET_OK)
        return r;
    if (magic == OPTIMIZED_MAGIC_DATA) {
        for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr && r == ZET_OK; g = g->older)
            r = LoadSigFileByMagic(instance, OPTIMIZED_MAGIC_DATA, kAllSubsystemBits, g);
        instance->reloaded[1] = 1;
        if (r != ZET_OK)
            return r;
    } else {
        instance->reloaded[0] = 1;
    }
    return LoadAllSigFiles(instance, kAllSubsystemBits, 1);
}

ZETRESULT UPDATE_LoadFunctionalityInAllClids(uint32_t magic, const UPDATE_BACKUPS* backups)
{
    if (backups == nullptr || backups->folder == nullptr)
        return ZET_E_INVALID_PARAMETER;
    ZETRESULT r = loadEverywhere(magic);
    PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    if (r == ZET_OK) {
        // A superseded generation still reads the engine files' backups; a signature set's
        // backups have no reader left.
        if (!IsFunctionalityUpdate(magic) && newest != nullptr)
            OPTIMIZED_DeleteBackupFiles(backups->folder, newest->managerDate, newest->dataDate, magic);
        return ZET_OK;
    }
    if (UPDATE_ReleaseSigFileInAllClids(magic) != ZET_OK)
        return ZET_E_UPDATE_ROLLED_BACK;
    coordRestoreUpdatedFiles(backups);
    // Only a generation this update made is dropped: the one it began with serves the files put back.
    if (IsFunctionalityUpdate(magic) && !isNewestFrom(backups))
        UnloadBadPlugin(&GLOBAL_pluginControl.newest);
    loadEverywhere(magic);
    return ZET_E_UPDATE_ROLLED_BACK;
}

} // extern "C"
