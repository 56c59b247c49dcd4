// The whole VPN road: hx_service with its VPN module and the build's real Tunneld, OpenVPN to
// VpnPeer, vpn_provider.py on the loopback. Each case runs in network and mount namespaces of
// its own, on an installation of its own.

#include "hx/test/GuiHarness.h"
#include "hx/test/Installation.h"
#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"
#include "hx/test/VpnPeer.h"
#include "hx/test/VpnProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

// Drives the VPN from the client's end, by API calls through a probe program or by clicks in the
// GUI, and checks what that does to the machine's addresses, routes and traffic. startAll sets up
// the peer, the provider and the configured service; connectToGermany and disconnect then change
// the state, each with a listener set up before its call. Calls and notifications are compared as
// hex text. The routes saved in startAll are the measure for a complete disconnect, and TearDown
// stops the service before it kills any OpenVPN still there.
constexpr const char* Marker = "HX_VPN_ROAD_NETNS";
constexpr const char* Token = "tok-4d1e";

// The return leaves the test body in the outer process, so the steps run in the copy alone. The
// arguments must repeat the names given to TEST_F, since they pick the test the copy runs.
#define HX_IN_NAMESPACES(Suite, Name)                                                                                  \
    if (!hx::test::inNamespace(Marker))                                                                                \
        return hx::test::runInNamespaces({"--net", "--mount"}, #Suite "." #Name, Marker, std::chrono::seconds(240));

// Builds members of a JSON object without the outer braces, for Installation::configure. The url
// flag sets both filtering and malware, while the VPN module is on in either case. The token
// stands in the settings, so the tests never send a login of their own.
std::string switches(bool network, bool url)
{
    const std::string on = url ? "true" : "false";
    return R"("protection": {"url": {"filtering": {"enable": {"user_value": )" + on +
           R"(, "attrs": 3}}, "malware": {"enable": {"user_value": )" + on +
           R"(, "attrs": 3}}}}, "interception": {"network": {"enable": {"user_value": )" + (network ? "true" : "false") +
           R"(, "attrs": 3}}}, "module": {"vpn": {"enable": {"user_value": true, "attrs": 3},)"
           R"( "available": {"user_value": true, "attrs": 3}}},)"
           R"( "sts": {"access_token": {"user_value": ")" + std::string(Token) + R"(", "attrs": 1}})";
}

// Where a single-line text ("at" lines) or a named item ("item" lines) of that window stands in
// hx_gui's dump of what is visible.
bool textAt(const std::string& dump, const std::string& window, const std::string& text, int& x, int& y,
            const char* kind = "at")
{
    std::istringstream lines(dump);
    // A line of the dump reads kind, window, text and position, parted by tabs: "at", "Halvex",
    // "VPN", "120,40" gives x 120 and y 40. The tab after the text makes it match as a whole, so
    // "CONNECT" does not find "CONNECTED (Germany)".
    const std::string prefix = std::string(kind) + "\t" + window + "\t" + text + "\t";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0 && std::sscanf(line.c_str() + prefix.size(), "%d,%d", &x, &y) == 2)
            return true;
    // Without a line of that prefix x and y keep their old values; the drop-down loop below relies
    // on this with its -1.
    return false;
}

bool hasText(const std::string& dump, const std::string& text)
{
    // The tab before and the line end after make this a match of a whole last field: "CONNECT" is
    // not found in "DISCONNECT".
    return dump.find("\t" + text + "\n") != std::string::npos;
}

class VPNRoad : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!inNamespace(Marker))
            return;
        if (service) {
            if (::testing::Test::HasFailure() && fileExists(gui.logPath()))
                std::cerr << "--- gui\n" << readFile(gui.logPath());
            // SIGTERM lets the service shut down in its own way, and the wait gives it time to.
            // OpenVPN is killed only afterwards, and the logs printed below include the shutdown.
            service->sendSignal(SIGTERM);
            service->wait(30s);
        }
        for (const pid_t pid : processesWith(installation.path("vpn/profiles")))
            ::kill(pid, SIGKILL);
        if (::testing::Test::HasFailure()) {
            std::cerr << installation.log();
            if (fileExists(installation.path("log/openvpn.log")))
                std::cerr << "--- client\n" << readFile(installation.path("log/openvpn.log"));
            if (peer)
                std::cerr << "--- peer\n" << peer->serverLog();
        }
    }

    // The peer, the provider that names it and the service with the daemon (and hx_gui).
    void startAll(bool network, bool url, bool withGui = false)
    {
        bringLoopbackUp();
        peer = std::make_unique<VpnPeer>();
        peer->routeThroughPeer();
        provider = std::make_unique<VpnProvider>("de:" + peer->host() + ":1194:" + peer->fingerprint(),
                                                 installation.data());
        // Written before the service starts, so that it has the token and the switches from the
        // beginning.
        installation.configure("all:0", switches(network, url));
        // Read after routeThroughPeer and before any tunnel: the peer's routes belong to what a
        // disconnect must restore.
        routesBefore = toolOutput({"/usr/sbin/ip", "route"});
        // From here on this name hides the function switches, so the call in configure has to stay
        // above it.
        const std::vector<std::string> switches{"-n", "-s", "-f", "-cm", "-pd"};
        service = withGui ? gui.startGuiWithService(installation, {}, switches) : installation.startWithApi({}, switches);
        ASSERT_TRUE(service);
    }

    std::string call(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all = {"call"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ChildResult result = installation.probe(all, 20s);
        // Both streams are joined, so callers can look for "result=" and "error=" in one text.
        return result.out + result.err;
    }
    // Each try runs the probe again, so this suits calls that only read, such as getState, and not
    // connect or disconnect.
    bool answers(const std::vector<std::string>& arguments, const std::string& text,
                 std::chrono::milliseconds timeout = 30s)
    {
        return eventually([&] { return call(arguments).find(text) != std::string::npos; }, timeout);
    }
    // Returns once the probe reports its filter as set; a notification sent after that is not
    // missed, however quickly it follows the call. The probe's own limit of 120 seconds outlasts
    // the longest wait on it, 60 seconds.
    std::unique_ptr<ChildProcess> stateListener()
    {
        auto listener = std::make_unique<ChildProcess>(
            installation.probeCommand({"--timeout", "120", "listen", "--filter", "NtfVPNStateChanged"}),
            installation.environment());
        EXPECT_TRUE(eventually([&] { return listener->err().find("filter set") != std::string::npos; }, 20s))
            << listener->err();
        return listener;
    }
    // Connected through the facade: the state notification 7, and the country asked for.
    void connectToGermany()
    {
        // The same state that disconnect waits for, so the connect starts from rest. The retries
        // give a service that is still starting up to 30 seconds.
        ASSERT_TRUE(answers({"VPN", "getState"}, "result=0804")) << call({"VPN", "getState"});
        auto listener = stateListener();
        // The data ends in 64 65, the ASCII codes of "de", and getCountry has to give the same
        // bytes back below.
        const std::string connect = call({"VPN", "connect", "--data", "0a026465"});
        EXPECT_EQ(connect.find("error="), std::string::npos) << connect;
        ASSERT_TRUE(eventually([&] { return listener->out().find("data=0807") != std::string::npos; }, 60s))
            << listener->out();
        EXPECT_TRUE(answers({"VPN", "getCountry"}, "result=0a026465"));
    }
    void disconnect()
    {
        auto listener = stateListener();
        const std::string answer = call({"VPN", "disconnect"});
        EXPECT_EQ(answer.find("error="), std::string::npos) << answer;
        EXPECT_TRUE(eventually([&] { return listener->out().find("data=0804") != std::string::npos; }, 30s))
            << listener->out();
        // The notification alone does not prove that the kernel's side is done, so the link and
        // the routes are polled as well.
        EXPECT_TRUE(eventually([&] {
            return toolOutput({"/usr/sbin/ip", "link", "show", "hxvpn0"}).find("does not exist") != std::string::npos;
        }, 20s));
        EXPECT_TRUE(eventually([&] { return toolOutput({"/usr/sbin/ip", "route"}) == routesBefore; }, 20s))
            << toolOutput({"/usr/sbin/ip", "route"}) << "\nbefore:\n" << routesBefore;
    }
    // The settings hold the token on purpose, so the search covers the logs and the running
    // processes, not the whole data folder.
    void expectNoToken()
    {
        EXPECT_EQ(installation.log().find(Token), std::string::npos);
        if (fileExists(installation.path("log/openvpn.log"))) {
            EXPECT_EQ(readFile(installation.path("log/openvpn.log")).find(Token), std::string::npos);
        }
        EXPECT_TRUE(processesWith(Token).empty());
    }

    // Declared first and so destroyed last: the service, the provider and the GUI harness are gone
    // before the installation they use.
    Installation installation;
    // After the installation: its hx_gui is the service's client.
    GuiHarness gui;
    std::unique_ptr<VpnPeer> peer;
    std::unique_ptr<VpnProvider> provider;
    std::unique_ptr<ChildProcess> service;
    std::string routesBefore;
};

TEST_F(VPNRoad, LogsInByItselfConnectsCarriesTrafficAndDisconnects)
{
    HX_IN_NAMESPACES(VPNRoad, LogsInByItselfConnectsCarriesTrafficAndDisconnects);
    ASSERT_NO_FATAL_FAILURE(startAll(false, false));
    ASSERT_NO_FATAL_FAILURE(connectToGermany());

    const std::string address = addressOf("hxvpn0");
    // With an empty address the log search below would look for " - - " alone and accept a line
    // from any client.
    ASSERT_FALSE(address.empty());
    EXPECT_NE(toolOutput({"/usr/sbin/ip", "route", "get", VpnPeer::ListenerAddress}).find("dev hxvpn0"), std::string::npos);
    const ChildResult fetched = runChild({"/usr/bin/curl", "-sS", "--max-time", "10", "http://198.19.5.5:8080/"}, {}, 20s);
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err;
    const ChildResult pinged = runChild({"/usr/bin/ping", "-c", "1", "-W", "5", VpnPeer::ListenerAddress}, {}, 20s);
    EXPECT_EQ(pinged.exitCode, 0) << pinged.out;
    EXPECT_TRUE(eventually([&] { return peer->listenerLog().find(address + " - - ") != std::string::npos; }))
        << peer->listenerLog();

    ASSERT_NO_FATAL_FAILURE(disconnect());
    expectNoToken();
}

TEST_F(VPNRoad, WithTheUrlProtectionsOnlyTheProxysTrafficTakesTheTunnel)
{
    HX_IN_NAMESPACES(VPNRoad, WithTheUrlProtectionsOnlyTheProxysTrafficTakesTheTunnel);
    // With both flags on, the service adds policy routing: the tunnel then carries only what is
    // sent from its own address.
    ASSERT_NO_FATAL_FAILURE(startAll(true, true));
    ASSERT_NO_FATAL_FAILURE(connectToGermany());
    const std::string address = addressOf("hxvpn0");
    ASSERT_FALSE(address.empty());

    // Everything but what leaves from the tunnel's address goes out of the veth again.
    ASSERT_TRUE(eventually([&] {
        // ip rule prints each rule's priority followed by a colon. All three must be there before
        // the table and the traffic are checked.
        const std::string rules = toolOutput({"/usr/sbin/ip", "rule"});
        return rules.find("4573:") != std::string::npos && rules.find("4574:") != std::string::npos &&
               rules.find("4575:") != std::string::npos;
    }, 20s)) << toolOutput({"/usr/sbin/ip", "rule"});
    const std::string table = toolOutput({"/usr/sbin/ip", "route", "show", "table", "4575"});
    EXPECT_NE(table.find("0.0.0.0/1 via 198.18.0.2 dev hxvc0"), std::string::npos) << table;
    EXPECT_NE(table.find("128.0.0.0/1 via 198.18.0.2 dev hxvc0"), std::string::npos) << table;
    // The proxy is told to send from the tunnel's address (this service runs without one).
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "Setting proxy outgoing address " + address, 20s));

    // Binding curl to the tunnel's address stands in for the proxy's traffic. The paths /bound and
    // /plain tell the two requests apart in the peer's log.
    const ChildResult bound = runChild(
        {"/usr/bin/curl", "-sS", "--max-time", "10", "--interface", address, "http://198.19.5.5:8080/bound"}, {}, 20s);
    EXPECT_EQ(bound.exitCode, 0) << bound.err;
    const ChildResult plain = runChild({"/usr/bin/curl", "-sS", "--max-time", "10", "http://198.19.5.5:8080/plain"}, {},
                                       20s);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(eventually([&] {
        const std::string log = peer->listenerLog();
        return log.find(address + " - - ") != std::string::npos && log.find("198.18.0.1 - - ") != std::string::npos;
    })) << peer->listenerLog();
    const std::string log = peer->listenerLog();
    EXPECT_NE(log.find(address + " - - "), std::string::npos);
    EXPECT_LT(log.find(address + " - - "), log.find("GET /bound"));
    EXPECT_LT(log.find("198.18.0.1 - - "), log.find("GET /plain"));

    ASSERT_NO_FATAL_FAILURE(disconnect());
    EXPECT_TRUE(eventually([&] {
        const std::string rules = toolOutput({"/usr/sbin/ip", "rule"});
        return rules.find("4573:") == std::string::npos && rules.find("4574:") == std::string::npos &&
               rules.find("4575:") == std::string::npos;
    }, 20s)) << toolOutput({"/usr/sbin/ip", "rule"});
    // A "via" would be a gateway route left in the table; an empty or vanished table prints none.
    EXPECT_EQ(toolOutput({"/usr/sbin/ip", "route", "show", "table", "4575"}).find("via"), std::string::npos);
    expectNoToken();
}

TEST_F(VPNRoad, TheVpnScreenConnectsAndDisconnects)
{
    HX_IN_NAMESPACES(VPNRoad, TheVpnScreenConnectsAndDisconnects);
    ASSERT_NO_FATAL_FAILURE(startAll(false, false, true));
    ASSERT_TRUE(answers({"VPN", "getState"}, "result=0804"));
    auto clickText = [&](const std::string& text) {
        int x = -1;
        int y = -1;
        // The condition fills x and y as it searches. The dump is searched once more below,
        // because the wait may also have ended without the text.
        const std::string dump = gui.visibleUntil([&](const std::string& seen) { return textAt(seen, "Halvex", text, x, y); });
        return textAt(dump, "Halvex", text, x, y) && gui.click(x, y);
    };
    ASSERT_TRUE(clickText("VPN")) << gui.visibleTexts();
    int x = -1;
    int y = -1;
    std::string dump;
    dump = gui.visibleUntil([&](const std::string& seen) {
        return hasText(seen, "CONNECT") && textAt(seen, "Halvex", "vpnScreenCountryBox", x, y, "item");
    });
    ASSERT_TRUE(hasText(dump, "CONNECT")) << dump;
    // Germany from the box's drop-down (a window without a title); a click that opened none, or
    // hit the list while it still moved into place, is tried again.
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        // The box is looked up again for each attempt, so the click does not rely on an old
        // position.
        ASSERT_TRUE(textAt(gui.visibleTexts(), "Halvex", "vpnScreenCountryBox", x, y, "item"));
        gui.click(x, y);
        int ex = -1;
        int ey = -1;
        // Different from ex and ey, so a first sighting never counts as settled. Positions
        // (300,210), (300,240), (300,240) end the wait at the third look, when two in a row agree.
        int px = -2;
        int py = -2;
        eventually([&] {
            px = ex;
            py = ey;
            return textAt(gui.visibleTexts(5s), "", "Germany", ex, ey) && ex == px && ey == py;
        }, 10s);
        // Still -1: the entry was never seen, so the list did not open and the box is clicked
        // again.
        if (ex < 0)
            continue;
        gui.click(ex, ey);
        // The choice counts once the main window itself shows the country; the entry in the
        // untitled list does not match "Halvex".
        dump = gui.visibleUntil([&](const std::string& seen) { return textAt(seen, "Halvex", "Germany", ex, ey); }, 5s);
        chosen = textAt(dump, "Halvex", "Germany", ex, ey);
    }
    ASSERT_TRUE(chosen) << gui.visibleTexts();
    ASSERT_TRUE(clickText("CONNECT"));
    dump = gui.visibleUntil([](const std::string& seen) { return hasText(seen, "CONNECTED (Germany)"); }, 60s);
    EXPECT_TRUE(hasText(dump, "CONNECTED (Germany)")) << dump;
    EXPECT_FALSE(addressOf("hxvpn0").empty());
    gui.screenshot("vpn-real-connected");
    ASSERT_TRUE(clickText("DISCONNECT"));
    // Both conditions are needed: the button must offer a new connection and the old label must be
    // gone.
    dump = gui.visibleUntil([](const std::string& seen) {
        return hasText(seen, "CONNECT") && !hasText(seen, "DISCONNECT");
    }, 30s);
    EXPECT_TRUE(hasText(dump, "CONNECT") && !hasText(dump, "DISCONNECT")) << dump;
    EXPECT_TRUE(eventually([&] { return addressOf("hxvpn0").empty(); }, 20s));
    expectNoToken();
}

} // namespace
