// Tunneld, its Cache and its Logger on a loop of the test's own, over the scripted client and
// a service port that records what the daemon sends.

#include "Tivor/MsgPort/PlistCodec.h"
#include "Tivor/Tunneld/TextForms.h"
#include "Tivor/Tunneld/Tunneld.h"
#include "Tivor/VPN/MessageIDs.h"
#include "Tivor/VpnClientFake/FakeClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>

namespace Tivor::Tunneld {

// Reaches the daemon's fields.
class TunneldPeer {
public:
    // The peer keeps only a reference, so the daemon must outlive it. In the table tests that
    // build a daemon per case, the peer is therefore declared after the Harness.
    explicit TunneldPeer(Tunneld& daemon) : _daemon(daemon) {}
    bool trafficLimited() const { return _daemon.trafficLimited; }
    // A timer counts as running while its handle is non-null, so these two checks rely on stopping
    // a timer also clearing the handle.
    bool countriesTimerRunning() const { return _daemon.countriesCacheTimer.timer != nullptr; }
    bool trafficTimerRunning() const { return _daemon.trafficCacheTimer.timer != nullptr; }
    std::optional<double> ttlCountries() const { return _daemon.ttlCountriesCache; }
    // An empty result means that no timer of this type should run in the current state, which is
    // different from a period of zero.
    std::optional<double> period(VPNTimerType type) const { return _daemon.periodOf(type); }
    // Writes the flag alone. A traffic timer that is already running is not restarted by this,
    // unlike when the plan changes through a fetched answer.
    void setTrafficLimited(bool limited) { _daemon.trafficLimited = limited; }
    void startTrafficTimer() { _daemon.startTimer(VPNTrafficCacheTimer, _daemon.trafficCacheTimer); }
    void startCountriesTimer() { _daemon.startTimer(VPNCountriesCacheTimer, _daemon.countriesCacheTimer); }
    void stopCountriesTimer() { _daemon.stopTimer(_daemon.countriesCacheTimer); }
    Cache& cache() { return *_daemon.cache; }
    Logger& logger() { return *_daemon.logger; }

private:
    Tunneld& _daemon;
};

namespace {

using VpnClient::Error;
using VpnClient::ServerLocation;
using VpnClientFake::FakeClient;
using VpnClientFake::LocationsAnswer;
using VpnClientFake::TrafficAnswer;

// One message as the service would see it, already decoded. The defaulted equality compares id and
// whole map, so an unexpected extra key fails a comparison too.
struct Sent {
    int32_t id;
    Message data;
    bool operator==(const Sent&) const = default;
};

// The state of the service end, kept outside the port because the daemon owns its port and may
// replace it; the record in sent then runs on across reconnects. up decides whether connecting and
// sending succeed, while valid is only what the port says of itself. Setting valid to false with
// up still true makes the daemon connect again successfully.
struct ServiceSide {
    std::vector<Sent> sent;
    bool up = true;
    bool valid = true;
    int connects = 0;
};

class RecordingPort : public MsgPort::RemotePort {
public:
    explicit RecordingPort(ServiceSide& side) : _side(side) {}
    bool isValid() override { return _side.valid; }
    int send(int32_t id, const std::string& data, double, double, bool, std::string*) override
    {
        // A refused message is not recorded, so sent holds only what the service accepted.
        if (!_side.up)
            return MsgPort::IsInvalid;
        Message map;
        MsgPort::PlistCodec::read(data, map);
        _side.sent.push_back({id, map});
        return MsgPort::Success;
    }

private:
    ServiceSide& _side;
};

// Stands in for the opened port without receiving anything: requests reach the daemon through the
// handler that the Harness captured. The name is a member because name() returns a reference to
// it.
class NullLocalPort : public MsgPort::LocalPort {
public:
    void invalidate() override {}
    const std::string& name() const override { return _name; }

private:
    std::string _name = "com.vpn.ipc.daemon.port";
};

// A daemon with its loop, scripted client and recording service port.
struct Harness {
    Harness()
    {
        DaemonPorts ports;
        // Keeps the message handler given by the daemon, which request() later calls directly in
        // place of a real message port. The handler is therefore usable only after daemon->start()
        // has opened the port. These lambdas capture this, so a Harness has to stay at its
        // address.
        ports.openLocal = [this](const std::string& name, MsgPort::MessageHandler given)
            -> std::unique_ptr<MsgPort::LocalPort> {
            openedName = name;
            handler = std::move(given);
            return std::make_unique<NullLocalPort>();
        };
        ports.connectRemote = [this](const std::string& name) -> std::unique_ptr<MsgPort::RemotePort> {
            remoteName = name;
            // Counted before the check of up, so connects counts attempts, including those that
            // return no port.
            ++service.connects;
            if (!service.up)
                return nullptr;
            // A new connection is valid again, so a test that cleared valid sees exactly one
            // reconnect and not one for each message.
            service.valid = true;
            return std::make_unique<RecordingPort>(service);
        };
        // Output and process exit are replaced by recorders. Without the last one, the terminate
        // request would have nowhere harmless to report its status and the test could not check
        // it.
        DaemonSettings settings{"https://provider.test/api/",
                                [this](const std::string& line) { printed.push_back(line); },
                                [this](int status) { exitStatus = status; }};
        daemon = std::make_unique<Tunneld>(loop, client, center, ports, settings);
    }

    // Runs the loop until the condition holds; false when the time passes first.
    bool runUntil(const std::function<bool()>& condition, double seconds = 2.0)
    {
        // The steady clock keeps the time limit independent of changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Checked once up front, so a condition that already holds returns without running the
        // loop and nothing queued is handled as a side effect.
        bool held = condition();
        if (held)
            return true;
        // Polls every millisecond from inside the loop, between the daemon's own callbacks. The
        // condition is evaluated before the time is compared, so one that becomes true on the last
        // poll still counts. The lambda refers to locals of this call, which stays on the stack
        // until run() returns.
        auto poll = loop.startTimer(0.001, 0.001, [&] {
            held = condition();
            if (held || std::chrono::steady_clock::now() > deadline)
                loop.stop();
        });
        loop.run();
        return held;
    }
    // Runs what is queued on the loop now, and what that queues, for a moment.
    void settle(double seconds = 0.05)
    {
        // There is no condition to wait for here: this serves the checks that something was not
        // sent, and lets messages of an earlier step arrive before a test clears the record.
        auto end = loop.startTimer(seconds, 0, [&] { loop.stop(); });
        loop.run();
    }

    // A request as the port hands it over; the reply's map, or nullopt for no reply data.
    std::optional<Message> request(int32_t id, const std::optional<Message>& params = std::nullopt)
    {
        // Without params the data stays empty, whereas an empty Message is encoded as a dictionary
        // with no keys. The daemon tells the two apart, for example in VPNConfigure and
        // VPNLogsControl, so tests pass std::nullopt and Message{} on purpose.
        std::string data;
        if (params)
            MsgPort::PlistCodec::write(*params, data);
        // Calls the handler on the test's own stack. What the daemon answers at once is recorded
        // when this returns; what it leaves to the loop appears only after runUntil() or settle().
        const std::optional<std::string> reply = handler(id, data);
        EXPECT_TRUE(reply.has_value()) << "the port always answers";
        // A missing reply and an empty one both become nullopt, but the missing one has already
        // failed the expectation above.
        if (!reply || reply->empty())
            return std::nullopt;
        Message map;
        EXPECT_EQ(MsgPort::PlistCodec::read(*reply, map), MsgPort::PlistCodec::Read::Dictionary);
        return map;
    }

    // Returns copies in the order of sending, so comparing the whole vector checks number, order
    // and content together.
    std::vector<Message> sentWith(int32_t id) const
    {
        std::vector<Message> out;
        for (const auto& sent : service.sent)
            if (sent.id == id)
                out.push_back(sent.data);
        return out;
    }
    // Log lines are read from the forwarded VPNLog messages and not from printed. Once a test
    // switches IPC logs off, later lines no longer show up here.
    std::vector<std::string> logs() const
    {
        std::vector<std::string> out;
        for (const auto& message : sentWith(VPN::VPNLog))
            out.push_back(message.at("Log"));
        return out;
    }
    // Compares whole lines, so a line that merely contains the text does not match.
    bool logged(const std::string& line) const
    {
        const auto all = logs();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    size_t countLogged(const std::string& line) const
    {
        const auto all = logs();
        return static_cast<size_t>(std::count(all.begin(), all.end(), line));
    }
    bool sentMessage(int32_t id, const Message& map) const
    {
        const auto all = sentWith(id);
        return std::find(all.begin(), all.end(), map) != all.end();
    }
    // Logs in and waits for both caches' first notifications.
    void loggedIn()
    {
        // Configure comes first, as in the daemon's normal use. The ASSERT below leaves only this
        // helper when it fails; a caller that must stop as well wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        request(VPN::VPNConfigure, Message{});
        request(VPN::VPNLogin, Message{{"access_token", "tok"}});
        ASSERT_TRUE(runUntil([&] {
            return !sentWith(VPN::VPNListOfCountriesUpdated).empty() && !sentWith(VPN::VPNTrafficStatsUpdated).empty();
        }));
    }

    // The order of these members matters. The client is built on the loop, and the daemon,
    // declared last, is destroyed first, while the loop, client and notification center it was
    // given still exist.
    MsgPort::RunLoop loop;
    FakeClient client{loop};
    NotificationCenter center;
    ServiceSide service;
    MsgPort::MessageHandler handler;
    std::string openedName;
    std::string remoteName;
    std::vector<std::string> printed;
    // -1 means that no exit was asked for, so a recorded status of 0 can be told from none.
    int exitStatus = -1;
    std::unique_ptr<Tunneld> daemon;
};

// Each test gets a new fixture with a daemon that has already started, so the greeting and the
// first log line are in service.sent before the test body runs.
class TunneldTest : public ::testing::Test, public Harness {
protected:
    void SetUp() override { ASSERT_TRUE(daemon->start()); }
};

// The greeting must be the first message on a port, ahead even of the log line that caused the
// connection. Index 0 and 1 check that order, and the later request checks that a port still valid
// is reused.
TEST_F(TunneldTest, StartsOnItsPortAndGreetsBeforeItsFirstLine)
{
    EXPECT_EQ(openedName, "com.vpn.ipc.daemon.port");
    EXPECT_EQ(remoteName, "com.vpn.ipc.service.port");
    ASSERT_GE(service.sent.size(), 2u);
    EXPECT_EQ(service.sent[0], (Sent{VPN::VPNGreeting, {{"State", "undefined"}}}));
    EXPECT_EQ(service.sent[1], (Sent{VPN::VPNLog, {{"Log", "started VPN Daemon"}}}));
    // While the port stays valid no second greeting comes.
    request(VPN::VPNInvalidateCache);
    EXPECT_EQ(sentWith(VPN::VPNGreeting).size(), 1u);
    EXPECT_EQ(service.connects, 1);
}

TEST_F(TunneldTest, ANewServicePortIsGreetedWithTheCurrentState)
{
    request(VPN::VPNConfigure, Message{});
    client.changeStatus(VpnClient::Connected);
    ASSERT_TRUE(runUntil([&] { return sentMessage(VPN::VPNStateChanged, {{"NewState", "Connected"}}); }));
    // Only valid is cleared, so the next send finds its port stale and connects again with
    // success. Clearing the record puts the first message on the new port at index 0, and the
    // connect count becomes 2 with the one from the start.
    service.valid = false;
    service.sent.clear();
    request(VPN::VPNInvalidateCache);
    ASSERT_FALSE(service.sent.empty());
    EXPECT_EQ(service.sent[0], (Sent{VPN::VPNGreeting, {{"State", "Connected"}}}));
    EXPECT_EQ(service.connects, 2);
}

// Uses its own ports instead of the Harness, since the Harness always hands out a local port. A
// null local port stands for a name already in use, and start() has to report it through its
// result.
TEST(TunneldStart, ATakenPortNameFailsTheStart)
{
    MsgPort::RunLoop loop;
    FakeClient client(loop);
    NotificationCenter center;
    DaemonPorts ports;
    ports.openLocal = [](const std::string&, MsgPort::MessageHandler) { return nullptr; };
    ports.connectRemote = [](const std::string&) { return nullptr; };
    std::vector<std::string> printed;
    Tunneld daemon(loop, client, center, ports, {"", [&](const std::string& line) { printed.push_back(line); }, {}});
    EXPECT_FALSE(daemon.start());
}

TEST_F(TunneldTest, PortCallbackReadsWhatEverTheDataIs)
{
    // An array runs no handler; data that is no list runs it without parameters.
    std::ifstream file(std::string(HX_SOURCE_DIR) + "/platform/msgport/testing/fixtures/array.bplist", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string array((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A fixture that could not be opened would read as an empty string, and the checks below would
    // then exercise a request without data instead of one holding an array.
    ASSERT_FALSE(array.empty());
    EXPECT_EQ(handler(VPN::VPNInvalidateCache, array), std::string());
    EXPECT_TRUE(logged("Received invalid data type"));
    // The handler logs its own name when it runs, so the absence of that line shows it did not
    // run. This has to be checked before the next call, which does run it.
    EXPECT_FALSE(logged("VPNInvalidateCache"));
    EXPECT_EQ(handler(VPN::VPNInvalidateCache, "not a property list"), std::string());
    EXPECT_TRUE(logged("VPNInvalidateCache"));
    // A login's pairs are logged without the token.
    request(VPN::VPNLogin, Message{{"access_token", "tok-4d1e"}, {"extra", "a\nb"}});
    // The key is still logged, but nothing follows the colon. In the other pair the newline is
    // written as a backslash and an n, which keeps each pair on one log line.
    EXPECT_TRUE(logged("Key: access_token - Value:"));
    EXPECT_TRUE(logged("Key: extra - Value: a\\nb"));
    // Waits for the login's answer first, so the sweep below also covers the lines logged while
    // the login was handled, and covers every message and not just the logs.
    ASSERT_TRUE(runUntil([&] { return !sentWith(VPN::VPNRequestHandled).empty(); }));
    for (const auto& sent : service.sent)
        for (const auto& [key, value] : sent.data)
            EXPECT_EQ(value.find("tok-4d1e"), std::string::npos) << key << "=" << value;
}

// The record is cleared for each id and compared with a list of exactly one line, so an id outside
// the table must produce nothing but the error. Negative and very large ids are included because
// the id comes in as a plain int32_t.
TEST_F(TunneldTest, IdsOutsideTheTableAreInvalidMessages)
{
    for (const int32_t id : {10, 11, -1, 1 << 30}) {
        service.sent.clear();
        EXPECT_EQ(request(id), std::nullopt) << id;
        EXPECT_EQ(logs(), std::vector<std::string>{"Error: VPNInvalidMessage"}) << id;
    }
}

TEST_F(TunneldTest, ConfigureReadsTheTtlsAndReportsDisconnected)
{
    // The cases run in order on one daemon, so each expected value includes what earlier cases
    // left. The 0.2 of the first row survives the second, "abc" clears it, and 15 survives a
    // request without a map. A key that is present but unreadable thus clears the field, while an
    // absent key leaves it. "1.5s" is refused as a whole and not read as 1.5.
    struct Case {
        std::optional<Message> params;
        std::optional<double> countries;
    } cases[] = {
        {Message{{"countriesCacheTTL", "0.2"}}, 0.2},
        {Message{{"trafficCacheTTL", "12"}}, 0.2},   // an absent key leaves the field
        {Message{{"countriesCacheTTL", "abc"}}, std::nullopt},
        {Message{{"countriesCacheTTL", "15"}}, 15.0},
        {std::nullopt, 15.0},                        // no map only re-applies the library's configuration
        {Message{{"countriesCacheTTL", "1.5s"}}, std::nullopt},
        {Message{{"countriesCacheTTL", "-3"}}, std::nullopt},
        {Message{{"countriesCacheTTL", "nan"}}, std::nullopt},
    };
    TunneldPeer peer(*daemon);
    for (const auto& c : cases) {
        service.sent.clear();
        client.calls.clear();
        request(VPN::VPNConfigure, c.params);
        EXPECT_EQ(peer.ttlCountries(), c.countries);
        EXPECT_EQ(client.calls, std::vector<std::string>{"configure"});
        EXPECT_TRUE(sentMessage(VPN::VPNStateChanged, {{"NewState", "Disconnected"}}));
        EXPECT_TRUE(logged("Configuring VPN Daemon"));
        EXPECT_TRUE(logged("hx_vpnclient_fake 1.0"));
    }
    ASSERT_TRUE(client.configuration);
    EXPECT_EQ(client.configuration->baseUrl, "https://provider.test/api/");
    EXPECT_EQ(client.configuration->carrierId, "tivor");
    EXPECT_EQ(client.configuration->profileName, "Tivor Caprel");
    EXPECT_FALSE(client.configuration->debugLogging);
    // The last case left the TTL empty, so the period falls back to the default of 600 seconds.
    EXPECT_EQ(peer.period(VPNCountriesCacheTimer), 600.0);
}

TEST_F(TunneldTest, ConfigureWhileConnectedOrConnectingSendsNoState)
{
    request(VPN::VPNConfigure, Message{});
    for (const int64_t status : {VpnClient::Connecting, VpnClient::Connected, VpnClient::Disconnecting}) {
        client.changeStatus(status);
        // Lets the message of the status change itself go out before the record is cleared;
        // otherwise it would be counted as sent by the configure request.
        settle();
        service.sent.clear();
        request(VPN::VPNConfigure, Message{});
        EXPECT_TRUE(sentWith(VPN::VPNStateChanged).empty()) << status;
    }
}

TEST_F(TunneldTest, LoginSuccessFetchesBothCachesAndStartsTheCountriesTimer)
{
    // The short TTL is what lets the timer fire several times within the test. It has to be
    // configured before the login, because the timer takes its period when it starts.
    request(VPN::VPNConfigure, Message{{"countriesCacheTTL", "0.05"}});
    request(VPN::VPNLogin, Message{{"access_token", "tok-4d1e"}});
    ASSERT_TRUE(runUntil([&] { return logged("Countries cache timer fires"); }));
    ASSERT_TRUE(client.lastAuthentication);
    EXPECT_EQ(client.lastAuthentication->provider, "tivor");
    EXPECT_EQ(client.lastAuthentication->token, "tok-4d1e");
    // Requests are named by a number in text form: here "1" is the login, and the tests below show
    // "2" for logout, "3" for connect and "4" for disconnect. An ErrorCode of "0" is success.
    EXPECT_EQ(sentWith(VPN::VPNRequestHandled), (std::vector<Message>{{{"Request", "1"}, {"ErrorCode", "0"}}}));
    EXPECT_EQ(sentWith(VPN::VPNListOfCountriesUpdated), (std::vector<Message>{{{"CountriesList", "de,fr"}}}));
    EXPECT_EQ(sentWith(VPN::VPNTrafficStatsUpdated),
              (std::vector<Message>{{{"limit", "1000000"}, {"trafficUsed", "1000"}}}));
    EXPECT_TRUE(logged("Started CountriesCacheTimer with period 0.05 seconds"));
    // The timer's fetches find the same countries: nothing more is sent.
    ASSERT_TRUE(runUntil([&] { return countLogged("Countries cache timer fires") >= 3; }));
    EXPECT_EQ(sentWith(VPN::VPNListOfCountriesUpdated).size(), 1u);
}

TEST_F(TunneldTest, LoginOutcomes)
{
    // An error from the library passes through with its own code, while a missing access_token
    // gives -1. In the last two cases the scripted answer is no error at all, so the -1 can only
    // come from the daemon. Whatever the failure, no countries timer starts and no server list is
    // fetched.
    struct Case {
        std::optional<Message> params;
        std::optional<Error> answer;
        Message expected;
        const char* line;
    } cases[] = {
        {Message{{"access_token", "t"}}, Error{601, "refused"}, {{"Request", "1"}, {"ErrorCode", "601"}},
         "Login error: 601: refused"},
        {Message{{"access_token", "t"}}, Error{-1009, "offline"}, {{"Request", "1"}, {"ErrorCode", "-1009"}},
         "Login error: -1009: offline"},
        {Message{{"other", "t"}}, std::nullopt, {{"Request", "1"}, {"ErrorCode", "-1"}},
         "Login error: missing access_token"},
        {std::nullopt, std::nullopt, {{"Request", "1"}, {"ErrorCode", "-1"}}, "Login error: missing access_token"},
    };
    TunneldPeer peer(*daemon);
    for (const auto& c : cases) {
        service.sent.clear();
        client.calls.clear();
        client.loginAnswers = {c.answer};
        request(VPN::VPNLogin, c.params);
        ASSERT_TRUE(runUntil([&] { return !sentWith(VPN::VPNRequestHandled).empty(); })) << c.line;
        EXPECT_EQ(sentWith(VPN::VPNRequestHandled), std::vector<Message>{c.expected}) << c.line;
        EXPECT_TRUE(logged(c.line)) << c.line;
        EXPECT_FALSE(peer.countriesTimerRunning()) << c.line;
        EXPECT_EQ(std::count(client.calls.begin(), client.calls.end(), "serverLocations"), 0) << c.line;
    }
}

TEST_F(TunneldTest, LogoutStopsTheCountriesTimerOnlyOnSuccess)
{
    loggedIn();
    TunneldPeer peer(*daemon);
    ASSERT_TRUE(peer.countriesTimerRunning());
    // Only one answer is scripted. The second logout finds the script used up and gets the
    // client's default, which is success.
    client.logoutAnswers = {Error{-1001, "late"}};
    request(VPN::VPNLogout);
    ASSERT_TRUE(runUntil([&] { return sentMessage(VPN::VPNRequestHandled, {{"Request", "2"}, {"ErrorCode", "-1001"}}); }));
    EXPECT_TRUE(logged("failed to logout, error -1001: late"));
    // After a failed logout the user still counts as logged in, so the list must go on being
    // refreshed.
    EXPECT_TRUE(peer.countriesTimerRunning());
    request(VPN::VPNLogout);
    ASSERT_TRUE(runUntil([&] { return sentMessage(VPN::VPNRequestHandled, {{"Request", "2"}, {"ErrorCode", "0"}}); }));
    EXPECT_TRUE(logged("succeed to logout"));
    EXPECT_TRUE(logged("Stopping countriesCacheTimer"));
    EXPECT_FALSE(peer.countriesTimerRunning());
    // The caches stay.
    EXPECT_EQ(request(VPN::VPNGetCountries), (Message{{"CountriesList", "de,fr"}}));
}

TEST_F(TunneldTest, ConnectToAnyCountryNeedsNoList)
{
    // The word "any", a map without the key and no map at all must lead to the same start without
    // a selection.
    const std::optional<Message> params[] = {Message{{"country", "any"}}, Message{}, std::nullopt};
    for (const auto& p : params) {
        service.sent.clear();
        client.calls.clear();
        EXPECT_EQ(request(VPN::VPNConnect, p), std::nullopt);
        ASSERT_TRUE(runUntil([&] { return !sentWith(VPN::VPNRequestHandled).empty(); }));
        // Connected fetches the traffic again; nothing of the list is asked for.
        EXPECT_EQ(client.calls.front(), "start");
        EXPECT_EQ(std::count(client.calls.begin(), client.calls.end(), "serverLocations"), 0);
        // The fake reports no location for a start without a selection.
        EXPECT_EQ(sentWith(VPN::VPNRequestHandled),
                  (std::vector<Message>{{{"Request", "3"}, {"ErrorCode", "0"}, {"country", "any"}}}));
        // The log names the location reported by the library, here none, while the answer to the
        // service says "any".
        EXPECT_TRUE(logged("Start VPN success, country: n/a"));
        client.stopAnswers.clear();
        // Ends the connection before the next round, and the settling time keeps its messages from
        // falling into the next round's record.
        request(VPN::VPNDisconnect);
        settle();
    }
}

TEST_F(TunneldTest, ConnectToACountryLooksItUpInTheList)
{
    // A held list is searched directly; without one, the connect first waits for a fetch. Both
    // kinds of failure end in the same answer: in "fetch fails" the library's -1009 is not passed
    // on, and the service gets -1 with a logged list size of 0. "DE" fails against a list of de
    // and fr because codes are compared exactly.
    struct Case {
        const char* name;
        bool listFirst;                     // log in first, so the list is held
        std::deque<LocationsAnswer> answers; // fetches the connect starts
        std::string country;
        Message expected;
        std::vector<std::string> calls;
        const char* line;
    } cases[] = {
        {"held list", true, {}, "fr", {{"Request", "3"}, {"ErrorCode", "0"}, {"country", "fr"}},
         {"select fr", "start"}, "Set server fr"},
        {"not in the held list", true, {}, "xx", {{"Request", "3"}, {"ErrorCode", "-1"}}, {},
         "Failed to set server xx, no such country in available countries list, list size 2"},
        {"fetched first", false, {}, "de", {{"Request", "3"}, {"ErrorCode", "0"}, {"country", "de"}},
         {"serverLocations", "select de", "start"}, "Set server de"},
        {"fetch fails", false, {{std::nullopt, Error{-1009, "offline"}}}, "de", {{"Request", "3"}, {"ErrorCode", "-1"}},
         {"serverLocations"}, "Failed to set server de, no such country in available countries list, list size 0"},
        {"case matters", false, {}, "DE", {{"Request", "3"}, {"ErrorCode", "-1"}}, {"serverLocations"},
         "Failed to set server DE, no such country in available countries list, list size 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A daemon per case: whether a list is held matters.
        Harness h;
        ASSERT_TRUE(h.daemon->start());
        if (c.listFirst) {
            ASSERT_NO_FATAL_FAILURE(h.loggedIn());
        }
        // Drops the calls made by the login, so that what remains was started by the connect
        // alone.
        h.client.calls.clear();
        h.client.locationsAnswers = c.answers;
        h.request(VPN::VPNConnect, Message{{"country", c.country}});
        // A case that logs in first has also recorded an answer with Request "1", so only the
        // answers to the connect are picked out.
        auto handled = [&] {
            std::vector<Message> out;
            for (const auto& message : h.sentWith(VPN::VPNRequestHandled))
                if (message.at("Request") == "3")
                    out.push_back(message);
            return out;
        };
        ASSERT_TRUE(h.runUntil([&] { return !handled().empty(); }));
        EXPECT_EQ(handled(), std::vector<Message>{c.expected});
        std::vector<std::string> calls = h.client.calls;
        // Connected fetches the traffic again.
        std::erase(calls, "remainingTraffic");
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(h.logged(c.line)) << c.line;
    }
}

// With a list already held, the lookup fails inside the message handler. The service can therefore
// receive the failure before its own request call returns, and must not count on the opposite
// order.
TEST_F(TunneldTest, AnUnknownCountryIsAnsweredBeforeTheRequestReturns)
{
    loggedIn();
    service.sent.clear();
    client.calls.clear();
    EXPECT_EQ(request(VPN::VPNConnect, Message{{"country", "xx"}}), std::nullopt);
    // Nothing of the loop ran between the request and this check.
    EXPECT_TRUE(sentMessage(VPN::VPNRequestHandled, {{"Request", "3"}, {"ErrorCode", "-1"}}));
    EXPECT_TRUE(client.calls.empty());
}

TEST_F(TunneldTest, ConnectFailureCarriesTheLibrarysCode)
{
    client.startAnswers = {Error{301, "auth failed"}};
    request(VPN::VPNConnect);
    ASSERT_TRUE(runUntil([&] { return !sentWith(VPN::VPNRequestHandled).empty(); }));
    // The map is compared as a whole, so this also checks that a failed connect carries no country
    // key.
    EXPECT_EQ(sentWith(VPN::VPNRequestHandled), (std::vector<Message>{{{"Request", "3"}, {"ErrorCode", "301"}}}));
    EXPECT_TRUE(logged("Failed to connect VPN, error: 301: auth failed"));
}

// A successful stop gives no VPNRequestHandled; the service learns of it from the state change to
// Disconnected. Only a failure is answered, with the library's code.
TEST_F(TunneldTest, DisconnectReportsOnlyAFailure)
{
    request(VPN::VPNConfigure, Message{});
    client.stopAnswers = {Error{-1, "no tunnel"}};
    request(VPN::VPNDisconnect);
    ASSERT_TRUE(runUntil([&] { return !sentWith(VPN::VPNRequestHandled).empty(); }));
    EXPECT_EQ(sentWith(VPN::VPNRequestHandled), (std::vector<Message>{{{"Request", "4"}, {"ErrorCode", "-1"}}}));
    EXPECT_TRUE(logged("failed to stop VPN, error -1: no tunnel"));

    // The first stop failed without a tunnel, so the client is put into Connected to give the
    // second stop a state change to report.
    client.changeStatus(VpnClient::Connected);
    settle();
    service.sent.clear();
    request(VPN::VPNDisconnect);
    ASSERT_TRUE(runUntil([&] { return sentMessage(VPN::VPNStateChanged, {{"NewState", "Disconnected"}}); }));
    ASSERT_TRUE(runUntil([&] { return logged("succeed to stop VPN"); }));
    EXPECT_TRUE(sentWith(VPN::VPNRequestHandled).empty());
}

TEST_F(TunneldTest, QueriesAnswerFromTheCachesAndFetchOnce)
{
    // While holding is set, the client keeps its answers back, so both fetches stay in progress
    // and the second query of each kind must join the one already running.
    client.holding = true;
    EXPECT_EQ(request(VPN::VPNGetCountries), std::nullopt);
    EXPECT_EQ(request(VPN::VPNGetCountries), std::nullopt);
    EXPECT_EQ(request(VPN::VPNGetTraffic), std::nullopt);
    EXPECT_EQ(request(VPN::VPNGetTraffic), std::nullopt);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"serverLocations", "remainingTraffic"}));
    // invalidateCache during a fetch starts another one.
    request(VPN::VPNInvalidateCache);
    EXPECT_EQ(client.calls.back(), "serverLocations");
    // Three answers are held: the list and the traffic from the queries, and one more list from
    // the invalidation. The traffic is not fetched again by that request.
    EXPECT_EQ(client.held(), 3u);
    client.holding = false;
    client.release();
    ASSERT_TRUE(runUntil([&] { return !sentWith(VPN::VPNTrafficStatsUpdated).empty(); }));
    EXPECT_EQ(request(VPN::VPNGetCountries), (Message{{"CountriesList", "de,fr"}}));
    EXPECT_EQ(request(VPN::VPNGetTraffic), (Message{{"limit", "1000000"}, {"trafficUsed", "1000"}}));
    // Two list fetches were answered with the same countries, so only the first answer led to a
    // message.
    EXPECT_EQ(sentWith(VPN::VPNListOfCountriesUpdated).size(), 1u);
}

TEST_F(TunneldTest, ServerListAnswers)
{
    // Builds locations from country codes. A missing code still needs a name for the fake
    // location, and its country is then overwritten with nullopt.
    auto located = [](std::vector<std::optional<std::string>> codes) {
        std::vector<ServerLocation> list;
        for (const auto& code : codes) {
            ServerLocation location = FakeClient::location(code.value_or("none"));
            location.country = code;
            list.push_back(location);
        }
        return list;
    };
    // Each case feeds its answers one after the other into the same cache, and sent lists what
    // reached the service over all of them. In the first row the codes A, none, B, A become
    // "A,B,A": the gap is skipped, and the repeated A is neither merged nor sorted.
    struct Case {
        const char* name;
        std::vector<LocationsAnswer> answers;
        std::vector<std::string> sent; // CountriesList values sent, in order
    } cases[] = {
        {"skips locations without a country, keeps repeats", {{located({"A", std::nullopt, "B", "A"}), std::nullopt}},
         {"A,B,A"}},
        {"the same text twice posts once", {{located({"A", "B"}), std::nullopt}, {located({"A", "B"}), std::nullopt}},
         {"A,B"}},
        {"an empty list posts an empty text", {{located({}), std::nullopt}}, {""}},
        {"an error keeps the list", {{located({"A"}), std::nullopt}, {std::nullopt, Error{-1, "x"}}}, {"A"}},
        {"no list and no error changes nothing", {{std::nullopt, std::nullopt}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ASSERT_TRUE(h.daemon->start());
        TunneldPeer peer(*h.daemon);
        for (const auto& answer : c.answers) {
            h.client.locationsAnswers = {answer};
            bool completed = false;
            peer.cache().invalidateCountries([&] { completed = true; });
            // The invalidated flag is set as soon as the fetch starts and cleared by whatever
            // answer arrives, even an error or an answer with neither list nor error.
            EXPECT_TRUE(peer.cache().countriesInvalidated());
            h.settle(0.01);
            EXPECT_FALSE(peer.cache().countriesInvalidated());
            // The completion runs after a list and also after an error, but not when the library
            // gives neither. A caller cannot rely on it being called in every case.
            EXPECT_EQ(completed, answer.list.has_value() || answer.error.has_value());
        }
        std::vector<std::string> sent;
        for (const auto& message : h.sentWith(VPN::VPNListOfCountriesUpdated))
            sent.push_back(message.at("CountriesList"));
        EXPECT_EQ(sent, c.sent);
    }
}

// Lists are compared by their country text alone. Both answers read "de", so the second counts as
// unchanged, nothing is posted, and the cache keeps the locations of the first, including the old
// host.
TEST_F(TunneldTest, TheSameServerListTwiceKeepsTheOlderLocations)
{
    auto list = [](const std::string& host) {
        ServerLocation de = FakeClient::location("de");
        de.host = host;
        return std::vector<ServerLocation>{de};
    };
    TunneldPeer peer(*daemon);
    client.locationsAnswers = {{list("old.test"), std::nullopt}, {list("new.test"), std::nullopt}};
    peer.cache().invalidateCountries();
    settle(0.01);
    peer.cache().invalidateCountries();
    settle(0.01);
    ASSERT_TRUE(peer.cache().getServerLocations());
    EXPECT_EQ(peer.cache().getServerLocations()->front().host, "old.test");
    EXPECT_EQ(countLogged("Post .CountriesCacheUpdated notification"), 1u);
}

TEST_F(TunneldTest, AnEmptyServerListIsSentAsAnEmptyText)
{
    client.locationsAnswers = {{std::vector<ServerLocation>{}, std::nullopt}};
    EXPECT_EQ(request(VPN::VPNGetCountries), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !sentWith(VPN::VPNListOfCountriesUpdated).empty(); }));
    EXPECT_EQ(sentWith(VPN::VPNListOfCountriesUpdated), (std::vector<Message>{{{"CountriesList", ""}}}));
    // An empty list counts as held: the query is now answered with a map, where the same query
    // before the fetch got no reply data.
    EXPECT_EQ(request(VPN::VPNGetCountries), (Message{{"CountriesList", ""}}));
}

TEST_F(TunneldTest, TrafficAnswers)
{
    using VpnClient::Traffic;
    // The cases build on each other, since the cache keeps its figures between them. After 500 and
    // 10, the answers that are not OK, lack a limit or carry an error change nothing. The next
    // figures are 500 and 20. A limit of -1 means unlimited and leaves the used figure at 20
    // although the answer says 99, and the limit of 700 without a used figure keeps the 20 as
    // well.
    struct Case {
        const char* name;
        TrafficAnswer answer;
        std::optional<Message> sent; // message 2, when one is sent
        bool limited;
        const char* line = nullptr;
    } cases[] = {
        {"limited", {Traffic{"OK", 500, 10}, std::nullopt}, Message{{"limit", "500"}, {"trafficUsed", "10"}}, true},
        {"same figures", {Traffic{"OK", 500, 10}, std::nullopt}, std::nullopt, true},
        {"not OK", {Traffic{"FAIL", 900, 10}, std::nullopt}, std::nullopt, true},
        {"no limit", {Traffic{"OK", std::nullopt, 20}, std::nullopt}, std::nullopt, true},
        {"error", {std::nullopt, Error{-1001, "late"}}, std::nullopt, true, "Getting traffic info error: -1001: late"},
        {"nothing", {std::nullopt, std::nullopt}, std::nullopt, true, "getting traffic info failed"},
        {"used changes", {Traffic{"OK", 500, 20}, std::nullopt}, Message{{"limit", "500"}, {"trafficUsed", "20"}}, true},
        {"unlimited keeps the used figure", {Traffic{"OK", -1, 99}, std::nullopt},
         Message{{"limit", "-1"}, {"trafficUsed", "20"}}, false},
        {"unlimited again", {Traffic{"OK", -1, 5}, std::nullopt}, std::nullopt, false},
        {"limited again", {Traffic{"OK", 700, std::nullopt}, std::nullopt},
         Message{{"limit", "700"}, {"trafficUsed", "20"}}, true},
    };
    TunneldPeer peer(*daemon);
    request(VPN::VPNConfigure, Message{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.sent.clear();
        client.trafficAnswers = {c.answer};
        peer.cache().invalidateTraffic();
        settle(0.01);
        const auto sent = sentWith(VPN::VPNTrafficStatsUpdated);
        if (c.sent)
            EXPECT_EQ(sent, std::vector<Message>{*c.sent});
        else
            EXPECT_TRUE(sent.empty());
        // Checked for every case, so a failed or incomplete answer is also shown to leave the plan
        // as it was.
        EXPECT_EQ(peer.trafficLimited(), c.limited);
        if (c.line != nullptr) {
            EXPECT_TRUE(logged(c.line));
        }
    }
}

TEST_F(TunneldTest, AnUnlimitedPlanRestartsTheTrafficTimer)
{
    TunneldPeer peer(*daemon);
    // The three periods involved are 40 seconds while connected on a limited plan, 3600 seconds
    // while connected on an unlimited one, and no timer once an unlimited plan is disconnected.
    // The test walks through them in this order.
    request(VPN::VPNConfigure, Message{{"trafficCacheTTL", "40"}, {"unlimitedTrafficCacheTTl", "3600"}});
    client.changeStatus(VpnClient::Connected);
    ASSERT_TRUE(runUntil([&] { return logged("Started TrafficCacheTimer with period 40.0 seconds"); }));
    client.trafficAnswers = {{VpnClient::Traffic{"OK", -1, std::nullopt}, std::nullopt}};
    peer.cache().invalidateTraffic();
    ASSERT_TRUE(runUntil([&] { return logged("Started TrafficCacheTimer with period 3600.0 seconds"); }));
    EXPECT_FALSE(peer.trafficLimited());
    // Disconnected with an unlimited plan: no traffic timer at all.
    client.changeStatus(VpnClient::Disconnected);
    ASSERT_TRUE(runUntil([&] { return logged("Stopping trafficCacheTimer"); }));
    EXPECT_FALSE(peer.trafficTimerRunning());
}

TEST_F(TunneldTest, TimerPeriodsFollowTheStatusAndThePlan)
{
    TunneldPeer peer(*daemon);
    // The short TTL applies only when connected on a limited plan. Connected without a limit, or
    // disconnected with one, gives the long TTL, and an unlimited plan that is not connected has
    // no period. The TTLs 5 and 50 stay in force for the rows after the one that sets them, which
    // is why the last two expect 50.
    struct Case {
        std::optional<Message> ttls;
        int64_t status;
        bool limited;
        std::optional<double> traffic;
    } cases[] = {
        {std::nullopt, VpnClient::Connected, true, 40.0},
        {std::nullopt, VpnClient::Disconnected, true, 3600.0},
        {std::nullopt, VpnClient::Connected, false, 3600.0},
        {std::nullopt, VpnClient::Disconnected, false, std::nullopt},
        {std::nullopt, VpnClient::Connecting, false, std::nullopt},
        {Message{{"trafficCacheTTL", "5"}, {"unlimitedTrafficCacheTTl", "50"}}, VpnClient::Connected, true, 5.0},
        {std::nullopt, VpnClient::Disconnected, true, 50.0},
        {std::nullopt, VpnClient::Connected, false, 50.0},
    };
    for (const auto& c : cases) {
        if (c.ttls)
            request(VPN::VPNConfigure, c.ttls);
        client.changeStatus(c.status);
        settle(0.01);
        // Set after the loop has settled, because reaching Connected fetches the traffic again and
        // that answer would overwrite the flag.
        peer.setTrafficLimited(c.limited);
        EXPECT_EQ(peer.period(VPNTrafficCacheTimer), c.traffic) << c.status << " " << c.limited;
    }
}

// The period is read only when a timer starts. Starting it again while it runs is refused with a
// log line, so a new TTL of 5 takes effect only after a stop and a start.
TEST_F(TunneldTest, AStartedTimerKeepsItsPeriod)
{
    TunneldPeer peer(*daemon);
    peer.startCountriesTimer();
    EXPECT_TRUE(logged("Started CountriesCacheTimer with period 600.0 seconds"));
    request(VPN::VPNConfigure, Message{{"countriesCacheTTL", "5"}});
    peer.startCountriesTimer();
    EXPECT_TRUE(logged("Timer CountriesCacheTimer already started"));
    EXPECT_EQ(countLogged("Started CountriesCacheTimer with period 600.0 seconds"), 1u);
    peer.stopCountriesTimer();
    peer.startCountriesTimer();
    EXPECT_TRUE(logged("Started CountriesCacheTimer with period 5.0 seconds"));
}

TEST_F(TunneldTest, StatusChangesReachTheServiceOnce)
{
    request(VPN::VPNConfigure, Message{});
    service.sent.clear();
    // All three changes are made before the loop runs. One message comes out: Connecting is not
    // reported, and the second Connected is no change.
    for (const int64_t status : {VpnClient::Connecting, VpnClient::Connected, VpnClient::Connected})
        client.changeStatus(status);
    settle();
    EXPECT_EQ(sentWith(VPN::VPNStateChanged), (std::vector<Message>{{{"NewState", "Connected"}}}));
    EXPECT_TRUE(logged("[\"NewState\": \"Connected\"]"));
    // Connected fetches the traffic again.
    EXPECT_TRUE(logged("Invalidating traffic cache"));
    // 5 is not reported, but it is remembered: the way back to 4 is reported again.
    service.sent.clear();
    client.changeStatus(VpnClient::Disconnecting);
    client.changeStatus(VpnClient::Connected);
    client.changeStatus(VpnClient::Undefined);
    settle();
    EXPECT_EQ(sentWith(VPN::VPNStateChanged),
              (std::vector<Message>{{{"NewState", "Connected"}}, {{"NewState", "undefined"}}}));
}

TEST_F(TunneldTest, LogsControl)
{
    // Both keys are needed, and if one is missing neither switch moves: in the third row
    // forwarding stays on although its value is "0". In reading a value, leading blanks, a sign
    // and zeros are passed over and the next character decides, so " +007" is true because of the
    // 7 and "-0t" because of the t, while "00" has nothing left and is false.
    struct Case {
        std::optional<Message> params;
        bool prints;
        bool ipc;
        const char* line;
    } cases[] = {
        {std::nullopt, false, true, "No enablePrints key in VPNLogsControl message"},
        {Message{{"enablePrints", "YES"}}, false, true, "No enableIPCLogs key in VPNLogsControl message"},
        {Message{{"enableIPCLogs", "0"}}, false, true, "No enablePrints key in VPNLogsControl message"},
        {Message{{"enablePrints", "YES"}, {"enableIPCLogs", "0"}}, true, false, nullptr},
        {Message{{"enablePrints", " +007"}, {"enableIPCLogs", "true"}}, true, true, nullptr},
        {Message{{"enablePrints", "no"}, {"enableIPCLogs", "-0t"}}, false, true, nullptr},
        {Message{{"enablePrints", ""}, {"enableIPCLogs", "00"}}, false, false, nullptr},
    };
    TunneldPeer peer(*daemon);
    for (const auto& c : cases) {
        // Puts both switches back before each case, so an expected pair of false and true in a row
        // with a missing key means unchanged.
        peer.logger().enableLogs(false, true);
        service.sent.clear();
        request(VPN::VPNLogsControl, c.params);
        EXPECT_EQ(peer.logger().isPrintEnabled(), c.prints);
        EXPECT_EQ(peer.logger().isIPCLogsEnabled(), c.ipc);
        if (c.line != nullptr) {
            EXPECT_TRUE(logged(c.line)) << c.line;
        }
    }
}

TEST_F(TunneldTest, TerminateEndsTheProcessWithoutReply)
{
    EXPECT_EQ(request(VPN::VPNTerminate), std::nullopt);
    // The Harness recorded the status instead of ending the process; it was -1 until now.
    EXPECT_EQ(exitStatus, 0);
}

struct FakeSink : LogSink {
    bool writeLog(const std::string& line) override
    {
        // Records the line even when it is then refused, so a test sees the attempt as well as the
        // result.
        forwarded.push_back(line);
        return accepts;
    }
    std::vector<std::string> forwarded;
    bool accepts = true;
};

TEST(TunneldLogger, SwitchesDecideWhereALineGoes)
{
    // A refused line is still printed, followed by a notice of the failure. That notice goes only
    // to the printer: forwarding it would fail again and produce another notice. With printing
    // off, a refusal leaves no trace.
    struct Case {
        bool prints;
        bool ipc;
        bool serviceThere;
        std::vector<std::string> printed;
        std::vector<std::string> forwarded;
    } cases[] = {
        {false, true, true, {}, {"a line"}},
        {true, false, true, {"a line"}, {}},
        {false, false, true, {}, {}},
        {true, true, true, {"a line"}, {"a line"}},
        {true, true, false, {"a line", "Failed to send log through IPC"}, {"a line"}},
        {false, true, false, {}, {"a line"}},
    };
    for (const auto& c : cases) {
        FakeSink sink;
        sink.accepts = c.serviceThere;
        std::vector<std::string> printed;
        Logger logger(&sink, [&](const std::string& line) { printed.push_back(line); });
        logger.enableLogs(c.prints, c.ipc);
        logger.line("a line");
        // Writing an empty text must add nothing to either list, which the exact comparisons below
        // check.
        logger.write("");
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(sink.forwarded, c.forwarded);
    }
    // The defaults: forwarding on, printing off.
    FakeSink sink;
    // The printer fails the test if it is called at all, which checks that printing is off until
    // enableLogs() turns it on.
    Logger fresh(&sink, [](const std::string&) { FAIL() << "printed"; });
    fresh.line("x");
    EXPECT_EQ(sink.forwarded, std::vector<std::string>{"x"});
}

TEST(TunneldTextForms, PrintedAndRead)
{
    // Whole numbers keep a decimal, so 600 is written as "600.0"; the expected timer log lines in
    // the tests above depend on this form.
    EXPECT_EQ(printedSeconds(600), "600.0");
    EXPECT_EQ(printedSeconds(0.2), "0.2");
    EXPECT_EQ(printedSeconds(40), "40.0");
    EXPECT_EQ(printedMap({{"NewState", "Connected"}}), "[\"NewState\": \"Connected\"]");
    EXPECT_EQ(printedMap({}), "[:]");
    // An accepted value is a finite number above zero that takes up the whole text. A leading
    // blank, zero or infinity gives nullopt, so a TTL read this way is either usable as a timer
    // period or absent, and the default applies.
    EXPECT_EQ(parseSeconds("1e3"), 1000.0);
    EXPECT_EQ(parseSeconds(" 5"), std::nullopt);
    EXPECT_EQ(parseSeconds(""), std::nullopt);
    EXPECT_EQ(parseSeconds("0"), std::nullopt);
    EXPECT_EQ(parseSeconds("inf"), std::nullopt);
}

} // namespace
} // namespace Tivor::Tunneld
