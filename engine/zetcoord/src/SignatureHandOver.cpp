// Handing the signature sets of every generation to an instance's layers, recording them in
// the configuration, and releasing what a layer took.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetsys.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The order in which a set's files are taken.
constexpr uint32_t kSignatureKinds[] = {OPTIMIZED_KIND_SIG, OPTIMIZED_KIND_ACT, OPTIMIZED_KIND_PROT,
    OPTIMIZED_KIND_PEV, OPTIMIZED_KIND_SCS, OPTIMIZED_KIND_STR, OPTIMIZED_KIND_DAT};
// LoadSigFileByMagic stops as soon as none of these bits is left, so a kind added to the array
// above must be added here too or its file may never be reached.
constexpr uint32_t kAllSignatureKinds = OPTIMIZED_KIND_SIG | OPTIMIZED_KIND_ACT | OPTIMIZED_KIND_PROT
    | OPTIMIZED_KIND_PEV | OPTIMIZED_KIND_SCS | OPTIMIZED_KIND_STR | OPTIMIZED_KIND_DAT;

// Loader and generation addresses serve as 32-bit keys in the update tracking and the
// dictionaries. Both sides of a lookup must build the key this way.
uint32_t asKey(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Magic 0x2A gives 0x0000002A followed by the tail. The ten characters and the terminator fit in
// the buffer. No separator is inserted, so folder must already end with one.
std::string fileName(const char* folder, uint32_t magic, const std::string& tail)
{
    char name[16];
    std::snprintf(name, sizeof name, "0x%08X", magic);
    return std::string(folder) + name + tail;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A superseded generation whose family an update reloaded reads its own backups.
std::string setFile(COORD_CLID* instance, PELOAD_NODE* generation, uint32_t magic, const char* extension)
{
    // Only the data and plug-in families have a reload flag, at index 1 and 0. Any other magic
    // takes the plain file name whatever the generation's state.
    const bool reloaded = (magic == OPTIMIZED_MAGIC_DATA && instance->reloaded[1] != 0)
        || (magic == OPTIMIZED_MAGIC_PLUGINS && instance->reloaded[0] != 0);
    if (generation->superseded && reloaded) {
        // The backup's name carries the version of this generation, built from its two dates,
        // between magic and extension: version 5 puts _5 there. If no such file exists, the
        // current file is used.
        const std::string version
            = "_" + std::to_string(PELOAD_GENERATION_VERSION(generation->dataDate, generation->managerDate));
        const std::string backup = fileName(instance->baseFolder, magic, version + extension);
        if (exists(backup))
            return backup;
    }
    return fileName(instance->baseFolder, magic, extension);
}

// Written to and read from the configuration as raw bytes, so the order and size of the fields are
// part of the stored format. The file type identifies a record; the date is its content.
struct FileRecord {
    uint32_t fileType;
    uint32_t date;
};

// Copies the magics tracked for one loader and slot, so that the caller can release references
// with no walk open on the tracking data. The result is empty when the walk cannot start.
std::vector<uint32_t> trackedMagics(COORD_CLID* instance, uint32_t loader, uint32_t slot)
{
    std::vector<uint32_t> magics;
    void* walk = nullptr;
    uint32_t magic = 0;
    ZETRESULT r = UpdateTracking_FindFirst(instance, loader, slot, &magic, &walk);
    if (r != ZET_OK)
        return magics;
    while (r == ZET_OK) {
        magics.push_back(magic);
        r = UpdateTracking_FindNext(walk, loader, slot, &magic);
    }
    UpdateTracking_FindClose(&walk);
    return magics;
}

} // namespace

// Appends the magics of the generation's signature sets to the vector without clearing it first.
ZETRESULT coordSignatureSets(COORD_CLID* instance, PELOAD_NODE* generation, std::vector<uint32_t>* magics)
{
    const DATAMNGR_API& dm = generation->dataManager;
    void* object = nullptr;
    ZETRESULT r = SYSCONFIG_GetSysConfigObject(instance, generation, &object);
    if (r != ZET_OK)
        return r;
    if (dm.FindFirstValue == nullptr || dm.GetCurrentValue == nullptr)
        return ZET_E_INVALID_STATE;
    void* enumeration = nullptr;
    r = dm.FindFirstValue(object, COORD_ITEM_SIGNATURE_SETS, &enumeration);
    // A configuration without sets ends here with the data manager's own code, which
    // LoadAllSigFiles passes on. A failed search may still have opened an enumeration, so it is
    // closed if there is one.
    if (r != ZET_OK) {
        if (enumeration != nullptr)
            dm.FindCloseValue(enumeration);
        return r;
    }
    while (r == ZET_OK) {
        uint32_t magic = 0;
        uint32_t size = sizeof magic;
        r = dm.GetCurrentValue(enumeration, nullptr, &magic, &size);
        if (r == ZET_OK) {
            magics->push_back(magic);
            r = dm.FindNextValue(enumeration);
        }
    }
    dm.FindCloseValue(enumeration);
    return ZET_OK;
}

extern "C" {

// Keeps one record per file type. If the type is already present, replace 0 leaves the old record
// as it is, and any other value clears it and adds the new one.
ZETRESULT SetSigFileInfoIntoSysconfig(COORD_CLID* instance, PELOAD_NODE* generation, const void* record, uint32_t replace)
{
    if (instance == nullptr || generation == nullptr || record == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const DATAMNGR_API& dm = generation->dataManager;
    if (dm.FindFirstValue == nullptr || dm.GetCurrentValue == nullptr || dm.AddValue == nullptr)
        return ZET_E_INVALID_STATE;
    void* object = nullptr;
    ZETRESULT r = SYSCONFIG_GetSysConfigObject(instance, generation, &object);
    if (r != ZET_OK)
        return r;
    const auto* wanted = static_cast<const FileRecord*>(record);
    void* enumeration = nullptr;
    r = dm.FindFirstValue(object, COORD_ITEM_LOADED_FILES, &enumeration);
    while (r == ZET_OK) {
        FileRecord value {};
        uint32_t size = sizeof value;
        r = dm.GetCurrentValue(enumeration, nullptr, &value, &size);
        if (r != ZET_OK)
            break;
        // Only the type is compared, so a record with another date still counts as the same file.
        if (value.fileType == wanted->fileType) {
            if (replace != 0 && dm.ClearCurrentValue != nullptr)
                dm.ClearCurrentValue(enumeration);
            // The enumeration is closed before AddValue changes the object it walks.
            dm.FindCloseValue(enumeration);
            return replace != 0 ? dm.AddValue(object, COORD_ITEM_LOADED_FILES, wanted, sizeof *wanted, 0, 0) : ZET_OK;
        }
        r = dm.FindNextValue(enumeration);
    }
    if (enumeration != nullptr)
        dm.FindCloseValue(enumeration);
    // Both codes mean that no record of this type exists, also when the list was empty, and the
    // record is then added. Any other code is a real failure and nothing is written.
    if (r != ZET_W_NO_MORE_ITEMS && r != ZET_E_NOT_FOUND)
        return r;
    return dm.AddValue(object, COORD_ITEM_LOADED_FILES, wanted, sizeof *wanted, 0, 0);
}

// Offers one set to the layers selected by bits. It stops at the first layer that fails, while
// layers that took the set before it keep it and stay counted.
ZETRESULT UpdateSigFilesSubSystems(COORD_CLID* instance, uint32_t magic, const void* set, uint32_t bits, uint32_t loader)
{
    if (instance == nullptr || set == nullptr)
        return ZET_E_INVALID_PARAMETER;
    for (uint32_t i = 0; i < COORD_LAYER_SLOTS; ++i) {
        FUNCTIONAL_SLOT& slot = instance->slots[i];
        if ((slot.subsystemBit & bits) == 0 || slot.handle == nullptr || slot.Update == nullptr)
            continue;
        const ZETRESULT r = slot.Update(slot.handle, magic, set, sizeof(SIGFILE_SET), 0);
        // A layer that does not use this set is not counted, so it will not be asked to free the
        // set later.
        if (r == ZET_W_NOT_HANDLED)
            continue;
        if (r != ZET_OK)
            return r;
        // One reference per accepted update, under loader, slot and magic. The release functions
        // call FreeFunctionality as many times as this was counted.
        UpdateTracking_IncrementReference(loader, i, magic, instance);
    }
    return ZET_OK;
}

// Checks and records the files of a set, then offers them to the layers as one set. Nothing is
// offered unless all of its files passed. When no known kind is found, the set is offered with no
// entries.
ZETRESULT LoadSigFileByMagic(COORD_CLID* instance, uint32_t magic, uint32_t bits, PELOAD_NODE* generation)
{
    if (instance == nullptr || generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    uint32_t kinds = 0;
    ZETRESULT r = OPTIMIZED_GetExtensionsAssociated(instance->baseFolder, magic, &kinds);
    std::vector<std::string> paths;
    std::vector<SIGFILE_ENTRY> entries;
    for (const uint32_t kind : kSignatureKinds) {
        if (r != ZET_OK || (kinds & kAllSignatureKinds) == 0)
            break;
        if ((kinds & kind) == 0)
            continue;
        // Clearing the bit lets the loop end early. With only SIG and PROT present, SIG is taken,
        // ACT is skipped, PROT is taken, and the next round finds no bit left and breaks.
        kinds &= ~kind;
        char extension[OPTIMIZED_EXTENSION_SIZE] = {};
        OPTIMIZED_TypeToFileExtension(kind, extension);
        paths.push_back(setFile(instance, generation, magic, extension));
        uint32_t bodySize = 0;
        if (OPTIMIZED_GetBodySize(paths.back().c_str(), &bodySize) != ZET_OK || bodySize == 0) {
            r = ZET_E_CANNOT_CREATE;
            break;
        }
        OPTIMIZED_FOOTER footer;
        r = OPTIMIZED_GetFooter(paths.back().c_str(), &footer);
        if (r != ZET_OK)
            break;
        // The path stays null for now: paths may still grow, and moving its strings could
        // invalidate pointers to their text.
        entries.push_back({footer.fileType, nullptr, bodySize});
        const FileRecord record {footer.fileType, footer.date};
        // With replace 0, a file type that is already recorded keeps its earlier date.
        r = SetSigFileInfoIntoSysconfig(instance, generation, &record, 0);
    }
    // A set with a missing, empty or unreadable file is damaged: it goes, so that the next
    // update fetches it again. The checksum clean-up below would pass such files over.
    const bool damaged = r != ZET_OK;
    if (r == ZET_OK) {
        // The paths are filled in once the vector no longer moves.
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].path = paths[i].c_str();
        // The set points into the local vectors, so entries and paths are valid only until
        // UpdateSigFilesSubSystems returns.
        const SIGFILE_SET set {0, static_cast<uint32_t>(entries.size()), entries.data()};
        r = UpdateSigFilesSubSystems(instance, magic, &set, bits, asKey(generation->loader));
    }
    if (r != ZET_OK) {
        SIGFILESCTRL_Add(instance, magic);
        CheckMagicFilesIntegrity(instance, magic);
        // Only a set that failed before it was offered is deleted outright. When a layer failed on
        // intact files, their fate is left to the integrity check above.
        if (damaged)
            OPTIMIZED_DeleteFilesByMagic(instance->baseFolder, magic);
    }
    return r;
}

// Walks from the newest generation to the older ones, or handles the newest alone if newestOnly is
// not 0. An instance that is not configured yet succeeds with nothing loaded.
ZETRESULT LoadAllSigFiles(COORD_CLID* instance, uint32_t bits, uint32_t newestOnly)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (!IsCoordinatorConfigured(instance))
        return ZET_OK;
    for (PELOAD_NODE* generation = GLOBAL_pluginControl.newest; generation != nullptr;
         generation = newestOnly != 0 ? nullptr : generation->older) {
        // The magics are read first: loading a set writes to the same object.
        std::vector<uint32_t> magics;
        const ZETRESULT r = coordSignatureSets(instance, generation, &magics);
        if (r != ZET_OK)
            return r;
        // The result is not looked at, so one bad set does not keep the remaining sets and
        // generations from loading.
        for (const uint32_t magic : magics)
            LoadSigFileByMagic(instance, magic, bits, generation);
    }
    return ZET_OK;
}

ZETRESULT ReleaseSubSystemSigFileByMagic(uint32_t loader, uint32_t slotIndex, uint32_t magic, COORD_CLID* instance)
{
    if (instance == nullptr || slotIndex >= COORD_LAYER_SLOTS)
        return ZET_E_INVALID_PARAMETER;
    FUNCTIONAL_SLOT& slot = instance->slots[slotIndex];
    // Without a live layer there is nobody to give the set back to, and the tracked references are
    // left as they are.
    if (slot.handle == nullptr || slot.FreeFunctionality == nullptr)
        return ZET_OK;
    uint32_t count = 0;
    if (UpdateTracking_ReleaseReferences(loader, slotIndex, magic, &count, instance) != ZET_OK)
        return ZET_OK;
    const void* loaderInstance = reinterpret_cast<const void*>(static_cast<uintptr_t>(loader));
    // The layer took the set once per counted reference and must free it as often: a count of 3
    // means three calls. The first failure ends the loop.
    for (uint32_t i = 0; i < count; ++i) {
        const ZETRESULT r = slot.FreeFunctionality(slot.handle, magic, loaderInstance, 0, 0);
        if (r != ZET_OK)
            return r;
    }
    return ZET_OK;
}

// Releases all that one slot took from one generation. A set that fails to release does not stop
// the others.
ZETRESULT ReleaseSubSystemSigFiles(COORD_CLID* instance, PELOAD_NODE* generation, uint32_t slot)
{
    if (instance == nullptr || generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const uint32_t loader = asKey(generation->loader);
    bool code = false;
    for (const uint32_t magic : trackedMagics(instance, loader, slot)) {
        if (magic == OPTIMIZED_MAGIC_PLUGINS) {
            code = true;
            continue;
        }
        ReleaseSubSystemSigFileByMagic(loader, slot, magic, instance);
    }
    // The plug-in code goes last: the sets above were read by it.
    if (code)
        ReleaseSubSystemSigFileByMagic(loader, slot, OPTIMIZED_MAGIC_PLUGINS, instance);
    return ZET_OK;
}

// Takes one set away from all layers that hold it for this loader. The plug-in set is passed over
// here; ReleaseSubSystemSigFiles releases that one after the slot's other sets.
ZETRESULT ReleaseSigFileSubSystems(COORD_CLID* instance, uint32_t magic, uint32_t loader)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (magic == OPTIMIZED_MAGIC_PLUGINS)
        return ZET_OK;
    for (uint32_t i = 0; i < COORD_LAYER_SLOTS; ++i) {
        FUNCTIONAL_SLOT& slot = instance->slots[i];
        if (slot.handle == nullptr || slot.FreeFunctionality == nullptr)
            continue;
        uint32_t count = 0;
        if (UpdateTracking_ReleaseReferences(loader, i, magic, &count, instance) != ZET_OK)
            continue;
        for (uint32_t n = 0; n < count; ++n)
            slot.FreeFunctionality(slot.handle, magic, nullptr, 0, 0);
    }
    return ZET_OK;
}

// Detaches a generation from its client instances: signature sets first, then the layer
// references, then the registration.
ZETRESULT ReleaseAllSigFilesForPeloadNode(PELOAD_NODE* generation)
{
    if (generation == nullptr || generation->clients == nullptr)
        return ZET_OK;
    // The dictionary's keys are the instance addresses. They are copied out so that the walk is
    // closed before any release starts.
    std::vector<COORD_CLID*> instances;
    PDICTIONARY_ENUM enumeration = nullptr;
    uint32_t key = 0;
    uint32_t value = 0;
    ZETRESULT r = PFindFirstDictionary(generation->clients, nullptr, &enumeration, &key, &value);
    while (r == ZET_OK) {
        instances.push_back(reinterpret_cast<COORD_CLID*>(static_cast<uintptr_t>(key)));
        r = PFindNextDictionary(enumeration, &key, &value);
    }
    if (enumeration != nullptr)
        PFindCloseDictionary(enumeration);
    for (COORD_CLID* instance : instances) {
        uint32_t registered = 0;
        // Reference counts are lowered only for an instance that registered this generation; for
        // others just the signature sets are released.
        const bool isRegistered = instance->registeredGenerations != nullptr
            && PFindDictionary(instance->registeredGenerations, asKey(generation), &registered) == ZET_OK;
        // Slots go from last to first. The test runs before the decrement, so the body sees
        // COORD_LAYER_SLOTS - 1 down to 0 and the unsigned index is never used after wrapping.
        for (uint32_t i = COORD_LAYER_SLOTS; i-- > 0;) {
            FUNCTIONAL_SLOT& slot = instance->slots[i];
            // This must come before Finalize, because FreeFunctionality needs the layer's handle.
            ReleaseSubSystemSigFiles(instance, generation, i);
            const uint32_t bit = slot.subsystemBit;
            if (!isRegistered || (instance->subsystemMask & bit) == 0 || (generation->subsystemMask & bit) == 0)
                continue;
            if (generation->layerReferences[i] > 0)
                --generation->layerReferences[i];
            if (slot.references > 0)
                --slot.references;
            // The last reference ends the layer. The null handle then makes the update and release
            // functions skip this slot.
            if (slot.references == 0 && slot.handle != nullptr) {
                slot.Finalize(slot.handle);
                slot.handle = nullptr;
            }
        }
        // Removed only after all slots are done. A later call for the same generation finds no
        // registration and so cannot lower the counts twice.
        if (isRegistered)
            PRemoveDictionary(instance->registeredGenerations, asKey(generation), &registered);
    }
    return ZET_OK;
}

} // extern "C"
