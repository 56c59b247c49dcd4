/*
 * Builds the custom category map from downloaded and local lists and replaces the map in service
 * in one step. Init reads the index saved by an earlier run, sets up the downloader and loads the
 * first map; Start then lets the downloader run. Each downloaded index reaches ProcessContent,
 * whose snapshot or delta processing updates m_currentFiles (path and modification value of each
 * list) and m_changedFiles (lists to apply in this pass). From these it picks a full rebuild, a
 * patched copy or no change, and LoadCache passes the finished map to Publish. Stop must come
 * before the object's members go, as the download thread uses them.
 */
#include "RozIzuCustomManagedCache.h"

#include "Settings.h"
#include "drx/Format.h"
#include "drx/HttpFileAccess.h"
#include "drx/Trace.h"

#include "drx/Thread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <list>
#include <set>
#include <strings.h>

namespace RAVOSDK {

namespace {

// A '#' counts as a comment mark in the first column alone; with a blank before it the line is
// taken as an entry. The empty test comes first because line[0] is read next.
bool IsCommentOrBlank(const std::string& line)
{
    return line.empty() || line[0] == '#' || line == "\r";
}

// Works on its own copy and strips every trailing CR and LF, so "a.txt\r\n" becomes "a.txt" and
// "\r\n" becomes empty.
std::string WithoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

// Copies the values, so local lists can be opened on later passes without the settings object.
// Init calls it with local lists enabled; otherwise the defaults stay and access is false.
void ProxyInfo::Set(const CSettings& settings)
{
    access = settings.m_bProxyAccess;
    authType = settings.m_nProxyAuthType;
    address = settings.m_sProxyAddress;
    port = settings.m_nProxyPort;
    userName = settings.m_sProxyUserName;
    password = settings.m_sProxyPassword;
    userDomain = settings.m_sProxyUserDomain;
}

// The list of current files that SaveIndexFileLocaly writes and Init reads back. CleanCache has to
// keep it, or a restart would begin with no lists.
const char* const CRozIzuCustomManagedCache::GENERAL_CC_CACHE_IDX_NAME = "sys_wide_cc.idx";
// The downloader's copy of the index. It is not in the set CleanCache keeps, so it is gone once a
// pass has ended.
const char* const CRozIzuCustomManagedCache::INDEX_FILE_NAME = "vxengine_custom_cat.index";

// Nothing is loaded here: until Init runs, m_currentFiles is null and there is no downloader.
CRozIzuCustomManagedCache::CRozIzuCustomManagedCache(uint32_t maxEntries, TldSource tldSource)
    : CRozIzuCustomCache(maxEntries + NUM_RESERVED_ENTRIES, std::move(tldSource))
{
}

CRozIzuCustomManagedCache::~CRozIzuCustomManagedCache()
{
    // The downloader's thread calls into this object: it ends first.
    Stop();
    m_changedFiles.clear();
}

// With no validator set every id is refused. Init already loads lists, so a validator set after it
// comes too late for a check made during that load.
bool CRozIzuCustomManagedCache::ValidateCategory(uint16_t id, bool local)
{
    return m_validator && m_validator->ValidateCategory(id, local);
}

void CRozIzuCustomManagedCache::PrintCache(const std::string& fileName)
{
    // The flag is false until Init has checked the folder, so a dump asked for earlier writes
    // nothing.
    if (m_bDataFolderUsable)
        CRozIzuCustomCache::PrintCache(fileName);
}

// The order of the steps matters. The folder check decides whether system-wide lists are on, the
// saved index and the proxy are read before the first load, and the thread is left to Start, so no
// pass can run while the members are still being set.
void CRozIzuCustomManagedCache::Init(const CSettings& settings)
{
    CRozIzuCustomCache::Init(settings);
    m_bDataFolderUsable = EnsurePrivateFolder(m_sDataFolder);
    if (!m_bDataFolderUsable)
        DrxTrace("[CRozIzuCustomManagedCache::Init()] Data folder %s is not a private directory; managed cache off.",
                 m_sDataFolder.c_str());
    // An unset switch counts as on: system-wide lists are off when the setting is explicitly false
    // or the folder was refused.
    const CRozIzuSettings& rozIzu = settings.m_rozIzu;
    // Fallback values. A value set in rozIzu wins: with a refresh interval of 10 there and 60
    // here, the index is fetched every 10 minutes.
    const auto& centre = settings.m_extSettings.m_rozIzu;
    // Without a private folder there is nowhere safe to keep the lists.
    m_bSystemWideEnabled =
        (!rozIzu.m_bCustomCategoriesEnabledSet || rozIzu.m_bCustomCategoriesEnabled) && m_bDataFolderUsable;
    // Depends on the setting alone; a refused data folder does not turn local lists off.
    m_bLocalEnabled = rozIzu.m_bLocalCustomCategoriesEnabled;
    m_nFullRefreshIntervalMins = rozIzu.IsCustomCategoriesFullRefreshIntervalMinsSet()
                                     ? rozIzu.GetCustomCategoriesFullRefreshIntervalMins()
                                     : centre.m_nCustomCategoriesFullRefreshIntervalMins;
    // Created before the branches, so that LoadGeneralCache and CleanCache find an empty list
    // rather than null when system-wide lists are off.
    m_currentFiles = new OrderdFileList();
    if (m_bSystemWideEnabled) {
        std::string indexUrl =
            rozIzu.IsCustomCategoriesUrlSet() ? rozIzu.GetCustomCategoriesUrl() : centre.m_sCustomCategoriesUrl;
        m_sBaseUrl = GetUrlWithoutFileFromUrl(indexUrl);
        if (m_sBaseUrl.empty())
            DrxTrace("[CRozIzuCustomManagedCache::Init()] Illegal Custom Category URL [%s]", indexUrl.c_str());
        // Must precede LoadCache(true) below: the lists fetched by an earlier run then answer
        // lookups before the first download.
        LoadLocalySavedIndexFile(m_sDataFolder + GENERAL_CC_CACHE_IDX_NAME);
        int64_t refreshMins = rozIzu.IsCustomCategoriesRefreshIntervalMinsSet()
                                  ? rozIzu.GetCustomCategoriesRefreshIntervalMins()
                                  : centre.m_nCustomCategoriesRefreshIntervalMins;
        // The index travels as plain text; the lists it names are gzip'ed.
        m_downloader = new CStaticRecurrentDownloader(settings, this, indexUrl, m_sDataFolder + INDEX_FILE_NAME,
                                                      "ccindex", "", true, false, false, false,
                                                      static_cast<drx::http::DRXHttpClient::NaviGateMethodType>(1));
        // Minutes become seconds, so 15 gives 900. A negative setting is raised to 0 while still
        // signed; converted directly, -1 would turn into a huge period.
        m_downloader->SetPeriod(static_cast<uint64_t>(std::max<int64_t>(refreshMins, 0)) * 60u);
        // The index copy and the lists are written there only while the
        // folder is still private.
        std::string folder = m_sDataFolder;
        // The lambda holds its own copy of the path, so the check does not reach into this object
        // from the download thread.
        m_downloader->SetFolderCheck([folder] { return EnsurePrivateFolder(folder); });
        m_sUrlFilesMode = rozIzu.IsCustomCategoriesUrlFilesModeSet() ? rozIzu.GetCustomCategoriesUrlFilesMode()
                                                                     : centre.m_sCustomCategoriesUrlFilesMode;
    }
    if (m_bLocalEnabled) {
        // Both values are needed by LoadCache(true) below, which opens the local index with them.
        m_proxy.Set(settings);
        m_sLocalIndexUri = rozIzu.m_sLocalCustomCategoriesUri;
    }
    // Runs with both sources off as well, so that a map, if one without list entries, is in
    // service after Init.
    LoadCache(true);
    PrintCache();
    DrxTrace("[CRozIzuCustomCache::Init()] RozIzu Custom Categories cache initialized");
}

// Does nothing when Init created no downloader, or after Stop.
void CRozIzuCustomManagedCache::Start()
{
    if (m_downloader)
        m_downloader->StartThread();
}

// A second call, such as the destructor's after a caller's, finds no downloader and does nothing.
// It must not come from the download thread, which would then wait for itself.
void CRozIzuCustomManagedCache::Stop()
{
    // The downloader's destructor cancels its thread and waits for it.
    m_downloader.reset();
}

// Case is ignored, so "snapshot" matches too. Any other value, a misspelt or empty one included,
// selects delta mode.
bool CRozIzuCustomManagedCache::IsSnapshotMode() const
{
    return ::strcasecmp(m_sUrlFilesMode.c_str(), "SNAPSHOT") == 0;
}

// The map must be complete when it gets here: once installed it is read by lookups without a lock,
// so later changes have to go to a new map.
void CRozIzuCustomManagedCache::Publish(const CRefCount<CustomMap>& map)
{
    Install(map);
    m_nCacheSize = map->GetCount();
    m_bLoaded = true;
}

bool CRozIzuCustomManagedCache::ReadTextLine(FILE* stream, std::string& line)
{
    line.clear();
    // An int, since EOF has to stay distinct from a byte of value 0xFF.
    int c;
    // Tells an empty line from the end: "a\n\nb" gives "a", "", "b" and then false.
    bool any = false;
    while ((c = std::getc(stream)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    // Takes one carriage return, so "a\r\n" reads as "a" while "a\r\r\n" keeps one.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

// One pass has two halves: bring the files on disk in line with the index, then decide how much of
// the map to rebuild. A failure in the first half still lets the second react to changed local
// lists. The result reports the first half alone.
bool CRozIzuCustomManagedCache::ProcessContent(drx::CFile& index, bool)
{
    m_changedFiles.clear();
    auto now = std::chrono::steady_clock::now();
    // Measured on the steady clock, so setting the system time has no effect. An interval of 1440
    // minutes is 86,400,000 ms and must be exceeded, not just reached. The count starts at
    // construction, so the first pass normally keeps the values read from the saved index.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - m_fullRefreshTime).count() >
        m_nFullRefreshIntervalMins * 60000) {
        // With nothing recorded every listed file is fetched again.
        m_currentFiles = new OrderdFileList();
        m_fullRefreshTime = now;
    }
    // Set by delta mode alone; snapshot mode rebuilds in full on any change and does not need it.
    bool snapshotChanged = false;
    bool ok = IsSnapshotMode() ? ProcessContentSnapshotMode(index, false)
                               : ProcessContentDeltaMode(index, snapshotChanged, false);
    if (ok) {
        // Written after a complete pass only, so a failed one leaves the previous saved index on
        // disk.
        SaveIndexFileLocaly(m_sDataFolder + GENERAL_CC_CACHE_IDX_NAME);
        DrxTrace("[CRozIzuCustomManagedCache::ProcessContent()] Successfully downloaded system wide custom "
                 "categories files.");
    } else {
        DrxTrace("[CRozIzuCustomManagedCache::ProcessContent()] Error occurred while downloading system wide custom "
                 "categories files. System wide custom categories will not be updated.");
        // With no changed files left, the choice below sees no system-wide update, and a partly
        // fetched set does not reach the map.
        m_changedFiles.clear();
        snapshotChanged = false;
    }
    drx::ProcessCurrentThreadAPC();
    bool snapshot = IsSnapshotMode();
    // The order of the tests matters. IsLocalCCChanged moves m_nLocalLastModified forward when it
    // answers true, so a rebuild must follow or the change would go unnoticed from then on. This
    // first branch can skip that call because a full load reads the local lists and updates the
    // time itself.
    if (snapshot && !m_changedFiles.empty()) {
        DrxTrace("[CRozIzuCustomManagedCache::ProcessContent()] Working in snapshot mode and changes found. "
                 "Refreshing the custom category whole cache.");
        LoadCache(true);
    } else if (IsLocalCCChanged(m_nLocalLastModified)) {
        DrxTrace("[CRozIzuCustomManagedCache::ProcessContent()] Local files changed. Refreshing the whole custom "
                 "category cache.");
        LoadCache(true);
    } else if (snapshot || m_changedFiles.empty()) {
        DrxTrace("[CRozIzuCustomManagedCache::ProcessContent()] No update for custom category was found.");
    } else if (snapshotChanged) {
        DrxTrace("[CRozIzuCustomManagedCache::ProcessContent()] Working in delta mode, changes found and snapshot "
                 "changed. Refreshing the whole custom category cache.");
        // A patch cannot take back entries that the old snapshot held and the new one lacks, so
        // everything is applied again from an empty map.
        LoadCache(true);
    } else {
        DrxTrace("[CRozIzuCustomManagedCache::ProcessContent()] Working in delta mode and changes found. Updating "
                 "existent custom category cache.");
        LoadCache(false);
    }
    PrintCache();
    // The index is fetched in full every period, so this runs every period.
    if (m_downloader)
        m_downloader->ForgetLastModified();
    // Comes after the load, which may have dropped unreadable lists from m_currentFiles; their
    // files are then no longer kept.
    CleanCache();
    m_changedFiles.clear();
    return ok;
}

// Both ways fill a map that no lookup can see yet and publish it at the end. A full load starts
// empty and reads every list; a partial one copies the current map and applies m_changedFiles to
// the copy.
void CRozIzuCustomManagedCache::LoadCache(bool full)
{
    CRefCount<CustomMap> map;
    if (full) {
        map = CreateNewCache(GetCapacity());
        LoadGeneralCache(*map);
        if (m_bLocalEnabled) {
            std::string error;
            // A failure stops the local part alone: what was applied so far stays in the map,
            // which is published all the same.
            LoadLocalCache(*map, nullptr, &m_nLocalLastModified, error);
        }
    } else {
        CRefCount<CustomMap> current;
        GetCurrent(current);
        // Takes the bucket count of the map in service, at least 1. With none in service the
        // changes go into an empty one-bucket map.
        map = new CustomMap(current ? std::max<uint32_t>(current->GetBucketCount(), 1) : 1);
        if (current) {
            uint32_t copied = 0;
            current->_copyListTo(*map, copied);
            // Copies share their rule sets with the map in service, which
            // lookups read without a lock.
            std::list<CUrlCatParent*> entries;
            size_t count = 0;
            map->GetAllCache(entries, count);
            // Entries without rules need nothing more. For the others, a delta line that deletes a
            // rule would otherwise also delete it from the map lookups are reading.
            for (CUrlCatParent* entry : entries)
                if (entry->HaveRules())
                    if (auto* rules = dynamic_cast<CUrlCatRules*>(entry))
                        rules->DetachRuleInstance();
        }
        // Must follow the detaching above. Local lists are not read again, since the copy already
        // holds their entries.
        UpdateCache(*map);
    }
    Publish(map);
}

// The order of paths counts, as a later file can delete what an earlier one added. A bad line is
// traced and skipped, and an unreadable file does not stop the ones after it. The argument who
// appears in the traces alone.
std::vector<std::string> CRozIzuCustomManagedCache::ApplyListFiles(CustomMap& map,
                                                                   const std::vector<std::string>& paths,
                                                                   const char* who)
{
    std::vector<std::string> unreadable;
    for (const std::string& path : paths) {
        drx::ProcessCurrentThreadAPC();
        drx::CFile file;
        if (!file.OpenNoFollow(path)) {
            DrxTrace("[CRozIzuCustomCache::%s()] Exception caught while processing file %s", who, path.c_str());
            unreadable.push_back(path);
            continue;
        }
        std::string line;
        while (ReadTextLine(file.GetStream(), line)) {
            drx::ProcessCurrentThreadAPC();
            if (line.empty())
                continue;
            std::string error;
            // The false marks a system-wide line; LoadLocalCache passes true.
            if (!ProcessUrlLine(map, line, false, error))
                DrxTrace("[CRozIzuCustomCache::%s()] Error processing line in file %s. Error: %s", who, path.c_str(),
                         error.c_str());
        }
        // getc returns EOF for a read error as well as for the end, so the two are told apart
        // here. Lines read before the error stay applied.
        if (std::ferror(file.GetStream())) {
            DrxTrace("[CRozIzuCustomCache::%s()] Exception caught while processing file %s", who, path.c_str());
            unreadable.push_back(path);
        }
        file.Close();
    }
    return unreadable;
}

bool CRozIzuCustomManagedCache::LoadGeneralCache(CustomMap& map)
{
    if (!m_bSystemWideEnabled) {
        DrxTrace("[CRozIzuCustomManagedCache::LoadGeneralCache()] System wide custom categories disabled.");
        return true;
    }
    DrxTrace("[CRozIzuCustomManagedCache::LoadGeneralCache()] Loading system wide custom categories.");
    // The loop runs over the returned vector, so removing from m_currentFiles does not disturb it.
    // A removed list has no recorded value left for the next pass to rely on.
    for (const std::string& path : ApplyListFiles(map, m_currentFiles->Paths(), "LoadCache"))
        m_currentFiles->remove(path);
    DrxTrace("[CRozIzuCustomManagedCache::LoadGeneralCache()] Successfully loaded system wide custom categories.");
    return true;
}

// Applies m_changedFiles alone, so the map passed in must already hold the lists of earlier
// passes.
bool CRozIzuCustomManagedCache::UpdateCache(CustomMap& map)
{
    if (!m_bSystemWideEnabled) {
        DrxTrace("[CRozIzuCustomManagedCache::UpdateCache()] System wide custom categories disabled.");
        return true;
    }
    DrxTrace("[CRozIzuCustomManagedCache::UpdateCache()] Updating system wide custom categories.");
    for (const std::string& path : ApplyListFiles(map, m_changedFiles, "UpdateCache"))
        m_currentFiles->remove(path);
    DrxTrace("[CRozIzuCustomManagedCache::UpdateCache()] Successfully updated system wide custom categories.");
    return true;
}

// Writes one "value:path" line for each list, in list order. An empty list gives an empty file,
// and before Init there is no list and the result is false.
bool CRozIzuCustomManagedCache::SaveIndexFileLocaly(const std::string& path)
{
    if (!m_currentFiles)
        return false;
    std::string text;
    // The number goes first so that the reader can split at the first colon, even if the path
    // contains one.
    for (const std::string& file : m_currentFiles->Paths())
        text += std::to_string(m_currentFiles->ValueOf(file)) + ":" + file + "\n";
    if (!WritePrivateFile(path, text.data(), text.size())) {
        DrxTrace("[CRozIzuCustomManagedCache::SaveIndexFileLocaly()] Exception caught, cannot open file %s for "
                 "writing",
                 path.c_str());
        return false;
    }
    return true;
}

// All or nothing: one bad line drops the entries read before it as well, and the lists are then
// treated as not yet fetched.
bool CRozIzuCustomManagedCache::LoadLocalySavedIndexFile(const std::string& path)
{
    // Replaced before the file is opened, so a failure leaves an empty list and not a stale one.
    m_currentFiles = new OrderdFileList();
    drx::CFile file;
    if (!file.OpenNoFollow(path)) {
        DrxTrace("[CRozIzuCustomManagedCache::LoadLocalySavedIndexFile()] Failed to open locally saved index file: %s",
                 path.c_str());
        return false;
    }
    std::string line;
    while (ReadTextLine(file.GetStream(), line)) {
        if (line.empty())
            continue;
        size_t colon = line.find(':');
        // Both a missing colon and text that is no number give 0, which is refused below.
        long long value = colon == std::string::npos ? 0 : std::strtoll(line.substr(0, colon).c_str(), nullptr, 10);
        // The prefix test below has to come first, as substr throws when its start lies past the
        // end. For the folder "/t/d/", "/t/d/a.txt" passes and "/t/d/sub/a.txt" does not.
        std::string listPath = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        // A saved path outside the data folder is no copy of ours.
        bool ours = listPath.rfind(m_sDataFolder, 0) == 0 &&
                    IsSafeLocalName(listPath.substr(m_sDataFolder.size())) &&
                    listPath.find('/', m_sDataFolder.size()) == std::string::npos;
        // A 0 is also what gets saved for a server that sends no modification time, so after a
        // restart such lists are out of service until the next pass.
        if (value == 0 || !ours) {
            m_currentFiles = new OrderdFileList();
            DrxTrace("[CRozIzuCustomManagedCache::LoadLocalySavedIndexFile()] Corrupted locally saved index file: %s",
                     path.c_str());
            file.Close();
            return false;
        }
        m_currentFiles->Record(listPath, value);
    }
    file.Close();
    DrxTrace("[CRozIzuCustomManagedCache::LoadLocalySavedIndexFile()] Successfully loaded locally saved index file %s",
             path.c_str());
    return true;
}

void CRozIzuCustomManagedCache::CleanCache()
{
    DrxTrace("[CRozIzuCustomCache::CleanCache()] Cleaning persistent cache");
    std::set<std::string> keep{GENERAL_CC_CACHE_IDX_NAME};
    // The clean-up compares bare names, so "/t/d/a.txt" is kept as "a.txt".
    for (const std::string& path : m_currentFiles->Paths())
        keep.insert(path.substr(path.rfind('/') + 1));
    if (!GetDebugDumpFileName().empty())
        keep.insert(GetDebugDumpFileName());
    drx::ProcessCurrentThreadAPC();
    // The time passed in is the limit: files modified after it are left alone. The callback runs
    // during the removal, so a long clean-up does not hold up this thread's queued calls.
    if (!RemoveFilesExcept(m_sDataFolder, keep, FileClockNow(), [] { drx::ProcessCurrentThreadAPC(); }))
        DrxTrace("[CRozIzuCustomCache::CleanCache()] Data folder %s is not a private directory; not cleaned.",
                 m_sDataFolder.c_str());
}

// Accepts an absolute path, a file URI or an http URI, compared with case, so "HTTP:" and "https:"
// are refused like a relative path. A refusal returns null and sets error. Opening is left to the
// caller.
CRefCount<drx::IFileAccess> CRozIzuCustomManagedCache::CreateFileAccess(const std::string& uri, const ProxyInfo& proxy,
                                                                        const std::string& folder, std::string& error)
{
    size_t colon = uri.find(':');
    bool absolute = !uri.empty() && uri[0] == '/';
    if (colon == std::string::npos && !absolute) {
        DrxTrace("[CRozIzuCustomManagedCache::CreateFileAccess()] Cannot parse local custom categories URI %s",
                 uri.c_str());
        error = drx::DRXSPrintf("Illegal URI [%s]", uri.c_str());
        return {};
    }
    std::string scheme = absolute ? "file" : uri.substr(0, colon);
    if (scheme == "file") {
        std::string path = absolute ? uri : uri.substr(std::min(uri.size(), colon + 3));
        return CRefCount<drx::IFileAccess>(new drx::CLocalFileAccess(path));
    }
    if (scheme == "http") {
        if (proxy.access)
            return CRefCount<drx::IFileAccess>(new drx::CHttpFileAccess(
                uri, folder, static_cast<drx::http::DRXHttpClient::HttpPxyAuthType>(proxy.authType),
                drx::http::ProxyConfig{proxy.address, proxy.port, proxy.userName, proxy.password, proxy.userDomain}));
        return CRefCount<drx::IFileAccess>(new drx::CHttpFileAccess(uri, folder));
    }
    DrxTrace("[CRozIzuCustomManagedCache::CreateFileAccess()] unsupported protocol scheme [%s] in URI [%s]",
             scheme.c_str(), uri.c_str());
    error = drx::DRXSPrintf("Unsupported protocol scheme [%s] in URI [%s]", scheme.c_str(), uri.c_str());
    return {};
}

// A file that cannot be opened ends the load with false; a bad line also makes the result false,
// but reading goes on. Either way, entries applied earlier stay in the map, so the caller decides
// whether to use it.
bool CRozIzuCustomManagedCache::LoadLocalCache(CustomMap& map, const char* indexUri, int64_t* lastModified,
                                               std::string& error)
{
    // Null means the configured index; another URI can be checked without changing the settings.
    std::string index = indexUri ? indexUri : m_sLocalIndexUri;
    DrxTrace("[CRozIzuCustomManagedCache::LoadLocalCache()] Loading local custom categories.");
    CRefCount<drx::IFileAccess> indexFile = CreateFileAccess(index, error);
    if (!indexFile || !indexFile->Open(false, false)) {
        DrxTrace("[CRozIzuCustomManagedCache::LoadLocalCache()] Cannot access local custom categories index file %s.",
                 index.c_str());
        error = drx::DRXSPrintf("Cannot access local custom categories index file [%s]. %s", index.c_str(),
                                error.c_str());
        return false;
    }
    // Ends up as the newest time among the index and its lists. It can move forward only, and a
    // null pointer skips the tracking.
    if (lastModified && indexFile->GetLastModified() > *lastModified)
        *lastModified = indexFile->GetLastModified();
    bool ok = true;
    std::string entry;
    while (indexFile->ReadLine(entry)) {
        std::string listUri = WithoutLineEnd(entry);
        if (IsCommentOrBlank(listUri))
            continue;
        CRefCount<drx::IFileAccess> list = CreateFileAccess(listUri, error);
        if (!list || !list->Open(false, false)) {
            DrxTrace("[CRozIzuCustomManagedCache::LoadLocalCache()] Cannot access one of local custom categories URL "
                     "files %s.",
                     listUri.c_str());
            indexFile->Close();
            error = drx::DRXSPrintf("Cannot access one of local custom categories URL files [%s]. %s", listUri.c_str(),
                                    error.c_str());
            return false;
        }
        if (lastModified && list->GetLastModified() > *lastModified)
            *lastModified = list->GetLastModified();
        std::string line;
        // Lines starting with '#' are not filtered here, unlike those of the index; they go to
        // ProcessUrlLine as they are.
        while (list->ReadLine(line)) {
            std::string lineError;
            std::string text = WithoutLineEnd(line);
            if (text.empty())
                continue;
            if (!ProcessUrlLine(map, text, true, lineError)) {
                DrxTrace("[CRozIzuCustomCache::LoadLocalCache()] Error processing line [%s] in file [%s]. %s",
                         text.c_str(), listUri.c_str(), lineError.c_str());
                // Overwritten for each bad line, so the caller sees the last one; the trace holds
                // them all.
                error = drx::DRXSPrintf("In file [%s]. %s ", listUri.c_str(), lineError.c_str());
                ok = false;
            }
        }
        list->Close();
    }
    indexFile->Close();
    DrxTrace("[CRozIzuCustomManagedCache::LoadLocalCache()] Successfully loaded local custom categories. Index file: "
             "[%s]",
             index.c_str());
    return ok;
}

bool CRozIzuCustomManagedCache::LoadLocalCache(const char* indexUri, bool apply, std::string& error)
{
    // No change counts as success, and error is left as it was.
    if (apply && !IsLocalCCChanged(m_nLocalLastModified))
        return true;
    CRefCount<CustomMap> map = CreateNewCache(GetCapacity());
    // No time is passed: with apply, IsLocalCCChanged has already moved it forward, and a mere
    // check must leave it alone.
    bool ok = LoadLocalCache(*map, indexUri, nullptr, error);
    if (apply)
        Publish(map);
    return ok;
}

// Compares the newest modification time of the index and its lists with the stored one. With 100
// stored and files at 90, 120 and 80 it stores 120 and returns true; the next call returns false.
// A caller that gets true therefore has to reload.
bool CRozIzuCustomManagedCache::IsLocalCCChanged(int64_t& lastModified)
{
    if (!m_bLocalEnabled)
        return false;
    std::string error;
    CRefCount<drx::IFileAccess> indexFile = CreateFileAccess(m_sLocalIndexUri, error);
    if (!indexFile || !indexFile->Open(false, false)) {
        DrxTrace("[CRozIzuCustomCache::IsLocalCCChanged()] Cannot open Local Custom Categories index file [%s].",
                 m_sLocalIndexUri.c_str());
        return false;
    }
    // Starting from the stored value means that older files cannot move the time back.
    int64_t candidate = std::max(lastModified, indexFile->GetLastModified());
    std::string entry;
    while (indexFile->ReadLine(entry)) {
        std::string listUri = WithoutLineEnd(entry);
        if (IsCommentOrBlank(listUri))
            continue;
        CRefCount<drx::IFileAccess> list = CreateFileAccess(listUri, error);
        // A list that cannot be opened adds no time and does not end the check.
        if (list && list->Open(false, false)) {
            candidate = std::max(candidate, list->GetLastModified());
            list->Close();
        } else {
            DrxTrace("[CRozIzuCustomCache::IsLocalCCChanged()] Cannot open of Local Custom Categories URL files [%s].",
                     listUri.c_str());
        }
    }
    indexFile->Close();
    if (candidate > lastModified) {
        lastModified = candidate;
        return true;
    }
    return false;
}

} // namespace RAVOSDK
