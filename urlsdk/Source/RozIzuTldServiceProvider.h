#pragma once

// The process-wide holder of the effective-TLD service in use: the built-in
// list, or the list the centre names (X-RozIzu-MozillaURLList), downloaded
// when the provider asks and kept in "vxengine_tld.dat" in the temporary
// folder. A new service replaces the old one in one swap; parsers keep the
// one they took.

#include "EffectiveTldService.h"
#include "SafePtr.h"
#include "Session.h"
#include "StaticRecurrentDownloader.h"
#include "drx/Singleton.h"
#include "drx/Sync.h"

#include <atomic>

namespace RAVOSDK {

class CRozIzuTldServiceProvider : public PostDownloadProcessor {
public:
    static CRozIzuTldServiceProvider* getInstance()
    {
        return drx::DRXSingleton<CRozIzuTldServiceProvider>::getInstance();
    }

    // First-time set-up with the session's settings; later calls return at once.
    bool EnsureInit(const CPtr<CSession>& session);
    // Installs the list the settings ask for. False only when the downloaded
    // list is asked for and neither a download nor the saved copy gave one,
    // so that no service is in use.
    bool SetTLD(const CPtr<CSession>& session);
    bool ProcessContent(const unsigned char* bytes, uint32_t length) override;
    using PostDownloadProcessor::ProcessContent;

    void GetService(CRefCount<CEffectiveTldService>& out) { m_tldService.Get(out); }
    bool HasBuiltInTlds() const { return m_bBuiltInTlds.load(); }
    bool HasDownloadedTlds() const { return m_bDownloadedTlds.load(); }

private:
    friend class drx::DRXSingleton<CRozIzuTldServiceProvider>;
    CRozIzuTldServiceProvider() = default;

    std::atomic<bool> m_bInitialized{false};
    // False at first: until a list is installed, neither is in use.
    std::atomic<bool> m_bBuiltInTlds{false};
    std::atomic<bool> m_bDownloadedTlds{false};
    CRefCount<CStaticRecurrentDownloader> m_downloader;
    CSafePtr<CEffectiveTldService> m_tldService;
    drx::DRXCriticalSection m_lock;
};

} // namespace RAVOSDK
