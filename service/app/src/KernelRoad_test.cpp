// hx_service -pd end to end over the kernel channel, with hx_kctl_peer as the kernel side in
// the installation's run folder.

#include "hx/test/Installation.h"
#include "hx/test/KctlPeer.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

using Peer = hx::test::KctlPeer;

// Counts matches that do not overlap, since the search goes on behind the whole match: "aaa" holds
// "aa" once. The part must not be empty, because the search would then stay at the same offset and
// never end.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The probe's output carries message bytes as hex digits, so a text expected inside a message has
// to be turned into hex before it is searched for.
std::string hexText(const std::string& text)
{
    return toHex(text);
}

// Fixture for tests that read the peer's output line by line. Peer::next() takes the lines in
// order, so a test has to account for each line before it can look at a later one; skipTo is the
// way past lines that do not matter. The peer and the service meet at the socket in the run
// folder, and either of them may be started first.
class KernelRoad : public ::testing::Test {
protected:
    // Permanent protection on, as installed: the shipped rules turn file and process
    // interception on with it.
    KernelRoad() { installation.configure("all:1", R"("protection": {"av": {"enable": {"user_value": true}}})"); }

    // The peer and the service must agree on this folder: the peer puts halvex.kctl into it and
    // the service looks for it there.
    std::string runDir() const { return installation.path("run"); }
    // The 28 lines of the option table, after the two trusted-pid lines, the longest an open or
    // execution is held while its file is in the engine (the registered size limit, 50 MiB,
    // read at 32 MiB a second, after each time-out), and the order to forget what an earlier
    // service decided.
    static std::vector<std::string> table()
    {
        // Values are little-endian: 8813 is 0x1388, or 5000. The two hold times follow from the
        // time-outs above them: 50 MiB at 32 MiB a second take 1562.5 ms, rounded up to 1563. With
        // e803 (1000) that gives 2563, or 030a0000; with 3075 (30000) it gives 31563, or 4b7b0000.
        // A changed time-out or size limit therefore changes these lines as well. Lines that occur
        // twice are meant to, as the comparison goes by position.
        return {
            "config 0x00010080 len=0 -", "config 0x00020080 len=0 -", "config 0x00030080 len=0 -",
            "config 0x00010080 len=0 -", "config 0x00020080 len=0 -", "config 0x00030080 len=0 -",
            "config 0x00011000 len=0 -", "config 0x00021000 len=0 -", "config 0x00031000 len=0 -",
            "config 0x00010040 len=0 -", "config 0x00020040 len=0 -", "config 0x00030040 len=0 -",
            "config 0x00010001 len=4 01000000", "config 0x00010004 len=4 00000000",
            "config 0x00010008 len=8 8813000000000000", "config 0x00010002 len=8 e803000000000000",
            "config 0x00032000 len=0 -", "config 0x00032000 len=0 -",
            "config 0x00010001 len=4 01000000", "config 0x00020001 len=4 01000000",
            "config 0x00000800 len=8 0000000000000000",
            "config 0x00020004 len=4 00000000", "config 0x00020008 len=8 8813000000000000",
            "config 0x00020002 len=8 3075000000000000", "config 0x00020001 len=4 01000000",
            "config 0x00000400 len=8 8813000000000000", "config 0x00000100 len=8 0500000000000000",
            "config 0x00000200 len=8 401f000000000000", "config 0x00018000 len=4 030a0000",
            "config 0x00028000 len=4 4b7b0000", "config 0x00004000 len=4 01000000",
        };
    }
    // Reads everything the service sends on a new connection: the connect line, two lists of
    // trusted pids and the whole table. Afterwards the next line of the peer belongs to the test.
    // A failed ASSERT leaves this helper but not the test that called it.
    void expectConnection(Peer& peer, pid_t service)
    {
        ASSERT_EQ(peer.next(), "connected uid=0 pid=" + std::to_string(service));
        const std::string first = peer.next();
        // rfind with position 0 tests for a prefix. The length and the pids behind it differ
        // between runs and are left open.
        ASSERT_EQ(first.rfind("config 0x00010010 len=", 0), 0u) << first;
        const std::string second = peer.next();
        ASSERT_EQ(second.rfind("config 0x00020010 len=", 0), 0u) << second;
        char self[16];
        const auto v = static_cast<uint32_t>(service);
        // The pid as it appears in the record, lowest byte first: 4242 is 0x1092 and becomes
        // "92100000". The unsigned copy keeps the shifts free of sign bits.
        std::snprintf(self, sizeof(self), "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
        EXPECT_NE(first.find(self), std::string::npos) << "the service's pid is not trusted: " << first;
        // Compared in order and without gaps, so a line that is missing, added or moved fails at
        // the first difference.
        for (const auto& line : table())
            ASSERT_EQ(peer.next(), line);
    }
    // Status true, then the module's name.
    static std::string working() { return "08011208" + hexText("FPModule"); }
    // The peer listens first; the service then connects at its start.
    void startAfterPeer(Peer& peer, std::unique_ptr<ChildProcess>& service)
    {
        // Waiting for this line makes sure that the socket exists before the service is started,
        // which connects as it comes up.
        ASSERT_EQ(peer.next(), "listening " + runDir() + "/halvex.kctl");
        ASSERT_EQ(peer.next().rfind("register-failed ", 0), 0u) << "nobody listens for kernel events yet";
        // The service goes to the caller's pointer, so it runs on after this helper returns. The
        // pointer may be null if the helper fails early, which is why the tests check it again.
        service = installation.startWithApi();
        ASSERT_NE(service, nullptr);
        expectConnection(peer, service->pid());
    }
    // Each call runs a new probe against the live service, so polling it with eventually() sees
    // the state change.
    std::string moduleStatus()
    {
        // ModuleName "FPModule"
        return installation.probe({"call", "Diagnostic", "getModuleStatus", "--data", "0a08" + hexText("FPModule")}).out;
    }

    // As a fixture member it outlives the peers and services, which are locals of the test bodies
    // and work in its folder.
    Installation installation;
};

// Covers both orders of start. A peer that comes first fails to register and is found by the
// service at its start; a peer that comes second registers with the running service, which then
// connects to it. Both must end in the same full configuration.
TEST_F(KernelRoad, PeerFirstThenServiceFirst)
{
    {
        // The inner scope ends this peer before the second half, where the service has to come up
        // with no peer present.
        Peer peer(runDir());
        std::unique_ptr<ChildProcess> service;
        startAfterPeer(peer, service);
        ASSERT_NE(service, nullptr);
        stopService(service);
    }
    auto service = installation.startWithApi();
    ASSERT_NE(service, nullptr);
    Peer peer(runDir());
    ASSERT_EQ(peer.next(), "listening " + runDir() + "/halvex.kctl");
    // Here the service is already listening for kernel events, so the registration succeeds where
    // it failed in the first half.
    ASSERT_EQ(peer.next(), "registered");
    expectConnection(peer, service->pid());
    EXPECT_NE(moduleStatus().find(working()), std::string::npos) << "FPModule does not work";
    stopService(service);
}

// Follows one connection from an open and an exec, each answered with action 0, to an orderly end
// of the service that the peer sees as a disconnect.
TEST_F(KernelRoad, AnswersNotifyAndShutDown)
{
    writeFile(installation.path("clean.txt"), "clean");
    Peer peer(runDir());
    std::unique_ptr<ChildProcess> service;
    startAfterPeer(peer, service);
    ASSERT_NE(service, nullptr);

    // Taken before the send, so the three seconds cover the whole way to the service and back.
    const auto sent = std::chrono::steady_clock::now();
    // The first number is the id, which the answer repeats as eight hex digits. The fourth to
    // sixth are the pid, its parent and its process group.
    peer.send("event 0x0100001a 1 0 4242 1 4242 1000 0 " + installation.path("clean.txt"));
    std::string line;
    ASSERT_TRUE(peer.skipTo("answer", &line));
    EXPECT_EQ(line.rfind("answer 0x0100001a action=0 ", 0), 0u) << line;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 3s);

    // Two arguments after the program give the text " 30 1", whose absence from the log is checked
    // below.
    ChildProcess sleeper({"/usr/bin/sleep", "30", "1"});
    // The kernel tells of an exec once the new program's arguments are in place; the spawn
    // returns a moment earlier, while /proc still shows none.
    static const char arguments[] = "/usr/bin/sleep\0" "30\0" "1";
    // The array's size counts its closing zero, as /proc ends the last argument with one too: 15 +
    // 3 + 2 = 20 bytes. The literal is split after the first "\0" because "\030" would be read as
    // a single octal character.
    ASSERT_TRUE(eventually([&] {
        return readFile("/proc/" + std::to_string(sleeper.pid()) + "/cmdline") == std::string(arguments, sizeof(arguments));
    }));
    peer.send("event 9 4 0 " + std::to_string(sleeper.pid()) + " 1 " + std::to_string(::getpgid(sleeper.pid())) +
              " 0 0 /usr/bin/sleep");
    ASSERT_TRUE(peer.skipTo("answer", &line));
    EXPECT_EQ(line, "answer 0x00000009 action=0 value=0");
    // The audit names the program; its arguments stay out of the log.
    const std::string added = "Added " + std::to_string(sleeper.pid()) + ":/usr/bin/sleep";
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), added)) << installation.log();
    // Means something only after the wait above has found the line: in a log without it, this
    // search would find nothing either.
    EXPECT_EQ(installation.log().find(added + " 30 1"), std::string::npos) << installation.log();
    sleeper.sendSignal(SIGKILL);

    // Sent by hand, because the exit code and the peer's last line are both examined.
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(30s);
    EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.err;
    // Uses next() and not skipTo, so nothing may come between the answer to the exec and the
    // disconnect.
    EXPECT_EQ(peer.next(), "disconnected");
    EXPECT_NE(installation.log().find("FileProcessActionInput background worker stopped"), std::string::npos);
}

// The kernel side goes away in two ways, by "depart" and by "close", and registers again each
// time. The service must report the loss, then reconnect and send its whole configuration anew
// without a restart.
TEST_F(KernelRoad, DepartureAndReturn)
{
    Peer peer(runDir());
    std::unique_ptr<ChildProcess> service;
    startAfterPeer(peer, service);
    ASSERT_NE(service, nullptr);
    ChildProcess listener(installation.probeCommand({"--timeout", "60", "listen", "--filter", "NtfModuleStatusEvent",
                                                     "--count", "100"}),
                          installation.environment());
    // The listener has to be subscribed before the peer departs, or the event could pass before
    // anyone hears it.
    ASSERT_TRUE(eventually([&] { return listener.err().find("filter set") != std::string::npos; }, 20s))
        << listener.err();

    peer.send("depart");
    ASSERT_EQ(peer.next(), "disconnected");
    EXPECT_TRUE(eventually([&] { return listener.out().find(hexText("Kernel module was unloaded")) != std::string::npos; }))
        << listener.out() << listener.err();
    // Polled, because the peer's own "disconnected" line does not tell that the service has
    // already changed its status.
    EXPECT_TRUE(eventually([&] { return moduleStatus().find(hexText("Invalid socket")) != std::string::npos; }))
        << moduleStatus();

    peer.send("register");
    ASSERT_EQ(peer.next(), "registered");
    expectConnection(peer, service->pid());
    // Asked once, without polling: when the last line of the table has arrived, the module must
    // already count as working.
    EXPECT_NE(moduleStatus().find(working()), std::string::npos) << moduleStatus();

    peer.send("close");
    EXPECT_TRUE(eventually([&] { return moduleStatus().find(hexText("Invalid socket")) != std::string::npos; }));
    peer.send("register");
    // The line read right after "close" is "registered", so the peer prints no line of its own for
    // the close.
    ASSERT_EQ(peer.next(), "registered");
    expectConnection(peer, service->pid());
    stopService(service);
}

TEST_F(KernelRoad, RefusedSampleIsAllowedAtOnce)
{
    // No task manager for access samples: every one is refused and answered allow at once.
    installation.setUserValue("on_access", "engine.pool.configuration", "");
    Peer peer(runDir());
    std::unique_ptr<ChildProcess> service;
    startAfterPeer(peer, service);
    ASSERT_NE(service, nullptr);
    const std::string path = installation.path("a.txt");
    peer.send("event 7 1 0 4242 1 4242 1000 0 " + path);
    // Must be the very next line: the answer is expected with nothing before it, in full and with
    // value 0.
    EXPECT_EQ(peer.next(), "answer 0x00000007 action=0 value=0");
    // The numbers come from the event above: id 7, pid 4242 and parent 1.
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "Request skipped : id(7) pid(4242) ppid(1) uid(0) fpath(" + path + ")"))
        << installation.log();
    stopService(service);
}

// Sends three records that get no answer and then one that does, and afterwards offers the service
// a peer with the wrong uid.
TEST_F(KernelRoad, RecordsRefusedOrSkippedAndPeersRefused)
{
    Peer peer(runDir());
    std::unique_ptr<ChildProcess> service;
    startAfterPeer(peer, service);
    ASSERT_NE(service, nullptr);
    // These are 32 bytes, beginning with the id 5 in little-endian order. Sent alone they are
    // refused; with one byte more they form the record that is answered.
    const std::string header = "0500000001000000000000009210000001000000921000000000000000000000";
    peer.send("raw " + header);
    peer.send("event 6 6 0 4242 1 4242 0 0 /x");
    peer.send("event 8 5 0 4242 1 4242 0 0 /x");
    peer.send("raw " + header + "00");
    std::string line;
    // Takes the first answer of all, so one to record 6 or 8, which were sent earlier, would turn
    // up here and fail the check.
    ASSERT_TRUE(peer.skipTo("answer", &line));
    EXPECT_EQ(line.rfind("answer 0x00000005 ", 0), 0u) << "only the 33-byte record is answered: " << line;
    const std::string log = installation.log();
    // The search text has to keep the service's own spelling. Two of the three unanswered records
    // count here, the third as the exit operation.
    EXPECT_EQ(occurrences(log, "Message recieve failed in read callback of file and process action input"), 2u);
    EXPECT_NE(log.find("Received exit operation. Skipping."), std::string::npos);
    stopService(service);

    // A kernel side that is not root is refused.
    Peer nobody(runDir(), {"--listen-as", "65534"});
    ASSERT_EQ(nobody.next(), "listening " + runDir() + "/halvex.kctl");
    service = installation.startWithApi();
    ASSERT_NE(service, nullptr);
    // The refusal is waited for first, so that the status below is read after the service has met
    // this peer.
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Refused kernel control peer uid 65534"));
    EXPECT_NE(moduleStatus().find(hexText("Invalid socket")), std::string::npos) << moduleStatus();
    stopService(service);
}

// With fp_intr:0 the process interception is still ordered on twice, but its exit watcher must
// start once and then report the end of a process announced by an exec event.
TEST_F(KernelRoad, ExecWatcherFollowsProcessInterception)
{
    // Replaces the configuration written by the fixture and must come before the service starts.
    installation.configure("all:1,fp_intr:0", R"("protection": {"av": {"enable": {"user_value": true}}})");
    Peer peer(runDir());
    ASSERT_EQ(peer.next(), "listening " + runDir() + "/halvex.kctl");
    ASSERT_EQ(peer.next().rfind("register-failed ", 0), 0u);
    auto service = installation.startWithApi();
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(peer.next(), "connected uid=0 pid=" + std::to_string(service->pid()));
    std::vector<std::string> lines;
    // Two trusted-pid lines and the 28 of the option table. They are collected, not compared with
    // table(), since this test cares about one of them.
    for (int i = 0; i < 30; ++i)
        lines.push_back(peer.next());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "config 0x00020001 len=4 01000000"), 2);
    const std::string serviceLog = installation.path("log/hx_service.log");
    ASSERT_TRUE(eventually([&] {
        return occurrences(installation.log(), "Configured KEVENT_OP_EXECV ENABLED=1, updating on-exit watcher accordingly") == 2;
    }));
    ASSERT_TRUE(waitForTextInFile(serviceLog, "Started on-exit kevent monitor thread"));
    // Two orders, one thread: the second must find the watcher already running.
    EXPECT_EQ(occurrences(installation.log(), "Started on-exit kevent monitor thread"), 1u);

    ChildProcess child({"/usr/bin/sleep", "30"});
    const pid_t pid = child.pid();
    // Read while the child lives; once it has ended and been waited for, getpgid can no longer
    // find it.
    const pid_t pgid = ::getpgid(pid);
    peer.send("event 9 4 0 " + std::to_string(pid) + " 1 " + std::to_string(pgid) + " 0 0 /usr/bin/sleep");
    // The kill has to wait for this line, or the process could end before its exit is being
    // watched.
    ASSERT_TRUE(waitForTextInFile(serviceLog, "Registering on-exit handler for pid " + std::to_string(pid)));
    child.sendSignal(SIGKILL);
    child.wait();
    EXPECT_TRUE(waitForTextInFile(serviceLog, "EVENT: process on-exit: pid = " + std::to_string(pid) +
                                                  " pgid = " + std::to_string(pgid)))
        << installation.log();
    stopService(service);
}

} // namespace
