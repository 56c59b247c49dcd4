// The directory walk: a folder's entries through the file access plug-in, level by level, with
// a progress estimate, resumption at a named entry and a names-only mode. Each call hands out a
// fresh copy of the current entry, freed by the next call.
#include "FssInternal.h"

#include "CoordLayers.h"
#include "zetutil.h"

#include <cstring>
#include <new>
#include <string>

using namespace zetfss;

namespace {

constexpr uint32_t kAttributesValue = 0x02020048;
constexpr uint32_t kKindValue = 0xFFFF0003;
constexpr uint32_t kKindFile = 3000;
constexpr uint32_t kKindFolder = 3001;
constexpr uint32_t kAttributeFolder = 0x10;
constexpr uint32_t kAttributeReparse = 0x400;
// IsValidDirectory answers with this for a folder to pass over, and with 0 for one to enter.
constexpr uint32_t kSkip = 2;
constexpr uint32_t kWalking = 1;
constexpr uint32_t kEnded = 2;
constexpr uint32_t kNoDepthLimitFlag = 0x10;
constexpr uint32_t kNamesOnlyFlag = 0x80000000u;
// The estimate gives a folder two levels below the start a flat 10 units instead of opening it.
// nextEntry reports the same 10 when such a level runs out, so both sides must use this constant.
constexpr uint32_t kFolderWeight = 10;

// One folder of the walk: its entry record, and the container its enumeration lists when the
// entry that named it was never opened (names-only mode).
struct ActualDir {
    uint32_t extra;
    uint32_t depth;
    std::string path;
    ActualDir* parent;
    // The entry the level currently stands on: MEPack is the found element, StreamPadre its opened
    // stream, and enumeration the level's own listing. A child level lists this StreamPadre, so it
    // has to stay open until the child has been popped.
    FichComp entry;
    ZETFWDAT_OBJECT* ownContainer;
};

struct FindData {
    std::string name;
    uint32_t attributes = 0;
    uint32_t kind = 0;
};

// Everything a walk keeps between calls; callers hold it as the opaque walk pointer. The levels
// form a stack through their parent links, with current as the innermost one.
struct DatosFF {
    // 0 means no limit; 1 lists the start folder alone.
    uint32_t depthLimit = 1;
    void* userData = nullptr;
    FuncionProgreso progress = nullptr;
    uint16_t lastPercentage = 0;
    uint32_t estimate = 0;
    uint32_t processed = 0;
    ActualDir* current = nullptr;
    std::string namePart;
    uint32_t walkState = kWalking;
    FindData find;
    bool namesOnly = false;
    bool ended = false;
    // Once set, it stays set for the rest of the walk, and handOut then reports
    // FSS_WALK_OPEN_REFUSED with each later entry.
    bool refusedEntry = false;
    // True until the entry named by resume turns up. Until then files are passed over, while
    // folders are still entered and handed out, though without an opened stream.
    bool resuming = false;
    std::string resume;
    FichComp* root = nullptr;
    // The copy the caller currently holds. The block owns it, so the caller must not free it.
    FichComp* last = nullptr;
};

uint32_t findParameters[7] = {1, 28, 0, 1, 0, 0, 0};

bool sameName(const std::string& a, const std::string& b)
{
    return utf8icmp(a.c_str(), b.c_str(), 0) == 0;
}

// Adds to the work done and calls back only when the percentage has grown, so the caller sees
// rising values. With an estimate of 15, 3 processed units give 300 / 15 = 20 percent. Folders can
// gain entries after the estimate was taken, hence the cap at 100.
void report(DatosFF* block, uint32_t added)
{
    if (block->progress == nullptr)
        return;
    block->processed += added;
    uint32_t percentage = 100;
    if (block->estimate != 0)
        percentage = static_cast<uint16_t>(block->processed * 100u / block->estimate);
    if (percentage > 100)
        percentage = 100;
    if (percentage > block->lastPercentage) {
        block->lastPercentage = static_cast<uint16_t>(percentage);
        block->progress(percentage, block->userData);
    }
}

// Fills the record from the element's values. A value that cannot be read leaves an empty name or
// a zero, which the callers then judge like any other value; the result is true in either case.
bool readEntry(FSSClid* fss, ZETFWDAT_OBJECT* element, FindData* find)
{
    uint32_t nameWord = 0;
    uint32_t size = sizeof nameWord;
    find->name.clear();
    // The name arrives as a 32-bit word holding the address of a string. It is copied at once, so
    // the record does not depend on the element staying alive.
    if (COORD_ACCESS_GetValue(fss->coordinator, element, kNameValue, &nameWord, &size) == ZET_OK && nameWord != 0)
        find->name = reinterpret_cast<const char*>(static_cast<uintptr_t>(nameWord));
    // The size is passed by address, so it is set afresh before each request.
    size = sizeof find->attributes;
    find->attributes = 0;
    COORD_ACCESS_GetValue(fss->coordinator, element, kAttributesValue, &find->attributes, &size);
    size = sizeof find->kind;
    find->kind = 0;
    COORD_ACCESS_GetValue(fss->coordinator, element, kKindValue, &find->kind, &size);
    return true;
}

// Either sign is enough here, while countFolder goes by the kind alone.
bool isFolder(const FindData& find)
{
    return find.kind == kKindFolder || (find.attributes & kAttributeFolder) != 0;
}

// Opens a found entry for reading: a walk never needs to write what it lists.
ZETFWDAT_OBJECT* openEntry(FSSClid* fss, ZETFWDAT_OBJECT* found)
{
    uint32_t open[5] = {0, 0, 1, 1, 0};
    ZETFWDAT_OBJECT* stream = nullptr;
    if (zetFailed(COORD_ACCESS_Open(fss->coordinator, kFileAccess, found, open, &stream)))
        return nullptr;
    return stream;
}

ActualDir* newLevel(uint32_t depth, const std::string& path, ActualDir* parent)
{
    auto* level = new (std::nothrow) ActualDir {0, depth, path, parent, {}, nullptr};
    return level;
}

// Closes a level from the inside out: the current entry, the enumeration, then the container it
// was listing. The parent becomes current, and its own entry is still open at this point.
void popLevel(FSSClid* fss, DatosFF* block)
{
    ActualDir* level = block->current;
    // VF_FindNext also calls closeMember before each step and then goes on with the same
    // enumeration, which is why the enumeration is closed separately here.
    closeMember(fss, &level->entry);
    if (level->entry.enumeration != nullptr)
        COORD_ACCESS_FindClose(fss->coordinator, level->entry.enumeration);
    if (level->ownContainer != nullptr)
        COORD_ACCESS_Close(fss->coordinator, level->ownContainer);
    block->current = level->parent;
    delete level;
}

// The folder a level lists: the entry that named it, opened when the walk did not open it.
ZETFWDAT_OBJECT* listedFolder(FSSClid* fss, DatosFF* block, ActualDir* level)
{
    if (level->parent == nullptr)
        return block->root->StreamPadre;
    // Borrowed from the parent's entry, so popLevel of this level does not close it.
    if (level->parent->entry.StreamPadre != nullptr)
        return level->parent->entry.StreamPadre;
    // Reached in names-only mode and also while resuming, when folders before the named entry are
    // not opened. The stream is kept in ownContainer and closed by popLevel.
    if (level->ownContainer == nullptr && level->parent->entry.MEPack != nullptr)
        level->ownContainer = openEntry(fss, level->parent->entry.MEPack);
    return level->ownContainer;
}

// The next entry of a level; false when the level has none left.
bool nextEntry(FSSClid* fss, DatosFF* block, ActualDir* level)
{
    ZETFWDAT_OBJECT* element = nullptr;
    // No enumeration yet means this is the level's first step. A folder that could not be opened
    // counts as a failed search, so the level is simply popped.
    if (level->entry.enumeration == nullptr) {
        ZETFWDAT_OBJECT* folder = listedFolder(fss, block, level);
        ACCESS_FIND_RECORD* enumeration = nullptr;
        const ZETRESULT r = folder != nullptr
            ? COORD_ACCESS_FindFirst(fss->coordinator, kFileAccess, folder, findParameters, &enumeration, &element)
            : ZET_E_INVALID_PARAMETER;
        // Stored even when the search failed, so that popLevel can close whatever was returned.
        level->entry.enumeration = enumeration;
        level->entry.MEPack = zetSucceeded(r) ? element : nullptr;
        return level->entry.MEPack != nullptr;
    }
    const ZETRESULT r = COORD_ACCESS_FindNext(fss->coordinator, level->entry.enumeration, &element);
    if (zetFailed(r) || element == nullptr) {
        // Depth 2 is where the estimate stopped looking inside folders; the finished level now
        // pays in its flat weight.
        if (level->depth == 2)
            report(block, kFolderWeight);
        return false;
    }
    level->entry.MEPack = element;
    return true;
}

// Hands the caller a copy of the level's record. Closing the entry stays with the level's own
// record, so the copy is later released with Pfree alone. The status is written only when the copy
// succeeded.
FichComp* handOut(FSSClid*, DatosFF* block, const FichComp& record, FSSWalkStatusRecord* status)
{
    block->last = copyRecord(record);
    if (block->last != nullptr)
        setState(status, block->refusedEntry ? FSS_WALK_OPEN_REFUSED : FSS_WALK_OK);
    return block->last;
}

// Also used by VF_FindFirst to drop a half-built walk, so it copes with no level and no root. The
// levels go first because the start level enumerates the root's stream.
void closeWalk(FSSClid* fss, DatosFF* block)
{
    while (block->current != nullptr)
        popLevel(fss, block);
    Pfree(block->last);
    if (block->root != nullptr)
        VFSClose(fss->vfs, block->root);
    delete block;
}

// Estimates the work in the units that report later receives. Subfolders are opened only at level
// 0, so a count started there goes one folder deep. Three files plus a subfolder holding two files
// and one folder give 3 + 2 + 10 = 15, provided the depth limit allows entering the subfolder.
uint32_t countFolder(FSSClid* fss, ZETFWDAT_OBJECT* folder, uint32_t depthLimit, uint32_t level)
{
    ACCESS_FIND_RECORD* enumeration = nullptr;
    ZETFWDAT_OBJECT* element = nullptr;
    if (zetFailed(COORD_ACCESS_FindFirst(fss->coordinator, kFileAccess, folder, findParameters, &enumeration, &element))
        || element == nullptr) {
        // A search that found nothing may still have left an enumeration to close.
        if (enumeration != nullptr)
            COORD_ACCESS_FindClose(fss->coordinator, enumeration);
        return 0;
    }
    uint32_t count = 0;
    while (element != nullptr) {
        FindData find;
        readEntry(fss, element, &find);
        if (find.kind == kKindFile) {
            ++count;
        } else if (find.kind == kKindFolder && IsValidDirectory(find.name.c_str(), find.attributes) != kSkip) {
            if (level > 0) {
                count += kFolderWeight;
            } else if (depthLimit == 0 || depthLimit > 1) {
                if (ZETFWDAT_OBJECT* inner = openEntry(fss, element)) {
                    count += countFolder(fss, inner, depthLimit, level + 1);
                    COORD_ACCESS_Close(fss->coordinator, inner);
                }
            }
        }
        // Each element is released before the next is fetched; a failed fetch leaves null and ends
        // the loop.
        COORD_ACCESS_ReleaseAccessElement(fss->coordinator, element);
        element = nullptr;
        if (zetFailed(COORD_ACCESS_FindNext(fss->coordinator, enumeration, &element)))
            element = nullptr;
    }
    COORD_ACCESS_FindClose(fss->coordinator, enumeration);
    return count;
}

// The start folder and the name part of a walk's path.
bool splitWalkPath(const char* path, std::string* folder, std::string* namePart)
{
    char *drive = nullptr, *directory = nullptr, *name = nullptr, *extension = nullptr;
    SPLITPATH_UTF8* parts = OSUtil_splitpathExUTF8(path, &drive, &directory, &name, &extension);
    if (parts == nullptr)
        return false;
    char* joined = nullptr;
    const bool ok = OSUtil_makepathExUTF8(&joined, drive, directory, nullptr, nullptr) == 0;
    if (ok) {
        *folder = joined;
        *namePart = std::string(name != nullptr ? name : "") + (extension != nullptr ? extension : "");
    }
    Pfree(joined);
    OSUtil_splitpathExUTF8_free(parts);
    // The file plug-in names a folder without its closing "/".
    while (folder->size() > 1 && folder->back() == '/')
        folder->pop_back();
    return ok;
}

} // namespace

extern "C" {

// Note the sense of the result: 0 means the folder may be entered, 2 means skip it. Reparse points
// are skipped, so a junction cannot lead the walk round in a circle.
uint32_t IsValidDirectory(const char* name, uint32_t attributes)
{
    if (name == nullptr || name[0] == '\0' || (attributes & kAttributeReparse) != 0)
        return kSkip;
    const size_t length = std::strlen(name);
    // The length is compared first, since a name shorter than the tail would make the comparison
    // start before the name.
    for (const char* tail : {"\\..", "\\.", "/..", "/."})
        if (length >= std::strlen(tail) && std::strcmp(name + length - std::strlen(tail), tail) == 0)
            return kSkip;
    // Entry names come without their folder: "." and ".." stand alone.
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ? kSkip : 0;
}

uint32_t CountFilesInStream(FSSClid* fss, ZETFWDAT_OBJECT* directory, uint32_t depthLimit, uint32_t level)
{
    return walkable(fss) && directory != nullptr ? countFolder(fss, directory, depthLimit, level) : 0;
}

// Runs until there is an entry to hand out or no level is left. A folder is handed out before its
// contents: its level is pushed first, so the next call starts inside it. The copy from the
// previous call is invalid from here on.
FichComp* VF_FindNext(FSSClid* fss, void* walk, FSSWalkStatusRecord* status)
{
    auto* block = static_cast<DatosFF*>(walk);
    if (!walkable(fss) || block == nullptr)
        return nullptr;
    Pfree(block->last);
    block->last = nullptr;
    while (block->walkState == kWalking) {
        ActualDir* level = block->current;
        if (level == nullptr) {
            // The walk is over. A status already at FSS_WALK_END is kept, otherwise it becomes
            // FSS_WALK_STARTED; SA_FindNext then turns any null result into FSS_WALK_END.
            if (!statusGiven(status) || status->state != FSS_WALK_END)
                setState(status, FSS_WALK_STARTED);
            block->walkState = kEnded;
            block->ended = true;
            return nullptr;
        }
        // Closes the entry this level stood on. For a folder that was entered, this happens only
        // now, after its child level has been popped and no longer lists its stream.
        closeMember(fss, &level->entry);
        if (!nextEntry(fss, block, level)) {
            popLevel(fss, block);
            continue;
        }
        readEntry(fss, level->entry.MEPack, &block->find);
        const FindData& find = block->find;
        if (isFolder(find)) {
            if (IsValidDirectory(find.name.c_str(), find.attributes) == kSkip)
                continue;
            // Names-only mode opens nothing. While resuming, only the folder with the sought name
            // is opened, and that ends the resumption.
            if (!block->namesOnly && (!block->resuming || sameName(block->resume, find.name))) {
                level->entry.StreamPadre = openEntry(fss, level->entry.MEPack);
                // A folder that cannot be opened is passed over together with its contents.
                if (level->entry.StreamPadre == nullptr)
                    continue;
                block->resuming = false;
            }
            // With a limit of 2, depth 0 passes (0 < 1) and depth 1 does not, so two levels are
            // listed. The limit of 0 is tested first because 0 - 1 would wrap.
            if (block->depthLimit == 0 || level->depth < block->depthLimit - 1) {
                ActualDir* inner = newLevel(level->depth + 1, find.name, level);
                if (inner == nullptr)
                    return nullptr;
                level->extra = 0;
                block->current = inner;
            }
            return handOut(fss, block, level->entry, status);
        }
        // Matches countFolder, which counts single files at the start folder and one level below;
        // deeper files are covered by the folder weight.
        if (level->depth <= 1)
            report(block, 1);
        // Names-only mode returns before the resume test, so a resume name has no effect on it.
        if (block->namesOnly)
            return handOut(fss, block, level->entry, status);
        if (block->resuming && !sameName(block->resume, find.name))
            continue;
        block->resuming = false;
        level->entry.StreamPadre = openEntry(fss, level->entry.MEPack);
        if (level->entry.StreamPadre != nullptr)
            return handOut(fss, block, level->entry, status);
        // The refused file is not handed out and the loop moves on. The flag is needed because
        // handOut would otherwise overwrite the status with FSS_WALK_OK at the next entry.
        if ((currentFlags(fss) & FSS_FLAG_STATUS_REQUIRED) != 0) {
            block->refusedEntry = true;
            HVF_OpenDiskErrorHVF(status);
        }
    }
    return nullptr;
}

void VF_FindClose(FSSClid* fss, void* walk)
{
    if (walk != nullptr && walkable(fss))
        closeWalk(fss, static_cast<DatosFF*>(walk));
}

// Starts a walk and returns its first entry. `*walk` is cleared up front and set only when the
// walk stays open; it must then go to VF_FindClose, which frees the block and the entry last
// handed out.
FichComp* VF_FindFirst(FSSClid* fss, const char* path, void** walk, const uint32_t* resume, uint32_t flags,
    FuncionProgreso progress, void* userData, FSSWalkStatusRecord* status)
{
    if (walk != nullptr)
        *walk = nullptr;
    if (!walkable(fss) || path == nullptr || walk == nullptr)
        return nullptr;
    auto* block = new (std::nothrow) DatosFF;
    if (block == nullptr)
        return nullptr;
    block->depthLimit = (flags & kNoDepthLimitFlag) != 0 ? 0 : 1;
    block->progress = progress;
    block->userData = userData;
    block->namesOnly = (flags & kNamesOnlyFlag) != 0;
    setState(status, FSS_WALK_STARTED);
    // The second word of resume is the address of the entry name; 0 there means start from the
    // beginning.
    if (resume != nullptr && resume[1] != 0) {
        block->resume = reinterpret_cast<const char*>(static_cast<uintptr_t>(resume[1]));
        block->resuming = true;
    }
    std::string folder;
    if (!splitWalkPath(path, &folder, &block->namePart)) {
        closeWalk(fss, block);
        return nullptr;
    }
    if (std::strstr(path, "*.*") == nullptr) {
        // One named file: it is the walk's only entry.
        std::string file = folder;
        if (!file.empty() && file.back() != '/')
            file += '/';
        file += block->namePart;
        block->root = VFSOpen(fss->vfs, "DIS", file.c_str(), "rb");
        if (block->root == nullptr) {
            closeWalk(fss, block);
            return nullptr;
        }
        setState(status, FSS_WALK_OK);
        *walk = block;
        // This is the root record itself, not a copy, and lives until the walk is closed. No level
        // was pushed, so the next VF_FindNext ends the walk.
        return block->root;
    }
    block->root = VFSOpen(fss->vfs, "DIS", folder.c_str(), "rb");
    if (block->root == nullptr || block->root->StreamPadre == nullptr) {
        closeWalk(fss, block);
        return nullptr;
    }
    // The estimate lists folders ahead of the walk, so it is made only when someone listens. An
    // estimate of 0 starts at 100 percent, after which report has nothing higher to send.
    if (progress != nullptr) {
        block->estimate = CountFilesInStream(fss, block->root->StreamPadre, block->depthLimit, 0);
        block->lastPercentage = block->estimate != 0 ? 0 : 100;
        progress(block->lastPercentage, userData);
    }
    block->current = newLevel(0, folder, nullptr);
    FichComp* first = block->current != nullptr ? VF_FindNext(fss, block, status) : nullptr;
    // Without a first entry the walk is closed here, except in names-only mode when the end was
    // not reached: then null is returned but `*walk` is set and still has to be closed.
    if (first == nullptr && !(block->namesOnly && !block->ended)) {
        closeWalk(fss, block);
        return nullptr;
    }
    *walk = block;
    return first;
}

FichComp* SA_FindFirst(FSSClid* fss, const char* path, void** walk, const uint32_t* resume, uint32_t flags,
    FuncionProgreso progress, void* userData, FSSWalkStatusRecord* status)
{
    return VF_FindFirst(fss, path, walk, resume, flags, progress, userData, status);
}

// Any null result, a failure included, reads as FSS_WALK_END to the caller.
FichComp* SA_FindNext(FSSClid* fss, void* walk, FSSWalkStatusRecord* status)
{
    FichComp* next = VF_FindNext(fss, walk, status);
    if (next == nullptr)
        setState(status, FSS_WALK_END);
    return next;
}

void SA_FindClose(FSSClid* fss, void* walk)
{
    VF_FindClose(fss, walk);
}

// Stricter than VF_FindFirst: an empty path or a missing status record is refused before anything
// is allocated.
FichComp* FSSFindFirstDir(FSSClid* fss, const char* path, void** walk, const uint32_t* resume, uint32_t flags,
    FuncionProgreso progress, void* userData, FSSWalkStatusRecord* status)
{
    if (walk != nullptr)
        *walk = nullptr;
    if (!walkable(fss) || path == nullptr || path[0] == '\0' || !statusGiven(status))
        return nullptr;
    return SA_FindFirst(fss, path, walk, resume, flags, progress, userData, status);
}

FichComp* FSSFindNextDir(FSSClid* fss, void* walk, FSSWalkStatusRecord* status)
{
    if (!walkable(fss))
        return nullptr;
    FichComp* next = SA_FindNext(fss, walk, status);
    // The lock covers the write to lastError; the walk step above runs outside it.
    GlobalLock lock;
    fss->lastError = FSS_WALK_END;
    return next;
}

void FSSFindCloseDir(FSSClid* fss, void* walk)
{
    if (walkable(fss))
        SA_FindClose(fss, walk);
}

} // extern "C"
