// hx_acl_helper as the proxy runs it: a child fed through a pipe, with or without a scripted
// service at its data folder's channel address.

#include "LoopbackConnection.h"
#include "ScriptedAclPeer.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace Tivor::ACLHelper;
using hx::test::ChildOptions;
using hx::test::ChildProcess;
using hx::test::eventually;
using Tivor::Testing::LoopbackConnection;
using Tivor::Testing::ScriptedAclPeer;

// Gives each test a data folder of its own with the channel's address inside. Tests that need a
// service create a ScriptedAclPeer at endpoint(), usually before the helper; the others leave the
// address unbound, so the helper never connects.
class HelperRun : public ::testing::Test {
protected:
    void SetUp() override { hx::test::makeFolders(data / "run"); }

    ChildOptions options() const
    {
        ChildOptions options;
        // The helper finds its channel through this variable, so parallel runs with different
        // folders do not meet.
        options.env = {{"APP_DATAPATH", data.path()}};
        options.stdinPipe = true;
        return options;
    }
    std::string endpoint() const { return "ipc://" + data.path() + "/run/hx_acl.ipc"; }

    std::unique_ptr<ChildProcess> startHelper(const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> argv = {hx::test::programPath("hx_acl_helper")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(argv, options());
    }

    // The peer greets the helper that connects with these settings; its identity is kept.
    void greet(ScriptedAclPeer& peer, const ACLWorkerSettings& settings)
    {
        // INIT is what the helper sends on every connection, and it brings the identity needed to
        // address replies to it.
        ScriptedAclPeer::Received init;
        ASSERT_TRUE(peer.receiveUntil([](const auto& r) { return r.message->type() == IPCMessage::INIT; }, 10s, &init));
        identity = init.identity;
        peer.send(identity, IPCSettings(settings));
        // Waiting for the helper's own line proves that the settings are in force before the test
        // writes its input. It arrives only if the settings ask for log lines, so greet() cannot
        // be used with logToService off.
        ASSERT_TRUE(peer.receiveUntil(
            [](const auto& r) {
                return r.message->type() == IPCMessage::LOG &&
                       static_cast<const IPCLog&>(*r.message).message().rfind("Settings received: ", 0) == 0;
            },
            10s));
    }

    // The next request the helper posts.
    IPCRequest nextRequest(ScriptedAclPeer& peer)
    {
        // An EXPECT, because a fatal assertion cannot stand in a function that returns a value;
        // after a failure the caller gets a default request.
        ScriptedAclPeer::Received received;
        EXPECT_TRUE(peer.receiveUntil([](const auto& r) { return r.message->type() == IPCMessage::REQUEST; }, 10s,
                                      &received));
        return received.message ? static_cast<const IPCRequest&>(*received.message) : IPCRequest();
    }

    hx::test::TempDir data;
    std::string identity;
};

bool isIdentity(const std::string& text)
{
    return text.size() == 9 && text[4] == '-' &&
           text.substr(0, 4).find_first_not_of("0123456789ABCDEF") == std::string::npos &&
           text.substr(5).find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// "hx_acl_helper <identity>: …"
bool isHelperLine(const std::string& line)
{
    // The length is checked before the cuts: after the program name come at least 9 characters of
    // identity and the 2 of the colon and blank, 11 in all.
    const std::string program = "hx_acl_helper ";
    return line.rfind(program, 0) == 0 && line.size() >= program.size() + 11 &&
           isIdentity(line.substr(program.size(), 9)) && line.compare(program.size() + 9, 2, ": ") == 0;
}

// The output comes through a pipe from another process, so it is polled for; the text searched for
// should include the newline, to be sure that the answer is complete.
bool waitForOutput(const ChildProcess& helper, const std::string& text)
{
    return eventually([&] { return helper.out().find(text) != std::string::npos; }, 10s);
}

TEST_F(HelperRun, ALocalLineIsAnsweredAndTheEndOfInputEndsTheHelper)
{
    auto helper = startHelper();
    // The leading 3 is the channel that the answer repeats, and 40000 the client's source port.
    // Colons in the target are percent-encoded, as blanks separate the fields.
    helper->writeStdin("3 - 40000 443 - - - 127.0.0.1%3A8080 hxaclhttps -\n");
    // The end of input is the helper's signal to stop; it must still answer the line already in
    // the pipe.
    helper->closeStdin();
    const auto ended = helper->wait(10s);
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.out, "3 OK\n");
    std::istringstream lines(ended.err);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(isHelperLine(line)) << line;
    // Keeps the loop above from passing on an empty error stream, where no line would be checked.
    EXPECT_GT(count, 0u);
}

// Without a service: local rules, the default at once, no answer for a line without a
// channel, BH for one that has a channel but does not parse.
TEST_F(HelperRun, WithoutAServiceEveryParsedLineIsAnsweredAtOnce)
{
    auto helper = startHelper();
    // Seven lines in one write also exercise the input buffer: one read may bring them all, and no
    // further data will wake the poll for those left over.
    helper->writeStdin("4 - 40001 443 - - - example.com%3A443 hxaclhttp -\n"
                       "5 - 40002 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n"
                       "- 40002 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n"
                       "6 - abc 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n"
                       "7 - 40003 80 - - - 127.0.0.10%3A80 hxaclhttp -\n"
                       "8 - 40004 443 - - - 127.0.0.1.evil.example%3A443 hxaclhttps -\n"
                       "9 - 40005 443 www.a.example - - www.a.example%3A443 hxaclhttps -\n");
    helper->closeStdin();
    const auto ended = helper->wait(10s);
    EXPECT_EQ(ended.exitCode, 0);
    // The third line has no channel and leaves no trace here. The sixth channel's source port is
    // not a number, so it gets BH, and the line with a server name carries the tag.
    EXPECT_EQ(ended.out, "4 OK\n5 OK\n6 BH\n7 OK\n8 OK\n9 OK tag=hxsni\n");
    EXPECT_NE(ended.err.find("ERROR: failed to find channel id"), std::string::npos);
    EXPECT_NE(ended.err.find("SSL Request hxaclhttp https URI: example.com:443"), std::string::npos) << ended.err;
    // The first two targets merely begin like the loopback address; a comparison by prefix would
    // take them for local ones.
    for (const char* uri : {"127.0.0.10:80", "127.0.0.1.evil.example:443", "http://x.test/"}) {
        EXPECT_NE(ended.err.find(std::string("Failed to post request:hxaclhttp")), std::string::npos);
        EXPECT_EQ(ended.err.find(std::string("Request processed locally: ") + "hxaclhttp http URI: " + uri),
                  std::string::npos)
            << uri;
    }
    EXPECT_EQ(ended.err.find("Allowing request to localhost"), std::string::npos) << ended.err;
}

TEST_F(HelperRun, TheServiceVerdictsAreAnsweredAndTheRestGetsTheDefaultOnlyAfterTheTimeOut)
{
    ScriptedAclPeer peer(endpoint());
    auto helper = startHelper();
    ACLWorkerSettings settings;
    // Unlike the usual ALLOW, this default can be told from a verdict that lets the request pass.
    settings.defaultAction = ERROR;
    ASSERT_NO_FATAL_FAILURE(greet(peer, settings));

    helper->writeStdin("5 - 40002 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n");
    const IPCRequest denied = nextRequest(peer);
    EXPECT_EQ(denied.requestData().uri, "http://x.test/");
    EXPECT_EQ(denied.requestData().protocol, ACLRequest::HTTP);
    // The redirect text contains quotes, which must arrive with backslashes inside the quoted
    // message.
    peer.send(identity, IPCResponse(denied.exchangeID(), DENY, "block.example/p?u=\"x\""));
    ASSERT_TRUE(waitForOutput(*helper, "5 ERR message=\"block.example/p?u=\\\"x\\\"\"\n")) << helper->out();

    helper->writeStdin("6 - 40003 80 - - - http%3A%2F%2Fy.test%2F hxaclhttp -\n");
    // ERROR from the service itself gives the same BH as the default, but without the wait.
    peer.send(identity, IPCResponse(nextRequest(peer).exchangeID(), ERROR, ""));
    ASSERT_TRUE(waitForOutput(*helper, "6 BH\n")) << helper->out();

    // Taken before the line is written, so the measured span includes the helper's whole wait. The
    // settings leave the time-out at 1000 ms, and the default comes only after more than that.
    const auto posted = std::chrono::steady_clock::now();
    helper->writeStdin("7 - 40004 80 - - - http%3A%2F%2Fz.test%2F hxaclhttp -\n");
    const IPCRequest unanswered = nextRequest(peer);
    ASSERT_TRUE(waitForOutput(*helper, "7 BH\n")) << helper->out();
    EXPECT_GT(std::chrono::steady_clock::now() - posted, 1000ms);
    // The entry is already gone: the helper should only log this verdict. The full output compared
    // at the end shows that channel 7 got no second line.
    peer.send(identity, IPCResponse(unanswered.exchangeID(), ALLOW, ""));
    EXPECT_TRUE(peer.receiveUntil(
        [&](const auto& r) {
            return r.message->type() == IPCMessage::LOG &&
                   static_cast<const IPCLog&>(*r.message).message() ==
                       "Received reply to request " + std::to_string(unanswered.exchangeID()) +
                           " too late; default action had been applied.";
        },
        10s));

    helper->closeStdin();
    const auto ended = helper->wait(10s);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.out, "5 ERR message=\"block.example/p?u=\\\"x\\\"\"\n6 BH\n7 BH\n");
    // The count is taken after a line is read and before its answer, so the first line shows one
    // open request.
    EXPECT_TRUE(peer.logged("Squid request: 1 queueStatus 1"));
    EXPECT_TRUE(peer.logged("Connected to hx_service") || ended.err.find("Connected to hx_service") != std::string::npos);
}

// The service going away and coming back: in between the last settings' default answers at
// once; the new service is greeted and sends its settings again.
TEST_F(HelperRun, AServiceRestartIsFollowedByANewGreeting)
{
    auto peer = std::make_unique<ScriptedAclPeer>(endpoint());
    auto helper = startHelper();
    ACLWorkerSettings settings;
    settings.defaultAction = DENY;
    ASSERT_NO_FATAL_FAILURE(greet(*peer, settings));
    // Destroying the peer closes its socket. The test waits for the helper to notice before it
    // writes, as a request sent earlier might be posted and wait for its time-out.
    peer.reset();
    ASSERT_TRUE(eventually([&] { return helper->err().find(": Disconnected from hx_service\n") != std::string::npos; },
                           10s))
        << helper->err();

    helper->writeStdin("5 - 40002 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n");
    // ERR can only come from the first peer's settings, since the helper's initial default is
    // ALLOW: a disconnect does not reset them.
    ASSERT_TRUE(waitForOutput(*helper, "5 ERR\n")) << helper->err();
    EXPECT_NE(helper->err().find("No connection to HX Service, IPC message not sent."), std::string::npos);

    // Binds the same address again. The helper is not restarted; ZeroMQ reconnects by itself, and
    // greet() passes only if a new INIT follows.
    ScriptedAclPeer again(endpoint());
    ASSERT_NO_FATAL_FAILURE(greet(again, settings));
    const std::string err = helper->err();
    // The search starts at the disconnect, so the line of the first connection does not count.
    EXPECT_NE(err.find(": Connected to hx_service\n", err.find("Disconnected from hx_service")), std::string::npos)
        << err;
    helper->closeStdin();
    EXPECT_EQ(helper->wait(10s).exitCode, 0);
}

// Each log line is a message of its own on the channel: a service that keeps none of them is sent
// none, only its requests, until its settings ask for them again.
TEST_F(HelperRun, AServiceThatKeepsNoHelperLinesIsSentNone)
{
    ScriptedAclPeer peer(endpoint());
    auto helper = startHelper();
    ScriptedAclPeer::Received init;
    // Done by hand instead of with greet(), which would wait for a log line that these settings
    // suppress.
    ASSERT_TRUE(peer.receiveUntil([](const auto& r) { return r.message->type() == IPCMessage::INIT; }, 10s, &init));
    ACLWorkerSettings quiet;
    quiet.logToService = false;
    peer.send(init.identity, IPCSettings(quiet));
    // The answer comes after the settings on the same channel: once it is out, they apply.
    helper->writeStdin("1 - 40002 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n");
    peer.send(init.identity, IPCResponse(nextRequest(peer).exchangeID(), ALLOW, ""));
    ASSERT_TRUE(waitForOutput(*helper, "1 OK\n")) << helper->out();

    // What line 1 may have logged before the settings came is taken in first.
    while (peer.receive(300ms))
        ;
    // From here on the number must not grow until the settings change.
    const size_t logged = peer.logs().size();
    helper->writeStdin("2 - 40003 80 - - - http%3A%2F%2Fy.test%2F hxaclhttp -\n");
    // A line's own log lines go out before its request: none came with it.
    EXPECT_EQ(nextRequest(peer).requestData().uri, "http://y.test/");
    EXPECT_EQ(peer.logs().size(), logged) << ::testing::PrintToString(peer.logs());

    // Default settings have log lines switched on.
    ACLWorkerSettings chatty;
    peer.send(init.identity, IPCSettings(chatty));
    EXPECT_TRUE(peer.receiveUntil(
        [](const auto& r) {
            return r.message->type() == IPCMessage::LOG &&
                   static_cast<const IPCLog&>(*r.message).message().rfind("Settings received: ", 0) == 0;
        },
        10s));
    // The request's own line must come back too, not just the one about the settings, which shows
    // that the switch lasts.
    helper->writeStdin("3 - 40004 80 - - - http%3A%2F%2Fz.test%2F hxaclhttp -\n");
    EXPECT_TRUE(peer.receiveUntil(
        [](const auto& r) {
            return r.message->type() == IPCMessage::LOG &&
                   static_cast<const IPCLog&>(*r.message).message().rfind("New request hxaclhttp http URI: http://z.test/", 0) == 0;
        },
        10s))
        << ::testing::PrintToString(peer.logs());
    helper->closeStdin();
    EXPECT_EQ(helper->wait(10s).exitCode, 0);
}

TEST_F(HelperRun, EveryTenthLineIsCountedInTheLog)
{
    auto helper = startHelper();
    std::string lines;
    // Each line is answered before the next one is read, so one request is open whenever a line is
    // counted and none after the last answer.
    for (int i = 1; i <= 21; ++i)
        lines += std::to_string(i) + " - 1 443 - - - 127.0.0.1%3A80 hxaclhttps -\n";
    helper->writeStdin(lines);
    helper->closeStdin();
    const auto ended = helper->wait(10s);
    for (const char* counted : {": Squid request: 1 queueStatus 1\n", ": Squid request: 11 queueStatus 1\n",
                                ": Squid request: 21 queueStatus 1\n", ": Squid response: 21 queueStatus 0\n"})
        EXPECT_NE(ended.err.find(counted), std::string::npos) << counted;
    EXPECT_EQ(ended.err.find("Squid request: 2 "), std::string::npos);
}

TEST_F(HelperRun, OnlyAFirstLogArgumentWritesALogFile)
{
    hx::test::makeFolders(data / "log");
    // The second round puts another argument in front, and then no file may appear.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        auto helper = startHelper(first ? std::vector<std::string>{"--log"} : std::vector<std::string>{"-x", "--log"});
        // The file's name ends in the process id, so it is noted while the child is there.
        const pid_t pid = helper->pid();
        // No line is ever written: the start alone must leave the message in the log.
        helper->closeStdin();
        EXPECT_EQ(helper->wait(10s).exitCode, 0);
        const std::string file = data.path() + "/log/hx_acl_helper.log_" + std::to_string(pid);
        ASSERT_EQ(hx::test::fileExists(file), first);
        if (first) {
            const std::string text = hx::test::readFile(file);
            const size_t at = text.find("ACLClient:[");
            ASSERT_NE(at, std::string::npos) << text;
            // The text before the identity has 11 characters and the identity 9, so the rest
            // begins at offset 20.
            EXPECT_TRUE(isIdentity(text.substr(at + 11, 9))) << text;
            EXPECT_EQ(text.compare(at + 20, 17, "] is initialized\n"), 0) << text;
        }
    }
    // One file after two rounds: the second left nothing under a different name either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data / "log"), std::filesystem::directory_iterator()),
              1);
}

std::string commandName()
{
    // The kernel ends this file with a newline, which is cut off. It also shortens long names, so
    // the expected text is read from the same source rather than from the program's path.
    return hx::test::readFile("/proc/self/comm").substr(0, hx::test::readFile("/proc/self/comm").find('\n'));
}

TEST_F(HelperRun, TheOwnerOfTheSourcePortIsLookedUpWithItsAncestors)
{
    // The test process holds the client end of this connection, so the helper's search for the
    // port's owner should lead back to the test.
    LoopbackConnection connection;
    ASSERT_GE(connection.accepted, 0);
    auto helper = startHelper();
    helper->writeStdin("9 - " + std::to_string(connection.port) + " 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n" +
                       "10 - 1 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n");
    helper->closeStdin();
    const auto ended = helper->wait(10s);
    EXPECT_EQ(ended.out, "9 OK\n10 OK\n");
    // Written once a line's lookup is done, whether or not it found a process.
    EXPECT_NE(ended.err.find("PROFILE: src port " + std::to_string(connection.port) + " processed in "),
              std::string::npos);
    // The text that describe() should give for this process; the parents are listed from nearest
    // on and end the line, so only their heading is compared here.
    const std::string owner = "PID: " + std::to_string(::getpid()) + " UID: " + std::to_string(::geteuid()) +
                              " Process: " + commandName() + "  Parent PIDs: ";
    EXPECT_NE(ended.err.find("New request hxaclhttp http URI: http://x.test/ SNI: - CN : - " + owner), std::string::npos)
        << ended.err;
    EXPECT_NE(ended.err.find(std::to_string(::getppid()) + " "), std::string::npos);
    // Port 1 has no socket: no owner, and the line still gets its answer.
    EXPECT_NE(ended.err.find("New request hxaclhttp http URI: http://x.test/ SNI: - CN : - PID: -1 UID: -1"),
              std::string::npos);
    EXPECT_NE(ended.err.find("Can not get UID/PID for URI http://x.test/. RUID: "), std::string::npos);
}

// Rule 4 and rule 5 with the peer's settings: the test's own pid, then its parent.
TEST_F(HelperRun, ATrustedOwnerOrAncestorIsAllowedWithoutAsking)
{
    LoopbackConnection connection;
    ASSERT_GE(connection.accepted, 0);
    // A pid to put on the whitelist and the ending of the log line for the rule that must then
    // decide.
    struct Row {
        int32_t trusted;
        std::string logged;
    };
    const Row rows[] = {
        {::getpid(), " processed locally, pid " + std::to_string(::getpid()) + " is trusted."},
        {::getppid(), " processed locally, pid " + std::to_string(::getppid()) + " (parent) is trusted."},
    };
    // Each row gets its own peer and helper, so no whitelist carries over from the one before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trusted);
        ScriptedAclPeer peer(endpoint());
        auto helper = startHelper();
        ACLWorkerSettings settings;
        settings.pidWhitelist = {row.trusted};
        // Must come before the line: with an empty whitelist the helper would post the request.
        ASSERT_NO_FATAL_FAILURE(greet(peer, settings));
        helper->writeStdin("9 - " + std::to_string(connection.port) + " 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n");
        ASSERT_TRUE(waitForOutput(*helper, "9 OK\n"));
        // The answer alone proves little, as the unanswered request would get OK by default after
        // the time-out. The log line shows which rule decided.
        EXPECT_TRUE(peer.receiveUntil(
            [&](const auto& r) {
                return r.message->type() == IPCMessage::LOG &&
                       static_cast<const IPCLog&>(*r.message).message().ends_with(row.logged);
            },
            10s));
        helper->closeStdin();
        EXPECT_EQ(helper->wait(10s).exitCode, 0);
    }
}

// As the proxy runs it, the helper is SquidProxy without any capability: a connection of the
// root test reaches the service with its socket's uid and no pid; one of a SquidProxy process
// with that process's pid.
TEST_F(HelperRun, AsTheProxyAccountOnlyItsOwnProcessesAreFoundButEverySocketHasItsOwner)
{
    // getpwnam() returns storage that a later call may overwrite; the entry is read again at the
    // end of the test, so no other account may be looked up in between.
    const passwd* proxy = ::geteuid() == 0 && hx::test::ensureProductAccounts() ? ::getpwnam("SquidProxy") : nullptr;
    if (proxy == nullptr)
        GTEST_SKIP() << "needs root and a provisioned SquidProxy account";
    // The proxy's account passes through the test's folders and connects to the channel.
    const std::string top = std::filesystem::path(data.path()).string();
    // The execute bit for others lets the account pass through the folder without listing it.
    ASSERT_EQ(::chmod(top.c_str(), 0711), 0);
    ASSERT_EQ(::chmod((data / "run").c_str(), 0711), 0);
    // The account may have no access to the folder the program was built in, so it runs a copy
    // from the opened one.
    const std::string helperCopy = data / "hx_acl_helper";
    std::filesystem::copy_file(hx::test::programPath("hx_acl_helper"), helperCopy);
    ASSERT_EQ(::chmod(helperCopy.c_str(), 0755), 0);
    ScriptedAclPeer peer(endpoint());
    // Connecting to a Unix socket needs write permission on its file. The peer has to bind first,
    // as that creates the file.
    ASSERT_EQ(::chmod((data / "run/hx_acl.ipc").c_str(), 0666), 0);
    // setpriv changes the user and then replaces itself with the program, so the pid of the child
    // is that of the helper or, further down, of the Python process.
    const std::vector<std::string> asProxy = {"/usr/bin/setpriv", "--reuid", "SquidProxy", "--regid", "SquidProxy",
                                              "--init-groups"};

    std::vector<std::string> argv = asProxy;
    argv.push_back(helperCopy);
    ChildProcess helper(argv, options());
    ASSERT_NO_FATAL_FAILURE(greet(peer, ACLWorkerSettings{}));

    LoopbackConnection ours;
    ASSERT_GE(ours.accepted, 0);
    helper.writeStdin("9 - " + std::to_string(ours.port) + " 80 - - - http%3A%2F%2Fx.test%2F hxaclhttp -\n");
    const IPCRequest root = nextRequest(peer);
    // The socket's owner can be read by anyone, but the descriptors of a root process cannot be
    // inspected by this account. So the uid is known while the pid stays -1.
    EXPECT_EQ(root.requestData().uid, 0);
    EXPECT_EQ(root.requestData().pid, -1);

    // A SquidProxy process that connects to the test's listener and holds its connection.
    const LoopbackConnection listening;
    std::vector<std::string> holderArgv = asProxy;
    // The script prints its local port, which is the source port the helper must look up. The
    // flush is needed because output to a pipe is buffered, and the sleep keeps the socket open
    // during the lookup.
    holderArgv.insert(holderArgv.end(),
                      {"/usr/bin/python3", "-c",
                       "import socket, sys, time\n"
                       "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
                       "print(s.getsockname()[1], flush=True)\n"
                       "time.sleep(30)\n",
                       std::to_string(listening.listenerPort)});
    ChildProcess holder(holderArgv);
    // Waits for the newline, so that a port number that has arrived only in part is not used.
    ASSERT_TRUE(eventually([&] { return holder.out().find('\n') != std::string::npos; }, 10s)) << holder.err();
    const std::string port = holder.out().substr(0, holder.out().find('\n'));
    helper.writeStdin("10 - " + port + " 80 - - - http%3A%2F%2Fy.test%2F hxaclhttp -\n");
    const IPCRequest own = nextRequest(peer);
    // Same account, so the helper may inspect the process and finds the pid as well.
    EXPECT_EQ(own.requestData().pid, holder.pid());
    EXPECT_EQ(own.requestData().uid, static_cast<int32_t>(proxy->pw_uid));
    // Spares waiting for the rest of the script's 30 seconds.
    holder.sendSignal(SIGKILL);
    helper.closeStdin();
    EXPECT_EQ(helper.wait(10s).exitCode, 0);
}

} // namespace
