// The provider client against vpn_provider.py on loopback, over real TLS, and the management
// reader fed OpenVPN's lines, in chunks and over a socket.

#include "ManagementReader.h"
#include "OpenVpnTunnel.h"
#include "ProviderClient.h"
#include "Tivor/VpnClient/SharedClient.h"

#include "hx/test/Installation.h"
#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Tivor::VpnClient;
using namespace hx::test;
using namespace std::chrono_literals;

namespace {

// 32 bytes as hex pairs, 95 characters with the colons, the one length validFingerprint() accepts.
constexpr const char* Fingerprint = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:"
                                    "01:23:45:67:89";
constexpr const char* NetMarker = "HX_VPNCLIENT_NETNS";

// vpn_provider.py on a port of its own, its CA in a folder the client trusts.
class Provider {
public:
    // The provider gets three locations: one with a country, one with a dash in its place, which
    // the tests expect back without a country, and one given by name instead of address. Traffic
    // is a limit of 5000 with 42 used. The script holds prepared replies for single paths; an
    // empty one leaves the provider to its usual answers.
    explicit Provider(const nlohmann::json& script = nlohmann::json::array(), std::vector<std::string> extra = {})
    {
        writeFile(dir / "script.json", script.dump());
        std::vector<std::string> argv{"/usr/bin/python3", sourceDir() + "/tests/tools/fakes/vpn_provider.py", "--log",
                                      dir / "requests.log", "--tls", dir / "tls", "--script", dir / "script.json",
                                      std::string("--location=de:198.18.0.2:1194:") + Fingerprint,
                                      std::string("--location=-:198.18.0.3:1195:") + Fingerprint,
                                      std::string("--location=fr:fr.vpn.test:1194:") + Fingerprint, "--traffic=5000:42",
                                      "--watch-stdin"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ChildOptions options;
        options.stdinPipe = true;
        _child = std::make_unique<ChildProcess>(argv, options);
        // The provider prints its port as the first line once it is up. The newline is awaited
        // before stoi() reads the number, because half a line could give a port cut short.
        if (!eventually([&] { return _child->out().find('\n') != std::string::npos; }, 30s))
            throw std::runtime_error("the provider did not start: " + _child->err());
        port = std::stoi(_child->out());
        makeFolders(dir / "ca");
        ::chmod((dir / "ca").c_str(), 0755);
        writeFile(dir / "ca/provider.pem", readFile(dir / "tls/ca.pem"), 0644);
    }

    // The closing slash makes perform() append the call's name to /api/ instead of replacing that
    // part.
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + "/api/"; }
    std::string caFolder() const { return dir / "ca"; }
    // One JSON object per line, in the order of the log. A log that does not exist yet counts as
    // no requests.
    std::vector<nlohmann::json> requests() const
    {
        std::vector<nlohmann::json> out;
        std::istringstream lines(fileExists(dir / "requests.log") ? readFile(dir / "requests.log") : "");
        for (std::string line; std::getline(lines, line);)
            out.push_back(nlohmann::json::parse(line));
        return out;
    }

    TempDir dir;
    int port = 0;

private:
    std::unique_ptr<ChildProcess> _child;
};

// Compares names exactly, case included, and gives an empty string for an absent header, which is
// how the login is shown to carry no Authorization.
std::string header(const nlohmann::json& request, const std::string& name)
{
    for (const auto& pair : request["headers"])
        if (pair[0] == name)
            return pair[1];
    return {};
}

ProviderReply perform(const Provider& provider, ProviderCall call, const std::string& session = "",
                      const std::string& body = "", std::chrono::milliseconds timeout = 5s)
{
    ProviderClient client({provider.caFolder(), timeout});
    return client.perform(provider.url(), call, session, body);
}

const std::string Login = R"({"provider":"tivor","access_token":"tok-4d1e"})";

TEST(ProviderClient, LogsInListsAndCounts)
{
    Provider provider;
    const ProviderReply login = perform(provider, ProviderCall::Login, "", Login);
    ASSERT_FALSE(login.error) << login.error->printed();
    EXPECT_EQ(login.session, "sess-7c21");

    const ProviderReply locations = perform(provider, ProviderCall::Locations, login.session);
    ASSERT_FALSE(locations.error) << locations.error->printed();
    ASSERT_EQ(locations.locations.size(), 3u);
    EXPECT_EQ(locations.locations[0].country, "de");
    EXPECT_EQ(locations.locations[0].host, "198.18.0.2");
    EXPECT_EQ(locations.locations[0].port, 1194);
    EXPECT_EQ(locations.locations[0].fingerprint, Fingerprint);
    EXPECT_FALSE(locations.locations[1].country);
    EXPECT_EQ(locations.locations[2].host, "fr.vpn.test");

    const ProviderReply traffic = perform(provider, ProviderCall::Traffic, login.session);
    ASSERT_FALSE(traffic.error);
    EXPECT_EQ(traffic.traffic.result, "OK");
    EXPECT_EQ(traffic.traffic.limit, 5000);
    EXPECT_EQ(traffic.traffic.used, 42);
    EXPECT_FALSE(perform(provider, ProviderCall::Logout, login.session, "{}").error);

    const auto requests = provider.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["target"], "/api/login");
    EXPECT_EQ(nlohmann::json::parse(requests[0]["body"].get<std::string>()),
              nlohmann::json::parse(Login));
    EXPECT_EQ(header(requests[0], "Authorization"), "");
    EXPECT_EQ(requests[1]["method"], "GET");
    EXPECT_EQ(requests[1]["target"], "/api/locations");
    // Starts at 1 because the login at 0 has no session to send yet.
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(header(requests[i], "Authorization"), "Bearer sess-7c21") << i;
    EXPECT_EQ(requests[3]["target"], "/api/logout");
}

TEST(ProviderClient, ErrorAnswersGiveTheirCode)
{
    // Each case is a prepared reply and the error it must become. A non-zero integer code in an
    // error body comes through unchanged, a negative one included; the other cases fall to -1, the
    // value of OtherError, with a text made on this side.
    struct Case {
        const char* name;
        nlohmann::json answer;
        int64_t code;
        std::string description;
    } cases[] = {
        {"provider's code", {{"status", 503}, {"body", R"({"code":710,"message":"server unavailable"})"}}, 710,
         "server unavailable"},
        {"negative code", {{"status", 400}, {"body", R"({"code":-5,"message":"m"})"}}, -5, "m"},
        {"no message", {{"status", 403}, {"body", R"({"code":708})"}}, 708, ""},
        {"not JSON", {{"status", 500}, {"body", "Internal error"}}, -1, "HTTP status 500"},
        {"a code of 0 is no success", {{"status", 500}, {"body", R"({"code":0,"message":"m"})"}}, -1,
         "HTTP status 500"},
        {"a code that is no number", {{"status", 502}, {"body", R"({"code":"710"})"}}, -1, "HTTP status 502"},
        {"success that is no JSON", {{"status", 200}, {"body", "<html>"}}, -1,
         "malformed reply of the VPN provider"},
        {"session missing", {{"status", 200}, {"body", R"({"token":"x"})"}}, -1,
         "malformed reply of the VPN provider"},
        {"session that would split a header", {{"status", 200}, {"body", R"({"session":"a\r\nX-Evil: 1"})"}}, -1,
         "malformed reply of the VPN provider"},
        {"dropped connection", {{"drop", true}}, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json answer = c.answer;
        answer["path"] = "login";
        Provider provider(nlohmann::json::array({answer}));
        const ProviderReply reply = perform(provider, ProviderCall::Login, "", Login);
        ASSERT_TRUE(reply.error);
        EXPECT_EQ(reply.error->code, c.code);
        // An empty description means that the text is not compared; for the dropped connection it
        // comes from the library and is not fixed here.
        if (!c.description.empty()) {
            EXPECT_EQ(reply.error->description, c.description);
        }
    }
}

TEST(ProviderClient, TheRefusedTokenIsTheProvidersError)
{
    // No script here: the provider refuses by itself. Both codes can only come out of an error
    // body under a status outside 200 to 299, since readProviderReply() looks for a code nowhere
    // else. 601 answers the refused token, 600 the wrong session.
    Provider provider;
    const ProviderReply reply =
        perform(provider, ProviderCall::Login, "", R"({"provider":"tivor","access_token":"tok-other"})");
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->code, 601);
    EXPECT_EQ(perform(provider, ProviderCall::Traffic, "wrong").error->code, 600);
}

TEST(ProviderClient, LocationsThatCannotGoIntoAProfileAreRefused)
{
    // Left without its closing brace, so that a case can add a country and close the object
    // itself.
    const std::string good = std::string(R"({"host":"198.18.0.2","port":1194,"fingerprint":")") + Fingerprint + "\"";
    // The reader is tested without a server. In the raw string the newline stays a JSON escape,
    // which the parser turns into a real one: that host, if accepted, would put a line of its own,
    // "up /bin/sh", into the profile. Ports 0 and 65536 sit just outside the accepted range of 1
    // to 65535.
    struct Case {
        const char* name;
        std::string body;
        bool accepted;
    } cases[] = {
        {"good", R"({"locations":[)" + good + R"(,"country":"de"}]})", true},
        {"empty list", R"({"locations":[]})", true},
        {"host with a newline", R"({"locations":[{"host":"a\nup /bin/sh","port":1,"fingerprint":")" +
                                    std::string(Fingerprint) + "\"}]}",
         false},
        {"host with a space", R"({"locations":[{"host":"a b","port":1,"fingerprint":")" + std::string(Fingerprint) +
                                  "\"}]}",
         false},
        {"port 0", R"({"locations":[{"host":"a","port":0,"fingerprint":")" + std::string(Fingerprint) + "\"}]}",
         false},
        {"port too large", R"({"locations":[{"host":"a","port":65536,"fingerprint":")" + std::string(Fingerprint) +
                               "\"}]}",
         false},
        {"short fingerprint", R"({"locations":[{"host":"a","port":1,"fingerprint":"AB:CD"}]})", false},
        {"country with a comma", R"({"locations":[)" + good + R"(,"country":"de,fr"}]})", false},
        {"no list", R"({"location":[]})", false},
        {"entry that is no object", R"({"locations":[1]})", false},
    };
    for (const auto& c : cases) {
        const ProviderReply reply = readProviderReply(ProviderCall::Locations, 200, c.body);
        EXPECT_EQ(!reply.error, c.accepted) << c.name;
    }
}

TEST(ProviderClient, TrafficFieldsAreOptional)
{
    // A limit of -1 is a plain integer and is kept as it came. In the second reply the string and
    // the fraction are not integers, so both fields stay unset, yet the reply is still no error.
    const ProviderReply reply = readProviderReply(ProviderCall::Traffic, 200, R"({"result":"OK","limit":-1})");
    ASSERT_FALSE(reply.error);
    EXPECT_EQ(reply.traffic.limit, -1);
    EXPECT_FALSE(reply.traffic.used);
    const ProviderReply odd = readProviderReply(ProviderCall::Traffic, 200, R"({"limit":"5","used":1.5})");
    ASSERT_FALSE(odd.error);
    EXPECT_FALSE(odd.traffic.result);
    EXPECT_FALSE(odd.traffic.limit);
    EXPECT_FALSE(odd.traffic.used);
}

TEST(ProviderClient, ASilentProviderTimesOut)
{
    // The reply is held back for 3000 ms, while the client gives up after 500 ms with -1001,
    // TimedOut. The bound of 2500 ms below leaves room for a slow machine and still ends before
    // the reply could arrive.
    Provider provider(nlohmann::json::array({{{"path", "traffic"}, {"delay_ms", 3000}, {"body", "{}"}}}));
    const auto started = std::chrono::steady_clock::now();
    const ProviderReply reply = perform(provider, ProviderCall::Traffic, "sess-7c21", "", 500ms);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->code, -1001);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

TEST(ProviderClient, ARefusedPortIsAnOtherError)
{
    ProviderClient client({"/nonexistent", 2s});
    // A refusal shows that the host was reached, so this is -1 and not the -1009 of a missing
    // network.
    const ProviderReply reply =
        client.perform("https://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/api/", ProviderCall::Login, "", Login);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->code, -1);
}

TEST(ProviderClient, AnOversizedBodyIsRefused)
{
    for (const bool withLength : {true, false}) {
        // One byte above the limit of 1048576. With a Content-Length the reply is refused from its
        // header alone; without one the read loop counts the bytes and stops after the piece that
        // goes over. Both give the same text.
        nlohmann::json answer = {{"path", "locations"}, {"body", "x"}, {"repeat", 1024 * 1024 + 1}};
        if (!withLength)
            answer["headers"] = nlohmann::json::array({{"Transfer-Encoding", "identity"}});
        Provider provider(nlohmann::json::array({answer}));
        const ProviderReply reply = perform(provider, ProviderCall::Locations, "sess-7c21");
        ASSERT_TRUE(reply.error);
        EXPECT_EQ(reply.error->code, -1);
        EXPECT_EQ(reply.error->description, "reply of the VPN provider too large");
    }
}

TEST(ProviderClient, OnlyHttpsIsSpoken)
{
    ProviderClient client({"/nonexistent", 2s});
    // The scheme is checked before a session is made, so nothing has to listen on port 1, and the
    // token in the body is not sent.
    const ProviderReply reply = client.perform("http://127.0.0.1:1/api/", ProviderCall::Login, "", Login);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->code, -1);
}

TEST(ProviderClient, NoNetworkIsNotConnected)
{
    // Outside the namespace the test only starts itself again inside one and returns; the checks
    // below run in that second process.
    if (!inNamespace(NetMarker))
        return runInNamespace("--net", "ProviderClient.NoNetworkIsNotConnected", NetMarker);
    // A namespace without any link up: no route anywhere, no name server.
    ProviderClient client({"/nonexistent", 2s});
    // The address fails on connecting, with an errno that unreachable() knows; the name fails in
    // the lookup, with one of Poco's DNS exceptions. Both ways through perform() must arrive at
    // -1009, NotConnectedToInternet.
    for (const char* url : {"https://203.0.113.7/api/", "https://vpn.tivor.example/api/"}) {
        const ProviderReply reply = client.perform(url, ProviderCall::Login, "", Login);
        ASSERT_TRUE(reply.error) << url;
        EXPECT_EQ(reply.error->code, -1009) << url << " " << reply.error->description;
    }
}

TEST(ProviderClient, TheSharedClientDeliversOnItsLoop)
{
    Provider provider;
    Tivor::MsgPort::RunLoop loop;
    TempDir data;
    ClientSettings settings;
    settings.dataFolder = data.path();
    settings.caFolder = provider.caFolder();
    auto client = makeSharedClient(loop, settings);
    EXPECT_EQ(client->status(), Undefined);
    client->configure({provider.url(), "tivor", "Tivor Caprel", false});
    std::vector<std::string> seen;
    const auto loopThread = std::this_thread::get_id();
    // The locations are asked for inside the login's completion because the session is set by
    // then; asked for straight after login(), the call would be queued with an empty session. The
    // thread check shows that the reply has left the provider's thread for the loop.
    client->login(client->makeAuth("tivor", "tok-4d1e"), [&](std::optional<UserProfile> profile, std::optional<Error> error) {
        EXPECT_EQ(std::this_thread::get_id(), loopThread);
        seen.push_back(error ? error->printed() : "login " + profile->provider);
        client->serverLocations([&](std::optional<std::vector<ServerLocation>> list, std::optional<Error> failed) {
            seen.push_back(failed ? failed->printed() : "locations " + std::to_string(list->size()));
            loop.stop();
        });
    });
    // Ends the loop if a reply never comes, so that the comparison below fails instead of the test
    // hanging.
    auto guard = loop.startTimer(10, 0, [&] { loop.stop(); });
    loop.run();
    EXPECT_EQ(seen, (std::vector<std::string>{"login tivor", "locations 3"}));
    // Configured, no profile yet.
    EXPECT_EQ(client->status(), Invalid);
}

// The management reader, fed in every way a socket can cut the stream.
TEST(ManagementReader, CutsLinesWhereverTheBytesEnd)
{
    const std::string transcript = ">INFO:OpenVPN Management Interface Version 5\r\n"
                                   ">HOLD:Waiting for hold release:0\r\n"
                                   ">STATE:1702000000,CONNECTED,SUCCESS,198.18.8.2,198.18.0.2,1194,,\r\n";
    // Each chunk size from one byte to the whole text is tried. With 1 the carriage return and the
    // newline arrive in separate feeds, and the line must still come out once and without either.
    for (size_t chunk = 1; chunk <= transcript.size(); ++chunk) {
        std::vector<std::string> lines;
        ManagementReader reader([&](const std::string& line) { lines.push_back(line); },
                                [](size_t) { FAIL() << "dropped"; });
        for (size_t at = 0; at < transcript.size(); at += chunk)
            reader.feed(std::string_view(transcript).substr(at, chunk));
        ASSERT_EQ(lines.size(), 3u) << chunk;
        EXPECT_EQ(lines[2], ">STATE:1702000000,CONNECTED,SUCCESS,198.18.8.2,198.18.0.2,1194,,");
    }
}

TEST(ManagementReader, DropsOverlongLinesAndKeepsTheNext)
{
    std::vector<std::string> lines;
    std::vector<size_t> dropped;
    ManagementReader reader([&](const std::string& line) { lines.push_back(line); },
                            [&](size_t size) { dropped.push_back(size); });
    // Exactly at the limit, so it must pass, and a carriage return before the newline must not
    // count against it.
    const std::string longest(MaxManagementLine, 'a');
    reader.feed(longest + "\n");
    reader.feed(longest + "\r\n");
    const std::string tooLong(MaxManagementLine + 1, 'b');
    // One byte too long and split over two feeds: the drop is reported once with the full length,
    // and END in the same feed is still read as the next line.
    reader.feed(tooLong.substr(0, 3000));
    reader.feed(tooLong.substr(3000) + "\nEND\n");
    reader.feed(std::string(100000, 'c'));
    // The length is given because a NUL would end the literal after the x. These 3 bytes join the
    // 100000 before them, hence a dropped length of 100003; the line after the newline is kept.
    reader.feed(std::string("x\0y", 3) + "\nSUCCESS: hold release succeeded\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], longest);
    EXPECT_EQ(lines[1], longest);
    EXPECT_EQ(lines[2], "END");
    EXPECT_EQ(lines[3], "SUCCESS: hold release succeeded");
    EXPECT_EQ(dropped, (std::vector<size_t>{MaxManagementLine + 1, 100003}));
}

TEST(ManagementReader, ReadsWhatOpenVpnSays)
{
    using Kind = ManagementEvent::Kind;
    // State lines come in two forms, pushed with the prefix >STATE: and bare in the listing that
    // the state command returns; both must give the same event. A time that is not a number, a
    // missing state or one in lower case makes the line Other. A quote left open still gives
    // NeedPassword, but without the name. A status of -1 stands for lines that carry no state.
    struct Case {
        const char* line;
        Kind kind;
        const char* state;
        const char* detail;
        int64_t status;
    } cases[] = {
        {">STATE:1702000000,CONNECTING,,,,,,", Kind::State, "CONNECTING", "", Connecting},
        {">STATE:1702000001,WAIT,,,,,,", Kind::State, "WAIT", "", Connecting},
        {">STATE:1702000002,AUTH,,,,,,", Kind::State, "AUTH", "", Connecting},
        {">STATE:1702000003,GET_CONFIG,,,,,,", Kind::State, "GET_CONFIG", "", Connecting},
        {">STATE:1702000004,ASSIGN_IP,,198.18.8.2,,,,", Kind::State, "ASSIGN_IP", "", Connecting},
        {">STATE:1702000005,ADD_ROUTES,,,,,,", Kind::State, "ADD_ROUTES", "", Connecting},
        {">STATE:1702000006,RESOLVE,,,,,,", Kind::State, "RESOLVE", "", Connecting},
        {">STATE:1702000007,TCP_CONNECT,,,,,,", Kind::State, "TCP_CONNECT", "", Connecting},
        {">STATE:1702000008,RECONNECTING,ping-restart,,,,,", Kind::State, "RECONNECTING", "ping-restart", Connecting},
        {">STATE:1702000009,CONNECTED,SUCCESS,198.18.8.2,198.18.0.2,1194,,", Kind::State, "CONNECTED", "SUCCESS",
         Connected},
        {">STATE:1702000010,EXITING,auth-failure,,,,,", Kind::State, "EXITING", "auth-failure", Disconnecting},
        {"1702000009,CONNECTED,SUCCESS,198.18.8.2,198.18.0.2,1194,,", Kind::State, "CONNECTED", "SUCCESS", Connected},
        {">STATE:x,CONNECTED", Kind::Other, "", "", -1},
        {">STATE:", Kind::Other, "", "", -1},
        {">STATE:1,connected", Kind::Other, "", "", -1},
        {">PASSWORD:Need 'Auth' username/password", Kind::NeedPassword, "", "Auth", -1},
        {">PASSWORD:Verification Failed: 'Auth'", Kind::PasswordFailed, "", "Auth", -1},
        {">PASSWORD:Need 'Auth", Kind::NeedPassword, "", "", -1},
        {">HOLD:Waiting for hold release:0", Kind::Hold, "", "Waiting for hold release:0", -1},
        {"SUCCESS: hold release succeeded", Kind::Success, "", "hold release succeeded", -1},
        {"ERROR: unknown command", Kind::Failure, "", "unknown command", -1},
        {">FATAL:Cannot open TUN/TAP dev", Kind::Fatal, "", "Cannot open TUN/TAP dev", -1},
        {"END", Kind::End, "", "", -1},
        {">INFO:OpenVPN Management Interface Version 5", Kind::Other, "", "", -1},
        {"", Kind::Other, "", "", -1},
    };
    for (const auto& c : cases) {
        const ManagementEvent event = parseManagementLine(c.line);
        EXPECT_EQ(event.kind, c.kind) << c.line;
        EXPECT_EQ(event.state, c.state) << c.line;
        EXPECT_EQ(event.detail, c.detail) << c.line;
        EXPECT_EQ(statusForState(event.state), c.status) << c.line;
    }
}

// A management socket served by the test in <data>/run/, as an OpenVPN that outlived its
// client would serve it.
class ManagementServer {
public:
    explicit ManagementServer(const std::string& path)
    {
        _listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Once the socket listens, a connect succeeds before it is accepted, so the tunnel can
        // attach on the same thread that later calls accepted().
        if (::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listen, 1) != 0)
            throw std::runtime_error("cannot serve " + path);
    }
    ~ManagementServer()
    {
        if (_peer >= 0)
            ::close(_peer);
        ::close(_listen);
    }
    // The listening socket blocks, so this is to be called only after the tunnel has connected.
    // The flag makes just the accepted socket non-blocking, as heard() needs.
    bool accepted()
    {
        if (_peer < 0)
            _peer = ::accept4(_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return _peer >= 0;
    }
    void say(const std::string& text) { ::send(_peer, text.data(), text.size(), MSG_NOSIGNAL); }
    // Reads what has arrived without waiting and gives back all the text since the start, not just
    // the new part, so a test can search for a command long after it came.
    std::string heard()
    {
        char buffer[4096];
        for (ssize_t got; (got = ::recv(_peer, buffer, sizeof buffer, 0)) > 0;)
            _heard.append(buffer, static_cast<size_t>(got));
        return _heard;
    }
    void hangUp()
    {
        ::close(_peer);
        // Keeps the destructor from closing the same descriptor twice.
        _peer = -1;
    }

private:
    int _listen = -1;
    int _peer = -1;
    std::string _heard;
};

TEST(OpenVpnTunnel, AttachesToATunnelThatOutlivedItsClient)
{
    TempDir data;
    makeFolders(data / "run");
    Tivor::MsgPort::RunLoop loop;
    int changes = 0;
    OpenVpnTunnel tunnel(loop, {data.path(), "/usr/sbin/openvpn", 45s, 10s, {}}, [&] { ++changes; });
    tunnel.setProfileName("Tivor Caprel");
    EXPECT_EQ(tunnel.status(), Invalid);
    // Nothing answers: nothing to attach to.
    tunnel.attach();
    EXPECT_EQ(tunnel.status(), Invalid);

    ManagementServer server(tunnel.socketPath());
    tunnel.attach();
    ASSERT_TRUE(server.accepted());
    // Tunnel and server share this one thread, so waiting means running the loop while a timer
    // tests the condition. The guard stops it after 5 seconds; the condition is then asked once
    // more, so running out of time gives false.
    auto runUntil = [&](const std::function<bool()>& condition) {
        auto poll = loop.startTimer(0.001, 0.001, [&] {
            if (condition())
                loop.stop();
        });
        auto guard = loop.startTimer(5, 0, [&] { loop.stop(); });
        loop.run();
        return condition();
    };
    // The first command asks for the present state, the second for a message at each later change.
    // Without the first, a tunnel that is already up would have nothing new to report.
    ASSERT_TRUE(runUntil([&] { return server.heard() == "state\nstate on\n"; })) << server.heard();
    // The listing answers in pieces; a password query of a tunnel we hold no token for goes
    // unanswered.
    server.say("1702000009,CONNE");
    server.say("CTED,SUCCESS,198.18.8.2,198.18.0.2,1194,,\r\nEND\r\n>PASSWORD:Need 'Auth' username/password\r\n");
    ASSERT_TRUE(runUntil([&] { return tunnel.status() == Connected; }));
    EXPECT_EQ(changes, 1);
    // The hold message comes after the password query, so once its answer is seen the query has
    // been dealt with, and the absence of a password below is no matter of timing.
    server.say(">HOLD:Waiting for hold release:0\r\n");
    ASSERT_TRUE(runUntil([&] { return server.heard().find("hold release\n") != std::string::npos; }));
    EXPECT_EQ(server.heard().find("password"), std::string::npos);

    // stop is a signal over the socket; the tunnel is down once OpenVPN hangs up.
    bool stopped = false;
    tunnel.stop([&](std::optional<Error> error) {
        EXPECT_FALSE(error);
        stopped = true;
    });
    ASSERT_TRUE(runUntil([&] { return server.heard().find("signal SIGTERM\n") != std::string::npos; }));
    // Sending the signal does not finish the stop: the status is Disconnecting until the server
    // hangs up.
    EXPECT_EQ(tunnel.status(), Disconnecting);
    server.say(">STATE:1702000010,EXITING,SIGTERM,,,,,\r\n");
    server.hangUp();
    ASSERT_TRUE(runUntil([&] { return stopped; }));
    // Invalid and not Disconnected: nothing in this test has written a profile.
    EXPECT_EQ(tunnel.status(), Invalid);
}

TEST(OpenVpnTunnel, AStartThatNeverConnectsTimesOutAndStops)
{
    TempDir data;
    makeFolders(data / "run");
    makeFolders(data / "log");
    // An "OpenVPN" that never opens its management socket.
    writeFile(data / "silent-openvpn",
              "#!/bin/sh\nexec /usr/bin/python3 -c \"import time; time.sleep(30)\" \"$@\"\n", 0755);
    Tivor::MsgPort::RunLoop loop;
    // The script sleeps for 30 seconds, so the 300 ms allowed for connecting run out first. Its
    // exec keeps the process id, and the arguments it passes on leave the profile's path on the
    // command line, where pids() looks for it.
    OpenVpnTunnel tunnel(loop, {data.path(), data / "silent-openvpn", 300ms, 2s, {}}, [] {});
    tunnel.setProfileName("Tivor Caprel");
    ServerLocation location;
    location.country = "de";
    location.host = "198.18.0.2";
    location.port = 1194;
    location.fingerprint = Fingerprint;

    std::vector<std::optional<Error>> results;
    auto runUntil = [&](const std::function<bool()>& condition) {
        auto poll = loop.startTimer(0.001, 0.001, [&] {
            if (condition())
                loop.stop();
        });
        auto guard = loop.startTimer(10, 0, [&] { loop.stop(); });
        loop.run();
        return condition();
    };
    // A token that would break the management line is refused before anything starts.
    tunnel.start(location, "tok\npassword", [&](std::optional<Error> error) { results.push_back(error); });
    ASSERT_TRUE(runUntil([&] { return results.size() == 1; }));
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->code, -1);
    EXPECT_EQ(tunnel.status(), Invalid);

    tunnel.start(location, "tok-4d1e", [&](std::optional<Error> error) { results.push_back(error); });
    // Set by start() itself, before the loop has run.
    EXPECT_EQ(tunnel.status(), Connecting);
    const auto pids = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            // A process may end while the folder is read.
            const std::string cmdline = hx::test::processCommandLine(entry.path().filename());
            // The path lies in this test's own folder, so other processes on the machine do not
            // match.
            if (cmdline.find(data / "vpn/profiles") != std::string::npos)
                found.push_back(entry.path().filename());
        }
        return found;
    };
    // A command line read while an exec replaces it (the script's own exec among them) may
    // name nothing for a moment.
    EXPECT_TRUE(runUntil([&] { return pids().size() == 1; }));
    // Only the timeout's error is awaited here; the program may still be ending when it is
    // reported, so the status is awaited on its own below.
    ASSERT_TRUE(runUntil([&] { return results.size() == 2; }));
    ASSERT_TRUE(results[1]);
    EXPECT_EQ(results[1]->code, -1001);
    // The tunnel is stopped: the program is ended and reaped, the status back to disconnected.
    ASSERT_TRUE(runUntil([&] { return tunnel.status() == Disconnected; }));
    EXPECT_TRUE(pids().empty());
    // The profile names the location and never the token.
    const std::string profile = readFile(tunnel.profilePath());
    EXPECT_NE(profile.find("remote 198.18.0.2 1194\n"), std::string::npos) << profile;
    EXPECT_NE(profile.find(std::string("peer-fingerprint ") + Fingerprint + "\n"), std::string::npos);
    EXPECT_EQ(profile.find("tok-4d1e"), std::string::npos);
    struct stat info{};
    ASSERT_EQ(::stat(tunnel.profilePath().c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits, setuid, setgid and sticky
    // included; 0600 lets just the owner read and write the profile.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

} // namespace
