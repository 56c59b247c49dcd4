// The proxy routes against the real ip and the kernel's tables, each case in private network
// and mount namespaces of its own, so no route command reaches the host. "eth" is the physical
// way out, hxvpn0 the tunnel with the routes the tunnel sets.

#include "Tivor/Process/ProcessRunner.h"
#include "Tivor/VPNManager/NetworkStateStore.h"
#include "Tivor/VPNManager/VPNSquidRouter.h"

#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using hx::test::runTool;
using nlohmann::json;
// Given both to runInNamespaces and to inNamespace, so that the second run of a test knows it is
// already inside.
constexpr const char* Marker = "HX_VPN_ROUTES_NETNS";
constexpr const char* Ip = "/usr/sbin/ip";

// Has to be the first statement of a test. Outside the namespaces it runs the named test again
// inside new ones, with a limit of 60 seconds, and returns; statements placed before it would also
// run on the host.
#define HX_IN_NAMESPACE(Suite, Name)                                                                                   \
    if (!hx::test::inNamespace(Marker))                                                                                \
        return hx::test::runInNamespaces({"--net", "--mount"}, #Suite "." #Name, Marker, std::chrono::seconds(60));

// Returns what the tool printed; the tests judge the routing state by that text.
std::string ip(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {Ip};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runTool(argv).out;
}

void physicalWayOut()
{
    hx::test::bringLoopbackUp();
    ip({"link", "add", "eth", "type", "veth", "peer", "name", "ethpeer"});
    ip({"address", "add", "198.18.0.2/30", "dev", "eth"});
    ip({"link", "set", "eth", "up"});
    ip({"link", "set", "ethpeer", "up"});
    ip({"route", "add", "default", "via", "198.18.0.1"});
}

// The two /1 routes together cover all IPv4 addresses and win over the default route by their
// longer prefix. The default route through eth stays in place, so the physical way out can still
// be found.
void tunnelUp()
{
    ip({"tuntap", "add", "dev", "hxvpn0", "mode", "tun"});
    ip({"address", "add", "198.18.8.2/24", "dev", "hxvpn0"});
    ip({"link", "set", "hxvpn0", "up"});
    ip({"route", "add", "0.0.0.0/1", "dev", "hxvpn0"});
    ip({"route", "add", "128.0.0.0/1", "dev", "hxvpn0"});
}

// The colon ties the match to the priority that starts each line of "ip rule show"; a bare 4575
// would also match the table number of a lookup.
bool hasOurRules(const std::string& rules)
{
    return rules.find("4573:") != std::string::npos || rules.find("4574:") != std::string::npos
        || rules.find("4575:") != std::string::npos;
}

class VPNLinuxRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The outer run only starts the inner one and needs no resolver file.
        if (!hx::test::inNamespace(Marker))
            return;
        hx::test::writeFile(resolv, "# fixture\nnameserver 198.18.9.53\nnameserver ::1\nnameserver 198.18.9.53\n");
    }
    hx::test::TempDir dir;
    // Initialized from dir, so it has to stay declared after it.
    std::string resolv = dir / "resolv.conf";
    Tivor::Process::SystemProcessRunner runner;
};

TEST_F(VPNLinuxRoutes, StoreFollowsTheTunnel)
{
    HX_IN_NAMESPACE(VPNLinuxRoutes, StoreFollowsTheTunnel);
    physicalWayOut();
    Tivor::VPN::LinuxNetworkStateStore store(runner, resolv);
    const json direct = {{"State:/Network/Global/IPv4",
        {{"PrimaryInterface", "eth"}, {"PrimaryService", "eth"}, {"Router", "198.18.0.1"}}}};
    EXPECT_EQ(store.copy("State:/Network/Global/IPv4"), direct);
    EXPECT_EQ(store.copy("State:/Network/Global/DNS"),
        (json {{"State:/Network/Global/DNS", {{"ServerAddresses", {"198.18.9.53"}}}}}));
    // hxvpn0 does not exist yet at this point. The answer is built from the physical gateway and
    // must be the same once the tunnel is up.
    const json excluded = {{"State:/Network/Service/hxvpn0/IPv4",
        {{"ExcludedRoutes", {{{"InterfaceName", "eth"}, {"DestinationAddress", "198.18.0.1"}}}}}}};
    EXPECT_EQ(store.copy("State:/Network/Service/hxvpn0/IPv4"), excluded);
    EXPECT_EQ(store.copy("State:/Network/Service/wlan9/IPv4"), std::nullopt);

    tunnelUp();
    // The tunnel routes name a device but no gateway, so the tunnel's own address appears as the
    // router.
    EXPECT_EQ(store.copy("State:/Network/Global/IPv4"),
        (json {{"State:/Network/Global/IPv4",
            {{"PrimaryInterface", "hxvpn0"}, {"PrimaryService", "hxvpn0"}, {"Router", "198.18.8.2"}}}}));
    EXPECT_EQ(store.copy("State:/Network/Service/hxvpn0/IPv4"), excluded) << "the physical way out stays excluded";
}

TEST_F(VPNLinuxRoutes, ProxyTrafficGoesThroughTheTunnelAndTheRestDirectly)
{
    HX_IN_NAMESPACE(VPNLinuxRoutes, ProxyTrafficGoesThroughTheTunnelAndTheRestDirectly);
    physicalWayOut();
    tunnelUp();
    Tivor::VPN::LinuxNetworkStateStore store(runner, resolv);
    {
        Tivor::VPNSquidRouter router(store, runner);
        EXPECT_FALSE(hasOurRules(ip({"rule", "show"}))) << "building the router touches no routing state";
        // sync alone installs no rules; that is left to applyRoute.
        router.sync();
        EXPECT_FALSE(hasOurRules(ip({"rule", "show"})));
        ASSERT_TRUE(router.applyRoute());
        const std::string table = ip({"route", "show", "table", "4575"});
        // Table 4575 sends both halves of the address space to the physical gateway, while the DNS
        // server keeps a route of its own into the tunnel.
        EXPECT_NE(table.find("0.0.0.0/1 via 198.18.0.1 dev eth"), std::string::npos) << table;
        EXPECT_NE(table.find("128.0.0.0/1 via 198.18.0.1 dev eth"), std::string::npos) << table;
        EXPECT_NE(table.find("198.18.9.53 dev hxvpn0"), std::string::npos) << table;
        router.sync();
        EXPECT_EQ(router.getIPSecInterface(), "hxvpn0");
        EXPECT_EQ(router.getRoute(), "198.18.8.2");

        // Without a source address the lookup leaves by eth, although the tunnel's /1 routes are
        // still in the main table. The blank after "dev eth" keeps "ethpeer" from matching.
        const std::string direct = ip({"route", "get", "198.18.200.1"});
        EXPECT_NE(direct.find("dev eth "), std::string::npos) << direct;
        // The same destination, asked for from the tunnel's address, goes into the tunnel: the
        // source address makes the difference.
        const std::string proxied = ip({"route", "get", "198.18.200.1", "from", "198.18.8.2"});
        EXPECT_NE(proxied.find("dev hxvpn0"), std::string::npos) << proxied;
        const std::string dns = ip({"route", "get", "198.18.9.53"});
        EXPECT_NE(dns.find("dev hxvpn0"), std::string::npos) << dns;

        router.removeRoute();
        EXPECT_EQ(ip({"route", "show", "table", "4575"}), "");
        EXPECT_FALSE(hasOurRules(ip({"rule", "show"})));

        // Applied again and left to the destructor.
        router.sync();
        ASSERT_TRUE(router.applyRoute());
    }
    // The router has left its scope without removeRoute, so its destructor must have emptied the
    // table and removed the rules.
    EXPECT_EQ(ip({"route", "show", "table", "4575"}), "");
    EXPECT_FALSE(hasOurRules(ip({"rule", "show"})));
}

} // namespace
