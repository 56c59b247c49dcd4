// Signature files mapped read-only once per magic for the whole process and shared by every
// layer and client that was handed the same set. The store has no lock of its own: the
// coordinator serialises every load and release.
#include "LayerInternal.h"

#include <cstring>
#include <vector>

using namespace zetsys;

// Maps a magic to the address of its SIGFILE_MEM, held as a 32-bit word. It is created by the
// first SigFileLoad and is null before that and after the store is dropped.
SYS_DICTIONARY g_MappedUpdateFilesDict = nullptr;

namespace {

constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kShareRead = 1;
constexpr DWORD kOpenExisting = 3;
constexpr DWORD kAttributeNormal = 0x80;
constexpr DWORD kPageReadOnly = 2;
constexpr DWORD kFileMapRead = 4;

// Returns null both for an unknown magic and for a store that does not exist yet. The reference
// count is not touched.
SIGFILE_MEM* recordOf(uint32_t magic)
{
    uint32_t value = 0;
    if (g_MappedUpdateFilesDict == nullptr || PFindDictionary(g_MappedUpdateFilesDict, magic, &value) != ZET_OK)
        return nullptr;
    return pointer<SIGFILE_MEM>(value);
}

// The count is set before the arrays are allocated, so a record that got only some of them can go
// through SigFileFreeMem, which tests each array before reading it. The reference count stays 0
// until SigFileLoad has mapped every file.
SIGFILE_MEM* allocateRecord(uint32_t magic, uint32_t count)
{
    auto* record = static_cast<SIGFILE_MEM*>(Pcalloc(1, sizeof(SIGFILE_MEM), 0));
    if (record == nullptr)
        return nullptr;
    record->magic = magic;
    record->count = count;
    record->files = static_cast<void**>(Pcalloc(count, sizeof(void*), 0));
    record->mappings = static_cast<void**>(Pcalloc(count, sizeof(void*), 0));
    record->views = static_cast<const void**>(Pcalloc(count, sizeof(void*), 0));
    record->mapped.magic = magic;
    record->mapped.count = count;
    record->mapped.entries = static_cast<SIGFILE_MAPPED_ENTRY*>(Pcalloc(count, sizeof(SIGFILE_MAPPED_ENTRY), 0));
    if (record->files == nullptr || record->mappings == nullptr || record->views == nullptr
        || record->mapped.entries == nullptr) {
        SigFileFreeMem(record);
        return nullptr;
    }
    return record;
}

// Each handle goes into the record as soon as it is obtained. On false nothing is undone here: the
// caller frees the record, which closes just what was opened.
bool mapEntry(SIGFILE_MEM* record, uint32_t index, const SIGFILE_ENTRY& entry)
{
    if (entry.path == nullptr)
        return false;
    record->files[index] =
        PCreateFile(entry.path, kGenericRead, kShareRead, nullptr, kOpenExisting, kAttributeNormal, nullptr);
    if (record->files[index] == nullptr)
        return false;
    record->mappings[index] =
        PCreateFileMapping(record->files[index], nullptr, kPageReadOnly, 0, entry.bodySize, nullptr);
    if (record->mappings[index] == nullptr)
        return false;
    record->views[index] = PMapViewOfFile(record->mappings[index], kFileMapRead, 0, 0, entry.bodySize);
    if (record->views[index] == nullptr)
        return false;
    record->mapped.entries[index] = {entry.fileType, record->views[index], entry.bodySize};
    return true;
}

} // namespace

extern "C" {

// Compares instead of subtracting, because an unsigned difference can come out with the wrong
// sign: 1 - 0xFFFFFFFF wraps to 2, which would rank 1 as the larger.
int SigFilesCompareFunction(uint32_t a, uint32_t b, void*)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// The keys are addresses of strings, so the text is compared and not the key values.
int PDICTIONARY_CompareFunction(uint32_t a, uint32_t b, void*)
{
    const char* left = pointer<const char>(a);
    const char* right = pointer<const char>(b);
    if (left == nullptr || right == nullptr)
        return 0;
    int c = std::strcmp(left, right);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Releases in reverse order of mapEntry: view, mapping, file. The handles are not cleared
// afterwards, so this may run only once per record; SigFileFreeMem already calls it.
void UnMapSigFile(SIGFILE_MEM* record)
{
    if (record == nullptr)
        return;
    for (uint32_t i = 0; i < record->count; ++i) {
        if (record->views != nullptr && record->views[i] != nullptr)
            PUnmapViewOfFile(record->views[i]);
        if (record->mappings != nullptr && record->mappings[i] != nullptr)
            PCloseHandle(record->mappings[i]);
        if (record->files != nullptr && record->files[i] != nullptr)
            PCloseHandle(record->files[i]);
    }
}

// Touches neither the dictionary nor the reference count. The record must not be in the store any
// more, and the mapped set handed out by SigFileLoad dies with it because it is part of the
// record.
void SigFileFreeMem(SIGFILE_MEM* record)
{
    if (record == nullptr)
        return;
    UnMapSigFile(record);
    Pfree(record->files);
    Pfree(record->mappings);
    Pfree(record->views);
    Pfree(record->mapped.entries);
    Pfree(record);
}

// Returns the mapped set for a magic and takes one reference, to be given back through
// SigFileUnload. The magic alone decides identity: if it is known, the entries of `set` are not
// looked at. Two loads of one magic give a count of 2, and the files stay mapped until the second
// release.
SIGFILE_MAPPED_SET* SigFileLoad(const SIGFILE_SET* set, uint32_t magic)
{
    if (set == nullptr || set->count == 0 || set->entries == nullptr)
        return nullptr;
    if (g_MappedUpdateFilesDict == nullptr
        && PCreateDictionary(SigFilesCompareFunction, nullptr, &g_MappedUpdateFilesDict) != ZET_OK)
        return nullptr;
    if (SIGFILE_MEM* known = recordOf(magic)) {
        ++known->references;
        return &known->mapped;
    }
    SIGFILE_MEM* record = allocateRecord(magic, set->count);
    if (record == nullptr)
        return nullptr;
    // All files or none: one that cannot be mapped discards those before it, so a stored record is
    // complete.
    for (uint32_t i = 0; i < set->count; ++i) {
        if (!mapEntry(record, i, set->entries[i])) {
            SigFileFreeMem(record);
            return nullptr;
        }
    }
    record->references = 1;
    uint32_t previous = 0;
    // The record becomes findable only here, so if the insert fails nothing else refers to it and
    // it can be freed directly.
    if (PInsertDictionary(g_MappedUpdateFilesDict, magic, word(record), &previous) != ZET_OK) {
        SigFileFreeMem(record);
        return nullptr;
    }
    return &record->mapped;
}

// Expects a record that still holds at least one reference.
ZETRESULT SigFileUnload(SYS_DICTIONARY dictionary, uint32_t magic, SIGFILE_MEM* record)
{
    if (dictionary == nullptr || record == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (--record->references > 0)
        return ZET_OK;
    uint32_t removed = 0;
    // The entry goes before the memory does, so recordOf cannot return the address of a freed
    // record.
    PRemoveDictionary(dictionary, magic, &removed);
    SigFileFreeMem(record);
    return ZET_OK;
}

ZETRESULT SigFileUnloadAll(void)
{
    if (g_MappedUpdateFilesDict == nullptr)
        return ZET_OK;
    // The keys are collected first because SigFileUnload removes entries, which must not happen
    // while the dictionary is being enumerated. If the iteration finds nothing it returns an
    // error, which is ignored here: the list is simply empty.
    std::vector<uint32_t> magics;
    PDICTIONARY_IterateAllItems(
        g_MappedUpdateFilesDict,
        [](SYS_DICTIONARY, uint32_t key, uint32_t, void* context, int*) -> ZETRESULT {
            static_cast<std::vector<uint32_t>*>(context)->push_back(key);
            return ZET_OK;
        },
        &magics);
    for (uint32_t magic : magics)
        if (SIGFILE_MEM* record = recordOf(magic))
            SigFileUnload(g_MappedUpdateFilesDict, magic, record);
    PDestroyDictionary(g_MappedUpdateFilesDict);
    g_MappedUpdateFilesDict = nullptr;
    return ZET_OK;
}

// Calls `function` for each entry until it sets `stop` or the entries run out. An error from the
// callback does not end the walk by itself, and the result returned is that of the last call. If
// no first entry is found, the result is ZET_E_INVALID_STATE.
ZETRESULT PDICTIONARY_IterateAllItems(SYS_DICTIONARY dictionary, PDICTIONARY_ITERATE function, void* context)
{
    if (dictionary == nullptr || function == nullptr)
        return ZET_E_INVALID_STATE;
    PDICTIONARY_ENUM enumeration = nullptr;
    uint32_t key = 0;
    uint32_t value = 0;
    if (PFindFirstDictionary(dictionary, nullptr, &enumeration, &key, &value) != ZET_OK)
        return ZET_E_INVALID_STATE;
    ZETRESULT result = ZET_OK;
    for (;;) {
        if (value == 0) {
            result = ZET_E_INVALID_STATE;
            break;
        }
        int stop = 0;
        result = function(dictionary, key, value, context, &stop);
        if (stop || PFindNextDictionary(enumeration, &key, &value) != ZET_OK)
            break;
    }
    PFindCloseDictionary(enumeration);
    return result;
}

// Offers the mapped set to the plug-in instances of one generation. A plug-in without an update
// function counts as success. The size passed is that of the set structure, not of the files.
ZETRESULT UpdateSigfileFunction(
    PLUG_ARRAY* array, CLID_ARRAY* clids, SIGFILE_MAPPED_SET* mapped, uint32_t magic, uint32_t type)
{
    return forEachPluginInstance(
        array, clids, type, [&](const LayerSlots& slots, SYS_PLUGIN_FUNCTION const* table, uint32_t& instance) {
            SYS_PLUGIN_FUNCTION update = slotFunction(table, slots.updateSigFile);
            return update != nullptr
                ? callPlugin(update, instance, magic, mapped, static_cast<uint32_t>(sizeof(*mapped)))
                : ZET_OK;
        });
}

} // extern "C"

namespace zetsys {

// A store that was never created counts as empty.
bool mappedFilesEmpty()
{
    return g_MappedUpdateFilesDict == nullptr || PIsEmptyDictionary(g_MappedUpdateFilesDict);
}

// Destroys only the dictionary and frees no records, so it is meant for a store for which
// mappedFilesEmpty() holds.
void dropMappedFilesStore()
{
    if (g_MappedUpdateFilesDict != nullptr)
        PDestroyDictionary(g_MappedUpdateFilesDict);
    g_MappedUpdateFilesDict = nullptr;
}

// Maps the set once and offers it to each generation in which the client has instances. On success
// the reference stays taken until releaseSignatureFiles is called with the same magic. `instance`
// and `list` must not be null.
ZETRESULT updateSignatureFiles(SYS_CLID* instance, uint32_t magic, const void* argument, SYS_SYNC sync,
    PLUG_ARRAY_LIST_ELEM** list, uint32_t type)
{
    const auto* set = static_cast<const SIGFILE_SET*>(argument);
    SharedLock lock(sync);
    if (set == nullptr || *list == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (instance->platforms == nullptr)
        return ZET_E_INVALID_STATE;
    // Tested before SigFileLoad, so a client without instances in the first generation of the list
    // leaves no reference behind.
    if (GetClidArrayListElem(instance, (*list)->dataManagerId) == nullptr)
        return ZET_OK;
    SIGFILE_MAPPED_SET* mapped = SigFileLoad(set, magic);
    if (mapped == nullptr)
        return ZET_E_FAIL;
    ZETRESULT result = ZET_OK;
    for (PLUG_ARRAY_LIST_ELEM* element = *list; element != nullptr; element = element->next) {
        CLID_ARRAY_LIST_ELEM* clid = GetClidArrayListElem(instance, element->dataManagerId);
        // The walk ends at the first generation the client has no entry for, keeping the result of
        // the one before.
        if (clid == nullptr)
            break;
        result = UpdateSigfileFunction(element->plugArray, clid->table, mapped, magic, type);
        if (zetFailed(result))
            break;
    }
    // This must come before the failure test below; otherwise the reference would be given back
    // and the caller told of an error.
    if (result == ZET_E_NOT_FOUND)
        result = ZET_OK;
    // A declined or refused set leaves no tracking reference with the coordinator, so nothing
    // would ever release this one: give it back now or the files stay mapped for the life of the
    // process. The plug-ins copy what they keep, so no pointer into the views survives.
    if (zetFailed(result)) {
        if (SIGFILE_MEM* record = recordOf(magic))
            SigFileUnload(g_MappedUpdateFilesDict, magic, record);
    }
    return result;
}

// Gives back one reference; the files are unmapped only with the last one. An unknown magic
// returns the dictionary's own result.
ZETRESULT releaseSignatureFiles(uint32_t magic)
{
    if (g_MappedUpdateFilesDict == nullptr)
        return ZET_E_INVALID_STATE;
    uint32_t value = 0;
    ZETRESULT r = PFindDictionary(g_MappedUpdateFilesDict, magic, &value);
    if (r != ZET_OK)
        return r;
    return SigFileUnload(g_MappedUpdateFilesDict, magic, pointer<SIGFILE_MEM>(value));
}

} // namespace zetsys
