/*
 * Exercises the services an instance creates through configuration or by reference count: scan
 * cache, RAS engine and sample sending. Test libraries write the calls they receive to a log, and
 * the tests compare that log with what the coordinator has published. Items given before a service
 * exists wait in the instance and are handed over when the creating item arrives, so the order of
 * the configuration calls matters. The fixture configures the system items first, and later steps
 * in a test build on the service state left by earlier ones.
 */
#include "Facade.h"

using namespace zetas_test;

namespace {

// Looks up an entry of a library through EngineFolder, so that a test can call into the library
// itself instead of going through the facade.
template <typename F>
F doubleEntry(const std::string& library, const char* name)
{
    return EngineFolder::instance().loaded<F>(library, name);
}

// Resumes one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct Services : ::testing::Test {
    Facade f;
    Coordinator c;
    BaseFolder base;
    void* h = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &h), 0u);
        configureSystem(f, h);
    }
    void TearDown() override
    {
        if (h != nullptr)
            f.AS_FreeAnalysisSystem(h);
    }
    void* coordinator() const { return asPointer<void>(recordWord(h, kCoordinator)); }
};

TEST_F(Services, TheScanCacheGetsItsWaitingItemsAndIsPublished)
{
    EXPECT_EQ(f.AVS_ResetCache(h), 1u) << "no cache yet";
    ASSERT_EQ(f.AS_SetConfigInt(h, 0x20000005, 600), 0u);
    ASSERT_EQ(f.AS_SetConfigInt(h, 0x20000002, 2), 0u);
    // 0x20000001 is the item that triggers creation; the two before it are only held until then.
    ASSERT_EQ(f.AS_SetConfigInt(h, 0x20000001, 0), 0u);
    const std::string log = logOf("libZetlc.so");
    // 2 arrives as property 0 and 600 (0x258) as property 4, with bytes 58 02. The log has them in
    // that order although 600 was given first, so the handover does not follow the caller's order.
    EXPECT_NE(log.find("CreateCache\nSetPropertyCache 0 4: 02 00 00 00\n"
                       "SetPropertyCache 4 9: 58 02 00 00 00 00 00 00 00\nInitialize\n"),
        std::string::npos)
        << log;
    // The name is published with its terminating zero: 11 characters and 12 bytes.
    EXPECT_EQ(c.item(coordinator(), 0x0102003A), std::string("libZetlc.so", 12));
    EXPECT_NE(c.word(coordinator(), 0x01020028), 0u);
    // A second creation while the cache exists does nothing.
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x20000001, 0), 0u);
    EXPECT_EQ(countOf(logOf("libZetlc.so"), "CreateCache"), 1u);
    // An item given now goes to the cache at once.
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x20000006, 30), 0u);
    EXPECT_NE(logOf("libZetlc.so").find("SetPropertyCache 5 9: 1e 00 00 00 00 00 00 00 00"), std::string::npos);
    EXPECT_EQ(f.AVS_ResetCache(h), 0u);
    f.CACHE_Release(h);
    EXPECT_EQ(c.word(coordinator(), 0x01020028), 0u) << "the release publishes 0";
    EXPECT_NE(logOf("libZetlc.so").find("ReleaseCache"), std::string::npos);
}

TEST_F(Services, AScanCacheWithoutItemsIsNotCreated)
{
    // The creating item alone is refused with 1, and nothing is published, because no cache item
    // is waiting.
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x20000001, 0), 1u);
    EXPECT_EQ(c.word(coordinator(), 0x01020028), 0u);
    EXPECT_EQ(f.AVS_ResetCache(h), 1u);
}

TEST_F(Services, TheRasEngineNeedsItsOwnItems)
{
    EXPECT_EQ(f.AS_SetConfigInt(h, 0x30000001, 1), 1u);
    EXPECT_EQ(c.word(coordinator(), 0x01020027), 0u);
    EXPECT_EQ(f.AVS_AnalysisFlush(h), 0u) << "no engine: nothing to flush";
}

// The kit's data manager seeds one global signature record, which is all the coordinator needs to
// hand the published engine, so a default installation publishes it.
TEST_F(Services, TheKitsGlobalSignatureRecordLetsTheRasEngineBePublished)
{
    // Unlike the previous test, the engine's items are given before 0x30000001 asks for its
    // creation.
    ASSERT_EQ(f.AS_SetConfigString(h, 0x30000005, "server", 7), 0u);
    ASSERT_EQ(f.AS_SetConfigInt(h, 0x30000007, 1), 0u);
    ASSERT_EQ(f.AS_SetConfigInt(h, 0x30000001, 1), 0u) << logOf("libZetras.so");
    EXPECT_NE(c.word(coordinator(), 0x01020027), 0u);
    const std::string ras = logOf("libZetras.so");
    EXPECT_NE(ras.find("SetPropertyEngine 2 4: 01 00 01 00\n"), std::string::npos) << ras;
    // The trailing space limits the search to property 10, which must not be set in this
    // configuration.
    EXPECT_EQ(ras.find("SetPropertyEngine 10 "), std::string::npos) << ras;
}

TEST_F(Services, CacheOrdersOfTheRasEngineReachTheScanCache)
{
    // The scan cache has to exist before the RAS engine's orders arrive, since they are carried
    // out on it.
    ASSERT_EQ(f.AS_SetConfigInt(h, 0x20000005, 600), 0u);
    ASSERT_EQ(f.AS_SetConfigInt(h, 0x20000001, 0), 0u);
    ASSERT_EQ(f.AS_SetConfigString(h, 0x30000005, "server", 7), 0u);
    ASSERT_EQ(f.AS_SetConfigInt(h, 0x30000007, 1), 0u);
    // The coordinator hands the published engine its signature records, and takes none without one.
    const uint8_t record[7] = {0, 1, 2, 0, 0, 0, 3};
    ASSERT_EQ(c.COORD_SetConfig(coordinator(), 0x01020029, record, sizeof record), 0u);
    ASSERT_EQ(f.AS_SetConfigInt(h, 0x30000001, 1), 0u) << logOf("libZetras.so");
    EXPECT_NE(c.word(coordinator(), 0x01020027), 0u);
    const std::string ras = logOf("libZetras.so");
    // The six system items first, then the instance's items, then the cache order settings.
    EXPECT_NE(ras.find("SetPropertyEngine 5 37: 30 31 32"), std::string::npos) << ras;
    // The bytes 32 2e 30 00 spell "2.0" with its terminating zero.
    EXPECT_NE(ras.find("SetPropertyEngine 9 4: 32 2e 30 00\n"), std::string::npos) << ras;
    // One search over four consecutive log lines fixes their order as well as their contents.
    // Property 3 holds "server" from 0x30000005 and property 12 the 1 from 0x30000007; properties
    // 11 and 0 follow, the last one being the callback through which orders come back.
    EXPECT_NE(ras.find("SetPropertyEngine 3 7: 73 65 72 76 65 72 00\nSetPropertyEngine 12 4: 01 00 00 00\n"
                       "SetPropertyEngine 11 4: 01 00 00 00\nSetPropertyEngine 0 4: callback\n"),
        std::string::npos)
        << ras;
    EXPECT_NE(ras.find("Action 0"), std::string::npos);
    EXPECT_EQ(c.item(coordinator(), 0x0102003B), std::string("libZetras.so", 13));
    EXPECT_EQ(f.AVS_AnalysisFlush(h), 0u);
    EXPECT_NE(logOf("libZetras.so").find("Action 1"), std::string::npos);

    // This entry lets the test play the engine's part and send an order through the callback
    // registered above. Its arguments are the order, a status, the number of keys and the keys.
    auto order = doubleEntry<uint32_t (*)(uint32_t, uint32_t, uint32_t, const uint8_t*)>(
        "libZetras.so", "HXDOUBLE_RasOrder");
    ASSERT_NE(order, nullptr);
    // Two keys of 16 bytes lie back to back. Bytes counting from 0 to 31 make the keys differ, so
    // the log shows where the first ends and the second begins.
    uint8_t keys[32];
    for (uint8_t i = 0; i < 32; ++i)
        keys[i] = i;
    EXPECT_EQ(order(4, 0, 2, keys), 0u);
    std::string cache = logOf("libZetlc.so");
    EXPECT_EQ(countOf(cache, "Action 3 "), 2u) << cache;
    EXPECT_NE(cache.find("Action 3 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"), std::string::npos);
    EXPECT_NE(cache.find("Action 3 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f"), std::string::npos);
    // An order whose status is not 0 deletes nothing; a reset order empties the cache.
    EXPECT_EQ(order(4, 1, 2, keys), 0u);
    // Still the 2 deletions from the first order.
    EXPECT_EQ(countOf(logOf("libZetlc.so"), "Action 3 "), 2u);
    EXPECT_EQ(order(3, 0, 0, keys), 0u);
    EXPECT_EQ(countOf(logOf("libZetlc.so"), "Reset"), 1u);
}

TEST_F(Services, SampleSendingIsCountedAndConfiguredFromTheSystemItems)
{
    // The subsystem counts references: two successful initialisations need two releases, and the
    // manager goes with the second one.
    auto init = f.engine.zetas<uint32_t (*)(void*)>("SSND_InitializeSampleSendingSubystem");
    auto release = f.engine.zetas<void (*)(void*)>("VAZ_Release");
    auto lastError = f.engine.zetas<uint32_t (*)(void*, uint32_t*)>("SSND_GetLastError");
    auto send = f.engine.zetas<uint32_t (*)(void*, void*, const void*, uint32_t*)>("SSND_SendSample");
    // Without an item of its own the manager is made, refused and released again.
    EXPECT_EQ(init(h), 0x80000002u);
    EXPECT_EQ(countOf(logOf("libZetsrf.so"), "ReleaseManager"), 1u);
    ASSERT_EQ(f.AS_SetConfigString(h, 0x40000001, "x", 2), 0u);
    EXPECT_EQ(init(h), 0u);
    EXPECT_EQ(init(h), 0u);
    const std::string log = logOf("libZetsrf.so");
    EXPECT_NE(log.find("SetProperty 7 4: 09 00 00 00\n"), std::string::npos) << log;
    EXPECT_NE(log.find("SetProperty 5 4: 31 2e 30 00\n"), std::string::npos) << log;
    // The instance's item "x" comes directly before Action 1, so the manager is started after its
    // configuration.
    EXPECT_NE(log.find("SetProperty 1 2: 78 00\nAction 1\n"), std::string::npos) << log;
    EXPECT_NE(c.word(coordinator(), 0x0102002C), 0u);
    release(h);
    // The count of 1 stems from the refused attempt at the start, so this release must not add to
    // it.
    EXPECT_EQ(countOf(logOf("libZetsrf.so"), "ReleaseManager"), 1u) << "one reference is left";
    uint32_t result[2] = {};
    // The call is refused with 3, and SSND_GetLastError must then report the same number.
    EXPECT_EQ(send(h, nullptr, "sample", result), 3u);
    uint32_t code = 0;
    EXPECT_EQ(lastError(h, &code), 0u);
    EXPECT_EQ(code, 3u);
    release(h);
    EXPECT_EQ(countOf(logOf("libZetsrf.so"), "ReleaseManager"), 2u);
    EXPECT_EQ(c.word(coordinator(), 0x0102002C), 0u);
}

} // namespace
