// The transport against a raw CURVE ROUTER with an allow-list: exact frames, the idle
// keep-alive with real timing, and the connection state the listeners hear.
#include "Tivor/ServiceAPIClient/ClientContext.h"
#include "Tivor/ServiceAPIClient/ClientKeys.h"

#include <hx/test/Installation.h>
#include <hx/test/TestSupport.h>

#include <czmq.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace Tivor::ServiceAPI {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Frames = std::vector<std::string>;

// Incoming messages are copied into a queue under the mutex, and the test thread takes them out
// with next(). The queue keeps them in order of arrival, so a test can send several answers and
// check them one after another.
class RecordingClient : public ClientContext {
public:
    using ClientContext::ClientContext;
    // The connection has to stop while the mutex and the queue still exist. When the base
    // destructor runs, the members of this class are already gone and its override can no longer
    // be called.
    ~RecordingClient() override { stopConnection(); }

    // Takes the oldest message, waiting for one if needed. An empty string is a real message with
    // no bytes; only nullopt means that the time ran out.
    std::optional<std::string> next(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(_mutex);
        if (!_changed.wait_for(lock, timeout, [this] { return !_received.empty(); })) {
            return std::nullopt;
        }
        std::string first = _received.front();
        _received.erase(_received.begin());
        return first;
    }

protected:
    void onMessageReceived(IPCMsg* msg) override
    {
        std::lock_guard lock(_mutex);
        // The size is passed explicitly because the data is not null-terminated and may be empty.
        _received.emplace_back(msg->data, static_cast<std::size_t>(msg->size));
        // The handler owns the message it is given, so it frees it once the bytes are copied.
        delete msg;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _received;
};

class StateRecorder : public IConnectionStateListener {
public:
    void onConnectionStateChange(const ConnectionState& state) override
    {
        std::lock_guard lock(_mutex);
        _states.push_back(state);
        _changed.notify_all();
    }
    bool waitForCount(std::size_t count)
    {
        std::unique_lock lock(_mutex);
        // The predicate looks at the whole history, so a state recorded before the wait began
        // still counts and no notification can be missed.
        return _changed.wait_for(lock, 15s, [&] { return _states.size() >= count; });
    }
    std::vector<ConnectionState> states()
    {
        std::lock_guard lock(_mutex);
        // Returns a copy made under the lock, so the caller can compare it while further changes
        // arrive.
        return _states;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<ConnectionState> _states;
};

// A CURVE ROUTER that lets in only the provisioned clients, as the broker does.
class RawRouter {
public:
    // The order matters: the authenticator must know the allowed client keys, and the socket must
    // have its own key and CURVE role, before the bind lets the first client in.
    RawRouter(const std::string& keys, int port)
    {
        // Turns off CZMQ's own handling of SIGINT and SIGTERM, leaving the signals to the test
        // program.
        zsys_handler_set(nullptr);
        _auth = zactor_new(zauth, nullptr);
        zstr_sendx(_auth, "CURVE", (keys + "/clients").c_str(), nullptr);
        // Blocks until the actor signals that it has dealt with the command, so no client is
        // judged before the key folder is loaded.
        zsock_wait(_auth);
        zcert_t* server = zcert_load((keys + "/server.key_secret").c_str());
        _router = zsock_new(ZMQ_ROUTER);
        // The socket takes its own copy of the key pair, so the certificate can be destroyed right
        // after.
        zcert_apply(server, _router);
        zcert_destroy(&server);
        zsock_set_curve_server(_router, 1);
        zsock_set_zap_domain(_router, "global");
        // For a TCP endpoint zsock_bind returns the port number, and -1 on failure, so comparing
        // with the port tells whether the bind worked.
        _bound = zsock_bind(_router, "tcp://127.0.0.1:%d", port) == port;
    }
    ~RawRouter()
    {
        // The socket goes before the authenticator, so it never accepts a handshake with nobody
        // left to check it.
        zsock_destroy(&_router);
        zactor_destroy(&_auth);
    }
    bool bound() const { return _bound; }

    // Returns one whole message, or nullopt if none came in time. A ROUTER socket puts the
    // sender's identity in front, so the first frame is always the identity.
    std::optional<Frames> receive(std::chrono::milliseconds timeout)
    {
        zpoller_t* poller = zpoller_new(_router, nullptr);
        std::optional<Frames> frames;
        // The poller returns the socket that has input, or null on a timeout or an interruption;
        // both leave frames unset.
        if (zpoller_wait(poller, static_cast<int>(timeout.count())) == _router) {
            zmsg_t* msg = zmsg_recv(_router);
            frames.emplace();
            for (zframe_t* frame = zmsg_first(msg); frame != nullptr; frame = zmsg_next(msg)) {
                // Built from pointer and length, so an empty delimiter frame becomes an empty
                // string and still counts as a frame.
                frames->emplace_back(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame));
            }
            zmsg_destroy(&msg);
        }
        zpoller_destroy(&poller);
        return frames;
    }

    // The first frame must be the client's identity: the ROUTER uses it to pick the peer and
    // strips it before sending. The message is built anew here, and zmsg_send takes it over.
    void send(const Frames& frames)
    {
        zmsg_t* msg = zmsg_new();
        for (const std::string& frame : frames) {
            zmsg_addmem(msg, frame.data(), frame.size());
        }
        zmsg_send(&msg, _router);
    }

private:
    zactor_t* _auth = nullptr;
    zsock_t* _router = nullptr;
    bool _bound = false;
};

// The group the process runs as, so the key generator is asked for a group this user already
// belongs to. A group id without an entry gives "root".
std::string ownGroup()
{
    const struct group* entry = getgrgid(getegid());
    return entry != nullptr ? entry->gr_name : "root";
}

class ClientContextTest : public ::testing::Test {
protected:
    // Makes fresh keys and picks a port for each test, but starts no server. A test decides itself
    // when a RawRouter appears on the endpoint, which lets it watch a client that has nobody to
    // talk to. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        keys = dir / "keys";
        const hx::test::ChildResult keygen = hx::test::runChild({hx::test::programPath("hx_api_keygen"), keys, "--group", ownGroup()});
        ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
        ASSERT_EQ(loadClientKeys(keys, "hx_gui", certificates), "");
        port = hx::test::freeLoopbackPort();
        endpoint = "tcp://127.0.0.1:" + std::to_string(port);
    }

    hx::test::TempDir dir;
    std::string keys;
    CertificatesInfo certificates;
    int port = 0;
    std::string endpoint;
    const std::string identity = "GUI_CLIENT_" + std::to_string(getpid());
};

TEST_F(ClientContextTest, ConnectingGreetsWithIdentityAndOneEmptyFrame)
{
    RawRouter router(keys, port);
    ASSERT_TRUE(router.bound());
    RecordingClient client(identity, certificates, endpoint);
    EXPECT_EQ(router.receive(10s), (Frames{identity, ""}));

    // A request travels as [empty][bytes]; an answer comes back without its delimiter.
    auto* msg = new ClientContext::IPCMsg();
    // Three bytes without a terminator; the size alone says where the message ends.
    msg->data = new char[3]{'a', 'b', 'c'};
    msg->size = 3;
    ASSERT_EQ(client.postMsg(msg), 0);
    EXPECT_EQ(router.receive(10s), (Frames{identity, "", "abc"}));
    router.send({identity, "", "answer"});
    EXPECT_EQ(client.next(10s), "answer");
    router.send({identity, "", ""});
    // An answer with an empty body is still delivered as a message, not swallowed like a
    // keep-alive.
    EXPECT_EQ(client.next(10s), "");
}

TEST_F(ClientContextTest, AfterTenIdleSecondsOneKeepAliveGoesOutAndTrafficPostponesIt)
{
    RawRouter router(keys, port);
    ASSERT_TRUE(router.bound());
    RecordingClient client(identity, certificates, endpoint);
    // The greeting has the same frames as a keep-alive, so it must be taken out first or it would
    // be counted as one.
    ASSERT_EQ(router.receive(10s), (Frames{identity, ""}));

    // Traffic inside the window starts it afresh.
    EXPECT_EQ(router.receive(5s), std::nullopt);
    // Sent about five seconds into the idle window. If it did not restart the window, the
    // keep-alive would follow some five seconds later and miss the 9500 ms lower bound below.
    router.send({identity, "", "traffic"});
    ASSERT_EQ(client.next(10s), "traffic");
    const Clock::time_point traffic = Clock::now();

    const std::optional<Frames> keepAlive = router.receive(20s);
    const auto idle = Clock::now() - traffic;
    EXPECT_EQ(keepAlive, (Frames{identity, ""}));
    // The clock is read only after the client has handed over the message, slightly after its
    // window restarted, so the lower bound stays a little under ten seconds.
    EXPECT_GE(idle, 9500ms);
    EXPECT_LE(idle, 14s);
    // Exactly one: the next comes only after another full window.
    EXPECT_EQ(router.receive(8s), std::nullopt);
}

TEST_F(ClientContextTest, ListenersHearConnectsAndDisconnectsButNotTheInitialState)
{
    // Declared before the client, so it outlives it and the client never holds a pointer to a dead
    // listener.
    StateRecorder recorder;
    RecordingClient client(identity, certificates, endpoint);
    EXPECT_EQ(client.connectionState(), STATE_DISCONNECTED);
    client.addConnectionStateListener(&recorder);
    {
        // The router lives only in this block; its destruction at the closing brace is what breaks
        // the connection.
        RawRouter router(keys, port);
        ASSERT_TRUE(router.bound());
        ASSERT_TRUE(recorder.waitForCount(1));
        EXPECT_EQ(client.connectionState(), STATE_CONNECTED);
        ASSERT_TRUE(router.receive(10s).has_value());
    }
    ASSERT_TRUE(recorder.waitForCount(2));
    EXPECT_EQ(client.connectionState(), STATE_DISCONNECTED);
    RawRouter again(keys, port);
    ASSERT_TRUE(again.bound());
    ASSERT_TRUE(recorder.waitForCount(3));
    // As the checks above show, 0 is the connected state and 1 the disconnected one: connect,
    // loss, reconnect. The disconnected state before the first connect is missing because a
    // listener hears changes only.
    EXPECT_EQ(recorder.states(), (std::vector<ConnectionState>{0, 1, 0}));
    client.removeConnectionStateListener(&recorder);
}

TEST_F(ClientContextTest, ASecondClientInTheProcessDoesNotStart)
{
    RecordingClient first(identity, certificates, endpoint);
    EXPECT_EQ(first.connectionState(), STATE_DISCONNECTED);
    // The first client is still alive here, so this one stays unstarted even though its identity
    // differs.
    RecordingClient second("second", certificates, endpoint);
    EXPECT_EQ(second.connectionState(), STATE_NOT_STARTED);
}

TEST(ClientEndpoint, TheEnvironmentMovesIt)
{
    // Clears a value inherited from the caller's environment, which would hide the default.
    unsetenv("HX_SERVICE_API_ENDPOINT");
    EXPECT_EQ(ClientContext::endpointFromEnvironment(), "tcp://127.0.0.1:4575");
    setenv("HX_SERVICE_API_ENDPOINT", "tcp://127.0.0.1:5999", 1);
    EXPECT_EQ(ClientContext::endpointFromEnvironment(), "tcp://127.0.0.1:5999");
    unsetenv("HX_SERVICE_API_ENDPOINT");
}

} // namespace

} // namespace Tivor::ServiceAPI
