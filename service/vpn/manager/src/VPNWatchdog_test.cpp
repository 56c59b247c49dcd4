// The real watchdog launching hx_vpnctl as its daemon from a temporary installation folder.

#include "Tivor/VPNManager/VPNWatchdog.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hx::test::eventually;
using hx::test::LogCapture;
using hx::test::TempDir;
using Tivor::VPN::VPNWatchdog;

// The processes whose parent is this one.
std::vector<int> children()
{
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent* entry = readdir(proc)) {
        // atoi gives 0 for names that do not start with a number, such as self, which leaves the
        // process folders.
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name in brackets may itself hold spaces or brackets, so the fields are counted from
        // the last one: in "42 (a) b) S 7" the rest is "S 7", state and parent.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        // A child that has ended but was not waited for still has its entry here, so it counts as
        // left over too.
        if (parent == getpid())
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// The system keeps one folder for each thread of this process; the test of the first character
// leaves out the entries . and ..
size_t threadCount()
{
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// Reads the number after the last space: "Tunneld started with PID 42" gives 42.
int pidOf(const std::string& line)
{
    const auto at = line.rfind(' ');
    return std::atoi(line.c_str() + at + 1);
}

// The scenarios below drive the fixture from outside its class, so its members are public.
class VPNWatchdogTest : public ::testing::Test {
public:
    void SetUp() override
    {
        hx::test::makeFolders(data / "run");
        hx::test::makeFolders(app / "bin");
        // The watchdog starts its daemon with this process's environment, so the variable has to
        // be set before the first launch.
        setenv("APP_DATAPATH", data.path().c_str(), 1);
        threadsBefore = threadCount();
    }
    void TearDown() override
    {
        // Destroying the watchdog stops the daemon and joins the monitor thread, so it has to come
        // before the two checks.
        watchdog.reset();
        EXPECT_TRUE(eventually([] { return children().empty(); }, 5s)) << "a daemon was left";
        EXPECT_EQ(threadCount(), threadsBefore) << "the monitor thread was left";
    }

    // Can be called again while a watchdog exists: the program path stays the same, and the next
    // launch follows the new script.
    void installDaemon(const nlohmann::json& script)
    {
        nlohmann::json full = script;
        full["log"] = requestLog();
        hx::test::writeFile(data / "fake_tunneld.json", full.dump());
        // exec replaces the shell without changing the pid, so the pid the watchdog holds, the
        // signals it sends and the exit status it collects are those of the playing program
        // itself.
        hx::test::writeFile(app / "bin/Tunneld",
            "#!/bin/sh\nexec " + hx::test::programPath("hx_vpnctl") + " play " + (data / "fake_tunneld.json") + "\n",
            0700);
    }
    VPNWatchdog& make(std::chrono::milliseconds grace = 1s)
    {
        VPNWatchdog::Settings settings;
        settings.program = app / "bin/Tunneld";
        settings.runDir = data / "run";
        // Runs on the test's thread in start and stop and on the monitor thread at an exit or
        // relaunch, hence the atomic counter.
        settings.updateTrustedPidList = [this] { ++trustedUpdates; };
        settings.stopGrace = grace;
        watchdog = std::make_unique<VPNWatchdog>(settings);
        return *watchdog;
    }
    std::string requestLog() const { return data / "fake.log"; }
    // The daemon's pid once the watchdog has launched it for the n-th time.
    int launched(size_t n)
    {
        const std::string started = "Tunneld started with PID ";
        // Launches are counted from the last time the log was cleared. If the n-th does not come
        // in time the result is -1, which callers check against 0.
        if (!eventually([&] { return log.count(started) >= n; }))
            return -1;
        return pidOf(log.matching(started)[n - 1]);
    }
    // The daemon serves its port: a terminate request would reach it.
    bool serving()
    {
        return eventually([&] { return hx::test::fileExists(data / "run/com.vpn.ipc.daemon.port"); });
    }

    TempDir data;
    TempDir app;
    LogCapture log {"VPN"};
    std::atomic<int> trustedUpdates {0};
    std::unique_ptr<VPNWatchdog> watchdog;
    size_t threadsBefore = 0;
};

struct Scenario {
    const char* name;
    // With null no program is installed, so every launch fails.
    nlohmann::json script;
    std::function<void(VPNWatchdogTest&, VPNWatchdog&)> run;
};

// Names neither an exit nor ignoreTerminate, so this daemon stays up until it is asked to end or
// is killed.
const nlohmann::json serving = {{"greeting", "undefined"}};

class VPNWatchdogScenarios : public VPNWatchdogTest, public ::testing::WithParamInterface<Scenario> { };

// What the name promises is checked in TearDown, which runs even when an ASSERT has left the
// scenario early.
TEST_P(VPNWatchdogScenarios, EndsWithNoDaemonAndNoThread)
{
    const Scenario& scenario = GetParam();
    if (!scenario.script.is_null())
        installDaemon(scenario.script);
    scenario.run(*this, make());
}

std::vector<Scenario> scenarios()
{
    return {
        {"StartAndStopByTerminate", serving,
            [](VPNWatchdogTest& t, VPNWatchdog& w) {
                w.start();
                const int pid = t.launched(1);
                ASSERT_GT(pid, 0);
                EXPECT_TRUE(w.isRunning());
                // The trusted list is updated before the start line is logged, so the count is
                // settled once launched has returned.
                EXPECT_EQ(t.trustedUpdates, 1);
                ASSERT_TRUE(t.serving());
                w.start();
                EXPECT_EQ(t.log.count("Starting Tunneld at"), 1u) << "a second start launches nothing";
                // The grace is 1s. Ending sooner means the daemon left on the terminate request
                // and the wait was cut short.
                const auto before = std::chrono::steady_clock::now();
                w.stop();
                EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "the daemon ended on the request";
                EXPECT_TRUE(hx::test::readFile(t.requestLog()).find("{\"id\":9,") != std::string::npos);
                EXPECT_FALSE(t.log.contains("Killing Tunneld"));
                EXPECT_FALSE(w.isRunning());
                // stopTunneld makes the second call. The monitor adds another if it was waiting
                // for the daemon, so the exact count depends on timing.
                EXPECT_GE(t.trustedUpdates, 2);
            }},
        {"TerminateIgnoredIsKilledAfterTheGrace", nlohmann::json {{"ignoreTerminate", true}},
            [](VPNWatchdogTest& t, VPNWatchdog& w) {
                w.start();
                const int pid = t.launched(1);
                ASSERT_TRUE(t.serving());
                const auto before = std::chrono::steady_clock::now();
                w.stop();
                // The daemon stays alive, so the whole grace passes before the kill.
                EXPECT_GE(std::chrono::steady_clock::now() - before, 1s);
                EXPECT_TRUE(t.log.contains("Killing Tunneld by pid: " + std::to_string(pid)));
                // An end by signal is reported as the negative signal number, 9 being SIGKILL.
                EXPECT_TRUE(t.log.contains("Tunneld exited with code = -9"));
            }},
        {"ConfigurationFailureThreeTimesGivesUp", nlohmann::json {{"exit", 30}, {"exitAfterMs", 200}},
            [](VPNWatchdogTest& t, VPNWatchdog& w) {
                // The delay of 200 ms lets the daemon outlive the check right after launch. The
                // monitor then collects status 30 and counts it; an exit seen by that first check
                // would be logged as a crash during startup instead.
                w.start();
                ASSERT_TRUE(t.log.waitFor(
                    "Stop trying to launch Tunneld, daemon configuration failures (3 unsuccessful attempts)", 10s));
                EXPECT_FALSE(w.isRunning());
                // stop joins the monitor thread: any fourth launch would have come before.
                w.stop();
                EXPECT_EQ(t.log.count("Starting Tunneld at"), 3u);
            }},
        {"MissingProgramGivesUpAfterThreeRetries", nullptr,
            [](VPNWatchdogTest& t, VPNWatchdog& w) {
                w.start();
                ASSERT_TRUE(t.log.waitFor("Stop trying to launch Tunneld (3 unsuccessful attempts)"));
                w.stop();
                // One failure comes from start itself. It wakes the monitor, which finds no child
                // to wait for and makes its three attempts, so four in all.
                EXPECT_EQ(t.log.count("Failed to launch process"), 4u);
                EXPECT_FALSE(w.isRunning());
            }},
        {"ExitZeroAtOnceIsLaunchedAgain", nlohmann::json {{"exit", 0}},
            [](VPNWatchdogTest& t, VPNWatchdog& w) {
                w.start();
                // Whether the start check or the monitor sees it end, it is not taken for running.
                ASSERT_TRUE(eventually([&] { return t.log.count("Starting Tunneld at") >= 3; }));
                // Comes while relaunches may still be going on. Since startTunneld tests _running
                // under the lock that stopTunneld takes, no daemon can be launched behind the
                // stop.
                w.stop();
                EXPECT_FALSE(w.isRunning());
            }},
        {"KilledDaemonIsRelaunched", serving,
            [](VPNWatchdogTest& t, VPNWatchdog& w) {
                w.start();
                const int first = t.launched(1);
                ASSERT_GT(first, 0);
                ::kill(first, SIGKILL);
                ASSERT_TRUE(t.log.waitFor("Tunneld exited with code = -9"));
                // Nothing is called for this launch: the monitor makes it itself after collecting
                // the killed daemon.
                const int second = t.launched(2);
                EXPECT_GT(second, 0);
                EXPECT_NE(second, first);
                EXPECT_TRUE(w.isRunning());
                w.stop();
            }},
        {"RestartWhileRunningRelaunchesFromTheMonitor", serving,
            [](VPNWatchdogTest& t, VPNWatchdog& w) {
                w.start();
                const int first = t.launched(1);
                ASSERT_TRUE(t.serving());
                w.restart();
                const int second = t.launched(2);
                EXPECT_NE(second, first);
                EXPECT_TRUE(hx::test::readFile(t.requestLog()).find("{\"id\":9,") != std::string::npos);
                // Status 0 shows that the first daemon ended on the request and was not killed.
                EXPECT_TRUE(t.log.contains("Tunneld exited with code = 0"));
                w.stop();
            }},
        {"StopThenStartLaunchesOneDaemonEachTime", serving,
            [](VPNWatchdogTest& t, VPNWatchdog& w) {
                // A stop leaves a wake behind. If start did not clear it, the new monitor could
                // find no child yet and launch a daemon besides the one start launches. That
                // depends on timing, hence several rounds.
                for (size_t round = 1; round <= 5; ++round) {
                    w.start();
                    ASSERT_GT(t.launched(round), 0);
                    ASSERT_TRUE(t.serving());
                    w.stop();
                    // A second daemon of the same start would be a child left running.
                    EXPECT_EQ(t.log.count("Starting Tunneld at"), round);
                    EXPECT_TRUE(eventually([] { return children().empty(); }, 5s)) << "round " << round;
                    // A port file left from this round would let serving return before the next
                    // daemon listens.
                    std::remove((t.data / "run/com.vpn.ipc.daemon.port").c_str());
                }
            }},
        {"StartAfterGivingUpWatchesAgain", nlohmann::json {{"exit", 30}, {"exitAfterMs", 50}},
            [](VPNWatchdogTest& t, VPNWatchdog& w) {
                w.start();
                ASSERT_TRUE(t.log.waitFor("daemon configuration failures (3 unsuccessful attempts)", 10s));
                t.installDaemon(serving);
                // Clearing the log makes launched count from 1 again, leaving out the three failed
                // daemons.
                t.log.clear();
                // The monitor that gave up has ended by itself; start joins it and puts a new
                // thread in its place.
                w.start();
                const int pid = t.launched(1);
                ASSERT_GT(pid, 0);
                ::kill(pid, SIGKILL);
                EXPECT_GT(t.launched(2), 0) << "the replaced monitor sees the exit";
                w.stop();
            }},
    };
}

// gtest makes this part of the test's name, so scenario names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(VPNWatchdog, VPNWatchdogScenarios, ::testing::ValuesIn(scenarios()),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
