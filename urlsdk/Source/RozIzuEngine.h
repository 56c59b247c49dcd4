#pragma once

// The web-security engine: turns one URL into its categories. It walks the
// URL's families (the global ones the centre names, then the URL's own),
// runs their rules (category, DB-key and embedded), looks up the URL's
// children, and asks the resolver centre when a family is missing or stale.
// It also keeps the replacement kit's category list and the RozIzu counters.
//
// Held through CRefCount: every queued background request keeps it alive.

#include "AsyncContext.h"
#include "RAVOException.h"
#include "RAVOObject.h"
#include "RozIzuCache.h"
#include "RozIzuUrlParser.h"
#include "SafePtr.h"
#include "Session.h"
#include "StaticRecurrentDownloader.h"
#include "UrlCat.h"
#include "drx/RefCount.h"
#include "drx/Sync.h"
#include "drx/ThreadPool.h"
#include "drx/UrlParser.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace RAVOSDK {

class CSessionBroker;
class RozIzuEnginePeer;

// The logger of the default context's failures.
void OnClassifyUrlError(void* data, int32_t code, const char* text);

class CRozIzuEngine : public PostDownloadProcessor {
public:
    enum eCounter : int {
        eCommErrors,
        eCenterRequestTime,
        eTotalClassifyUrlRequests,
        eTotalClassifyUrlCenterRequests,
        eTotalClassifyUrlErrors,
        eTotalClassifyUrlCurrRequests,
        eTotalUnknown,
        eCacheParentHits,
        eCachePendingHits,
        eCacheParentMisses,
        eCacheSubParentHits,
        eCacheSubParentMisses,
        eCenterRequestsQueueSize,
        eCacheChildHits,
        eCacheChildMisses,
        eCatRulesHits,
        eCatRulesMisses,
        eDBKeyRulesHits,
        eDBKeyRulesMisses,
        eEmbeddedRulesHits,
        eEmbeddedRulesMisses,
        eDeletedHits,
        eExpiredHits,
        eGraceExpiredHits,
        eCounterCount
    };
    // The statistics names of the counters from eTotalClassifyUrlRequests on
    // (the first two feed the main object's totals and have none).
    static const char* const kCounterNames[eCounterCount];

    // Rule hops a walk follows before it uses an entry as it stands.
    static constexpr int kMaxDepth = 4;

    explicit CRozIzuEngine(CSessionBroker& broker);
    ~CRozIzuEngine() override;

    void EnsureInit(const CPtr<CSession>& session);
    bool IsInitialized() const { return m_bInitialized.load(); }
    CPtr<CUrlCat> ClassifyUrl(const char* url, const char* ticket, const char* requester, CAsyncContext* context);

    CRefCount<CUrlCatInternal> ExecuteFamily(const CPtr<CSession>& session, std::string& url, std::string& key,
                                             const char* ticket, bool& isGlobal, bool& isSubParent, bool& embedded,
                                             const std::string& requestedUrl, int depth,
                                             const CRefCount<CUrlCatParent>& outer, const char* requester,
                                             CAsyncContext* context, bool& childMatch);
    bool ExecuteDBKeyRules(const CPtr<CSession>& session, CRefCount<CUrlCatParent>& entry, std::string& url,
                           std::string& key);
    bool ExecuteEmbeddedRules(const CPtr<CSession>& session, CRefCount<CUrlCatParent>& entry, std::string& url,
                              std::string& key);
    bool ExecuteCatRules(const CPtr<CSession>& session, CRefCount<CUrlCatParent>& entry, std::string& url,
                         std::string& key);

    CRefCount<CUrlCatParent> GetFamily(const CPtr<CSession>& session, const std::string& url, const std::string& key,
                                       const char* ticket, bool isSubParent, bool isGlobal, const char* requester,
                                       CAsyncContext* context);
    CRefCount<CUrlCatParent> ClassifyInCenter(const std::string& key, const std::string& url, long value,
                                              const char* ticket, const char* requester, CAsyncContext* context);
    void AddRequest(const std::string& key, const std::string& url, long value, const char* ticket,
                    const char* requester, CAsyncContext* context);
    CRefCount<CUrlCatParent> PrepareUnknownPending(const CPtr<CSession>& session, const std::string& key);
    // Follow-up of a centre answer already inserted into the cache: the DB-key
    // rules it carries are followed (at most kMaxDepth hops) to the family
    // finally reached, which is returned.
    CRefCount<CUrlCatParent> AfterClassifyInCenter(const std::string& url, CRefCount<CUrlCatParent>& record,
                                                   const std::string& key, const char* ticket,
                                                   const char* requester, CAsyncContext* context);
    void RemoveList(std::deque<CRozIzuCache::CCacheEntry>& entries);

    // The replacement kit.
    bool ProcessContent(const unsigned char* bytes, uint32_t length) override;
    using PostDownloadProcessor::ProcessContent;
    CPtr<CUrlCatList> GetRozIzuCatList(const CPtr<CSession>& session);

    void LoadRozIzuCache(const char* path, std::string& syncPoint);
    void SaveRozIzuCache(const char* path, bool useDefaultUmask, const std::string& tempDir,
                         const std::string& syncPoint, bool preloaded, uint32_t count);
    bool IsCacheLoading();

    int32_t GetCounter(eCounter counter) const { return m_counters[counter].load(); }
    // The cache the centre's answers go into; empty until the engine is set up.
    CRefCount<CRozIzuCache> GetCache() const { return m_cache; }
    void Stop();

private:
    friend class RozIzuEnginePeer;
    friend class CAsynchRozIzuRequest;

    void Count(eCounter counter, int32_t delta = 1) { m_counters[counter].fetch_add(delta); }
    void CountFamily(bool isSubParent, bool hit);
    // The rule of the kind that matched the URL text, counted as a hit or a
    // miss; empty and uncounted when the entry has no rule of the kind.
    CRefCount<CPCRERuleAct> MatchRule(const CRefCount<CUrlCatParent>& entry, RuleType type, const std::string& url,
                                      std::string& output, eCounter hits, eCounter misses);
    CRefCount<CRozIzuUrlParser> MakeParser(const CPtr<CSession>& session, const std::string& url);
    CRefCount<CUrlCatParent> CenterAnswerOrEmpty(const CRefCount<CUrlCatParent>& answer, int line,
                                                 const std::string& key, const std::string& url, const char* ticket,
                                                 bool isSubParent, bool isGlobal, bool found);
    CPtr<CUrlCat> ClassifyParsed(const CPtr<CSession>& session, const std::string& requestedUrl, const char* ticket,
                                 const char* requester, CAsyncContext* context);

    CRefCount<CRozIzuCache> m_cache;
    // Where sessions come from: the broker's, or a test's.
    std::function<bool(CPtr<CSession>&)> m_safeSession;
    std::function<void(CPtr<CSession>&)> m_session;
    drx::CThreadPool m_requestPool;
    uint32_t m_nQueueLimit = 0;
    drx::DRXCriticalSection m_initLock;
    drx::DRXCriticalSection m_loadLock;
    std::atomic<bool> m_bInitialized{false};
    bool m_bCacheLoading = false;
    std::atomic<bool> m_bParserMode{false};
    std::atomic<int32_t> m_counters[eCounterCount] = {};
    CRefCount<drx::CLibIDNConvertor> m_idn;
    CSafePtr<CUrlCatList> m_categoryList;
    CRefCount<CStaticRecurrentDownloader> m_kitDownloader;
};

} // namespace RAVOSDK
