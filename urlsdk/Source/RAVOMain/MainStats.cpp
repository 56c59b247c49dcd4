// The main object's statistics: which services are up, the RozIzu
// counter set registered with the statistics server on the first lookup,
// and the report of those counters to the centre.

#include "Main.h"

namespace RAVOSDK {

namespace {

// Registers readers rather than values: each entry holds its own reference to the engine and
// fetches the number when it is called, so an engine stays alive as long as the entries do. The
// order of the calls matters, because the reports list the counters in registration order, with
// RozIzuTotalClassifyUrlRequests first.
void RegisterRozIzuCounters(CStatsServer& server, const CRefCount<CRozIzuEngine>& engine)
{
    using E = CRozIzuEngine;
    // The inner lambda captures by value because it outlives this call; the references taken by
    // the outer one are good only until the function returns.
    auto counter = [&](E::eCounter which) {
        return [engine, which] { return static_cast<uint32_t>(engine->GetCounter(which)); };
    };
    // The cache is fetched from the engine at each read, never stored, so the entry follows
    // whatever cache the engine holds then and gives 0 when there is none. The local reference
    // keeps the cache alive during the read.
    auto cache = [&](uint32_t (CRozIzuCache::*read)() const) {
        return [engine, read] {
            CRefCount<CRozIzuCache> held = engine->GetCache();
            return held ? (held.get()->*read)() : 0u;
        };
    };
    // The same enum value picks the name and the reader, so the two cannot drift apart.
    for (E::eCounter which : {E::eTotalClassifyUrlRequests, E::eTotalClassifyUrlCenterRequests,
                              E::eTotalClassifyUrlErrors, E::eTotalClassifyUrlCurrRequests, E::eTotalUnknown})
        server.Register(E::kCounterNames[which], counter(which));
    server.Register("RozIzuCacheSize", cache(&CRozIzuCache::GetRozIzuCacheSize));
    server.Register("RozIzuCacheFamilies", cache(&CRozIzuCache::GetRozIzuCacheFamilies));
    server.Register("RozIzuCacheChilds", cache(&CRozIzuCache::GetRozIzuCacheChilds));
    server.Register("RozIzuCachePending", cache(&CRozIzuCache::GetRozIzuCachePending));
    server.Register("RozIzuCacheTotalMemory", cache(&CRozIzuCache::GetRozIzuCacheTotalMemory));
    // Summed from three counters at read time: 4 parent, 2 sub-parent and 1 child hits give 7.
    // Pending hits are not part of the total and appear only under their own name.
    server.Register("RozIzuCacheTotalHits", [engine] {
        return static_cast<uint32_t>(engine->GetCounter(E::eCacheParentHits) +
                                     engine->GetCounter(E::eCacheSubParentHits) +
                                     engine->GetCounter(E::eCacheChildHits));
    });
    server.Register("RozIzuCacheTotalMisses", counter(E::eCacheParentMisses));
    server.Register("RozIzuCacheTotalPopped", cache(&CRozIzuCache::GetRozIzuCacheTotalPopped));
    for (E::eCounter which : {E::eCacheParentHits, E::eCacheParentMisses, E::eCacheSubParentHits,
                              E::eCacheSubParentMisses, E::eCacheChildHits, E::eCacheChildMisses,
                              E::eCachePendingHits, E::eCenterRequestsQueueSize})
        server.Register(E::kCounterNames[which], counter(which));
    server.Register("RozIzuCacheTotalRules", cache(&CRozIzuCache::GetRozIzuCacheTotalRules));
    server.Register("RozIzuCacheTotalDeleted", cache(&CRozIzuCache::GetRozIzuCacheTotalDeleted));
    for (E::eCounter which : {E::eCatRulesHits, E::eCatRulesMisses, E::eDBKeyRulesHits, E::eDBKeyRulesMisses,
                              E::eEmbeddedRulesHits, E::eEmbeddedRulesMisses, E::eDeletedHits, E::eExpiredHits,
                              E::eGraceExpiredHits})
        server.Register(E::kCounterNames[which], counter(which));
}

void RegisterCustomCounters(CStatsServer& server, const CRefCount<CCustomCategoriesEngine>& engine)
{
    using Counters = CCustomCategoriesEngine::Counters;
    // The auto member type lets one helper read counters of different types, as long as each has
    // load(); the result is narrowed to 32 bits.
    auto counter = [&](auto Counters::*which) {
        return [engine, which] { return static_cast<uint32_t>((engine->GetCounters().*which).load()); };
    };
    // The pointers name members of CRozIzuCustomCache but are applied to the managed cache, which
    // works only while that class derives from it.
    auto cache = [&](uint32_t (CRozIzuCustomCache::*read)() const) {
        return [engine, read] {
            CRefCount<CRozIzuCustomManagedCache> held = engine->GetManagedCache();
            return held ? (held.get()->*read)() : 0u;
        };
    };
    server.Register("RozIzuTotalCustomClassifyUrlRequests", counter(&Counters::requests));
    server.Register("RozIzuTotalCustomClassifyUrlErrors", counter(&Counters::errors));
    server.Register("RozIzuTotalCustomClassifyUrlCurrRequests", counter(&Counters::current));
    server.Register("RozIzuCustomCategoriesCacheSize", cache(&CRozIzuCustomCache::GetCacheSize));
    server.Register("RozIzuCustomCategoryTotalUnknown", counter(&Counters::noCategory));
    server.Register("RozIzuTotalCustomCategoryReturnedCategories", counter(&Counters::returnedCategories));
    server.Register("RozIzuCustomCategoriesCacheTotalExactHits", cache(&CRozIzuCustomCache::GetExactHits));
    server.Register("RozIzuCustomCategoriesCacheTotalInheritedHits", cache(&CRozIzuCustomCache::GetInheritedHits));
    server.Register("RozIzuTotalCustomClassifyUrlTime", counter(&Counters::timeMs));
}

} // namespace

// More than a getter: it may bring both engines up through the session. Bit 4 stands for the
// RozIzu engine and 0x20 for the custom one; 0x24 with no custom engine initialised comes back as
// 4.
int32_t CMain::GetEnabledAndInitializedServices()
{
    int32_t services = GetServices();
    CPtr<CSession> session;
    m_broker.GetSession(session);
    if (m_rozIzuEngine)
        m_rozIzuEngine->EnsureInit(session);
    else
        services &= ~4;
    // The counters are registered once, at the first question: a configured
    // custom engine is brought up here so that its counters are among them even
    // when nothing was custom-classified yet.
    if (m_customCategoriesEngine && (services & 0x20))
        m_customCategoriesEngine->EnsureInit(session);
    // Checked apart from the start above, so the bit goes both when there is no custom engine and
    // when one exists but did not come up.
    if (!m_customCategoriesEngine || !m_customCategoriesEngine->IsInitialized())
        services &= ~0x20;
    return services;
}

// Callers must have checked m_statsServer first. The engines are used below without a null check
// because a missing engine has already lost its bit.
void CMain::EnsureCountersRegistered()
{
    m_statsServer->EnsureRegistered([&](CStatsServer& server) {
        int32_t services = GetEnabledAndInitializedServices();
        if (services & 4)
            RegisterRozIzuCounters(server, m_rozIzuEngine);
        if (services & 0x20)
            RegisterCustomCounters(server, m_customCategoriesEngine);
    });
}

// The session is fetched before the server check, so whatever GetSession throws reaches the caller
// ahead of a false result.
bool CMain::GetCounter(const char* name, int32_t& value)
{
    CPtr<CSession> session;
    m_broker.GetSession(session);
    if (!m_statsServer)
        return false;
    EnsureCountersRegistered();
    return m_statsServer->GetCounter(name, value);
}

// Returns false only when there is no statistics server; an exception passes through, and the
// reporting thread then keeps its mark and timer.
bool CMain::SendStatisticsReport(const CPtr<CSession>& session)
{
    if (!m_statsServer)
        return false;
    // The report and the exported getters read the same registry, so a
    // report never names a counter the getters would not know.
    EnsureCountersRegistered();
    const CExtSettings& centre = session->GetSettings()->m_extSettings;
    // A negative interval is sent as 0; cast directly, -1 would become 4294967295.
    uint32_t interval = centre.m_nReportCountersIntervalMin < 0 ? 0u
                                                                 : static_cast<uint32_t>(centre.m_nReportCountersIntervalMin);
    session->ReportStatistics(kVersionText, interval, m_statsServer->Snapshot());
    return true;
}

} // namespace RAVOSDK
