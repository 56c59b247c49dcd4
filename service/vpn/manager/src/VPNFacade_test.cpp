// The facade over canned worker replies, then over the real worker with the real watchdog
// launching hx_vpnctl as the daemon.

#include "Tivor/VPNManager/VPNManager.h"

#include "Tivor/Base/Logger.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/VPN/MessageIDs.h"
#include "Tivor/VPNManager/VPNWatchdog.h"
#include "VPNTestDoubles.h"
#include "hx/test/LogCapture.h"

#include <Poco/AutoPtr.h>
#include <Poco/NotificationCenter.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using namespace Tivor::VPN;
using hx::test::eventually;
using Tivor::AutoDiagnostics;
using Tivor::ModuleStatus;
namespace Keys = Tivor::Configuration;

// One facade operation, its outcome written as text.
using Operation = std::function<std::string(VPNManager&)>;

// The starting value 99 lies outside both accepted ranges, so the text shows which outputs were
// written. A reply with real state 4 and user state 3 gives "false 4/99": the first was stored
// before the second was refused.
std::string getState(VPNManager& vpn)
{
    uint32_t real = 99;
    uint32_t user = 99;
    const bool ok = vpn.getState(real, user);
    return std::string(ok ? "true" : "false") + " " + std::to_string(real) + "/" + std::to_string(user);
}

// The list starts with one entry, so "[old]" in the text means the call left the list alone. The
// brackets make a leading blank in a country visible.
std::string getCountries(VPNManager& vpn)
{
    std::vector<std::string> list = {"old"};
    const bool ok = vpn.getCoutries(list);
    std::string text = ok ? "true" : "false";
    for (const auto& country : list)
        text += " [" + country + "]";
    return text;
}

// Both numbers start at 7, which tells an untouched output ("false 7/7") from a used amount that
// was set to zero ("true 0/100").
std::string getTraffic(VPNManager& vpn)
{
    int64_t used = 7;
    int64_t limit = 7;
    const bool ok = vpn.getTraffic(used, limit);
    return std::string(ok ? "true" : "false") + " " + std::to_string(used) + "/" + std::to_string(limit);
}

// Adapts the calls whose only argument is the error text, login and disconnect. The member pointer
// is copied into the lambda, so the Operation stays usable after this function returns.
// "unchanged" in the outcome means that the call never wrote the error.
Operation withError(bool (VPNManager::*call)(std::string&))
{
    return [call](VPNManager& vpn) {
        std::string error = "unchanged";
        const bool ok = (vpn.*call)(error);
        return std::string(ok ? "true " : "false ") + error;
    };
}

// connect also takes a country, so it doesn't fit withError. The empty country is passed on as it
// is, and the table test checks the request for it.
std::string connectAny(VPNManager& vpn)
{
    std::string error = "unchanged";
    const bool ok = vpn.connect("", error);
    return std::string(ok ? "true " : "false ") + error;
}

// "unchanged" survives when the reply has no Country entry or the send fails.
std::string getCountry(VPNManager& vpn)
{
    std::string country = "unchanged";
    const bool ok = vpn.getCountry(country);
    return std::string(ok ? "true " : "false ") + country;
}

// Gives the tests a real AutoDiagnostics over the fixture's configuration, and two URL protection
// callbacks whose answers each test sets through flags.
class VPNFacade : public hx::test::VPNFixture {
protected:
    void SetUp() override
    {
        VPNFixture::SetUp();
        diagnostics = std::make_unique<AutoDiagnostics>(*configuration, Tivor::Logger::instance());
    }
    // The callbacks capture the fixture and read the flags on each call, so a test may change a
    // flag after the facade is built. A facade made from these services must not outlive the
    // fixture.
    VPNManager::Services services()
    {
        return {*configuration, *diagnostics,
            [this](ModuleStatus& status) {
                status.status = filteringWorks;
                return true;
            },
            [this](ModuleStatus& status) {
                status.status = protectionWorks;
                return true;
            }};
    }
    std::unique_ptr<AutoDiagnostics> diagnostics;
    std::atomic<bool> filteringWorks {true};
    std::atomic<bool> protectionWorks {true};
    // "VPN" is the name of the logger that the facade writes to.
    hx::test::LogCapture log {"VPN"};
};

// Runs each operation against one canned reply and compares the returned flag and the outputs as
// one text. It also checks that exactly one message with the expected id was sent, and for some
// rows what was logged.
TEST_F(VPNFacade, RepliesAreReadAsTheHandlersNeedThem)
{
    struct Row {
        const char* name;
        int32_t message;
        Operation operation;
        // nullopt: the send fails.
        std::optional<Message> reply;
        // The flag first, then the outputs in the form that the row's operation writes them.
        std::string outcome;
        // nullptr: the log is not checked for this row.
        const char* logged;
    };
    // The state rows sit on the edges of the ranges: 7 and 2 are the highest real and user state
    // accepted, 8 and 3 the first ones refused. The traffic rows show that the limit is required
    // while a missing or unreadable used amount counts as 0. For login, connect and disconnect any
    // entry in the reply is a refusal, and CONNECTION_ERROR stands in when there is no "error"
    // entry.
    const std::vector<Row> rows = {
        {"state out of range", GetStateMessage, getState, Message {{"realState", "8"}, {"userState", "2"}},
            "false 99/99", "Invalid real state received 8"},
        {"state in range", GetStateMessage, getState, Message {{"realState", "7"}, {"userState", "2"}}, "true 7/2",
            "GetState request realState: 7 userState: 2"},
        {"user state out of range", GetStateMessage, getState, Message {{"realState", "4"}, {"userState", "3"}},
            "false 4/99", "Invalid user state received 3"},
        {"state without user state", GetStateMessage, getState, Message {{"realState", "4"}}, "false 99/99",
            "Failed to get VPN state"},
        {"state send fails", GetStateMessage, getState, std::nullopt, "false 99/99", "Failed to get VPN State"},
        {"countries keep blanks", GetCountriesMessage, getCountries, Message {{"CountriesList", " de,fr"}},
            "true [ de] [fr]", nullptr},
        {"countries drop empty pieces", GetCountriesMessage, getCountries, Message {{"CountriesList", ",,de,,fr,"}},
            "true [de] [fr]", nullptr},
        {"empty countries leave the list", GetCountriesMessage, getCountries, Message {{"CountriesList", ""}},
            "true [old]", nullptr},
        {"no countries list", GetCountriesMessage, getCountries, Message {}, "false [old]",
            "Failed to get VPN countries list"},
        {"countries send fails", GetCountriesMessage, getCountries, std::nullopt, "false [old]",
            "Failed to get VPN countries list"},
        {"traffic", GetTrafficMessage, getTraffic, Message {{"limit", "100"}, {"trafficUsed", "85"}}, "true 85/100",
            nullptr},
        {"traffic without used", GetTrafficMessage, getTraffic, Message {{"limit", "100"}}, "true 0/100", nullptr},
        {"traffic with bad used", GetTrafficMessage, getTraffic, Message {{"limit", "100"}, {"trafficUsed", "x"}},
            "true 0/100", nullptr},
        {"traffic without limit", GetTrafficMessage, getTraffic, Message {{"trafficUsed", "85"}}, "false 7/7",
            "Failed to get VPN traffic stats"},
        {"traffic with bad limit", GetTrafficMessage, getTraffic, Message {{"limit", "1e3"}}, "false 7/7",
            "Failed to get VPN traffic stats"},
        {"traffic send fails", GetTrafficMessage, getTraffic, std::nullopt, "false 7/7",
            "Failed to get VPN traffic stats"},
        {"login taken", LoginMessage, withError(&VPNManager::login), Message {}, "true unchanged", nullptr},
        {"login refused", LoginMessage, withError(&VPNManager::login), Message {{"error", "AUTHENTICATION_ERROR"}},
            "false AUTHENTICATION_ERROR", nullptr},
        {"login send fails", LoginMessage, withError(&VPNManager::login), std::nullopt, "false unchanged",
            "Failed to start VPN login"},
        {"connect refused with text", ConnectMessage, connectAny, Message {{"error", "AUTHENTICATION_ERROR"}},
            "false AUTHENTICATION_ERROR", "connect request, country: "},
        {"connect refused without text", ConnectMessage, connectAny, Message {{"other", "x"}}, "false CONNECTION_ERROR",
            nullptr},
        {"connect taken", ConnectMessage, connectAny, Message {}, "true unchanged", nullptr},
        {"connect send fails", ConnectMessage, connectAny, std::nullopt, "false unchanged",
            "Failed to start VPN connect"},
        {"disconnect refused", DisconnectMessage, withError(&VPNManager::disconnect), Message {{"x", "y"}},
            "false CONNECTION_ERROR", nullptr},
        {"disconnect send fails", DisconnectMessage, withError(&VPNManager::disconnect), std::nullopt,
            "false unchanged", "Failed to start VPN disconnect"},
        {"country", GetCountryMessage, getCountry, Message {{"Country", "de"}}, "true de", nullptr},
        {"no country", GetCountryMessage, getCountry, Message {}, "false unchanged", "Failed to get country"},
        {"country send fails", GetCountryMessage, getCountry, std::nullopt, "false unchanged", "Failed to get country"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<int32_t, Message>> sent;
        // A new facade for each row, so no row depends on the one before. The lambda refers to
        // sent and row, which both outlive vpn within the iteration. It records the request before
        // it decides whether the send succeeds, so failed sends are counted too.
        VPNManager vpn(services(), collaborators(), [&](int32_t id, const Message& request, Message& reply) {
            sent.emplace_back(id, request);
            if (row.reply)
                reply = *row.reply;
            return row.reply.has_value();
        });
        // Cleared after construction, so that only lines from this row's operation can match.
        log.clear();
        EXPECT_EQ(row.operation(vpn), row.outcome);
        // An assertion that stops the test, because sent[0] is read next.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, row.message);
        // An empty country still travels as a "country" entry with an empty value, it is not left
        // out.
        if (row.message == ConnectMessage) {
            EXPECT_EQ(sent[0].second, (Message {{"country", ""}}));
        }
        if (row.logged != nullptr) {
            EXPECT_TRUE(log.contains(row.logged)) << row.logged;
        }
    }
}

// initialize is not called here; the handlers are called directly. onConfigChanged checks the
// initialized flag itself and drops the key, while onSTSNtf and onConnectEvent have no such check
// and send at once. For those two the limit lies in the observers, which are registered by
// initialize; the daemon test below covers that.
TEST_F(VPNFacade, OneWayMessagesOnlyWhileInitialized)
{
    std::vector<std::pair<int32_t, Message>> sent;
    VPNManager vpn(services(), collaborators(), [&](int32_t id, const Message& request, Message&) {
        sent.emplace_back(id, request);
        return true;
    });
    vpn.onConfigChanged(Keys::interception_network_enable);
    EXPECT_TRUE(log.contains("Skipping request because VPN is not initialized"));
    // The handler takes over the reference of the new notification and releases it on return, so
    // nothing is deleted here. An offline event is logged but not sent.
    vpn.onConnectEvent(new Tivor::NtfConnectionEvent(Tivor::ServiceAPI::NETWORK_STATUS_OFFLINE));
    EXPECT_TRUE(log.contains("Autodiagnostic connection event, new state 2"));
    // A key the facade doesn't act on: neither a message nor a start or stop follows.
    vpn.onConfigChanged("some.other.key");
    EXPECT_TRUE(sent.empty());
    vpn.onSTSNtf(new Tivor::NtfSTSRequestComplete(5));
    vpn.onConnectEvent(new Tivor::NtfConnectionEvent(Tivor::ServiceAPI::NETWORK_STATUS_ONLINE));
    // Compares content and order. The return code 5 arrives as the text "5", and the online event
    // carries no data.
    EXPECT_EQ(sent,
        (std::vector<std::pair<int32_t, Message>> {
            {STSNotifMessage, {{"return_code", "5"}}}, {NetworkConnectedMessage, {}}}));
}

// Asks for the status through AutoDiagnostics under the name that the constructor registers, so
// the registration is tested along with the calculation.
TEST_F(VPNFacade, StatusFollowsTheDaemonAndTheEnabledURLProtections)
{
    // A supervisor whose running state the row decides, with no process behind it.
    struct Supervisor : hx::test::FakeSupervisor {
        bool isRunning() override { return running; }
        std::atomic<bool> running {false};
    };
    struct Row {
        bool daemon, filtering, filteringWorks, malware, malwareWorks, working;
    };
    // A protection counts only while its setting is on: the first row works although both
    // protections report failure, as both are off. The second fails on the daemon alone, the
    // fourth on filtering alone. The last has everything on and running except malware protection,
    // which is enough to fail.
    const std::vector<Row> rows = {
        {true, false, false, false, false, true},
        {false, false, true, false, true, false},
        {true, true, true, true, true, true},
        {true, true, false, false, true, false},
        {true, false, false, true, false, false},
        {true, true, true, true, false, false},
    };
    for (const Row& row : rows) {
        Supervisor daemon;
        daemon.running = row.daemon;
        setBool(Keys::protection_url_filtering_enable, row.filtering);
        setBool(Keys::protection_url_malware_enable, row.malware);
        filteringWorks = row.filteringWorks;
        protectionWorks = row.malwareWorks;
        auto parts = collaborators();
        // The fixture's collaborators, with only the supervisor exchanged for this row's.
        VPNCollaborators worker {parts.configuration, daemon, parts.router, parts.proxy, parts.tokenService,
            parts.startOfflineMode, parts.runDir, parts.daemonChannel};
        VPNManager vpn(services(), worker);
        ModuleStatus status;
        // A text of its own shows that a working module keeps the message it was given, while a
        // failing one replaces it.
        status.message = "as given";
        ASSERT_TRUE(diagnostics->getModuleStatus("VPNModule", status));
        EXPECT_EQ(status.status, row.working);
        EXPECT_EQ(status.message, row.working ? "as given" : "VPN functionality has improper state.");
        EXPECT_EQ(status.error, row.working ? 0 : 0x40000004);
    }
}

// The real worker, with the real watchdog launching hx_vpnctl as the daemon.
class VPNFacadeWithDaemon : public VPNFacade {
protected:
    // Builds the chain from the inside out: the script and the program file, then the watchdog
    // that launches the program, then the facade that uses the watchdog as its supervisor.
    void SetUp() override
    {
        VPNFacade::SetUp();
        app = std::make_unique<hx::test::TempDir>();
        hx::test::makeFolders(*app / "bin");
        setenv("APP_DATAPATH", dir.path().c_str(), 1);
        // Tells the fake daemon where to log, what to greet with, and to answer request 0 with a
        // notification of id 4 that reports "Disconnected". requests() reads the same log file
        // back.
        nlohmann::json script = {{"log", dir / "fake.log"}, {"greeting", "undefined"},
            {"requests", {{"0", {{"notifications", {{{"id", 4}, {"data", {{"NewState", "Disconnected"}}}}}}}}}}};
        hx::test::writeFile(dir / "fake_tunneld.json", script.dump());
        // exec replaces the shell with hx_vpnctl, so the process that the watchdog started is the
        // daemon itself and not a shell waiting for it. Mode 0700 is needed for the file to be
        // launched.
        hx::test::writeFile(*app / "bin/Tunneld",
            "#!/bin/sh\nexec " + hx::test::programPath("hx_vpnctl") + " play " + (dir / "fake_tunneld.json") + "\n",
            0700);
        VPNWatchdog::Settings settings;
        settings.program = *app / "bin/Tunneld";
        settings.runDir = dir / "run";
        watchdog = std::make_unique<VPNWatchdog>(settings);
        auto parts = collaborators();
        VPNCollaborators worker {parts.configuration, *watchdog, parts.router, parts.proxy, parts.tokenService,
            parts.startOfflineMode, parts.runDir, nullptr};
        // With nullptr for the send function the facade installs its own, which goes to the
        // worker's sendMessage. The factor 0.2 is handed on to the worker.
        vpn = std::make_unique<VPNManager>(services(), worker, nullptr, 0.2);
    }
    // The facade goes before the watchdog, because the worker and getStatus use the watchdog as
    // their supervisor. terminate does nothing if the test has already stopped the module.
    void TearDown() override
    {
        vpn->terminate();
        vpn.reset();
        watchdog.reset();
    }
    // Returns the ids of the logged requests in the order of the file, one JSON object per line; a
    // line without an id gives -1.
    std::vector<int> requests() const
    {
        std::vector<int> ids;
        std::istringstream lines(hx::test::readFile(dir / "fake.log"));
        std::string line;
        while (std::getline(lines, line))
            ids.push_back(nlohmann::json::parse(line).value("id", -1));
        return ids;
    }
    // Polls, because getState fails or reports another state until the worker and the daemon have
    // got that far. The user state is not compared.
    bool reachesState(uint32_t state)
    {
        return eventually([&] {
            uint32_t real = 0;
            uint32_t user = 0;
            return vpn->getState(real, user) && real == state;
        });
    }
    std::unique_ptr<hx::test::TempDir> app;
    // Declared before vpn, so that default destruction also removes the facade first.
    std::unique_ptr<VPNWatchdog> watchdog;
    std::unique_ptr<VPNManager> vpn;
};

// Drives the module through its setting alone once it runs: off must stop worker and daemon, on
// must bring both back without a direct call of initialize.
TEST_F(VPNFacadeWithDaemon, SettingSwitchStopsAndStartsTheModule)
{
    ASSERT_TRUE(vpn->initialize());
    EXPECT_FALSE(vpn->initialize()) << "a second initialize changes nothing";
    ASSERT_TRUE(reachesState(1));
    ASSERT_TRUE(watchdog->isRunning());

    // The checks that follow do not wait, so they rely on the change handler having finished
    // terminate by the time setBool returns.
    setBool(Keys::module_vpn_enable, false);
    EXPECT_TRUE(log.contains("vpn status: disabled"));
    EXPECT_TRUE(log.contains("Terminating VPNManager"));
    EXPECT_FALSE(vpn->isInitialized());
    EXPECT_FALSE(watchdog->isRunning());
    const auto ids = requests();
    // Guards the iterator arithmetic below: with fewer than two entries, end() - 2 would lie
    // before the beginning.
    ASSERT_GE(ids.size(), 2u);
    // Only the last two requests are compared, as the number of earlier ones is not fixed. The
    // order matters: disconnect first, then terminate.
    EXPECT_EQ(
        std::vector<int>(ids.end() - 2, ids.end()), (std::vector<int> {DaemonDisconnectRequest, DaemonVPNTerminate}));
    uint32_t real = 0;
    uint32_t user = 0;
    EXPECT_FALSE(vpn->getState(real, user)) << "no worker thread answers while stopped";

    // Lines from the first start would otherwise satisfy the checks for the second.
    log.clear();
    setBool(Keys::module_vpn_enable, true);
    EXPECT_TRUE(log.contains("Initializing VPNManager"));
    EXPECT_TRUE(vpn->isInitialized());
    // Waits, because the launch of the daemon may still be under way when setBool returns.
    EXPECT_TRUE(log.waitFor("Tunneld started with PID"));
    EXPECT_TRUE(reachesState(1));
}

// terminate returns early unless the module is initialized. Of the three calls here only the
// middle one does any work, which is why both log lines must appear exactly once.
TEST_F(VPNFacadeWithDaemon, TerminateWithoutInitializeDoesNothing)
{
    vpn->terminate();
    EXPECT_FALSE(log.contains("Terminating VPNManager thread"));
    ASSERT_TRUE(vpn->initialize());
    vpn->terminate();
    vpn->terminate();
    EXPECT_EQ(log.count("Terminating VPNManager thread"), 1u);
    EXPECT_EQ(log.count("Tunneld stopped"), 1u);
}

// The facade listens to the configuration from its construction on, not from initialize. So after
// a refused initialize, switching the setting on is enough to start the module.
TEST_F(VPNFacadeWithDaemon, DisabledModuleDoesNotStart)
{
    setBool(Keys::module_vpn_enable, false);
    EXPECT_FALSE(vpn->initialize());
    EXPECT_TRUE(log.contains("Skip initializing VPNManager, VPN is disabled"));
    EXPECT_FALSE(log.contains("Starting Tunneld"));
    setBool(Keys::module_vpn_enable, true);
    EXPECT_TRUE(vpn->isInitialized());
    EXPECT_TRUE(log.waitFor("Tunneld started with PID"));
}

TEST_F(VPNFacadeWithDaemon, NotificationsReachTheWorkerOnlyWhileInitialized)
{
    // Before initialize, the observers are not registered: nothing is logged for a post.
    Poco::NotificationCenter::defaultCenter().postNotification(
        new Tivor::NtfConnectionEvent(Tivor::ServiceAPI::NETWORK_STATUS_ONLINE));
    EXPECT_FALSE(log.contains("Autodiagnostic connection event"));

    ASSERT_TRUE(vpn->initialize());
    ASSERT_TRUE(reachesState(1));
    // Taken as a baseline because a restart may have been logged during start-up; the check below
    // asks for an increase, not for a fixed count.
    const auto restarts = log.count("Restarting Tunneld");
    Poco::NotificationCenter::defaultCenter().postNotification(
        new Tivor::NtfConnectionEvent(Tivor::ServiceAPI::NETWORK_STATUS_ONLINE));
    EXPECT_TRUE(log.waitFor("Autodiagnostic connection event, new state 1"));
    // A network that came back restarts the daemon while not connected.
    EXPECT_TRUE(eventually([&] { return log.count("Restarting Tunneld") > restarts; }));

    Poco::NotificationCenter::defaultCenter().postNotification(new Tivor::NtfSTSRequestComplete(0));
    // This line is logged by the facade's handler on entry. The one awaited next is not the
    // facade's own and shows that the message went further, to the worker.
    EXPECT_TRUE(log.waitFor("STS request complete notification received"));
    EXPECT_TRUE(log.waitFor("STS notification received"));

    vpn->terminate();
    // The same notification was logged above, so the log has to be empty before its absence can
    // prove that the observer is gone.
    log.clear();
    Poco::NotificationCenter::defaultCenter().postNotification(new Tivor::NtfSTSRequestComplete(0));
    EXPECT_FALSE(log.contains("STS request complete notification received"));
}

} // namespace
