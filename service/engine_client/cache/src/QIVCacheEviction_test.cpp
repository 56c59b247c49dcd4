// The verdict cache store's ceilings: shrink, eviction by recency, erase/clear, and inserts
// that arrive while a pass visits a volume; and validation of what no longer matches.

#include "QIVCacheFixture.h"

#include "Tivor/QIVCache/LRUCache.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace Tivor::Testing {
namespace {

// What each volume holds, in recency order of nothing in particular (map order).
std::map<VolumeID_t, std::set<std::string>> contents(QIVCache& cache)
{
    // An entry for a volume appears only once one of its records is visited, so a volume with an
    // empty index is absent from the result. Tests may therefore use count() to show that nothing
    // is held, while at() throws for such a volume.
    std::map<VolumeID_t, std::set<std::string>> held;
    cache.forEachVolume([&held](LRUCache& index, VolumeID_t volume) {
        index.forEach([&](const std::string& path, const metadata&) { held[volume].insert(path); });
    });
    return held;
}

// A record that needs no file status: time and size given, device given.
void insertFake(QIVCache& cache, const std::string& path, dev_t device)
{
    // The ASSERT below leaves only this helper when it fails, not the calling test, which goes on
    // with a record too few.
    metadata m;
    m.mtime = 1;
    m.fsize = 1;
    ASSERT_TRUE(cache.insert(path.c_str(), 0, m, device));
}

// The limit is 10 and the store holds 13 + 4 = 17. The expected result fits each volume's share
// being rounded down: 13 * 10 / 17 = 7.6 keeps 7 and 4 * 10 / 17 = 2.4 keeps 2, so 9 remain rather
// than 10.
TEST_F(QIVCacheTest, ShrinkTakesTheSameShareOfEveryVolume)
{
    ASSERT_TRUE(configuration->setUInt64(P0, Configuration::engine_cache_maxsize, 10, false, false));
    auto cache = makeCache();
    for (int i = 0; i < 13; ++i)
        insertFake(*cache, "/a/" + std::to_string(i), 1);
    for (int i = 0; i < 4; ++i)
        insertFake(*cache, "/b/" + std::to_string(i), 2);
    ASSERT_EQ(cache->size(), 17u);
    cache->shrink();
    EXPECT_EQ(cache->size(), 9u);
    const auto held = contents(*cache);
    std::set<std::string> a, b;
    for (int i = 6; i < 13; ++i)
        a.insert("/a/" + std::to_string(i));
    b = {"/b/2", "/b/3"};
    EXPECT_EQ(held.at(1), a) << "the six least recent went";
    EXPECT_EQ(held.at(2), b);

    // The boundary: a store holding exactly the limit loses nothing.
    auto exact = makeCache();
    for (int i = 0; i < 10; ++i)
        insertFake(*exact, "/c/" + std::to_string(i), 3);
    exact->shrink();
    EXPECT_EQ(exact->size(), 10u);
}

// Between shrinks the store stops at twice the entries a shrink leaves: each insert beyond
// pushes out the least recently used entry, of its own volume first.
TEST_F(QIVCacheTest, InsertsBeyondTheCeilingPushOutTheLeastRecentlyUsed)
{
    ASSERT_TRUE(configuration->setUInt64(P0, Configuration::engine_cache_maxsize, 10, false, false));
    auto cache = makeCache();
    // No shrink has run yet, so the ceiling must already come from the configuration when the
    // store is made; that is why the limit is set before makeCache().
    EXPECT_EQ(cache->ceiling(), 20u);
    for (int i = 0; i < 20; ++i)
        insertFake(*cache, "/a/" + std::to_string(i), 1);
    // /a/0 used again: /a/1 is now the least recently used.
    cache->forEachVolume([](LRUCache& index, VolumeID_t) { EXPECT_TRUE(index.lookup("/a/0", nullptr)); });
    // Five inserts beyond 20 push out /a/1 to /a/5. The lookup spared /a/0, so /a/0 and /a/6 to
    // /a/24 make up the 20 that remain.
    for (int i = 20; i < 25; ++i)
        insertFake(*cache, "/a/" + std::to_string(i), 1);
    EXPECT_EQ(cache->size(), 20u);
    std::set<std::string> expected = {"/a/0"};
    for (int i = 6; i < 25; ++i)
        expected.insert("/a/" + std::to_string(i));
    EXPECT_EQ(contents(*cache).at(1), expected);

    // A volume's first entry takes the place of another volume's oldest.
    insertFake(*cache, "/b/0", 2);
    // Volume 2 has no older entry of its own to give up, so the total stays at 20 at the cost of
    // /a/6, by now the least recently used of volume 1.
    EXPECT_EQ(cache->size(), 20u);
    EXPECT_EQ(contents(*cache).at(2), std::set<std::string>{"/b/0"});
    EXPECT_EQ(contents(*cache).at(1).count("/a/6"), 0u);

    // The ceiling follows the configuration at the next shrink.
    ASSERT_TRUE(configuration->setUInt64(P0, Configuration::engine_cache_maxsize, 4, false, false));
    // Rounding each volume's share may leave fewer than four entries, hence the LE on the size
    // below.
    cache->shrink();
    EXPECT_EQ(cache->ceiling(), 8u);
    EXPECT_LE(cache->size(), 4u);
}

// Each path is a little over 4000 bytes, so 3000 of them carry about 12 MB of text: the byte
// ceiling has to stop them.
TEST_F(QIVCacheTest, LongPathsStopAtTheByteCeiling)
{
    auto cache = makeCache();
    const std::string stem(4000, 'p');
    std::size_t inserted = 0;
    while (inserted < 3000) {
        insertFake(*cache, "/" + stem + std::to_string(inserted), 1);
        ++inserted;
    }
    EXPECT_LE(cache->bytes(), QIVCache::kMostBytes);
    // Without this check the test would also pass if nothing had been evicted at all.
    EXPECT_LT(cache->size(), inserted);
    // The slack of 16 KiB is about four of these paths, so eviction may not drop much more than
    // the newest entry needs.
    EXPECT_GT(cache->bytes(), QIVCache::kMostBytes - 16 * 1024) << "filled up to the ceiling";
    const auto held = contents(*cache).at(1);
    EXPECT_EQ(held.count("/" + stem + std::to_string(inserted - 1)), 1u) << "the newest stays";
    EXPECT_EQ(held.count("/" + stem + "0"), 0u) << "the oldest went";
}

// Works on a bare LRUCache, without a store around it. A lookup counts as a use even when no
// record is asked for through its second argument.
TEST_F(QIVCacheTest, RecencyDecidesWhatIsEvicted)
{
    LRUCache index;
    for (const char* key : {"a", "b", "c"})
        ASSERT_TRUE(index.insert(key, metadata{}));
    EXPECT_FALSE(index.insert("a", metadata{})) << "insert keeps an existing entry";
    ASSERT_TRUE(index.lookup("a", nullptr));
    EXPECT_EQ(index.evict(1), 1u);
    EXPECT_FALSE(index.lookup("b", nullptr)) << "b was the least recent";
    EXPECT_TRUE(index.lookup("a", nullptr));
    // evict() returns what it really removed: five are asked for, but only a and c are left.
    EXPECT_EQ(index.evict(5), 2u);
    EXPECT_EQ(index.size(), 0u);
}

TEST_F(QIVCacheTest, EraseVolumeAndClear)
{
    auto cache = makeCache();
    // An unknown volume and an empty store are no error; both calls report 0 removed.
    EXPECT_EQ(cache->eraseVolume(7), 0u);
    EXPECT_EQ(cache->clear(), 0u);
    for (int i = 0; i < 3; ++i)
        insertFake(*cache, "/x/" + std::to_string(i), 7);
    for (int i = 0; i < 2; ++i)
        insertFake(*cache, "/y/" + std::to_string(i), 8);
    insertFake(*cache, "/y/0", 8);
    EXPECT_EQ(cache->size(), 5u) << "a second insert of a path is not counted";
    EXPECT_EQ(cache->eraseVolume(7), 3u);
    EXPECT_EQ(cache->size(), 2u);
    EXPECT_EQ(contents(*cache).count(7), 0u);
    EXPECT_EQ(cache->clear(), 2u);
    EXPECT_EQ(cache->size(), 0u);
    EXPECT_TRUE(contents(*cache).empty());
}

// While forEachVolume() visits a volume, inserts into it are held apart and merged in afterwards.
// Device 0 is passed, and the store finds the device from the path, so the files must really
// exist.
TEST_F(QIVCacheTest, InsertsDuringAVisitAreSeenAtOnceAndMergedOnce)
{
    auto cache = makeCache();
    const std::string old = makeFile("dir/old");
    const std::string fresh = makeFile("dir/fresh");
    metadata m = record(0, false);
    ASSERT_TRUE(cache->insert(old.c_str(), 0, m, 0));
    int visits = 0;
    cache->forEachVolume([&](LRUCache& index, VolumeID_t volume) {
        ++visits;
        EXPECT_EQ(volume, static_cast<VolumeID_t>(deviceOf(old)));
        metadata changed = record(0, false, 100);
        // The store accepts a path it already holds and takes the new record, whereas
        // LRUCache::insert() refuses an existing key.
        EXPECT_TRUE(cache->insert(old.c_str(), 0, changed, 0));
        metadata added = record(0, false);
        EXPECT_TRUE(cache->insert(fresh.c_str(), 0, added, 0));
        metadata out;
        EXPECT_EQ(cache->lookup(fresh.c_str(), 0, &out), CACHE_RESULT) << "found while diverted";
        EXPECT_EQ(cache->lookup(old.c_str(), 0, &out), CACHE_RESULT);
        EXPECT_EQ(out.category, 100u) << "the diverted record is searched first";
        EXPECT_EQ(index.size(), 1u) << "the visited index is not written";
    });
    // Records that arrive during the pass do not cause a second visit, and the path that was held
    // in both places counts once after the merge.
    EXPECT_EQ(visits, 1);
    EXPECT_EQ(cache->size(), 2u);
    const auto held = contents(*cache);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.begin()->second, (std::set<std::string>{old, fresh}));
    metadata out;
    cache->lookup(old.c_str(), 0, &out);
    EXPECT_EQ(out.category, 100u) << "the merge replaced the old record";
}

TEST_F(QIVCacheTest, ValidateRemovesWhatNoLongerMatches)
{
    auto cache = makeCache();
    setConnected(true);
    const std::string kept = makeFile("dir/kept");
    const std::string gone = makeFile("dir/gone");
    const std::string touched = makeFile("dir/touched");
    const std::string grown = makeFile("dir/grown");
    const std::string expired = makeFile("dir/expired");
    // These four have no TTL, so moving the clock on cannot expire them; each of the three that go
    // is spoiled by a change to its file.
    for (const std::string& p : {kept, gone, touched, grown}) {
        metadata m = record(0, false);
        ASSERT_TRUE(cache->insert(p.c_str(), 0, m, 0));
    }
    // This file stays as it is. Its TTL of 1 is over once the clock has moved on by 10.
    metadata ttl = record(1, false);
    ASSERT_TRUE(cache->insert(expired.c_str(), 1, ttl, 0));
    std::remove(gone.c_str());
    touch(touched, 1000);
    grow(grown);
    now += 10;
    hx::test::LogCapture log("qivproxy");
    EXPECT_TRUE(cache->validate());
    EXPECT_EQ(cache->size(), 1u);
    EXPECT_TRUE(log.contains("The cache is validated successfully (4) items deleted"));
    EXPECT_TRUE(log.contains("validator: item invalid(" + gone + ") -> stat failed"));
    EXPECT_TRUE(log.contains("validator: item invalid(" + expired + ") -> TTL expired"));
    EXPECT_EQ(contents(*cache).begin()->second, std::set<std::string>{kept});
}

} // namespace
} // namespace Tivor::Testing
