// The supervisor with the real stand-in daemon as its child, short waits, real auto-diagnostics
// and a real task processor that follows the daemon.

#include "Tivor/Verdane/XevdManager.h"

#include "Tivor/Base/Logger.h"
#include "FakeVerdictCache.h"
#include "XevTestSupport.h"

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Proc/ProcessInfo.h"
#include "Tivor/Verdane/VdTaskProcessor.h"
#include "Tivor/Verdane/XEVEngine.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"
#include "hx/test/XevDaemon.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace hx::test::advanced;
using namespace std::chrono_literals;
using Tivor::XevdManager;

namespace {

// Registration happens in the constructor body, after the members declared below _observer exist,
// and ends before they are destroyed. The observer refers to this object, so it must stay at its
// address while registered.
class StatusRecorder {
public:
    StatusRecorder() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    ~StatusRecorder() { Poco::NotificationCenter::defaultCenter().removeObserver(_observer); }
    // "<state> <code> <message>" of each status of the module.
    std::vector<std::string> statuses() const
    {
        std::lock_guard lock(_mutex);
        return _statuses;
    }

private:
    // Called on whichever thread posts the notification; the mutex covers a test that reads
    // statuses() meanwhile.
    void onNotification(const Poco::AutoPtr<Tivor::NtfModuleStatusEvent>& event)
    {
        const auto& info = event->message.modulestatus();
        if (info.modulename() != XevdManager::ModuleName)
            return;
        std::lock_guard lock(_mutex);
        _statuses.push_back(std::to_string(info.state()) + " " + std::to_string(info.statuscode()) + " " +
                            info.errormsg());
    }
    Poco::NObserver<StatusRecorder, Tivor::NtfModuleStatusEvent> _observer{*this, &StatusRecorder::onNotification};
    mutable std::mutex _mutex;
    std::vector<std::string> _statuses;
};

// One entry in /proc/self/task is one thread of this process, so a watchdog left unjoined shows as
// a surplus.
size_t threadCount()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator{}));
}

// Finds the children of this process that run the daemon program. A process can end during the
// scan; its stat may then yield an empty line, which is skipped. Zombies are left out, as they
// have ended and only wait to be reaped.
std::vector<pid_t> runningDaemons()
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name in parentheses may itself hold spaces or brackets, so the last one counts: in
        // "412 (a) b) S 77" the text after it is " S 77", and close + 2 leaves "S 77", the state
        // and the parent.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && state != 'Z' && Tivor::Proc::executablePath(pid) == hx::test::XevDaemon::program())
            found.push_back(pid);
    }
    return found;
}

// Takes the number after the last space: "XEVDaemon started with PID 4711" gives 4711.
int pidIn(const std::string& line)
{
    return std::stoi(line.substr(line.rfind(' ') + 1));
}

class XevdManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetConfiguration();
        processor = std::make_unique<Tivor::Verdane::VdTaskProcessor>(cache, configuration(), nullptr,
                                                                      std::make_unique<MemoryVDDBStorage>());
        hx::test::makeFolders(folder);
        // Taken after the processor is created but before any manager, so a higher count at the
        // end means the test left a thread behind.
        threadsBefore = threadCount();
    }

    void TearDown() override
    {
        // Destroying the manager stops the daemon and joins the watchdog, so the checks for
        // leftovers must come after it.
        manager.reset();
        EXPECT_TRUE(runningDaemons().empty());
        EXPECT_TRUE(hx::test::eventually([&] { return threadCount() <= threadsBefore; }))
            << threadCount() << " threads, " << threadsBefore << " before";
        if (HasFailure())
            for (const auto& line : log.lines())
                std::cerr << line << "\n";
    }

    // sim adds lines to the [sim] section of the daemon's configuration. The start-up check lasts
    // 200 ms and the stop grace 500 ms, so exit_after_ms=50 falls within the check. The returned
    // reference holds until manager is reset or replaced.
    XevdManager& makeManager(const std::string& sim = "", const std::string& executable = hx::test::XevDaemon::program())
    {
        hx::test::writeFile(folder + "xevengine-daemon.ini", "[sim]\njournal=1\n" + sim);
        manager = std::make_unique<XevdManager>(diagnostics, processor.get(), [this] { ++trustedUpdates; }, executable,
                                                folder, 200ms, 500ms);
        return *manager;
    }

    // The pid of the n-th start (from 1), once logged.
    int startedPid(size_t n)
    {
        if (!hx::test::eventually([&] { return log.count("XEVDaemon started with PID ") >= n; }, 20s))
            return -1;
        return pidIn(log.matching("XEVDaemon started with PID ")[n - 1]);
    }

    // Twenty seconds is only a ceiling: four start-up checks of 200 ms add up to 0.8 s of waiting.
    bool givenUp()
    {
        return hx::test::eventually(
            [&] { return log.contains("ERROR Stop trying to launch XEVDaemon (3 unsuccessful attempts)"); }, 20s);
    }

    // The kernel separates the entries with zero bytes; newlines in their place let a test search
    // for one whole entry by its ends.
    std::string environmentOf(int pid) const
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (auto& c : all)
            if (c == '\0')
                c = '\n';
        return all;
    }

    const std::string folder = dataFolder() + "xev/";
    // Must name the logger that XevdManager writes to, since the tests follow the supervisor
    // through its messages.
    hx::test::LogCapture log{"verdane"};
    StatusRecorder statuses;
    Tivor::AutoDiagnostics diagnostics{configuration(), Tivor::Logger::instance()};
    FakeVerdictCache cache;
    std::unique_ptr<Tivor::Verdane::VdTaskProcessor> processor;
    // Atomic because the callback also runs on the watchdog's thread when that relaunches the
    // daemon.
    std::atomic<int> trustedUpdates{0};
    // Declared after the diagnostics and the processor it refers to, so it is destroyed before
    // them even without the reset in TearDown().
    std::unique_ptr<XevdManager> manager;
    size_t threadsBefore = 0;
};

TEST_F(XevdManagerTest, SupervisesAndStops)
{
    auto& supervisor = makeManager();
    supervisor.start();
    // start() makes the first launch itself, so this line is logged by the time it returns and
    // needs no waiting.
    EXPECT_TRUE(log.contains("INFO Starting XEVDaemon at (" + hx::test::XevDaemon::program() + ") -c (" + folder +
                             "xevengine-daemon.ini)"));
    const int pid = startedPid(1);
    ASSERT_GT(pid, 0);
    // The newlines on both sides make this match the whole entry, not a longer path or the tail of
    // another variable.
    EXPECT_NE(environmentOf(pid).find("\nAPP_DATAPATH=" + folder + "\n"), std::string::npos);
    EXPECT_TRUE(processor->isStarted());
    EXPECT_TRUE(supervisor.isDaemonRunning());
    Tivor::ModuleStatus status;
    ASSERT_TRUE(diagnostics.getModuleStatus(XevdManager::ModuleName, status));
    EXPECT_TRUE(status.status);
    // One call comes from the launch; the stop further down adds the second.
    EXPECT_EQ(trustedUpdates, 1);
    supervisor.start();
    EXPECT_EQ(log.count("Starting XEVDaemon at"), 1u) << "a second start does nothing";

    supervisor.stop();
    EXPECT_TRUE(log.contains("DEBUG Stopping XevdManager"));
    EXPECT_TRUE(log.contains("INFO XEVDaemon stopped"));
    // The daemon obeyed the stop command within the 500 ms grace, so the kill is not reached.
    EXPECT_FALSE(log.contains("Killing XEVDaemon"));
    EXPECT_FALSE(processor->isStarted());
    EXPECT_TRUE(runningDaemons().empty());
    EXPECT_EQ(trustedUpdates, 2);
    ASSERT_TRUE(diagnostics.getModuleStatus(XevdManager::ModuleName, status));
    EXPECT_FALSE(status.status);
    EXPECT_EQ(status.message, "Failed to start XEV daemon");
    EXPECT_EQ(status.error, Tivor::MODULE_STATUS_FAILURE);
    const auto posted = statuses.statuses();
    ASSERT_FALSE(posted.empty());
    // State 1, code 0 and an empty message: the trailing space is the separator before it.
    EXPECT_EQ(posted.front(), "1 0 ");
}

TEST_F(XevdManagerTest, RelaunchesAKilledDaemon)
{
    auto& supervisor = makeManager();
    supervisor.start();
    const int first = startedPid(1);
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    const int second = startedPid(2);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    // monitorProcess() posts the exit before it relaunches, so the status is expected here once
    // the second start has been logged. An end by signal 9 is reported as code -9.
    const auto posted = statuses.statuses();
    EXPECT_NE(std::find(posted.begin(), posted.end(), "0 1073741824 XEVDaemon exited with code -9"), posted.end());
    EXPECT_TRUE(processor->isStarted());
    supervisor.stop();
}

// A daemon that ends during its start-up check failed to start, whatever its exit code.
TEST_F(XevdManagerTest, GivesUp)
{
    struct Row {
        const char* name;
        std::string sim;
        std::string executable;
        const char* failure;
    };
    const std::vector<Row> rows = {
        {"exit 0 at once", "exit_after_ms=50\nexit_code=0\n", hx::test::XevDaemon::program(),
         "ERROR XEVDaemon crashed during startup"},
        {"exit 3 at once", "exit_after_ms=50\nexit_code=3\n", hx::test::XevDaemon::program(),
         "ERROR XEVDaemon crashed during startup"},
        {"missing program", "", folder + "missing/EngineXEVDaemon", "ERROR Failed to launch process"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The counts below are per row, so the lines of earlier rows have to go.
        log.clear();
        auto& supervisor = makeManager(row.sim, row.executable);
        supervisor.start();
        ASSERT_TRUE(givenUp());
        // One launch from start() and three from the watchdog's retries.
        EXPECT_EQ(log.count("Starting XEVDaemon at"), 4u);
        EXPECT_EQ(log.count(row.failure), 4u);
        // The status follows the log line.
        EXPECT_TRUE(hx::test::eventually([&] {
            const auto posted = statuses.statuses();
            return !posted.empty() && posted.back() == "0 1073741824 Failed to start XEV 3 times, XEV DISABLED";
        }));
        EXPECT_FALSE(log.contains("XEVDaemon started with PID"));
        EXPECT_FALSE(processor->isStarted());
        // The watchdog has already cleared _running, so this stop only joins it.
        supervisor.stop();
        EXPECT_EQ(log.count("Starting XEVDaemon at"), 4u);
        manager.reset();
        EXPECT_TRUE(runningDaemons().empty());
    }
}

TEST_F(XevdManagerTest, KillsADaemonThatIgnoresItsStop)
{
    // The daemon outlives the stop command and the grace time, which leads stopXEVDaemon() to its
    // kill.
    auto& supervisor = makeManager("ignore_term=1\n");
    supervisor.start();
    const int pid = startedPid(1);
    ASSERT_GT(pid, 0);
    supervisor.stop();
    EXPECT_TRUE(log.contains("INFO Killing XEVDaemon by pid: " + std::to_string(pid)));
    EXPECT_TRUE(hx::test::eventually([] { return runningDaemons().empty(); }));
}

TEST_F(XevdManagerTest, StopDuringRetries)
{
    auto& supervisor = makeManager("exit_after_ms=50\nexit_code=3\n");
    supervisor.start();
    // The first crash belongs to start() and the second to the watchdog's first retry, so the stop
    // lands among the retries.
    ASSERT_TRUE(hx::test::eventually([&] { return log.count("XEVDaemon crashed during startup") >= 2; }, 20s));
    supervisor.stop();
    const size_t launches = log.count("Starting XEVDaemon at");
    // Four is a full round; a launch already under way when the stop came is still counted.
    EXPECT_LE(launches, 4u);
    EXPECT_FALSE(log.contains("Stop trying to launch XEVDaemon"));
    // The watchdog has been joined: nothing is left to launch another.
    EXPECT_TRUE(hx::test::eventually([&] { return threadCount() <= threadsBefore; }));
    EXPECT_EQ(log.count("Starting XEVDaemon at"), launches);
}

TEST_F(XevdManagerTest, StartAfterStop)
{
    auto& supervisor = makeManager();
    supervisor.stop();
    EXPECT_FALSE(log.contains("Stopping XevdManager")) << "a stop before any start does nothing";
    supervisor.start();
    const int first = startedPid(1);
    supervisor.stop();
    supervisor.start();
    // The log still holds the first run, so the launch of the second start() is the second line
    // counted.
    const int second = startedPid(2);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(processor->isStarted());
    supervisor.stop();
    EXPECT_FALSE(processor->isStarted());
}

TEST_F(XevdManagerTest, RestartRelaunches)
{
    auto& supervisor = makeManager();
    // Nothing runs yet, so restart() falls back on start().
    supervisor.restart();
    const int first = startedPid(1);
    ASSERT_GT(first, 0);
    // Now a daemon runs: restart() ends it, and the watchdog, with _running still set, launches
    // the next.
    supervisor.restart();
    const int second = startedPid(2);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    supervisor.stop();
}

} // namespace
