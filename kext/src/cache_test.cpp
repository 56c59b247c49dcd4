/*
 * Checks the verdict cache through its public functions, with a clock the tests move by hand and
 * log lines caught in a vector. Each test gets a freshly initialised table, stores verdicts and
 * looks them up with one thing changed: type, time, file or stamp.
 */
#include "kext/cache.h"
#include "kext/logger.h"

#include "Tivor/Kpi/Clock.h"
#include "Tivor/Kpi/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// The hooks capture this fixture, so they must be removed before it is destroyed.
class Cache : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tivor::Kpi::setClockHook([this] { return now.load(); });
        Tivor::Kpi::setLogHook([this](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(avpm_cache_init(), 0);
    }
    void TearDown() override
    {
        avpm_cache_stop();
        logger_set_level(0);
        Tivor::Kpi::setLogHook(nullptr);
        Tivor::Kpi::setClockHook(nullptr);
    }
    // In microseconds, and more than the 300000000 of the statistics period, so a first lookup is
    // already due to report.
    std::atomic<uint64_t> now{1000000000};
    std::vector<std::string> lines;
};

// The defaults give two calls for the same file identical bytes, and so the same bucket.
avpm_cache_key key(uint64_t file, int64_t mtime = 100)
{
    return avpm_cache_key{7, 0, file, mtime, 5};
}

TEST_F(Cache, BucketIsTheLowBitsOfFnv1)
{
    // FNV-1 over {fsid 1, pad, fileid 2, mtime 3 s, 4 ns}, worked out by hand byte by byte:
    // multiply by 0x01000193, then XOR the byte.
    const avpm_cache_key k{1, 0, 2, 3, 4};
    // Computed apart from the cache's own code, so a change to its hash or to the key's layout
    // shows up here. The bytes are laid out for a little-endian machine.
    uint32_t hash = 0x811C9DC5u;
    const unsigned char bytes[32] = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                     3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    for (unsigned char b : bytes)
        hash = (hash * 0x01000193u) ^ b;
    EXPECT_EQ(avpm_cache_index(&k), hash & 0xFFFFu);
}

// Type 1 stands for an open and type 2 for an exec. The expired case moves the clock 1001 past a
// ttl of 1000, the first microsecond that no longer hits.
TEST_F(Cache, HitsAndMisses)
{
    struct Case {
        const char* name;
        uint32_t storedType;
        uint32_t ttl;
        uint32_t lookupProfile;
        avpm_cache_key lookupKey;
        uint64_t advance;
        bool hit;
    } cases[] = {
        {"open takes an exec verdict", 2, 5000000, 1, key(1), 0, true},
        {"exec refuses an open verdict", 1, 5000000, 2, key(1), 0, false},
        {"changed mtime", 1, 5000000, 1, key(1, 101), 0, false},
        {"time-to-live 0", 1, 0, 1, key(1), 1, false},
        {"expired", 1, 1000, 1, key(1), 1001, false},
        {"other file in the bucket", 1, 5000000, 1, key(2), 0, false},
    };
    // The clock is never set back between cases; each entry is stored at the current time, so
    // earlier advances do not age it.
    for (const auto& c : cases) {
        const auto stored = key(1);
        avpm_cache_update(&stored, c.storedType, c.ttl, 2);
        now += c.advance;
        int result = 0;
        EXPECT_EQ(avpm_cache_lookup(&c.lookupKey, c.lookupProfile, &result) == 1, c.hit) << c.name;
        if (c.hit) {
            EXPECT_EQ(result, 2) << c.name;
        }
        // Some misses leave the entry in place, so it is dropped before the next case.
        avpm_cache_invalidate(&stored, nullptr);
    }
}

// A file rewritten with its modification time set back keeps its key; its change time (or
// its size) is what tells the cached verdict no longer holds.
TEST_F(Cache, AVerdictHoldsOnlyForTheStampItWasStoredWith)
{
    const avpm_cache_stamp stored{200, 7, 4096};
    const struct {
        const char* name;
        avpm_cache_stamp lookup;
        bool hit;
    } cases[] = {
        {"same change time and size", {200, 7, 4096}, true},
        {"change time moved by a nanosecond", {200, 8, 4096}, false},
        {"change time moved by a second", {201, 7, 4096}, false},
        {"size changed", {200, 7, 4097}, false},
        {"no stamp at all", {}, false},
    };
    for (const auto& c : cases) {
        const auto k = key(3);
        avpm_cache_update(&k, 1, 5000000, 2, stored);
        int result = 0;
        EXPECT_EQ(avpm_cache_lookup(&k, 1, &result, c.lookup) == 1, c.hit) << c.name;
        // A miss on a changed stamp drops the entry: the old stamp does not hit afterwards.
        EXPECT_EQ(avpm_cache_lookup(&k, 1, &result, stored) == 1, c.hit) << c.name;
        avpm_cache_invalidate(&k, nullptr);
    }
}

TEST_F(Cache, StatisticsAtFirstLookup)
{
    // Level 4 lets the statistics line through but not the level 9 line of the lookup itself,
    // hence exactly one line.
    logger_set_level(4);
    const auto k = key(9);
    int result = 0;
    avpm_cache_lookup(&k, 1, &result);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "halvex: CACHE: Statistics : total:     1, hits:     0, hit ratio:   0, collisions:     0, "
                        "collisions ratio:   0");
}

} // namespace
