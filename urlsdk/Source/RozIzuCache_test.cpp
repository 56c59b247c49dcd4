/*
 * Checks CRozIzuCache through its calls: hashing, eviction by entry count and by memory, merging
 * of updates, pending and deleted marks, and the counters behind them. Helpers build plain
 * records, families with children and rules, and updates that pass through a protocol stream
 * first, so merges run on records as they are read back. Insert takes its record by reference and
 * may leave a different one there, which is why many checks look at the test's own variable
 * afterwards. The last test mixes operations across threads, then empties the cache and expects
 * zero totals.
 */
#include "RozIzuCache.h"

#include "ClassifyUrlAnswer.h"
#include "testing/FakeUrlDisassembly.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace RAVOSDK {

// Reads what the cache keeps per stored record.
class RozIzuCachePeer {
public:
    static int64_t StoredSize(const CUrlCatParent& record) { return record.m_nStoredSize; }
};

namespace {

CRefCount<CUrlCatParent> Parent(const std::string& key, uint16_t id = 1)
{
    return new CUrlCatParent(key, &id, 1, 3600u, false, false);
}

// A lookup counts as a use, so asking whether a record is held also moves it to the most recently
// used end. Place these calls with care in tests that depend on eviction order.
bool Holds(CRozIzuCache& cache, const char* key)
{
    return static_cast<bool>(cache.FindParent(key));
}

TEST(RozIzuCache, SdbmHashTakesBytesSigned)
{
    EXPECT_EQ(0u, CRozIzuCache::Hash(""));
    EXPECT_EQ(0x41u, CRozIzuCache::Hash("A"));
    // 0xE9 is 233 unsigned but -23 as a signed char. The next line takes the hash so far times
    // 65599 and adds the new byte: 0x41 * 65599 - 23, modulo 2^32.
    EXPECT_EQ(static_cast<uint32_t>(-23), CRozIzuCache::Hash("\xE9"));
    EXPECT_EQ(0x41u * 65599u + static_cast<uint32_t>(-23), CRozIzuCache::Hash("A\xE9"));
}

TEST(RozIzuCache, EntryLimitEvictsTheLeastRecentlyUsed)
{
    // The cache holds three entries, and popSize is how many go at a time when it is full. After
    // K1, K2, K3 and a lookup of K1, the order from oldest use is K2, K3, K1. Adding K4 drops K2
    // with popSize 1, and K2 and K3 with popSize 2.
    struct {
        uint32_t popSize;
        std::vector<const char*> kept;
        std::vector<const char*> gone;
    } cases[] = {{1, {"K1", "K3", "K4"}, {"K2"}}, {2, {"K1", "K4"}, {"K2", "K3"}}};
    for (const auto& c : cases) {
        CRozIzuCache cache(3, 0, c.popSize, 0);
        for (const char* key : {"K1", "K2", "K3"}) {
            CRefCount<CUrlCatParent> r = Parent(key);
            cache.Insert(r, true);
        }
        ASSERT_TRUE(Holds(cache, "K1"));
        CRefCount<CUrlCatParent> r = Parent("K4");
        cache.Insert(r, true);
        for (const char* key : c.gone)
            EXPECT_FALSE(Holds(cache, key)) << key << " pop " << c.popSize;
        for (const char* key : c.kept)
            EXPECT_TRUE(Holds(cache, key)) << key << " pop " << c.popSize;
        EXPECT_EQ(c.kept.size(), cache.GetRozIzuCacheSize());
    }
}

TEST(RozIzuCache, InactiveCacheStoresNothingAndPopCountsEmptyPasses)
{
    // With the entry limit and the memory limit both 0 the cache is switched off: Insert stores
    // nothing and leaves the caller's reference on the same record.
    CRozIzuCache inactive(0, 0, 1, 0);
    CRefCount<CUrlCatParent> r = Parent("k");
    CUrlCatParent* before = r.get();
    inactive.Insert(r, false);
    EXPECT_EQ(before, r.get());
    EXPECT_EQ(0u, inactive.GetRozIzuCacheSize());
    EXPECT_FALSE(Holds(inactive, "k"));

    CRozIzuCache cache(10, 0, 1, 0);
    for (const char* key : {"a", "b"}) {
        CRefCount<CUrlCatParent> p = Parent(key);
        cache.Insert(p, true);
    }
    // Five passes are asked for but two records exist. The third pass finds nothing and ends the
    // run, so the total is 3, not 2 or 5.
    cache.DoPop(5);
    EXPECT_EQ(0u, cache.GetRozIzuCacheSize());
    EXPECT_EQ(3u, cache.GetRozIzuCacheTotalPopped()) << "two removals and the pass that found it empty";
}

TEST(RozIzuCache, MemoryBoundEvictsBySize)
{
    // The keys below all have four characters, so each record takes this size and the total can be
    // checked as count times size.
    int64_t size = Parent("key1")->GetObjectSize();
    CRozIzuCache cache(0, static_cast<uint32_t>(3 * size), 1, 0);
    for (const char* key : {"key1", "key2", "key3", "key4", "key5"}) {
        CRefCount<CUrlCatParent> r = Parent(key);
        cache.Insert(r, true);
        EXPECT_LT(cache.GetTotalMemory(), static_cast<uint64_t>(3 * size + 2 * size));
    }
    EXPECT_FALSE(Holds(cache, "key1"));
    EXPECT_TRUE(Holds(cache, "key5"));
    EXPECT_EQ(cache.GetRozIzuCacheSize() * static_cast<uint64_t>(size), cache.GetTotalMemory());

    // With nothing left to evict and still no room, the insert fails and
    // leaves no statistics behind.
    CRozIzuCache full(0, 1000, 1, 0);
    void* held = full.Allocate(5000);
    // The family is created pending, so the pending counter checked below would reveal a mark that
    // was counted before the failure and not taken back.
    CRefCount<CUrlCatParent> family = new CUrlCatParentWithChilds("f", nullptr, 0, 60u, true, false);
    try {
        full.Insert(family, true);
        ADD_FAILURE() << "no room";
    } catch (const CRozIzuCacheException& e) {
        EXPECT_EQ(5, e.code);
        EXPECT_EQ("CRozIzuCache::Insert() out of memory", e.message);
    }
    EXPECT_EQ(0u, full.GetRozIzuCacheSize());
    EXPECT_EQ(0u, full.GetRozIzuCachePending());
    EXPECT_EQ(5000u, full.GetTotalMemory());
    full.Free(held, 5000);
}

// Two children and two category rules give the merge tests something to replace, delete and keep.
// Key "k" yields the children "a.k" and "b.k".
CRefCount<CUrlCatParentWithChildsAndRules> Family(const std::string& key)
{
    const uint16_t id = 3;
    CRefCount<CUrlCatParentWithChildsAndRules> record =
        new CUrlCatParentWithChildsAndRules(key, &id, 1, 3600u, false, false);
    record->AddChild(new CUrlCatChild("a." + key, &id, 1));
    record->AddChild(new CUrlCatChild("b." + key, &id, 1));
    record->LoadRule(eCatRule, "^x$", 1, &id, nullptr);
    record->LoadRule(eCatRule, "^y$", 1, &id, nullptr);
    return record;
}

// An update record as the centre sends it.
CRefCount<CUrlCatParent> Update(std::vector<std::tuple<uint8_t, std::string>> childs,
                                std::vector<std::tuple<uint8_t, std::string>> rules)
{
    // The key is fixed, so an update merges with a record cached as example.com. Category 8 and
    // revision 9 differ from what Family sets and show which side a merged field came from.
    CClassifyUrlAnswer answer{.full = false, .ids = {8}, .key = "example.com", .ttl = 60, .revision = 9};
    for (const auto& [op, prefix] : childs)
        answer.childs.push_back({.opCode = op, .ids = {7}, .prefix = prefix, .port = 80});
    for (const auto& [op, pattern] : rules)
        answer.rules.push_back({.opCode = op, .type = 1, .pattern = pattern});
    CProtocolStream stream;
    answer.WriteToStream(stream);
    return ReadClassifyUrlRecord(stream);
}

std::vector<std::string> ChildKeys(const CUrlCatParent& record)
{
    std::vector<std::string> keys;
    const auto& withChilds = dynamic_cast<const CUrlCatParentWithChilds&>(record);
    for (int i = 0; i < withChilds.GetChildCount(); ++i)
        keys.push_back(withChilds.GetChild(i)->GetKey());
    return keys;
}

std::vector<std::string> Patterns(const CUrlCatParent& record)
{
    std::vector<std::string> patterns;
    const auto& rules = dynamic_cast<const CUrlCatRules&>(record);
    for (int i = 0; i < rules.GetRuleInstance()->GetRuleCount(); ++i)
        patterns.push_back(rules.GetRule(i)->GetPattern());
    return patterns;
}

TEST(RozIzuCache, UpdateRecordsAddReplaceAndDelete)
{
    CRozIzuCache cache(10, 100000, 1, 0);
    CRefCount<CUrlCatParent> cached = Family("example.com");
    cache.Insert(cached, true);
    EXPECT_EQ(2u, cache.GetRozIzuCacheChilds());

    // Codes 1, 2 and 4 add, replace and delete. From children a and b, adding c, replacing a and
    // deleting b leaves a and c. From rules ^x$ and ^y$, adding ^z$, deleting ^x$ and replacing
    // ^y$ leaves ^y$ and ^z$.
    CRefCount<CUrlCatParent> update = Update({{1, "c"}, {2, "a"}, {4, "b"}}, {{1, "^z$"}, {4, "^x$"}, {2, "^y$"}});
    cache.Insert(update, false);
    EXPECT_EQ(typeid(CUrlCatParentWithChildsAndRules), typeid(*update));
    EXPECT_EQ((std::vector<std::string>{"a.example.com", "c.example.com"}), ChildKeys(*update));
    auto* replaced = dynamic_cast<CUrlCatParentWithChilds&>(*update).GetChild(0).get();
    EXPECT_TRUE(replaced->ContainsCategory(7)) << "the replacing child's ids";
    EXPECT_EQ((std::vector<std::string>{"^y$", "^z$"}), Patterns(*update));
    EXPECT_TRUE(update->ContainsCategory(8));
    EXPECT_EQ(9, update->GetRevision());
    // The merged record in the caller's reference is the same object the cache now hands out. The
    // counters below stay at 2, not 4, because the old record's children and rules are taken off
    // the totals.
    EXPECT_EQ(update.get(), cache.FindParent("example.com").get());
    EXPECT_EQ(2u, cache.GetRozIzuCacheChilds());
    EXPECT_EQ(2u, cache.GetRozIzuCacheTotalRules());
    EXPECT_EQ(1u, cache.GetRozIzuCacheFamilies());
    EXPECT_EQ(static_cast<uint64_t>(RozIzuCachePeer::StoredSize(*update)), cache.GetTotalMemory());

    // A replace for a parent without children adds nothing; an add does.
    CRozIzuCache plain(10, 0, 1, 0);
    CRefCount<CUrlCatParent> p = Parent("example.com");
    plain.Insert(p, true);
    CRefCount<CUrlCatParent> replaceOnly = Update({{2, "m"}}, {});
    plain.Insert(replaceOnly, false);
    EXPECT_TRUE(ChildKeys(*replaceOnly).empty());
    CRefCount<CUrlCatParent> addOnly = Update({{1, "m"}}, {});
    plain.Insert(addOnly, false);
    EXPECT_EQ((std::vector<std::string>{"m.example.com"}), ChildKeys(*addOnly));
}

TEST(RozIzuCache, PlainRecordRefreshesAndKeepsChildren)
{
    CRozIzuCache cache(10, 0, 1, 0);
    CRefCount<CUrlCatParent> cached = Family("k");
    cache.Insert(cached, true);
    cache.SetDeleted("k");
    const uint16_t id = 44;
    // The casts pick the constructor with absolute times: expiry 100, soft expiry 130, revision 7.
    // Insert with false merges, so fresh takes over the two cached children while its own category
    // and expiry win and the deleted mark goes.
    CRefCount<CUrlCatParent> fresh = new CUrlCatParent("k", &id, 1, int64_t{100}, int64_t{130}, int64_t{7}, false, false);
    cache.Insert(fresh, false);
    EXPECT_TRUE(fresh->ContainsCategory(44));
    EXPECT_EQ(100, fresh->GetExpiry());
    EXPECT_EQ(2u, ChildKeys(*fresh).size());
    EXPECT_FALSE(fresh->IsDeleted());
    EXPECT_EQ(0u, cache.GetRozIzuCacheTotalDeleted());
}

TEST(RozIzuCache, FindChildAnswersFromTheRecordTakenOut)
{
    CRozIzuCache cache(10, 0, 1, 0);
    CRefCount<CUrlCatParent> cached = Family("example.com");
    cache.Insert(cached, true);
    CRefCount<CUrlCatParentWithChilds> taken =
        dynamic_cast<CUrlCatParentWithChilds*>(cache.FindParent("example.com").get());
    ASSERT_TRUE(taken);
    testing::FakeUrlDisassembly url(3, 0, 80, {{{99, 99}, "b.example.com"}});
    const std::vector<dissasembly> cuts = {{99, 99}};
    bool isLeaf = false;
    CRefCount<CUrlCatChild> child = cache.FindChild(url, taken, cuts, isLeaf);
    ASSERT_TRUE(child);
    EXPECT_EQ("b.example.com", child->GetKey());
    EXPECT_TRUE(isLeaf);

    // An update deleting that child stores a merged copy; the record already
    // taken out still answers as it did, the stored one no longer has it.
    CRefCount<CUrlCatParent> update = Update({{4, "b"}}, {});
    cache.Insert(update, false);
    EXPECT_TRUE(cache.FindChild(url, taken, cuts, isLeaf));
    CRefCount<CUrlCatParentWithChilds> stored =
        dynamic_cast<CUrlCatParentWithChilds*>(cache.FindParent("example.com").get());
    ASSERT_TRUE(stored);
    // Set beforehand so that a miss that wrote false would show.
    isLeaf = true;
    EXPECT_FALSE(cache.FindChild(url, stored, cuts, isLeaf));
    EXPECT_TRUE(isLeaf) << "left as the caller set it";
    EXPECT_FALSE(cache.FindChild(url, CRefCount<CUrlCatParentWithChilds>(), cuts, isLeaf));
}

// A mark goes onto a copy that takes the stored record's place, so a reader holding the old record
// does not see it change. Marking twice counts once.
TEST(RozIzuCache, MarksCountOncePerRecordAndNeverChangeAStoredRecord)
{
    CRozIzuCache cache(10, 100000, 1, 0);
    CRefCount<CUrlCatParent> r = Parent("k");
    cache.Insert(r, true);
    cache.SetPending("k", 60);
    cache.SetPending("k", 60);
    EXPECT_EQ(1u, cache.GetRozIzuCachePending());
    EXPECT_FALSE(r->IsPending()) << "the caller's copy is left alone";
    EXPECT_TRUE(cache.FindParent("k")->IsPending());
    cache.SetDeleted("k");
    cache.SetDeleted("k");
    EXPECT_EQ(1u, cache.GetRozIzuCacheTotalDeleted());
    EXPECT_TRUE(cache.Remove("k"));
    EXPECT_EQ(0u, cache.GetRozIzuCachePending());
    EXPECT_EQ(0u, cache.GetRozIzuCacheTotalDeleted());
    EXPECT_EQ(0u, cache.GetTotalMemory());
    EXPECT_FALSE(cache.Remove("k"));
}

TEST(RozIzuCache, MarksKeepTheRecencyPosition)
{
    // Three entries fill the cache and "a" is the oldest. Had SetPending counted as a use,
    // inserting "d" would have dropped "b" instead.
    CRozIzuCache cache(3, 0, 1, 0);
    for (const char* key : {"a", "b", "c"}) {
        CRefCount<CUrlCatParent> r = Parent(key);
        cache.Insert(r, true);
    }
    cache.SetPending("a", 5);   // still the least recently used
    CRefCount<CUrlCatParent> d = Parent("d");
    cache.Insert(d, true);
    EXPECT_FALSE(Holds(cache, "a"));
}

TEST(RozIzuCache, AllocationsCountAgainstTheMemoryBound)
{
    CRozIzuCache cache(0, 1000, 1, 0);
    CRefCount<CUrlCatParent> r = Parent("k");
    cache.Insert(r, true);
    void* block = cache.Allocate(900);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(static_cast<uint64_t>(900 + r->GetObjectSize()), cache.GetTotalMemory());
    // Room is made only once the total reaches the bound plus the request.
    void* second = cache.Allocate(0);
    EXPECT_FALSE(Holds(cache, "k")) << "the record was evicted to make room";
    // The eviction left 900. For this request room would be made from 1000 + 2000 = 3000 on, so it
    // goes through and the total becomes 2900. The next request, of 0, compares 2900 with 1000,
    // finds no record to evict and throws.
    void* big = cache.Allocate(2000);
    try {
        cache.Allocate(0);
        ADD_FAILURE() << "nothing left to evict";
    } catch (const CRozIzuCacheException& e) {
        EXPECT_EQ(5, e.code);
        EXPECT_EQ("CRozIzuCache::Allocate() out of memory", e.message);
    }
    // Free clears the caller's pointer, so the repeated call below sees null and takes nothing off
    // the total.
    cache.Free(block, 900);
    EXPECT_EQ(nullptr, block);
    cache.Free(block, 900); // nothing
    cache.Free(second, 0);
    cache.Free(big, 2000);
    EXPECT_EQ(0u, cache.GetTotalMemory());
}

TEST(RozIzuCache, ConcurrentUseKeepsTheMemoryTotalExact)
{
    // Eight threads with 12500 steps each share 2000 keys over 500 slots, so evictions, merges and
    // removals collide. Seeding by thread number repeats each thread's own sequence; the
    // interleaving still varies.
    CRozIzuCache cache(500, 60000, 1, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&cache, t] {
            std::mt19937 random(static_cast<uint32_t>(t));
            for (int i = 0; i < 12500; ++i) {
                std::string key = "k" + std::to_string(random() % 2000);
                switch (random() % 5) {
                case 0:
                case 1: {
                    CRefCount<CUrlCatParent> r =
                        (random() % 3 == 0) ? CRefCount<CUrlCatParent>(Family(key)) : Parent(key);
                    try {
                        cache.Insert(r, random() % 2 == 0);
                    } catch (const CRozIzuCacheException&) {
                    }
                    break;
                }
                case 2:
                    cache.FindParent(key.c_str());
                    break;
                case 3:
                    cache.Remove(key.c_str());
                    break;
                default:
                    if (random() % 2)
                        cache.SetPending(key, 30);
                    else
                        cache.SetDeleted(key);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache.GetRozIzuCacheSize(), 500u);
    EXPECT_LT(cache.GetTotalMemory(), uint64_t{1} << 32) << "never wraps";
    EXPECT_LE(cache.GetTotalMemory(), 60000u + 2000u);
    // Drain: everything added is given back exactly.
    cache.DoPop(1000);
    // The 1000 passes exceed the 500 entries the cache may hold, so it is empty here whatever the
    // threads left behind.
    EXPECT_EQ(0u, cache.GetRozIzuCacheSize());
    EXPECT_EQ(0u, cache.GetTotalMemory());
    EXPECT_EQ(0u, cache.GetRozIzuCacheChilds());
    EXPECT_EQ(0u, cache.GetRozIzuCacheTotalRules());
    EXPECT_EQ(0u, cache.GetRozIzuCacheFamilies());
    EXPECT_EQ(0u, cache.GetRozIzuCachePending());
    EXPECT_EQ(0u, cache.GetRozIzuCacheTotalDeleted());
}

} // namespace
} // namespace RAVOSDK
