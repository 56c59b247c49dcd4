// hx_service with its own engine daemon: the build folder as installation, the stand-in
// engine behind the daemon, the service's API for what it reports.
#include "EngineClientFixture.h"
#include "hx/test/Installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// The service's switches without "-pd": it starts and supervises the engine daemon.
const std::vector<std::string> WithDaemon = {"-n", "-s", "-f", "-cm", "-e"};

// Takes the parent from the process's stat line in /proc; a process that is gone leaves the text
// empty and gives -1.
int parentOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or a ')', so fields are counted from the last
    // one. For "812 (a) b) S 790 ..." the text from close + 2 is "S 790 ...", which gives state S
    // and parent 790.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int parent = -1;
    rest >> state >> parent;
    return parent;
}

// Processes running the daemon on this installation's ini.
std::vector<int> daemonsOf(const std::string& ini)
{
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // /proc also has entries such as "meminfo"; only all-digit names are processes, and the
        // check keeps std::stoi from throwing on the others.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        const auto args = Tivor::Testing::commandLine(std::stoi(name));
        // args may be empty, so that is tested before args[0] is read. The ini must be an argument
        // of its own, which leaves out daemons that run on another configuration.
        if (!args.empty() && args[0].find("QivapiDaemon") != std::string::npos
            && std::find(args.begin(), args.end(), ini) != args.end())
            found.push_back(std::stoi(name));
    }
    return found;
}

// The pids of a getPIDsList answer ("result=" and the message in hex: field 1, varints).
std::vector<int> pidsListed(const Installation& installation)
{
    const ChildResult answer = installation.probe({"call", "Diagnostic", "getPIDsList"});
    EXPECT_EQ(answer.exitCode, 0) << answer.err;
    const size_t at = answer.out.find("result=");
    std::vector<int> pids;
    if (at == std::string::npos)
        return pids;
    std::vector<uint8_t> bytes;
    // Starts past the 7 characters of "result=" and takes two hex digits per byte, up to the first
    // character that is not a hex digit.
    for (size_t i = at + 7; i + 1 < answer.out.size() && std::isxdigit(answer.out[i]); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(answer.out.substr(i, 2), nullptr, 16)));
    for (size_t i = 0; i < bytes.size();) {
        // 0x08 is the tag of field 1 as a varint. Any other tag ends the parsing, and the pids
        // read so far are returned.
        if (bytes[i++] != 0x08)
            break;
        uint64_t value = 0;
        for (int shift = 0; i < bytes.size(); shift += 7) {
            const uint8_t b = bytes[i++];
            // Each byte adds 7 bits, lowest group first, and a clear top bit marks the last one.
            // The bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300.
            value |= uint64_t{b & 0x7Fu} << shift;
            if ((b & 0x80) == 0)
                break;
        }
        pids.push_back(static_cast<int>(value));
    }
    return pids;
}

bool listed(const std::vector<int>& pids, int pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The pid of the n-th (from 1) "QivapiDaemon started with PID" line, -1 when there is none yet.
int nthStart(const std::string& log, size_t n)
{
    const std::string text = "QivapiDaemon started with PID ";
    size_t at = std::string::npos;
    // Every round searches from one past the previous match, so n = 2 finds the second start line.
    // With n at 1 or more, at is a real position once the loop ends, and std::stoi then reads the
    // digits up to the line's end.
    for (size_t i = 0, from = 0; i < n; ++i, from = at + 1)
        if ((at = log.find(text, from)) == std::string::npos)
            return -1;
    return std::stoi(log.substr(at + text.size()));
}

// Polls the whole log every 50 ms and returns -1 once the limit has passed. n counts from the
// log's beginning, not from the call, so the first restart is n = 2.
int waitForStart(const Installation& installation, size_t n, std::chrono::seconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int pid = -1;
    while ((pid = nthStart(installation.log(), n)) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    return pid;
}

// gtest builds a new fixture for each test, so every test has an installation of its own. It is
// only prepared here; the tests start the service themselves, after any change to the ini or the
// environment.
class SupervisedService : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.configure("all:1");
        installation.useStandInEngine();
    }

    Installation installation;
};

// Follows one service through a start, a killed daemon and a shutdown, checking the log, /proc and
// the API's pid list at each stage.
TEST_F(SupervisedService, StartsRestartsAndStopsTheDaemon)
{
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, WithDaemon);
    ASSERT_TRUE(service);
    const int first = waitForStart(installation, 1);
    ASSERT_GT(first, 0) << installation.log();

    // Started, after the pool, from the installation with the provisioned ini.
    std::string log = installation.log();
    const std::string ini = installation.daemonIni();
    const size_t pool = log.find("Initializing the QIVPool: capacity(30)");
    const size_t starting = log.find("Starting QivapiDaemon at (");
    ASSERT_NE(starting, std::string::npos);
    const std::string startLine = log.substr(starting, log.find('\n', starting) - starting);
    EXPECT_NE(startLine.find("qivapi/daemon/QivapiDaemon) -c (" + ini + ")"), std::string::npos) << startLine;
    // Cuts out what stands between the opening text and ") -c (": from "Starting QivapiDaemon at
    // (/x/d) -c (/x/i)" it takes "/x/d". The daemon's real command line is compared with it below.
    const std::string executable =
        startLine.substr(std::string("Starting QivapiDaemon at (").size(),
                         startLine.find(") -c (") - std::string("Starting QivapiDaemon at (").size());
    // If the pool's line is missing, pool is npos, the largest size_t, and this check fails as
    // well.
    EXPECT_LT(pool, log.find("QivapiDaemon started with PID " + std::to_string(first)));
    EXPECT_EQ(Tivor::Testing::commandLine(first), (std::vector<std::string>{executable, "--nodaemon", "-c", ini}));
    // The daemon must be a direct child of the service, since the supervisor learns of its end
    // through waitpid.
    EXPECT_EQ(parentOf(first), service->pid());
    auto pids = pidsListed(installation);
    EXPECT_TRUE(listed(pids, service->pid()));
    EXPECT_TRUE(listed(pids, first));

    // Killed: restarted within 10 s, and trusted in its predecessor's place.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    const int second = waitForStart(installation, 2, 10s);
    ASSERT_GT(second, 0) << installation.log();
    EXPECT_NE(second, first);
    log = installation.log();
    // An end by signal is logged as the negative signal number, so SIGKILL shows as -9.
    const size_t exited = log.find("QivapiDaemon exited with code = -9");
    ASSERT_NE(exited, std::string::npos);
    // Both searches begin at the exit line, so only what was logged after the daemon's death can
    // satisfy them.
    const size_t deinitialized = log.find("The QIVPool is deinitialized", exited);
    const size_t retrying = log.find("Trying to restart QivapiDaemon", exited);
    EXPECT_NE(deinitialized, std::string::npos);
    EXPECT_NE(retrying, std::string::npos);
    // No polling is needed: the supervisor refreshes the trusted list after the old daemon's exit
    // and again after the new spawn, both before it logs the second start.
    pids = pidsListed(installation);
    EXPECT_TRUE(listed(pids, second));
    EXPECT_FALSE(listed(pids, first));

    // SIGTERM: the daemon is asked to stop, not killed, and the service ends cleanly.
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(30s);
    EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.signal << ended.err;
    log = installation.log();
    EXPECT_NE(log.find("Stopping QivdManager"), std::string::npos);
    EXPECT_NE(log.find("QivapiDaemon stopped"), std::string::npos);
    // The supervisor kills only a daemon that is still running after the grace period, so the
    // missing line shows that the stop request was enough.
    EXPECT_EQ(log.find("Killing QivapiDaemon by pid"), std::string::npos);
    const std::string daemonLog = readFile(installation.path("log/qivapi-daemon.log"));
    const std::string last = "qivapi-daemon: Finished OK\n";
    // The size is compared first, because the subtraction would wrap round on a log shorter than
    // the expected ending.
    EXPECT_TRUE(daemonLog.size() >= last.size() && daemonLog.compare(daemonLog.size() - last.size(), last.size(), last) == 0)
        << daemonLog;
    EXPECT_TRUE(daemonsOf(ini).empty());
}

TEST_F(SupervisedService, GivesUpOnADaemonThatCannotStart)
{
    // An unknown key: the daemon refuses its configuration and exits at once.
    writeFile(installation.daemonIni(), readFile(installation.daemonIni()) + "no_such_key=1\n");
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, WithDaemon);
    ASSERT_TRUE(service);
    // Listening until it is stopped: the supervisor's status is one of several.
    ChildProcess listener(installation.probeCommand({"--timeout", "600", "listen", "--filter", "NtfModuleStatusEvent",
                                                     "--count", "1000"}),
                          installation.environment());
    // The limit has to cover several start-up checks: a daemon that exits at once is still
    // reported only when its check period is over.
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "Stop trying to launch QivapiDaemon (3 unsuccessful attempts)", 60s))
        << installation.log();
    const std::string log = installation.log();
    // Four in all: the launch made by start() itself, then the watchdog's three retries.
    EXPECT_EQ(occurrences(log, "Starting QivapiDaemon at ("), 4u);
    EXPECT_EQ(occurrences(log, "QivapiDaemon crashed during startup"), 4u);
    // The failure's status, as the API's clients see it.
    const std::string posted = "data=0a470800120c5149564150494d6f64756c651a2f4661696c656420746f207374617274205149564150492"
                               "0332074696d65732c205149564150492044495341424c4544208880808004";
    // The supervisor logs that it gives up before it posts the status, and the listener is a
    // separate process, so the event may arrive after the awaited log line.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (listener.out().find(posted) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(listener.out().find(posted), std::string::npos) << listener.out() << listener.err();

    // Still serving, and a clean end.
    EXPECT_EQ(installation.probe({"call", "SystemInfo", "getMUID"}).exitCode, 0);
    // The supervisor has already cleared its running flag, so stopping it now only joins the
    // watchdog thread and sends no stop request.
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(30s);
    EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.signal << ended.err;
    EXPECT_TRUE(daemonsOf(installation.daemonIni()).empty());
}

// Here the launch itself fails, unlike the test above, where a daemon starts and then exits.
TEST_F(SupervisedService, GivesUpWhenTheInstallationHasNoDaemon)
{
    TempDir empty;
    ChildOptions options = installation.environment();
    // APP_PATH is taken off the list of variables to unset, so that it is not both unset and set
    // for the same child.
    options.unsetEnv.erase(std::remove(options.unsetEnv.begin(), options.unsetEnv.end(), "APP_PATH"),
                           options.unsetEnv.end());
    options.env.emplace_back("APP_PATH", empty.path());
    std::vector<std::string> argv = {programPath("hx_service")};
    argv.insert(argv.end(), WithDaemon.begin(), WithDaemon.end());
    ChildProcess service(argv, options);
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "Stop trying to launch QivapiDaemon (3 unsuccessful attempts)", 60s))
        << installation.log() << service.err();
    // Giving up on the daemon must not keep the service from finishing its own start.
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), Installation::StartedLine, 30s));
    const std::string log = installation.log();
    EXPECT_EQ(occurrences(log, "Starting QivapiDaemon at (" + empty.path() + "/qivapi/daemon/QivapiDaemon)"), 4u);
    // Spawning throws on each of the four attempts, so none of them gets as far as the start-up
    // check.
    EXPECT_EQ(occurrences(log, "Failed to launch process"), 4u);
    service.sendSignal(SIGTERM);
    const ChildResult ended = service.wait(30s);
    EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.signal << ended.err;
}

} // namespace
