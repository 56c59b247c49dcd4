// The real Tunneld and OpenVPN against VpnPeer: the test's copy runs in network and mount
// namespaces of its own, routed through the peer's, with vpn_provider.py on its loopback.

#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"
#include "hx/test/VpnListener.h"
#include "hx/test/VpnPeer.h"
#include "hx/test/VpnProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

// Runs a real daemon process against a VPN peer and checks the outcome from three sides: the
// messages a listener collects, the links and routes of the kernel, and the files and processes
// left on disk and in memory. The test bodies run in a copy of the program with namespaces of its
// own; there startAll has to come before loginAndConnect, which needs the daemon's port and the
// provider. Requests go out through send, and the answers come back through the listener as a
// message number with key and value pairs.
constexpr const char* Marker = "HX_TUNNELD_NETNS";
constexpr const char* Token = "tok-4d1e";

// A macro because its return has to leave the test body itself: the outer process reports the
// copy's result and runs none of the steps. Suite and Name must repeat those of the TEST_F, as
// they form the name of the test to run, such as
// VPNInNamespaces.ATokenThePeerRefusesFailsTheConnect.
#define HX_IN_NAMESPACES(Suite, Name)                                                                                  \
    if (!hx::test::inNamespace(Marker))                                                                                \
        return hx::test::runInNamespaces({"--net", "--mount"}, #Suite "." #Name, Marker, std::chrono::seconds(180));

class VPNInNamespaces : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The outer process builds this fixture too but starts nothing in it, so it has nothing to
        // stop or print.
        if (!inNamespace(Marker))
            return;
        // Null when startAll gave up early. SIGKILL leaves the daemon no chance to end its tunnel,
        // so OpenVPN is killed separately below.
        if (daemon)
            daemon->sendSignal(SIGKILL);
        // An OpenVPN the test left behind would hold the namespace.
        for (const pid_t pid : processesWith(data.path() + "/vpn/profiles"))
            ::kill(pid, SIGKILL);
        // Printed here because the data folder and the helpers still exist; once the members are
        // destroyed the logs can no longer be read.
        if (::testing::Test::HasFailure()) {
            if (peer)
                std::cerr << "--- peer\n" << peer->serverLog();
            if (fileExists(data / "log/openvpn.log"))
                std::cerr << "--- client\n" << readFile(data / "log/openvpn.log");
            if (listener)
                std::cerr << "--- listener\n" << listener->output();
        }
    }

    // The peer, the provider handing out its address and the daemon, on a fresh data folder.
    void startAll(const std::string& acceptedToken = Token)
    {
        // A new network namespace starts with its loopback down, and the provider listens there.
        bringLoopbackUp();
        VpnPeer::Options options;
        // Only the peer is told which token to accept, so a test can log in at the provider and
        // still be refused by the VPN server.
        options.acceptedToken = acceptedToken;
        peer = std::make_unique<VpnPeer>(options);
        peer->routeThroughPeer();
        for (const char* folder : {"run", "etc", "log"}) {
            makeFolders(data / folder);
            ::chmod((data / folder).c_str(), 0711);
        }
        // Country, host, port and certificate fingerprint joined by colons. Host and fingerprint
        // come from the peer, so it has to exist first.
        provider = std::make_unique<VpnProvider>("de:" + peer->host() + ":1194:" + peer->fingerprint(), data.path());
        // Started ahead of the daemon, so that the start line waited for below finds a receiver.
        listener = std::make_unique<VpnListener>(data.path());
        daemon = std::make_unique<ChildProcess>(std::vector<std::string>{programPath("Tunneld")},
                                                ChildOptions{{{"APP_DATAPATH", data.path()}}, {}});
        ASSERT_TRUE(waitForDaemonPort(data.path()));
        ASSERT_TRUE(listener->waitForLog("started VPN Daemon"));
    }

    // Sends settings, token and country in turn, waiting for the answers to one step before the
    // next. It returns once the connect request is sent, not when the tunnel is up: each test
    // waits for the outcome it expects. A failed ASSERT leaves only this helper, hence the
    // ASSERT_NO_FATAL_FAILURE around its calls.
    void loginAndConnect(const std::string& token = Token)
    {
        ASSERT_EQ(send(0, {"countriesCacheTTL=600"}).exitCode, 0);
        ASSERT_TRUE(listener->waitFor({4, {{"NewState", "Disconnected"}}}));
        ASSERT_EQ(send(1, {"access_token=" + token}).exitCode, 0);
        ASSERT_TRUE(listener->waitFor({1, {{"Request", "1"}, {"ErrorCode", "0"}}}, 20s));
        ASSERT_TRUE(listener->waitFor({3, {{"CountriesList", "de"}}}, 20s));
        ASSERT_EQ(send(3, {"country=de"}).exitCode, 0);
    }

    ChildResult send(int id, const std::vector<std::string>& pairs = {}, bool wait = false)
    {
        return sendVpnRequest(data.path(), id, pairs, wait);
    }

    // Members are destroyed in reverse order: the daemon goes first and the folder the others work
    // in goes last.
    TempDir data;
    std::unique_ptr<VpnPeer> peer;
    std::unique_ptr<VpnProvider> provider;
    std::unique_ptr<VpnListener> listener;
    std::unique_ptr<ChildProcess> daemon;
};

TEST_F(VPNInNamespaces, ConnectsCarriesTrafficAndDisconnects)
{
    HX_IN_NAMESPACES(VPNInNamespaces, ConnectsCarriesTrafficAndDisconnects);
    ASSERT_NO_FATAL_FAILURE(startAll());
    // Taken before the connect, as the measure for the routes after the disconnect.
    const std::string routesBefore = toolOutput({"/usr/sbin/ip", "route"});
    ASSERT_NO_FATAL_FAILURE(loginAndConnect());
    ASSERT_TRUE(listener->waitFor({4, {{"NewState", "Connected"}}}, 60s));
    EXPECT_TRUE(listener->waitFor({1, {{"Request", "3"}, {"ErrorCode", "0"}, {"country", "de"}}}));
    EXPECT_NE(toolOutput({"/usr/sbin/ip", "link", "show", "hxvpn0"}).find("UP"), std::string::npos);
    // The profile and OpenVPN's management socket are root's alone.
    for (const auto& [path, mode] : std::vector<std::pair<std::string, mode_t>>{
             {data / "vpn", 0700}, {data / "vpn/profiles", 0700}, {data / "vpn/profiles/Tivor Caprel", 0700},
             {data / "vpn/profiles/Tivor Caprel/client.ovpn", 0600}}) {
        // lstat does not follow a symbolic link, so a link in place of a file fails the check. The
        // mask drops the file type and keeps the permission bits: 0100600 becomes 0600.
        struct stat info{};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 07777, mode) << path;
        EXPECT_EQ(info.st_uid, 0u) << path;
    }
    // OpenVPN makes its socket open to all; the profile has it refuse every user but root.
    struct stat socket{};
    ASSERT_EQ(::lstat((data / "run/hx_ovpn.sock").c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    const std::string profile = readFile(data / "vpn/profiles/Tivor Caprel/client.ovpn");
    for (const std::string& line : {std::string("client\n"), std::string("dev hxvpn0\n"), std::string("dev-type tun\n"),
                                    std::string("proto udp\n"), std::string("nobind\n"),
                                    "remote " + peer->host() + " 1194\n", "peer-fingerprint " + peer->fingerprint() + "\n",
                                    std::string("auth-user-pass\n"), std::string("auth-nocache\n"),
                                    "management \"" + (data / "run/hx_ovpn.sock") + "\" unix\n",
                                    std::string("management-client-user root\n"),
                                    std::string("management-query-passwords\n"), std::string("management-hold\n")})
        EXPECT_NE(profile.find(line), std::string::npos) << line << profile;

    // Traffic to the listener goes through the tunnel, from the tunnel's address.
    const std::string tunnelAddress = addressOf("hxvpn0");
    // rfind from position 0 matches only at the start. An empty address, from a link without one,
    // fails here too.
    ASSERT_EQ(tunnelAddress.rfind("198.18.8.", 0), 0u) << tunnelAddress;
    EXPECT_NE(toolOutput({"/usr/sbin/ip", "route", "get", VpnPeer::ListenerAddress}).find("dev hxvpn0"), std::string::npos);
    // curl gives up after 10 seconds, well within the 20 for the child, so its own error text
    // reaches the failure message.
    const ChildResult fetched = runChild({"/usr/bin/curl", "-sS", "--max-time", "10", "http://198.19.5.5:8080/"}, {}, 20s);
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err;
    EXPECT_EQ(fetched.out, "vpn peer\n");
    const ChildResult pinged = runChild({"/usr/bin/ping", "-c", "1", "-W", "5", VpnPeer::ListenerAddress}, {}, 20s);
    EXPECT_EQ(pinged.exitCode, 0) << pinged.out << pinged.err;
    EXPECT_TRUE(eventually([&] { return peer->listenerLog().find(tunnelAddress + " - - ") != std::string::npos; }))
        << peer->listenerLog();
    EXPECT_TRUE(listener->waitFor({2, {{"limit", "1000000"}, {"trafficUsed", "1000"}}}));

    const ChildResult disconnect = send(4, {}, true);
    EXPECT_EQ(disconnect.out, "{}\n");
    // The login already collected a Disconnected, so only one that follows the Connected counts.
    // Without a Connected the second search starts at the end, finds nothing and the check fails.
    EXPECT_TRUE(eventually(
        [&] {
            const auto received = listener->received();
            const auto connected = std::find(received.begin(), received.end(), VpnMessage{4, {{"NewState", "Connected"}}});
            return std::find(connected, received.end(), VpnMessage{4, {{"NewState", "Disconnected"}}}) != received.end();
        },
        20s));
    EXPECT_TRUE(eventually([&] { return toolOutput({"/usr/sbin/ip", "link", "show", "hxvpn0"}).find("does not exist") !=
                                        std::string::npos; },
                           20s));
    EXPECT_TRUE(eventually([&] { return toolOutput({"/usr/sbin/ip", "route"}) == routesBefore; }))
        << toolOutput({"/usr/sbin/ip", "route"}) << "\nbefore:\n" << routesBefore;

    // The token reached OpenVPN over its socket only.
    const ChildResult grep = runChild({"/usr/bin/grep", "-r", Token, data.path()});
    // grep exits with 1 when nothing matched and with 2 on an error, so a folder it could not read
    // does not pass as free of the token.
    EXPECT_EQ(grep.exitCode, 1) << grep.out;
    // The grep above had the token among its own arguments, but runChild has already waited for it
    // to end.
    EXPECT_TRUE(processesWith(Token).empty());
    for (const auto& line : listener->logLines())
        EXPECT_EQ(line.find(Token), std::string::npos) << line;
}

TEST_F(VPNInNamespaces, ADaemonStartedAgainFindsTheTunnelUp)
{
    HX_IN_NAMESPACES(VPNInNamespaces, ADaemonStartedAgainFindsTheTunnelUp);
    ASSERT_NO_FATAL_FAILURE(startAll());
    ASSERT_NO_FATAL_FAILURE(loginAndConnect());
    ASSERT_TRUE(listener->waitFor({4, {{"NewState", "Connected"}}}, 60s));
    // The process ids are kept: the same list after the kill shows that this very OpenVPN lived
    // on, not a new one.
    const auto tunnels = processesWith(data.path() + "/vpn/profiles");
    ASSERT_EQ(tunnels.size(), 1u);

    // A crashed daemon leaves the tunnel to OpenVPN; the next one attaches to it.
    daemon->sendSignal(SIGKILL);
    // The daemon must be gone before the probes, since OpenVPN's management interface serves one
    // client at a time.
    daemon->wait(10s);
    EXPECT_EQ(processesWith(data.path() + "/vpn/profiles"), tunnels);
    // With no client on it, OpenVPN's socket (open to all, in a folder all may pass, as
    // provisioning makes the data folder) answers root only.
    ::chmod(data.path().c_str(), 0711);
    // The connect stands outside the try, so a refused one ends the script with an error. Exit
    // code 0 without ">INFO" therefore means that the stranger got through to the socket but was
    // not greeted.
    const std::string probe = "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
                              "s.settimeout(3)\ntry:\n    print(s.recv(4096))\nexcept Exception as e:\n    print(e)\n";
    const ChildResult stranger = runChild({"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c", probe,
                                           data / "run/hx_ovpn.sock"}, {}, 20s);
    EXPECT_EQ(stranger.exitCode, 0) << stranger.out << stranger.err;
    EXPECT_EQ(stranger.out.find(">INFO"), std::string::npos) << stranger.out << stranger.err;
    // The same probe as root gets the greeting, which proves that OpenVPN was answering and the
    // stranger's silence was a refusal.
    const ChildResult owner = runChild({"/usr/bin/python3", "-c", probe, data / "run/hx_ovpn.sock"}, {}, 20s);
    EXPECT_NE(owner.out.find(">INFO"), std::string::npos) << owner.out << owner.err;
    // The old listener goes first: its port's name is the new one's, so the new one would
    // seem ready at once, and the old one's exit would then remove the new one's socket.
    listener.reset();
    std::filesystem::remove(data / "run/com.vpn.ipc.service.port");
    listener = std::make_unique<VpnListener>(data.path());
    daemon = std::make_unique<ChildProcess>(std::vector<std::string>{programPath("Tunneld")},
                                            ChildOptions{{{"APP_DATAPATH", data.path()}}, {}});
    ASSERT_TRUE(listener->waitForLog("started VPN Daemon"));
    ASSERT_EQ(send(0).exitCode, 0);
    // This listener was started after the crash, so the Connected comes from the new daemon, which
    // was given neither token nor country.
    EXPECT_TRUE(listener->waitFor({4, {{"NewState", "Connected"}}}, 20s));
    EXPECT_NE(toolOutput({"/usr/sbin/ip", "link", "show", "hxvpn0"}).find("UP"), std::string::npos);

    // And it can take the tunnel down.
    EXPECT_EQ(send(4, {}, true).out, "{}\n");
    EXPECT_TRUE(listener->waitFor({4, {{"NewState", "Disconnected"}}}, 20s));
    EXPECT_TRUE(eventually([&] { return processesWith(data.path() + "/vpn/profiles").empty(); }, 20s));
}

TEST_F(VPNInNamespaces, ATokenThePeerRefusesFailsTheConnect)
{
    HX_IN_NAMESPACES(VPNInNamespaces, ATokenThePeerRefusesFailsTheConnect);
    // The provider takes the token, the VPN server does not.
    ASSERT_NO_FATAL_FAILURE(startAll("tok-other"));
    ASSERT_NO_FATAL_FAILURE(loginAndConnect());
    // The login went through, so the error belongs to request 3, the connect.
    EXPECT_TRUE(listener->waitFor({1, {{"Request", "3"}, {"ErrorCode", "301"}}}, 60s));
    EXPECT_TRUE(eventually([&] { return processesWith(data.path() + "/vpn/profiles").empty(); }, 20s));
    EXPECT_TRUE(listener->waitFor({4, {{"NewState", "Disconnected"}}}));
}

} // namespace
