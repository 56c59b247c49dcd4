// hx_service as a managed product: the build folder as installation, the stand-in engine
// daemon supervised as its child, its journal showing what reached the engine.

#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// Without "-pd": the engine daemon runs on the stand-in engine and gives the machine's
// identifier.
const std::vector<std::string> Switches = {"-n", "-s", "-f", "-cm", "-e"};

// Finds the running daemons that belong to one installation by scanning the process list. A
// command line has to hold both the daemon's name and this ini path, so a daemon of another
// installation on the same machine is not counted.
std::vector<int> xevDaemonsOf(const std::string& ini)
{
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // /proc also has entries such as "self" and "meminfo". Only names made of digits are
        // process ids, and std::stoi below would throw on a name like "self".
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        const std::string line = hx::test::processCommandLine(name);
        if (line.find("EngineXEVDaemon") != std::string::npos && line.find(ini) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

// Gives the process id in the n-th start line of the log, with n counted from 1, or -1 when the
// log has fewer start lines. For n = 2 the first pass finds the first line and the second pass
// searches on from one character after it.
int nthStart(const std::string& log, size_t n)
{
    const std::string text = "XEVDaemon started with PID ";
    size_t at = std::string::npos;
    for (size_t i = 0, from = 0; i < n; ++i, from = at + 1)
        if ((at = log.find(text, from)) == std::string::npos)
            return -1;
    // std::stoi stops at the first character that is not a digit, so the rest of the log after the
    // id does no harm.
    return std::stoi(log.substr(at + text.size()));
}

// The hexadecimal text of a protobuf varint field 1 holding the value.
std::string varintField(uint64_t value)
{
    // The tag byte is the field number shifted left by three with wire type 0, so field 1 gives
    // 08. The value follows in groups of seven bits, lowest first, with the top bit set while more
    // follow: 300 gives ac and then 02, in all "08ac02".
    std::string hex = "08";
    char byte[3];
    // The test stands at the end so that zero still gets its one byte, "0800".
    do {
        const unsigned part = static_cast<unsigned>(value & 0x7F) | (value > 0x7F ? 0x80u : 0u);
        std::snprintf(byte, sizeof byte, "%02x", part);
        hex += byte;
        value >>= 7;
    } while (value != 0);
    return hex;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search goes on one character after each match, so overlapping matches would count too;
    // the log texts counted here cannot overlap themselves.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class AdvancedEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.configure("all:1");
        installation.useStandInEngine();
        installation.setUserSwitch("default", "product.managed", true);
        installation.setUserValue("default", "product.managed.device.id", "dev-1");
        installation.setUserValue("default", "product.license.zazodizoz.id", "acc-7");
        writeIni("");
    }

    // The extra lines land in the same [sim] section after the journal switch, so the journal
    // stays on whatever a test adds.
    void writeIni(const std::string& sim) { writeFile(ini(), "[sim]\njournal=1\n" + sim); }
    std::string ini() const { return installation.path("xev/xevengine-daemon.ini"); }
    // Gives an empty text while the journal does not exist yet, so a test can poll it before the
    // daemon has written anything.
    std::string journal() const
    {
        const std::string path = installation.path("xev/journal.log");
        return std::filesystem::exists(path) ? readFile(path) : "";
    }

    // Polls the log until the n-th launch shows and returns its process id. The lambda keeps its
    // latest result in pid, so after the time limit the caller gets -1 and its ASSERT_GT fails.
    int waitForStart(size_t n, std::chrono::seconds limit = 30s)
    {
        int pid = -1;
        eventually([&] { return (pid = nthStart(installation.log(), n)) > 0; }, limit);
        return pid;
    }

    Installation installation;
};

// Follows one daemon through its whole life: launch, environment, status calls, relaunch after a
// kill, and an orderly stop together with the service.
TEST_F(AdvancedEndToEnd, SupervisedStartRelaunchAndStop)
{
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, Switches);
    ASSERT_TRUE(service);
    const int first = waitForStart(1);
    ASSERT_GT(first, 0) << installation.log();
    std::string log = installation.log();
    EXPECT_NE(log.find("Start XevdManager"), std::string::npos);
    EXPECT_NE(log.find("Starting XEVDaemon at (" + std::string(HX_BINARY_DIR) + "/xev/EngineXEVDaemon) -c (" + ini() +
                       ")"),
              std::string::npos);
    std::ifstream environ("/proc/" + std::to_string(first) + "/environ");
    std::string environment((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    // Entries in /proc/<pid>/environ end with a zero byte. Including it in the search shows that
    // the value ends right after "xev/", not merely that it begins this way.
    EXPECT_NE(environment.find(std::string("APP_DATAPATH=") + installation.path("xev/") + '\0'), std::string::npos);
    EXPECT_TRUE(eventually([&] { return journal().find(";Running;") != std::string::npos; }, 10s)) << journal();
    // Searching backwards from position 0 can match only at the start, so this demands that CREATE
    // is the very first journal line.
    EXPECT_EQ(journal().rfind("CREATE\n", 0), 0u) << journal();
    const ChildResult pids = installation.probe({"call", "Diagnostic", "getPIDsList"});
    EXPECT_NE(pids.out.find(varintField(static_cast<uint64_t>(first))), std::string::npos) << pids.out;
    // ModuleName "XEVDModule": State true.
    const ChildResult status =
        installation.probe({"call", "Diagnostic", "getModuleStatus", "--data", "0a0a584556444d6f64756c65"});
    EXPECT_NE(status.out.find("0801120a584556444d6f64756c65"), std::string::npos) << status.out;

    // Killed: reported and launched again.
    ChildProcess listener(installation.probeCommand({"--timeout", "120", "listen", "--filter", "NtfModuleStatusEvent",
                                                     "--count", "1000"}),
                          installation.environment());
    std::this_thread::yield();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    const int second = waitForStart(2);
    ASSERT_GT(second, 0) << installation.log();
    EXPECT_NE(second, first);
    // The code is the signal's number made negative: SIGKILL is 9, so the log has -9, which sets
    // it apart from an ordinary exit code.
    EXPECT_NE(installation.log().find("XEVDaemon exited with code = -9"), std::string::npos);

    // SIGTERM: the daemon is asked to stop and the service ends cleanly.
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(60s);
    EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.signal << ended.err;
    log = installation.log();
    EXPECT_NE(log.find("Stopping XevdManager"), std::string::npos);
    EXPECT_NE(log.find("XEVDaemon stopped"), std::string::npos);
    // The daemon follows its stop request here, so the forced kill that the next test provokes
    // must not appear.
    EXPECT_EQ(log.find("Killing XEVDaemon by pid"), std::string::npos);
    const std::string lines = journal();
    EXPECT_NE(lines.find(";Stopping Verdane Agent;"), std::string::npos) << lines;
    // "RELEASE\n" has 8 characters. The size is checked first because on a shorter journal the
    // subtraction would wrap around and compare would throw.
    EXPECT_TRUE(lines.size() >= 8 && lines.compare(lines.size() - 8, 8, "RELEASE\n") == 0) << lines;
    EXPECT_TRUE(eventually([&] { return xevDaemonsOf(ini()).empty(); }, 5s));
}

TEST_F(AdvancedEndToEnd, KillsADaemonThatIgnoresItsStop)
{
    // With this setting the daemon does not end on its stop request, so the service has to kill it
    // by its id and must still exit with code 0 itself.
    writeIni("ignore_term=1\n");
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, Switches);
    ASSERT_TRUE(service);
    const int pid = waitForStart(1);
    ASSERT_GT(pid, 0) << installation.log();
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(60s);
    EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.signal << ended.err;
    EXPECT_NE(installation.log().find("Killing XEVDaemon by pid: " + std::to_string(pid)), std::string::npos);
    EXPECT_TRUE(eventually([&] { return xevDaemonsOf(ini()).empty(); }, 5s));
}

// Four launches with the service's own 5 s start-up check each, then no more.
TEST_F(AdvancedEndToEnd, GivesUpOnADaemonThatEndsAtOnce)
{
    // The daemon ends after 100 ms, far inside the start-up check. Its exit code of 0 makes no
    // difference: ending that early counts as a failed launch.
    writeIni("exit_after_ms=100\nexit_code=0\n");
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, Switches);
    ASSERT_TRUE(service);
    // Four checks of 5 s each come to 20 s at most, so the 60 s limit leaves room for a slow
    // machine.
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "Stop trying to launch XEVDaemon (3 unsuccessful attempts)", 60s))
        << installation.log();
    // Read only after the line that ends the attempts, so the counts below cover every launch up
    // to that point.
    const std::string log = installation.log();
    EXPECT_EQ(occurrences(log, "Starting XEVDaemon at ("), 4u);
    EXPECT_EQ(occurrences(log, "XEVDaemon crashed during startup"), 4u);
    EXPECT_NE(log.find("Failed to start XEV 3 times, XEV DISABLED"), std::string::npos);
    // The task processor belongs to a daemon that has come up, so none may have been started here.
    EXPECT_EQ(log.find("Starting verdane task processor."), std::string::npos);
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(60s);
    EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.signal << ended.err;
}

TEST_F(AdvancedEndToEnd, NotManaged)
{
    // Configured anew without the managed switch and the identifiers that SetUp adds, so the
    // module is expected to stay off.
    installation.configure("all:1");
    installation.useStandInEngine();
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, Switches);
    ASSERT_TRUE(service);
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(60s);
    EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.signal << ended.err;
    const std::string log = installation.log();
    EXPECT_NE(log.find("Verdane module is not enabled."), std::string::npos);
    // The manager's stop is logged even though it never launched a daemon.
    EXPECT_NE(log.find("Stopping XevdManager"), std::string::npos);
    EXPECT_EQ(log.find("Starting XEVDaemon"), std::string::npos);
    EXPECT_TRUE(xevDaemonsOf(ini()).empty());
}

} // namespace
