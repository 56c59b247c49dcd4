// The VPN worker on its own thread, with hx_vpnctl children playing the daemon, fakes for
// the rest of the service and an observer of what it posts.

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/MsgPort/MessagePort.h"
#include "Tivor/Notify/Notifications.h"
#include "VPNTestDoubles.h"
#include "hx/test/LogCapture.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <sstream>
#include <thread>

using namespace Tivor::VPN;
using namespace Tivor::Configuration;
using namespace std::chrono_literals;
using P = VPNManagerPrivate;

namespace {

// What the worker posts, in order, as short texts: "state 1", "state 6/0", "error 0",
// "traffic 2 100 100", "countries de,fr".
class PostedRecorder {
public:
    PostedRecorder()
        : _state(*this, &PostedRecorder::onState), _error(*this, &PostedRecorder::onError),
          _traffic(*this, &PostedRecorder::onTraffic)
    {
        auto& center = Poco::NotificationCenter::defaultCenter();
        center.addObserver(_state);
        center.addObserver(_error);
        center.addObserver(_traffic);
    }
    ~PostedRecorder()
    {
        auto& center = Poco::NotificationCenter::defaultCenter();
        center.removeObserver(_state);
        center.removeObserver(_error);
        center.removeObserver(_traffic);
    }

    std::vector<std::string> all() const
    {
        std::lock_guard lock(_mutex);
        return _posted;
    }
    size_t count(const std::string& text) const
    {
        const auto posted = all();
        return static_cast<size_t>(std::count(posted.begin(), posted.end(), text));
    }
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = 10s) const
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, timeout,
                                 [&] { return std::find(_posted.begin(), _posted.end(), text) != _posted.end(); });
    }
    void clear()
    {
        std::lock_guard lock(_mutex);
        _posted.clear();
    }

    void onState(const Poco::AutoPtr<Tivor::NtfVPNStateChanged>& n)
    {
        std::string text = "state " + std::to_string(n->message.newrealstate());
        if (n->message.has_newuserstate())
            text += "/" + std::to_string(n->message.newuserstate());
        add(text);
    }
    void onError(const Poco::AutoPtr<Tivor::NtfVPNConnectionError>& n)
    {
        add("error " + std::to_string(static_cast<int>(n->message.error())));
    }
    void onTraffic(const Poco::AutoPtr<Tivor::NtfVPNTrafficStatsUpdated>& n)
    {
        add("traffic " + std::to_string(static_cast<int>(n->message.eventtype())) + " " +
            std::to_string(n->message.trafficbytes()) + " " + std::to_string(n->message.limitbytes()));
    }

private:
    void add(const std::string& text)
    {
        {
            std::lock_guard lock(_mutex);
            _posted.push_back(text);
        }
        _changed.notify_all();
    }
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::string> _posted;
    Poco::NObserver<PostedRecorder, Tivor::NtfVPNStateChanged> _state;
    Poco::NObserver<PostedRecorder, Tivor::NtfVPNConnectionError> _error;
    Poco::NObserver<PostedRecorder, Tivor::NtfVPNTrafficStatsUpdated> _traffic;
};

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

class VPNWorker : public hx::test::VPNFixture {
protected:
    void SetUp() override
    {
        VPNFixture::SetUp();
        setString(sts_access_token, "A");
    }

    void TearDown() override
    {
        if (worker)
            worker->terminate();
        worker.reset();
    }

    void start(double timeFactor = 0.05)
    {
        worker = std::make_unique<P>(collaborators(), timeFactor);
        ASSERT_TRUE(worker->initialize());
    }

    hx::test::ChildOptions childEnv() const { return {{{"APP_DATAPATH", dir.path()}}, {}, false, ""}; }

    // hx_vpnctl listening as the daemon.
    void startDaemon(std::vector<std::string> options = {})
    {
        std::vector<std::string> argv = {hx::test::programPath("hx_vpnctl"), "listen", DaemonPortName};
        argv.insert(argv.end(), options.begin(), options.end());
        daemon = std::make_unique<hx::test::ChildProcess>(argv, childEnv());
        ASSERT_TRUE(eventually([&] { return hx::test::fileExists(dir / ("run/" + std::string(DaemonPortName))); }));
    }

    // What the daemon received, one JSON line per message.
    std::vector<std::string> daemonReceived() const { return linesOf(daemon->out()); }
    bool daemonGot(const std::string& line) const
    {
        return eventually([&] {
            const auto lines = daemonReceived();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }

    // A notification from the daemon to the worker.
    void notify(int id, const std::vector<std::string>& pairs)
    {
        std::vector<std::string> argv = {hx::test::programPath("hx_vpnctl"), "send", ServicePortName,
                                         std::to_string(id)};
        argv.insert(argv.end(), pairs.begin(), pairs.end());
        const auto result = hx::test::runChild(argv, childEnv());
        ASSERT_TRUE(result.exited && result.exitCode == 0) << result.err;
    }

    Message request(int32_t id, const Message& message = {})
    {
        Message reply;
        EXPECT_TRUE(worker->sendMessage(id, message, reply)) << id;
        return reply;
    }

    bool reachesState(int state)
    {
        return eventually([&] { return request(GetStateMessage).at("realState") == std::to_string(state); });
    }

    // The daemon's greeting after its start, and its answer to the configuration.
    void configureDaemon()
    {
        notify(DaemonGreetingNtf, {"State=undefined"});
        notify(DaemonStateChangedNtf, {"NewState=Disconnected"});
        ASSERT_TRUE(reachesState(P::VPN_STATE_INITIALIZED));
    }

    // Configured, logged in and connected to "de".
    void connectToDe()
    {
        ASSERT_NO_FATAL_FAILURE(configureDaemon());
        EXPECT_TRUE(request(LoginMessage).empty());
        notify(DaemonRequestHandledNtf, {"Request=1", "ErrorCode=0"});
        ASSERT_TRUE(reachesState(P::VPN_STATE_DISCONNECTED));
        EXPECT_TRUE(request(ConnectMessage).empty());
        notify(DaemonRequestHandledNtf, {"Request=3", "ErrorCode=0", "country=de"});
        notify(DaemonStateChangedNtf, {"NewState=Connected"});
        ASSERT_TRUE(reachesState(P::VPN_STATE_CONNECTED));
    }

    std::unique_ptr<P> worker;
    std::unique_ptr<hx::test::ChildProcess> daemon;
    PostedRecorder posted;
};

TEST_F(VPNWorker, AnswersStateAndCountryRequests)
{
    hx::test::LogCapture log("VPN");
    start();
    EXPECT_EQ(supervisor.starts, 1);
    EXPECT_EQ(proxy.firewallRestarts, 1);
    EXPECT_EQ(request(GetStateMessage), (Message{{"realState", "0"}, {"userState", "2"}}));
    EXPECT_EQ(request(GetCountryMessage), (Message{{"error", "No connected country"}}));
    EXPECT_TRUE(worker->sendMessage(8, {}, *std::make_unique<Message>()) == false);
    EXPECT_TRUE(log.contains("Tried to send message with unknown messageID 8"));
}

TEST_F(VPNWorker, UnassignedIdGetsAnEmptyReply)
{
    hx::test::LogCapture log("VPN");
    start();
    // Id 8 has no handler: sent straight to the port, as another sender could.
    auto port = Tivor::MsgPort::RemotePort::connectInProcess(InProcPortName);
    ASSERT_TRUE(port);
    std::string reply = "x";
    EXPECT_EQ(port->send(8, "", 5, 5, true, &reply), 0);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(log.contains("ERROR Message with invalid messageID received: 8"));
}

TEST_F(VPNWorker, RequestWithoutWorkerFails)
{
    hx::test::LogCapture log("VPN");
    P idle(collaborators());
    Message reply;
    EXPECT_FALSE(idle.sendMessage(GetStateMessage, {}, reply));
    EXPECT_TRUE(log.contains(
        "ERROR Failed to enqueue request: VPN Manager thread probably not running, message: GetStateMessage"));
}

TEST_F(VPNWorker, CountriesComeFromTheDaemon)
{
    startDaemon({"--reply", "5:CountriesList=de,fr"});
    // The answer has to come back from a child process within the daemon channel's wait:
    // at full time-outs, so a loaded machine cannot make it late.
    start(1.0);
    EXPECT_EQ(request(GetCountriesMessage), (Message{{"CountriesList", "de,fr"}}));
}

TEST_F(VPNWorker, StalledDaemonFailsTheRequest)
{
    hx::test::LogCapture log("VPN");
    startDaemon({"--stall", "5"});
    // Full time-outs: at a fifth of them a loaded machine can miss the send's 0.4 s and fail
    // the request on the send instead of on the answer that never comes.
    start(1.0);
    EXPECT_EQ(request(GetCountriesMessage), (Message{{"error", "Failed to connect daemon"}}));
    EXPECT_TRUE(log.contains("ERROR Failed to send IPC message: DaemonGetCountriesRequest , error: -2"));
}

TEST_F(VPNWorker, DaemonNotificationsThatCannotBeHandled)
{
    hx::test::LogCapture log("VPN");
    start();
    notify(6, {"a=b"});
    EXPECT_TRUE(log.waitFor("ERROR Message with invalid messageID received from daemon: 6"));
    // A request id outside login..disconnect raises no event; a number that is no number
    // is refused by the dispatcher.
    notify(DaemonRequestHandledNtf, {"Request=5", "ErrorCode=0"});
    EXPECT_TRUE(log.waitFor("ERROR Unhandled DaemonRequestHandledNtf: 5"));
    notify(DaemonRequestHandledNtf, {"Request=x", "ErrorCode=0"});
    EXPECT_TRUE(log.waitFor("ERROR Message with invalid messageID received from daemon: 1"));
    notify(DaemonGreetingNtf, {});
    EXPECT_TRUE(log.waitFor("ERROR Invalid greeting message received from daemon, no state received"));
    EXPECT_EQ(request(GetStateMessage).at("realState"), "0");
}

TEST_F(VPNWorker, NoDaemonFailsTheRequest)
{
    hx::test::LogCapture log("VPN");
    start();
    EXPECT_EQ(request(GetTrafficMessage), (Message{{"error", "Failed to connect VPN Daemon"}}));
    EXPECT_TRUE(log.contains("Failed to establish IPC connection with VPN Daemon, msgID: DaemonGetTrafficRequest"));
}

TEST_F(VPNWorker, ConfiguresAndLogsIn)
{
    hx::test::LogCapture log("VPN");
    startDaemon();
    start();
    notify(DaemonGreetingNtf, {"State=undefined"});
    EXPECT_TRUE(daemonGot(R"({"id":0,"data":{"countriesCacheTTL":"600","protocol":".IPSec",)"
                          R"("trafficCacheTTL":"40","unlimitedTrafficCacheTTl":"3600"}})"));
    notify(DaemonStateChangedNtf, {"NewState=Disconnected"});
    EXPECT_TRUE(reachesState(P::VPN_STATE_INITIALIZED));
    EXPECT_TRUE(posted.waitFor("state 1"));
    EXPECT_TRUE(request(LoginMessage).empty());
    EXPECT_TRUE(daemonGot(R"({"id":1,"data":{"access_token":"A"}})"));
    EXPECT_TRUE(reachesState(P::VPN_STATE_LOGIN_IN_PROGRESS));
    notify(DaemonRequestHandledNtf, {"Request=1", "ErrorCode=0"});
    EXPECT_TRUE(reachesState(P::VPN_STATE_DISCONNECTED));
    // The token never reaches the log.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("access_token->"), std::string::npos) << line;
}

TEST_F(VPNWorker, ConnectsAndRoutesTheProxy)
{
    startDaemon();
    setBool(interception_network_enable, true);
    start();
    ASSERT_NO_FATAL_FAILURE(configureDaemon());
    request(LoginMessage);
    notify(DaemonRequestHandledNtf, {"Request=1", "ErrorCode=0"});
    ASSERT_TRUE(reachesState(P::VPN_STATE_DISCONNECTED));
    EXPECT_TRUE(request(ConnectMessage, {{"country", ""}}).empty());
    EXPECT_TRUE(daemonGot(R"({"id":3,"data":{"country":"any"}})"));
    notify(DaemonRequestHandledNtf, {"Request=3", "ErrorCode=0", "country=de"});
    notify(DaemonStateChangedNtf, {"NewState=Connected"});
    ASSERT_TRUE(reachesState(P::VPN_STATE_CONNECTED));
    EXPECT_EQ(request(GetCountryMessage), (Message{{"Country", "de"}}));
    EXPECT_EQ(router.calls(), (std::vector<std::string>{"sync", "applyRoute"}));
    EXPECT_EQ(proxy.outgoing(), (std::vector<std::pair<std::string, bool>>{{"10.8.0.1", true}}));
}

TEST_F(VPNWorker, ErrorClasses)
{
    struct Case {
        const char* code;
        int klass;
        const char* log;
    };
    const Case cases[] = {
        {"0", 0, "TRACE VPN Error success"},         {"710", 1, "INFO VPN Server unavailable error"},
        {"708", 2, "INFO VPN Traffic exceed error"}, {"301", 3, "INFO VPN Authentication error"},
        {"600", 3, "INFO VPN Authentication error"}, {"601", 3, "INFO VPN Authentication error"},
        {"706", 3, "INFO VPN Authentication error"}, {"709", 3, "INFO VPN Authentication error"},
        {"303", 4, "INFO VPN Backoff error"},        {"501", 4, "INFO VPN Backoff error"},
        {"-1001", 4, "INFO VPN Backoff error"},      {"-1009", 5, "INFO No internet connection error"},
        {"-1", 6, "INFO VPN other error"},           {"999", 6, "INFO VPN other error"},
    };
    start();
    for (const Case& c : cases) {
        hx::test::LogCapture log("VPN");
        const int restarts = supervisor.restarts;
        const int refreshes = tokens.refreshes;
        // A logout answer in the initial state finds no row; the class is still taken.
        notify(DaemonRequestHandledNtf, {"Request=2", std::string("ErrorCode=") + c.code});
        ASSERT_TRUE(log.waitFor("VPNError Error: " + std::to_string(c.klass))) << c.code;
        EXPECT_TRUE(log.contains(c.log)) << c.code;
        EXPECT_EQ(supervisor.restarts - restarts, c.klass == 1 ? 1 : 0) << c.code;
        EXPECT_EQ(tokens.refreshes - refreshes, c.klass == 3 ? 1 : 0) << c.code;
    }
}

TEST_F(VPNWorker, TrafficFigures)
{
    startDaemon();
    configuration->setUInt64(IConfigurationManager::PROFILE_DEFAULT, module_vpn_traffic_warning_percent, 80, true,
                             false);
    start();
    connectToDe();
    struct Case {
        const char* used;
        const char* posted;
    };
    for (const Case& c : {Case{"85", "traffic 1 85 100"}, Case{"90", "traffic 0 90 100"},
                          Case{"100", "traffic 2 100 100"}}) {
        notify(DaemonTrafficStatsUpdatedNtf, {"limit=100", std::string("trafficUsed=") + c.used});
        EXPECT_TRUE(posted.waitFor(c.posted)) << c.used;
    }
    EXPECT_TRUE(daemonGot(R"({"id":4,"data":{}})"));
    notify(DaemonStateChangedNtf, {"NewState=Disconnected"});
    ASSERT_TRUE(reachesState(P::VPN_STATE_DISCONNECTED));
    notify(DaemonTrafficStatsUpdatedNtf, {"limit=100", "trafficUsed=120"});
    EXPECT_TRUE(posted.waitFor("traffic 0 100 100"));
    for (const char* limit : {"-1", "0"}) {
        notify(DaemonTrafficStatsUpdatedNtf, {std::string("limit=") + limit, "trafficUsed=500"});
        EXPECT_TRUE(posted.waitFor(std::string("traffic 0 500 ") + limit)) << limit;
    }
}

TEST_F(VPNWorker, BackoffRetriesThenGivesUp)
{
    hx::test::LogCapture log("VPN");
    startDaemon();
    configuration->setUInt64List(IConfigurationManager::PROFILE_DEFAULT, sts_backoff_sequense_seconds, {1, 2}, true,
                                 false);
    start(0.02);
    ASSERT_NO_FATAL_FAILURE(configureDaemon());
    request(LoginMessage);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(eventually([&] {
            const auto lines = daemonReceived();
            return std::count(lines.begin(), lines.end(), R"({"id":1,"data":{"access_token":"A"}})") == attempt;
        })) << attempt;
        ASSERT_TRUE(reachesState(P::VPN_STATE_LOGIN_IN_PROGRESS));
        posted.clear();
        notify(DaemonRequestHandledNtf, {"Request=1", "ErrorCode=303"});
        if (attempt < 3) {
            EXPECT_TRUE(log.waitFor("Started Backoff timer with timeout: " + std::to_string(attempt)));
        }
    }
    EXPECT_TRUE(log.waitFor("Retried all backoff sequence"));
    EXPECT_TRUE(posted.waitFor("error 0"));
}

TEST_F(VPNWorker, EmptyBackoffSequenceGivesUpAtOnce)
{
    hx::test::LogCapture log("VPN");
    startDaemon();
    start();
    ASSERT_NO_FATAL_FAILURE(configureDaemon());
    request(LoginMessage);
    notify(DaemonRequestHandledNtf, {"Request=1", "ErrorCode=303"});
    EXPECT_TRUE(log.waitFor("Retried all backoff sequence"));
    EXPECT_TRUE(posted.waitFor("error 0"));
}

TEST_F(VPNWorker, RequestsAreRefusedDuringBackoff)
{
    startDaemon();
    configuration->setUInt64List(IConfigurationManager::PROFILE_DEFAULT, sts_backoff_sequense_seconds, {1000}, true,
                                 false);
    start();
    ASSERT_NO_FATAL_FAILURE(configureDaemon());
    request(LoginMessage);
    hx::test::LogCapture log("VPN");
    notify(DaemonRequestHandledNtf, {"Request=1", "ErrorCode=303"});
    ASSERT_TRUE(log.waitFor("Started Backoff timer with timeout"));
    EXPECT_EQ(request(LoginMessage), (Message{{"error", "CONNECTION_ERROR"}}));
    EXPECT_EQ(request(ConnectMessage), (Message{{"error", "CONNECTION_ERROR"}}));
}

TEST_F(VPNWorker, LoginTimesOut)
{
    hx::test::LogCapture log("VPN");
    startDaemon();
    // The factor scales the hand-offs to the worker's thread and to the daemon as well as the
    // login's minute: at 0.02 a hand-off had 60 ms, which a loaded machine has exceeded. At the
    // suite's own factor the login still times out within the log's wait.
    start();
    ASSERT_NO_FATAL_FAILURE(configureDaemon());
    // The timer armed by the configuration keeps running; wait for it to pass first.
    ASSERT_TRUE(log.waitFor("Request timeout timer fires for request 3"));
    posted.clear();
    request(LoginMessage);
    EXPECT_TRUE(log.waitFor("ERROR login timeout"));
    EXPECT_TRUE(reachesState(P::VPN_STATE_INITIALIZED));
    EXPECT_TRUE(posted.waitFor("error 0"));
}

TEST_F(VPNWorker, TokenServiceOutcomes)
{
    startDaemon();
    start();
    ASSERT_NO_FATAL_FAILURE(configureDaemon());
    Message none;
    EXPECT_TRUE(worker->sendMessage(STSNotifMessage, {{"return_code", "11"}}, none));
    EXPECT_TRUE(daemonGot(R"({"id":1,"data":{"access_token":"A"}})"));
    EXPECT_TRUE(worker->sendMessage(STSNotifMessage, {{"return_code", "0"}}, none));
    EXPECT_TRUE(posted.waitFor("error 1"));
}

TEST_F(VPNWorker, EmptyTokenRefreshesInsteadOfSending)
{
    setString(sts_access_token, "");
    startDaemon();
    start();
    ASSERT_NO_FATAL_FAILURE(configureDaemon());
    EXPECT_TRUE(request(LoginMessage).empty());
    EXPECT_TRUE(reachesState(P::VPN_STATE_LOGIN_IN_PROGRESS));
    EXPECT_EQ(tokens.refreshes, 1);
    for (const auto& line : daemonReceived())
        EXPECT_EQ(line.find(R"("id":1,)"), std::string::npos) << line;
}

TEST_F(VPNWorker, TerminateStopsEverything)
{
    startDaemon();
    setBool(interception_network_enable, true);
    start();
    connectToDe();
    ASSERT_TRUE(router.isApplied);
    EXPECT_TRUE(worker->terminate());
    EXPECT_TRUE(daemonGot(R"({"id":4,"data":{}})"));
    EXPECT_EQ(supervisor.stops, 1);
    EXPECT_FALSE(router.isApplied);
    EXPECT_EQ(proxy.outgoing().back(), (std::pair<std::string, bool>{"", true}));
    EXPECT_EQ(proxy.firewallRestarts, 2);
    EXPECT_FALSE(hx::test::fileExists(dir / ("run/" + std::string(ServicePortName))));
    Message reply;
    EXPECT_FALSE(worker->sendMessage(GetStateMessage, {}, reply));
    EXPECT_TRUE(posted.waitFor("error 0"));
    worker.reset();
}

TEST_F(VPNWorker, SettingChangesSteerRoutesAndCaches)
{
    startDaemon();
    setBool(interception_network_enable, true);
    start();
    connectToDe();
    ASSERT_TRUE(router.isApplied);
    Message none;
    setBool(interception_network_enable, false);
    EXPECT_TRUE(worker->sendMessage(ConfigChangedMessage, {{"key", interception_network_enable}}, none));
    ASSERT_TRUE(eventually([&] { return !router.isApplied; }));
    EXPECT_EQ(proxy.outgoing().back(), (std::pair<std::string, bool>{"", true}));
    setBool(interception_network_enable, true);
    EXPECT_TRUE(worker->sendMessage(ConfigChangedMessage, {{"key", interception_network_enable}}, none));
    ASSERT_TRUE(eventually([&] { return router.isApplied.load(); }));
    EXPECT_EQ(proxy.outgoing().back(), (std::pair<std::string, bool>{"10.8.0.1", true}));

    EXPECT_TRUE(worker->sendMessage(ConfigChangedMessage, {{"key", product_license_zazodizoz_id}}, none));
    EXPECT_TRUE(daemonGot(R"({"id":7,"data":{}})"));

    // Connected: a network change does not reset the daemon.
    EXPECT_TRUE(worker->sendMessage(NetworkConnectedMessage, {}, none));
    EXPECT_EQ(request(GetStateMessage).at("realState"), "7");
    EXPECT_EQ(supervisor.restarts, 0);
}

TEST_F(VPNWorker, NetworkBackWhileIdleResetsTheDaemon)
{
    start();
    Message none;
    EXPECT_TRUE(worker->sendMessage(NetworkConnectedMessage, {}, none));
    EXPECT_TRUE(eventually([&] { return supervisor.restarts == 1; }));
}

TEST_F(VPNWorker, TerminateRightAfterInitializeReturns)
{
    for (int round = 0; round < 3; ++round) {
        P quick(collaborators(), 0.05);
        ASSERT_TRUE(quick.initialize());
        EXPECT_TRUE(quick.terminate());
    }
}

TEST_F(VPNWorker, TakenServicePortEndsTheWorker)
{
    hx::test::LogCapture log("VPN");
    auto holder = std::make_unique<hx::test::ChildProcess>(
        std::vector<std::string>{hx::test::programPath("hx_vpnctl"), "listen", ServicePortName}, childEnv());
    ASSERT_TRUE(eventually([&] { return hx::test::fileExists(dir / ("run/" + std::string(ServicePortName))); }));
    P blocked(collaborators(), 0.05);
    EXPECT_TRUE(blocked.initialize());
    EXPECT_TRUE(log.contains("Failed to start RunLoop: messagePorts not created"));
    EXPECT_FALSE(blocked.terminate());
}

} // namespace
