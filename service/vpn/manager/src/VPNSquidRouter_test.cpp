// The proxy routes over an in-memory network state and a process runner that records the
// route commands and fails the one a case names.

#include "Tivor/VPNManager/VPNSquidRouter.h"

#include "Tivor/ProcessFake/FakeProcessRunner.h"
#include "Tivor/VPNManager/NetworkStateStore.h"
#include "hx/test/LogCapture.h"

#include <log4cplus/logger.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Tivor::VPNSquidRouter;
using Argv = std::vector<std::string>;
using nlohmann::json;

// Wraps a found entry in an object under its own key, the shape sync unpacks. A key without an
// entry gives nullopt, which the router treats as a failed read.
class MemoryStore : public Tivor::VPN::NetworkStateStore {
public:
    std::optional<json> copy(const std::string& key) override
    {
        auto found = entries.find(key);
        if (found == entries.end())
            return std::nullopt;
        return json {{key, found->second}};
    }
    std::map<std::string, json> entries;
};

// The tunnel is the primary service and excludes the physical way out.
void connected(MemoryStore& store, const std::vector<std::string>& dns)
{
    store.entries["State:/Network/Global/IPv4"]
        = {{"PrimaryInterface", "hxvpn0"}, {"PrimaryService", "hxvpn0"}, {"Router", "10.8.0.2"}};
    store.entries["State:/Network/Service/hxvpn0/IPv4"]
        = {{"ExcludedRoutes", json::array({{{"InterfaceName", "eth0"}, {"DestinationAddress", "192.168.1.1"}}})}};
    // With no servers the DNS key is not stored at all, so on an empty store the DNS read itself
    // fails instead of giving an empty list.
    if (!dns.empty())
        store.entries["State:/Network/Global/DNS"] = {{"ServerAddresses", dns}};
}

// The runner records whole argument lists, program path included, so the expected ones need it in
// front.
Argv ip(Argv arguments)
{
    arguments.insert(arguments.begin(), "/usr/sbin/ip");
    return arguments;
}

// Interface and address are those of the excluded route in connected. The halves go into a table
// of their own, so the main table's default route is not touched.
const Argv addLow = ip({"route", "add", "0.0.0.0/1", "via", "192.168.1.1", "dev", "eth0", "table", "4575"});
const Argv addHigh = ip({"route", "add", "128.0.0.0/1", "via", "192.168.1.1", "dev", "eth0", "table", "4575"});
const Argv delLow = ip({"route", "del", "0.0.0.0/1", "via", "192.168.1.1", "dev", "eth0", "table", "4575"});
const Argv delHigh = ip({"route", "del", "128.0.0.0/1", "via", "192.168.1.1", "dev", "eth0", "table", "4575"});
// Traffic from the tunnel's router address is looked up in the main table, one priority ahead of
// the rule that leads to the separate table.
const Argv addDummy = ip({"rule", "add", "from", "10.8.0.2", "lookup", "main", "priority", "4574"});
const Argv delDummy = ip({"rule", "del", "from", "10.8.0.2", "lookup", "main", "priority", "4574"});
// Rules are tried from the lowest priority number up. This one takes a route from the main table
// only if its prefix is longer than 1, so local networks still match there, while a default route
// or a /1 half is passed over and the lookup goes on to table 4575.
const Argv addMainRule = ip({"rule", "add", "lookup", "main", "suppress_prefixlength", "1", "priority", "4573"});
const Argv addTableRule = ip({"rule", "add", "lookup", "4575", "priority", "4575"});
const Argv delMainRule = ip({"rule", "del", "lookup", "main", "suppress_prefixlength", "1", "priority", "4573"});
const Argv delTableRule = ip({"rule", "del", "lookup", "4575", "priority", "4575"});
// A /32 is more specific than the /1 halves in the same table, so traffic to the server takes
// hxvpn0 and not eth0.
Argv dns(const char* verb, const std::string& server)
{
    return ip({"route", verb, server + "/32", "dev", "hxvpn0", "table", "4575"});
}

// A router is handed the store and the runner by reference and may still run commands in its
// destructor, so both are members, which outlive a router local to a test.
class VPNRouter : public ::testing::Test {
protected:
    MemoryStore store;
    Tivor::Process::FakeProcessRunner runner;
    hx::test::LogCapture log {"VPN"};
};

TEST_F(VPNRouter, ApplyFailuresRollBackWhatTheyAdded)
{
    struct Row {
        const char* name;
        std::vector<std::string> dns;
        bool excludedRoute;
        // Number of the command that fails, counted from 1. With 0 none fails, as the counter is
        // already 1 at the first comparison.
        size_t failing;
        std::vector<Argv> commands;
        const char* logged;
    };
    const std::vector<Row> rows = {
        {"no excluded route", {"1.1.1.1"}, false, 0, {}, nullptr},
        {"no DNS server", {}, true, 0, {}, nullptr},
        {"high half fails", {"1.1.1.1"}, true, 2, {addLow, addHigh, delLow}, "Failed to add default gateway"},
        {"low half fails", {"1.1.1.1"}, true, 1, {addLow, addHigh, delHigh}, "Failed to add default gateway"},
        {"dummy gateway fails", {"1.1.1.1"}, true, 3, {addLow, addHigh, addDummy, delLow, delHigh},
            "Failed to add dummy gateway"},
        {"third of four DNS routes fails", {"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4"}, true, 6,
            {addLow, addHigh, addDummy, dns("add", "1.1.1.1"), dns("add", "2.2.2.2"), dns("add", "3.3.3.3"), delLow,
                delHigh, delDummy, dns("del", "1.1.1.1"), dns("del", "2.2.2.2")},
            "Failed to route dns(3.3.3.3) through VPN, remove routes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store.entries.clear();
        connected(store, row.dns);
        // The service entry is still found but names no excluded route, so the real interface
        // stays empty and applyRoute returns before its first command.
        if (!row.excludedRoute)
            store.entries["State:/Network/Service/hxvpn0/IPv4"] = json::object();
        // A runner for each row starts the recorded commands afresh, so they can be compared as a
        // whole.
        Tivor::Process::FakeProcessRunner rowRunner;
        size_t rowRuns = 0;
        rowRunner.answer = [&rowRuns, failing = row.failing](const Tivor::Process::Command&) {
            Tivor::Process::Result result;
            result.exited = true;
            // The failing command did run and ended with a status other than 0, as opposed to one
            // that could not be launched.
            result.status = ++rowRuns == failing ? 2 : 0;
            return result;
        };
        VPNSquidRouter router(store, rowRunner);
        router.sync();
        EXPECT_FALSE(router.applyRoute());
        EXPECT_FALSE(router.applied());
        EXPECT_EQ(rowRunner.argvs(), row.commands);
        if (row.logged != nullptr) {
            EXPECT_TRUE(log.contains(row.logged));
        }
        // Nothing applied: removing runs nothing more.
        router.removeRoute();
        EXPECT_EQ(rowRunner.argvs().size(), row.commands.size());
    }
}

TEST_F(VPNRouter, PolicyRulesComeWithTheFirstRouteAndGoWithTheLast)
{
    // The repeated server must lead to one add and one delete only.
    connected(store, {"1.1.1.1", "1.1.1.1", "9.9.9.9"});
    {
        // The inner block ends the router's life before the commands are read for the last time,
        // so that those of its destructor are among them.
        VPNSquidRouter router(store, runner);
        EXPECT_TRUE(runner.argvs().empty()) << "building the router touches no routing state";
        router.sync();
        ASSERT_TRUE(router.applyRoute());
        EXPECT_TRUE(router.applied());
        EXPECT_EQ(runner.argvs(),
            (std::vector<Argv> {
                addLow, addHigh, addDummy, dns("add", "1.1.1.1"), dns("add", "9.9.9.9"), addMainRule, addTableRule}));
        EXPECT_EQ(router.getIPSecInterface(), "hxvpn0");
        EXPECT_EQ(router.getRoute(), "10.8.0.2");

        // A server that appears while routes are applied is not deleted with routes it never had.
        connected(store, {"5.5.5.5"});
        router.sync();
        router.removeRoute();
        const auto all = runner.argvs();
        // Applying ran seven commands, two halves, the dummy gateway, two servers and two rules,
        // so the removal starts at index 7.
        EXPECT_EQ(std::vector<Argv>(all.begin() + 7, all.end()),
            (std::vector<Argv> {
                delLow, delHigh, delDummy, dns("del", "1.1.1.1"), dns("del", "9.9.9.9"), delMainRule, delTableRule}));
        EXPECT_FALSE(router.applied());
        router.removeRoute();
        EXPECT_EQ(runner.argvs().size(), all.size()) << "removing twice runs nothing";

        // Applied again, then destroyed: the destructor removes routes and rules.
        router.sync();
        ASSERT_TRUE(router.applyRoute());
    }
    const auto all = runner.argvs();
    ASSERT_GE(all.size(), 2u);
    // The rules are deleted after the routes, so they are the last two commands whatever servers
    // the latest sync brought in.
    EXPECT_EQ(all[all.size() - 2], delMainRule);
    EXPECT_EQ(all.back(), delTableRule);
}

TEST_F(VPNRouter, FailedReadsKeepWhatWasRead)
{
    VPNSquidRouter router(store, runner);
    router.sync();
    EXPECT_TRUE(log.contains("Failed to get system config for \"State:/Network/Global/IPv4\""));
    EXPECT_FALSE(log.contains("State:/Network/Global/DNS")) << "no DNS read after a failed IPv4 read";

    // Without servers the DNS read fails, but only after interface and router were stored, and
    // these must stay.
    connected(store, {});
    router.sync();
    EXPECT_TRUE(log.contains("Failed to get system config for \"State:/Network/Global/DNS\""));
    EXPECT_EQ(router.getIPSecInterface(), "hxvpn0");
    EXPECT_EQ(router.getRoute(), "10.8.0.2");

    // A later state without a router or service leaves the stored values.
    store.entries["State:/Network/Global/IPv4"] = {{"PrimaryInterface", "eth0"}};
    router.sync();
    EXPECT_EQ(router.getIPSecInterface(), "eth0");
    EXPECT_EQ(router.getRoute(), "10.8.0.2");
    EXPECT_TRUE(log.contains("CFDataRef with key:(Router) is nullptr"));
}

// No excluded routes is the state of a network without a tunnel, read at every change: no
// error, while a missing entry the state must hold still is one.
TEST_F(VPNRouter, AStateWithoutExcludedRoutesIsNoError)
{
    // The missing key is logged at debug level only, so the logger has to let that level through
    // for the line to be seen.
    log4cplus::Logger::getInstance("VPN").setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    connected(store, {"10.8.0.1"});
    store.entries["State:/Network/Service/hxvpn0/IPv4"] = json::object();
    // The service stays in the entry, so sync still gets as far as the excluded routes. The router
    // taken out is the contrast: its absence must be logged as an error.
    store.entries["State:/Network/Global/IPv4"].erase("Router");
    VPNSquidRouter router(store, runner);
    router.sync();
    EXPECT_TRUE(log.contains("DEBUG CFDataRef with key:(ExcludedRoutes) is nullptr"));
    EXPECT_FALSE(log.contains("ERROR CFDataRef with key:(ExcludedRoutes)"));
    EXPECT_TRUE(log.contains("ERROR CFDataRef with key:(Router) is nullptr"));
}

TEST_F(VPNRouter, ActiveVPNIsAnIpsecPrimaryInterface)
{
    const std::vector<std::pair<std::string, bool>> rows
        = {{"ipsec0", true}, {"ipsec", true}, {"en0", false}, {"", false}, {"hxvpn0", false}};
    for (const auto& [interface, active] : rows) {
        // sync keeps old values when a read finds nothing, so each row gets its own store and
        // router.
        MemoryStore state;
        state.entries["State:/Network/Global/IPv4"] = {{"PrimaryInterface", interface}};
        VPNSquidRouter router(state, runner);
        router.sync();
        EXPECT_EQ(router.isActiveVPN(), active) << interface;
    }
}

} // namespace
