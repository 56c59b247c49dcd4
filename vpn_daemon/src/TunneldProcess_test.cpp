// The daemon programs as children on a data folder of their own, hx_vpnctl playing the
// service: Tunneld for its command line, Tunneld_fakeclient (the scripted client) for the
// message loop.

#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"
#include "hx/test/VpnListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

// Each marker goes to both inNamespace and runInNamespace, which lets the copy of a test running
// in the new namespace recognise itself and carry on instead of starting another.
constexpr const char* MountMarker = "HX_TUNNELD_PRIVATE_MOUNT";
constexpr const char* NetMarker = "HX_TUNNELD_PRIVATE_NET";

// Gives each test a data folder of its own, passed to the programs through APP_DATAPATH, so that
// tests share neither ports nor profiles.
class TunneldProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeFolders(dir / "data/etc");
        makeFolders(dir / "data/run");
        ::chmod((dir / "data/run").c_str(), 0711);
    }

    std::string data() const { return dir / "data"; }
    ChildOptions options() const { return ChildOptions{{{"APP_DATAPATH", data()}}, {}}; }

    // Returns once the daemon's port is there, so a request can follow directly.
    std::unique_ptr<ChildProcess> startDaemon(const std::string& program = "Tunneld_fakeclient",
                                              const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> argv{programPath(program)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto child = std::make_unique<ChildProcess>(argv, options());
        // An ASSERT cannot be used in a function that returns a value, so a daemon that did not
        // come up is recorded as a failure and the child is returned all the same.
        EXPECT_TRUE(waitForDaemonPort(data())) << child->out() << child->err();
        return child;
    }
    // With wait set, the helper waits for the reply and prints it as JSON; "{}" then stands for a
    // reply without data.
    ChildResult send(int id, const std::vector<std::string>& pairs = {}, bool wait = false)
    {
        return sendVpnRequest(data(), id, pairs, wait);
    }
    void makeProfile()
    {
        makeFolders(data() + "/vpn/profiles/Tivor Caprel");
        writeFile(data() + "/vpn/profiles/Tivor Caprel/client.ovpn", "client\n");
    }

    TempDir dir;
};

// The profile folder goes while its parent stays, which shows that the removal does not reach
// further up.
TEST_F(TunneldProcess, RemoveProfileDeletesTheProfileFolder)
{
    makeProfile();
    const ChildResult removed = runChild({programPath("Tunneld"), "--removeProfile"}, options());
    EXPECT_TRUE(removed.exited);
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "Removed VPN settings from preferences OK\n");
    EXPECT_FALSE(fileExists(data() + "/vpn/profiles/Tivor Caprel"));
    EXPECT_TRUE(fileExists(data() + "/vpn/profiles"));
    // Nothing to remove is no failure either.
    const ChildResult again = runChild({programPath("Tunneld"), "--removeProfile"}, options());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "Removed VPN settings from preferences OK\n");
}

TEST_F(TunneldProcess, RemoveProfileOnAReadOnlyFolderFails)
{
    // Mounting needs rights an ordinary test run lacks, so the test runs itself again in a mount
    // namespace. The name given must be this test's own.
    if (!inNamespace(MountMarker))
        return runInNamespace("--mount", "TunneldProcess.RemoveProfileOnAReadOnlyFolderFails", MountMarker);
    makeProfile();
    const std::string profiles = data() + "/vpn/profiles";
    // It takes two calls because Linux ignores the read-only flag when a bind mount is first made;
    // the remount applies it.
    ASSERT_EQ(::mount(profiles.c_str(), profiles.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, profiles.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    const ChildResult removed = runChild({programPath("Tunneld"), "--removeProfile"}, options());
    ::umount(profiles.c_str());
    EXPECT_TRUE(removed.exited);
    EXPECT_EQ(removed.exitCode, 1);
    // The error number in between is left open, and the text of the system error is checked
    // separately.
    EXPECT_EQ(removed.out.rfind("Failed to remove VPN settings from preferences due to ", 0), 0u) << removed.out;
    EXPECT_NE(removed.out.find("Read-only file system"), std::string::npos) << removed.out;
    EXPECT_TRUE(fileExists(profiles + "/Tivor Caprel/client.ovpn"));
}

// The flag counts when it is the sole argument. With another one beside it the program starts as a
// daemon, and the profile must survive.
TEST_F(TunneldProcess, RemoveProfileWithAnotherArgumentRunsTheDaemon)
{
    makeProfile();
    // The listener comes before the daemon, or the greeting and first log lines would find nobody
    // to receive them.
    VpnListener listener(data());
    auto daemon = startDaemon("Tunneld", {"--removeProfile", "extra"});
    EXPECT_TRUE(listener.waitForLog("started VPN Daemon"));
    EXPECT_TRUE(fileExists(data() + "/vpn/profiles/Tivor Caprel/client.ovpn"));
    // Id 9 is VPNTerminate, which ends the process with code 0.
    send(9);
    const ChildResult ended = daemon->wait(10s);
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.exitCode, 0);
}

// The first daemon holds the local port, so the second cannot open it and gives up with its own
// exit code.
TEST_F(TunneldProcess, ASecondDaemonExits30)
{
    auto first = startDaemon();
    const ChildResult second = runChild({programPath("Tunneld_fakeclient")}, options());
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exitCode, 30);
    // The first still serves.
    EXPECT_EQ(send(6, {}, true).exitCode, 0);
}

// The first log line is also the first message to the service, so sendMessage connects for it and
// puts the greeting in front. The state is "undefined" because the client has not been configured
// yet.
TEST_F(TunneldProcess, GreetsThenLogsItsStart)
{
    VpnListener listener(data());
    auto daemon = startDaemon();
    ASSERT_TRUE(listener.waitForLog("started VPN Daemon"));
    const auto received = listener.received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], (VpnMessage{0, {{"State", "undefined"}}}));
    EXPECT_EQ(received[1], (VpnMessage{5, {{"Log", "started VPN Daemon"}}}));
}

TEST_F(TunneldProcess, InvalidIdsGetNoReplyData)
{
    VpnListener listener(data());
    auto daemon = startDaemon();
    ASSERT_TRUE(listener.waitForLog("started VPN Daemon"));
    // One id above the known range and one below it. PortCallback sends both to the invalid
    // message handler, so the line is expected twice.
    for (const int id : {11, -1}) {
        const ChildResult sent = send(id, {}, true);
        EXPECT_EQ(sent.exitCode, 0) << id;
        EXPECT_EQ(sent.out, "{}\n") << id;
    }
    EXPECT_TRUE(eventually([&] {
        const auto lines = listener.logLines();
        return std::count(lines.begin(), lines.end(), "Error: VPNInvalidMessage") == 2;
    }));
}

// Follows one session from configuration to a refused connect, checking what the service is told
// and in which order.
TEST_F(TunneldProcess, ConfigureLoginAndConnectReport)
{
    VpnListener listener(data());
    auto daemon = startDaemon();
    ASSERT_TRUE(listener.waitForLog("started VPN Daemon"));

    // A period of 0.2 seconds lets the countries timer fire during the test; the default is 600.
    ASSERT_EQ(send(0, {"countriesCacheTTL=0.2"}).exitCode, 0);
    EXPECT_TRUE(listener.waitForLog("Configuring VPN Daemon"));
    EXPECT_TRUE(listener.waitFor({4, {{"NewState", "Disconnected"}}}));

    ASSERT_EQ(send(1, {"access_token=tok-4d1e"}).exitCode, 0);
    const VpnMessage handled{1, {{"Request", "1"}, {"ErrorCode", "0"}}};
    const VpnMessage countries{3, {{"CountriesList", "de,fr"}}};
    const VpnMessage traffic{2, {{"limit", "1000000"}, {"trafficUsed", "1000"}}};
    ASSERT_TRUE(listener.waitFor(handled));
    ASSERT_TRUE(listener.waitFor(countries));
    ASSERT_TRUE(listener.waitFor(traffic));
    // The login report must come first, although loginHandler asks for both refreshes before
    // sending it: the fetched data arrives in a later turn of the loop.
    EXPECT_LT(listener.indexOf(handled), listener.indexOf(countries));
    EXPECT_LT(listener.indexOf(handled), listener.indexOf(traffic));
    EXPECT_TRUE(listener.waitForLog("Started CountriesCacheTimer with period 0.2 seconds"));
    EXPECT_TRUE(listener.waitForLog("Countries cache timer fires"));

    // The list already holds "de" and "fr", so "xx" is refused without another fetch. The direct
    // reply is empty, and the refusal comes as a separate message naming request 3.
    const ChildResult connect = send(3, {"country=xx"}, true);
    EXPECT_EQ(connect.out, "{}\n");
    const VpnMessage refused{1, {{"Request", "3"}, {"ErrorCode", "-1"}}};
    ASSERT_TRUE(listener.waitFor(refused));
    const int failedLine =
        listener.indexOf({5, {{"Log", "Failed to set server xx, no such country in available countries list, list size 2"}}});
    ASSERT_GE(failedLine, 0);
    // connect logs the reason before it sends the refusal, and both travel over the same port in
    // that order.
    EXPECT_LT(failedLine, listener.indexOf(refused));

    // The token must not turn up in a message to the service, in the listener's output or in what
    // the daemon prints.
    for (const auto& message : listener.received())
        for (const auto& [key, value] : message.data)
            EXPECT_EQ(value.find("tok-4d1e"), std::string::npos) << key << "=" << value;
    EXPECT_EQ(listener.output().find("tok-4d1e"), std::string::npos);
    EXPECT_EQ(daemon->out().find("tok-4d1e"), std::string::npos);
}

// A query with an empty cache gets an empty reply but sets off the fetch, and its result arrives
// as a notification. Waiting for that notification ensures the cache is filled before the same
// queries are made again.
TEST_F(TunneldProcess, QueriesBeforeAnyFetchStartOne)
{
    VpnListener listener(data());
    auto daemon = startDaemon();
    ASSERT_TRUE(listener.waitForLog("started VPN Daemon"));
    const ChildResult traffic = send(6, {}, true);
    EXPECT_EQ(traffic.exitCode, 0);
    EXPECT_EQ(traffic.out, "{}\n");
    EXPECT_TRUE(listener.waitFor({2, {{"limit", "1000000"}, {"trafficUsed", "1000"}}}));
    const ChildResult countries = send(5, {}, true);
    EXPECT_EQ(countries.out, "{}\n");
    EXPECT_TRUE(listener.waitFor({3, {{"CountriesList", "de,fr"}}}));
    // Now both come from the caches.
    EXPECT_EQ(send(6, {}, true).out, "{\"limit\":\"1000000\",\"trafficUsed\":\"1000\"}\n");
    EXPECT_EQ(send(5, {}, true).out, "{\"CountriesList\":\"de,fr\"}\n");
}

TEST_F(TunneldProcess, LogsControlAndTerminate)
{
    VpnListener listener(data());
    auto daemon = startDaemon();
    ASSERT_TRUE(listener.waitForLog("started VPN Daemon"));
    // "YES" turns printing on and "0" turns forwarding off, so later lines can be seen on standard
    // output alone.
    ASSERT_EQ(send(8, {"enablePrints=YES", "enableIPCLogs=0"}).exitCode, 0);
    // Id 7 is VPNInvalidateCache, sent for the log line it causes.
    ASSERT_EQ(send(7).exitCode, 0);
    EXPECT_TRUE(eventually([&] { return daemon->out().find("VPNInvalidateCache\n") != std::string::npos; }));
    // The request that came after it is on standard output and was not forwarded; the
    // listener had everything that came before.
    EXPECT_TRUE(listener.waitForLog("VPNLogsControl"));
    for (const auto& line : listener.logLines())
        EXPECT_NE(line, "VPNInvalidateCache");
    // The process ends inside the request: a sender waiting for a reply would get none.
    EXPECT_EQ(send(9).exitCode, 0);
    const ChildResult ended = daemon->wait(10s);
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.exitCode, 0);
}

TEST_F(TunneldProcess, TheShippedProviderUnreachableEndsALoginWith1009)
{
    // The network namespace keeps the result independent of the machine's own connection.
    if (!inNamespace(NetMarker))
        return runInNamespace("--net", "TunneldProcess.TheShippedProviderUnreachableEndsALoginWith1009", NetMarker);
    // A network namespace with nothing up: the shipped provider cannot be reached.
    bringLoopbackUp();
    writeFile(data() + "/etc/tunneld.conf", "provider_url=https://vpn.tivor.example/api/\n");
    VpnListener listener(data());
    auto daemon = startDaemon("Tunneld");
    ASSERT_TRUE(listener.waitForLog("started VPN Daemon"));
    ASSERT_EQ(send(0).exitCode, 0);
    ASSERT_EQ(send(1, {"access_token=tok-4d1e"}).exitCode, 0);
    // The client's error code passes through the login completion unchanged. The longer limit
    // leaves the library time to give up on the connection.
    EXPECT_TRUE(listener.waitFor({1, {{"Request", "1"}, {"ErrorCode", "-1009"}}}, 30s));
    // No tunnel was started for it.
    EXPECT_FALSE(fileExists(data() + "/vpn/profiles/Tivor Caprel/client.ovpn"));
    // Ends the daemon before the fixture removes its data folder.
    send(9);
    daemon->wait(10s);
}

} // namespace
