// The two signature update runs behind Qivapi_SetConfigClid. The process-wide state
// (catalog, force flag, signature folder) has no lock of its own, so runs are
// serialised: a second run waits for the first.
#include "SignatureUpdate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace {

constexpr std::uint32_t kPatched = 2;
constexpr std::uint32_t kWhole = 3;
constexpr std::uint32_t kInForce = 1;

std::uint32_t g_forceFullDownload = 0;

std::mutex& runLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Under the run lock. One session for every run, so that a run's first request resumes the
// TLS session and reuses the authorities the last run parsed.
HttpSession& runSession()
{
    static auto* session = new HttpSession(nullptr);
    return *session;
}

// The running result of one catalog file; kInForce leaves it unchanged.
struct FileOutcome {
    ZETRESULT result;
    std::uint32_t typeUpdate;
};

const QIVSIG_LOCAL_ENTRY* currentEntry(const UpdateRun* run, std::int32_t subType)
{
    for (std::int32_t i = 0; i < run->current->Count; ++i) {
        if (run->current->Entries[i].SubType == subType)
            return &run->current->Entries[i];
    }
    return nullptr;
}

FileOutcome patchFile(UpdateRun* run, const QIVSIG_CATALOG_FILE& file, const QIVSIG_CATALOG_PATCH& patch,
                      const QIVSIG_LOCAL_ENTRY& entry)
{
    ZETRESULT r = DownloadFile(run, patch.PatchUrl, patch.PatchName, patch.PatchMd5, 0);
    if (r != ZET_OK)
        return {r, kPatched};
    const std::string folder = CONFIG_Get()->sigsPath;
    const std::string oldFile = folder + "/" + entry.Name + ".sig";
    const std::string newFile = folder + "/" + file.BaseName + ".sig";
    char patchPath[QIVAPI_PATH_SIZE + 1];
    if (!IsSafeUpdateName(entry.Name) || !IsSafeUpdateName(file.BaseName) || newFile.size() > QIVAPI_PATH_SIZE
        || !joinPath(patchPath, run->downloadFolder, patch.PatchName))
        return {ZET_E_FAIL, kPatched};
    if (ApplyPatch(oldFile.c_str(), newFile.c_str(), patchPath) != ZET_OK)
        return {ZET_E_FAIL, kPatched};
    // The patch program makes its output with its own mode; signature files are root's alone.
    ::chmod(newFile.c_str(), 0600);
    if (CheckMD5File(run->instance, newFile.c_str(), file.Md5)) {
        RemoveFile(patchPath);
        return {ZET_OK, kPatched};
    }
    RemoveFile(newFile.c_str());
    return {ZET_E_FAIL, kPatched};
}

FileOutcome bringUpToDate(UpdateRun* run, const QIVSIG_CATALOG_FILE& file)
{
    if (run->forceFullDownload == 0 && run->current->Loaded != 0) {
        const QIVSIG_LOCAL_ENTRY* entry = currentEntry(run, file.SubType);
        if (entry != nullptr && std::strcmp(entry->Date, file.Date) == 0 && std::strcmp(entry->Hour, file.Hour) == 0)
            return {ZET_OK, kInForce};
        for (std::int32_t p = 0; entry != nullptr && p < file.PatchCount; ++p) {
            if (std::strcmp(file.Patches[p].Date, entry->Date) == 0)
                return patchFile(run, file, file.Patches[p], *entry);
        }
    }
    return {DownloadFile(run, file.Url, file.FileName, file.Md5, 1), kWhole};
}

// A run that took no file leaves the local catalog byte for byte: a failed or refused
// update must not cost the record of the set in force.
ZETRESULT finish(UpdateRun* run, ZETRESULT result, const QIVSIG_LOCAL_CATALOG* reported,
                 QIVAPI_UPDATE_RESULT_LIST* list)
{
    UpdateResult(list, reported);
    CommitLocalCatalog(run);
    return result;
}

// The local catalog as the run starts; its newest stamp goes into the catalog query.
void readInstalled(UpdateRun* run)
{
    ReadLocalCatalog(run->current);
    if (run->installed != nullptr)
        *run->installed = *run->current;
}

ZETRESULT afterSwitch(UpdateRun* run, ZETRESULT switched)
{
    if (switched != ZET_OK)
        return switched;
    zetas().AVS_ResetCache(run->instance->analysisSystem);
    return ZET_OK;
}

} // namespace

ZETRESULT Update(UpdateRun* run, QIVAPI_UPDATE_RESULT_LIST* list)
{
    *run->current = QIVSIG_LOCAL_CATALOG{};
    *run->fresh = QIVSIG_LOCAL_CATALOG{};
    g_forceFullDownload = run->record->ForceFullDownload;
    run->forceFullDownload = g_forceFullDownload;
    readInstalled(run);
    const ZETRESULT downloaded = DownloadCatalog(run);
    if (downloaded != ZET_OK)
        return finish(run,
                      downloaded == QIVAPI_E_HTTP_FAILED || downloaded == ZET_E_INVALID_STATE
                              || downloaded == ZET_E_DISK_FULL
                          ? downloaded
                          : ZET_E_FAIL,
                      run->fresh, list);
    ZETRESULT running = ZET_OK;
    const QIVSIG_CATALOG* catalog = processCatalog();
    for (std::int32_t i = 0; i < catalog->Count; ++i) {
        const FileOutcome outcome = bringUpToDate(run, catalog->Files[i]);
        if (outcome.typeUpdate != kInForce)
            running = outcome.result;
        if (outcome.result == ZET_OK)
            UpdateCurrentCatalog(run->fresh, i, outcome.typeUpdate);
    }
    if (running != ZET_OK)
        return finish(run, running, run->fresh, list);
    if (const ZETRESULT copied = CopySigs(run); copied != ZET_OK)
        return finish(run, copied, run->fresh, list);
    return finish(run, afterSwitch(run, SwitchSigs(run)), run->fresh, list);
}

ZETRESULT UpdateFromOutside(UpdateRun* run, const char* folder, QIVAPI_UPDATE_RESULT_LIST* list)
{
    *run->current = QIVSIG_LOCAL_CATALOG{};
    readInstalled(run);
    if (const ZETRESULT copied = CopySigsFromOutside(run, folder); copied != ZET_OK)
        return finish(run, copied, run->current, list);
    return finish(run, afterSwitch(run, SwitchSigsFromOutside(run)), run->current, list);
}

SignatureRunGuard::SignatureRunGuard()
{
    runLock().lock();
}

SignatureRunGuard::~SignatureRunGuard()
{
    runLock().unlock();
}

ZETRESULT runSignatureUpdate(QivapiInstance* instance, std::uint32_t kind, const INFO_UPDATE_QIVSIG* record,
                             QIVAPI_UPDATE_RESULT_LIST* list)
{
    auto* catalogs = static_cast<QIVSIG_LOCAL_CATALOG*>(std::calloc(3, sizeof(QIVSIG_LOCAL_CATALOG)));
    if (catalogs == nullptr)
        return ZET_E_NO_MEMORY;
    UpdateRun run{};
    run.instance = instance;
    run.record = record;
    run.current = &catalogs[0];
    run.fresh = &catalogs[1];
    run.installed = &catalogs[2];
    ZETRESULT result = ZET_E_FAIL;
    const std::size_t length = ::strnlen(record->DestinationPath, QIVAPI_PATH_SIZE);
    // A folder that leaves no room for a file name fails the run, as a cut path would
    // land files elsewhere.
    if (length > 0 && length < QIVAPI_PATH_SIZE) {
        std::snprintf(run.downloadFolder, sizeof run.downloadFolder, "%.*s%s", static_cast<int>(length),
                      record->DestinationPath, record->DestinationPath[length - 1] == '/' ? "" : "/");
        HttpSession& http = runSession();
        http.refresh(run.downloadFolder);
        run.http = &http;
        result = kind == QIVAPI_CLID_UPDATE_QIVSIG ? Update(&run, list)
                                                   : UpdateFromOutside(&run, run.downloadFolder, list);
    }
    std::free(catalogs);
    return result;
}
