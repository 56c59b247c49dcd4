#pragma once

// The web-security engine: turns one URL into its categories through the
// category cache, the families' rules and children, and the resolver centre.
// Held through CRefCount: every queued background request keeps it alive.

#include "AsyncContext.h"
#include "RAVOException.h"
#include "RAVOObject.h"
#include "RozIzuCache.h"
#include "UrlCat.h"
#include "drx/RefCount.h"

#include <string>

namespace RAVOSDK {

class CSessionBroker;

class CRozIzuEngine : public virtual CRefCountNumber {
public:
    explicit CRozIzuEngine(CSessionBroker& broker) : m_broker(broker) {}

    bool IsInitialized() const { return false; }
    CPtr<CUrlCat> ClassifyUrl(const char* url);
    void LoadCache(const char* path);
    void SaveCache(const char* path, bool preloaded, int32_t number);
    CPtr<CUrlCatList> GetCatList();
    void Stop() {}

    // The cache the centre's answers go into; empty until the engine is set up.
    CRefCount<CRozIzuCache> GetCache() const { return m_cache; }
    // Follow-up of a centre answer already inserted into the cache: the DB-key
    // rules it carries are followed to the family finally reached, which is
    // returned (the given record when nothing is followed).
    CRefCount<CUrlCatParent> AfterClassifyInCenter(const std::string& url, CRefCount<CUrlCatParent>& record,
                                                   const std::string& key, const char* ticket,
                                                   const char* requester, CAsyncContext* context);

private:
    CSessionBroker& m_broker;
    CRefCount<CRozIzuCache> m_cache;
};

} // namespace RAVOSDK
