// Applying an update: the file's items replace the magic's installed files, and every instance
// takes them. The previous files are moved to backup names first, so that a failure anywhere
// puts them back and reloads them.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kInfoDate = 1;
constexpr uint32_t kItemInfoFileType = 0;
constexpr uint32_t kItemInfoKinds = 6;

uint32_t asKey(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

COORD_CLID* asInstance(uint32_t key)
{
    return reinterpret_cast<COORD_CLID*>(static_cast<uintptr_t>(key));
}

// Item data wait in memory until every item has been fetched: a failing fetch writes nothing.
struct PendingItem {
    void* data;
    uint32_t size;
    uint32_t index;
};

class PendingList {
public:
    PendingList() = default;
    ~PendingList() { clear(); }
    PendingList(const PendingList&) = delete;
    PendingList& operator=(const PendingList&) = delete;

    ZETRESULT add(void* data, uint32_t size, uint32_t index)
    {
        try {
            items_.push_back({data, size, index});
        } catch (const std::bad_alloc&) {
            Pfree(data);
            return ZET_E_NO_MEMORY;
        }
        return ZET_OK;
    }
    bool empty() const { return items_.empty(); }
    // The last enumerated is stored first; every item is freed whatever its store gave.
    ZETRESULT store(const UPDATE_ENVIRONMENT* environment, uint32_t date)
    {
        ZETRESULT first = ZET_OK;
        for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
            const UPDATE_ITEM& item = environment->items[it->index];
            const OPTIMIZED_ENTRY entry {item.fileType, item.path};
            const ZETRESULT r = OPTIMIZED_StoreFile(it->data, it->size, &entry, date, environment->containerKinds);
            if (r != ZET_OK && first == ZET_OK)
                first = r;
        }
        clear();
        return first;
    }
    void clear()
    {
        for (const PendingItem& item : items_)
            Pfree(item.data);
        items_.clear();
    }

private:
    std::vector<PendingItem> items_;
};

struct Walk {
    const SigCvApi* api;
    UPDATE_ENVIRONMENT* environment;
    COORD_CLID* instance;
    char* extension;
    PELOAD_NODE* newest;
    PendingList pending;
    bool backups = false;
};

ZETRESULT itemWord(const SigCvApi* api, void* item, uint32_t info, uint32_t* word)
{
    uint32_t size = sizeof *word;
    return api->Optimized_GetInfo(item, info, word, &size);
}

// One enumerated item: fetched, given its path, its installed file moved to the backup name.
ZETRESULT takeItem(Walk& walk, void* item, uint32_t index)
{
    // The table is sized by the container's count; an item past it has nowhere to go, and
    // storing a partial set would install files that were never meant to stand alone.
    if (index >= walk.environment->itemCount)
        return ZET_E_FAIL;
    UPDATE_ITEM& entry = walk.environment->items[index];
    uint32_t kinds = 0;
    ZETRESULT r = itemWord(walk.api, item, kItemInfoFileType, &entry.fileType);
    if (r == ZET_OK)
        r = itemWord(walk.api, item, kItemInfoKinds, &kinds);
    uint32_t size = 0;
    if (r == ZET_OK)
        r = walk.api->GetData(item, nullptr, &size);
    if (r != ZET_OK || size == 0)
        return r;
    void* data = Pmalloc(size);
    if (data == nullptr)
        return ZET_E_NO_MEMORY;
    r = walk.api->GetData(item, data, &size);
    if (r != ZET_OK) {
        Pfree(data);
        return r;
    }
    char extension[OPTIMIZED_EXTENSION_SIZE] = {};
    if (OPTIMIZED_TypeToFileExtension(kinds, extension) == ZET_OK)
        std::memcpy(walk.extension, extension, sizeof extension);
    std::snprintf(entry.path, entry.pathSize, "%s0x%08X%s", walk.instance->baseFolder, walk.environment->magic,
        walk.extension);
    if (walk.newest != nullptr) {
        OPTIMIZED_BackupFile(walk.instance->baseFolder, walk.environment->magic, walk.extension, walk.newest);
        walk.backups = true;
    }
    return walk.pending.add(data, size, index);
}

ZETRESULT enumerate(Walk& walk)
{
    const SigCvApi* api = walk.api;
    void* item = nullptr;
    ZETRESULT r = api->GetFirstOptimized(walk.environment->container, &item);
    for (uint32_t index = 0; r == ZET_OK; ++index) {
        r = takeItem(walk, item, index);
        api->pfnOptimizedRelease(item);
        item = nullptr;
        if (r == ZET_OK)
            r = api->GetNextOptimized(walk.environment->container, &item);
    }
    return r;
}

struct MagicContext {
    uint32_t magic;
};

ZETRESULT releaseInInstance(uint32_t key, uint32_t, void* context)
{
    const uint32_t magic = static_cast<MagicContext*>(context)->magic;
    for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr; g = g->older) {
        const ZETRESULT r = ReleaseSigFileSubSystems(asInstance(key), magic, asKey(g->loader));
        if (r != ZET_OK)
            return r;
    }
    return ZET_OK;
}

ZETRESULT reloadInInstance(uint32_t key, uint32_t, void* context)
{
    COORD_CLID* instance = asInstance(key);
    const uint32_t magic = static_cast<MagicContext*>(context)->magic;
    for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr; g = g->older)
        LoadSigFileByMagic(instance, magic, instance->subsystemMask, g);
    return ZET_OK;
}

} // namespace

// The backup of a file shares its name up to the magic and its extension after that:
// "0x%08X<extension>" becomes "0x%08X_<version><extension>".
void coordRestoreUpdatedFiles(const UPDATE_BACKUPS* backups)
{
    if (backups == nullptr || backups->folder == nullptr || backups->made == 0 || backups->items == nullptr)
        return;
    const std::string version = "_" + std::to_string(PELOAD_GENERATION_VERSION(backups->dataDate, backups->managerDate));
    const size_t magicEnd = std::strlen(backups->folder) + std::strlen("0x12345678");
    std::set<std::string> restored;
    for (uint32_t i = 0; i < backups->itemCount; ++i) {
        const std::string path = backups->items[i].path != nullptr ? backups->items[i].path : "";
        // Two items of one extension share a file: it is put back once.
        if (path.size() <= magicEnd || !restored.insert(path).second)
            continue;
        const std::string backup = path.substr(0, magicEnd) + version + path.substr(magicEnd);
        PDeleteFile(path.c_str());
        PMoveFile(backup.c_str(), path.c_str());
    }
}

extern "C" {

uint32_t IsFunctionalityUpdate(uint32_t magic)
{
    return magic == OPTIMIZED_MAGIC_DATA || magic == OPTIMIZED_MAGIC_PLUGINS ? 1 : 0;
}

uint32_t NewPeloadNeeded(uint32_t magic)
{
    return magic == OPTIMIZED_MAGIC_PLUGINS || (magic == OPTIMIZED_MAGIC_DATA && GLOBAL_pluginControl.newest == nullptr)
        ? 1
        : 0;
}

uint32_t GetExternalVersion(uint32_t dataDate, uint32_t managerDate)
{
    return PELOAD_GENERATION_VERSION(dataDate, managerDate);
}

uint32_t UPDATE_HowManySubSystemHas(uint32_t mask)
{
    return static_cast<uint32_t>(__builtin_popcount(mask));
}

ZETRESULT CanLaunchUpdate(COORD_CLID* instance, uint32_t magic)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return IsCoordinatorConfigured(instance) || IsFunctionalityUpdate(magic) ? ZET_OK : ZET_E_INVALID_STATE;
}

ZETRESULT COORD_Update(COORD_CLID* instance, const char* path, uint32_t magic)
{
    if (instance == nullptr || path == nullptr || path[0] == '\0') {
        setLastError(instance, ZET_E_INVALID_PARAMETER);
        return ZET_E_INVALID_PARAMETER;
    }
    ZETRESULT r = CanLaunchUpdate(instance, magic);
    if (r != ZET_OK) {
        setLastError(instance, r);
        return r;
    }
    CoordExclusiveHold hold;
    SIGFILESCTRL_Reset(instance);
    UPDATE_ENVIRONMENT environment;
    r = GetUpdateEnviroment(instance, path, magic, &environment);
    if (r == ZET_OK) {
        const SigCvApi api = environment.api;
        r = ExtractFromContainer(instance, &environment, &api);
        ReleaseUpdateEnvironment(&environment);
        UnloadUnusedPluginsList(&GLOBAL_pluginControl.newest, 0);
        if (r == ZET_OK && instance->failingCount != 0)
            r = ZET_W_PARTIAL;
    }
    setLastError(instance, r);
    return r;
}

ZETRESULT ExtractFromContainer(COORD_CLID* instance, UPDATE_ENVIRONMENT* environment, const SigCvApi* api)
{
    if (instance == nullptr || environment == nullptr || api == nullptr)
        return ZET_E_INVALID_PARAMETER;
    uint32_t date = 0;
    uint32_t size = sizeof date;
    const ZETRESULT r = api->Container_GetInfo(environment->container, kInfoDate, &date, &size);
    if (r != ZET_OK)
        return r;
    char extension[OPTIMIZED_EXTENSION_SIZE] = {};
    OPTIMIZED_TypeToFileExtension(environment->containerKinds, extension);
    if (!UPDATE_CheckDates(instance->baseFolder, environment->magic, extension, date))
        return ZET_OK;
    return UPDATE_DoUpdate(environment->magic, environment, api, instance, extension, date);
}

uint32_t UPDATE_CheckDates(const char* folder, uint32_t magic, const char* extension, uint32_t date)
{
    if (folder == nullptr || extension == nullptr)
        return 1;
    for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr; g = g->older) {
        const std::string file = coordGenerationFile(folder, g, magic, extension);
        OPTIMIZED_FOOTER footer;
        if (OPTIMIZED_GetFooter(file.c_str(), &footer) == ZET_OK && footer.date == date
            && OPTIMIZED_CheckIntegrity(file.c_str()) == ZET_OK)
            return 0;
    }
    return 1;
}

ZETRESULT UPDATE_DoUpdate(uint32_t magic, UPDATE_ENVIRONMENT* environment, const SigCvApi* api, COORD_CLID* instance,
    char* extension, uint32_t date)
{
    if (environment == nullptr || api == nullptr || instance == nullptr || extension == nullptr)
        return ZET_E_INVALID_PARAMETER;
    PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    Walk walk {api, environment, instance, extension, newest, {}, false};
    ZETRESULT r = UPDATE_ReleaseSigFileInAllClids(magic);
    if (r == ZET_OK)
        r = enumerate(walk);
    const UPDATE_BACKUPS backups {instance->baseFolder, walk.backups ? 1u : 0u,
        newest != nullptr ? newest->managerDate : 0, newest != nullptr ? newest->dataDate : 0, environment->items,
        environment->itemCount};
    if (r == ZET_W_NO_MORE_ITEMS || r == ZET_E_NOT_FOUND) {
        r = walk.pending.empty() ? ZET_OK : walk.pending.store(environment, date);
        if (r == ZET_OK)
            return UPDATE_LoadFunctionalityInAllClids(magic, &backups);
    }
    // A store that failed halfway leaves a mix of new and missing files: the backups go back
    // in that case too, or the files in force would be lost.
    walk.pending.clear();
    coordRestoreUpdatedFiles(&backups);
    UPDATE_ReloadSigFileInAllClids(magic);
    return r;
}

ZETRESULT UPDATE_ReleaseSigFileInAllClids(uint32_t magic)
{
    if (GLOBAL_pluginControl.instances == nullptr)
        return ZET_OK;
    MagicContext context {magic};
    return IterateThroughAllElements(GLOBAL_pluginControl.instances, releaseInInstance, &context);
}

// The plug-in family was never released (its code serves every generation's objects), and
// handing its files to the layers as a signature set would give them a set for a loader.
ZETRESULT UPDATE_ReloadSigFileInAllClids(uint32_t magic)
{
    if (GLOBAL_pluginControl.instances == nullptr || magic == OPTIMIZED_MAGIC_PLUGINS)
        return ZET_OK;
    MagicContext context {magic};
    return IterateThroughAllElements(GLOBAL_pluginControl.instances, reloadInInstance, &context);
}

} // extern "C"
