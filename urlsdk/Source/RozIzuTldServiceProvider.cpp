/*
 * Loads a list of effective TLDs and swaps it in for the parsers. EnsureInit creates the
 * downloader once and calls SetTLD, which loads the built-in rules or tells the downloader to
 * fetch; downloaded bytes come back through ProcessContent, which sets the flag SetTLD returns.
 */
#include "RozIzuTldServiceProvider.h"

#include "drx/Trace.h"

namespace RAVOSDK {

bool CRozIzuTldServiceProvider::EnsureInit(const CPtr<CSession>& session)
{
    if (m_bInitialized)
        return true;
    drx::DRXScopedLock lock(m_lock);
    if (m_bInitialized)
        return true;
    const CSettings& settings = *session->GetSettings();
    // Fetched only when SetTLD asks: no thread of its own.
    m_downloader = new CStaticRecurrentDownloader(settings, this, settings.m_extSettings.m_rozIzu.m_sMozillaURLList,
                                                  settings.m_sTempDir + "vxengine_tld.dat", "tld", ".1", false,
                                                  false, true, false, drx::http::DRXHttpClient::eGet);
    // SetTLD takes m_lock again on this thread, so the lock must allow re-entry. m_bInitialized is
    // set after it because callers that see true skip the lock.
    SetTLD(session);
    m_bInitialized = true;
    return true;
}

bool CRozIzuTldServiceProvider::SetTLD(const CPtr<CSession>& session)
{
    drx::DRXScopedLock lock(m_lock);
    const CSettings& settings = *session->GetSettings();
    if (settings.m_extSettings.m_rozIzu.m_bMozillaTLDEnabled) {
        if (m_downloader)
            m_downloader->DownloadNow();
        return m_bDownloadedTlds;
    }
    CRefCount<CMozillaEffectiveTldService> service(new CMozillaEffectiveTldService);
    service->LoadRulesFromBuffer(g_sRozIzuTlds.data(), static_cast<int32_t>(g_sRozIzuTlds.size()), false);
    m_tldService.Set(CRefCount<CEffectiveTldService>(service.get()));
    m_bBuiltInTlds = true;
    return true;
}

bool CRozIzuTldServiceProvider::ProcessContent(const unsigned char* bytes, uint32_t length)
{
    // Filled before it is set, so a reader of m_tldService cannot meet a half-loaded list.
    CRefCount<CMozillaEffectiveTldService> service(new CMozillaEffectiveTldService);
    service->LoadRulesFromBuffer(reinterpret_cast<const char*>(bytes), static_cast<int32_t>(length), true);
    m_tldService.Set(CRefCount<CEffectiveTldService>(service.get()));
    m_bBuiltInTlds = false;
    m_bDownloadedTlds = true;
    DrxTrace("CRozIzuTldServiceProvider::ProcessContent() - %u rules", static_cast<unsigned>(service->GetRuleCount()));
    return true;
}

} // namespace RAVOSDK
