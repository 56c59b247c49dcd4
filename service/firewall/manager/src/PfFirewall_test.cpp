/*
 * Runs the firewall back-end over fake command tools and a temporary data folder, so rule text,
 * nft input and log lines can be checked without touching the host's packet filter. BackendRig
 * holds canned answers per command line; a typical test builds a firewall from it, sets options,
 * rebuilds and applies the rules, then compares recorded commands, the log or the state read
 * through PfFirewallPeer. An answer given again for the same command replaces the earlier one,
 * which is how tests change the system halfway.
 */
#include "Tivor/Firewall/PfFirewall.h"

#include "../testing/FakeTools.h"
#include "NftDriver.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace Tivor {

// Returns references into the firewall, so a value follows later rebuilds and must not outlive it.
// The class stands outside the anonymous namespace so that a friend declaration can name it.
class PfFirewallPeer {
public:
    static const protocol_list_rules_t& filled(const PfFirewall& firewall) { return firewall._filledRules; }
    static const std::string& token(const PfFirewall& firewall) { return firewall._pfToken; }
};

} // namespace Tivor

namespace {

using hx::test::FakeTools;
using Tivor::FirewallOption;
using Tivor::NftDriver;
using Tivor::PfFirewall;
using Tivor::PfFirewallPeer;

// The word rdr inside each nft comment is what sends the rule to the redirect group. Uid 0 and the
// proxy's own uid are exempt, so the proxy's onward connections are not redirected back to it.
const std::string Template =
    "# redirect web traffic\n"
    "meta l4proto tcp th dport HTTP_PORT meta skuid != { 0, PROXY_UID } oifname != { EXCLUDED_INTS } redirect to "
    ":FORWARD_PORT_HTTP comment \"rdr http\"\n"
    "meta l4proto tcp th dport HTTPS_PORT meta skuid != { 0, PROXY_UID } oifname != { EXCLUDED_INTS } redirect to "
    ":FORWARD_PORT_HTTPS comment \"rdr https\"\n";

// An entry already follows the bracket once the text is longer than one character, hence the comma
// test. Names are inserted as they are, so a caller must escape them for JSON.
std::string links(const std::vector<std::string>& names)
{
    std::string json = "[";
    for (const auto& name : names)
        json += (json.size() > 1 ? "," : "") + std::string("{\"ifindex\":1,\"ifname\":\"") + name + "\"}";
    return json + "]";
}

std::string routes(const std::vector<std::string>& devices)
{
    std::string json = "[";
    for (const auto& device : devices)
        json += (json.size() > 1 ? "," : "") + std::string("{\"dst\":\"10.0.0.0/8\",\"dev\":\"") + device + "\"}";
    return json + "]";
}

// A back-end over fake tools, a data folder with a template and the proxy account 301.
struct BackendRig {
    FakeTools fakes;
    hx::test::TempDir data;
    std::optional<PfFirewall::VpnConnection> ownVpn;

    // Writes the same rules under both template names, so VPN mode and plain mode start alike. The
    // echo and the listing both say handle 7, so the stored handle matches the live table unless a
    // test changes one of them.
    explicit BackendRig(const std::string& rules = Template, std::vector<std::string> linkNames = {"lo", "eth0"},
                   std::vector<std::string> routeDevices = {"eth0"})
    {
        hx::test::makeFolders(data / "etc");
        hx::test::writeFile(data / "etc/firewall.pf.conf", rules, 0644);
        hx::test::writeFile(data / "etc/firewall_vpn.pf.conf", rules, 0644);
        fakes.respond("ip -j link show", links(linkNames));
        fakes.respond("ip -j -4 route show table all", routes(routeDevices));
        fakes.respond("nft -e -a add table inet hx_firewall", "add table inet hx_firewall # handle 7\n");
        fakes.respond("nft -a list table inet hx_firewall", "table inet hx_firewall { # handle 7\n}\n");
    }

    // The ownVpn hook captures this and reads the member at call time, so the rig must neither
    // move nor go away before the firewall built from it.
    PfFirewall::Environment environment(bool withNmcli = true)
    {
        PfFirewall::Environment environment;
        environment.tools = withNmcli ? fakes.tools() : fakes.toolsWithoutNmcli();
        environment.dataFolder = data.path() + "/";
        environment.accountUid = [](const std::string& name) -> std::optional<uint32_t> {
            if (name == "SquidProxy")
                return 301;
            return std::nullopt;
        };
        environment.ownVpn = [this] { return ownVpn; };
        return environment;
    }

    // Options as the manager sets them.
    static void configure(PfFirewall& firewall, std::vector<uint16_t> http = {8080, 80},
                          std::vector<uint16_t> https = {443}, std::optional<uint16_t> httpsForward = 3129)
    {
        // setOption() wants the exact type of each option, so the constants are typed: a bare 3128
        // would be an int and be refused.
        EXPECT_TRUE(firewall.setOption(uint16_t{3128}, Tivor::FW_OPTION_FWD_HTTP_PORT));
        // Left out, the HTTPS forward port stays unset and update_rules() skips HTTPS.
        if (httpsForward) {
            EXPECT_TRUE(firewall.setOption(*httpsForward, Tivor::FW_OPTION_FWD_HTTPS_PORT));
        }
        EXPECT_TRUE(firewall.setOption(http, Tivor::FW_OPTION_HTTP_PORTS));
        EXPECT_TRUE(firewall.setOption(https, Tivor::FW_OPTION_HTTPS_PORTS));
        EXPECT_TRUE(firewall.setOption(int32_t{1}, Tivor::FW_OPTION_ACTIVE_HTTP));
        EXPECT_TRUE(firewall.setOption(int32_t{1}, Tivor::FW_OPTION_ACTIVE_HTTPS));
    }
};

// Covers rebuildRules() from the template text to the filled lines. Links lo, tun0 and eth0 give
// the exclusions "tun0", "lo": tunnels come first, lo is appended last, and eth0 belongs to no
// excluded family.
TEST(PfFirewall, FillsTemplates)
{
    const std::string http =
        "meta l4proto tcp th dport 8080 meta skuid != { 0, 301 } oifname != { \"tun0\", \"lo\" } redirect to "
        ":3128 comment \"rdr http\"";
    struct Case {
        const char* name;
        std::string rules;
        std::vector<uint16_t> httpPorts;
        std::vector<uint16_t> httpsPorts;
        std::optional<uint16_t> httpsForward;
        // Expected result of rebuildRules(), which reflects the HTTPS pass only: with no HTTPS
        // forward port it is false although the HTTP rule is filled.
        bool rebuilt;
        std::vector<std::string> expectedHttp;
        std::vector<std::string> expectedHttps;
    };
    // Port 40000 would turn into -25536 in a signed 16-bit value. In the case of repeated
    // placeholders HTTPS has ports but no template line, which still counts as filled. In the last
    // case the leading space makes " # HTTP_PORT rdr" a rule, while the line with # in the first
    // column is skipped.
    const Case cases[] = {
        {"only the first port of a list is used", Template, {8080, 80}, {443}, 3129, true, {http},
         {"meta l4proto tcp th dport 443 meta skuid != { 0, 301 } oifname != { \"tun0\", \"lo\" } redirect to "
          ":3129 comment \"rdr https\""}},
        {"a port above 32767 stays unsigned", "x HTTPS_PORT FORWARD_PORT_HTTPS PROXY_UID rdr\n", {}, {40000}, 40001,
         true, {}, {"x 40000 40001 301 rdr"}},
        {"HTTPS forward port never set", Template, {8080}, {443}, std::nullopt, false, {http}, {}},
        {"every occurrence is replaced", "HTTP_PORT HTTP_PORT FORWARD_PORT_HTTP EXCLUDED_INTS nat\n", {81}, {443},
         3129, true, {"81 81 3128 \"tun0\", \"lo\" nat"}, {}},
        {"a space before # is no comment", " # HTTP_PORT rdr\n # nothing here\n\n# HTTP_PORT\n", {80}, {443}, 3129,
         true, {" # 80 rdr"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendRig setup(c.rules, {"lo", "tun0", "eth0"});
        // Has to exist before the firewall, because the constructor reads the template and logs
        // the unsupported line.
        hx::test::LogCapture log("fw_mngr");
        PfFirewall firewall(false, setup.environment());
        BackendRig::configure(firewall, c.httpPorts, c.httpsPorts, c.httpsForward);
        EXPECT_EQ(firewall.rebuildRules(), c.rebuilt);
        EXPECT_EQ(PfFirewallPeer::filled(firewall)[0], c.expectedHttp);
        EXPECT_EQ(PfFirewallPeer::filled(firewall)[1], c.expectedHttps);
        if (std::string(c.name) == "a space before # is no comment") {
            EXPECT_EQ(log.count("ERROR Unsupported firewall rule(\" # nothing here\") from(\""), 1u);
        }
    }
}

// Four template lines give three rules: "rdr pass" goes to the redirect chain since rdr is tested
// first, and "other" has no keyword and is dropped.
TEST(PfFirewall, GroupsRulesIntoChains)
{
    const std::string rules = "HTTP_PORT rdr pass\nHTTP_PORT nat\nHTTP_PORT pass\nHTTP_PORT other\n";
    struct Case {
        const char* name;
        std::vector<std::string> routeDevices;
        std::string expected;
    };
    const Case cases[] = {
        {"no other VPN", {"eth0"},
         "\tchain hx_nat {\n\t\ttype nat hook postrouting priority 100; policy accept;\n\t\t80 nat\n\t}\n"
         "\tchain hx_rdr {\n\t\ttype nat hook output priority -100; policy accept;\n\t\t80 rdr pass\n\t}\n"
         "\tchain hx_pass {\n\t\ttype filter hook output priority 0; policy accept;\n\t\t80 pass\n\t}\n"},
        {"a foreign tunnel drops the pass group", {"eth0", "tun7"},
         "\tchain hx_nat {\n\t\ttype nat hook postrouting priority 100; policy accept;\n\t\t80 nat\n\t}\n"
         "\tchain hx_rdr {\n\t\ttype nat hook output priority -100; policy accept;\n\t\t80 rdr pass\n\t}\n"
         "\tchain hx_pass {\n\t\ttype filter hook output priority 0; policy accept;\n\t}\n"},
        {"so does a ppp route", {"ppp0"},
         "\tchain hx_nat {\n\t\ttype nat hook postrouting priority 100; policy accept;\n\t\t80 nat\n\t}\n"
         "\tchain hx_rdr {\n\t\ttype nat hook output priority -100; policy accept;\n\t\t80 rdr pass\n\t}\n"
         "\tchain hx_pass {\n\t\ttype filter hook output priority 0; policy accept;\n\t}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendRig setup(rules, {"lo"}, c.routeDevices);
        PfFirewall firewall(false, setup.environment());
        BackendRig::configure(firewall, {80});
        firewall.rebuildRules();
        setup.fakes.forget();
        EXPECT_TRUE(firewall.applyRules());
        // The first line creates the table if it is missing, so the flush has a table to work on;
        // the new chains follow in the same transaction.
        EXPECT_EQ(setup.fakes.input(), "table inet hx_firewall {}\nflush table inet hx_firewall\n"
                                       "table inet hx_firewall {\n" +
                                           c.expected + "}\n");
        EXPECT_EQ(PfFirewallPeer::token(firewall), "7");
    }
}

// Runs each text through both parsers, since an echo must not pass for a listing or the other way
// round. The echo line yields "12" for echoedHandle() and none for listedHandle().
TEST(PfFirewall, ParsesTableHandles)
{
    struct Case {
        const char* name;
        std::string output;
        std::optional<std::string> echoed;
        std::optional<std::string> listed;
    };
    // rulesState() and clearRules() rely on the handle, so trailing characters, missing digits or
    // another table's name have to give none. In the listing, the chain's handle 1 must not win
    // over the table's 5.
    const Case cases[] = {
        {"echo", "add table inet hx_firewall # handle 12\n# new generation 3 by process 9 (nft)\n", "12", std::nullopt},
        {"listing", "table inet hx_firewall { # handle 5\n\tchain hx_rdr { # handle 1\n", std::nullopt, "5"},
        {"nothing echoed", "", std::nullopt, std::nullopt},
        {"another table", "add table inet other # handle 3\ntable inet other { # handle 3\n", std::nullopt,
         std::nullopt},
        {"garbage after the handle", "add table inet hx_firewall # handle 12x\n", std::nullopt, std::nullopt},
        {"no digits", "table inet hx_firewall { # handle \n", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NftDriver::echoedHandle(c.output), c.echoed);
        EXPECT_EQ(NftDriver::listedHandle(c.output), c.listed);
    }
}

// An empty echo stands for a table that already exists, so the handle has to come from the
// listing. The listing says 42 instead of the rig's 7 to tell the two sources apart.
TEST(PfFirewall, TakesTheHandleOfAnExistingTable)
{
    BackendRig setup;
    setup.fakes.respond("nft -e -a add table inet hx_firewall", "");
    setup.fakes.respond("nft -a list table inet hx_firewall", "table inet hx_firewall { # handle 42\n}\n");
    PfFirewall firewall(false, setup.environment());
    BackendRig::configure(firewall);
    firewall.rebuildRules();
    EXPECT_TRUE(firewall.applyRules());
    EXPECT_EQ(PfFirewallPeer::token(firewall), "42");
    // 3 is the HTTP bit 1 plus the HTTPS bit 2.
    EXPECT_EQ(firewall.rulesState(), 3);
}

// Each case applies the rules under handle 7 first and then changes only the listing, so the
// expected value depends on the live table alone.
TEST(PfFirewall, ReportsRulesInForceOnlyUnderItsOwnHandle)
{
    struct Case {
        const char* name;
        std::string listing;
        int listExit;
        int32_t expected;
    };
    // In the last case the 7 would match, but it is not on the table's own line and must not
    // count.
    const Case cases[] = {
        {"same handle", "table inet hx_firewall { # handle 7\n}\n", 0, 3},
        {"table made again by someone", "table inet hx_firewall { # handle 8\n}\n", 0, 0},
        {"table gone", "", 1, 0},
        {"handle only further down", "table inet hx_firewall {\n # handle 7\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendRig setup;
        PfFirewall firewall(false, setup.environment());
        EXPECT_EQ(firewall.rulesState(), 0); // no token yet
        BackendRig::configure(firewall);
        firewall.rebuildRules();
        ASSERT_TRUE(firewall.applyRules());
        setup.fakes.respond("nft -a list table inet hx_firewall", c.listing, c.listExit);
        EXPECT_EQ(firewall.rulesState(), c.expected);
    }
}

TEST(PfFirewall, ClearsEveryStepAndDropsItsHandle)
{
    BackendRig setup;
    hx::test::LogCapture log("fw_mngr");
    PfFirewall firewall(false, setup.environment());
    BackendRig::configure(firewall);
    firewall.rebuildRules();
    ASSERT_TRUE(firewall.applyRules());
    setup.fakes.forget();
    setup.fakes.respond("nft flush table inet hx_firewall", "", 1);
    firewall.clearRules();
    // The deletion follows although the flush failed. It goes by handle, not by name, so a table
    // made again under another handle would be left alone.
    EXPECT_EQ(setup.fakes.calls(),
              (std::vector<std::string>{"nft flush table inet hx_firewall", "nft delete table inet handle 7"}));
    EXPECT_TRUE(log.contains("ERROR Failed to clear firewall rules"));
    EXPECT_FALSE(log.contains("Failed to remove pf token"));
    EXPECT_EQ(PfFirewallPeer::token(firewall), "");
    // The listing still answers with handle 7, so the 0 comes from the emptied token.
    EXPECT_EQ(firewall.rulesState(), 0);

    // Without a handle the removal fails and says so with an empty token.
    setup.fakes.respond("nft delete table inet handle ", "", 1);
    firewall.clearRules();
    EXPECT_TRUE(log.contains("ERROR Failed to remove pf token:"));
    EXPECT_FALSE(log.contains("Failed to clear firewall states"));
}

TEST(PfFirewall, ApplyFailures)
{
    {
        SCOPED_TRACE("a template of comments only runs no nft");
        BackendRig setup("# HTTP_PORT rdr\n\n# nothing\n");
        PfFirewall firewall(false, setup.environment());
        BackendRig::configure(firewall);
        firewall.rebuildRules();
        setup.fakes.forget();
        // The groups are empty, so applyRules() returns before it asks for a table. Calls of ip
        // are still allowed, as composing the groups reads the routes first.
        EXPECT_FALSE(firewall.applyRules());
        for (const auto& call : setup.fakes.calls())
            EXPECT_NE(call.rfind("nft", 0), 0u) << call;
    }
    {
        SCOPED_TRACE("the table cannot be made");
        BackendRig setup;
        hx::test::LogCapture log("fw_mngr");
        setup.fakes.respond("nft -e -a add table inet hx_firewall", "", 1);
        PfFirewall firewall(false, setup.environment());
        BackendRig::configure(firewall);
        firewall.rebuildRules();
        EXPECT_FALSE(firewall.applyRules());
        EXPECT_TRUE(log.contains("ERROR Failed to applyRules, can not enable pf"));
        EXPECT_EQ(firewall.rulesState(), 0);
    }
    {
        SCOPED_TRACE("the load fails after the table was made: the handle is held");
        BackendRig setup;
        hx::test::LogCapture log("fw_mngr");
        setup.fakes.respond("nft -f -", "", 1);
        PfFirewall firewall(false, setup.environment());
        BackendRig::configure(firewall);
        firewall.rebuildRules();
        EXPECT_FALSE(firewall.applyRules());
        EXPECT_TRUE(log.contains("ERROR Failed to apply anchor rules"));
        // Not a sign of loaded rules: the handle was stored before the load failed and the table
        // is still listed as 7, so the active bits are returned.
        EXPECT_EQ(firewall.rulesState(), 3);
    }
}

// Both failures leave the constructor as std::runtime_error, and the text tells the steps apart:
// the uid is resolved first, the template is read last.
TEST(PfFirewall, ConstructionFailures)
{
    {
        BackendRig setup;
        auto environment = setup.environment();
        environment.accountUid = [](const std::string&) { return std::optional<uint32_t>(); };
        try {
            PfFirewall firewall(false, environment);
            ADD_FAILURE() << "built without the proxy account";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Failed to retrive proxy uid from anchor:hx_firewall");
        }
    }
    {
        BackendRig setup;
        hx::test::LogCapture log("fw_mngr");
        // Only the VPN template is removed; the plain one stays, so the failure also shows that
        // VPN mode picks its own file.
        std::remove((setup.data / "etc/firewall_vpn.pf.conf").c_str());
        try {
            PfFirewall firewall(true, setup.environment());
            ADD_FAILURE() << "built without the template";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Failed to fill firewall rules");
        }
        EXPECT_TRUE(log.contains("ERROR Failed to open file(\"" + setup.data.path() +
                                 "/etc/firewall_vpn.pf.conf\") with firewall rules"));
        EXPECT_TRUE(log.contains("DEBUG IP forwarding left unchanged"));
    }
}

// Checks two separate answers. checkExternalRules() looks at ipsec routes and connection services,
// while the pass group depends on tunnel and ppp routes, so one can change without the other:
// xfrm1 is external but keeps the pass rules, wg0 drops them without being external.
TEST(PfFirewall, TellsOtherVpnsFromItsOwn)
{
    struct Case {
        const char* name;
        bool vpnMode;
        std::optional<std::string> ownInterface;
        std::vector<std::string> routeDevices;
        std::optional<std::string> nmcliOutput; // none: no nmcli
        bool external;
        bool passGroup;
    };
    // With vti0 as own interface the route is ignored in VPN mode; outside it the own VPN is never
    // asked for, so the same route counts as foreign. tun1 shows the same for the pass group.
    const Case cases[] = {
        {"nothing else", false, std::nullopt, {"eth0"}, "ethernet:activated\n", false, true},
        {"an IPsec route", false, std::nullopt, {"eth0", "xfrm1"}, "", true, true},
        {"the own VPN's route is no foreign one", true, "vti0", {"vti0"}, "", false, true},
        {"the own interface counts only in VPN mode", false, "vti0", {"vti0"}, "", true, true},
        {"a connected VPN service", false, std::nullopt, {"eth0"}, "ethernet:activated\nvpn:activated\n", true, true},
        {"a WireGuard connection", false, std::nullopt, {"eth0"}, "wireguard:activated\n", true, true},
        {"a VPN still connecting", false, std::nullopt, {"eth0"}, "vpn:activating\n", false, true},
        {"no nmcli", false, std::nullopt, {"eth0"}, std::nullopt, false, true},
        {"the own tunnel", true, "hxvpn0", {"hxvpn0"}, "", false, true},
        {"a foreign tunnel beside the own one", true, "tun1", {"tun1", "wg0"}, "", false, false},
        {"the own tunnel is foreign outside VPN mode", false, "tun1", {"tun1"}, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendRig setup("HTTP_PORT rdr\nHTTP_PORT pass\n", {"lo"}, c.routeDevices);
        if (c.ownInterface)
            setup.ownVpn = PfFirewall::VpnConnection{*c.ownInterface, "10.8.0.1"};
        if (c.nmcliOutput)
            setup.fakes.respond("nmcli -t -f TYPE,STATE connection show --active", *c.nmcliOutput);
        hx::test::LogCapture log("fw_mngr");
        PfFirewall firewall(c.vpnMode, setup.environment(c.nmcliOutput.has_value()));
        BackendRig::configure(firewall, {80});
        firewall.rebuildRules();
        // No rules are applied yet, so no reload takes place and the result comes from detection
        // alone.
        EXPECT_EQ(firewall.checkExternalRules(), c.external);
        ASSERT_TRUE(firewall.applyRules());
        EXPECT_EQ(setup.fakes.input().find("\t\t80 pass\n") != std::string::npos, c.passGroup);
        if (!c.nmcliOutput) {
            EXPECT_FALSE(log.contains("connection services"));
            for (const auto& call : setup.fakes.calls())
                EXPECT_NE(call.rfind("nmcli", 0), 0u);
        }
    }
}

// The list starts as just lo. The new links make it tun3, ppp0, lo, which differs and causes a
// reload with the new exclusions.
TEST(PfFirewall, RefreshesExcludedLinksWhileRulesAreInForce)
{
    BackendRig setup(Template, {"lo", "eth0"});
    hx::test::LogCapture log("fw_mngr");
    PfFirewall firewall(false, setup.environment());
    BackendRig::configure(firewall);
    firewall.rebuildRules();
    ASSERT_TRUE(firewall.applyRules());
    setup.fakes.respond("ip -j link show", links({"lo", "tun3", "ppp0", "eth0"}));
    setup.fakes.forget();
    // The route answer still names eth0 alone, so the new links by themselves do not count as
    // another VPN.
    EXPECT_FALSE(firewall.checkExternalRules());
    EXPECT_TRUE(log.contains("TRACE Detected excluded interfaces list change, rules would be updated"));
    EXPECT_NE(setup.fakes.input().find("oifname != { \"tun3\", \"ppp0\", \"lo\" }"), std::string::npos)
        << setup.fakes.input();

    setup.fakes.respond("nft -f -", "", 1);
    // Going back to lo alone is a change again, so a reload is tried; it fails, and that makes the
    // result true.
    setup.fakes.respond("ip -j link show", links({"lo"}));
    EXPECT_TRUE(firewall.checkExternalRules());
    EXPECT_TRUE(log.contains("ERROR Failed to update anchor for new excluded interfaces list"));
}

TEST(PfFirewall, LeavesOutInterfaceNamesUnfitForARule)
{
    struct Case {
        const char* name;
        bool fit;
    };
    // The two long names sit on either side of the limit, with 15 and 16 characters.
    const Case cases[] = {
        {"tun0", true},
        {"wg-home_1.2", true},
        {"tun012345678901", true},
        {"tun0123456789012", false},
        {"", false},
        {"tun\\\" }", false},
        {"tap x", false},
        {"tun;drop", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PfFirewall::fitForRule(c.name), c.fit);
    }

    // The backslash belongs to the JSON; the parsed name is tun" } accept, which would close the
    // quoted name and the list early. It is left out, and tun1 and lo still reach the rule.
    BackendRig setup("HTTP_PORT EXCLUDED_INTS rdr\n", {"lo", "tun\\\" } accept", "tun1"});
    hx::test::LogCapture log("fw_mngr");
    PfFirewall firewall(false, setup.environment());
    BackendRig::configure(firewall, {80});
    firewall.rebuildRules();
    EXPECT_EQ(PfFirewallPeer::filled(firewall)[0], std::vector<std::string>{"80 \"tun1\", \"lo\" rdr"});
    EXPECT_TRUE(log.contains("WARN Skipping interface name unfit for a rule: tun\" } accept"));
}

// Values are matched by exact type and not converted, so an int is no port and a list of 64-bit
// numbers no port list. The refused calls store nothing: both protocols still lack a port and
// rebuildRules() fills no rule.
TEST(PfFirewall, RefusesOptionsOfTheWrongType)
{
    BackendRig setup;
    PfFirewall firewall(false, setup.environment());
    EXPECT_FALSE(firewall.setOption(3128, Tivor::FW_OPTION_FWD_HTTP_PORT)); // int, not a 16-bit port
    EXPECT_FALSE(firewall.setOption(std::vector<uint64_t>{80}, Tivor::FW_OPTION_HTTP_PORTS));
    EXPECT_FALSE(firewall.setOption(int32_t{1}, static_cast<FirewallOption>(128)));
    EXPECT_FALSE(firewall.rebuildRules());
    EXPECT_EQ(firewall.rulesState(), 0);
}

} // namespace
