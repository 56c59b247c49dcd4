/*
 * Runs the URL classification engine against records put into its cache by hand, so no network is
 * needed. A fixture test calls Start to build a session from a connection string and centre
 * settings, fills the cache, classifies URLs, and compares categories and counters with the
 * expected ones. The peer class replaces the engine's session callables, so a test decides whether
 * taking a session works, throws error 201 or blocks until released. TearDown stops the request
 * pool before the fixture lets go of the engine.
 */
#include "RozIzuEngine.h"

#include "RAVOException.h"
#include "RozIzuTldServiceProvider.h"
#include "SessionBroker.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace RAVOSDK {

// Hands the engine sessions made here, with the centre settings a case needs.
class RozIzuEnginePeer {
public:
    // Without a reachable centre, taking the current session fails as the broker's does.
    static void UseSession(CRozIzuEngine& engine, const CPtr<CSession>& session, bool reachable)
    {
        engine.m_safeSession = [session](CPtr<CSession>& out) {
            out = session;
            return true;
        };
        // The lambda holds its own copies of session and reachable, so changing the caller's flag
        // after UseSession has no effect.
        engine.m_session = [session, reachable](CPtr<CSession>& out) {
            if (!reachable)
                throw CCommError("Still unable to connect to Datacenter", 201);
            out = session;
        };
    }
    static int32_t BusyWorkers(CRozIzuEngine& engine) { return engine.m_requestPool.GetBusyCount(); }
    // The centre is not there, and finding that out takes until open is set.
    static void HoldCentre(CRozIzuEngine& engine, std::shared_future<void> open)
    {
        // The shared future is copied into the lambda. If a test ends before set_value, destroying
        // the promise makes the future ready too, and wait returns instead of holding the worker.
        engine.m_session = [open](CPtr<CSession>&) {
            open.wait();
            throw CCommError("Still unable to connect to Datacenter", 201);
        };
    }
};

namespace {

using Ids = std::vector<uint16_t>;

Ids CategoriesOf(const CPtr<CUrlCat>& result)
{
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    result->GetCategories(ids, count);
    return Ids(ids, ids + count);
}

class RozIzuEngineTest : public ::testing::Test {
protected:
    // The centre is never reached here: records are put into the cache first.
    void Start(const std::string& extra, const std::string& centreText)
    {
        m_session = MakeObject<CSession>();
        // The first of two equal keys wins: a case's own keys come first.
        std::string connection =
            extra + ";LicenseKey=K;ServerAddress=nocentre;RozIzuZeroLatencyMode=0;TempDir=" + m_dir.path() + "/";
        // With extra "RozIzuZeroLatencyMode=1" the string holds that key twice, 1 ahead of the 0
        // in the common part, so mode 1 applies; a case that passes nothing runs in mode 0.
        m_session->Init(std::string(), std::string(), connection.c_str());
        m_session->GetSettings()->m_extSettings.SetText(centreText);
        m_engine = new CRozIzuEngine(m_broker);
        // The callables are swapped before EnsureInit, and m_bReachable is read here, so a case
        // that wants a reachable centre must set the flag before it calls Start.
        RozIzuEnginePeer::UseSession(*m_engine, m_session, m_bReachable);
        m_engine->EnsureInit(m_session);
    }
    // As the main object does: the pool stops while this holds the engine, so
    // a worker never releases the last reference and joins itself.
    void TearDown() override
    {
        if (m_engine)
            m_engine->Stop();
    }
    void Cache(CRefCount<CUrlCatParent> record) { m_engine->GetCache()->Insert(record, true); }
    CPtr<CUrlCat> Classify(const char* url) { return m_engine->ClassifyUrl(url, nullptr, nullptr, nullptr); }
    int32_t Counter(CRozIzuEngine::eCounter counter) { return m_engine->GetCounter(counter); }

    static CRefCount<CUrlCatParent> Parent(const std::string& key, Ids ids)
    {
        return new CUrlCatParent(key, ids.data(), static_cast<uint16_t>(ids.size()), 3600u, false, false);
    }
    static CRefCount<CUrlCatParentWithRules> WithRule(const std::string& key, Ids ids, RuleType type,
                                                      const char* pattern, Ids ruleIds, const char* replacement)
    {
        CRefCount<CUrlCatParentWithRules> record(
            new CUrlCatParentWithRules(key, ids.data(), static_cast<uint16_t>(ids.size()), 3600u, false, false));
        // A refused rule is reported here, where it arises, and not later as a puzzling category.
        // ASSERT_TRUE cannot be used because it returns without a value, and this method returns
        // the record.
        EXPECT_TRUE(record->LoadRule(type, pattern, static_cast<int>(ruleIds.size()), ruleIds.data(), replacement));
        return record;
    }

    // Members are destroyed in reverse order: the engine goes first, while the broker it was built
    // with, the session and the temporary folder still exist.
    hx::test::TempDir m_dir;
    bool m_bReachable = false;
    CSessionBroker m_broker;
    CPtr<CSession> m_session;
    CRefCount<CRozIzuEngine> m_engine;
};

TEST_F(RozIzuEngineTest, CachedParentAnswersWithItsKey)
{
    Start("", "");
    Cache(Parent("example.com", {3, 17}));
    CPtr<CUrlCat> result = Classify("http://www.example.com/a");
    EXPECT_EQ(CategoriesOf(result), (Ids{3, 17}));
    EXPECT_EQ(result->GetCacheKey(), "example.com");
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheParentHits), 1);
    EXPECT_EQ(Counter(CRozIzuEngine::eTotalClassifyUrlRequests), 1);
    EXPECT_EQ(Counter(CRozIzuEngine::eTotalClassifyUrlCurrRequests), 0);
}

TEST_F(RozIzuEngineTest, PrivateAddressesNeedNoLookup)
{
    Start("", "X-RozIzu-PrivateIPCat: 33\r\n");
    // This record is bait: the answer 33 from the centre setting, with hits and misses both 0,
    // shows that the cache was not asked for a private address.
    Cache(Parent("192.168.1.1", {5}));
    EXPECT_EQ(CategoriesOf(Classify("http://192.168.1.1/x")), (Ids{33}));
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheParentHits) + Counter(CRozIzuEngine::eCacheParentMisses), 0);
    // A public address is looked up: without a centre that fails as the broker does.
    try {
        Classify("http://172.32.0.1/");
        ADD_FAILURE() << "no centre, yet an answer";
    } catch (const CCommError& e) {
        EXPECT_EQ(e.code, 201);
    }
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheParentMisses), 1);
    EXPECT_EQ(Counter(CRozIzuEngine::eTotalClassifyUrlRequests), 2);
    // A gauge of requests in progress, not a total: it comes back to 0 on the way out through an
    // exception too.
    EXPECT_EQ(Counter(CRozIzuEngine::eTotalClassifyUrlCurrRequests), 0);
}

TEST_F(RozIzuEngineTest, StrongTldValidationRefusesUnknownSuffixes)
{
    Start("StrongTLDValidation=1", "");
    Cache(Parent("example.com", {3}));
    try {
        Classify("http://a.b.notatld/");
        ADD_FAILURE() << "an unknown suffix passed";
    } catch (const CLogicError& e) {
        EXPECT_EQ(e.code, 3);
        EXPECT_STREQ(e.description.c_str(), "Unsupported TLD");
    }
    EXPECT_EQ(Counter(CRozIzuEngine::eTotalClassifyUrlErrors), 1);
    EXPECT_EQ(CategoriesOf(Classify("http://example.com/")), (Ids{3}));
}

TEST_F(RozIzuEngineTest, RejectedUrlIsALogicErrorWithTheParsersText)
{
    Start("", "");
    try {
        Classify("h");
        ADD_FAILURE() << "a one-character URL parsed";
    } catch (const CLogicError& e) {
        // Code 3 is shared with the unsupported suffix, so the text is what tells the two apart.
        EXPECT_EQ(e.code, 3);
        std::string text = e.description.c_str();
        EXPECT_NE(text.find("URL too short"), std::string::npos) << text;
    }
    EXPECT_EQ(Counter(CRozIzuEngine::eTotalClassifyUrlErrors), 1);
}

TEST_F(RozIzuEngineTest, ChildOfTheFamilyDecides)
{
    // 99,99 asks for the whole host and the whole path, so the child key tried for the first URL
    // is "m.example.com/x".
    Start("", "X-RozIzu-Disassembles: 99,99\r\n");
    CRefCount<CUrlCatParentWithChilds> parent(
        new CUrlCatParentWithChilds("example.com", Ids{3}.data(), 1, 3600u, false, false));
    std::string childKey = CUrlCatParentWithChilds::ComposeChildKey("m", 80, "/x", "example.com");
    parent->AddChild(new CUrlCatChild(childKey, Ids{9}.data(), 1));
    Cache(parent.get());
    CPtr<CUrlCat> result = Classify("http://m.example.com/x");
    EXPECT_EQ(CategoriesOf(result), (Ids{9}));
    EXPECT_EQ(result->GetCacheKey(), "m.example.com/x");
    // No child is stored for this host, so the parent's own ids answer. That is the one child miss
    // counted below; the first URL gave the one hit.
    EXPECT_EQ(CategoriesOf(Classify("http://n.example.com/x")), (Ids{3}));
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheChildHits), 1);
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheChildMisses), 1);
}

// One row of the rule test. A category rule brings ruleIds and no replacement; the two rewriting
// kinds bring a replacement and no ids. hits names the counter the row must raise by one.
struct RuleCase {
    const char* name;
    RuleType type;
    const char* pattern;
    Ids ruleIds;
    const char* replacement;
    const char* url;
    Ids expected;
    CRozIzuEngine::eCounter hits;
};

TEST_F(RozIzuEngineTest, EachRuleKindDecidesItsRow)
{
    Start("", "");
    // The families the rewriting rules lead to must be cached, since no centre can supply them.
    // "sub.example.com" is not a registrable domain, so a plain look-up of that host ends at
    // "example.com"; the db-key rule reaches this record by its key.
    Cache(Parent("other.com", {50}));
    Cache(Parent("sub.example.com", {60}));
    // In the db-key row $1 is "sub", which gives the key "sub.example.com" and id 60. In the
    // embedded row $1 is "other.com/x", the URL inside the URL; its family's id 50 comes first and
    // the outer family's 3 follows.
    const RuleCase cases[] = {
        {"category", eCatRule, "example\\.com/cat.*", {40}, nullptr, "http://example.com/cat/1", {40},
         CRozIzuEngine::eCatRulesHits},
        {"db-key", eDBKeyRule, "example\\.com/(sub).*", {}, "$1.example.com", "http://example.com/sub/1", {60},
         CRozIzuEngine::eDBKeyRulesHits},
        {"embedded", eSubstitutionRule, "example\\.com/r/(.*)", {}, "http://$1", "http://example.com/r/other.com/x",
         {50, 3}, CRozIzuEngine::eEmbeddedRulesHits},
    };
    for (const auto& c : cases) {
        // Inserting under the same key replaces the family, so one rule is in force per row.
        Cache(WithRule("example.com", {3}, c.type, c.pattern, c.ruleIds, c.replacement).get());
        int32_t before = Counter(c.hits);
        EXPECT_EQ(CategoriesOf(Classify(c.url)), c.expected) << c.name;
        EXPECT_EQ(Counter(c.hits), before + 1) << c.name;
        // A URL the rule does not match keeps the family's own categories.
        EXPECT_EQ(CategoriesOf(Classify("http://example.com/plain")), (Ids{3})) << c.name;
    }
}

TEST_F(RozIzuEngineTest, SelfReferencingDbKeyRuleStopsAfterFourHops)
{
    Start("", "");
    // $1 is "example.com" again, so following the rule leads back to the record it came from.
    // Without a limit this would never end; at kMaxDepth the engine stops and answers with the
    // family's own id 3.
    Cache(WithRule("example.com", {3}, eDBKeyRule, "(example\\.com).*", {}, "$1").get());
    EXPECT_EQ(CategoriesOf(Classify("http://example.com/a")), (Ids{3}));
    EXPECT_EQ(Counter(CRozIzuEngine::eDBKeyRulesHits), CRozIzuEngine::kMaxDepth);
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheSubParentHits), CRozIzuEngine::kMaxDepth);
}

TEST_F(RozIzuEngineTest, AfterCentreAnswerFollowsAtMostFourHops)
{
    m_bReachable = true;
    Start("RozIzuZeroLatencyMode=1", "");
    CRefCount<CUrlCatParent> record(
        WithRule("example.com", {3}, eDBKeyRule, "(example\\.com).*", {}, "$1").get());
    Cache(record);
    CRefCount<CUrlCatParent> reached =
        m_engine->AfterClassifyInCenter("http://example.com/a", record, "example.com", nullptr, nullptr, nullptr);
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->GetKey(), "example.com");
    EXPECT_EQ(Counter(CRozIzuEngine::eDBKeyRulesHits), CRozIzuEngine::kMaxDepth);
}

TEST_F(RozIzuEngineTest, ModeOneAnswersThePlaceholderAndQueuesOneRequest)
{
    Start("RozIzuZeroLatencyMode=1", "X-RozIzu-Pending-TTL: 600\r\n");
    // Mode 1 does not wait for the centre: a miss is answered at once with a placeholder of
    // category 0, and the request goes to a worker.
    CPtr<CUrlCat> first = Classify("http://example.com/a");
    EXPECT_EQ(CategoriesOf(first), (Ids{0}));
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheParentMisses), 1);
    // The queued request meets no centre; its failure stays on the worker.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The counter falls to 0 when the worker is done with the request. The deadline turns a stuck
    // worker into a failed check below, not an endless test.
    while (Counter(CRozIzuEngine::eCenterRequestsQueueSize) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Counter(CRozIzuEngine::eCenterRequestsQueueSize), 0);
    CRefCount<CUrlCatParent> cached = m_engine->GetCache()->FindParent("example.com");
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->IsPending());
    // Another path with the same key: the placeholder, still there after the failed request, is
    // found and counts as a parent hit and as a pending hit.
    Classify("http://example.com/b");
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheParentHits), 1);
    EXPECT_EQ(Counter(CRozIzuEngine::eCachePendingHits), 1);
    EXPECT_EQ(Counter(CRozIzuEngine::eTotalUnknown), 2); // the placeholder's id 0 counts as unknown
}

TEST_F(RozIzuEngineTest, ModeTwoNeverAsksNorCaches)
{
    Start("RozIzuZeroLatencyMode=2", "");
    EXPECT_EQ(CategoriesOf(Classify("http://example.com/a")), (Ids{0}));
    EXPECT_FALSE(m_engine->GetCache()->FindParent("example.com"));
    // The same URL misses again because the first answer was not stored, hence two misses.
    Classify("http://example.com/a");
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheParentMisses), 2);
    EXPECT_EQ(Counter(CRozIzuEngine::eTotalClassifyUrlCenterRequests), 0);
}

TEST_F(RozIzuEngineTest, KitSectionsInTheIniReadersOrder)
{
    Start("", "");
    try {
        m_engine->GetRozIzuCatList(m_session);
        ADD_FAILURE() << "a list before any kit";
    } catch (const CGeneralError& e) {
        EXPECT_STREQ(e.description.c_str(), "CRozIzuEngine::GetRozIzuCatList() - Replacement categories not initialized");
    }
    // Sections are ordered by name as text, not by number: "0x", "10", "2", "x". Both "0x" and "x"
    // read as id 0, and "name" in lower case is accepted like "Name".
    std::string kit = "[2]\nName=Two\nDescription=d\n[10]\nName=Ten\n[x]\nname=Later\n[0x]\nName=Zero\n";
    m_engine->ProcessContent(reinterpret_cast<const unsigned char*>(kit.data()), static_cast<uint32_t>(kit.size()));
    CPtr<CUrlCatList> list = m_engine->GetRozIzuCatList(m_session);
    ASSERT_EQ(list->GetCount(), 4u);
    EXPECT_EQ(list->GetAt(0)->name, "Zero");
    EXPECT_EQ(list->GetAt(1)->name, "Ten");
    EXPECT_EQ(list->GetAt(2)->description, "d");
    // Two sections with id 0: a lookup by id finds the later one.
    EXPECT_EQ(list->Get(0)->name, "Later");
}

TEST_F(RozIzuEngineTest, GlobalFamiliesDecideOnlyThroughTheirRules)
{
    Start("", "X-RozIzu-GlobalFamilyEnabled: 1\r\nX-RozIzu-GlobalFamilyPre: global.pre\r\n"
              "X-RozIzu-GlobalFamilyPost: global.post\r\n");
    Cache(WithRule("global.pre", {1}, eCatRule, "http://example\\.com/ads.*", {77}, nullptr).get());
    Cache(WithRule("global.post", {2}, eCatRule, "example\\.com/track.*", {78}, nullptr).get());
    Cache(Parent("example.com", {3}));
    // The pre-parse family sees the URL as given and answers without a parse.
    CPtr<CUrlCat> pre = Classify("http://example.com/ads/1");
    EXPECT_EQ(CategoriesOf(pre), (Ids{77}));
    EXPECT_EQ(pre->GetParser(), nullptr);
    // The post-parse family sees the normalised URL.
    CPtr<CUrlCat> post = Classify("http://www.example.com/track/1");
    EXPECT_EQ(CategoriesOf(post), (Ids{78}));
    ASSERT_NE(post->GetParser(), nullptr);
    // Without a matching rule they leave no trace, and count no lookups.
    EXPECT_EQ(CategoriesOf(Classify("http://example.com/plain")), (Ids{3}));
    // Three URLs were classified, yet one hit is counted: the first two were decided by the global
    // rules, and "example.com" was not looked up for them.
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheParentHits), 1);
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheParentMisses), 0);
}

TEST_F(RozIzuEngineTest, FullQueueDiscardsRequestsButStillAnswers)
{
    Start("RozIzuZeroLatencyMode=1;RozIzuQueueSize=2;RozIzuInitialThreads=1;RozIzuMaxThreads=1", "");
    std::promise<void> open;
    RozIzuEnginePeer::HoldCentre(*m_engine, open.get_future().share());
    // The one worker holds the first request; two more wait; the rest are dropped.
    Classify("http://d0.com/");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Wait until the worker has taken d0. If d0 were still in the queue it would use one of the
    // two places, and the number of dropped requests would depend on timing.
    while (RozIzuEnginePeer::BusyWorkers(*m_engine) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(CategoriesOf(Classify(("http://d" + std::to_string(i) + ".com/").c_str())), (Ids{0}));
    // d1 and d2 wait, while d3, d4 and d5 are dropped: 3 errors. The queue counter is also 3, as
    // it includes the request the worker holds: d0, d1 and d2.
    EXPECT_EQ(Counter(CRozIzuEngine::eTotalClassifyUrlErrors), 3);
    EXPECT_EQ(Counter(CRozIzuEngine::eCenterRequestsQueueSize), 3);
    EXPECT_TRUE(m_engine->GetCache()->FindParent("d5.com")); // the placeholder is cached all the same
    // Releases the worker, which would otherwise still be waiting when TearDown stops the pool.
    open.set_value();
}

TEST_F(RozIzuEngineTest, StaleEntriesInModeOne)
{
    Start("RozIzuZeroLatencyMode=1", "X-RozIzu-Pending-TTL: 600\r\n");
    int64_t now = static_cast<int64_t>(::time(nullptr));
    uint16_t id = 8;
    // Expired but within grace; and past grace.
    Cache(new CUrlCatParent("soft.com", &id, 1, now - 10, now + 100, 3, false, false));
    Cache(new CUrlCatParent("hard.com", &id, 1, now - 100, now - 10, 3, false, false));
    EXPECT_EQ(CategoriesOf(Classify("http://soft.com/")), (Ids{8}));
    EXPECT_EQ(CategoriesOf(Classify("http://hard.com/")), (Ids{8}));
    EXPECT_EQ(Counter(CRozIzuEngine::eExpiredHits), 2);
    EXPECT_EQ(Counter(CRozIzuEngine::eGraceExpiredHits), 1);
    // A stale record counts as a miss although its old id 8 is still given as the answer.
    EXPECT_EQ(Counter(CRozIzuEngine::eCacheParentMisses), 2);
    CRefCount<CUrlCatParent> soft = m_engine->GetCache()->FindParent("soft.com");
    CRefCount<CUrlCatParent> hard = m_engine->GetCache()->FindParent("hard.com");
    ASSERT_TRUE(soft && hard);
    EXPECT_TRUE(soft->IsPending());
    EXPECT_FALSE(soft->IsDeleted());
    EXPECT_TRUE(hard->IsPending());
    // The two records differ here: past grace the record is marked deleted as well as pending,
    // within grace just pending.
    EXPECT_TRUE(hard->IsDeleted());
}

TEST_F(RozIzuEngineTest, CacheDeltaMarksListedFamiliesDeleted)
{
    Start("", "X-RozIzu-FPValuesReClassifyEnabled: 0\r\n");
    Cache(Parent("a.com", {3}));
    Cache(Parent("b.com", {4}));
    std::deque<CRozIzuCache::CCacheEntry> delta{{"a.com", true}};
    m_engine->RemoveList(delta); // reclassification is off: no centre is needed
    // The record is marked, not removed, so FindParent still returns it.
    EXPECT_TRUE(m_engine->GetCache()->FindParent("a.com")->IsDeleted());
    EXPECT_FALSE(m_engine->GetCache()->FindParent("b.com")->IsDeleted());
    // In mode 0 a deleted family is asked again; without a centre that fails.
    EXPECT_THROW(Classify("http://a.com/"), CCommError);
    EXPECT_EQ(Counter(CRozIzuEngine::eDeletedHits), 1);
}

TEST(RozIzuEngineCounters, NamesOfTheStatistics)
{
    // A counter can have a place in the table but no name; code that walks the table must test for
    // null before using an entry as a string.
    EXPECT_EQ(CRozIzuEngine::kCounterNames[CRozIzuEngine::eCommErrors], nullptr);
    EXPECT_STREQ(CRozIzuEngine::kCounterNames[CRozIzuEngine::eTotalClassifyUrlRequests],
                 "RozIzuTotalClassifyUrlRequests");
    EXPECT_STREQ(CRozIzuEngine::kCounterNames[CRozIzuEngine::eGraceExpiredHits], "RozIzuGraceExpiredHits");
}

} // namespace
} // namespace RAVOSDK
