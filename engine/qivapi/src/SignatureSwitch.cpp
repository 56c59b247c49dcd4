// The copy and switch steps of both runs and the bookkeeping of their local
// catalogs. The switch hands files over one at a time while the update lock is held
// exclusively; a refused file leaves the folder and the local catalog, and the file it
// was to replace stays in force.
#include "SignatureUpdate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr std::uint32_t kInForce = 1;
constexpr std::uint32_t kFromOutside = 3;
// Put into a fresh entry before its file is handed over. As it is not zero, an entry that
// SwitchSig does not reach is not reported as accepted.
constexpr std::uint32_t kPending = 0xFFFFFFFFu;
// A file's type is this base plus its sub type, so sub type 5 is handed over as 0x10000005;
// SwitchSigFromOutside subtracts the base to get back to 5.
constexpr std::uint32_t kTypeBase = 0x10000000u;

UpdateRun* runOf(void* context)
{
    return static_cast<UpdateRun*>(context);
}

// The base is not checked here. Callers that write to or delete the resulting path pass the name
// through IsSafeUpdateName first.
std::string signaturePath(const char* base)
{
    return std::string(CONFIG_Get()->sigsPath) + "/" + base + ".sig";
}

// The name without what follows its last ".".
std::string cutAtDot(const char* name)
{
    // The last dot counts: "a.b.sig" gives "a.b", and a name with no dot comes back whole.
    const char* dot = std::strrchr(name, '.');
    return dot == nullptr ? std::string(name) : std::string(name, static_cast<std::size_t>(dot - name));
}

// Case is ignored and the text may run on past the prefix, so "ABC1" begins with "abc".
bool beginsWith(const char* text, const std::string& prefix)
{
    return ::strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
}

// Finds the first entry of a sub type. With `append` set, a missing one is added zeroed at the
// end; a full catalog yields nullptr, which callers must handle. The pointer refers into the
// catalog itself, so writes through it change the run's state.
QIVSIG_LOCAL_ENTRY* entryOfSubType(QIVSIG_LOCAL_CATALOG* catalog, std::int32_t subType, bool append)
{
    for (std::int32_t i = 0; i < catalog->Count; ++i) {
        if (catalog->Entries[i].SubType == subType)
            return &catalog->Entries[i];
    }
    if (!append || catalog->Count >= kLocalEntries)
        return nullptr;
    QIVSIG_LOCAL_ENTRY* entry = &catalog->Entries[catalog->Count++];
    *entry = QIVSIG_LOCAL_ENTRY{};
    entry->SubType = subType;
    return entry;
}

bool exists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0;
}

} // namespace

// Records one catalog file as obtained; `index` must lie within the process catalog's Files. A
// second file of the same sub type overwrites the first one's entry, and a file that finds the
// catalog full is left out.
void UpdateCurrentCatalog(QIVSIG_LOCAL_CATALOG* fresh, int index, std::uint32_t typeUpdate)
{
    const QIVSIG_CATALOG_FILE& file = processCatalog()->Files[index];
    QIVSIG_LOCAL_ENTRY* entry = entryOfSubType(fresh, file.SubType, true);
    if (entry == nullptr)
        return;
    entry->SubType = file.SubType;
    std::snprintf(entry->Date, sizeof entry->Date, "%s", file.Date);
    std::snprintf(entry->Hour, sizeof entry->Hour, "%s", file.Hour);
    std::snprintf(entry->Name, sizeof entry->Name, "%s", file.BaseName);
    entry->TypeUpdate = typeUpdate;
    entry->Result = kPending;
}

// The list's former content is overwritten, not freed, so it must own nothing on entry. Each
// record goes in at the head, which leaves the list in reverse catalog order. When memory runs
// out, the records made so far stay linked and counted, ready for freeUpdateResults.
ZETRESULT UpdateResult(QIVAPI_UPDATE_RESULT_LIST* list, const QIVSIG_LOCAL_CATALOG* catalog)
{
    list->Count = 0;
    list->First = nullptr;
    for (std::int32_t i = 0; i < catalog->Count; ++i) {
        auto* record = static_cast<QIVAPI_UPDATE_RESULT*>(std::calloc(1, sizeof(QIVAPI_UPDATE_RESULT)));
        if (record == nullptr)
            return ZET_E_NO_MEMORY;
        record->FileId = static_cast<std::uint32_t>(catalog->Entries[i].SubType);
        record->TypeUpdate = catalog->Entries[i].TypeUpdate;
        record->Result = catalog->Entries[i].Result;
        record->Next = list->First;
        list->First = record;
        ++list->Count;
    }
    return ZET_OK;
}

ZETRESULT CommitLocalCatalog(UpdateRun* run)
{
    if (!run->tookAny)
        return ZET_OK;
    // Works on a copy, so that putting installed entries back does not wipe the refusals noted in
    // run->current.
    auto* record = static_cast<QIVSIG_LOCAL_CATALOG*>(std::malloc(sizeof(QIVSIG_LOCAL_CATALOG)));
    if (record == nullptr)
        return ZET_E_NO_MEMORY;
    *record = *run->current;
    for (std::int32_t i = 0; i < record->Count; ++i) {
        QIVSIG_LOCAL_ENTRY& entry = record->Entries[i];
        if (entry.Result == 0 || run->installed == nullptr)
            continue;
        // The refused file is gone; the one it was to replace is still the one in force.
        for (std::int32_t j = 0; j < run->installed->Count; ++j) {
            if (run->installed->Entries[j].SubType == entry.SubType) {
                entry = run->installed->Entries[j];
                break;
            }
        }
    }
    const ZETRESULT written = WriteLocalCatalog(record);
    // Old files go only once the new catalog is written. If the write fails, the catalog on disk
    // may still name them, and they must remain there.
    if (written == ZET_OK) {
        for (const std::string& path : run->superseded) {
            bool named = false;
            // A superseded path that an accepted entry names is kept. With "A1" replaced by "A2",
            // the record names A2.sig and A1.sig is deleted; had another accepted entry still
            // named "A1", the file would stay.
            for (std::int32_t i = 0; i < record->Count && !named; ++i)
                named = record->Entries[i].Result == 0 && path == signaturePath(record->Entries[i].Name);
            if (!named)
                RemoveFile(path.c_str());
        }
    }
    std::free(record);
    run->superseded.clear();
    return written;
}

void freeUpdateResults(QIVAPI_UPDATE_RESULT_LIST* list)
{
    while (list->First != nullptr) {
        // The link is read before its record is freed. The list ends empty, so a second call does
        // nothing.
        QIVAPI_UPDATE_RESULT* next = list->First->Next;
        std::free(list->First);
        list->First = next;
    }
    list->Count = 0;
}

// ---- The cloud run's steps ---------------------------------------------------------

// A downloaded ".sig" file goes into the signature folder when the run recorded it;
// the others stay where they are. 0 or 0xC0000001.
int CopySig(const char* path, const char* name, void* context)
{
    UpdateRun* run = runOf(context);
    const std::string base = cutAtDot(name);
    for (std::int32_t i = 0; i < run->fresh->Count; ++i) {
        if (!beginsWith(run->fresh->Entries[i].Name, base))
            continue;
        // The name becomes part of a path in the signature folder, so it is checked before the
        // move.
        if (!IsSafeUpdateName(name) || MoveFile_(path, signaturePath(base.c_str()).c_str()) != ZET_OK)
            return static_cast<int>(ZET_E_FAIL);
        return 0;
    }
    return 0;
}

// Moves whole files only in effect: patchFile builds its output directly in the signature folder,
// while DownloadFile unpacks into the download folder. Failures are ORed together, so the result
// tells that something failed but may blend several codes.
ZETRESULT CopySigs(UpdateRun* run)
{
    struct Walk {
        UpdateRun* run;
        ZETRESULT result;
    } walk{run, ZET_OK};
    FindFiles(
        run->downloadFolder, ".sig",
        [](const char* path, const char* name, void* context) {
            auto* w = static_cast<Walk*>(context);
            w->result |= static_cast<std::uint32_t>(CopySig(path, name, w->run));
            return 1;
        },
        &walk);
    return walk.result;
}

// Hands over one file that this run fetched or patched and notes the answer in both catalogs:
// `fresh` feeds the report, `current` becomes the new local catalog. Files without a matching
// entry, or whose entry was already in force, are passed over with 0.
int SwitchSig(const char* path, const char* name, void* context)
{
    UpdateRun* run = runOf(context);
    const std::string base = cutAtDot(name);
    QIVSIG_LOCAL_ENTRY* fresh = nullptr;
    for (std::int32_t i = 0; i < run->fresh->Count && fresh == nullptr; ++i) {
        if (run->fresh->Entries[i].TypeUpdate != kInForce && beginsWith(run->fresh->Entries[i].Name, base))
            fresh = &run->fresh->Entries[i];
    }
    if (fresh == nullptr || !IsSafeUpdateName(name))
        return 0;
    const std::uint32_t answer
        = handOverSignatureFile(run->instance, path, kTypeBase + static_cast<std::uint32_t>(fresh->SubType));
    // A sub type new to this engine gets an entry here; nullptr means the catalog is full, hence
    // the checks below.
    QIVSIG_LOCAL_ENTRY* current = entryOfSubType(run->current, fresh->SubType, true);
    fresh->Result = answer;
    if (current != nullptr) {
        current->SubType = fresh->SubType;
        current->TypeUpdate = fresh->TypeUpdate;
        current->Result = answer;
    }
    // On refusal the date, hour and name in `current` stay those of the old file, and
    // CommitLocalCatalog later restores the whole installed entry.
    if (answer != 0) {
        RemoveFile(path);
        return static_cast<int>(answer);
    }
    run->tookAny = true;
    if (current != nullptr) {
        // Must run before the name is overwritten below, or the old path is lost. An unchanged
        // name is not listed, since that path now holds the file just accepted.
        if (current->Name[0] != '\0' && std::strcmp(current->Name, fresh->Name) != 0
            && IsSafeUpdateName(current->Name))
            run->superseded.push_back(signaturePath(current->Name));
        std::memcpy(current->Date, fresh->Date, sizeof current->Date);
        std::memcpy(current->Hour, fresh->Hour, sizeof current->Hour);
        std::memcpy(current->Name, fresh->Name, sizeof current->Name);
    }
    return 0;
}

namespace {

// Walks the signature folder with the exclusive update lock; the OR of the answers.
ZETRESULT switchWalk(UpdateRun* run, int (*step)(const char*, const char*, void*))
{
    struct Walk {
        UpdateRun* run;
        int (*step)(const char*, const char*, void*);
        std::uint32_t result;
    } walk{run, step, 0};
    updateLockToExclusive();
    FindFiles(
        CONFIG_Get()->sigsPath, ".sig",
        [](const char* path, const char* name, void* context) {
            auto* w = static_cast<Walk*>(context);
            // A file this walk put out of force stays on disk until the catalog names its
            // successor; it is not handed over again.
            const std::vector<std::string>& superseded = w->run->superseded;
            // Matters when the old file comes later in the walk: after "A2" replaced "A1", the
            // entry names "A2", so SwitchSigFromOutside would take A1.sig for a new file and
            // switch back to it.
            const bool outOfForce = std::find(superseded.begin(), superseded.end(),
                                              signaturePath(cutAtDot(name).c_str()))
                != superseded.end();
            // A step deletes a refused file, so the path is checked again before it is handed
            // over.
            if (exists(path) && !outOfForce)
                w->result |= static_cast<std::uint32_t>(w->step(path, name, w->run));
            return 1;
        },
        &walk);
    updateLockToShared();
    return walk.result;
}

} // namespace

ZETRESULT SwitchSigs(UpdateRun* run)
{
    return switchWalk(run, SwitchSig);
}

// ---- The switch run's steps ---------------------------------------------------------

int CopySigFromOutside(const char* path, const char* name, void* context)
{
    (void)context;
    // A name the signature folder could not hold safely is not copied.
    if (!IsSafeUpdateName(name))
        return static_cast<int>(ZET_E_FAIL);
    const std::string base = cutAtDot(name);
    return static_cast<int>(CopyFile_(path, signaturePath(base.c_str()).c_str()));
}

// One failed copy makes the result nonzero, and UpdateFromOutside then ends the run before the
// switch.
ZETRESULT CopySigsFromOutside(UpdateRun* run, const char* folder)
{
    struct Walk {
        UpdateRun* run;
        std::uint32_t result;
    } walk{run, 0};
    FindFiles(
        folder, ".sig",
        [](const char* path, const char* name, void* context) {
            auto* w = static_cast<Walk*>(context);
            w->result |= static_cast<std::uint32_t>(CopySigFromOutside(path, name, w->run));
            return 1;
        },
        &walk);
    return walk.result;
}

// The outside run has no catalog from the service, so sub type, date and hour are derived from the
// file name and `current` serves for both the report and the commit.
int SwitchSigFromOutside(const char* path, const char* name, void* context)
{
    UpdateRun* run = runOf(context);
    if (!IsSafeUpdateName(name))
        return 0;
    const std::uint32_t type = FindSubType(name);
    const std::string base = cutAtDot(name);
    const auto subType = static_cast<std::int32_t>(type - kTypeBase);
    QIVSIG_LOCAL_ENTRY* entry = entryOfSubType(run->current, subType, false);
    // The catalog already names this file, so it counts as a success without a hand-over. tookAny
    // stays unset, and a run that meets nothing else leaves the local catalog unwritten.
    if (entry != nullptr && base == entry->Name) {
        entry->TypeUpdate = kFromOutside;
        entry->Result = 0;
        return 0;
    }
    const std::uint32_t answer = handOverSignatureFile(run->instance, path, type);
    if (entry == nullptr)
        entry = entryOfSubType(run->current, subType, true);
    // No room for a record: the answer is still returned, and a refused file is still removed.
    if (entry == nullptr) {
        if (answer != 0)
            RemoveFile(path);
        return static_cast<int>(answer);
    }
    entry->SubType = subType;
    entry->TypeUpdate = kFromOutside;
    entry->Result = answer;
    if (answer != 0) {
        RemoveFile(path);
        return static_cast<int>(answer);
    }
    run->tookAny = true;
    GetDateTime(name, entry->Date, entry->Hour);
    // As in SwitchSig, the old name has to be saved before the new one replaces it.
    if (entry->Name[0] != '\0' && base != entry->Name && IsSafeUpdateName(entry->Name))
        run->superseded.push_back(signaturePath(entry->Name));
    std::snprintf(entry->Name, sizeof entry->Name, "%s", base.c_str());
    return 0;
}

ZETRESULT SwitchSigsFromOutside(UpdateRun* run)
{
    return switchWalk(run, SwitchSigFromOutside);
}
