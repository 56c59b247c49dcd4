/*
 * Answers which categories a URL belongs to, working from family records stored under a key.
 * ClassifyUrl gets a session and translates errors, ClassifyParsed picks the URL and key to try,
 * and ExecuteFamily lets a family's rules redirect to another family or its children refine the
 * answer. GetFamily looks in the cache first; on a miss, a deleted mark or an expiry, the zero
 * latency mode decides whether to wait for the centre, queue a request or do neither. Centre
 * answers go into the cache before they are used. EnsureInit creates that cache, which the other
 * steps use unchecked, so it must run first.
 */
#include "RozIzuEngine.h"

#include "AsynchRozIzuRequest.h"
#include "RozIzuTldServiceProvider.h"
#include "SessionBroker.h"
#include "drx/DateTime.h"
#include "drx/Format.h"
#include "drx/IniFile.h"
#include "drx/Thread.h"
#include "drx/Trace.h"

#include <chrono>
#include <cstdlib>
#include <vector>

namespace RAVOSDK {

namespace {

int64_t NowSeconds()
{
    drx::CDateTime now;
    return now.GetCurrentGMTTime().GetTime();
}

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// The rule set an entry carries, or none.
const CUrlCatRules* RulesOf(const CRefCount<CUrlCatParent>& entry)
{
    // The flag alone is not enough: the cast also gives null when the record's class carries no
    // rules. The pointer is borrowed, so entry must keep its record while the result is in use.
    if (!entry || !entry->HaveRules())
        return nullptr;
    return dynamic_cast<const CUrlCatRules*>(entry.get());
}

// The entry for the same key with a rule's categories and the old entry's
// lifetime and centre value.
CRefCount<CUrlCatParent> WithCategories(const CRefCount<CUrlCatParent>& old, const std::string& key,
                                        const uint16_t* ids, uint16_t count)
{
    // The new record is a plain parent: the old one's children, rules and marks are not carried
    // over. The cached record itself stays as it was.
    return new CUrlCatParent(key, ids, count, old->GetExpiry(), old->GetSoftExpiry(), old->GetRevision(), false,
                             false);
}

// A matched rule's categories become the entry's (a new entry for the same
// key and lifetime); without categories only when always is set.
void AdoptRuleCategories(CRefCount<CUrlCatParent>& entry, const std::string& key, const CPCRERuleAct& rule,
                         bool always)
{
    // The caller holds its own reference to the rule, which keeps it alive when entry lets go of
    // the old record here.
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    rule.GetCategories(ids, count);
    if (count > 0 || always)
        entry = WithCategories(entry, key, ids, count);
}

// Centre settings read where a step needs them.
const CRozIzuExSettings& CentreOf(const CPtr<CSession>& session)
{
    return session->GetSettings()->m_extSettings.m_rozIzu;
}

const CRozIzuSettings& LocalOf(const CPtr<CSession>& session)
{
    return session->GetSettings()->m_rozIzu;
}

// Values above 2 are read as 1 (the asynchronous mode).
uint32_t ZeroLatencyMode(const CPtr<CSession>& session)
{
    // In GetFamily, 0 waits for the centre within the call, 1 answers at once and queues a
    // request, and 2 answers from what is cached without asking the centre. A configured 5 gives
    // 1.
    uint32_t mode = LocalOf(session).m_nRozIzuZeroLatencyMode;
    return mode > 2 ? 1 : mode;
}

} // namespace

// Indexed by eCounter, so the order here has to follow that enum. A null marks a counter without a
// name.
const char* const CRozIzuEngine::kCounterNames[eCounterCount] = {
    nullptr,
    nullptr,
    "RozIzuTotalClassifyUrlRequests",
    "RozIzuTotalClassifyUrlCenterRequests",
    "RozIzuTotalClassifyUrlErrors",
    "RozIzuTotalClassifyUrlCurrRequests",
    "RozIzuTotalUnknown",
    "RozIzuCacheParentHits",
    "RozIzuCachePendingHits",
    "RozIzuCacheParentMisses",
    "RozIzuCacheSubParentHits",
    "RozIzuCacheSubParentMisses",
    "RozIzuCenterRequestsQueueSize",
    "RozIzuCacheChildHits",
    "RozIzuCacheChildMisses",
    "RozIzuCatRulesHits",
    "RozIzuCatRulesMisses",
    "RozIzuDBKeyRulesHits",
    "RozIzuDBKeyRulesMisses",
    "RozIzuEmbeddedRulesHits",
    "RozIzuEmbeddedRulesMisses",
    "RozIzuDeletedHits",
    "RozIzuExpiredHits",
    "RozIzuGraceExpiredHits",
};

void OnClassifyUrlError(void*, int32_t code, const char* text)
{
    DrxLog(0, "[OnClassifyUrlError()] Error [%d] occurd during async URL classification: [%s]", code, OrEmpty(text));
}

// Both lambdas keep a reference to the broker, which therefore has to outlive the engine.
CRozIzuEngine::CRozIzuEngine(CSessionBroker& broker)
    : m_safeSession([&broker](CPtr<CSession>& session) { return broker.GetSafeSession(session); }),
      m_session([&broker](CPtr<CSession>& session) { broker.GetSession(session); })
{
}

CRozIzuEngine::~CRozIzuEngine()
{
    Stop();
}

void CRozIzuEngine::Stop()
{
    // The pool stops before it is cleared, so no worker should be taking requests while they are
    // dropped. Each queued request holds a reference to the engine, so the destructor cannot run
    // while one is waiting; an owner has to call Stop itself.
    m_requestPool.Stop();
    // Queued requests hold the engine: dropping them breaks that cycle.
    m_requestPool.Clear();
    m_kitDownloader = nullptr;
}

void CRozIzuEngine::EnsureInit(const CPtr<CSession>& session)
{
    if (m_bInitialized)
        return;
    drx::DRXScopedLock lock(m_initLock);
    const CSettings& settings = *session->GetSettings();
    m_bParserMode = settings.m_rozIzu.m_bRozIzuParserMode;
    if (m_bInitialized)
        return;

    // The cache first: everything after it may already answer from it.
    m_cache = new CRozIzuCache(settings.m_rozIzu.m_nRozIzuCacheMaxEntries,
                               static_cast<uint32_t>(settings.m_rozIzu.m_nRozIzuCacheMaxMemory),
                               settings.m_rozIzu.m_nRozIzuCachePopSize, settings.m_rozIzu.m_nRozIzuZeroLatencyMode);

    // Only the asynchronous mode queues centre requests.
    if (ZeroLatencyMode(session) == 1) {
        m_nQueueLimit = settings.m_rozIzu.m_nRozIzuQueueSize;
        m_requestPool.SetInitialThreads(settings.m_rozIzu.m_nRozIzuInitialThreads);
        m_requestPool.SetMaxThreads(settings.m_rozIzu.m_nRozIzuMaxThreads);
        m_requestPool.Start();
    }

    // Parsers need the TLD list before the first URL.
    CRozIzuTldServiceProvider::getInstance()->EnsureInit(session);

    // The kit names the categories; classification does not depend on it.
    const CRozIzuExSettings& centre = settings.m_extSettings.m_rozIzu;
    // No separator is added, so the temp directory has to end with one: "/tmp/" and vendor 7 give
    // "/tmp/vxengine_repl_kit_7.ini".
    std::string kitFile = drx::DRXSPrintf("%svxengine_repl_kit_%d.ini", settings.m_sTempDir.c_str(), centre.m_nVendorId);
    m_kitDownloader = new CStaticRecurrentDownloader(settings, this, centre.m_sReplKitUrl, kitFile, "ini", "", true,
                                                     false, true, false, drx::http::DRXHttpClient::eGet);
    m_kitDownloader->SetCompressed(false);
    // Minutes become seconds, widened first so that the product cannot overflow 32 bits: 1440
    // gives 86400.
    m_kitDownloader->SetPeriod(static_cast<uint64_t>(centre.m_nReplKitRefreshIntervalMins) * 60);
    m_kitDownloader->DownloadNow();
    m_kitDownloader->StartThread();

    // International host names, when asked for and an IDN library is there.
    if (settings.m_rozIzu.m_bUseLibIDN)
        m_idn = drx::CLibIDNConvertor::LoadSystem();

    // AddRequest falls back to this context when the caller passes none, so failures of such
    // requests can reach the log through the handler.
    if (CAsyncContext* context = DefaultAsyncContext())
        context->onError = &OnClassifyUrlError;
    // Set last: if a step above throws, the flag stays clear and the next call runs the setup
    // again.
    m_bInitialized = true;
    DrxTrace("CRozIzuEngine::Init() - RozIzuEngine initialized");
}

// A URL that cannot be parsed raises drx::CUrlException. ClassifyUrl turns that into a
// CLogicError, while ExecuteEmbeddedRules treats it as a rule that did not match.
CRefCount<CRozIzuUrlParser> CRozIzuEngine::MakeParser(const CPtr<CSession>& session, const std::string& url)
{
    CRefCount<CEffectiveTldService> tld;
    CRozIzuTldServiceProvider::getInstance()->GetService(tld);
    return new CRozIzuUrlParser(url, tld.get(), LocalOf(session).m_bRozIzuValidateHost, m_idn);
}

CPtr<CUrlCat> CRozIzuEngine::ClassifyUrl(const char* url, const char* ticket, const char* requester,
                                         CAsyncContext* context)
{
    Count(eTotalClassifyUrlCurrRequests);
    // The destructor runs on exceptions too, so the count of current calls comes back down and
    // failed calls are part of the request total.
    struct EndOfCall {
        CRozIzuEngine& engine;
        ~EndOfCall()
        {
            engine.Count(eTotalClassifyUrlCurrRequests, -1);
            engine.Count(eTotalClassifyUrlRequests);
        }
    } endOfCall{*this};

    try {
        CPtr<CSession> session;
        m_safeSession(session);
        const CRozIzuExSettings& centre = CentreOf(session);

        // Static content: with the downloaded list asked for, no list means no keys.
        auto* provider = CRozIzuTldServiceProvider::getInstance();
        if (!provider->HasDownloadedTlds() && !provider->HasBuiltInTlds() && centre.m_bMozillaTLDEnabled) {
            // EnsureInit holds the same lock while it sets up the TLD lists. A call that races
            // with it waits here and looks again before giving up.
            drx::DRXScopedLock lock(m_initLock);
            if (CentreOf(session).m_bMozillaTLDEnabled && !provider->HasDownloadedTlds()) {
                Count(eTotalClassifyUrlErrors);
                throw CGeneralError("CRozIzuEngine::ClassifyUrl Unable to load static content", 1);
            }
        }
        return ClassifyParsed(session, OrEmpty(url), ticket, requester, context);
    } catch (const drx::CUrlException& e) {
        Count(eTotalClassifyUrlErrors);
        throw CLogicError(drx::DRXSPrintf("%s - %s", e.GetFunction().c_str(), e.GetMessage().c_str()), 3);
    } catch (const CRozIzuCacheException& e) {
        Count(eTotalClassifyUrlErrors);
        throw CGeneralError(e.message, 1);
    }
}

// Tries up to four sources in order and stops at the first result: the global family on the raw
// URL, the fixed category for private addresses, the global family on the normalized URL, and the
// URL's own family. The first runs before parsing, so it can answer for a URL the parser would
// reject.
CPtr<CUrlCat> CRozIzuEngine::ClassifyParsed(const CPtr<CSession>& session, const std::string& requestedUrl,
                                            const char* ticket, const char* requester, CAsyncContext* context)
{
    const CSettings& settings = *session->GetSettings();
    const CRozIzuExSettings& centre = settings.m_extSettings.m_rozIzu;
    bool embedded = false;
    bool isSubParent = false;
    bool childMatch = true;
    bool isGlobal = false;
    CRefCount<CUrlCatInternal> result;
    CRefCount<CRozIzuUrlParser> parser;

    // ExecuteFamily rewrites the URL and key it is given and clears isGlobal when a rule matches,
    // so each attempt works on copies and sets the flag anew.
    auto globalFamily = [&](const std::string& urlText, const std::string& familyKey) {
        isGlobal = true;
        std::string urlCopy = urlText;
        std::string keyCopy = familyKey;
        return ExecuteFamily(session, urlCopy, keyCopy, ticket, isGlobal, isSubParent, embedded, requestedUrl, 0,
                             CRefCount<CUrlCatParent>(), requester, context, childMatch);
    };

    if (centre.m_bGlobalFamilyEnabled)
        result = globalFamily(requestedUrl, centre.m_sGlobalFamilyPre);
    if (!result) {
        parser = MakeParser(session, requestedUrl);
        bool strong = settings.m_rozIzu.IsStrongTLDValidationSet() ? settings.m_rozIzu.GetStrongTLDValidation()
                                                                    : centre.m_bStrongTLDValidation;
        if (strong && !parser->m_bTldFound) {
            Count(eTotalClassifyUrlErrors);
            throw CLogicError("Unsupported TLD", 3);
        }
        if (parser->m_bPrivateIP) {
            // Answered here with a lifetime of 0, without touching the cache or the centre.
            uint16_t id = centre.m_nPrivateIPCat;
            result = new CUrlCatParent(parser->m_sKey, &id, 1, 0u, false, false);
        } else {
            if (centre.m_bGlobalFamilyEnabled)
                result = globalFamily(parser->GetNormalizedUrl(), centre.m_sGlobalFamilyPost);
            if (!result) {
                isGlobal = false;
                std::string urlText = parser->GetNormalizedUrl();
                std::string key = parser->m_sKey;
                result = ExecuteFamily(session, urlText, key, ticket, isGlobal, isSubParent, embedded, requestedUrl,
                                       0, CRefCount<CUrlCatParent>(), requester, context, childMatch);
                // Rules may have moved the key to another family; the parser handed out with the
                // answer then shows the key that was reached.
                parser->m_sKey = key;
            }
        }
    }
    CPtr<CUrlCat> answer = MakeObject<CUrlCat>();
    answer->Create(result, &centre.m_categoryMap, embedded, centre.m_bLimitCategoriesAmount, childMatch);
    // The parser is null when the global family answered before parsing.
    answer->SetParser(parser);
    if (answer->IsUnknown())
        Count(eTotalUnknown);
    return answer;
}

// Resolves one family and follows its rules by recursion. url, key and the flags are in-out
// parameters that each hop rewrites for the next; outer is the family one hop back, null at depth
// 0. From kMaxDepth on, rules are no longer run, so families that point at each other end with the
// categories of the last one reached. An empty result means that a global family had nothing to
// say.
CRefCount<CUrlCatInternal> CRozIzuEngine::ExecuteFamily(const CPtr<CSession>& session, std::string& url,
                                                        std::string& key, const char* ticket, bool& isGlobal,
                                                        bool& isSubParent, bool& embedded,
                                                        const std::string& requestedUrl, int depth,
                                                        const CRefCount<CUrlCatParent>& outer, const char* requester,
                                                        CAsyncContext* context, bool& childMatch)
{
    CRefCount<CUrlCatParent> entry =
        GetFamily(session, requestedUrl, key, ticket, isSubParent, isGlobal, requester, context);
    if (!entry) {
        DrxTrace("CRozIzuEngine::ExecuteFamily() - CRozIzuEngine::GetFamily returned NULL, IsGlobal = %d",
                 isGlobal ? 1 : 0);
        if (isGlobal)
            return {};
        Count(eTotalClassifyUrlErrors);
        throw CGeneralError("CRozIzuEngine::ExecuteFamily() - CRozIzuEngine::GetFamily returned NULL", 1);
    }
    // Read before the rules, because a match can swap entry for a new record without marks.
    const bool deleted = entry->IsDeleted();
    const bool pending = entry->IsPending();
    const bool unknown = entry->IsUnknown();
    CRefCount<CUrlCatInternal> candidate;
    bool childFound = false;

    if (!pending && !deleted) {
        if (depth < kMaxDepth && RulesOf(entry)) {
            // A key rule changes the key and keeps the URL: an output of "k2" looks up family "k2"
            // for the same URL. The entry passed on as outer already carries the rule's categories
            // if it had some.
            if (ExecuteDBKeyRules(session, entry, url, key)) {
                isSubParent = true;
                isGlobal = false;
                return ExecuteFamily(session, url, key, ticket, isGlobal, isSubParent, embedded, requestedUrl,
                                     depth + 1, entry, requester, context, childMatch);
            }
            // An embedded rule extracts a nested URL, so both the URL and the key change. The flag
            // makes the later hop combine its categories with those of the family it came from.
            if (ExecuteEmbeddedRules(session, entry, url, key)) {
                embedded = true;
                isGlobal = false;
                return ExecuteFamily(session, url, key, ticket, isGlobal, isSubParent, embedded, requestedUrl,
                                     depth + 1, entry, requester, context, childMatch);
            }
            // A match replaces entry with a plain parent. The cast to a parent with children below
            // then gives null, so a matched category rule takes precedence over a child.
            if (ExecuteCatRules(session, entry, url, key))
                isGlobal = false;
        }
        candidate = entry.get();
        if (entry->HaveChilds() && url != key) {
            CRefCount<CUrlCatParentWithChilds> withChilds(dynamic_cast<CUrlCatParentWithChilds*>(entry.get()));
            if (withChilds) {
                CRefCount<CRozIzuUrlParser> parser = MakeParser(session, url);
                CRefCount<CUrlCatChild> child =
                    m_cache->FindChild(*parser, withChilds, CentreOf(session).m_disassembles, childMatch);
                if (child) {
                    Count(eCacheChildHits);
                    candidate = child.get();
                    childFound = true;
                } else {
                    Count(eCacheChildMisses);
                }
            }
        }
    }

    // The flag is still set, so no rule matched. A global family answers through its rules alone;
    // its own categories or a matching child do not count.
    if (isGlobal)
        return {};
    // A redirected family that cannot answer yet falls back on the one that led to it. If the
    // outer family has category 5 and the inner one is still pending, this call answers 5.
    if ((pending || deleted || (!childFound && unknown)) && outer) {
        if (m_bParserMode) {
            // Cached records are never changed: the outer family's categories
            // go into a copy, which answers this call.
            CRefCount<CUrlCatInternal> base = candidate ? candidate : CRefCount<CUrlCatInternal>(entry.get());
            const uint16_t* ids = nullptr;
            uint16_t count = 0;
            outer->GetCategories(ids, count);
            // The copy keeps the inner family's key and takes the outer family's categories.
            // Outside parser mode the outer record itself is returned, with its own key.
            CRefCount<CUrlCatInternal> copy(new CUrlCatInternal(base->GetKey(), ids, count, false, false));
            return copy;
        }
        return CRefCount<CUrlCatInternal>(outer.get());
    }
    // The categories of a deleted record must not be reported, so the caller gets a fresh unknown
    // record marked pending.
    if (deleted)
        return CRefCount<CUrlCatInternal>(PrepareUnknownPending(session, key).get());
    if (embedded && outer) {
        const uint16_t* ids = nullptr;
        uint16_t count = 0;
        std::vector<uint16_t> all;
        CRefCount<CUrlCatInternal> base = candidate ? candidate : CRefCount<CUrlCatInternal>(entry.get());
        base->GetCategories(ids, count);
        // Copied before ids is pointed at the outer categories. Inner {3} and outer {5} give {3,
        // 5}; duplicates stay, so {3} and {3, 5} give {3, 3, 5}.
        all.assign(ids, ids + count);
        outer->GetCategories(ids, count);
        all.insert(all.end(), ids, ids + count);
        return new CUrlCatInternal(key, all.data(), static_cast<uint16_t>(all.size()), false, false);
    }
    return candidate ? candidate : CRefCount<CUrlCatInternal>(entry.get());
}

CRefCount<CPCRERuleAct> CRozIzuEngine::MatchRule(const CRefCount<CUrlCatParent>& entry, RuleType type,
                                                 const std::string& url, std::string& output, eCounter hits,
                                                 eCounter misses)
{
    const CUrlCatRules* rules = RulesOf(entry);
    if (!rules)
        return {};
    const CPCRERuleInstance& instance = *rules->GetRuleInstance();
    bool hasKind = type == eCatRule      ? instance.HasCatRules()
                   : type == eDBKeyRule ? instance.HasDBKeyRules()
                                        : instance.HasSubstitutionRules();
    // Families without rules of this kind are not counted as misses; the counters cover the cases
    // where rules were really run.
    if (!hasKind)
        return {};
    int index = rules->Execute(type, url.c_str(), static_cast<int>(url.size()), output);
    if (index < 0) {
        Count(misses);
        return {};
    }
    Count(hits);
    return rules->GetRule(index);
}

bool CRozIzuEngine::ExecuteDBKeyRules(const CPtr<CSession>&, CRefCount<CUrlCatParent>& entry, std::string& url,
                                      std::string& key)
{
    std::string output;
    CRefCount<CPCRERuleAct> rule = MatchRule(entry, eDBKeyRule, url, output, eDBKeyRulesHits, eDBKeyRulesMisses);
    if (!rule)
        return false;
    // Must come before the key changes: the adopted categories belong to the family whose rule
    // matched, under its old key.
    AdoptRuleCategories(entry, key, *rule, false);
    key = output;
    return true;
}

bool CRozIzuEngine::ExecuteEmbeddedRules(const CPtr<CSession>& session, CRefCount<CUrlCatParent>& entry,
                                         std::string& url, std::string& key)
{
    std::string output;
    CRefCount<CPCRERuleAct> rule =
        MatchRule(entry, eSubstitutionRule, url, output, eEmbeddedRulesHits, eEmbeddedRulesMisses);
    if (!rule)
        return false;
    CRefCount<CRozIzuUrlParser> nested;
    try {
        // Parsed before anything is changed, so output that is no usable URL leaves entry, key and
        // url as they were. The hit has been counted by then.
        nested = MakeParser(session, output);
    } catch (const drx::CUrlException&) {
        DrxTrace("nested Url is too short: '%s'", output.c_str());
        return false;
    }
    AdoptRuleCategories(entry, key, *rule, false);
    key = nested->m_sKey;
    url = output;
    return true;
}

bool CRozIzuEngine::ExecuteCatRules(const CPtr<CSession>&, CRefCount<CUrlCatParent>& entry, std::string& url,
                                    std::string& key)
{
    std::string output;
    CRefCount<CPCRERuleAct> rule = MatchRule(entry, eCatRule, url, output, eCatRulesHits, eCatRulesMisses);
    if (!rule)
        return false;
    // Unlike the other two kinds, a category rule replaces the categories even when it has none,
    // which leaves the entry without categories.
    AdoptRuleCategories(entry, key, *rule, true);
    return true;
}

void CRozIzuEngine::CountFamily(bool isSubParent, bool hit)
{
    if (isSubParent)
        Count(hit ? eCacheSubParentHits : eCacheSubParentMisses);
    else
        Count(hit ? eCacheParentHits : eCacheParentMisses);
}

CRefCount<CUrlCatParent> CRozIzuEngine::PrepareUnknownPending(const CPtr<CSession>& session, const std::string& key)
{
    uint16_t unknown = 0;
    return new CUrlCatParent(key, &unknown, 1, static_cast<uint32_t>(CentreOf(session).m_nPendingTTL), true, false);
}

// Passes the answer through unchanged and traces when it is null. line is a fixed tag that tells
// the call sites in GetFamily apart, and the ticket is logged as set or empty, not with its value.
CRefCount<CUrlCatParent> CRozIzuEngine::CenterAnswerOrEmpty(const CRefCount<CUrlCatParent>& answer, int line,
                                                            const std::string& key, const std::string& url,
                                                            const char* ticket, bool isSubParent, bool isGlobal,
                                                            bool found)
{
    if (!answer) {
        DrxTrace("CRozIzuEngine::GetFamily() - pUrlCatParent = NULL after ClassifyInCenter at line=%d - Key: %s, URL: "
                 "%s, Ticket: %s, isSubParent: %d, isGlobal: %d, FindParent returned %s.",
                 line, key.c_str(), url.c_str(), ticket ? "<set>" : "", isSubParent ? 1 : 0, isGlobal ? 1 : 0,
                 found ? "not NULL" : "NULL");
    }
    return answer;
}

CRefCount<CUrlCatParent> CRozIzuEngine::GetFamily(const CPtr<CSession>& session, const std::string& url,
                                                  const std::string& key, const char* ticket, bool isSubParent,
                                                  bool isGlobal, const char* requester, CAsyncContext* context)
{
    const uint32_t zl = ZeroLatencyMode(session);
    const uint32_t pendingTtl = static_cast<uint32_t>(CentreOf(session).m_nPendingTTL);
    // Lookups for a global family stay out of the hit and miss counters.
    const bool counts = !isGlobal;
    const int64_t now = NowSeconds();

    CRefCount<CUrlCatParent> entry = m_cache->FindParent(key.c_str());
    if (!entry) {
        if (counts)
            CountFamily(isSubParent, false);
        if (zl == 0)
            return CenterAnswerOrEmpty(ClassifyInCenter(key, url, 0, ticket, requester, context), 507, key, url,
                                       ticket, isSubParent, isGlobal, false);
        CRefCount<CUrlCatParent> placeholder = PrepareUnknownPending(session, key);
        if (zl != 2) {
            // Insert may change the reference it is given, so it gets a separate one. Storing
            // comes before queueing: in the other order a fast worker could store the centre's
            // answer first and the placeholder would then replace it. Later calls find the
            // placeholder pending and do not queue the same key again until it expires.
            CRefCount<CUrlCatParent> stored = placeholder;
            m_cache->Insert(stored, true);
        }
        if (zl == 1)
            AddRequest(key, url, 0, ticket, requester, context);
        return placeholder;
    }

    const bool foundDeleted = entry->IsDeleted();
    const bool foundPending = entry->IsPending();
    if (foundDeleted) {
        if (counts) {
            Count(eDeletedHits);
            CountFamily(isSubParent, false);
        }
        if (zl != 0) {
            if (zl != 2 && !entry->IsPending()) {
                m_cache->SetPending(key, pendingTtl);
                AddRequest(key, url, static_cast<long>(entry->GetRevision()), ticket, requester, context);
            }
            // Looked up again because marks go onto a copy in the cache; the entry held here keeps
            // its old flags.
            CRefCount<CUrlCatParent> marked = m_cache->FindParent(key.c_str());
            if (counts && marked && marked->IsPending())
                Count(eCachePendingHits);
        } else {
            CRefCount<CUrlCatParent> answer =
                ClassifyInCenter(key, url, static_cast<long>(entry->GetRevision()), ticket, requester, context);
            if (context) {
                DrxTrace("CRozIzuEngine::GetFamily() - dwZeroLatencyMode = eWait, pContext should be NULL.");
                return {};
            }
            entry = CenterAnswerOrEmpty(answer, 378, key, url, ticket, isSubParent, isGlobal, true);
            if (!entry)
                return {};
        }
    } else if (foundPending && counts) {
        CountFamily(isSubParent, true);
        Count(eCachePendingHits);
    }

    // An expiry equal to now is still valid. Mode 2 ignores expiry, since it would not fetch a
    // replacement. A pending placeholder that has outlived its lifetime also ends up here, and in
    // mode 1 is requested again.
    if (zl != 2 && entry->GetExpiry() < now) {
        if (counts) {
            Count(eExpiredHits);
            CountFamily(isSubParent, false);
        }
        if (zl != 0) {
            // With expiry 100 and soft expiry 130, a lookup at 110 marks the record pending, and
            // one at 140 marks it deleted as well. Both return the entry as it was found, so this
            // call still sees the old categories and later calls see the marks.
            if (entry->GetSoftExpiry() < now) {
                if (counts)
                    Count(eGraceExpiredHits);
                m_cache->SetDeleted(key);
            }
            m_cache->SetPending(key, pendingTtl);
            AddRequest(key, url, static_cast<long>(entry->GetRevision()), ticket, requester, context);
            return entry;
        }
        return CenterAnswerOrEmpty(
            ClassifyInCenter(key, url, static_cast<long>(entry->GetRevision()), ticket, requester, context), 445, key,
            url, ticket, isSubParent, isGlobal, true);
    }
    // Deleted and pending entries were already counted above.
    if (!foundDeleted && !foundPending && counts)
        CountFamily(isSubParent, true);
    return entry;
}

// Asks the centre in the calling thread. value is the cached record's revision, or 0 when there is
// none to compare with. An empty answer is passed on to the caller and leaves the cache alone.
CRefCount<CUrlCatParent> CRozIzuEngine::ClassifyInCenter(const std::string& key, const std::string& url, long value,
                                                         const char* ticket, const char* requester,
                                                         CAsyncContext* context)
{
    CPtr<CSession> session;
    m_session(session);
    const CSettings& settings = *session->GetSettings();
    const bool domainOnly = settings.m_rozIzu.m_bRozIzuDomainOnly || settings.m_extSettings.m_rozIzu.m_bDomainOnly;
    const bool sendRaw = settings.m_extSettings.m_rozIzu.m_bSendRawUrl;
    bool replace = true;

    auto start = std::chrono::steady_clock::now();
    // Adds the elapsed milliseconds on each way out, exceptions included, and so covers the cache
    // insert and the rule walk after the answer.
    struct Timer {
        CRozIzuEngine& engine;
        std::chrono::steady_clock::time_point start;
        ~Timer()
        {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            engine.Count(eCenterRequestTime, static_cast<int32_t>(ms.count()));
        }
    } timer{*this, start};

    try {
        CRefCount<CUrlCatParent> answer =
            session->ClassifyUrl(key, url, value, sendRaw, domainOnly, ticket, replace, requester, this, context);
        Count(eTotalClassifyUrlCenterRequests);
        if (answer) {
            // With replace false the answer is merged into the cached record and the reference
            // then holds the result, so the rule walk below works on the complete family.
            m_cache->Insert(answer, replace);
            answer = AfterClassifyInCenter(url, answer, key, ticket, requester, context);
        }
        return answer;
    } catch (const drx::CUrlException& e) {
        Count(eTotalClassifyUrlErrors);
        DrxTrace("%s", drx::DRXSPrintf("%s - %s, rethrow", e.GetFunction().c_str(), e.GetMessage().c_str()).c_str());
        throw;
    } catch (const CCommError& e) {
        Count(eCommErrors);
        DrxTrace("CRozIzuEngine::ClassifyInCenter() - %s, URL: %s (%d), rethrow\n", e.description.c_str(), url.c_str(),
                 0);
        throw;
    } catch (const CGeneralError& e) {
        Count(eTotalClassifyUrlErrors);
        DrxTrace("CRozIzuEngine::ClassifyInCenter() - %s, URL: %s (%d), rethrow\n", e.description.c_str(), url.c_str(),
                 0);
        throw;
    } catch (const CLogicError& e) {
        Count(eTotalClassifyUrlErrors);
        DrxTrace("CRozIzuEngine::ClassifyInCenter() - %s, URL: %s (%d), rethrow\n", e.description.c_str(), url.c_str(),
                 0);
        throw;
    }
}

// Follows key rules ahead of time, so that the families they lead to are requested before a
// classification needs them. Without a context this is done in mode 1 alone.
CRefCount<CUrlCatParent> CRozIzuEngine::AfterClassifyInCenter(const std::string& url, CRefCount<CUrlCatParent>& record,
                                                              const std::string& key, const char* ticket,
                                                              const char* requester, CAsyncContext* context)
{
    CPtr<CSession> session;
    m_session(session);
    CRefCount<CUrlCatParent> entry = record;
    if (!context && ZeroLatencyMode(session) != 1)
        return entry;
    CRefCount<CRozIzuUrlParser> parser = MakeParser(session, url);
    std::string urlText = url;
    std::string current = key;
    // A rule that leads back to its own family must not loop: the walk
    // stops after as many hops as a classification follows.
    for (int hops = 0; entry && RulesOf(entry) && hops < kMaxDepth; ++hops) {
        if (!ExecuteDBKeyRules(session, entry, urlText, current))
            break;
        // Called as global to keep these lookups out of the statistics. In mode 1 a family not yet
        // cached comes back as a placeholder without rules, which ends the loop; the request
        // queued for it carries on the walk when its answer arrives.
        entry = GetFamily(session, url, current, ticket, false, true, requester, context);
    }
    return entry;
}

void CRozIzuEngine::AddRequest(const std::string& key, const std::string& url, long value, const char* ticket,
                               const char* requester, CAsyncContext* context)
{
    // A full queue drops the request and counts an error instead of throwing: with a limit of 100
    // and 100 waiting, the next one is discarded. The limit is set in EnsureInit for mode 1.
    if (static_cast<uint32_t>(m_requestPool.GetCount()) >= m_nQueueLimit) {
        Count(eTotalClassifyUrlErrors);
        DrxTrace("CRozIzuEngine::AddRequest() - Queue is full. discard url: %s", url.c_str());
        return;
    }
    CAsyncContext* carried = context ? context : DefaultAsyncContext();
    // Keeps the engine alive until the request is done or Stop clears the queue.
    CRefCount<CRozIzuEngine> self(this);
    m_requestPool.AddRequest(new CAsynchRozIzuRequest(self, key, url, value, ticket, requester, carried));
}

void CRozIzuEngine::RemoveList(std::deque<CRozIzuCache::CCacheEntry>& entries)
{
    CPtr<CSession> session;
    m_safeSession(session);
    DrxTrace("CRozIzuCache::RemoveList Entered");
    for (const auto& entry : entries) {
        DrxTrace("CRozIzuCache::RemoveList remove parent %s", entry.key.c_str());
        // The mark comes first, so the old categories are no longer valid even if the request to
        // the centre below throws. A new answer for the key clears the mark when it is inserted.
        m_cache->SetDeleted(entry.key);
        if (CentreOf(session).m_bFPValuesReClassifyEnabled && entry.reclassify) {
            DrxTrace("CRozIzuCache::RemoveList reclassify parent %s", entry.key.c_str());
            ClassifyInCenter(entry.key, entry.key, 0, nullptr, nullptr, nullptr);
        }
    }
    DrxTrace("CRozIzuCache::RemoveList Finished");
}

bool CRozIzuEngine::ProcessContent(const unsigned char* bytes, uint32_t length)
{
    drx::CIniFile ini;
    ini.ParseText(std::string(reinterpret_cast<const char*>(bytes), length));
    CPtr<CUrlCatList> list = MakeObject<CUrlCatList>();
    int32_t position = 0;
    // Each section is one category with its number as the section name, so [12] gives id 12; atoi
    // turns a name without leading digits into 0. position is the order in the list, not the id.
    for (const auto& [name, section] : ini.GetSections()) {
        UrlCatDesc_tag entry;
        entry.id = std::atoi(name.c_str());
        section->GetValue("Name", entry.name);
        section->GetValue("Description", entry.description);
        list->Add(position++, std::move(entry));
    }
    DrxTrace("CRozIzuEngine::ProcessContent() loaded %d categories", position);
    // The list is built completely before it is published, so a reader gets either the previous
    // list or the whole new one.
    m_categoryList.Set(CRefCount<CUrlCatList>(list.get()));
    return true;
}

// Throws until ProcessContent has published a first list. The caller shares that list rather than
// getting its own copy.
CPtr<CUrlCatList> CRozIzuEngine::GetRozIzuCatList(const CPtr<CSession>&)
{
    CRefCount<CUrlCatList> list;
    m_categoryList.Get(list);
    if (!list)
        throw CGeneralError("CRozIzuEngine::GetRozIzuCatList() - Replacement categories not initialized", 1);
    return CPtr<CUrlCatList>(list.get());
}

void CRozIzuEngine::LoadRozIzuCache(const char* path, std::string& syncPoint)
{
    {
        // The lock covers the flag and not the load itself, so IsCacheLoading can answer while a
        // long load is running. ClearFlag resets the flag when the load throws, too.
        drx::DRXScopedLock lock(m_loadLock);
        m_bCacheLoading = true;
    }
    struct ClearFlag {
        CRozIzuEngine& engine;
        ~ClearFlag()
        {
            drx::DRXScopedLock lock(engine.m_loadLock);
            engine.m_bCacheLoading = false;
        }
    } clearFlag{*this};
    try {
        m_cache->Load(path, syncPoint);
    } catch (const CRozIzuCacheException& e) {
        throw CGeneralError(e.message, 1);
    }
}

void CRozIzuEngine::SaveRozIzuCache(const char* path, bool, const std::string&, const std::string& syncPoint,
                                    bool preloaded, uint32_t count)
{
    // Cache errors become CGeneralError, as in the load, so callers need not know the cache's own
    // exception type.
    try {
        m_cache->Save(path, syncPoint, preloaded, count);
    } catch (const CRozIzuCacheException& e) {
        throw CGeneralError(e.message, 1);
    }
}

bool CRozIzuEngine::IsCacheLoading()
{
    drx::DRXScopedLock lock(m_loadLock);
    return m_bCacheLoading;
}

} // namespace RAVOSDK
