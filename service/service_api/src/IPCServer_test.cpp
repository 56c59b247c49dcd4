/*
 * Runs a live service API server and checks it from outside: what clients get back over the wire,
 * what a probe program prints and how it exits, and what the server writes to its log. The fixture
 * owns the server, its endpoint, its key folder and the log capture; a case that needs another
 * setup stops that server and starts its own. Requests enter through the client-facing frontend,
 * while notifications and filter changes are posted to the backend. The captured log also serves
 * as the clock: cases wait for a line before taking the next step, because the server works on its
 * own threads.
 */
#include "ApiServerFixture.h"

#include <Tivor/ServiceAPI/IPCServer.h>

#include <google/protobuf/stubs/logging.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace Tivor::ServiceAPI::Testing {
namespace {

using hx::test::ApiTestClient;

// ---------------------------------------------------------------------------------------------
// Requests and framework answers

TEST_F(ApiServerTest, UnknownRouteThroughProbeIsNotSupported)
{
    const hx::test::ChildResult probe = hx::test::runChild(
        {hx::test::programPath("hx_api_probe"), "--endpoint", endpoint, "--keys", keys, "call", "Foo", "bar", "--id", "7"});
    ASSERT_TRUE(probe.exited) << probe.err;
    // An error from the framework is still an answer, so the probe ends with 0 here. Other cases
    // in these tests get 2 for bad usage and 3 when no answer or notification came in time.
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_EQ(probe.out, "id=7\nerror=request is not supported.\n");
    EXPECT_TRUE(log.contains("ERROR Request handler not found: Foo.bar"));
    EXPECT_TRUE(log.contains("ERROR Server handler not found."));
}

TEST_F(ApiServerTest, ClientTextIsLoggedEscapedAndAFloodOfUnknownRoutesOnceASecond)
{
    // The client's identity, the service name and the operation name are all chosen by the client
    // and all end up in log lines. Each of the three carries a line break or an escape character
    // here, so that a name written raw would show up as a forged log line.
    auto client = connect("forger\nINFO [    server] X");
    const auto start = std::chrono::steady_clock::now();
    // A loaded machine may answer slowly: the flood stops at half the window, so that all of it
    // falls within the limiter's second whatever the pace.
    int flood = 0;
    while (flood < 50 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(LogRepeatLimiter::Window) / 2) {
        // The running number goes into the operation name as well as the id, so no two floods of
        // the loop ask for the same route. They still have to share one log line, which shows that
        // this limiter goes by the place that logs and not by the text.
        const std::optional<std::string> answer =
            call(*client, requestBytes("Fake\r\nERROR [    server] X", "op\x1b[2J" + std::to_string(flood), flood));
        ASSERT_TRUE(answer.has_value()) << flood;
        ++flood;
    }
    ASSERT_GE(flood, 2) << "no repeat within the window";
    ASSERT_LT(std::chrono::steady_clock::now() - start, LogRepeatLimiter::Window) << "the flood outlasted its second";
    EXPECT_EQ(log.matching("Request handler not found: ").size(), 1u);
    EXPECT_TRUE(log.contains("ERROR Request handler not found: Fake\\r\\nERROR [    server] X.op\\x1b[2J0"));
    EXPECT_TRUE(log.contains("DEBUG Dispatching request(0) Fake\\r\\nERROR [    server] X.op\\x1b[2J0 from "
                             "forger\\nINFO [    server] X"));
    EXPECT_EQ(log.count("ERROR Server handler not found."), 1u);

    // Once the second is over, the site's next line brings the count of the ones held back. The
    // limiter's second began with the first line, a little after `start`: wait past it with room.
    while (std::chrono::steady_clock::now() - start <= LogRepeatLimiter::Window + 250ms) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(call(*client, requestBytes("Fake", "last", flood)).has_value());
    // The summary repeats the text of the first line, the one that ends in 0, and counts the later
    // ones. With a flood of 50, one line was written and 49 were held back, so it says "repeated
    // 49 times".
    EXPECT_TRUE(log.contains("ERROR Request handler not found: Fake\\r\\nERROR [    server] X.op\\x1b[2J0 ... "
                             "repeated " + std::to_string(flood - 1) + " times"));
    EXPECT_TRUE(log.contains("ERROR Request handler not found: Fake.last"));
    EXPECT_TRUE(log.contains("ERROR Server handler not found. ... repeated " + std::to_string(flood - 1) + " times"));
    for (const std::string& line : log.lines()) {
        for (const char control : {'\n', '\r', '\x1b'}) {
            EXPECT_EQ(line.find(control), std::string::npos) << line;
        }
    }
}

TEST_F(ApiServerTest, UnknownRouteWireBytesAndLetterCase)
{
    auto client = connect("client-a");
    // The whole answer is compared as bytes and not field by field, so an extra field or another
    // encoding fails here even if it would still parse to the same values.
    const std::string expected = bytesOf({0x0a, 0x1d, 0x08, 0x07, 0x12, 0x19, 0x72, 0x65, 0x71, 0x75, 0x65, 0x73, 0x74,
                                          0x20, 0x69, 0x73, 0x20, 0x6e, 0x6f, 0x74, 0x20, 0x73, 0x75, 0x70, 0x70, 0x6f,
                                          0x72, 0x74, 0x65, 0x64, 0x2e});
    // Test.echo is a real route. The three variants in other letter case must be refused just like
    // the unknown Foo.bar, which fixes route lookup as case-sensitive in both the service and the
    // operation.
    for (const auto& [service, operation] : std::vector<std::pair<std::string, std::string>>{
             {"Foo", "bar"}, {"Test", "Echo"}, {"test", "echo"}, {"TEST", "ECHO"}}) {
        // Arguments that echo would accept are sent along, so the name of the route is the one
        // reason left for a refusal.
        const std::optional<std::string> answer = call(*client, requestBytes(service, operation, 7, echoArgs("x")));
        ASSERT_TRUE(answer.has_value()) << service << "." << operation;
        EXPECT_EQ(*answer, expected) << service << "." << operation;
    }
}

TEST_F(ApiServerTest, ProbeCallPrintsTheAnswer)
{
    const std::string args = echoArgs("hi");
    const std::string argsFile = dir / "args.bin";
    hx::test::writeFile(argsFile, args);
    struct Case {
        std::vector<std::string> call;
        std::string out;
    };
    // The rows pin down the output format. Without --id the id is 1. The error and result lines
    // appear only when the answer has that field, so a result that is present but empty still
    // prints "result=", while "none" prints the id line alone. With --raw the bare result bytes
    // come out, with no id line and no final newline. Hex data may hold spaces.
    const std::vector<Case> cases = {
        {{"Test", "echo", "--id", "4", "--data", hx::test::toHex(args)}, "id=4\nresult=" + hx::test::toHex(args) + "\n"},
        {{"Test", "echo", "--data-file", argsFile, "--raw"}, args},
        {{"Test", "incomplete"}, "id=1\nerror=failed to serialize result\nresult=\n"},
        {{"Test", "both", "--id", "-3", "--data-file", argsFile},
         "id=-3\nerror=failed on purpose\nresult=" + hx::test::toHex(args) + "\n"},
        {{"Test", "none", "--data", "ff ff ff"}, "id=1\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {hx::test::programPath("hx_api_probe"), "--endpoint", endpoint, "--keys", keys,
                                         "call"};
        argv.insert(argv.end(), c.call.begin(), c.call.end());
        const hx::test::ChildResult result = hx::test::runChild(argv);
        EXPECT_EQ(result.exitCode, 0) << c.call[1] << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.call[1];
    }
}

TEST_F(ApiServerTest, EnvelopeWithoutIdIsSkippedAndTheClientIsStillServed)
{
    auto client = connect("client-a");
    const std::string noId = bytesOf({0x0a, 0x03, 0x46, 0x6f, 0x6f, 0x12, 0x03, 0x62, 0x61, 0x72});
    // Without an id there is nothing an answer could refer to, so none comes and this call waits
    // out its two seconds. The same client is used again at the end to show that its connection
    // survived.
    EXPECT_FALSE(call(*client, noId, 2s).has_value());
    const std::vector<std::string> lines = log.lines();
    const std::string head = "ERROR worker(0x";
    const std::string tail = "): can't parse client request, msg skipped.";
    // The worker's hexadecimal number differs from run to run, so the line is matched by its head,
    // its tail and a middle made of hex digits only. The size check comes first: it demands at
    // least one digit, and it keeps the length given to substr from wrapping below zero when a
    // line is shorter than head and tail together.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() > head.size() + tail.size() && line.rfind(head, 0) == 0
            && line.compare(line.size() - tail.size(), tail.size(), tail) == 0
            && line.substr(head.size(), line.size() - head.size() - tail.size()).find_first_not_of("0123456789abcdef")
                   == std::string::npos;
    }));
    expectServed(*client, 1);
}

// Records what the protobuf runtime logs, to prove that no encode reaches its fatal check.
class ProtobufLogRecorder {
public:
    // SetLogHandler takes a plain function pointer without any context argument. That is why the
    // handler is a static function and the recorded lines live in static storage instead of in the
    // object.
    ProtobufLogRecorder() { google::protobuf::SetLogHandler(&ProtobufLogRecorder::handle); }
    // A null handler makes the protobuf runtime discard its log messages from here on; it does not
    // bring back the default printing.
    ~ProtobufLogRecorder() { google::protobuf::SetLogHandler(nullptr); }

    static std::vector<std::string> fatalLines()
    {
        // Encoding happens on the server's threads, so the handler may run while a test reads. The
        // lines are copied under the lock and the caller gets its own list. They are not cleared
        // between recorders: a second one in the same process would still see the lines of the
        // first.
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }

private:
    static void handle(google::protobuf::LogLevel level, const char* file, int line, const std::string& message)
    {
        // While the recorder is installed it replaces the runtime's own output, so messages below
        // the fatal level are dropped without a trace.
        if (level == google::protobuf::LOGLEVEL_FATAL) {
            std::lock_guard<std::mutex> lock(mutex());
            lines().push_back(std::string("[libprotobuf FATAL ") + file + ":" + std::to_string(line) + "] " + message);
        }
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
};

// One request to the Test service and the answer it must get. For the optional fields, absent and
// empty are different things: an absent data sends a request without Data, and a result of ""
// demands a Result field that is present and empty. Where exactBytes is set, the complete message
// is compared too.
struct FrameworkCase {
    std::string name;
    std::string operation;
    int id;
    std::optional<std::string> data;
    std::optional<std::string> error;   // expected Error, absent when none
    std::optional<std::string> result;  // expected Result, absent when none
    std::optional<std::string> exactBytes;
};

TEST_F(ApiServerTest, FrameworkAnswersAndTheServiceGoesOn)
{
    ProtobufLogRecorder protobufLog;
    const std::string internal = "internal error, failed to get response msg.";
    const std::string args = echoArgs("hello");
    const std::vector<FrameworkCase> cases = {
        {"echo", "echo", 1, args, std::nullopt, args, std::nullopt},
        {"required arguments without Data", "echo", 2, std::nullopt, internal, std::nullopt, std::nullopt},
        {"unparsable arguments", "echo", 3, bytesOf({0xff, 0xff, 0xff}), internal, std::nullopt, std::nullopt},
        {"MsgArgsNone ignores Data", "none", 4, bytesOf({0xff, 0xff, 0xff}), std::nullopt, std::nullopt,
         bytesOf({0x0a, 0x02, 0x08, 0x04})},
        {"null without error", "nothing", 5, std::nullopt, std::nullopt, std::nullopt,
         bytesOf({0x0a, 0x02, 0x08, 0x05})},
        {"error and result", "both", 6, args, "failed on purpose", args, std::nullopt},
        {"incomplete result", "incomplete", 7, std::nullopt, "failed to serialize result", "", std::nullopt},
        {"std::exception", "throw", 8, std::nullopt, internal, std::nullopt, std::nullopt},
        {"other exception", "throwOther", 9, std::nullopt, internal, std::nullopt, std::nullopt},
    };
    auto client = connect("client-a");
    int nextId = 100;
    for (const FrameworkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> answer = call(*client, requestBytes("Test", c.operation, c.id, c.data));
        ASSERT_TRUE(answer.has_value());
        if (c.exactBytes) {
            EXPECT_EQ(*answer, *c.exactBytes);
        }
        const ServiceAPIServerMsg msg = parse(*answer);
        ASSERT_TRUE(msg.has_response());
        EXPECT_FALSE(msg.has_notification());
        EXPECT_EQ(msg.response().id(), c.id);
        // Presence is compared in both directions, so an error that should not be there fails the
        // case just as a missing one does. The value is looked at only where one is expected.
        EXPECT_EQ(msg.response().has_error(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(msg.response().error(), *c.error);
        }
        EXPECT_EQ(msg.response().has_result(), c.result.has_value());
        if (c.result) {
            EXPECT_EQ(msg.response().result(), *c.result);
        }
        // After every case, including the throwing handlers, the same client makes ten more calls,
        // twice the number of worker threads. Each round takes its own block of ids: the first
        // uses 100 to 109, the second 110 to 119, all clear of the ids 1 to 9 in the table.
        expectServed(*client, 10, nextId);
        nextId += 10;
    }
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(ProtobufLogRecorder::fatalLines().empty()) << ProtobufLogRecorder::fatalLines().front();
}

TEST_F(ApiServerTest, MissingRequiredArgumentsAnswerHasTheSpecifiedShape)
{
    auto client = connect("client-a");
    const std::optional<std::string> answer = call(*client, requestBytes("Test", "echo", 2));
    ASSERT_TRUE(answer.has_value());
    // 49 bytes are the six leading bytes checked next plus the 43 characters of "internal error,
    // failed to get response msg.". A change to that text changes this size as well.
    ASSERT_EQ(answer->size(), 49u);
    EXPECT_EQ(answer->substr(0, 6), bytesOf({0x0a, 0x2f, 0x08, 0x02, 0x12, 0x2b}));
    EXPECT_TRUE(log.contains("ERROR Something is wrong, NULL response from handler."));
}

// ---------------------------------------------------------------------------------------------
// Keys and the allow-list

TEST_F(ApiServerTest, OnlyAllowListedClientKeysAreServed)
{
    // zcert_new makes a fresh random key pair, and nothing here adds its public half to the
    // server's allow-list. The probe is another process and reads the pair from the saved file, so
    // the object can go as soon as the file is written.
    zcert_t* stranger = zcert_new();
    const std::string strangerCert = dir / "stranger.cert";
    ASSERT_EQ(zcert_save_secret(stranger, strangerCert.c_str()), 0);
    zcert_destroy(&stranger);

    // Both probe runs use the same identity and differ in their key. When the first is turned away
    // and the second served, the key must have decided it and not the name.
    const std::string identity = "probe-allow-list";
    const hx::test::ChildResult refused = hx::test::runChild(
        {hx::test::programPath("hx_api_probe"), "--endpoint", endpoint, "--keys", keys, "--client-cert", strangerCert,
         "--identity", identity, "--timeout", "2", "call", "Test", "none", "--id", "3"},
        {}, 30s);
    ASSERT_TRUE(refused.exited) << refused.err;
    // The probe is told of no refusal it could print: it ends with the same code as a listen that
    // runs out of time. The log line checked next shows that the server did not take it in as a
    // peer.
    EXPECT_EQ(refused.exitCode, 3) << refused.out << refused.err;
    EXPECT_FALSE(log.contains("New peer connected: " + identity));

    const hx::test::ChildResult accepted = hx::test::runChild(
        {hx::test::programPath("hx_api_probe"), "--endpoint", endpoint, "--keys", keys, "--identity", identity,
         "--timeout", "5", "call", "Test", "none", "--id", "3"});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_EQ(accepted.out, "id=3\n");
    EXPECT_TRUE(log.contains("New peer connected: " + identity));
}

TEST_F(ApiServerTest, ServerSecretKeyIsNeverLogged)
{
    // The process settles its data folder and reads the server's pair once, so they are this
    // fixture's only where this case runs first: it runs in a process of its own.
    constexpr const char* OwnProcess = "HX_API_SERVER_KEY_CASE_ALONE";
    // The case runs in two roles. Without the variable it starts this same test binary again,
    // limited to this one case, with the variable set, and judges the outcome. The child finds the
    // variable, skips this block and does the real work. Without that mark each child would start
    // another.
    if (std::getenv(OwnProcess) == nullptr) {
        // readlink does not write a terminating zero. The buffer starts zeroed and one byte is
        // kept back from the call, so the path stays terminated at any length.
        char self[PATH_MAX] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        hx::test::ChildOptions alone;
        alone.env.push_back({OwnProcess, "1"});
        const hx::test::ChildResult result = hx::test::runChild(
            {self, "--gtest_filter=ApiServerTest.ServerSecretKeyIsNeverLogged"}, alone, 120s);
        EXPECT_TRUE(result.exited && result.exitCode == 0) << result.out << result.err;
        // A filter that matches no test also lets the binary exit with 0. Looking for one passed
        // test makes sure the case really ran in the child, for instance after it has been
        // renamed.
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
        return;
    }
    const hx::test::CurveKeys pair = hx::test::loadCertificateKeys(keys + "/server.key_secret").value();
    const std::string& secret = pair.secretKey;
    // Keys are held in their Z85 text form, which turns every 4 bytes into 5 characters, so a
    // 32-byte key has 40. The search at the end looks for this text form, and a key of another
    // length would make it meaningless.
    ASSERT_EQ(secret.size(), 40u);
    // The fixture's key folder is the data folder's own, read once for the process.
    EXPECT_EQ(IPCServerGetPublicKey(), pair.publicKey);
    EXPECT_EQ(IPCServerGetSecretKey(), pair.secretKey);
    // Before the lines are searched, the log is filled from a whole life cycle: a connection,
    // served calls, a stop and the start of a new server with the same keys.
    auto client = connect("client-a");
    expectServed(*client, 2);
    server->stop();
    server.reset();
    startServer();
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(ApiServerTest, MissingServerCertificateLeavesTheApiOff)
{
    server->stop();
    server.reset();
    const std::string otherKeys = dir / "other-keys";
    // A complete key folder is generated first and then just the server's secret file is removed,
    // so that this one file is the only possible cause of the failed start.
    const hx::test::ChildResult keygen =
        hx::test::runChild({hx::test::programPath("hx_api_keygen"), otherKeys, "--group", ownGroupName()});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
    ASSERT_EQ(unlink((otherKeys + "/server.key_secret").c_str()), 0);

    server = std::make_unique<ServiceAPIServer>(makeTestDispatcher(), "tcp://127.0.0.1:*", otherKeys);
    // The fixture's server has already logged its own start. Clearing the log here lets the checks
    // below that a line is absent speak about this start alone.
    log.clear();
    EXPECT_NE(server->start(), ERR_SUCCESS);
    EXPECT_TRUE(log.contains("ERROR Cant create server certificate"));
    EXPECT_TRUE(log.contains("ERROR The service API is not served on tcp://127.0.0.1:*: Cant create server certificate"));
    EXPECT_EQ(server->boundEndpoint(), "");
    // The certificate comes before the socket: when it cannot be had, binding is not even tried,
    // and no endpoint is reported.
    EXPECT_FALSE(log.contains("Cant bind"));
    EXPECT_FALSE(log.contains("IPC Server started."));
}

// An endpoint that cannot be bound (another program listens there, or the address is not one
// of this machine's) is a failed start, with the endpoint and libzmq's reason in the log.
// An address that is not one of this machine's cannot be bound either; a failed start leaves
// nothing bound behind it.
TEST_F(ApiServerTest, AnAddressOfAnotherMachineFailsTheStartAndLeavesNothingBound)
{
    server->stop();
    server.reset();
    // The address belongs to a block reserved for documentation, so no machine running the tests
    // should have it as its own and the bind fails the same way everywhere.
    const std::string elsewhere = "tcp://192.0.2.1:4575";
    {
        ServiceAPIServer failed(makeTestDispatcher(), elsewhere, keys);
        log.clear();
        EXPECT_NE(failed.start(), ERR_SUCCESS);
        EXPECT_TRUE(log.contains("ERROR The service API is not served on " + elsewhere +
                                 ": Cant bind frontend socket: Cannot assign requested address"));
        EXPECT_FALSE(log.contains("IPC Server started."));
        EXPECT_EQ(failed.boundEndpoint(), "");
        // Stopping a server whose start failed has to be possible too. The inner block then
        // destroys it before the fixture starts its own server, so the client served at the end
        // proves that nothing left behind stands in the way.
        failed.stop();
    }
    startServer();
    auto client = connect("client-a");
    expectServed(*client, 1);
}

// ---------------------------------------------------------------------------------------------
// Notifications

class BackendPoster {
public:
    // Posts to the broker's backend through one socket of its own. ZeroMQ keeps the order of
    // messages sent over one connection, and the tests build on that: a filter posted before a
    // notification is in force when the notification is judged. A ZeroMQ socket is not made for
    // use by several threads at once, so each poster belongs to one thread.
    BackendPoster()
    {
        _socket = zsock_new(ZMQ_DEALER);
        // A message may still be queued when the poster is destroyed. The linger time gives it up
        // to a second to leave instead of being thrown away with the socket.
        zsock_set_linger(_socket, 1000);
        EXPECT_EQ(zsock_connect(_socket, "%s", backendAddress().c_str()), 0);
    }
    ~BackendPoster() { zsock_destroy(&_socket); }

    void notify(const std::string& destination, const std::string& type, std::optional<std::string> subType,
                const std::string& data = "payload", std::optional<std::string> source = std::nullopt)
    {
        // The envelope goes to ServerMsg as a raw pointer and is not deleted here, so it must not
        // be touched after the post.
        auto* msg = new ServiceAPIServerMsg();
        ServiceAPINotification* ntf = msg->mutable_notification();
        ntf->set_type(type);
        ntf->set_data(data);
        // An absent subtype or source is left unset and not set to an empty text, because the
        // receiving side tells the two apart with has_subtype and has_source.
        if (subType) {
            ntf->set_subtype(*subType);
        }
        if (source) {
            ntf->set_source(*source);
        }
        EXPECT_EQ(postMsg(_socket, ServerMsg(destination, msg)), ERR_SUCCESS);
    }

    // The action says what happens to the client's filter set, as the table of filter cases shows:
    // 0 replaces it, 1 adds to it, 2 removes from it and 3 clears it. Another value, such as 7,
    // changes nothing.
    void filter(const std::string& identity, int action, const std::vector<std::string>& filters)
    {
        EXPECT_EQ(postConfigFilterMsg(_socket, identity, action, filters), ERR_SUCCESS);
    }

private:
    zsock_t* _socket = nullptr;
};

constexpr const char* NtfEvent = "Tivor.ServiceAPI.NtfEvent";
constexpr const char* NtfScanProgress = "Tivor.ServiceAPI.NtfScanProgress";
constexpr const char* Sentinel = "Tivor.ServiceAPI.TestSentinel";

// What one client received before the sentinel notification, as "Type[:SubType]" texts.
std::vector<std::string> receiveUntilSentinel(ApiTestClient& client)
{
    // That something was not delivered can't be seen by waiting a fixed time. The sentinel is
    // posted last and arrives last, so whatever has not come before it was filtered out. If
    // nothing comes for five seconds, the case is marked as failed and the part received so far is
    // returned, which keeps the loop from running forever.
    std::vector<std::string> received;
    while (true) {
        const std::optional<std::vector<std::string>> frames = client.receiveFrames(5s);
        if (!frames) {
            ADD_FAILURE() << "sentinel not received";
            return received;
        }
        // A client gets two frames for each message: an empty one as delimiter, then the encoded
        // envelope.
        EXPECT_EQ(frames->size(), 2u);
        EXPECT_EQ(frames->front(), "");
        ServiceAPIServerMsg msg;
        EXPECT_TRUE(msg.ParseFromString(frames->back()));
        EXPECT_TRUE(msg.has_notification());
        EXPECT_FALSE(msg.has_response());
        const ServiceAPINotification& ntf = msg.notification();
        if (ntf.type() == Sentinel) {
            return received;
        }
        received.push_back(ntf.type() + (ntf.has_subtype() ? ":" + ntf.subtype() : ""));
    }
}

struct FilterCase {
    std::string name;
    // Filter changes posted in order: action and strings.
    std::vector<std::pair<int, std::vector<std::string>>> changes;
    std::vector<std::string> delivered;
};

TEST_F(ApiServerTest, NotificationsFollowTheClientsFilterSet)
{
    const std::string quarantine = std::string(NtfEvent) + ":QUARANTINE";
    const std::string update = std::string(NtfEvent) + ":UPDATE";
    const std::string dotted = std::string(NtfEvent) + ":A.B";
    // Each row lists what must come through of the five notifications posted below. In "removed
    // from a set" the first change leaves NtfScanProgress and NtfEvent, the second takes NtfEvent
    // out, and only NtfScanProgress arrives. In "a longer name is another type" nothing arrives,
    // as NtfScan is merely the beginning of NtfScanProgress and NtfEventX goes beyond NtfEvent.
    const std::vector<FilterCase> cases = {
        {"ALL", {{0, {"ALL"}}}, {quarantine, NtfEvent, update, NtfScanProgress, dotted}},
        {"NtfEvent", {{0, {"NtfEvent"}}}, {quarantine, NtfEvent, update, dotted}},
        {"NtfEvent:QUARANTINE", {{0, {"NtfEvent:QUARANTINE"}}}, {quarantine}},
        {"NtfEvent:A.B", {{0, {"NtfEvent:A.B"}}}, {dotted}},
        {"NtfScanProgress", {{0, {"NtfScanProgress"}}}, {NtfScanProgress}},
        {"added to a set", {{0, {"NtfScanProgress"}}, {1, {"NtfEvent:UPDATE"}}}, {update, NtfScanProgress}},
        {"removed from a set", {{0, {"NtfScanProgress", "NtfEvent"}}, {2, {"NtfEvent"}}}, {NtfScanProgress}},
        {"a longer name is another type", {{0, {"NtfEventX", "NtfScan"}}}, {}},
        {"no filter", {}, {}},
        {"cleared", {{0, {"ALL"}}, {3, {"ALL"}}}, {}},
        {"set to nothing", {{0, {"ALL"}}, {0, {}}}, {}},
        {"unknown action", {{7, {"ALL"}}}, {}},
    };
    BackendPoster poster;
    int clientNumber = 0;
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps filters by identity, and they can outlive the connection. A new
        // identity for each case makes it start with no filters at all.
        const std::string identity = "filter-client-" + std::to_string(clientNumber++);
        auto client = connect(identity);
        for (const auto& [action, filters] : c.changes) {
            poster.filter(identity, action, filters);
        }
        poster.notify("", NtfEvent, "QUARANTINE");
        poster.notify("", NtfEvent, std::nullopt);
        poster.notify("", NtfEvent, "UPDATE");
        poster.notify("", NtfScanProgress, std::nullopt);
        // This one is addressed to the client by name while the four before it are broadcasts.
        // Filters have to hold for both ways of sending.
        poster.notify(identity, NtfEvent, "A.B");
        // The filter for the sentinel is added only after the five notifications. Added earlier,
        // it would change the set under test; in "no filter" the set would no longer be empty when
        // the five are judged.
        poster.filter(identity, 1, {"TestSentinel"});
        poster.notify(identity, Sentinel, std::nullopt);
        std::vector<std::string> received = receiveUntilSentinel(*client);
        std::vector<std::string> expected = c.delivered;
        // Only the selection is compared here, not the order of arrival, so both lists are sorted.
        std::sort(received.begin(), received.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(received, expected);
        // Answers arrive whatever the filter.
        expectServed(*client, 1);
    }
}

TEST_F(ApiServerTest, DeliveryCarriesTheNotificationUnchanged)
{
    BackendPoster poster;
    auto client = connect("listener");
    poster.filter("listener", 0, {"NtfUserEvent"});
    poster.notify("", "Tivor.ServiceAPI.NtfUserEvent", std::nullopt, bytesOf({0x08, 0x01}), "someone");
    const std::optional<std::string> bytes = client->receive(5s);
    ASSERT_TRUE(bytes.has_value());
    const ServiceAPIServerMsg msg = parse(*bytes);
    EXPECT_EQ(msg.notification().type(), "Tivor.ServiceAPI.NtfUserEvent");
    EXPECT_EQ(msg.notification().data(), bytesOf({0x08, 0x01}));
    EXPECT_EQ(msg.notification().source(), "someone");
    EXPECT_FALSE(msg.notification().has_subtype());
}

TEST_F(ApiServerTest, PostingHelperDeliversEveryPost)
{
    auto client = connect("listener");
    log4cplus::Logger caller = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ntf"));
    // The posting helper reports on the logger of its caller, which is a different one from the
    // server's. Hence the second capture beside the fixture's log.
    hx::test::LogCapture callerLog("ntf");
    EXPECT_EQ(postFilterToBackend("listener", 0, {"NtfScanProgress"}, caller), ERR_SUCCESS);
    // Go on only when the broker has taken the filter. A notification judged before that would
    // meet an empty filter set and be dropped.
    ASSERT_TRUE(log.waitFor("Set new filter for listener"));
    for (int i = 0; i < 3; ++i) {
        auto* msg = new ServiceAPIServerMsg();
        msg->mutable_notification()->set_type(NtfScanProgress);
        msg->mutable_notification()->set_data("n" + std::to_string(i));
        EXPECT_EQ(postToBackend(ServerMsg("", msg), caller), ERR_SUCCESS);
    }
    std::set<std::string> received;
    for (int i = 0; i < 3; ++i) {
        const std::optional<std::string> bytes = client->receive(5s);
        ASSERT_TRUE(bytes.has_value()) << i;
        received.insert(parse(*bytes).notification().data());
    }
    EXPECT_EQ(received, (std::set<std::string>{"n0", "n1", "n2"}));

    // An envelope that cannot be encoded is refused by the broker's framing and reported on
    // the caller's logger.
    auto* incomplete = new ServiceAPIServerMsg();
    // Only the type is set. The data, which the posts above did set, is left out, and this makes
    // the envelope impossible to encode.
    incomplete->mutable_notification()->set_type(NtfScanProgress);
    EXPECT_EQ(postToBackend(ServerMsg("", incomplete), caller), ERR_MSG_NOT_SENT);
    EXPECT_TRUE(log.contains("ERROR Cant serialize protobuf object."));
    EXPECT_TRUE(callerLog.contains("ERROR Can't post notification to clients"));
}

// A scan of many files or a storm of file events posts as fast as it can from many threads:
// every notification reaches a subscribed client, in order for each thread, and the service
// opens no socket per notification (ZeroMQ aborts the process past its socket limit).
TEST_F(ApiServerTest, BurstFromManyThreadsReachesTheClientInOrderPerThread)
{
    constexpr int Threads = 8;
    constexpr int PerThread = 2500;
    auto client = connect("listener");
    log4cplus::Logger caller = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ntf"));
    EXPECT_EQ(postFilterToBackend("listener", 0, {"ALL"}, caller), ERR_SUCCESS);
    ASSERT_TRUE(log.waitFor("Set new filter for listener"));

    // The posting threads only count their failures; the count is checked on the main thread after
    // they are joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t) {
        posters.emplace_back([t, &caller, &failures] {
            for (int i = 0; i < PerThread; ++i) {
                auto* msg = new ServiceAPIServerMsg();
                msg->mutable_notification()->set_type(NtfScanProgress);
                // The payload names the thread and its running number, as in "3:17" for the
                // eighteenth post of thread 3. The receiver splits it at the colon to check the
                // order.
                msg->mutable_notification()->set_data(std::to_string(t) + ":" + std::to_string(i));
                if (postToBackend(ServerMsg("", msg), caller) != ERR_SUCCESS) {
                    ++failures;
                }
            }
        });
    }
    std::vector<int> next(Threads, 0);
    int received = 0;
    bool ordered = true;
    // The client reads while the threads are still posting, so the 20000 messages (8 times 2500)
    // do not have to pile up in queues first. Messages of different threads may mix freely; next
    // holds, for each thread, the number that has to come next from it.
    while (received < Threads * PerThread) {
        const std::optional<std::string> bytes = client->receive(10s);
        if (!bytes) {
            // Leave the loop here instead of asserting: a fatal assertion would return from the
            // test with threads not yet joined, and destroying a joinable std::thread ends the
            // process. The shortfall shows in the count after the join.
            break;
        }
        const std::string data = parse(*bytes).notification().data();
        const int thread = std::stoi(data.substr(0, data.find(':')));
        const int sequence = std::stoi(data.substr(data.find(':') + 1));
        ordered = ordered && sequence == next[thread];
        next[thread] = sequence + 1;
        ++received;
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(received, Threads * PerThread);
    EXPECT_TRUE(ordered);
    expectServed(*client, 1);
}

TEST_F(ApiServerTest, ProbeListensAndPrintsNotifications)
{
    const std::string identity = "probe-listener";
    hx::test::ChildProcess probe({hx::test::programPath("hx_api_probe"), "--endpoint", endpoint, "--keys", keys,
                                  "--identity", identity, "--timeout", "10", "listen", "--count", "2"});
    // The probe is a separate process that needs time to start and connect. A broadcast goes to
    // the peers known at that moment, so nothing may be posted before the server has seen this
    // one.
    ASSERT_TRUE(log.waitFor("New peer connected: " + identity, 10s));
    BackendPoster poster;
    poster.filter(identity, 0, {"ALL"});
    poster.notify("", NtfEvent, "QUARANTINE", bytesOf({0x08, 0x2a}));
    poster.notify(identity, "Tivor.ServiceAPI.NtfUserEvent", std::nullopt, "", "GUI_CLIENT_1");
    // The wait is longer than the probe's own ten seconds, so a probe that misses a notification
    // ends by itself and its exit code and messages can still be read.
    const hx::test::ChildResult result = probe.wait(15s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "ntf type=Tivor.ServiceAPI.NtfEvent subtype=QUARANTINE data=082a\n"
              "ntf type=Tivor.ServiceAPI.NtfUserEvent source=GUI_CLIENT_1 data=\n");
}

TEST_F(ApiServerTest, ProbeListenTimesOutWithoutNotifications)
{
    const hx::test::ChildResult result = hx::test::runChild({hx::test::programPath("hx_api_probe"), "--endpoint",
                                                             endpoint, "--keys", keys, "--timeout", "1", "listen"});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(ApiProbe, BadUsageAndUnreadableKeysExitTwo)
{
    hx::test::TempDir empty;
    const std::string probe = hx::test::programPath("hx_api_probe");
    // These mistakes are found before any connection is needed, so the case does without the
    // server fixture. They are: no command, an unknown command, a missing operation, an odd number
    // of hex digits, characters that are not hex, an id that is not a number, and a folder without
    // keys.
    const std::vector<std::vector<std::string>> cases = {
        {probe},
        {probe, "frobnicate"},
        {probe, "call", "OnlyService"},
        {probe, "call", "S", "O", "--data", "abc"},
        {probe, "call", "S", "O", "--data", "zz"},
        {probe, "call", "S", "O", "--id", "seven"},
        {probe, "--keys", empty.path(), "call", "S", "O"},
    };
    for (const auto& argv : cases) {
        const hx::test::ChildResult result = hx::test::runChild(argv);
        EXPECT_EQ(result.exitCode, 2) << argv.back() << ": " << result.err;
    }
}

// Where the receivers of the next notification begin among the "Notify single client: " lines
// of the broker. Each peer's line shows once a second; with the sites started afresh, the next
// notification shows every peer it reaches, in the order it reaches them.
std::size_t beforeNextNotification(const hx::test::LogCapture& log)
{
    LogRepeatLimiter::startAllAfresh();
    return log.count("Notify single client: ");
}

// Receivers of one notification, from the "Notify single client: " lines of the broker.
std::vector<std::string> notifiedSince(const hx::test::LogCapture& log, std::size_t from)
{
    const std::vector<std::string> all = textsAfter(log, "Notify single client: ");
    // Should the log hold fewer lines than the starting position says, as after a clear, the
    // minimum yields an empty list instead of an iterator past the end.
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

TEST_F(ApiServerTest, ReceiverSpecificationsChooseThePeers)
{
    // Connected in another order than their identities sort in.
    auto c = connect("C");
    auto a = connect("A");
    auto b = connect("B");
    std::map<std::string, ApiTestClient*> clients = {{"A", a.get()}, {"B", b.get()}, {"C", c.get()}};
    BackendPoster poster;
    for (const auto& entry : clients) {
        poster.filter(entry.first, 0, {"ALL"});
    }
    // An empty specification means every peer, a leading "!" every peer but the one named, and a
    // colon separates several names. Broadcasts go in the sorted order of the identities although
    // C connected first, while "C:A" keeps the order as written. Excluding the unknown Z excludes
    // nobody.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {"A", "B", "C"}},
        {"!B", {"A", "C"}},
        {"!Z", {"A", "B", "C"}},
        {"C:A", {"C", "A"}},
        {"B", {"B"}},
    };
    for (const auto& [specification, expected] : cases) {
        SCOPED_TRACE("specification \"" + specification + "\"");
        const std::size_t before = beforeNextNotification(log);
        poster.notify(specification, NtfScanProgress, std::nullopt, "spec " + specification);
        // Only the expected receivers are read. A copy sent to anyone else would show in the log
        // comparison below, and would also wait in that client's queue: if B got "spec !B", its
        // next read would find that text instead of "spec !Z".
        for (const std::string& identity : expected) {
            const std::optional<std::string> bytes = clients[identity]->receive(5s);
            ASSERT_TRUE(bytes.has_value()) << identity;
            EXPECT_EQ(parse(*bytes).notification().data(), "spec " + specification);
        }
        EXPECT_EQ(notifiedSince(log, before), expected);
    }
}

TEST_F(ApiServerTest, DirectNotificationReachesAClientThatNeverGreeted)
{
    auto a = connect("A");
    auto c = connect("C", false);
    // A request makes sure C's connection is up; it is no greeting.
    expectServed(*c, 1);
    BackendPoster poster;
    poster.filter("A", 0, {"ALL"});
    poster.filter("C", 0, {"ALL"});
    const std::size_t before = beforeNextNotification(log);
    poster.notify("A:C", NtfScanProgress, std::nullopt, "direct");
    ASSERT_TRUE(a->receive(5s).has_value());
    const std::optional<std::string> atC = c->receive(5s);
    ASSERT_TRUE(atC.has_value());
    EXPECT_EQ(parse(*atC).notification().data(), "direct");
    EXPECT_EQ(notifiedSince(log, before), (std::vector<std::string>{"A", "C"}));

    // C is no peer: a broadcast passes it by. The direct notification that follows would come
    // after the broadcast if C had it.
    poster.notify("", NtfScanProgress, std::nullopt, "broadcast");
    ASSERT_TRUE(a->receive(5s).has_value());
    poster.notify("C", NtfScanProgress, std::nullopt, "direct again");
    const std::optional<std::string> next = c->receive(5s);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(parse(*next).notification().data(), "direct again");
}

TEST_F(ApiServerTest, AFloodOfNotificationsToOnePeerIsLoggedOnceASecondWhileOtherPeersStillShow)
{
    auto flooded = connect("flooded");
    auto other = connect("other");
    BackendPoster poster;
    poster.filter("flooded", 0, {"ALL"});
    poster.filter("other", 0, {"ALL"});
    const std::size_t before = beforeNextNotification(log);
    const auto start = std::chrono::steady_clock::now();
    // A loaded machine may deliver slowly: the flood stops at half the window, so that all of it
    // falls within the limiter's second whatever the pace.
    int flood = 0;
    // The limiter's second began when the first line was written, before its message came.
    std::chrono::steady_clock::time_point firstCame;
    while (flood < 50 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(LogRepeatLimiter::Window) / 2) {
        poster.notify("flooded", NtfScanProgress, std::nullopt, "flood " + std::to_string(flood));
        const std::optional<std::string> bytes = flooded->receive(5s);
        ASSERT_TRUE(bytes.has_value()) << flood;
        EXPECT_EQ(parse(*bytes).notification().data(), "flood " + std::to_string(flood));
        if (flood == 0) {
            firstCame = std::chrono::steady_clock::now();
        }
        ++flood;
    }
    poster.notify("", NtfScanProgress, std::nullopt, "broadcast");
    ASSERT_TRUE(flooded->receive(5s).has_value());
    ASSERT_TRUE(other->receive(5s).has_value());
    ASSERT_GE(flood, 2) << "no repeat within the window";
    ASSERT_LT(std::chrono::steady_clock::now() - start, LogRepeatLimiter::Window) << "the flood outlasted its second";
    EXPECT_EQ(notifiedSince(log, before), (std::vector<std::string>{"flooded", "other"}));

    // Once the second is over, the peer's next line brings the count of the ones held back (the
    // flood's later lines and the broadcast's).
    while (std::chrono::steady_clock::now() - firstCame <= LogRepeatLimiter::Window) {
        std::this_thread::sleep_for(10ms);
    }
    poster.notify("flooded", NtfScanProgress, std::nullopt, "last");
    ASSERT_TRUE(flooded->receive(5s).has_value());
    // All but the first line of the flood were held back, and so was the line of the broadcast to
    // this peer. With a flood of 50 that makes 49 plus 1, so here the count equals flood, with
    // nothing subtracted.
    EXPECT_TRUE(log.contains("INFO Notify single client: flooded ... repeated " + std::to_string(flood) + " times"));
    // The broadcast fell into the same second, yet the line for the other peer was written at
    // once: here the limiter keeps a separate count for each peer.
    EXPECT_EQ(log.count("Notify single client: other"), 1u);
}

TEST_F(ApiServerTest, VanishedPeerIsDroppedFromBroadcasts)
{
    auto stays = connect("stays");
    auto leaves = connect("leaves");
    BackendPoster poster;
    poster.filter("stays", 0, {"ALL"});
    poster.filter("leaves", 0, {"ALL"});
    leaves.reset();
    // The server has to notice the lost connection first. Until then a message to this peer could
    // still be accepted for sending, and the peer would not count as unreachable.
    ASSERT_TRUE(log.waitFor("socket connection dropped"));

    poster.notify("", NtfScanProgress, std::nullopt, "first");
    ASSERT_TRUE(stays->receive(5s).has_value());
    // The first broadcast still tries the vanished peer, and the failed send is what removes it.
    // The second one then shows that it is no longer among the receivers.
    EXPECT_TRUE(log.contains("DEBUG drop unreachable peer: leaves"));

    const std::size_t before = beforeNextNotification(log);
    poster.notify("", NtfScanProgress, std::nullopt, "second");
    ASSERT_TRUE(stays->receive(5s).has_value());
    EXPECT_EQ(notifiedSince(log, before), std::vector<std::string>{"stays"});
}

// ---------------------------------------------------------------------------------------------
// What the frontend grants its clients

// Waits until that many lines hold the text.
bool waitForCount(const hx::test::LogCapture& log, const std::string& text, std::size_t count)
{
    // Counts run over the whole captured log, so callers take the count beforehand and ask for
    // that number plus the new lines they expect. More lines than asked for satisfy it as well. It
    // returns false after five seconds.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (log.count(text) < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A plain TCP connection to the frontend that never says a word.
class SilentConnection {
public:
    explicit SilentConnection(const std::string& endpoint)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is whatever follows the last colon of the endpoint, so the colon after the
        // scheme does no harm. The host part is ignored: the connection goes to the loopback
        // address in any case.
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1))));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A constructor cannot use the ASSERT macros, as they return from the function. A failed
        // connection is therefore only recorded as a failure.
        EXPECT_EQ(::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    ~SilentConnection() { ::close(_fd); }
    // The object owns its descriptor. A copy would close the same number a second time, when it
    // may already belong to another connection.
    SilentConnection(const SilentConnection&) = delete;
    SilentConnection& operator=(const SilentConnection&) = delete;

    // Whether the service closed it within the time (what it sent meanwhile is read and dropped).
    bool closedWithin(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The check runs at least once, so a timeout of 0 asks about the state right now.
        do {
            pollfd entry{_fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // A negative timeout would make poll wait forever. Once the deadline has passed, the
            // time left is held at 0.
            if (::poll(&entry, 1, static_cast<int>(std::max<long>(0, left.count()))) == 1) {
                char buffer[256];
                // 0 means that the other side closed the connection in order, and a negative value
                // that it broke off, for instance by a reset. Both count as closed.
                if (::recv(_fd, buffer, sizeof(buffer), 0) <= 0) {
                    return true;
                }
            }
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

private:
    int _fd = -1;
};

TEST_F(ApiServerTest, ConnectionsInTheirHandshakeAreCappedOldestFirstAndTimedOut)
{
    FrontendLimits limits;
    limits.maxUnauthenticated = 4;
    limits.handshakeInterval = 2s;
    restartServer(limits);
    // The log already holds lines about earlier connections, so the numbers below are counted from
    // here.
    const std::size_t accepted = log.count("accepted.");
    std::vector<std::unique_ptr<SilentConnection>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<SilentConnection>(endpoint));
        // Each connection is seen as accepted before the next is opened. That makes the position
        // in the list the order of age, which the checks on who is closed first rely on.
        ASSERT_TRUE(waitForCount(log, "accepted.", accepted + i + 1));
    }
    const auto start = std::chrono::steady_clock::now();

    // A fifth: the oldest goes at once.
    silent.push_back(std::make_unique<SilentConnection>(endpoint));
    EXPECT_TRUE(silent[0]->closedWithin(1s));
    EXPECT_TRUE(log.contains("WARN More than 4 connections in their handshake: closing the oldest."));

    // A client connecting meanwhile takes the next oldest one's place, finishes its handshake and
    // is served. It says nothing until its acceptance is seen: a client whose first message
    // comes before its acceptance has proven itself and takes no place.
    auto client = connect("keyed", false);
    ASSERT_TRUE(waitForCount(log, "accepted.", accepted + 6));
    EXPECT_TRUE(silent[1]->closedWithin(1s));
    expectServed(*client, 1);
    // Of the five silent connections the two oldest are gone, and the remaining three are within
    // the limit of four. They must still be open at this point.
    for (std::size_t i = 2; i < silent.size(); ++i) {
        EXPECT_FALSE(silent[i]->closedWithin(0ms)) << i;
    }

    // The others are cut when their handshake interval ends.
    for (std::size_t i = 2; i < silent.size(); ++i) {
        EXPECT_TRUE(silent[i]->closedWithin(5s)) << i;
    }
    // The handshake interval is two seconds, and the oldest of the remaining connections were
    // opened shortly before start was taken. The lower bound shows that they were left their time
    // and not cut early, with half a second to spare.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
    // The client that finished its handshake is not touched by the timer: it is still served after
    // the silent ones have been cut. The ids start at 2000 to keep clear of the first call.
    expectServed(*client, 1, 2000);
}

TEST_F(ApiServerTest, ARequestOverTheSizeLimitCostsItsConnectionAndGetsNoAnswer)
{
    const std::size_t limit = FrontendLimits().maxRequestBytes;
    struct Case {
        std::size_t valueBytes;
        bool answered;
    };
    // The envelope and the arguments add a few dozen bytes to the value.
    const Case cases[] = {{limit - 1024, true}, {limit + 1, false}, {64u << 20, false}};
    auto client = connect("sender");
    int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueBytes);
        const std::size_t dropped = log.count("closed.");
        const std::string big = echoArgs(std::string(c.valueBytes, 'v'));
        const int bigId = ++id;
        const int nextId = ++id;
        ASSERT_TRUE(client->send(requestBytes("Test", "echo", bigId, big)));
        // The next request travels behind it on the same connection (again, after a drop).
        ASSERT_TRUE(client->send(requestBytes("Test", "none", nextId)));
        if (!c.answered) {
            // The connection goes while the frame is announced: nothing of it reaches a worker.
            ASSERT_TRUE(waitForCount(log, "closed.", dropped + 1));
        }
        std::map<int, std::string> answers;
        // The two requests may be handled by different workers and answered in either order, so
        // answers are collected by id. When the big request is to be refused, only the second
        // answer is waited for.
        while (answers.count(nextId) == 0 || (c.answered && answers.count(bigId) == 0)) {
            const std::optional<std::string> bytes = client->receive(10s);
            ASSERT_TRUE(bytes.has_value());
            const ServiceAPIServerMsg msg = parse(*bytes);
            answers[msg.response().id()] = msg.response().result();
        }
        EXPECT_EQ(answers.count(bigId), c.answered ? 1u : 0u);
        if (c.answered) {
            EXPECT_EQ(answers[bigId], big);
            EXPECT_EQ(log.count("closed."), dropped);
        }
    }
}

TEST_F(ApiServerTest, AClientsStateGoesSomeTimeAfterItsConnection)
{
    FrontendLimits limits;
    // The grace time is made short so that the case does not have to wait long for the clean-up.
    limits.clientGrace = 300ms;
    restartServer(limits);
    BackendPoster poster;
    auto stays = connect("stays");
    auto leaves = connect("leaves");
    poster.filter("stays", 0, {"ALL"});
    poster.filter("leaves", 0, {"ALL"});
    expectServed(*leaves, 1);
    leaves.reset();
    // The one client still known is "stays". Unlike a peer that is dropped when a send to it
    // fails, this one is forgotten by time alone: no notification has been posted yet.
    ASSERT_TRUE(log.waitFor("INFO Forgot 1 clients without a connection; 1 known."));

    // Neither among the peers nor with filters: a broadcast does not try it, and when it comes
    // back it has no filters.
    const std::size_t before = beforeNextNotification(log);
    poster.notify("", NtfScanProgress, std::nullopt, "broadcast");
    ASSERT_TRUE(stays->receive(5s).has_value());
    EXPECT_EQ(notifiedSince(log, before), std::vector<std::string>{"stays"});
    EXPECT_FALSE(log.contains("drop unreachable peer: leaves"));

    auto back = connect("leaves");
    poster.notify("leaves", NtfScanProgress, std::nullopt, "direct");
    // The log line proves the missing filters directly. Waiting for a message that must not come
    // would take longer and show less.
    ASSERT_TRUE(log.waitFor("Skipped sending Tivor.ServiceAPI.NtfScanProgress to leaves"));
    // The client that stayed connected kept its filters all along.
    poster.notify("stays", NtfScanProgress, std::nullopt, "still");
    const std::optional<std::string> still = stays->receive(5s);
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(parse(*still).notification().data(), "still");
}

// ---------------------------------------------------------------------------------------------
// Concurrency and lifecycle

TEST_F(ApiServerTest, FiveWorkersServeSixSlowCallsInTwoRounds)
{
    std::vector<std::unique_ptr<ApiTestClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(connect("sleeper-" + std::to_string(i)));
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(clients[i]->send(requestBytes("Test", "sleep", 50 + i)));
    }
    std::vector<std::future<std::pair<int, double>>> answers;
    for (int i = 0; i < 6; ++i) {
        // Each client is read on a thread of its own, so the time is taken when its answer
        // arrives. Read one after another, a late first answer would also delay the times of the
        // others.
        answers.push_back(std::async(std::launch::async, [&, i] {
            const std::optional<std::string> bytes = clients[i]->receive(10s);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ServiceAPIServerMsg msg;
            const bool ok = bytes && msg.ParseFromString(*bytes);
            // An answer that is missing or can't be parsed becomes the id -1, which fails the
            // comparison with 50 + i below.
            return std::make_pair(ok ? msg.response().id() : -1, seconds);
        }));
    }
    std::vector<double> times;
    for (int i = 0; i < 6; ++i) {
        const auto [id, seconds] = answers[i].get();
        EXPECT_EQ(id, 50 + i);
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    // The sleeping handler takes about a second. Five calls run at once and end after roughly one
    // second; the sixth has to wait for a free worker and ends after roughly two. With fewer
    // workers one of the first five would be late, and with more the sixth would come too early.
    for (int i = 0; i < 5; ++i) {
        EXPECT_GE(times[i], 0.9);
        EXPECT_LT(times[i], 1.8);
    }
    EXPECT_GE(times[5], 1.9);
    EXPECT_LT(times[5], 3.5);
}

TEST_F(ApiServerTest, StopWaitsForTheRunningHandlerAndDeliversItsAnswer)
{
    auto client = connect("client-a");
    ASSERT_TRUE(client->send(requestBytes("Test", "sleep", 77)));
    // The stop has to meet a handler that is already running. Without this wait the request might
    // still be in a queue when the server stops.
    ASSERT_TRUE(log.waitFor("Dispatching request(77) Test.sleep from client-a"));
    const auto before = std::chrono::steady_clock::now();
    server->stop();
    // Part of the handler's second may have gone by before the clock was started, so only half a
    // second is demanded. That is enough to tell a stop that waits from one that returns at once.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 500ms);
    server.reset();
    // The server object is already destroyed when the answer is read, so the answer must have been
    // sent off before the stop was over.
    const std::optional<std::string> answer = client->receive(5s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, bytesOf({0x0a, 0x02, 0x08, 77}));
}

TEST_F(ApiServerTest, SecondStartIsIgnored)
{
    EXPECT_EQ(server->start(), ERR_SUCCESS);
    EXPECT_TRUE(log.contains("WARN Server already started, skip start call."));
    auto client = connect("client-a");
    expectServed(*client, 1);
}

TEST_F(ApiServerTest, RestartKeepsTheFilters)
{
    BackendPoster poster;
    {
        auto client = connect("keeper");
        poster.filter("keeper", 0, {"NtfScanProgress"});
        poster.notify("", NtfScanProgress, std::nullopt, "before");
        // Receiving this message proves that the filter was in force before the stop. Otherwise a
        // failure after the restart could just as well come from a filter that never took effect.
        ASSERT_TRUE(client->receive(5s).has_value());
    }
    server->stop();
    ASSERT_EQ(server->start(), ERR_SUCCESS);
    // The same server object is started again, but it may be listening on another port now, so
    // clients need the new endpoint.
    endpoint = server->boundEndpoint();
    ASSERT_FALSE(endpoint.empty());
    BackendPoster again;
    auto client = std::make_unique<ApiTestClient>(clientOptions("keeper"));
    awaitGreeting(*client);
    // No filter has been posted since the restart. If this message arrives, it does so through the
    // filter set before the stop.
    again.notify("", NtfScanProgress, std::nullopt, "after");
    const std::optional<std::string> bytes = client->receive(5s);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(parse(*bytes).notification().data(), "after");
}

TEST_F(ApiServerTest, TakenPortIsReportedAndTheStartFails)
{
    server->stop();
    server.reset();
    zsock_t* squatter = zsock_new(ZMQ_ROUTER);
    // The system picks a free port and zsock_bind returns its number, hence the check for more
    // than 0. The socket stays open until the end of the case, so the port is certain to be taken
    // when the server tries it.
    ASSERT_GT(zsock_bind(squatter, "tcp://127.0.0.1:*"), 0);
    const std::string taken = zsock_endpoint(squatter);
    server = std::make_unique<ServiceAPIServer>(makeTestDispatcher(), taken, keys);
    log.clear();
    EXPECT_NE(server->start(), ERR_SUCCESS);
    EXPECT_TRUE(log.contains("ERROR Cant bind frontend socket: Address already in use"));
    EXPECT_TRUE(log.contains("ERROR The service API is not served on " + taken + ": Cant bind frontend socket"));
    EXPECT_FALSE(log.contains("IPC Server started."));
    EXPECT_EQ(server->boundEndpoint(), "");
    zsock_destroy(&squatter);
}

TEST_F(ApiServerTest, ThreadsCarryTheirNames)
{
    std::map<std::string, int> names;
    DIR* tasks = opendir("/proc/self/task");
    ASSERT_NE(tasks, nullptr);
    // Linux lists every thread of the process as a folder under task, and its comm file holds the
    // thread's name followed by a newline. The newline is cut off so that the names can be
    // compared.
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string comm = hx::test::readFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
        while (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
        ++names[comm];
    }
    closedir(tasks);
    EXPECT_EQ(names["IPC_io"], 1);
    // The kernel keeps 15 characters of a thread's name, and this one is exactly 15 long. Any
    // longer name would not be found here in full.
    EXPECT_EQ(names["IPC_clients_mon"], 1);
    EXPECT_EQ(names["IPC_auth"], 1);
    // There is one thread for each worker, the same five that serve slow calls at the same time.
    EXPECT_EQ(names["IPC_actor"], 5);
}

// ---------------------------------------------------------------------------------------------
// Filter matching

TEST(NtfFilter, ShortTypeKeepsTheSubTypeWhole)
{
    // Only the dots in front of the colon separate the package from the name. Cutting
    // "Tivor.ServiceAPI.NtfEvent:A.B" at its very last dot would leave just "B" and lose both the
    // type and half of the subtype. A name without dots, and an empty one, come back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Tivor.ServiceAPI.NtfEvent", "NtfEvent"},
        {"Tivor.ServiceAPI.NtfEvent:QUARANTINE", "NtfEvent:QUARANTINE"},
        {"Tivor.ServiceAPI.NtfEvent:A.B", "NtfEvent:A.B"},
        {"Tivor.ServiceAPI.NtfEvent:A:B", "NtfEvent:A:B"},
        {"NtfScanProgress", "NtfScanProgress"},
        {"", ""},
    };
    for (const auto& [type, shortType] : cases) {
        EXPECT_EQ(IPCServer::shortNtfType(type), shortType) << type;
    }
}

TEST(NtfFilter, CompareFilterWithShortType)
{
    struct Case {
        std::string filter;
        std::string type;
        bool match;
    };
    // A filter without a subtype matches its type with any subtype or none; a filter with one
    // demands exactly that subtype. A common beginning is not enough: the type must end where the
    // filter ends or go on with a colon, so "NtfEvent" matches "NtfEvent:A.B" but not "NtfEventX".
    // An empty filter does not match.
    const std::vector<Case> cases = {
        {"NtfEvent", "NtfEvent", true},
        {"NtfEvent", "NtfEvent:QUARANTINE", true},
        {"NtfEvent", "NtfEvent:A.B", true},
        {"NtfEvent:QUARANTINE", "NtfEvent:QUARANTINE", true},
        {"NtfEvent:QUARANTINE", "NtfEvent:UPDATE", false},
        {"NtfEvent:QUARANTINE", "NtfEvent", false},
        {"NtfEvent:QUARANTINE", "NtfEvent:QUARANTINEX", false},
        {"NtfEvent", "NtfEventX", false},
        {"NtfEventX", "NtfEvent:QUARANTINE", false},
        {"NtfEv", "NtfEvent:QUARANTINE", false},
        {"NtfScanProgress", "NtfEvent:QUARANTINE", false},
        {"", "NtfEvent", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IPCServer::compareNtfTypeWithFilter(c.filter, c.type), c.match) << c.filter << " vs " << c.type;
    }
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
