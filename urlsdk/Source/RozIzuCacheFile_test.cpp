/*
 * Drives the cache file from outside: caches are filled, saved into a temporary directory and
 * loaded into fresh caches, whose records, flags and recency order are then compared. Other inputs
 * are written by hand, as a header line followed by gzip text, to reach formats and errors that
 * Save does not produce. One test holds a real save in progress with a record that blocks while it
 * is being written, and looks at the cache meanwhile. The last one compares the probe tool's
 * output with the expected lines.
 */
#include "RozIzuCache.h"

#include "drx/Trace.h"

#include "ProbeSupport.h"
#include "testing/GzipText.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace RAVOSDK {
namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that is destroyed at the end of the statement, so the bytes are
// written and the file is closed before a test goes on to load it.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

using testing::GzipText;

// Everything after the header's feed. Without a feed, npos + 1 wraps to 0 and the whole text comes
// back.
std::string Body(const std::string& file)
{
    return file.substr(file.find('\n') + 1);
}

// The times and the revision are fixed, so tests can compare them, and whole record lines,
// literally.
CRefCount<CUrlCatParent> Parent(const std::string& key, uint16_t id, bool pending = false)
{
    return new CUrlCatParent(key, &id, 1, int64_t{4102444800}, int64_t{4102444900}, int64_t{-3}, pending, false);
}

// After each eviction the key that can no longer be found is the one that went. A lookup makes the
// record it finds the most recent, so `keys` should start with the key expected to go last:
// looking that one up moves nothing.
std::vector<std::string> Order(CRozIzuCache& cache, const std::vector<std::string>& keys)
{
    // Evicting one at a time shows the recency order, least recent first.
    std::vector<std::string> order;
    for (size_t i = 0; i < keys.size(); ++i) {
        size_t before = cache.GetRozIzuCacheSize();
        cache.DoPop(1);
        // An unchanged size means that nothing was left to evict.
        if (cache.GetRozIzuCacheSize() == before)
            break;
        for (const auto& key : keys) {
            if (std::find(order.begin(), order.end(), key) == order.end() && !cache.FindParent(key.c_str())) {
                order.push_back(key);
                break;
            }
        }
    }
    return order;
}

TEST(RozIzuCacheFile, SaveThenLoadKeepsRecordsFlagsAndOrder)
{
    hx::test::TempDir dir;
    std::string path = dir / "rozizu.cache";
    CRozIzuCache cache(100, 0, 1, 0);
    const uint16_t ids[] = {3, 17};
    CRefCount<CUrlCatParent> family =
        new CUrlCatParentWithChildsAndRules("fam.com", ids, 2, int64_t{4102444800}, int64_t{5000000000}, int64_t{5},
                                            false, false);
    auto& f = dynamic_cast<CUrlCatParentWithChildsAndRules&>(*family);
    // A count of 1 takes just the first id, so the child has 3 while its family has 3 and 17.
    f.AddChild(new CUrlCatChild("m.fam.com/x", ids, 1));
    f.LoadRule(eDBKeyRule, "^a(b)$", 1, ids, "$1");
    f.LoadRule(eCatRule, "^c$", 2, ids, nullptr);
    for (auto record : {Parent("a.com", 1), family, Parent("pending.com", 2, true), Parent("c.com", 4)})
        cache.Insert(record, true);
    // Marking stores a changed copy in the same place, so c.com keeps its recency. Unlike a
    // pending record, a deleted one is written to the file.
    cache.SetDeleted("c.com");
    cache.FindParent("a.com"); // most recent now

    cache.Save(path.c_str(), "sync-7", false, 0);
    EXPECT_FALSE(access((path + ".tmp").c_str(), F_OK) == 0) << "no temporary file is left";
    struct stat st{};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777);

    std::string bytes = ReadAll(path);
    std::string header = bytes.substr(0, bytes.find('\n'));
    EXPECT_TRUE(header.rfind("1,01.01.02,", 0) == 0) << header;
    // Eight characters: "sync-7" with the comma on either side. The last comma belongs to the
    // header form.
    EXPECT_EQ(",sync-7,", header.substr(header.size() - 8));
    std::string body = Body(bytes);
    // Undoing the mask must show the start of a gzip member: the two identifying bytes and then 8
    // for deflate.
    EXPECT_EQ(0x1f, static_cast<unsigned char>(body[0] ^ 0xA5));
    EXPECT_EQ(0x8b, static_cast<unsigned char>(body[1] ^ 0xA5));
    EXPECT_EQ(0x08, static_cast<unsigned char>(body[2] ^ 0xA5));

    CRozIzuCache loaded(100, 0, 1, 0);
    std::string sync = "old";
    loaded.Load(path.c_str(), sync);
    EXPECT_EQ("sync-7", sync);
    // Four records went in; the pending one is not written.
    EXPECT_EQ(3u, loaded.GetRozIzuCacheSize());
    EXPECT_FALSE(loaded.FindParent("pending.com"));
    CRefCount<CUrlCatParent> c = loaded.FindParent("c.com");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->IsDeleted());
    EXPECT_EQ(4102444800, c->GetExpiry());
    EXPECT_EQ(4102444900, c->GetSoftExpiry());
    EXPECT_EQ(-3, c->GetRevision());
    CRefCount<CUrlCatParent> fam = loaded.FindParent("fam.com");
    ASSERT_TRUE(fam);
    // Comparing the text forms covers ids, child, both rules, flags, times and revision at once.
    EXPECT_EQ(fam->ToStringExt(false, 0), family->ToStringExt(false, 0));
    EXPECT_EQ(5000000000, fam->GetSoftExpiry()) << "lifetimes past 2038 survive";

    // The recency order of the file: a.com was most recent.
    CRozIzuCache again(100, 0, 1, 0);
    // The lookups above changed the recency order of `loaded`, so the order of the file is read
    // from a cache not yet touched.
    again.Load(path.c_str(), sync);
    EXPECT_EQ((std::vector<std::string>{"fam.com", "c.com", "a.com"}),
              Order(again, {"a.com", "fam.com", "c.com"}));
}

TEST(RozIzuCacheFile, TtlFormLoadsWithItsTtl)
{
    hx::test::TempDir dir;
    std::string path = dir / "pre.cache";
    CRozIzuCache cache(100, 0, 1, 0);
    auto r = Parent("pre.com", 9);
    cache.Insert(r, true);
    // The true asks for the preloaded form: format 0, with 600 as the time to live in place of the
    // record's own times.
    cache.Save(path.c_str(), "", true, 600);
    std::string bytes = ReadAll(path);
    EXPECT_EQ('0', bytes[0]);

    CRozIzuCache loaded(100, 0, 1, 0);
    std::string sync = "x";
    // Taken before the load because a time to live counts from loading. The two extra seconds
    // allowed below are for a slow run.
    int64_t before = drx::CDateTime().GetCurrentGMTTime().GetTime();
    loaded.Load(path.c_str(), sync);
    EXPECT_EQ("", sync);
    CRefCount<CUrlCatParent> found = loaded.FindParent("pre.com");
    ASSERT_TRUE(found);
    EXPECT_GE(found->GetExpiry(), before + 600);
    EXPECT_LE(found->GetExpiry(), before + 602);

    // A hand-made format-2 file: not masked, TTL form.
    std::string manual = "2,01.01.02,2026-01-01 00:00:00,s,\n" +
                         GzipText("0 1 hand.com 1 5, 0 0 300\nm.hand.com 1 6, 0 0\n1 0 plain.com 1 7, 0 0 300\n"
                              "0 0 skipped.com 1 8, 0 0 300\n");
    // The first line announces no rules and one child, so m.hand.com belongs to hand.com. The line
    // of plain.com announces one rule, so the line after it is read as that rule, and no parent
    // skipped.com comes of it.
    WriteAll(path, manual);
    CRozIzuCache hand(100, 0, 1, 0);
    hand.Load(path.c_str(), sync);
    EXPECT_EQ("s", sync);
    ASSERT_TRUE(hand.FindParent("hand.com"));
    EXPECT_EQ(1, hand.FindParent("hand.com")->GetChildCount());
    EXPECT_GT(hand.FindParent("hand.com")->GetExpiry(), before + 200);
    EXPECT_FALSE(hand.FindParent("skipped.com"));
}

// One record has a key with a blank and is left out whole; another loses a child and two rules and
// is kept. The record saved after it must load too, which it can do only if the counts written
// match the lines that remain.
TEST(RozIzuCacheFile, UnwritableValuesAreLeftOutAndTheRestLoads)
{
    hx::test::TempDir dir;
    std::string path = dir / "c.cache";
    CRozIzuCache cache(100, 0, 1, 0);
    const uint16_t id = 1;
    CRefCount<CUrlCatParent> withRules =
        new CUrlCatParentWithChildsAndRules("r.com", &id, 1, 3600u, false, false);
    auto& r = dynamic_cast<CUrlCatParentWithChildsAndRules&>(*withRules);
    r.AddChild(new CUrlCatChild("bad child", &id, 1));
    r.AddChild(new CUrlCatChild("good.r.com", &id, 1));
    r.LoadRule(eDBKeyRule, "^(a)$", 0, nullptr, nullptr); // empty replacement
    r.LoadRule(eCatRule, "a b", 0, nullptr, nullptr);
    r.LoadRule(eCatRule, "^ok$", 0, nullptr, nullptr);
    for (auto record : {Parent("first.com", 1), Parent("has blank.com", 2), withRules, Parent("last.com", 3)})
        cache.Insert(record, true);
    cache.Save(path.c_str(), "", false, 0);

    CRozIzuCache loaded(100, 0, 1, 0);
    std::string sync;
    loaded.Load(path.c_str(), sync);
    // first.com, r.com and last.com. Had r.com kept its old counts, the line of last.com would
    // have been taken for one of its children or rules.
    EXPECT_EQ(3u, loaded.GetRozIzuCacheSize());
    EXPECT_TRUE(loaded.FindParent("first.com"));
    EXPECT_TRUE(loaded.FindParent("last.com"));
    CRefCount<CUrlCatParent> back = loaded.FindParent("r.com");
    ASSERT_TRUE(back);
    EXPECT_EQ(1, back->GetChildCount());
    EXPECT_EQ(1, back->GetRuleCount());
}

// One file to refuse: the header and body are joined as they stand, so a header must bring its own
// feed.
struct LoadError {
    const char* header;
    std::string body;
    const char* message; // %s stands for the path
    int code;
};

TEST(RozIzuCacheFile, LoadErrors)
{
    hx::test::TempDir dir;
    std::string path = dir / "bad.cache";
    // The first three rows fail on the header, before anything is inflated. The others fail on a
    // record line: too few values, a negative id count, and one beyond 16 bits. The code 4 thrown
    // for the line itself comes out of Load as 2.
    const LoadError cases[] = {
        {"3,01.01.02,x,y,\n", "", "CRozIzuCache::Load() - Unable to load cache because the file format is incorrect (3)", 1},
        {"2,01.01.03,x,,\n", "", "CRozIzuCache::Load() - Unable to load cache because of version incompatibility (01.01.03)", 1},
        {"", "", "CRozIzuCache::Load() - Unable to load cache because cache file %s is empty", 0},
        {"2,01.01.02,x,,\n", GzipText("x\n"), "CRozIzuCache::Load() - Unable to load cache because Inflate failed", 2},
        {"2,01.01.02,x,,\n", GzipText("0 0 k -1 1, 0 0 5\n"), "CRozIzuCache::Load() - Unable to load cache because Inflate failed", 2},
        {"2,01.01.02,x,,\n", GzipText("0 0 k 2000000000 1, 0 0 5\n"), "CRozIzuCache::Load() - Unable to load cache because Inflate failed", 2},
    };
    for (const auto& c : cases) {
        WriteAll(path, c.header + c.body);
        CRozIzuCache cache(10, 0, 1, 0);
        std::string sync;
        try {
            cache.Load(path.c_str(), sync);
            ADD_FAILURE() << c.message;
        } catch (const CRozIzuCacheException& e) {
            std::string expected = c.message;
            // Just the row for the empty file names the path; the other messages are compared as
            // they are.
            size_t at = expected.find("%s");
            if (at != std::string::npos)
                expected.replace(at, 2, path);
            EXPECT_EQ(expected, e.message);
            EXPECT_EQ(c.code, e.code);
        }
    }
    CRozIzuCache cache(10, 0, 1, 0);
    std::string sync = "kept";
    std::string missing = dir / "missing.cache";
    try {
        cache.Load(missing.c_str(), sync);
        ADD_FAILURE();
    } catch (const CRozIzuCacheException& e) {
        EXPECT_EQ("CRozIzuCache::Load() - Unable to load cache due to cache file accessibility issue at " + missing,
                  e.message);
        EXPECT_EQ(0, e.code);
    }

    // The older version is no error: Load returns before it reaches the sync point, so the string
    // keeps its value from above.
    WriteAll(path, "1,01.01.01,x,,\n");
    cache.Load(path.c_str(), sync);
    EXPECT_EQ("kept", sync);
}

// Lines reach the loader in blocks of inflated bytes; a long line that spans two blocks is
// one line, and the longest it may be is 65534 bytes before its feed.
TEST(RozIzuCacheFile, LongLineAcrossBlocksLoadsUpToItsBound)
{
    hx::test::TempDir dir;
    std::string path = dir / "long.cache";
    // In this form a family without children stands for nothing, so each has one.
    const std::string head = "0 1 ";
    const std::string tail = " 1 5, 0 0 300";
    const struct {
        size_t lineBytes;
        bool loads;
    } cases[] = {{65534, true}, {65535, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lineBytes);
        // With 4 bytes of head and 13 of tail, the longest line allowed has a key of 65517
        // characters.
        const std::string key(c.lineBytes - head.size() - tail.size(), 'k');
        // The first line moves the long one across the first 64 KiB boundary.
        const std::string child = "c.x 1 5, 0 0\n";
        // The two lines in front take 27 + 13 = 40 bytes, so the long line starts at offset 40 and
        // ends beyond 65536, in the second block of output. The loader therefore has to carry its
        // beginning over.
        const std::string body = "0 1 first.com 1 3, 0 0 300\n" + child + head + key + tail + "\n" + child +
                                 "0 1 after.com 1 4, 0 0 300\n" + child;
        WriteAll(path, "2,01.01.02,x,,\n" + GzipText(body));
        CRozIzuCache cache(10, 0, 1, 0);
        std::string sync;
        bool refused = false;
        try {
            cache.Load(path.c_str(), sync);
        } catch (const CRozIzuCacheException& e) {
            refused = true;
            EXPECT_EQ(2, e.code);
        }
        EXPECT_EQ(!c.loads, refused);
        // Stored in both cases, since a refused line ends the load without undoing what came
        // before it. after.com shows the other side: it arrives only when the long line was
        // accepted.
        EXPECT_TRUE(cache.FindParent("first.com"));
        EXPECT_EQ(c.loads, static_cast<bool>(cache.FindParent(key.c_str())));
        EXPECT_EQ(c.loads, static_cast<bool>(cache.FindParent("after.com")));
    }
}

// Whether a load traces its records is decided at its start; the stores after it ask anew.
TEST(RozIzuCacheFile, StoresAfterALoadAskWhetherTraceIsOn)
{
    hx::test::TempDir dir;
    std::string path = dir / "t.cache";
    WriteAll(path, "2,01.01.02,x,,\n" + GzipText("0 1 loaded.com 1 3, 0 0 300\nm.loaded.com 1 3, 0 0\n"));
    CRozIzuCache cache(10, 0, 1, 0);
    std::string sync;
    cache.Load(path.c_str(), sync);
    ASSERT_TRUE(cache.FindParent("loaded.com"));
    EXPECT_FALSE(drx::test::traced("Inserted key: "));

    // Tracing starts after the load has finished. If the load's decision to stay silent were still
    // in force, the insertion below would leave no trace.
    drx::test::TraceCollector active(::TraceOptions::instance().traceActiveSocketName());
    auto later = Parent("later.com", 4);
    cache.Insert(later, true);
    EXPECT_TRUE(drx::test::traced("later.com"));
}

TEST(RozIzuCacheFile, DamagedBodyKeepsWhatCameBefore)
{
    hx::test::TempDir dir;
    std::string path = dir / "cut.cache";
    // Bounded at 100 entries, so of the 200 records inserted the file holds 100. That is why fewer
    // than 100 must come back from the shortened file.
    CRozIzuCache cache(100, 0, 1, 0);
    std::string keys;
    for (int i = 0; i < 200; ++i) {
        auto r = Parent("host" + std::to_string(i) + ".example.com", static_cast<uint16_t>(i));
        cache.Insert(r, true);
    }
    cache.Save(path.c_str(), "", false, 0);
    std::string bytes = ReadAll(path);
    WriteAll(path, bytes.substr(0, bytes.size() * 2 / 3));
    // Room for 1000, so a missing record is due to the cut and not to eviction.
    CRozIzuCache loaded(1000, 0, 1, 0);
    std::string sync;
    loaded.Load(path.c_str(), sync);
    EXPECT_GT(loaded.GetRozIzuCacheSize(), 10u);
    EXPECT_LT(loaded.GetRozIzuCacheSize(), 100u);

    // Format 1 is unmasked first, and the result is still no gzip header. zlib reports a data
    // error at once, and the load ends without an exception and with nothing stored.
    WriteAll(path, "1,01.01.02,x,,\nthis is not gzip");
    CRozIzuCache garbage(10, 0, 1, 0);
    garbage.Load(path.c_str(), sync);
    EXPECT_EQ(0u, garbage.GetRozIzuCacheSize());
}

TEST(RozIzuCacheFile, PlantedSymlinkIsRemovedNeverFollowed)
{
    hx::test::TempDir dir;
    std::string path = dir / "s.cache";
    std::string victim = dir / "victim";
    WriteAll(victim, "precious");
    // The link sits on the temporary name that Save uses. Unlinking removes the link and not the
    // file it points to, so Save creates a new file there and the victim keeps its contents.
    ASSERT_EQ(0, symlink(victim.c_str(), (path + ".tmp").c_str()));
    CRozIzuCache cache(10, 0, 1, 0);
    auto r = Parent("a.com", 1);
    cache.Insert(r, true);
    cache.Save(path.c_str(), "", false, 0);
    EXPECT_EQ("precious", ReadAll(victim));
    CRozIzuCache loaded(10, 0, 1, 0);
    std::string sync;
    loaded.Load(path.c_str(), sync);
    EXPECT_TRUE(loaded.FindParent("a.com"));
}

// A record whose text form waits, when the save reaches it, until the test
// lets it go: a real save then stays in progress for as long as the test needs.
class HeldRecord : public CUrlCatParent {
public:
    HeldRecord(const std::string& key, uint16_t id, std::promise<void>& reached, std::shared_future<void> release)
        : CUrlCatParent(key, &id, 1, int64_t{4102444800}, int64_t{4102444900}, int64_t{1}, false, false),
          m_reached(reached), m_release(std::move(release))
    {
    }
    // Runs on the saving thread while Save holds the record lock, which is what keeps the save in
    // progress. Just the first call blocks; the exchange also keeps set_value from being called
    // twice, which would throw.
    std::string ToStringExt(bool ttlForm, uint32_t ttl) const override
    {
        if (!m_bHeld.exchange(true)) {
            m_reached.set_value();
            m_release.wait();
        }
        return CUrlCatParent::ToStringExt(ttlForm, ttl);
    }

private:
    // Held by reference, so the promise must outlive the record. The test declares it before the
    // cache for that reason.
    std::promise<void>& m_reached;
    std::shared_future<void> m_release;
    mutable std::atomic<bool> m_bHeld{false};
};

TEST(RozIzuCacheFile, SaveInProgressStoresNothingNewAndKeepsRecency)
{
    hx::test::TempDir dir;
    std::string path = dir / "busy.cache";
    std::promise<void> reached;
    std::promise<void> release;
    // Three entries at most and three records inserted: the cache is full, so storing one more
    // would have to evict.
    CRozIzuCache cache(3, 0, 1, 0);
    // Saved least recently used first, so the save is held at its first record.
    CRefCount<CUrlCatParent> held = new HeldRecord("old.com", 1, reached, release.get_future().share());
    for (auto record : {held, Parent("mid.com", 2), Parent("new.com", 3)})
        cache.Insert(record, true);

    std::thread saver([&] { cache.Save(path.c_str(), "s", false, 0); });
    // Once this is ready the save is inside its first record, with the saving flag set and the
    // record lock held.
    ASSERT_EQ(std::future_status::ready, reached.get_future().wait_for(std::chrono::seconds(30)));

    // Whatever the save does wrong, the test must not hang on it.
    struct Seen {
        bool lookup = false;
        uint32_t size = 0;
        bool newKey = false;
        bool replacedKept = false;
    };
    // The calls run on a thread of their own, so one that blocks shows up as a timeout below and
    // not as a hanging test.
    auto during = std::async(std::launch::async, [&] {
        Seen seen;
        seen.lookup = static_cast<bool>(cache.FindParent("old.com"));
        auto fresh = Parent("fresh.com", 4);
        cache.Insert(fresh, true);
        auto changed = Parent("mid.com", 5);
        cache.Insert(changed, true);
        seen.size = cache.GetRozIzuCacheSize();
        seen.newKey = static_cast<bool>(cache.FindParent("fresh.com"));
        CRefCount<CUrlCatParent> mid = cache.FindParent("mid.com");
        // The stored mid.com has category 2 and the refused one 5, so the category tells which of
        // them is in the cache.
        seen.replacedKept = mid && mid->ContainsCategory(2) && !mid->ContainsCategory(5);
        return seen;
    });
    bool answered = during.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Released before the result is asserted: the saver cannot finish until then, and a failed
    // assertion would leave the function without joining it.
    release.set_value();
    saver.join();
    ASSERT_TRUE(answered) << "a lookup or an insertion waited for the save";
    Seen seen = during.get();
    EXPECT_TRUE(seen.lookup);
    EXPECT_EQ(3u, seen.size);
    EXPECT_FALSE(seen.newKey) << "nothing new is stored while saving";
    EXPECT_TRUE(seen.replacedKept) << "nothing stored is replaced while saving";

    // The lookup during the save left recency alone: old.com goes first.
    auto after = Parent("after.com", 6);
    // Storing works again after the save, and the full cache must evict one record. Had the lookup
    // during the save renewed old.com, mid.com would have gone in its place.
    cache.Insert(after, true);
    EXPECT_FALSE(cache.FindParent("old.com"));
    EXPECT_TRUE(cache.FindParent("mid.com"));

    CRozIzuCache loaded(10, 0, 1, 0);
    std::string sync;
    loaded.Load(path.c_str(), sync);
    // The file holds the three records that were stored when the save began, with mid.com in its
    // first form.
    EXPECT_EQ(3u, loaded.GetRozIzuCacheSize());
    EXPECT_FALSE(loaded.FindParent("fresh.com"));
    EXPECT_TRUE(loaded.FindParent("mid.com")->ContainsCategory(2));
}

// Saving an empty cache still writes a header and a complete gzip member, which takes the place of
// the file with two records. The load then succeeds and stores nothing.
TEST(RozIzuCacheFile, EmptyCacheReplacesAnOlderFile)
{
    hx::test::TempDir dir;
    CRozIzuCache cache(2, 0, 1, 0);
    for (const char* key : {"a", "b"}) {
        auto r = Parent(key, 1);
        cache.Insert(r, true);
    }
    std::string path = dir / "e.cache";
    cache.Save(path.c_str(), "", false, 0);
    CRozIzuCache empty(2, 0, 1, 0);
    empty.Save(path.c_str(), "", false, 0);
    CRozIzuCache loaded(2, 0, 1, 0);
    std::string sync;
    loaded.Load(path.c_str(), sync);
    EXPECT_EQ(0u, loaded.GetRozIzuCacheSize());
}

TEST(RozIzuCacheFile, ProbeShowsHeaderAndRecordLines)
{
    hx::test::TempDir dir;
    std::string path = dir / "probe.cache";
    CRozIzuCache cache(10, 0, 1, 0);
    for (const char* key : {"a.com", "b.com"}) {
        auto r = Parent(key, 3);
        cache.Insert(r, true);
    }
    cache.Save(path.c_str(), "77", false, 0);
    drx::test::ProbeResult shown = drx::test::runProbe(RAVOPROBE_PATH, {"cachefile", path}, {});
    ASSERT_EQ(0, shown.status) << shown.out << shown.err;
    std::string header = shown.out.substr(0, shown.out.find('\n'));
    // 11 characters of format and version, 19 of date and time, and 4 of ",77,". The date starts
    // at index 11, so its dashes are at 15 and 18 and the blank before the time is at 21.
    ASSERT_EQ(34u, header.size()) << header;
    EXPECT_EQ("1,01.01.02,", header.substr(0, 11));
    EXPECT_EQ(",77,", header.substr(30));
    for (size_t i : {15u, 18u})
        EXPECT_EQ('-', header[i]);
    EXPECT_EQ(' ', header[21]);
    // The values are rule count, child count, key, id count, ids, the pending and deleted flags,
    // expiry, soft expiry and revision. a.com was inserted first and is thus the least recent, so
    // it is written first.
    EXPECT_EQ(Body(shown.out), "0 0 a.com 1 3, 0 0 4102444800 4102444900 -3\n"
                               "0 0 b.com 1 3, 0 0 4102444800 4102444900 -3\n");

    drx::test::ProbeResult missing = drx::test::runProbe(RAVOPROBE_PATH, {"cachefile", dir / "none"}, {});
    // The probe reports a failed load by its exit status and prints the exception's message to its
    // standard output.
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("CRozIzuCache::Load() - Unable to load cache due to cache file accessibility issue at " + (dir / "none") +
                  "\n",
              missing.out);

    // Format 2 is stored unmasked.
    WriteAll(path, "2,01.01.02,x,,\n" + GzipText("0 0 k 0  0 0 5\n"));
    drx::test::ProbeResult plain = drx::test::runProbe(RAVOPROBE_PATH, {"cachefile", path}, {});
    // With an id count of 0 the list is empty, which leaves the two blanks in a row.
    EXPECT_EQ("2,01.01.02,x,,\n0 0 k 0  0 0 5\n", plain.out);
}

} // namespace
} // namespace RAVOSDK
