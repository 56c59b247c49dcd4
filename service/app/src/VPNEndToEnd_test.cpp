// hx_service with its VPN module end to end: a temporary installation whose bin/Tunneld plays
// the daemon from a script (hx_vpnctl play), hx_api_probe as the client. Every case runs in
// network and mount namespaces of its own, so no route command reaches the host's tables.

#include "hx/test/Installation.h"
#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <service_api/service_api.pb.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

// Given to both inNamespace and runInNamespaces, so the outer run and the one inside the
// namespaces agree on how the inner one is recognised.
constexpr const char* Marker = "HX_VPN_SERVICE_NETNS";

// Has to be the first statement of a case. Outside the namespaces it runs the same case again
// inside new ones, with a limit of 120 seconds, and returns, so the rest of the body runs only
// inside. The filter is built from the arguments, for example
// "VPNEndToEnd.AKilledDaemonIsStartedAgain", so they must match the names given to TEST_F.
#define HX_IN_NAMESPACE(Suite, Name)                                                                                   \
    if (!hx::test::inNamespace(Marker))                                                                                \
        return hx::test::runInNamespaces({"--net", "--mount"}, #Suite "." #Name, Marker, std::chrono::seconds(120));

// JSON members without enclosing braces, so a case can append its own after a comma. They switch
// off URL filtering and its malware check.
const std::string Switches = R"("protection": {"url": {"filtering": {"enable": {"user_value": false, "attrs": 3}},)"
                             R"( "malware": {"enable": {"user_value": false, "attrs": 3}}}})";

// A case writes the fake daemon's script, starts the service and talks to it through the probe.
// The service launches bin/Tunneld, which plays the script and records what it receives in
// fake.log. The cases then compare three views: the probe's answers, the service log and the
// recorded requests.
class VPNEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The outer run only launches the inner one, so it needs no installation; TearDown makes
        // the same check.
        if (!inNamespace(Marker))
            return;
        // A new network namespace starts with its loopback interface down.
        bringLoopbackUp();
        laydownInstallation();
    }
    void TearDown() override
    {
        if (!inNamespace(Marker))
            return;
        // A stopped service ends its daemon; only a service that does not stop is killed.
        if (service) {
            // Reached when a case left the service running or failed half-way. Cases that stop it
            // themselves reset the pointer, so it is not signalled a second time.
            service->sendSignal(SIGTERM);
            service->wait(30s);
        }
        if (::testing::Test::HasFailure())
            std::cerr << installation.log();
    }

    // <app>: the build folder's entries, with a bin/ of its own that holds the daemon's script.
    void laydownInstallation()
    {
        namespace fs = std::filesystem;
        const fs::path build = HX_BINARY_DIR;
        for (const auto& entry : fs::directory_iterator(build))
            if (entry.path().filename() != "bin")
                fs::create_directory_symlink(entry.path(), fs::path(app.path()) / entry.path().filename());
        fs::create_directory(app / "bin");
        // The build's own Tunneld is left out: the script below takes its place, and writing
        // through a link to it would overwrite the build's program.
        for (const auto& entry : fs::directory_iterator(build / "bin"))
            if (entry.path().filename() != "Tunneld")
                fs::create_symlink(entry.path(), fs::path(app / "bin") / entry.path().filename());
        // exec replaces the shell, so the pid the service logs belongs to the fake daemon itself,
        // and a signal to that pid hits it directly. The script path is fixed here, but the file
        // is written later by script().
        writeFile(app / "bin/Tunneld",
            "#!/bin/sh\nexec " + programPath("hx_vpnctl") + " play " + installation.path("fake_tunneld.json") + "\n",
            0755);
    }

    // Takes a copy, so the log path can be added without changing the shared Configured. Call it
    // before start(), since the daemon may be launched as soon as the service runs.
    void script(nlohmann::json fake)
    {
        fake["log"] = installation.path("fake.log");
        writeFile(installation.path("fake_tunneld.json"), fake.dump(), 0644);
    }

    // The members argument replaces the default, so a case with settings of its own passes
    // Switches plus its additions. A failed ASSERT leaves only this function, which is why callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    void start(const std::vector<std::string>& extra = {}, const std::string& members = Switches)
    {
        installation.configure("all:0", members);
        std::vector<std::string> switches = {"-n", "-s", "-f", "-cm", "-pd"};
        switches.insert(switches.end(), extra.begin(), extra.end());
        service = installation.startWithApi({"/usr/bin/env", "APP_PATH=" + app.path()}, switches);
        ASSERT_TRUE(service);
    }

    // Joins both output streams, so callers can search for "result=" and "error=" without knowing
    // which stream carries them.
    std::string call(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all = {"call"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ChildResult result = installation.probe(all, 20s);
        return result.out + result.err;
    }
    // Repeats the whole call until the text appears, so the request may reach the service several
    // times. Use call() where a repetition would change the outcome.
    bool answers(const std::vector<std::string>& arguments, const std::string& text)
    {
        return eventually([&] { return call(arguments).find(text) != std::string::npos; }, 20s);
    }

    // The request ids the fake daemon received, in order.
    std::vector<int> requests() const
    {
        // A log that does not exist yet counts as no requests. The log holds one JSON object per
        // line, and a line without an id is listed as -1.
        std::vector<int> ids;
        std::istringstream lines(
            fileExists(installation.path("fake.log")) ? readFile(installation.path("fake.log")) : "");
        for (std::string line; std::getline(lines, line);)
            ids.push_back(nlohmann::json::parse(line).value("id", -1));
        return ids;
    }
    bool logHas(const std::string& text)
    {
        return waitForTextInFile(installation.path("log/hx_service.log"), text, 20s);
    }
    bool endsWith(const std::vector<int>& tail)
    {
        return eventually([&] {
            const auto ids = requests();
            // The size check comes first because subtracting a longer tail from the end would
            // point before the beginning. With ids 0, 5, 6, 4, 9 and the tail 4, 9 the comparison
            // starts at the fourth id.
            return ids.size() >= tail.size() && std::equal(tail.begin(), tail.end(), ids.end() - tail.size());
        });
    }

    // How often the log holds the text.
    size_t count(const std::string& text) const
    {
        const std::string log = installation.log();
        size_t found = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++found;
        return found;
    }
    // The pid of the n-th daemon the service started.
    int daemonPid(size_t n)
    {
        // n counts from 1. The search starts at 0 and then just after the previous match, so after
        // n rounds it stands on the n-th start message; atoi reads the digits that follow and
        // stops at the first other character. Returns -1 if that many starts do not appear in
        // time.
        const std::string started = "Tunneld started with PID ";
        if (!eventually([&] { return count(started) >= n; }, 20s))
            return -1;
        const std::string log = installation.log();
        size_t at = std::string::npos;
        for (size_t i = 0; i < n; ++i)
            at = log.find(started, at == std::string::npos ? 0 : at + 1);
        return std::atoi(log.c_str() + at + started.size());
    }
    // The result bytes of a call that answers one.
    std::string result(const std::vector<std::string>& arguments)
    {
        const std::string out = call(arguments);
        const auto at = out.find("result=");
        if (at == std::string::npos)
            return {};
        // The 7 skips "result=". For "result=0801" and a newline, the length comes to 4 and two
        // bytes are returned. Without a newline the length is huge and substr cuts it at the end
        // of the text.
        return fromHex(out.substr(at + 7, out.find('\n', at) - at - 7));
    }
    static bool gone(int pid)
    {
        // A process that has ended but has not been waited for still has its /proc entry, so this
        // also requires that the daemon was reaped.
        return eventually([pid] { return !fileExists("/proc/" + std::to_string(pid) + "/stat"); });
    }

    // The service is declared last and so destroyed first, while the folders it runs from still
    // exist.
    Installation installation;
    TempDir app;
    std::unique_ptr<ChildProcess> service;
};

// The answers are keyed by request id: 0 brings a "Disconnected" notification, 5 a country list
// with empty entries, and 6 the traffic figures. Ids without an entry, such as 4 and 9, have no
// scripted answer.
const nlohmann::json Configured = {{"greeting", "undefined"},
    {"requests",
        {{"0", {{"notifications", {{{"id", 4}, {"data", {{"NewState", "Disconnected"}}}}}}}},
            {"5", {{"reply", {{"CountriesList", ",,de,,fr,"}}}}},
            {"6", {{"reply", {{"limit", "100"}, {"trafficUsed", "85"}}}}}}}};

TEST_F(VPNEndToEnd, StartsTheDaemonAnswersAndStopsIt)
{
    HX_IN_NAMESPACE(VPNEndToEnd, StartsTheDaemonAnswersAndStopsIt);
    script(Configured);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(logHas("INFO  [      main] Initializing VPNManager"));
    EXPECT_TRUE(logHas("Starting Tunneld at (" + app.path() + "/bin/Tunneld)"));
    const int pid = daemonPid(1);
    ASSERT_GT(pid, 0);
    // The daemon is one of the service's trusted processes.
    EXPECT_TRUE(eventually(
        [&] {
            Tivor::ServiceAPI::MsgArgsPIDsList pids;
            if (!pids.ParseFromString(result({"Diagnostic", "getPIDsList"})))
                return false;
            return std::find(pids.pidslist().begin(), pids.pidslist().end(), static_cast<uint32_t>(pid))
                != pids.pidslist().end();
        },
        20s));
    EXPECT_TRUE(eventually([&] { return !requests().empty() && requests().front() == 0; }));
    EXPECT_TRUE(answers({"VPN", "getState"}, "result=0801"));

    // The scripted list ",,de,,fr," has empty entries between its commas; just the two countries
    // may come back.
    EXPECT_TRUE(answers({"VPN", "getCountries"}, "result=0a040a0264650a040a026672"));
    // The scripted strings come back as numbers: 85 used is hex 55 and the limit of 100 is hex 64.
    EXPECT_TRUE(answers({"VPN", "getTrafficStats"}, "result=08551064"));
    EXPECT_TRUE(answers({"VPN", "getCountry"}, "error=Failed to get country"));
    // Refusals in state 1.
    EXPECT_TRUE(answers({"VPN", "connect", "--data", "0a00"}, "error=CONNECTION_ERROR"));

    // Stopped here and not in TearDown, because the exit code and the last requests are part of
    // what is checked.
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(30s);
    service.reset();
    EXPECT_TRUE(ended.exited && ended.exitCode == 0);
    EXPECT_TRUE(logHas("Stopping VPNManager"));
    // An orderly stop ends with requests 4 and 9 to the daemon, in that order, with nothing after
    // them.
    EXPECT_TRUE(endsWith({4, 9}));
    EXPECT_TRUE(logHas("Tunneld stopped"));
}

// "module.vpn.enable" as the Configuration route sets it.
std::string vpnSwitch(bool on)
{
    const std::string key = "module.vpn.enable";
    // Builds the protobuf message by hand: 0x12 is field 2 with a length, 0x18 is field 3 as a
    // number. The key has 17 characters, and the single length byte holds for keys of up to 127.
    // The last byte is added as a char because a zero in a string literal would end the string and
    // be lost.
    return toHex(std::string("\x12") + static_cast<char>(key.size()) + key + "\x18" + (on ? '\x01' : '\x00'));
}

TEST_F(VPNEndToEnd, TheSettingStopsAndStartsTheModule)
{
    HX_IN_NAMESPACE(VPNEndToEnd, TheSettingStopsAndStartsTheModule);
    script(Configured);
    ASSERT_NO_FATAL_FAILURE(
        start({}, Switches + R"(, "module": {"vpn": {"enable": {"user_value": true, "attrs": 3}}})"));
    const int first = daemonPid(1);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(answers({"VPN", "getState"}, "result=0801"));

    // Sent once through call(); any "result=" means the setting was accepted, and the log lines
    // below show its effect.
    EXPECT_NE(call({"Configuration", "setBool", "--data", vpnSwitch(false)}).find("result="), std::string::npos);
    EXPECT_TRUE(logHas("vpn status: disabled"));
    EXPECT_TRUE(logHas("Terminating VPNManager"));
    EXPECT_TRUE(endsWith({4, 9}));
    EXPECT_TRUE(gone(first));

    call({"Configuration", "setBool", "--data", vpnSwitch(true)});
    // The first start already left this line in the log, so waiting for the text alone would
    // succeed at once; it takes a second occurrence to prove the restart.
    EXPECT_TRUE(eventually([&] { return count("Initializing VPNManager") >= 2; }));
    const int second = daemonPid(2);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
}

TEST_F(VPNEndToEnd, AKilledDaemonIsStartedAgain)
{
    HX_IN_NAMESPACE(VPNEndToEnd, AKilledDaemonIsStartedAgain);
    script(Configured);
    ASSERT_NO_FATAL_FAILURE(start());
    const int first = daemonPid(1);
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    // The code is the negated signal number, and SIGKILL is 9.
    EXPECT_TRUE(logHas("Tunneld exited with code = -9"));
    // Waits for a second start message, which is the proof that the service launched a replacement
    // without being asked.
    const int second = daemonPid(2);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(30s);
    service.reset();
    EXPECT_TRUE(ended.exited && ended.exitCode == 0);
    EXPECT_TRUE(gone(second)) << "no Tunneld is left";
}

TEST_F(VPNEndToEnd, WithoutVPNTheRoutesAnswerTheirErrors)
{
    HX_IN_NAMESPACE(VPNEndToEnd, WithoutVPNTheRoutesAnswerTheirErrors);
    script(Configured);
    // The extra "-e" is what sets this run apart: the script and the settings are the same as in
    // the first case.
    ASSERT_NO_FATAL_FAILURE(start({"-e"}));
    EXPECT_TRUE(logHas("VPNManager is not allocated"));
    EXPECT_TRUE(answers({"VPN", "getState"}, "error=Failed to get VPN state"));
    EXPECT_TRUE(answers({"VPN", "login"}, "error=CONNECTION_ERROR"));
    EXPECT_FALSE(fileExists(installation.path("fake.log"))) << "no daemon was started";
}

TEST_F(VPNEndToEnd, ADaemonThatCannotConfigureIsGivenUp)
{
    HX_IN_NAMESPACE(VPNEndToEnd, ADaemonThatCannotConfigureIsGivenUp);
    // This daemon plays no requests; it exits with code 30 after 200 ms, on each launch.
    script({{"exit", 30}, {"exitAfterMs", 200}});
    ASSERT_NO_FATAL_FAILURE(start());
    // Awaited before the status is read, because until the third failure the module might still be
    // trying.
    EXPECT_TRUE(logHas("Stop trying to launch Tunneld, daemon configuration failures (3 unsuccessful attempts)"));
    Tivor::ServiceAPI::MsgArgsModuleStatus statuses;
    ASSERT_TRUE(statuses.ParseFromString(result({"Diagnostic", "getModuleStatus"})));
    bool found = false;
    for (const auto& item : statuses.items()) {
        if (item.modulename() != "VPNModule")
            continue;
        // Without this flag a status list that lacks the module would skip the checks in the loop
        // and pass.
        found = true;
        EXPECT_FALSE(item.state());
        EXPECT_EQ(item.errormsg(), "VPN functionality has improper state.");
        EXPECT_EQ(item.statuscode(), 1073741828);
    }
    EXPECT_TRUE(found);
    service->sendSignal(SIGTERM);
    const ChildResult ended = service->wait(30s);
    service.reset();
    EXPECT_TRUE(ended.exited && ended.exitCode == 0);
    // Read after the service has ended, so no further launch can be added and the count of exactly
    // three is final.
    const std::string log = installation.log();
    size_t launches = 0;
    for (auto at = log.find("Starting Tunneld at"); at != std::string::npos;
         at = log.find("Starting Tunneld at", at + 1))
        ++launches;
    EXPECT_EQ(launches, 3u);
}

TEST_F(VPNEndToEnd, LogsInByItselfConnectsAndKeepsTheTokenOutOfTheLog)
{
    HX_IN_NAMESPACE(VPNEndToEnd, LogsInByItselfConnectsAndKeepsTheTokenOutOfTheLog);
    nlohmann::json fake = Configured;
    // Adds to a copy of the common script: request 1, the login, is reported as successful, and
    // request 3, the connect, is answered with the country "de" and then the state "Connected".
    fake["requests"]["1"] = {{"notifications", {{{"id", 1}, {"data", {{"Request", "1"}, {"ErrorCode", "0"}}}}}}};
    fake["requests"]["3"] = {{"notifications",
        {{{"id", 1}, {"data", {{"Request", "3"}, {"ErrorCode", "0"}, {"country", "de"}}}},
            {{"id", 4}, {"data", {{"NewState", "Connected"}}}}}}};
    script(fake);
    ASSERT_NO_FATAL_FAILURE(
        start({}, Switches + R"(, "sts": {"access_token": {"user_value": "tok-9c2e", "attrs": 1}})"));
    // The token service starts with a stored token, so the manager logs in by itself, once.
    const std::string login = R"({"id":1,"data":{"access_token":"tok-9c2e"}})";
    // Reaching this state means the login was already answered, so the daemon's log can be read
    // right away.
    EXPECT_TRUE(answers({"VPN", "getState"}, "result=0804"));
    const std::string received = readFile(installation.path("fake.log"));
    EXPECT_NE(received.find(login), std::string::npos) << received;
    // The first and the last match being at the same place means that the text occurs exactly
    // once.
    EXPECT_EQ(received.find(login), received.rfind(login)) << "one login only";

    // Refused in state 4.
    EXPECT_TRUE(answers({"VPN", "disconnect"}, "error=CONNECTION_ERROR"));

    // A notification is not repeated for late listeners, so the case waits until the filter is set
    // before it connects.
    ChildProcess listener(installation.probeCommand({"--timeout", "30", "listen", "--filter", "NtfVPNStateChanged"}),
        installation.environment());
    ASSERT_TRUE(eventually([&] { return listener.err().find("filter set") != std::string::npos; }, 20s))
        << listener.err();
    // Uses call() and not answers(), which could send the connect twice. The reply carries an id;
    // the outcome follows as a notification.
    const std::string connect = call({"VPN", "connect", "--data", "0a00"});
    EXPECT_NE(connect.find("id="), std::string::npos) << connect;
    EXPECT_EQ(connect.find("error="), std::string::npos) << connect;
    // The request named no country, and the daemon is asked for "any".
    EXPECT_TRUE(eventually([&] {
        return readFile(installation.path("fake.log")).find(R"({"id":3,"data":{"country":"any"}})")
            != std::string::npos;
    }));
    EXPECT_TRUE(eventually([&] { return listener.out().find("data=0807") != std::string::npos; }, 20s))
        << listener.out();
    // The country is the one the daemon reported, "de", and not the "any" that was requested.
    EXPECT_TRUE(answers({"VPN", "getCountry"}, "result=0a026465"));

    // The service is stopped before the log is searched, so that what it writes while shutting
    // down is covered too.
    service->sendSignal(SIGTERM);
    service->wait(30s);
    service.reset();
    EXPECT_EQ(installation.log().find("tok-9c2e"), std::string::npos);
}

} // namespace
