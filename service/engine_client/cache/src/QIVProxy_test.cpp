// The verdict cache service with its real actor, at millisecond periods where a test waits
// for a timer, driven through the real configuration event, filesystem events and the update
// manager's event.

#include "QIVCacheFixture.h"

#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "service_api/service_api.pb.h"
#include "UnstartedUpdateManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <thread>

namespace Tivor {

// Makes the worker behave as if its loop could not be created.
class QIVProxyPeer {
public:
    // Has to be called between construction and initialize(), which starts the worker.
    static void failLoop(QIVProxy& proxy) { proxy._failLoop = true; }
};

namespace Testing {
namespace {

using namespace std::chrono_literals;

// Threads of this process with that name.
int threadsNamed(const std::string& name)
{
    int found = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    while (const dirent* entry = ::readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        if (std::getline(comm, text) && text == name)
            ++found;
    }
    ::closedir(tasks);
    return found;
}

// Polls every 2 ms. The condition is tested before the deadline, so it runs at least once and a
// result that is already true costs no sleep.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Owns the proxy and the update manager it refers to. Each test starts the proxy itself, so that
// it can first set configuration values or prepare the cache file.
class QIVProxyTest : public QIVCacheTest {
protected:
    void SetUp() override
    {
        QIVCacheTest::SetUp();
        // Needs the configuration that the base SetUp() has just made.
        updates = Tivor::Testing::unstartedUpdateManager(*configuration);
    }

    void TearDown() override
    {
        // Some tests have already called deinitialize() themselves, so this relies on a second
        // call being harmless.
        if (proxy)
            proxy->deinitialize();
        // The proxy was given a reference to the update manager, so it has to go first.
        proxy.reset();
        updates.reset();
    }

    // The units give the milliseconds in one configured hour and one configured minute, in that
    // order: {1, 60000} shrinks hours to a millisecond and keeps real minutes, while {3600000, 1}
    // does the reverse.
    QIVProxy& start(QIVProxy::PeriodUnits units = {})
    {
        proxy = std::make_unique<QIVProxy>(*configuration, *diagnostics, *updates, *secrets, data.path(), units);
        proxy->initialize();
        return *proxy;
    }

    // Writes straight into the store, past the proxy's own insert(), so the path need not exist
    // and the device can be chosen freely.
    void insertFake(QIVProxy& p, const std::string& path, dev_t device)
    {
        metadata m;
        m.mtime = 1;
        m.fsize = 1;
        ASSERT_TRUE(p.cache().insert(path.c_str(), 0, m, device));
    }

    bool set(const std::string& key, uint64_t value)
    {
        return configuration->setUInt64(P0, key, value, false, false);
    }

    // Declared before the proxy and therefore destroyed after it, so lines logged during
    // destruction still have a capture to go to.
    hx::test::LogCapture log{"qivproxy"};
    std::unique_ptr<UpdateManager::UpdateManager> updates;
    std::unique_ptr<QIVProxy> proxy;
};

TEST_F(QIVProxyTest, StartsItsWorkerAndSavesAtTheEnd)
{
    QIVProxy& p = start();
    // Counted without waiting, so initialize() may return only once the worker runs under its
    // name.
    EXPECT_EQ(threadsNamed("ProxyWorkerMain"), 1);
    EXPECT_TRUE(log.contains("Started QIVProxy monitoring"));
    p.deinitialize();
    for (const char* line : {"Deinitializing QIVProxy", "Terminating QIVProxy", "Ended QIVProxy monitoring",
                             "successfully saved on the disk (0) items", "QIVProxy is deinitialized"})
        EXPECT_TRUE(log.contains(line)) << line;
    // No wait here either: deinitialize() has to end the thread before it returns.
    EXPECT_EQ(threadsNamed("ProxyWorkerMain"), 0);
    EXPECT_EQ(hx::test::readFile(p.cachePath()).size(), 16u);
    EXPECT_EQ(p.lookup(makeFile("dir/a").c_str(), 0, nullptr), CACHE_NOT_FOUND) << "skipped after the end";
}

TEST_F(QIVProxyTest, APeriodChangeRestartsItsTimer)
{
    start();
    ASSERT_TRUE(set(Configuration::engine_cache_dump_period_minutes, 5));
    // 5 minutes of 60000 ms give 300000.
    EXPECT_TRUE(log.waitFor("The task timeout for (AS_TIMEOUTCHANGED) changed to (300000)"));
    ASSERT_TRUE(set(Configuration::engine_cache_cleanup_period_hours, 2));
    // 2 hours of 3600000 ms give 7200000.
    EXPECT_TRUE(log.waitFor("The task timeout for (AV_TIMEOUTCHANGED) changed to (7200000)"));
}

TEST_F(QIVProxyTest, ASequenceChangeEmptiesTheStore)
{
    QIVProxy& p = start();
    for (int i = 0; i < 3; ++i)
        insertFake(p, "/s/" + std::to_string(i), 5);
    // The sequence is 1 by default, as the dump test shows, so 2 counts as a change.
    ASSERT_TRUE(set(Configuration::engine_cache_global_sequence, 2));
    EXPECT_TRUE(log.waitFor("Cache sequence number changed. Cleaning cache"));
    EXPECT_TRUE(log.waitFor("Cache is cleared, deleted (3) items"));
    EXPECT_EQ(p.cache().size(), 0u);
}

TEST_F(QIVProxyTest, ValidationRunsOnlyAboveTheThreshold)
{
    // 48 "hours" of one millisecond each.
    QIVProxy& p = start({1, 60000});
    for (int i = 0; i < 8500; ++i)
        insertFake(p, "/v/" + std::to_string(i), 6);
    // The timer already fires during the inserts and may log smaller sizes; this waits for a run
    // that sees all 8500 records. A size equal to the threshold is still skipped.
    EXPECT_TRUE(log.waitFor("Skipping clean up task, cache-size(8500) is less then cleanup-threshold(8500)"));
    EXPECT_TRUE(log.waitFor("auto-validation ended job. Next scedule check: 48"));
    EXPECT_FALSE(log.contains("The cache is validated successfully"));
    // Record 8501 is the first above the threshold.
    insertFake(p, "/v/last", 6);
    // The paths do not exist, so validation takes them all.
    EXPECT_TRUE(log.waitFor("The cache is validated successfully (8501) items deleted"));
    // Polled, so the test does not depend on whether the line is logged before or after the
    // records are gone.
    EXPECT_TRUE(eventually([&] { return p.cache().size() == 0; }));
}

TEST_F(QIVProxyTest, DisabledCacheSkipsLookupsAndInsertsButStillSaves)
{
    ASSERT_TRUE(configuration->setBool(P0, Configuration::engine_cache_enable, false, false, false));
    // A minute lasts one millisecond here, so the auto-saver fires at once, while the hourly
    // clean-up keeps its real length.
    QIVProxy& p = start({3600000, 1});
    EXPECT_TRUE(log.contains("Engine cache is disabled"));
    const std::string path = makeFile("dir/a");
    metadata m = record(0, false);
    // Insert reports success although nothing is stored, so callers need no special case for a
    // disabled cache.
    EXPECT_TRUE(p.insert(path.c_str(), 0, m));
    EXPECT_EQ(p.cache().size(), 0u);
    EXPECT_EQ(p.lookup(path.c_str(), 0, nullptr), CACHE_NOT_FOUND);
    EXPECT_TRUE(log.waitFor("auto-saver: successfully saved on the disk (0) items"));
    EXPECT_TRUE(hx::test::fileExists(p.cachePath()));

    // The insert follows directly, so enabling has to take effect without a restart or a wait.
    ASSERT_TRUE(configuration->setBool(P0, Configuration::engine_cache_enable, true, false, false));
    EXPECT_TRUE(p.insert(path.c_str(), 0, m));
    EXPECT_EQ(p.lookup(path.c_str(), 0, nullptr), CACHE_RESULT);
}

TEST_F(QIVProxyTest, NewSignaturesOutdateOrdinaryRecords)
{
    // Set before the start and equal to the record's sigsVersion below, so the first lookup finds
    // the record current.
    ASSERT_TRUE(set(Configuration::update_lastupdate_datetime, 99));
    QIVProxy& p = start();
    const std::string path = makeFile("dir/a");
    metadata m = record(0, false);
    m.sigsVersion = 99;
    ASSERT_TRUE(p.insert(path.c_str(), 0, m));
    ASSERT_EQ(p.lookup(path.c_str(), 0, nullptr), CACHE_RESULT);
    // 100 is newer than the record's 99, which outdates it.
    ASSERT_TRUE(set(Configuration::update_lastupdate_datetime, 100));
    EXPECT_TRUE(log.waitFor("signatures version changed: invalidating all local entries"));
    EXPECT_TRUE(eventually([&] { return p.lookup(path.c_str(), 0, nullptr) == 0x16; }));
}

TEST_F(QIVProxyTest, OnlyChangedOrRemovedVolumesDropTheirRecords)
{
    QIVProxy& p = start();
    const dev_t appeared = makedev(8, 17);
    // A minor number wider than 16 bits shows whether the conversion from the event's device
    // number loses high bits.
    const dev_t removed = makedev(253, 0x12345);
    for (int i = 0; i < 3; ++i) {
        insertFake(p, "/a/" + std::to_string(i), appeared);
        insertFake(p, "/r/" + std::to_string(i), removed);
    }
    // The event packs the major number above 24 bits of minor number, unlike makedev(): (8 << 24)
    // | 17 has to be turned into makedev(8, 17) before it matches the stored records.
    FS_EventResult added{FS_EventResult::ADD, "/a", (8U << 24) | 17U};
    diagnostics->filesystemChanged.notify(this, added);
    // Sent after the added volume, so that once this removal is logged the size check can show
    // that the addition dropped nothing.
    FS_EventResult gone{FS_EventResult::REMOVE, "/r", (253U << 24) | 0x12345U};
    diagnostics->filesystemChanged.notify(this, gone);
    EXPECT_TRUE(log.waitFor("Unmount event: deleted volume(" + std::to_string(removed) + ") with (3) items"));
    EXPECT_EQ(p.cache().size(), 3u) << "an added volume sends nothing";
    FS_EventResult changed{FS_EventResult::CHANGE, "/a", (8U << 24) | 17U};
    diagnostics->filesystemChanged.notify(this, changed);
    EXPECT_TRUE(log.waitFor("Unmount event: deleted volume(" + std::to_string(appeared) + ") with (3) items"));
    EXPECT_EQ(p.cache().size(), 0u);
}

TEST_F(QIVProxyTest, ClearAndDumpThroughTheWorker)
{
    QIVProxy& p = start();
    EXPECT_EQ(p.clearCache(), 0u);
    EXPECT_TRUE(log.contains("Cache is empty, nothing to clear"));
    ServiceAPI::MsgArgsQivProxyContent empty;
    p.dumpCache(&empty);
    // The sequence number is filled in even for an empty store, which tells an answered dump from
    // one the worker never touched.
    EXPECT_TRUE(empty.has_sequencenumber());
    EXPECT_EQ(empty.items_size(), 0);

    for (int i = 0; i < 12; ++i) {
        metadata m = record(0, false);
        ASSERT_TRUE(p.insert(makeFile("dir/f" + std::to_string(i)).c_str(), 0, m));
    }
    ServiceAPI::MsgArgsQivProxyContent full;
    p.dumpCache(&full);
    EXPECT_EQ(full.sequencenumber(), 1);
    EXPECT_EQ(full.items_size(), 12);
    EXPECT_EQ(p.clearCache(), 12u);
    EXPECT_EQ(p.cache().size(), 0u);
}

TEST_F(QIVProxyTest, AnUnreadableFileLeavesAWorkingEmptyCache)
{
    // An empty file cannot be decrypted; the error is logged and the start goes on with no
    // records.
    hx::test::writeFile(data / "etc/cache.bin", "");
    QIVProxy& p = start();
    EXPECT_TRUE(log.contains("Decrypt generated exception: what():"));
    EXPECT_TRUE(log.contains("Failed to load cache from file (" + p.cachePath() + ") items(0)"));
    const std::string path = makeFile("dir/a");
    metadata m = record(0, false);
    EXPECT_TRUE(p.insert(path.c_str(), 0, m));
    EXPECT_EQ(p.lookup(path.c_str(), 0, nullptr), CACHE_RESULT);
    // The count comes back through the worker, so this also shows that it survived the failed
    // load.
    EXPECT_EQ(p.clearCache(), 1u);
}

TEST_F(QIVProxyTest, WithoutItsLoopTheCacheStillAnswers)
{
    proxy = std::make_unique<QIVProxy>(*configuration, *diagnostics, *updates, *secrets, data.path());
    // Must come before initialize(), which would otherwise create the loop.
    QIVProxyPeer::failLoop(*proxy);
    proxy->initialize();
    EXPECT_TRUE(log.contains("Failed to create zloop"));
    const std::string path = makeFile("dir/a");
    metadata m = record(0, false);
    // Insert and lookup work on the store without the worker; only clearing and dumping need it.
    EXPECT_TRUE(proxy->insert(path.c_str(), 0, m));
    EXPECT_EQ(proxy->lookup(path.c_str(), 0, nullptr), CACHE_RESULT);

    // Both calls together must stay under 30 seconds, so neither may wait endlessly for an answer
    // that no worker will give.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(proxy->clearCache(), 0u);
    ServiceAPI::MsgArgsQivProxyContent untouched;
    proxy->dumpCache(&untouched);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
    EXPECT_FALSE(untouched.has_sequencenumber());
    // One line from clearCache() and one from dumpCache().
    EXPECT_EQ(log.count("Verdict cache worker is not running"), 2u);
    EXPECT_EQ(proxy->cache().size(), 1u) << "nothing reported as cleared was kept";
    proxy->deinitialize();
    EXPECT_TRUE(log.contains("QIVProxy is deinitialized"));
}

} // namespace
} // namespace Testing
} // namespace Tivor
