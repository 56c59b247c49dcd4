#pragma once

// The custom-categories side of the main object: the managed custom cache,
// the definitions that say which custom ids exist (system-wide from the
// replacement kit, local from the local definition file) and the counters of
// custom classification. Lookups take counted snapshots and no blocking lock.

#include "CategoryValidator.h"
#include "RAVOException.h"
#include "RAVOObject.h"
#include "RozIzuCustomManagedCache.h"
#include "SafePtr.h"
#include "Session.h"
#include "StaticRecurrentDownloader.h"
#include "UrlCat.h"
#include "drx/RefCount.h"
#include "drx/Sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace RAVOSDK {

class CCustomCategoriesEngine : public ICategoryValidator, public virtual CRefCountNumber {
public:
    CCustomCategoriesEngine() = default;
    ~CCustomCategoriesEngine() override;

    bool IsInitialized() const { return m_bInitialized.load(); }
    void EnsureInit(const CPtr<CSession>& session);
    bool ValidateCategory(uint16_t id, bool local) override;

    // Throws CLogicError 3 when the URL cannot be parsed.
    CPtr<CUrlCat> CustomClassifyUrl(const char* url);
    CPtr<CUrlCatList> GetRozIzuCustomCatList();
    CPtr<CUrlCatList> GetRozIzuLocalCustomCatList();

    bool LoadLocalCustomCategoriesDefFile(const CSettings& settings, const std::string& location, bool install,
                                          std::string& error);
    // Empty on success, else what failed.
    std::string LoadLocalCustomCategories(const CSettings& settings, const std::string& listUri,
                                          const std::string& definitionUri, bool install);
    static bool LoadUrlCatListFromBuffer(const char* bytes, size_t length, CUrlCatList& list, std::string& error);
    void Stop();

    struct Counters {
        std::atomic<uint32_t> requests{0};
        std::atomic<int32_t> current{0};
        std::atomic<uint32_t> noCategory{0};
        std::atomic<uint32_t> returnedCategories{0};
        std::atomic<uint32_t> errors{0};
        std::atomic<uint64_t> timeMs{0};
    };
    const Counters& GetCounters() const { return m_counters; }
    CRefCount<CRozIzuCustomManagedCache> GetManagedCache() const { return m_managedCache; }

private:
    class ReplKitProc : public PostDownloadProcessor {
    public:
        explicit ReplKitProc(CSafePtr<CUrlCatList>& target) : m_target(target) {}
        bool ProcessContent(const unsigned char* bytes, uint32_t length) override;
        using PostDownloadProcessor::ProcessContent;
        bool ProcessNotDownloaded(int) override { return true; }

    private:
        CSafePtr<CUrlCatList>& m_target;
    };

    CRefCount<CRozIzuCustomManagedCache> m_managedCache;
    drx::DRXCriticalSection m_lock;
    std::atomic<bool> m_bInitialized{false};
    CRefCount<CStaticRecurrentDownloader> m_kitDownloader;
    CSafePtr<CUrlCatList> m_systemDefinitions;
    int32_t m_nKitRefreshMins = 1440;
    CRefCount<ReplKitProc> m_kitProc;
    uint32_t m_nLocalLow = 1;
    uint32_t m_nLocalHigh = 1000;
    CSafePtr<CUrlCatList> m_localDefinitions;
    int64_t m_nLocalDefinitionsTime = 0;
    bool m_bLocalDefinitionsInstalled = false;
    Counters m_counters;
};

} // namespace RAVOSDK
