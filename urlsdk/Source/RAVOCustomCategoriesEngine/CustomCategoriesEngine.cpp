/*
 * Builds and serves the custom-category half of classification. EnsureInit fetches the replacement
 * kit and the local definition file, each parsed by LoadUrlCatListFromBuffer into a category list,
 * and then starts the managed cache. The cache holds this engine as its validator, so
 * ValidateCategory decides from those two lists which ids exist. CustomClassifyUrl queries the
 * cache, turns what it finds into a result and keeps the counters. Definitions have to be in place
 * before the cache starts, and Stop takes the parts down in a fixed order.
 */
#include "CustomCategoriesEngine.h"

#include "RozIzuTldServiceProvider.h"
#include "Settings.h"
#include "drx/Format.h"
#include "drx/IniFile.h"
#include "drx/Trace.h"
#include "drx/UrlParser.h"

#include <chrono>
#include <cstdlib>

namespace RAVOSDK {

namespace {

constexpr const char* kFile = "CustomCategoriesEngine.cpp";

// A steady clock, so a change of the wall time between two readings cannot make the unsigned
// difference wrap.
uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Asks the provider anew on each call instead of keeping a service. The managed cache receives
// this function itself, not one service, as its source.
CRefCount<CEffectiveTldService> CurrentTld()
{
    CRefCount<CEffectiveTldService> tld;
    CRozIzuTldServiceProvider::getInstance()->GetService(tld);
    return tld;
}

} // namespace

CCustomCategoriesEngine::~CCustomCategoriesEngine()
{
    // Member destruction alone would run in reverse order of declaration and destroy m_kitProc and
    // m_systemDefinitions while m_kitDownloader still exists. Stop ends the downloader first.
    Stop();
}

void CCustomCategoriesEngine::EnsureInit(const CPtr<CSession>& session)
{
    // Checked without the lock for the usual case, then again under it, because another thread may
    // have finished the work while this one waited. When both the local and the system side are
    // off, the flag stays false and each call goes through the body again.
    if (m_bInitialized)
        return;
    drx::DRXScopedLock lock(m_lock);
    if (m_bInitialized)
        return;
    CRozIzuTldServiceProvider::getInstance()->EnsureInit(session);
    const CSettings& settings = *session->GetSettings();
    const CRozIzuSettings& rozIzu = settings.m_rozIzu;
    m_nLocalLow = rozIzu.m_nLocalCustomCategoriesRangeLow;
    m_nLocalHigh = rozIzu.m_nLocalCustomCategoriesRangeHigh;
    // An unset option counts as enabled; only an explicit false turns the system-wide side off.
    bool enabled = !rozIzu.m_bCustomCategoriesEnabledSet || rozIzu.m_bCustomCategoriesEnabled;
    if (enabled) {
        const auto& centre = settings.m_extSettings.m_rozIzu;
        // For both the interval and the URL, a value set in the session's own settings wins over
        // the one in m_extSettings.
        m_nKitRefreshMins = rozIzu.IsCustomCategoriesReplKitRefreshIntervalMinsSet()
                                ? static_cast<int32_t>(rozIzu.GetCustomCategoriesReplKitRefreshIntervalMins())
                                : centre.m_nCustomCategoriesReplKitRefreshIntervalMins;
        std::string kitUrl = rozIzu.IsCustomCategoriesReplKitUrlSet() ? rozIzu.GetCustomCategoriesReplKitUrl()
                                                                      : centre.m_sCustomCategoriesReplKitUrl;
        if (!kitUrl.empty()) {
            // The processor keeps a reference to m_systemDefinitions and the downloader gets a raw
            // pointer to the processor, so each must outlive the one that uses it.
            m_kitProc = new ReplKitProc(m_systemDefinitions);
            m_kitDownloader = new CStaticRecurrentDownloader(
                settings, m_kitProc.get(), kitUrl, settings.m_sTempDir + "vxengine_custom_cat_repl_kit.ini", "ini", "",
                true, false, true, false, static_cast<drx::http::DRXHttpClient::NaviGateMethodType>(1));
            // Minutes to seconds: the default of 1440 becomes 86400. Widening before the
            // multiplication keeps a large interval from overflowing 32 bits.
            m_kitDownloader->SetPeriod(static_cast<uint64_t>(m_nKitRefreshMins) * 60u);
            // The first kit is in place before any list line is validated.
            m_kitDownloader->DownloadNow();
            m_kitDownloader->StartThread();
        } else {
            DrxTrace("[%s:%d] [CCustomCategoriesEngine::EnsureInit()] Custom categories replacement kit not "
                     "configured.",
                     kFile, __LINE__);
        }
    }
    // The result and the error text are dropped on purpose of continuing: a missing file leaves
    // m_localDefinitions empty, and ValidateCategory then refuses each local id.
    if (rozIzu.m_bLocalCustomCategoriesEnabled) {
        std::string error;
        LoadLocalCustomCategoriesDefFile(settings, rozIzu.m_sLocalCustomCategoriesDefinitionFileUri, true, error);
    }
    if (rozIzu.m_bLocalCustomCategoriesEnabled || enabled) {
        m_managedCache = new CRozIzuCustomManagedCache(rozIzu.m_nCustomCategoriesCacheMaxEntries, CurrentTld);
        // The validator is set before Init and Start, so it is there when the cache begins to load
        // lines.
        m_managedCache->SetCategoryValidator(this);
        m_managedCache->Init(settings);
        m_managedCache->Start();
        // Set last, so a thread that passes the unlocked check above finds m_managedCache already
        // assigned.
        m_bInitialized = true;
    }
    DrxTrace("[%s:%d] [CCustomCategoriesEngine::EnsureInit()] CustomCategoriesEngine initialized", kFile, __LINE__);
}

// The local range splits the ids between the two lists. With the range 1 to 1000, id 7 passes only
// as local and id 2000 only as system-wide, and each must also be defined in its own list. Without
// a loaded list nothing passes.
bool CCustomCategoriesEngine::ValidateCategory(uint16_t id, bool local)
{
    bool inLocalRange = id >= m_nLocalLow && id <= m_nLocalHigh;
    CRefCount<CUrlCatList> definitions;
    if (local) {
        if (!inLocalRange)
            return false;
        m_localDefinitions.Get(definitions);
    } else {
        if (inLocalRange)
            return false;
        m_systemDefinitions.Get(definitions);
    }
    return id != 0 && definitions && definitions->Get(id) != nullptr;
}

bool CCustomCategoriesEngine::LoadUrlCatListFromBuffer(const char* bytes, size_t length, CUrlCatList& list,
                                                       std::string& error)
{
    drx::CIniFile ini;
    ini.ParseText(std::string(bytes, length));
    int32_t position = 0;
    for (const auto& [name, section] : ini.GetSections()) {
        UrlCatDesc_tag entry;
        // atoi gives 0 for a name that is not a number, and 0 is refused below; "07" and "7" both
        // become 7.
        entry.id = std::atoi(name.c_str());
        section->GetValue("Name", entry.name);
        section->GetValue("Description", entry.description);
        if (entry.id == 0 || entry.name.empty()) {
            // Each bad section overwrites the text, so the last one is reported. The function
            // still returns true, so a filled error does not mean failure.
            error = drx::DRXSPrintf("Invalid custom category definition: [Id=%d, Name=%s, Description=%s]", entry.id,
                                    entry.name.c_str(), entry.description.c_str());
        } else {
            list.Add(position, std::move(entry));
        }
        // Skipped sections use up a position too, which leaves a gap in the list.
        ++position;
    }
    DrxTrace("[%s:%d] [CRozIzuCustomCache::LoadUrlCatListFromBuffer()] Custom URL cat list contains %d categories",
             kFile, __LINE__, static_cast<int>(list.GetCount()));
    return true;
}

bool CCustomCategoriesEngine::ReplKitProc::ProcessContent(const unsigned char* bytes, uint32_t length)
{
    CPtr<CUrlCatList> list = MakeObject<CUrlCatList>();
    std::string error;
    LoadUrlCatListFromBuffer(reinterpret_cast<const char*>(bytes), length, *list, error);
    // Published only once filled, so readers get either the previous list or the complete new one.
    m_target.Set(CRefCount<CUrlCatList>(list.get()));
    DrxTrace("[%s:%d] [CCustomCategoriesEngine::ReplKitProc::ProcessContent()] Successfully loaded system wide "
             "category definition, [%d] categories loaded.",
             kFile, __LINE__, static_cast<int>(list->GetCount()));
    return true;
}

// With install false the file is only opened and parsed: the time check is skipped and no member
// changes.
bool CCustomCategoriesEngine::LoadLocalCustomCategoriesDefFile(const CSettings& settings, const std::string& location,
                                                               bool install, std::string& error)
{
    CRefCount<drx::IFileAccess> file =
        CRozIzuCustomManagedCache::CreateFileAccess(location, ProxyInfo(settings), settings.m_sTempDir, error);
    if (!file || !file->Open(false, false)) {
        DrxTrace("[%s:%d] [CCustomCategoriesEngine::LoadLocalCCDefFile()] Cannot access local custom categories "
                 "definition file %s.",
                 kFile, __LINE__, location.c_str());
        // The reason from CreateFileAccess goes into the new text; it is empty when the access
        // object was made but could not be opened.
        error = drx::DRXSPrintf("Cannot access local custom categories definition file [%s]. %s", location.c_str(),
                                error.c_str());
        return false;
    }
    int64_t modified = file->GetLastModified();
    // A source without a time (an HTTP answer without Last-Modified) would
    // otherwise never be installed: the first one is taken whatever its time.
    if (install && m_bLocalDefinitionsInstalled && modified <= m_nLocalDefinitionsTime) {
        DrxTrace("[%s:%d] [CCustomCategoriesEngine::LoadLocalCCDefFile()] Local category definition file [%s] not "
                 "modified.",
                 kFile, __LINE__, location.c_str());
        file->Close();
        return true;
    }
    std::string content = file->ReadAll();
    file->Close();
    CPtr<CUrlCatList> list = MakeObject<CUrlCatList>();
    LoadUrlCatListFromBuffer(content.data(), content.size(), *list, error);
    if (install) {
        m_nLocalDefinitionsTime = modified;
        m_localDefinitions.Set(CRefCount<CUrlCatList>(list.get()));
        m_bLocalDefinitionsInstalled = true;
    }
    DrxTrace("[%s:%d] [CCustomCategoriesEngine::LoadLocalCCDefFile()] Successfully loaded local category definition "
             "from [%s] file, [%d] categories loaded.",
             kFile, __LINE__, location.c_str(), static_cast<int>(list->GetCount()));
    return true;
}

std::string CCustomCategoriesEngine::LoadLocalCustomCategories(const CSettings& settings, const std::string& listUri,
                                                               const std::string& definitionUri, bool install)
{
    std::string error;
    // Definitions come first, and a failure here returns before the index is looked at.
    if (!LoadLocalCustomCategoriesDefFile(settings, definitionUri, install, error))
        return error;
    if (!m_managedCache)
        return "Custom categories are not initialized";
    if (!m_managedCache->LoadLocalCache(listUri.c_str(), install, error))
        return error;
    m_managedCache->PrintCache();
    return {};
}

CPtr<CUrlCat> CCustomCategoriesEngine::CustomClassifyUrl(const char* url)
{
    ++m_counters.requests;
    ++m_counters.current;
    uint64_t start = NowMs();
    // Has to run exactly once on each way out, or the current count would stay too high.
    auto finish = [&] {
        m_counters.timeMs += NowMs() - start;
        --m_counters.current;
    };
    try {
        CRefCount<CEffectiveTldService> tld = CurrentTld();
        CRozIzuCustomCache::Entries entries;
        CRozIzuCustomCache::Rules rules;
        if (!m_managedCache)
            throw CLogicError("Custom categories are disabled", 1);
        m_managedCache->Find(url, tld.get(), entries, rules);
        CPtr<CUrlCat> result = MakeObject<CUrlCat>();
        result->CreateFromCustom(entries, rules);
        if (result->GetCount() == 0)
            ++m_counters.noCategory;
        m_counters.returnedCategories += result->GetCount();
        finish();
        return result;
    } catch (const drx::CUrlException& e) {
        DrxTrace("[%s:%d] [CCustomCategoriesEngine::CustomClassifyUrl(const char*)] Exception caught: %s", kFile,
                 __LINE__, e.GetMessage().c_str());
        ++m_counters.errors;
        finish();
        throw CLogicError(drx::DRXSPrintf("%s - %s", e.GetFunction().c_str(), e.GetMessage().c_str()), 3);
    } catch (...) {
        finish();
        throw;
    }
}

CPtr<CUrlCatList> CCustomCategoriesEngine::GetRozIzuCustomCatList()
{
    CRefCount<CUrlCatList> list;
    m_systemDefinitions.Get(list);
    if (!list)
        throw CGeneralError("CRozIzuEngine::GetRozIzuCustomCatList() - Replacement categories not initialized", 1);
    // The caller shares the list. A later kit puts a new list in its place and does not alter this
    // one.
    return CPtr<CUrlCatList>(list.get());
}

CPtr<CUrlCatList> CCustomCategoriesEngine::GetRozIzuLocalCustomCatList()
{
    CRefCount<CUrlCatList> list;
    m_localDefinitions.Get(list);
    if (!list)
        throw CGeneralError("CRozIzuEngine::GetRozIzuLocalCustomCatList() - Categories definitions for local custom "
                            "categories not initialized",
                            1);
    return CPtr<CUrlCatList>(list.get());
}

// Can be called again, as the destructor does after an explicit call. The initialized flag is left
// as it is, so once it is set EnsureInit builds nothing new and CustomClassifyUrl throws
// CLogicError 1.
void CCustomCategoriesEngine::Stop()
{
    if (m_managedCache) {
        m_managedCache->Stop();
        m_managedCache.reset();
    }
    // The downloader's destructor ends its thread before the processor goes.
    m_kitDownloader.reset();
    m_kitProc.reset();
}

} // namespace RAVOSDK
