// The supervisor launches the real engine daemon from the build, against the real pool, the
// real child-process watcher and auto-diagnostics; a recording input takes its pauses.
#include "Tivor/QIVAPI/QivdManager.h"

#include "EngineClientFixture.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Intercept/InputHold.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Proc/ProcessInfo.h"
#include "hx/test/LogCapture.h"

#include <Poco/Delegate.h>
#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Tivor {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Compared as a string with the paths read from /proc and expected as argv[0], so the build must
// give this path in the form the kernel reports it.
const std::string Daemon = HX_DAEMON_DIR "/QivapiDaemon";

// Keeps the order of pauses and resumes, which is what the tests compare. The lock lets the
// supervisor's own thread record while the test thread reads, and calls() returns a copy, so a
// caller sees one fixed moment.
class RecordingHold : public Intercept::InputHold {
public:
    void pause() override { record("pause"); }
    void resume() override { record("resume"); }
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(_mutex);
        return _calls;
    }

private:
    void record(const char* call)
    {
        std::lock_guard lock(_mutex);
        _calls.emplace_back(call);
    }
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
};

// The module statuses posted on the notification centre, as (name, state, message, code).
class StatusRecorder {
public:
    struct Status {
        std::string name;
        bool state;
        std::string message;
        int32_t code;
    };
    // Registered in the constructor body rather than by an initializer: by then the mutex and the
    // vector, declared after the observer, exist, so a notification that arrives at once finds
    // them ready.
    StatusRecorder() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    ~StatusRecorder() { Poco::NotificationCenter::defaultCenter().removeObserver(_observer); }
    std::vector<Status> statuses() const
    {
        std::lock_guard lock(_mutex);
        return _statuses;
    }

private:
    // Runs on whichever thread posts the notification, hence the lock around the vector.
    void onNotification(const Poco::AutoPtr<NtfModuleStatusEvent>& event)
    {
        const auto& info = event->message.modulestatus();
        std::lock_guard lock(_mutex);
        _statuses.push_back({info.modulename(), info.state(), info.errormsg(), info.statuscode()});
    }
    Poco::NObserver<StatusRecorder, NtfModuleStatusEvent> _observer{*this, &StatusRecorder::onNotification};
    mutable std::mutex _mutex;
    std::vector<Status> _statuses;
};

// Each entry of /proc/self/task is one thread of this process, and the directory iterator skips
// the dot entries, so the distance is the thread count itself.
size_t threadCount()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator{}));
}

// Engine daemons that are children of this test process.
std::vector<pid_t> runningDaemons()
{
    // Children are filtered by executable path, so helper processes with another binary don't
    // count as daemons.
    std::vector<pid_t> children;
    Proc::childPids(::getpid(), children);
    std::vector<pid_t> daemons;
    for (pid_t child : children)
        if (Proc::executablePath(child) == Daemon)
            daemons.push_back(child);
    return daemons;
}

// Polls every 20 ms and tests the condition before the deadline, so it is evaluated at least once
// even with a limit of zero. A false result means that it still did not hold after the limit had
// passed.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Takes what follows the last space: a line ending in "PID 4711" gives 4711. The number must end
// the line; std::stoi throws when no digits follow.
int pidIn(const std::string& line)
{
    return std::stoi(line.substr(line.rfind(' ') + 1));
}

} // namespace

// Public, so that the scenarios of the table below can drive it.
class SupervisorTest : public Testing::EngineClientTest {
public:
    using DaemonTest::dir;
    using DaemonTest::iniPath;
    using DaemonTest::waitForLog;

    void SetUp() override
    {
        EngineClientTest::SetUp();
        makePool();
        // Subscribed before any supervisor exists, so the first list of pids it causes is already
        // seen.
        watcher.pidsChanged += Poco::delegate(this, &SupervisorTest::onPids);
        // Only the path is handed over here. Each test writes the content with writeIni before it
        // starts a supervisor.
        QivapiClient_SetDaemonConfig(iniPath.c_str());
        // Counted last, so the threads that the fixture and the pool already have are part of the
        // baseline and not blamed on the supervisor.
        threadsBefore = threadCount();
    }

    void TearDown() override
    {
        // The supervisor goes first, while the pool, the diagnostics, the watcher and the input it
        // was given still exist.
        manager.reset();
        // Whatever the scenario, nothing of the supervisor outlives it.
        EXPECT_TRUE(runningDaemons().empty());
        // Threads may take a moment to leave /proc, hence the wait. Fewer than before is accepted,
        // as a thread of the baseline may have ended meanwhile.
        EXPECT_TRUE(waitUntil([&] { return threadCount() <= threadsBefore; }, 10s))
            << threadCount() << " threads, " << threadsBefore << " before";
        // Poco finds the delegate to remove by comparing target and method, so a newly made equal
        // one is enough.
        watcher.pidsChanged -= Poco::delegate(this, &SupervisorTest::onPids);
        if (HasFailure())
            for (const auto& line : managerLog.lines())
                std::cerr << line << "\n";
        EngineClientTest::TearDown();
    }

    // Replaces the whole file. The extra text lands after the last key and so still belongs to
    // [SYSTEM]; it must bring its own line ends. The stream closes on return, so the daemon finds
    // the complete file.
    void writeIni(const std::string& extra = "", const std::string& qivapiPath = HX_STANDIN_DIR "/qivapi")
    {
        std::ofstream ini(iniPath);
        ini << "[SYSTEM]\nsocket=" << socketPath << "\nqivapi_path=" << qivapiPath << "\nworking_dir=" << workDir
            << "\ndebug=1\nlog_path=" << logPath << "\ninactivitytimeout=600\naborttimeout=10\n"
            << extra;
    }

    // check limits the wait for a started daemon, grace is the time given to a stopping one. A
    // null hold means the recording input, so a test that wants no input at all must build its
    // manager itself.
    QivdManager& makeManager(std::chrono::milliseconds check = 200ms, std::chrono::milliseconds grace = 500ms,
                             const std::string& executable = Daemon, Intercept::InputHold* hold = nullptr)
    {
        manager =
            std::make_unique<QivdManager>(*pool, *diagnostics, watcher, executable, iniPath, check, grace, stderrPath);
        // Set before the caller can call start, so the first pause is recorded too.
        manager->setInputHold(hold != nullptr ? hold : &input);
        return *manager;
    }

    std::string daemonLog() const { return DaemonTest::log(); }

    std::vector<int> trusted() const
    {
        std::lock_guard lock(pidsMutex);
        return pids;
    }

    // The pid of the n-th start (from 1), once logged.
    int startedPid(size_t n)
    {
        // Counts the lines of the whole test, not of one supervisor: with a second manager in the
        // same test the numbering goes on. Gives -1 after 30 seconds without the n-th start, which
        // the callers check with ASSERT_GT.
        if (!waitUntil([&] { return managerLog.count("QivapiDaemon started with PID ") >= n; }))
            return -1;
        return pidIn(managerLog.matching("QivapiDaemon started with PID ")[n - 1]);
    }

    // The watcher sends the full list each time, so it replaces the old one; a pid that is no
    // longer trusted disappears by being absent.
    void onPids(const void*, const PIDVec& list)
    {
        std::lock_guard lock(pidsMutex);
        pids = list;
        // The list also holds this test process, so the path check picks out the daemon. The count
        // is taken once, at the first daemon seen: 0 means it was trusted before the pool began to
        // initialize.
        for (const int pid : list)
            if (poolStartsWhenADaemonWasFirstTrusted < 0 && Proc::executablePath(pid) == Daemon)
                poolStartsWhenADaemonWasFirstTrusted = static_cast<int>(poolLog.count("Initializing the QIVPool"));
    }

    hx::test::LogCapture managerLog{"qivd_mngr"};
    hx::test::LogCapture poolLog{"qivapi"};
    ChildsWatcher watcher;
    RecordingHold input;
    StatusRecorder statuses;
    std::unique_ptr<QivdManager> manager;
    size_t threadsBefore = 0;
    mutable std::mutex pidsMutex;
    std::vector<int> pids;
    // Stays -1 until a daemon appears in a list, which keeps "never trusted" apart from "trusted
    // before the pool started" (0).
    int poolStartsWhenADaemonWasFirstTrusted = -1;
};

// The name becomes part of the gtest test name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct Scenario {
    const char* name;
    std::function<void(SupervisorTest&)> run;
};

// Found by gtest through the namespace of the type; without it a failure would print the raw bytes
// of the struct.
void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

class Supervision : public SupervisorTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(Supervision, Runs)
{
    // A failed ASSERT inside a scenario returns from its lambda only, so nothing that depends on
    // the scenario may follow this call.
    GetParam().run(*this);
}

namespace {

// The calls are a snapshot taken by the caller, while the statuses come by reference because they
// are polled until the notice arrives. Its own ASSERT ends only this helper, not the scenario.
void expectGaveUp(const hx::test::LogCapture& log, const std::vector<std::string>& calls,
                  const StatusRecorder& statuses)
{
    // One first launch and three retries make four starts, although the message speaks of 3
    // attempts.
    EXPECT_EQ(log.count("Starting QivapiDaemon at ("), 4u);
    EXPECT_EQ(log.count("Stop trying to launch QivapiDaemon (3 unsuccessful attempts)"), 1u);
    // Posted right after the line that was waited for.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& s : statuses.statuses())
            if (s.name == "QIVAPIModule" && !s.state && s.message == "Failed to start QIVAPI 3 times, QIVAPI DISABLED"
                && s.code == 0x40000008)
                return true;
        return false;
    }));
    ASSERT_FALSE(calls.empty());
    // After giving up, the input must be left paused, since no daemon is there to answer.
    EXPECT_EQ(calls.back(), "pause");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Supervision,
    ::testing::Values(
        Scenario{"Normal",
                 [](SupervisorTest& f) {
                     f.writeIni();
                     // The daemon ends its clients' sessions before it finishes, which takes
                     // longer than the short grace of the other rows.
                     f.makeManager(200ms, 3s).start();
                     const int pid = f.startedPid(1);
                     ASSERT_GT(pid, 0);
                     EXPECT_TRUE(f.poolLog.contains("Initializing the QIVPool: capacity(30)"));
                     EXPECT_TRUE(f.managerLog.contains("Starting QivapiDaemon at (" + Daemon + ") -c (" + f.iniPath + ")"));
                     // The argument list is compared whole, so an added or reordered option fails
                     // here.
                     EXPECT_EQ(Tivor::Testing::commandLine(pid), (std::vector<std::string>{Daemon, "--nodaemon", "-c", f.iniPath}));
                     // Exactly one daemon, and the logged pid is the direct child itself and not
                     // some process in between.
                     EXPECT_EQ(runningDaemons(), std::vector<pid_t>{pid});
                     const auto trusted = f.trusted();
                     EXPECT_NE(std::find(trusted.begin(), trusted.end(), ::getpid()), trusted.end());
                     EXPECT_NE(std::find(trusted.begin(), trusted.end(), pid), trusted.end());
                     // Before the pool could hand it an analysis: its own reads are never held.
                     EXPECT_EQ(f.poolStartsWhenADaemonWasFirstTrusted, 0);
                     // Compared without waiting, so the resume has to be made before start
                     // returns.
                     EXPECT_EQ(f.input.calls(), (std::vector<std::string>{"pause", "resume"}));

                     f.manager->stop();
                     EXPECT_TRUE(f.managerLog.contains("Stopping QivdManager"));
                     EXPECT_TRUE(f.managerLog.contains("QivapiDaemon stopped"));
                     EXPECT_FALSE(f.managerLog.contains("Killing QivapiDaemon by pid"));
                     EXPECT_TRUE(f.waitForLog("qivapi-daemon: Finished OK", 5s)) << f.daemonLog();
                     // Stopping adds a pause of its own, and no resume follows it.
                     EXPECT_EQ(f.input.calls(), (std::vector<std::string>{"pause", "resume", "pause"}));
                     const auto after = f.trusted();
                     EXPECT_EQ(std::find(after.begin(), after.end(), pid), after.end());
                 }},
        Scenario{"NormalWithTheRealDelays",
                 [](SupervisorTest& f) {
                     f.writeIni();
                     const auto began = Clock::now();
                     // The start-up limit is a limit: a daemon that answers is used at once.
                     f.makeManager(30s, 5s).start();
                     // Half of the 30 s limit: a start that sat out the whole limit would fail
                     // clearly, while a slow machine still passes.
                     EXPECT_LT(Clock::now() - began, 15s);
                     ASSERT_GT(f.startedPid(1), 0);
                     const auto stopping = Clock::now();
                     f.manager->stop();
                     // Unlike the start-up limit, the 5 s grace is expected to pass in full, even
                     // for a daemon that ends without being killed.
                     EXPECT_GE(Clock::now() - stopping, 5s);
                     EXPECT_TRUE(f.managerLog.contains("QivapiDaemon stopped"));
                     EXPECT_FALSE(f.managerLog.contains("Killing QivapiDaemon by pid"));
                 }},
        Scenario{"CrashAtStart",
                 [](SupervisorTest& f) {
                     // The unknown key makes the daemon end during its own start, on each of the
                     // four launches.
                     f.writeIni("no_such_key=1\n");
                     // The start-up check must outlast the daemon's own start on a loaded
                     // machine, or a crash is seen as a daemon the pool cannot use.
                     f.makeManager(2s).start();
                     ASSERT_TRUE(f.managerLog.waitFor("Stop trying to launch QivapiDaemon", 60s));
                     EXPECT_EQ(f.managerLog.count("QivapiDaemon crashed during startup"), 4u);
                     expectGaveUp(f.managerLog, f.input.calls(), f.statuses);
                     // One pause covers all four launches: failed retries neither resume nor pause
                     // again.
                     EXPECT_EQ(f.input.calls(), std::vector<std::string>{"pause"});
                     // Nothing left to stop: no stop request, and the ended watchdog is joined.
                     f.manager->stop();
                     EXPECT_FALSE(f.managerLog.contains("Stopping QivdManager"));
                 }},
        Scenario{"MissingBinary",
                 [](SupervisorTest& f) {
                     f.writeIni();
                     // No such folder exists, so the launch itself fails and there is never a
                     // daemon to check or stop.
                     f.makeManager(200ms, 500ms, f.dir + "/nowhere/QivapiDaemon").start();
                     ASSERT_TRUE(f.managerLog.waitFor("Stop trying to launch QivapiDaemon", 60s));
                     EXPECT_EQ(f.managerLog.count("Failed to launch process"), 4u);
                     expectGaveUp(f.managerLog, f.input.calls(), f.statuses);
                 }},
        Scenario{"MissingLibrary",
                 [](SupervisorTest& f) {
                     // The test's own folder holds no engine library, so here the daemon does
                     // start, but the pool finds it in ERROR status and refuses it.
                     f.writeIni("", f.dir);
                     f.makeManager().start();
                     ASSERT_TRUE(f.managerLog.waitFor("Stop trying to launch QivapiDaemon", 120s));
                     EXPECT_EQ(f.poolLog.count("Failed to initialize QIVPool because QivapiDaemon is in ERROR status."),
                               4u);
                     expectGaveUp(f.managerLog, f.input.calls(), f.statuses);
                     // Each refused daemon was stopped by its "--stop" command line, not killed.
                     EXPECT_FALSE(f.managerLog.contains("QivapiDaemon failed to shutdown"));
                     EXPECT_FALSE(f.managerLog.contains("Killing QivapiDaemon by pid"));
                     std::string daemonLog = f.daemonLog();
                     size_t finished = 0;
                     // Stepping one character past each hit makes the next search find the
                     // following line instead of the same one again. Four hits mean that all four
                     // refused daemons ended through their own shutdown.
                     for (size_t at = 0; (at = daemonLog.find("qivapi-daemon: Finished OK", at)) != std::string::npos; ++at)
                         ++finished;
                     EXPECT_EQ(finished, 4u) << daemonLog;
                 }},
        Scenario{"KilledWhileRunning",
                 [](SupervisorTest& f) {
                     f.writeIni();
                     // A start-up limit far above a start: a restart that waited it out shows.
                     f.makeManager(30s).start();
                     const int first = f.startedPid(1);
                     ASSERT_GT(first, 0);
                     // Taken before the kill, so the window covers noticing the death, the
                     // relaunch and the logging of the new pid.
                     const auto killed = Clock::now();
                     ASSERT_EQ(::kill(first, SIGKILL), 0);
                     const int second = f.startedPid(2);
                     ASSERT_GT(second, 0);
                     const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
                     ::testing::Test::RecordProperty("restart_ms", static_cast<int>(window.count()));
                     EXPECT_LT(window, 15s);
                     EXPECT_NE(second, first);
                     // A death by signal is reported as the negated signal number: SIGKILL is 9,
                     // hence -9.
                     EXPECT_TRUE(f.managerLog.contains("QivapiDaemon exited with code = -9"));
                     EXPECT_TRUE(f.managerLog.contains("Trying to restart QivapiDaemon"));
                     EXPECT_TRUE(f.poolLog.contains("The QIVPool is deinitialized"));
                     // The trusted list may change only after the new pid is logged, so both
                     // halves, the new pid in and the old one out, are polled together.
                     EXPECT_TRUE(waitUntil([&] {
                         const auto trusted = f.trusted();
                         return std::find(trusted.begin(), trusted.end(), second) != trusted.end()
                                && std::find(trusted.begin(), trusted.end(), first) == trusted.end();
                     }));
                     // Interception stays on through a restart that succeeds at once.
                     EXPECT_EQ(f.input.calls(), (std::vector<std::string>{"pause", "resume", "resume"}));
                     f.manager->stop();
                 }},
        Scenario{"StopDuringARestart",
                 [](SupervisorTest& f) {
                     f.writeIni();
                     f.makeManager(1s, 500ms).start();
                     const int first = f.startedPid(1);
                     ASSERT_GT(first, 0);
                     ASSERT_EQ(::kill(first, SIGKILL), 0);
                     // Waiting for this line places the stop inside the restart, before the test
                     // knows of any second daemon.
                     ASSERT_TRUE(f.managerLog.waitFor("Trying to restart QivapiDaemon", 10s));
                     f.manager->stop();
                     ASSERT_FALSE(f.input.calls().empty());
                     // Whether or not the restart managed to resume the input, the stop must have
                     // the last word.
                     EXPECT_EQ(f.input.calls().back(), "pause");
                 }}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

TEST_F(SupervisorTest, ANullInputGetsNoCall)
{
    writeIni();
    // Built by hand because makeManager would replace the null with the recording input. The kill
    // then takes the null through start, restart and stop.
    manager = std::make_unique<QivdManager>(*pool, *diagnostics, watcher, Daemon, iniPath, 200ms, 500ms);
    manager->setInputHold(nullptr);
    manager->start();
    const int first = startedPid(1);
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_GT(startedPid(2), 0);
    manager->stop();
    EXPECT_TRUE(input.calls().empty());
}

// Reads the link behind descriptor 2 in /proc. readlink adds no terminating zero, so the string is
// built from the returned length; a process that is gone gives an empty string.
std::string standardErrorOf(int pid)
{
    char target[4096] = {};
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/fd/2").c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The daemon's standard error is added to the file the supervisor names, across restarts, so a
// crash report stays; a file that cannot be made leaves the daemon starting all the same.
TEST_F(SupervisorTest, TheDaemonsStandardErrorGoesToItsFile)
{
    writeIni();
    makeManager().start();
    const int first = startedPid(1);
    ASSERT_GT(first, 0);
    EXPECT_EQ(standardErrorOf(first), stderrPath);
    struct stat attributes {};
    ASSERT_EQ(::stat(stderrPath.c_str(), &attributes), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the file must be
    // readable and writable by its owner and nothing more.
    EXPECT_EQ(attributes.st_mode & 07777, 0600u);
    {
        // The temporary stream closes at the end of the statement, so the line is in the file
        // before the kill. A restart that truncated the file would lose it.
        std::ofstream(stderrPath, std::ios::app) << "an earlier daemon's line\n";
    }
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    const int second = startedPid(2);
    ASSERT_GT(second, 0);
    EXPECT_EQ(standardErrorOf(second), stderrPath);
    manager->stop();
    std::ifstream in(stderrPath);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(kept.find("an earlier daemon's line"), std::string::npos);

    // The old supervisor was stopped first, because the new one is constructed before the
    // assignment destroys the old.
    manager = std::make_unique<QivdManager>(*pool, *diagnostics, watcher, Daemon, iniPath, 200ms, 500ms,
                                            dir + "/no-such-folder/qivapi_daemon.stderr");
    manager->setInputHold(&input);
    manager->start();
    // The third start of the test, though the first of this manager: the log capture spans both.
    const int third = startedPid(3);
    ASSERT_GT(third, 0);
    EXPECT_EQ(standardErrorOf(third), "/dev/null");
    EXPECT_EQ(managerLog.count("The daemon's standard error cannot go to"), 1u);
    manager->stop();
}

// A signal of 0 sends none. options goes to waitForPID as it is, and expected is the exit code,
// the negated signal number, or 0 for a child that still runs.
struct WaitCase {
    const char* name;
    std::vector<std::string> argv;
    int signal;
    int options;
    int expected;
};

void PrintTo(const WaitCase& c, std::ostream* out)
{
    *out << c.name;
}

class WaitForPID : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitForPID, ReportsHowTheChildEnded)
{
    const WaitCase& c = GetParam();
    hx::test::LogCapture log("qivd_mngr");
    // execv wants writable, null-terminated char pointers. They point into the local copy args,
    // which must not change after this. All is built before the fork, so the child only has to
    // exec.
    std::vector<char*> argv;
    std::vector<std::string> args = c.argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // The signal may arrive before or after the exec; SIGKILL, the one used in the table, ends the
    // child either way.
    if (c.signal != 0)
        ::kill(child, c.signal);
    EXPECT_EQ(QivdManager::waitForPID(child, c.options), c.expected);
    EXPECT_EQ(log.count("waitForPID(" + std::to_string(child) + ") options(" + std::to_string(c.options) + ") rc("), 1u);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// With options 0 the wait blocks until the child ends, so those children must end soon. The 30 s
// sleep outlasts the WNOHANG check, which returns at once.
INSTANTIATE_TEST_SUITE_P(
    Children, WaitForPID,
    ::testing::Values(WaitCase{"ExitCode", {"/bin/sh", "-c", "exit 3"}, 0, 0, 3},
                      WaitCase{"Killed", {"/bin/sleep", "30"}, SIGKILL, 0, -9},
                      WaitCase{"StillRunning", {"/bin/sleep", "30"}, 0, WNOHANG, 0}),
    [](const ::testing::TestParamInfo<WaitCase>& param) { return std::string(param.param.name); });

// Process 1 is not a child of the test, so the system's wait fails at once instead of blocking,
// and that failure is passed on as -1.
TEST(WaitForPIDNoChild, GivesMinusOne)
{
    hx::test::LogCapture log("qivd_mngr");
    EXPECT_EQ(QivdManager::waitForPID(1, 0), -1);
    EXPECT_TRUE(log.contains("waitForPID(1) options(0) rc(-1)"));
}

} // namespace Tivor
