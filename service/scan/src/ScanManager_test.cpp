/*
 * Drives ScanManager through whole scans of temporary folders, with a fake technology factory that
 * decides the engine's answer and delay for each path. ScanRecorder turns the notifications the
 * scans post into text lines, and the tests wait for such a line before they check states, events
 * or the job list. In those lines state 1 is running, 2 paused, 3 finished and 4 canceled. Each
 * test gets its own fixture, so scan ids start again at 1.
 */
#include "Tivor/Scan/ScanManager.h"

#include "FakeTechFactory.h"
#include "TechOutcomes.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/TechEngine/TechEngine.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace Tivor {
namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using Testing::FakeTechFactory;
using Testing::TechOutcome;
using namespace std::chrono_literals;

// Records what scans post, as text: "state <id> <state>", "progress <id> <p>/<t> <treats>",
// "event <id> <word>", and the properties of each event.
class ScanRecorder {
public:
    // Registration happens in the constructor body, when the mutex and vectors declared after
    // _observer already exist. The destructor unregisters before they go away.
    ScanRecorder() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    ~ScanRecorder() { Poco::NotificationCenter::defaultCenter().removeObserver(_observer); }

    std::vector<std::string> lines() const
    {
        // Poco delivers a notification on the thread that posts it, so the recorder is written by
        // scan threads while the test reads. Readers get a copy and can search it without the
        // lock.
        const std::lock_guard lock(_mutex);
        return _lines;
    }
    std::vector<std::vector<std::pair<int32_t, std::string>>> events() const
    {
        const std::lock_guard lock(_mutex);
        return _events;
    }
    bool has(const std::string& line) const
    {
        // The whole line must match, so "state 1 1" is not satisfied by "state 1 10".
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool waitFor(const std::string& line) const
    {
        return hx::test::eventually([&] { return has(line); }, 30s);
    }

private:
    void onNotification(const Poco::AutoPtr<Poco::Notification>& notification)
    {
        const std::lock_guard lock(_mutex);
        if (const auto* state = dynamic_cast<const NtfScanStateChanged*>(notification.get())) {
            _lines.push_back("state " + std::to_string(state->scanId) + " " + std::to_string(state->state));
        } else if (const auto* progress = dynamic_cast<const NtfScanProgress*>(notification.get())) {
            _lines.push_back("progress " + std::to_string(progress->scanId) + " " + std::to_string(progress->progress) +
                             "/" + std::to_string(progress->total) + " " + std::to_string(progress->treats));
        } else if (const auto* event = dynamic_cast<const NtfEvent*>(notification.get())) {
            // Events of other origins are dropped, so the event indexes used by the tests count
            // scan events only.
            if (event->name != "scan") {
                return;
            }
            std::vector<std::pair<int32_t, std::string>> properties;
            std::string word;
            for (const auto& property : event->message.properties()) {
                properties.emplace_back(property.key(), property.value());
                if (property.key() == ServiceAPI::SCAN_EVENT) {
                    word = property.value();
                }
            }
            // Properties and line are added under one lock, so a test that has seen an event's
            // line will also find its properties in events().
            _events.push_back(properties);
            _lines.push_back("event " + std::to_string(event->scanId) + " " + word);
        }
    }

    Poco::NObserver<ScanRecorder, Poco::Notification> _observer{*this, &ScanRecorder::onNotification};
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
    std::vector<std::vector<std::pair<int32_t, std::string>>> _events;
};

class ScanManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeFolders(tree);
        for (int i = 0; i < 5; ++i) {
            hx::test::writeFile(tree + "/f" + std::to_string(i), "data");
        }
        // One infected file among the five, f0 to f4, is what makes a full scan of the tree end
        // with "5/5 1".
        factory.script("engine", tree + "/f3", Testing::engineInfected());
        manager = std::make_unique<ScanManager>(collaborators());
        manager->setTechEngine(&engine);
    }

    void TearDown() override
    {
        // The manager goes first, which ends its threads while the recorder, engine and factory
        // they use still exist.
        manager.reset();
    }

    ScanManager::Collaborators collaborators()
    {
        ScanManager::Collaborators result;
        // Increments before returning, so the first id is 1; startScan would refuse 0.
        result.nextScanId = [this] { return ++lastId; };
        result.configuration = &configuration;
        result.taskName = [](int32_t taskId) { return "task " + std::to_string(taskId); };
        // Only counts the requests, so a test can tell whether and how often a shutdown was asked
        // for.
        result.requestShutdown = [this] { ++shutdowns; };
        return result;
    }

    ScanConfig configOf(const std::vector<std::string>& paths, ScanConfig::Options options = {})
    {
        // emplace leaves an existing entry alone, so a value the test passes for either option
        // wins over this default.
        options.emplace("scan_network_drives", true);
        options.emplace("scan_symlinks", true);
        return ScanConfig(paths, {}, {}, {}, ScanConfig::OriginClient, 2, "", options);
    }

    // Every file takes the given time in the engine.
    void slowFiles(const std::string& folder, int count, std::chrono::microseconds delay)
    {
        hx::test::makeFolders(folder);
        for (int i = 0; i < count; ++i) {
            const std::string path = folder + "/s" + std::to_string(i);
            hx::test::writeFile(path, "x");
            // Left at its defaults but for the delay. With 400 files at 20 ms, a folder holds 8
            // seconds of engine time, enough to pause or cancel a scan midway.
            TechOutcome outcome;
            outcome.delay = delay;
            factory.script("engine", path, outcome);
        }
    }

    // Declaration order matters: tree is built from dir, the engine from configuration and
    // factory, and the manager comes last so that it is destroyed first.
    hx::test::TempDir dir;
    const std::string tree = dir / "tree";
    FakeTechFactory factory;
    ConfigurationManager configuration{SecretStore::instance()};
    TechEngine engine{nullptr, configuration, factory};
    std::atomic<int32_t> lastId{0};
    std::atomic<int> shutdowns{0};
    ScanRecorder recorder;
    std::unique_ptr<ScanManager> manager;
};

TEST_F(ScanManagerTest, ScanOfATreeReportsStatesProgressAndEvents)
{
    hx::test::makeFolders(tree);
    ASSERT_TRUE(manager->initialize());
    const int32_t id = manager->startScan(configOf({tree}), "client-1", -1);
    ASSERT_EQ(id, 1);
    ASSERT_TRUE(recorder.waitFor("event 1 Finished"));
    // The closing event is posted before the manager thread has removed the job, so the list has
    // to be waited for separately.
    ASSERT_TRUE(hx::test::eventually([&] { return manager->getScanList().empty(); }, 30s));

    std::vector<std::string> scanLines;
    for (const auto& line : recorder.lines()) {
        // rfind with position 0 tests for a prefix. Events are left out so that the order of
        // states and progress can be checked by itself.
        if (line.rfind("event", 0) != 0) {
            scanLines.push_back(line);
        }
    }
    // Guards the size() - 2 index below.
    ASSERT_GE(scanLines.size(), 3u);
    EXPECT_EQ(scanLines.front(), "state 1 1");
    // The last progress line must show the complete count and come just before the final state.
    EXPECT_EQ(scanLines[scanLines.size() - 2], "progress 1 5/5 1");
    EXPECT_EQ(scanLines.back(), "state 1 3");

    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 2u);
    // Compared as a whole, so an added, missing or reordered property fails the test. A client
    // scan carries no schedule name or task name; the scheduled test below lists both.
    const std::vector<std::pair<int32_t, std::string>> started = {
        {0x5E000000, "scan"}, {0x5E00000D, "1"},       {0x1E000007, "2"},  {0x1E000006, "2"},
        {0x1E00000A, "-1"},   {0x1E000005, "Started"}, {0x1E00000B, tree},
    };
    EXPECT_EQ(events[0], started);
    EXPECT_EQ(shutdowns.load(), 0);
}

// A scan that did not do its work does not finish: its paths were missing, or the engine gave
// no result for any file. The closing event says which; a path missing beside others is said
// in the closing event of a scan that finished.
TEST_F(ScanManagerTest, AScanThatAnalysedNothingIsCanceledAndSaysWhy)
{
    const std::string unanalysed = dir / "unanalysed";
    hx::test::makeFolders(unanalysed);
    for (int i = 0; i < 3; ++i) {
        hx::test::writeFile(unanalysed + "/u" + std::to_string(i), "data");
        TechOutcome outcome;
        // The files exist and are walked, but the engine gives no result for them. This separates
        // an unavailable engine from a missing path.
        outcome.analyzed = false;
        factory.script("engine", unanalysed + "/u" + std::to_string(i), outcome);
    }
    struct Case {
        std::vector<std::string> paths;
        int state;
        std::string word;
        std::string status;
    };
    // "/f1/below" lies under a regular file, so it cannot exist. The fourth case mixes a good path
    // with a missing one: the scan finishes and still names the missing path.
    const Case cases[] = {
        {{dir / "missing"}, 4, "Canceled", "Path not found: " + dir / "missing"},
        {{dir / "missing", tree + "/f1/below"}, 4, "Canceled",
         "Path not found: " + dir / "missing" + "; Path not found: " + tree + "/f1/below"},
        {{unanalysed}, 4, "Canceled", "Engine not available: no file analysed"},
        {{tree, dir / "missing"}, 3, "Finished", "Path not found: " + dir / "missing"},
        {{tree}, 3, "Finished", ""},
    };
    ASSERT_TRUE(manager->initialize());
    for (const Case& c : cases) {
        const int32_t id = manager->startScan(configOf(c.paths), "c", -1);
        const std::string name = c.paths.front();
        ASSERT_TRUE(recorder.waitFor("event " + std::to_string(id) + " " + c.word))
            << name << ::testing::PrintToString(recorder.lines());
        EXPECT_TRUE(recorder.has("state " + std::to_string(id) + " " + std::to_string(c.state))) << name;
        // 7 minus the state gives the opposite ending: 7 - 4 = 3 and 7 - 3 = 4. A scan must report
        // exactly one of the two.
        EXPECT_FALSE(recorder.has("state " + std::to_string(id) + " " + std::to_string(7 - c.state))) << name;
        const auto events = recorder.events();
        // The marker tells an absent status property from an empty one; a scan with nothing to say
        // must leave the property out.
        std::string status = "<none>";
        for (const auto& [key, value] : events.back()) {
            if (key == ServiceAPI::STATUS)
                status = value;
        }
        EXPECT_EQ(status, c.status.empty() ? "<none>" : c.status) << name;
        // Scans run one at a time, so events.back() is the closing event of the case at hand.
        ASSERT_TRUE(hx::test::eventually([&] { return manager->getScanList().empty(); }, 30s));
    }
}

// One scan's per-file errors: the first hundred at ERROR, then one line with the count, so
// a tree of unreadable files cannot push the rest of the log out.
TEST_F(ScanManagerTest, AScanLogsAtMostAHundredFileErrorsThenTheirCount)
{
    const std::string failing = dir / "failing";
    hx::test::makeFolders(failing);
    // 150 failures against a limit of 100 leave 50 for the summary line, which also gives the
    // total.
    for (int i = 0; i < 150; ++i) {
        const std::string path = failing + "/e" + std::to_string(i);
        hx::test::writeFile(path, "x");
        TechOutcome outcome;
        outcome.analyzed = false;
        factory.script("engine", path, outcome);
    }
    // One file the engine does answer for: the scan itself finishes.
    hx::test::writeFile(failing + "/good", "x");
    ASSERT_TRUE(manager->initialize());
    hx::test::LogCapture log("scan");
    const int32_t id = manager->startScan(configOf({failing}), "c", -1);
    ASSERT_TRUE(recorder.waitFor("event " + std::to_string(id) + " Finished"));
    // The "/e" prefix matches only the failing files. The log is read right after the closing
    // event, so the errors and the summary have to be logged before that event is posted.
    EXPECT_EQ(log.count("ERROR File not analysed: " + failing + "/e"), 100u);
    EXPECT_EQ(log.matching("more errors were not logged"),
              std::vector<std::string>{"ERROR Scan #" + std::to_string(id) +
                                       ": 50 more errors were not logged (150 in all)"});
}

TEST_F(ScanManagerTest, ScheduledScanEventsNameTheTaskAndPathsAreJoined)
{
    hx::test::makeFolders(tree);
    ASSERT_TRUE(manager->initialize());
    // The second path is never created, yet it appears in the joined list: the Started event shows
    // the paths as configured. The files in tree let the scan finish.
    const int32_t id = manager->startScan(
        ScanConfig({tree, dir / "other"}, {}, {}, {}, ScanConfig::OriginScheduler, 1, "nightly",
                   {{"scan_network_drives", true}}),
        "Scheduler", 7);
    ASSERT_TRUE(recorder.waitFor("event " + std::to_string(id) + " Finished"));
    // "nightly" comes from the configuration, while "task 7" is what the taskName collaborator
    // returns for task id 7.
    const std::vector<std::pair<int32_t, std::string>> started = {
        {0x5E000000, "scan"},    {0x5E00000D, "1"},      {0x1E000007, "1"},
        {0x1E000006, "1"},       {0x1E000008, "nightly"}, {0x1E000009, "task 7"},
        {0x1E00000A, "7"},       {0x1E000005, "Started"}, {0x1E00000B, tree + " | " + dir / "other"},
    };
    EXPECT_EQ(recorder.events().at(0), started);
}

TEST_F(ScanManagerTest, PauseResumeAndCancel)
{
    slowFiles(dir / "slow", 400, 20ms);
    ASSERT_TRUE(manager->initialize());
    const int32_t id = manager->startScan(configOf({dir / "slow"}), "c", -1);
    ASSERT_TRUE(recorder.waitFor("state 1 1"));
    EXPECT_TRUE(manager->hasActiveScan());
    EXPECT_EQ(manager->getScanList(), std::vector<int32_t>{id});

    ASSERT_TRUE(manager->pauseScan(id));
    ASSERT_TRUE(recorder.waitFor("state 1 2"));
    EXPECT_EQ(manager->getScanState(id), 2);
    EXPECT_TRUE(manager->hasActiveScan());
    // Taken after the paused state has arrived, so later lines can only come from work done during
    // the pause.
    const auto count = recorder.lines().size();
    // At 20 ms a file, 700 ms is time for about 35 files, so a scan that ignored the pause would
    // have had ample chance to report.
    std::this_thread::sleep_for(700ms);
    // Nothing is analysed, so nothing is reported, while paused.
    EXPECT_EQ(recorder.lines().size(), count);

    ASSERT_TRUE(manager->resumeScan(id));
    ASSERT_TRUE(hx::test::eventually([&] { return recorder.lines().size() > count; }, 30s));
    // Index count is the first line after the pause: the running state must be announced before
    // any new progress.
    EXPECT_EQ(recorder.lines().at(count), "state 1 1");

    ASSERT_TRUE(manager->cancelScan(id));
    ASSERT_TRUE(recorder.waitFor("event 1 Canceled"));
    EXPECT_TRUE(recorder.has("state 1 4"));
    EXPECT_FALSE(recorder.has("state 1 3"));
    ASSERT_TRUE(hx::test::eventually([&] { return manager->getScanList().empty(); }, 30s));
    EXPECT_FALSE(manager->hasActiveScan());
}

TEST_F(ScanManagerTest, PendingShutdownFollowsANormalEndOnly)
{
    slowFiles(dir / "slow", 200, 20ms);
    hx::test::makeFolders(tree);
    ASSERT_TRUE(manager->initialize());
    ScanConfig config = configOf({tree});
    config.setPendingShutdown(true);
    manager->startScan(config, "c", -1);
    ASSERT_TRUE(recorder.waitFor("event 1 Finished"));
    // Waited for rather than read at once, as the request may follow the closing event.
    ASSERT_TRUE(hx::test::eventually([&] { return shutdowns.load() == 1; }, 30s));

    const int32_t cancelled = manager->startScan(configOf({dir / "slow"}), "c", -1);
    ASSERT_TRUE(recorder.waitFor("state 2 1"));
    // The empty path list shows that the update touches only the shutdown flag; the scan goes on
    // over its slow files until it is cancelled.
    ScanConfig update = configOf({});
    update.setPendingShutdown(true);
    ASSERT_TRUE(manager->updateScanConfig(cancelled, update));
    ScanConfig seen;
    ASSERT_TRUE(manager->getScanConfig(cancelled, seen));
    // The returned configuration carries the updated flag, not the one the scan was started with.
    EXPECT_TRUE(seen.getPendingShutdown());
    manager->cancelScan(cancelled);
    ASSERT_TRUE(recorder.waitFor("event 2 Canceled"));
    ASSERT_TRUE(hx::test::eventually([&] { return manager->getScanList().empty(); }, 30s));
    // Still the single request of the first scan, although the cancelled one had the flag set as
    // well.
    EXPECT_EQ(shutdowns.load(), 1);
}

TEST_F(ScanManagerTest, UnknownIdsAndAStoppedManager)
{
    // Before initialize there is no manager thread, so a start yields 0 and a command yields
    // false.
    EXPECT_EQ(manager->startScan(configOf({tree}), "c", -1), 0);
    EXPECT_FALSE(manager->pauseScan(1));
    ASSERT_TRUE(manager->initialize());
    // True although no such scan exists, because the result only says that the command was queued.
    // The direct queries below look in the job map and do report the unknown id.
    EXPECT_TRUE(manager->cancelScan(99));
    EXPECT_EQ(manager->getScanState(99), 0);
    EXPECT_EQ(manager->getScanTaskId(99), -1);
    ScanConfig config;
    EXPECT_FALSE(manager->getScanConfig(99, config));
    EXPECT_FALSE(manager->updateScanConfig(99, config));
    EXPECT_FALSE(manager->attachToScan(99, "c"));
    EXPECT_FALSE(manager->detachFromScan(99, "c"));
    manager->terminate();
    // After terminate the manager refuses scans just as it did before initialize.
    EXPECT_EQ(manager->startScan(configOf({tree}), "c", -1), 0);
}

TEST_F(ScanManagerTest, TerminateCancelsEveryRunningScan)
{
    slowFiles(dir / "slow", 400, 20ms);
    ASSERT_TRUE(manager->initialize());
    // Two scans over the same folder, so termination has to wait for more than one job.
    manager->startScan(configOf({dir / "slow"}), "c", -1);
    manager->startScan(configOf({dir / "slow"}), "c", -1);
    ASSERT_TRUE(recorder.waitFor("state 1 1"));
    ASSERT_TRUE(recorder.waitFor("state 2 1"));
    manager->terminate();
    // No waiting is needed here: terminate returns only after the manager thread has removed the
    // last job, so both closing states and events are already recorded.
    EXPECT_TRUE(recorder.has("state 1 4"));
    EXPECT_TRUE(recorder.has("state 2 4"));
    EXPECT_TRUE(recorder.has("event 1 Canceled"));
    EXPECT_TRUE(recorder.has("event 2 Canceled"));
    EXPECT_TRUE(manager->getScanList().empty());
}

TEST_F(ScanManagerTest, DetectionOptionsOverrideOnlyWhatTheyName)
{
    hx::test::makeFolders(tree);
    ASSERT_TRUE(configuration.setBool(IConfigurationManager::PROFILE_ON_DEMAND, "engine.tech.ruvela.enable", true,
                                      true, false));
    // Read after the profile change, so the base holds the on-demand settings the scans start
    // from.
    const QIVTechConfig base = engine.getQIVTechConfig(QIVAPI::QIVTYPE_ON_DEMAND);
    struct Case {
        ScanConfig::Options options;
        QIVTechConfig expected;
    };
    // The first case names detect_virus alone, so the other detection flags must keep their base
    // values. The Ruvela and cache values set here are expected of every scan, whatever its
    // options.
    QIVTechConfig noVirus = base;
    noVirus.detectVirus = false;
    noVirus.useRuvela = true;
    noVirus.useCache = true;
    noVirus.cacheUpdateAsync = false;
    QIVTechConfig all = noVirus;
    all.detectVirus = all.detectSpyware = all.detectHackingTool = all.detectSuspect = all.detectPup = true;
    all.analyzeArchives = true;
    // Built from noVirus, so detectVirus is already false.
    QIVTechConfig none = noVirus;
    none.detectSpyware = none.detectHackingTool = none.detectSuspect = none.detectPup = false;
    none.analyzeArchives = false;
    const Case cases[] = {
        {{{"detect_virus", false}}, noVirus},
        {{{"detect_virus", true},
          {"detect_spyware", true},
          {"detect_hacking_tool", true},
          {"detect_suspects", true},
          {"detect_PUPs", true},
          {"scan_compresed_file", true}},
         all},
        {{{"detect_virus", false},
          {"detect_spyware", false},
          {"detect_hacking_tool", false},
          {"detect_suspects", false},
          {"detect_PUPs", false},
          {"scan_compresed_file", false}},
         none},
    };
    ASSERT_TRUE(manager->initialize());
    int32_t expectedId = 0;
    for (const auto& c : cases) {
        // Built directly instead of through configOf, so the options hold nothing but what the
        // case names. A single file makes the engine configuration seen last the one for this
        // scan.
        const int32_t id = manager->startScan(
            ScanConfig({tree + "/f0"}, {}, {}, {}, 2, 2, "", c.options), "c", -1);
        ASSERT_EQ(id, ++expectedId);
        ASSERT_TRUE(recorder.waitFor("event " + std::to_string(id) + " Finished"));
        const QIVTechConfig got = factory.lastEngineConfig();
        // Compares just the listed fields. disinfect and asyncOnAccess are not changed in any
        // expected value, so they must come through from the base untouched.
        const auto flags = [](const QIVTechConfig& f) {
            return std::vector<bool>{f.detectVirus,    f.detectSpyware, f.detectHackingTool, f.detectSuspect,
                                     f.detectPup,      f.disinfect,     f.useRuvela,         f.analyzeArchives,
                                     f.useCache,       f.cacheUpdateAsync, f.asyncOnAccess};
        };
        EXPECT_EQ(flags(got), flags(c.expected)) << id;
    }
}

} // namespace
} // namespace Tivor
