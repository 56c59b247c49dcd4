// Opening the store of a folder in one of the four modes (attach, create, reformat, convert or
// refuse), writing it back and closing it. The caller holds the folder's lock exclusively.
#include "SCacheObject.h"

using namespace zetlc;

namespace {

bool ownsFile(DWORD mode)
{
    return mode == ZETLC_MODE_SHARED || mode == ZETLC_MODE_SHARED_2;
}

} // namespace

extern "C" {

ZETRESULT Save(SCACHE* s)
{
    if (s == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    // In the other modes there is nothing for this process to write back, and that is reported as
    // success.
    if (!ownsFile(s->mode))
        return ZETLC_OK;
    return SaveMapping(s->mapping.size, &s->mapping) ? ZETLC_OK : ZETLC_ERROR_IO;
}

ZETRESULT SCacheSave(SCACHE* s)
{
    return Save(s);
}

// Releases the store and its mapping even when the save fails; the result tells only how the save
// went.
ZETRESULT Destroy(BOOL save, SCACHE** scache)
{
    if (scache == nullptr || *scache == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    SCACHE* s = *scache;
    const ZETRESULT r = save ? Save(s) : ZETLC_OK;
    // Copied out because the mapping is a member of the store object, which ReleaseStore takes
    // away before the mapping can be closed.
    ZETLC_MAPPING mapping = s->mapping;
    ReleaseStore(scache);
    DestroyMapping(&mapping);
    return r;
}

ZETRESULT SCacheDestroy(SCACHE** scache)
{
    return Destroy(1, scache);
}

ZETRESULT Populate(SCACHE* from, SCACHE* to)
{
    if (from == nullptr || to == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    // Most recent first, so the old store's most recently used entry heads the new LRU list.
    ZETRESULT r = ZETLC_OK;
    for (ResetIteratorDLinkP(from->lru, 0, 1); !IsEndIteratorDLinkP(from->lru); AvanceIteratorDLinkP(from->lru)) {
        void* record = nullptr;
        if (GetCurrentDLinkP(from->lru, &record) != ZETLC_OK)
            break;
        unsigned char* entry = entryAt(from, record);
        if (entry == nullptr)
            break;
        const DWORD size = get(entry, kEntSize);
        // The size decides how the data field is read: up to kInlineData bytes it holds the data
        // itself, above that the relative address of a block.
        const unsigned char* data =
            size <= kInlineData ? entry + kEntData : resolve(from->heap, get(entry, kEntData), size);
        const unsigned char* quick = resolve(from->heap, get(entry, kEntQuick), kQuickSize);
        if (data == nullptr || quick == nullptr || size == 0)
            continue; // a damaged entry is not worth carrying over
        const DWORD id = get(quick, 0);
        // Liberation is off, so a smaller new store reports full instead of evicting entries that
        // were just copied. Since the walk starts at the most recent entry, those left behind are
        // the older ones, and a full store counts as success.
        r = SCacheInsert(to, entry + kEntKey, &id, entry[kEntColour], data, size, 0);
        SCacheResetState(to);
        if (r == ZETLC_ERROR_FULL) {
            r = ZETLC_OK;
            break;
        }
        if (!ZETLC_SUCCESS(r))
            break;
    }
    ResetIteratorDLinkP(from->lru, 1, 0);
    return r;
}

// When no conversion is needed the store stays open and the result is ZETLC_OK. Otherwise *scache
// is null afterwards, whatever the outcome, and ZETLC_ERROR_RECREATED means the converted file is
// in place and the folder has to be opened again.
ZETRESULT Convert(const ZETLC_CONFIG* config, SCACHE** scache)
{
    if (config == nullptr || scache == nullptr || *scache == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (!MustBeConvert(config, (*scache)->header))
        return ZETLC_OK;
    ZETLC_MAPPING mapping{};
    SCACHE* fresh = nullptr;
    ZETRESULT r = CreatePrivateMappingEx(config->folder, config->size, &mapping);
    if (r == ZETLC_OK) {
        r = CreateNew((*scache)->mode, &mapping, config, &fresh);
        if (r != ZETLC_OK)
            DestroyMapping(&mapping);
    }
    if (r == ZETLC_OK)
        r = Populate(*scache, fresh);
    // The old store is closed unsaved, since its file is about to be replaced. The new one has to
    // be saved and closed before the rename, so that only a completely written file takes the old
    // one's place.
    Destroy(0, scache);
    if (r == ZETLC_OK)
        r = Destroy(1, &fresh);
    else if (fresh != nullptr)
        Destroy(0, &fresh);
    if (r == ZETLC_OK)
        r = RenamePathFileNameCache(config->folder);
    if (r != ZETLC_OK) {
        // The half-made conversion is not kept; the caller deletes the old file.
        char* path = DupPathFileNameCache(config->folder, 1);
        if (path != nullptr)
            PDeleteFile(path);
        PFreeEx(&path);
        return r;
    }
    return ZETLC_ERROR_RECREATED;
}

ZETRESULT SCacheCreate(DWORD mode, const ZETLC_CONFIG* config, SCACHE** out)
{
    if (!IsValidConfig(config) || out == nullptr || mode > ZETLC_MODE_EXCLUSIVE)
        return ZETLC_ERROR_INVALID_PARAMETER;
    *out = nullptr;
    DWORD size = config->size;
    DWORD created = 0;
    ZETLC_MAPPING mapping{};
    ZETRESULT r = CreateSharedMappingEx(mode, config->folder, &created, &size, &mapping);
    if (r != ZETLC_OK)
        return r;
    // Exclusive mode accepts only a file that was already there and that no other mapping of the
    // same name is using.
    if (mode == ZETLC_MODE_EXCLUSIVE && (created || size == 0)) {
        DestroyMapping(&mapping);
        return created ? ZETLC_ERROR_NO_FILE : ZETLC_ERROR_NOT_USABLE;
    }
    SCACHE* s = nullptr;
    bool converted = false;
    // Size 0 means the region is already mapped under this name, so it is joined as it stands and
    // neither formatted nor converted.
    if (size == 0) {
        r = Attach(mode, &mapping, 0, &s);
    } else if (created) {
        r = CreateNew(mode, &mapping, config, &s);
    } else if (CheckedSerial(mapping.view, size)) {
        r = Attach(mode, &mapping, 1, &s);
        if (r == ZETLC_OK && mode != ZETLC_MODE_EXCLUSIVE) {
            r = Convert(config, &s);
            // Convert nulls the pointer once it has closed the old store, and with it this
            // mapping, so the cleanup below must not close it again.
            converted = s == nullptr;
        }
    } else if (mode == ZETLC_MODE_EXCLUSIVE) {
        r = ZETLC_ERROR_NOT_USABLE;
    } else if (size != config->size) {
        r = ZETLC_ERROR_RECREATED;
    } else {
        r = CreateNew(mode, &mapping, config, &s);
    }
    if (r != ZETLC_OK && !converted) {
        // An open store owns the mapping and releases it through Destroy; without one, the local
        // copy is still ours to close.
        if (s != nullptr)
            Destroy(0, &s);
        else
            DestroyMapping(&mapping);
    }
    // The file is deleted after a failure, with three exceptions: size 0, where the region was
    // already in use; exclusive mode; and a finished conversion, whose new file already stands
    // under this name.
    if (size > 0 && r != ZETLC_OK && mode != ZETLC_MODE_EXCLUSIVE
        && (r != ZETLC_ERROR_RECREATED || !converted))
        DeletePathFileNameCache(config->folder);
    if (r == ZETLC_OK)
        *out = s;
    return r;
}

} // extern "C"
