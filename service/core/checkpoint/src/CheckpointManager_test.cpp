/*
 * Exercises the checkpoint manager over a real ConfigurationManager whose files lie in a temporary
 * folder. A test typically seeds the stored list, limit and feature switch, initializes a manager
 * as a new start would, and then checks the stored list, the safe-mode status and the log. Saves
 * happen on the manager's own thread, so a test calls waitForSaves or deinitialize before it reads
 * back a list it has changed. Ending a manager without deinitialize stands for a run that did not
 * stop gracefully.
 */
#include "Tivor/Checkpoint/CheckpointManager.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Tivor;
using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;
using Records = std::vector<Poco::UInt64>;

constexpr uint16_t Open = CheckpointManager::RECORD_OPEN;
constexpr uint16_t Strike = CheckpointManager::RECORD_STRIKE;
Poco::UInt64 record(uint32_t id, uint16_t type, uint16_t target = TARGET_URL_SDK)
{
    return CheckpointManager::makeRecord(id, type, target);
}

// Members are destroyed in reverse order, so the configuration goes before the secret store it was
// built over, and the folder goes last.
class CheckpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(dir.path());
        secrets = std::make_unique<SecretStore>(dir / "etc/hx_secrets.json");
        config = std::make_unique<ConfigurationManager>(*secrets);
        config->setConfigPath(dir / "etc/hx_service.conf");
    }

    // Sets the three values initialize reads. By default three strikes are needed and the feature
    // is on, so records for the URL SDK target are counted.
    void store(const Records& records, Poco::UInt64 limit = 3, bool feature = true)
    {
        config->setUInt64List(P0, Configuration::diagnostic_checkpoint_storage, records, false, false);
        config->setUInt64(P0, Configuration::diagnostic_safemode_limit, limit, false, false);
        config->setBool(P0, Configuration::interception_network_enable, feature, false, false);
    }
    Records stored() const { return config->getUInt64List(P0, Configuration::diagnostic_checkpoint_storage, false); }
    bool safeModeStatus() const { return config->getBool(P0, Configuration::diagnostic_safemode_status, false); }

    hx::test::TempDir dir;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> config;
};

// The literals pin the stored format, which one run writes and the next one reads. Id 1 open is
// 4294967296 + 1; a strike adds 65536, giving 4295032833.
TEST(CheckpointRecord, Layout)
{
    EXPECT_EQ(record(1, Open), 4294967297u);
    EXPECT_EQ(record(1, Strike), 4295032833u);
    EXPECT_EQ(record(2, Strike), 8590000129u);
    EXPECT_EQ(record(3, Strike), 12884967425u);
}

// The rows share one configuration, so each sets every input again, including the status, and
// nothing carries over from the row before.
TEST_F(CheckpointTest, StoredListsBecomeStrikes)
{
    struct Case {
        const char* name;
        Records stored;
        Poco::UInt64 limit;
        bool feature;
        bool statusBefore;
        bool safeMode;
        bool statusAfter;
        // Each line listed must appear in the log. An empty list instead asserts that no crash was
        // reported.
        std::vector<std::string> logLines;
        bool hasStrikeAny;
    };
    // Two strikes and an open record add up to 3 and reach the limit, while two open records count
    // as 1. With one open record the status stays true although safe mode is off, because 1 of 3
    // strikes neither sets nor clears it. Where every record is ignored, the list ends up empty
    // and the status is cleared.
    const Case cases[] = {
        {"empty", {}, 3, true, true, false, false, {}, false},
        {"one open", {record(1, Open)}, 3, true, true, false, true, {"WARN Found crash. limit:(3) SolvarSDK:(1)"}, false},
        {"three strikes",
         {record(1, Strike), record(2, Strike), record(3, Strike)},
         3, true, false, true, true,
         {"WARN Found crash. limit:(3) SolvarSDK:(3)", "ERROR Launching safe mode"}, true},
        {"two strikes and an open one",
         {record(1, Strike), record(2, Strike), record(4, Open)},
         3, true, false, true, true, {"WARN Found crash. limit:(3) SolvarSDK:(3)"}, true},
        {"feature off", {record(1, Open), record(2, Strike)}, 3, false, true, false, false,
         {"WARN Ignoring a record(0) for the module(SolvarSDK) because the feature is disabled",
          "WARN Ignoring a record(1) for the module(SolvarSDK) because the feature is disabled"}, false},
        {"two open", {record(5, Open), record(6, Open)}, 3, true, false, false, false, {"SolvarSDK:(1)"}, false},
        {"unknown target and type", {record(1, Open, 5), record(2, 2)}, 3, true, true, false, false,
         {"ERROR Unreachable code: isActiveFeature at 5", "ERROR Unreachable code. Record type:2"}, false},
        {"limit 0", {record(1, Open)}, 0, true, false, true, true, {"ERROR Launching safe mode"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored, c.limit, c.feature);
        config->setBool(P0, Configuration::diagnostic_safemode_status, c.statusBefore, false, false);
        // Made before initialize, whose messages are the ones checked.
        hx::test::LogCapture log("checkpoint_manager");
        CheckpointManager manager(*config);
        manager.initialize();
        EXPECT_TRUE(manager.isEnabled());
        EXPECT_EQ(manager.isSafeMode(), c.safeMode);
        EXPECT_EQ(safeModeStatus(), c.statusAfter);
        for (const auto& line : c.logLines)
            EXPECT_TRUE(log.contains(line)) << line;
        if (c.logLines.empty()) {
            EXPECT_FALSE(log.contains("Found crash"));
        }
        // Nothing is written at start: the open records stay stored until the next save.
        EXPECT_EQ(stored(), c.stored);
        // Agrees with safe mode in these rows because both compare the same strikes with the same
        // limit.
        EXPECT_EQ(manager.hasStrike(TARGET_ANY), c.hasStrikeAny);
        manager.deinitialize();
    }
}

TEST_F(CheckpointTest, TwoOpenRecordsKeepTheFirstAsStrike)
{
    // With limit 1, the single strike made from the two open records is enough for safe mode.
    store({record(5, Open), record(6, Open)}, 1);
    CheckpointManager manager(*config);
    manager.initialize();
    EXPECT_TRUE(manager.isSafeMode());
    manager.deinitialize();
    // The list comes back with both records still open: initialize does not write the strike it
    // made, and stopping in safe mode does not clear the storage.
    EXPECT_EQ(stored(), (Records{record(5, Open), record(6, Open)})) << "safe mode keeps the storage";
}

TEST_F(CheckpointTest, HasStrikeAgainstTheLimit)
{
    store({record(1, Strike), record(2, Strike)}, 2);
    CheckpointManager manager(*config);
    manager.initialize();
    hx::test::LogCapture log("checkpoint_manager");
    // Asking for one target skips the combined check, so the log names that target and its count.
    // TARGET_ANY reaches the limit through the total and logs a different line.
    EXPECT_TRUE(manager.hasStrike(TARGET_URL_SDK));
    EXPECT_TRUE(log.contains("ERROR CheckpointManager has strike limit:(2) SolvarSDK:(2)"));
    EXPECT_TRUE(manager.hasStrike(TARGET_ANY));
    EXPECT_TRUE(log.contains("ERROR CheckpointManager has strike for any target"));
    // Raised without a new initialize: hasStrike reads the limit on each call, and 2 strikes no
    // longer reach 3.
    config->setUInt64(P0, Configuration::diagnostic_safemode_limit, 3, false, false);
    EXPECT_FALSE(manager.hasStrike(TARGET_URL_SDK));
    EXPECT_FALSE(manager.hasStrike(TARGET_ANY));
    EXPECT_TRUE(log.contains("INFO CheckpointManager doesn't have strike"));
}

TEST_F(CheckpointTest, NestedPushAndPop)
{
    store({});
    CheckpointManager manager(*config);
    manager.initialize();
    // Made after initialize, since a handle copies the enabled flag when constructed.
    Checkpoint checkpoint(TARGET_URL_SDK, manager);
    ASSERT_TRUE(checkpoint.enabled());
    const uint32_t outer = checkpoint.push();
    {
        ScopedCheckpoint inner(checkpoint);
        EXPECT_EQ(inner.id(), outer + 1);
        // Without this wait, the writer might not have stored the second push yet.
        manager.waitForSaves();
        EXPECT_EQ(stored(), (Records{record(outer, Open), record(outer + 1, Open)}));
        // The outer record is popped while the inner one is open, which shows that pop matches the
        // id and not the latest push.
        checkpoint.pop(outer);
        manager.waitForSaves();
        EXPECT_EQ(stored(), (Records{record(outer + 1, Open)}));
    }
    manager.waitForSaves();
    EXPECT_EQ(stored(), Records{});

    // Popping what is not open changes nothing.
    checkpoint.pop(outer);
    // The sequence has only reached 2 here, so 999 was not given out. Neither pop queues a save,
    // and the wait below has nothing to wait for.
    manager.pop(TARGET_URL_SDK, 999);
    manager.waitForSaves();
    EXPECT_EQ(stored(), Records{});
}

// Four threads make 1000 pushes and 1000 pops through one handle, so changes to the list and the
// save queue overlap.
TEST_F(CheckpointTest, BurstOnFourThreadsEndsEmpty)
{
    // The seeded record becomes a strike that rides along in each saved list. It leaves the
    // storage only with the graceful stop, and 1 strike of 3 does not start safe mode. It shares
    // id 1 with the first push, but the type bits keep pop from removing it.
    store({record(1, Open)});
    CheckpointManager manager(*config);
    manager.initialize();
    Checkpoint checkpoint(TARGET_URL_SDK, manager);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&checkpoint] {
            // The guard lives for one iteration, so each push is popped before the same thread
            // pushes again.
            for (int i = 0; i < 250; ++i)
                ScopedCheckpoint guard(checkpoint);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Called after the joins, so no push or pop can queue a list behind the empty one that
    // deinitialize queues.
    manager.deinitialize();
    EXPECT_EQ(stored(), Records{});
    EXPECT_FALSE(safeModeStatus());
    EXPECT_FALSE(manager.isEnabled());
}

TEST_F(CheckpointTest, UnpoppedRecordIsReportedAtShutDown)
{
    store({});
    CheckpointManager manager(*config);
    manager.initialize();
    // These balanced pairs use up ids 1 to 3, so the record left open gets id 4.
    for (int i = 0; i < 3; ++i)
        manager.pop(TARGET_URL_SDK, manager.push(TARGET_URL_SDK));
    const uint32_t id = manager.push(TARGET_URL_SDK);
    EXPECT_EQ(id, 4u);
    hx::test::LogCapture log("checkpoint_manager");
    manager.deinitialize();
    // A count of exactly one shows that the three popped records are not reported.
    EXPECT_EQ(log.count("ERROR Found incorrect pair of push/pop operations,record.id:(4) target:(SolvarSDK)"), 1u);
    // An unpopped record is reported but not kept: a graceful stop outside safe mode clears the
    // storage, so it does not become a strike.
    EXPECT_EQ(stored(), Records{});
}

TEST_F(CheckpointTest, DisabledManagerNeverPushes)
{
    store({record(1, Strike), record(2, Strike), record(3, Strike)});
    CheckpointManager manager(*config); // never initialized, as with disable-cm
    Checkpoint checkpoint(TARGET_URL_SDK, manager);
    EXPECT_FALSE(checkpoint.enabled());
    {
        ScopedCheckpoint guard(checkpoint);
        // The handle returns 0 without calling the manager, and its pop does nothing either, so no
        // save is queued.
        EXPECT_EQ(guard.id(), 0u);
    }
    manager.waitForSaves();
    EXPECT_EQ(stored(), (Records{record(1, Strike), record(2, Strike), record(3, Strike)}));
    hx::test::LogCapture log("checkpoint_manager");
    // The storage holds three strikes, but hasStrike looks at the list in memory, which stays
    // empty until initialize loads it.
    EXPECT_FALSE(manager.hasStrike(TARGET_ANY));
    EXPECT_TRUE(log.contains("INFO CheckpointManager doesn't have strike"));
}

// A strike and an open record make 2 of 3, which is below the limit, so the graceful stop clears
// them. The second manager then starts from an empty list instead of going on from 2.
TEST_F(CheckpointTest, GracefulStopBetweenCrashesStartsTheCountAgain)
{
    store({record(1, Strike), record(2, Open)});
    {
        CheckpointManager manager(*config);
        manager.initialize();
        EXPECT_FALSE(manager.isSafeMode());
        manager.deinitialize();
    }
    EXPECT_EQ(stored(), Records{});
    CheckpointManager again(*config);
    again.initialize();
    EXPECT_FALSE(again.hasStrike(TARGET_ANY));
}

} // namespace
