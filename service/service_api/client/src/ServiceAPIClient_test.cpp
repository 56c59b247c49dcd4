// The request half against a real ServiceAPIServer over CURVE with provisioned keys.
#include "Tivor/ServiceAPIClient/ClientKeys.h"
#include "Tivor/ServiceAPIClient/Request.h"

#include <ApiServerFixture.h>
#include <Tivor/ServiceAPIPost/BackendPost.h>
#include <hx/test/Installation.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace Tivor::ServiceAPI::Testing {

namespace {

// Answers are held back until the test releases them, for time-outs and late answers.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex);
        // The limit keeps a server thread from hanging for good if a test never opens the gate;
        // after it the handler simply goes on and answers.
        changed.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
    }
};

// The server creates its handlers itself, so a handler and the test that releases it meet through
// this one shared object.
Gate& gate()
{
    static Gate instance;
    return instance;
}

// Sets an error and no result, to show that the text alone makes a request fail.
class ErrorOnlyReq : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    void doProcessing(std::string& error) override { error = "refused on purpose"; }
};

// Answers with a result field whose bytes do not parse as the expected message. The envelope
// around it is intact, so the client finds the request and fails only in updateRequest().
class GarbageReq : public AbstractServerRequest {
public:
    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        auto response = detail::makeResponse(request, "");
        response->mutable_response()->set_result(std::string("\xff\xff\xff", 3));
        return response.release();
    }
};

// Tells whether the request carried a Data field at all.
class HasDataReq : public AbstractServerRequest {
public:
    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        auto response = detail::makeResponse(request, "");
        MsgArgsOptionString result;
        result.set_key("has.data");
        // Asks for the presence of the field, not its content, since a field set to an empty
        // string would still count as present.
        result.set_value(request.has_data() ? "yes" : "no");
        detail::setResult(*response, result);
        return response.release();
    }
};

// Blocks inside its processing until the gate opens, then succeeds with an empty result.
class HeldReq : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    void doProcessing(std::string&) override { gate().pass(); }
};

// Collects shutdown notifications with the source they were reported under. The callback fills the
// list during delivery while the test waits, so both go through the mutex.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::string>> seen; // (Info, source)

    void onShutdown(NtfShutdownProcess& ntf, const std::string& source)
    {
        std::lock_guard lock(mutex);
        seen.emplace_back(ntf.info(), source);
        changed.notify_all();
    }
    bool waitForCount(std::size_t count)
    {
        std::unique_lock lock(mutex);
        // Checks the size of the list, so notifications that came before the wait count as well.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    }
};

// Exits 0 when the first three requests of the process get the ids 0, 1 and 2.
[[noreturn]] void exitWithFirstIds(const std::string& endpoint)
{
    bool inOrder = false;
    {
        // The inner scope destroys the requests and the client before CZMQ is shut down; its
        // sockets must be closed by then. The requests are never posted, because an id is given on
        // creation.
        ServiceAPIClient fresh("ids", CertificatesInfo(), endpoint);
        auto first = createRequest<MsgArgsNone, MsgArgsNone>(&fresh, "Test", "none");
        auto second = createRequest<MsgArgsNone, MsgArgsNone>(&fresh, "Test", "none");
        auto third = createRequest<MsgArgsNone, MsgArgsNone>(&fresh, "Test", "none");
        inOrder = first->id() == 0 && second->id() == 1 && third->id() == 2;
    }
    zsys_shutdown();
    // Leaves without running static destructors or exit handlers, so only the order of the ids
    // decides the exit code.
    _exit(inOrder ? 0 : 1);
}

} // namespace

// Runs a client against the server of the base fixture, with extra routes for answers that fail,
// come late or tell about the request. The client is not created in the set-up: each test picks
// its own keys and endpoint or calls connectClient().
class ServiceAPIClientTest : public ApiServerTest {
protected:
    std::unique_ptr<RequestDispatcher> makeDispatcher() override
    {
        // Starts from the common test routes, which the tests below use for operations not added
        // here, such as "echo".
        std::unique_ptr<RequestDispatcher> dispatcher = makeTestDispatcher();
        dispatcher->addRoute("Test", "errorOnly", new ServerRequestCreator<ErrorOnlyReq>());
        dispatcher->addRoute("Test", "garbage", new ServerRequestCreator<GarbageReq>());
        dispatcher->addRoute("Test", "hasData", new ServerRequestCreator<HasDataReq>());
        dispatcher->addRoute("Test", "held", new ServerRequestCreator<HeldReq>());
        return dispatcher;
    }

    void TearDown() override
    {
        // The gate opens first, so a handler still held cannot block the server's shutdown. The
        // client then goes before the server it talks to.
        gate().release();
        client.reset();
        ApiServerTest::TearDown();
    }

    CertificatesInfo certificates()
    {
        CertificatesInfo info;
        // Must be EXPECT: a fatal ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(loadClientKeys(keys, "hx_gui", info), "");
        return info;
    }

    // Gives up after ten seconds. The constructor returns before the connection is up, and wait()
    // fails at once while disconnected, so a test that waited too early would see a connection
    // error instead of its answer.
    void connectClient()
    {
        client = std::make_unique<ServiceAPIClient>("GUI_CLIENT_" + std::to_string(getpid()), certificates(), endpoint);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (client->connectionState() != STATE_CONNECTED && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(client->connectionState(), STATE_CONNECTED);
    }

    // One full round trip. On failure the error text is returned in the place of the value, so the
    // comparison in the test shows what went wrong.
    std::string echo(const std::string& value)
    {
        auto request = createRequest<MsgArgsOptionString, MsgArgsOptionString>(client.get(), "Test", "echo");
        request->args()->set_key("k");
        request->args()->set_value(value);
        EXPECT_TRUE(request->post()) << request->error();
        MsgArgsOptionString* result = request->waitResult(10000);
        return result != nullptr ? result->value() : "<failed: " + request->error() + ">";
    }

    std::unique_ptr<ServiceAPIClient> client;
};

TEST(ServiceAPIClientIds, TheFirstRequestOfAProcessHasIdZeroAndIdsKeepGrowing)
{
    // This style runs the test program again for the child instead of only forking, so the id
    // counter starts from zero whatever earlier tests have used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: the counter belongs to the whole process.
    EXPECT_EXIT(exitWithFirstIds("tcp://127.0.0.1:" + std::to_string(hx::test::freeLoopbackPort())),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(ServiceAPIClientTest, AnswersReachTheirRequests)
{
    connectClient();
    EXPECT_EQ(echo("one"), "one");
    EXPECT_EQ(echo("two"), "two");
}

// One operation and the exact error text its request must end with.
struct FailureCase {
    const char* operation;
    const char* error;
};

// Joins the connected-client fixture with a parameter, so one test body covers every way an answer
// can fail.
class ServiceAPIClientFailureTest : public ServiceAPIClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ServiceAPIClientFailureTest, FailedAnswersGiveNoResultAndTheirText)
{
    connectClient();
    auto request = createRequest<MsgArgsOptionString, MsgArgsOptionString>(client.get(), "Test", GetParam().operation);
    request->args()->set_key("k");
    request->args()->set_value("v");
    ASSERT_TRUE(request->post()) << request->error();
    // Completed and failed at once: an answer did arrive, so the wait ends normally, but there is
    // no result to hand out.
    EXPECT_EQ(request->waitResult(10000), nullptr);
    EXPECT_TRUE(request->isCompleted());
    EXPECT_EQ(request->error(), GetParam().error);
}

// The first three texts come from answers of routed operations or from parsing them, while
// "missing" has no route and is refused by the server. The operation also names the test case, so
// it has to be a valid identifier.
INSTANTIATE_TEST_SUITE_P(Answers, ServiceAPIClientFailureTest,
                         ::testing::Values(FailureCase{"both", "failed on purpose"},          // Error wins over Result
                                           FailureCase{"errorOnly", "refused on purpose"},
                                           FailureCase{"garbage", "Failed to parse server response"},
                                           FailureCase{"missing", "request is not supported."}),
                         [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.operation); });

TEST_F(ServiceAPIClientTest, ATimeOutLeavesTheRequestPendingAndALateAnswerCompletesIt)
{
    connectClient();
    auto request = createRequest<MsgArgsNone, MsgArgsNone>(client.get(), "Test", "held");
    ASSERT_TRUE(request->post());
    const auto start = std::chrono::steady_clock::now();
    // On a timeout wait() returns without touching the request, which is why it is neither
    // completed nor marked with an error below, and is still tracked.
    EXPECT_EQ(request->waitResult(AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2900ms);
    EXPECT_FALSE(request->isCompleted());
    EXPECT_EQ(request->error(), "");
    EXPECT_FALSE(client->findRequest(request->id()).isNull());

    gate().release();
    // The same request is waited for again without a new post; the late answer finds it by its id.
    EXPECT_NE(request->waitResult(10000), nullptr) << request->error();
    EXPECT_TRUE(request->isSucceeded());
    // A second wait finds nothing tracked, and the result stays.
    EXPECT_EQ(request->wait(0), -1);
    // updateRequest() took the request out of the map when the answer came, so the result can only
    // come from the request itself.
    EXPECT_NE(request->waitResult(0), nullptr);
}

TEST_F(ServiceAPIClientTest, AWaitWhileDisconnectedFailsAtOnce)
{
    client = std::make_unique<ServiceAPIClient>("offline", certificates(),
                                                "tcp://127.0.0.1:" + std::to_string(hx::test::freeLoopbackPort()));
    EXPECT_EQ(client->connectionState(), STATE_DISCONNECTED);
    auto request = createRequest<MsgArgsNone, MsgArgsNone>(client.get(), "Test", "none");
    EXPECT_TRUE(request->post()); // queued, not refused
    const auto start = std::chrono::steady_clock::now();
    // A value below -1 is treated as no limit, yet the call returns immediately, because wait()
    // sleeps only while connected. That is what the one-second bound checks.
    EXPECT_EQ(request->waitResult(-5), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(request->error(), REQUEST_DISCONNECTED_ERROR_MESSAGE);
    EXPECT_TRUE(request->isCancelled());
    // Cancelling on a lost connection also removes the request from the map, so an answer coming
    // later would be dropped.
    EXPECT_TRUE(client->findRequest(request->id()).isNull());
}

// The server demands CURVE, so a client without keys does not get through the handshake and its
// state stays disconnected. The wait therefore fails at once and does not use up its 2000 ms.
TEST_F(ServiceAPIClientTest, AClientWithoutKeysNeverConnects)
{
    client = std::make_unique<ServiceAPIClient>("plain", CertificatesInfo(), endpoint);
    auto request = createRequest<MsgArgsNone, MsgArgsNone>(client.get(), "Test", "none");
    EXPECT_TRUE(request->post());
    EXPECT_EQ(request->waitResult(2000), nullptr);
    EXPECT_EQ(request->error(), REQUEST_DISCONNECTED_ERROR_MESSAGE);
    EXPECT_EQ(client->connectionState(), STATE_DISCONNECTED);
}

TEST_F(ServiceAPIClientTest, ArgumentsWithoutFieldsTravelWithoutData)
{
    connectClient();
    // Arguments of a type without fields serialize to zero bytes, and post() then leaves the data
    // field out. The request with two fields set below shows the opposite case.
    auto none = createRequest<MsgArgsNone, MsgArgsOptionString>(client.get(), "Test", "hasData");
    ASSERT_TRUE(none->post());
    ASSERT_NE(none->waitResult(10000), nullptr) << none->error();
    // Waiting again on a completed request just returns the stored result, so no time is needed.
    EXPECT_EQ(none->waitResult(0)->value(), "no");

    auto some = createRequest<MsgArgsOptionString, MsgArgsOptionString>(client.get(), "Test", "hasData");
    some->args()->set_key("k");
    some->args()->set_value("v");
    ASSERT_TRUE(some->post());
    ASSERT_NE(some->waitResult(10000), nullptr) << some->error();
    EXPECT_EQ(some->waitResult(0)->value(), "yes");
}

TEST_F(ServiceAPIClientTest, ArgumentsThatCannotBeEncodedFailThePost)
{
    connectClient();
    // Nothing is set on the arguments, so serializing them fails and post() stops before anything
    // is sent. The request ends cancelled and untracked through failPost().
    auto empty = createRequest<MsgArgMalwarenameRequest, MalwareInfo>(client.get(), "Qivapi", "getMalwareName");
    EXPECT_FALSE(empty->post());
    EXPECT_EQ(empty->error(), "Failed to serialize request argument");
    EXPECT_TRUE(empty->isCancelled());
    EXPECT_TRUE(client->findRequest(empty->id()).isNull());

    // A required field left out is refused too, rather than sent without its data.
    auto incomplete = createRequest<MsgArgsOptionString, MsgArgsOptionString>(client.get(), "Test", "echo");
    // Only the key is set and the value is missing, so the size reported is negative, not zero,
    // and the post is refused.
    incomplete->args()->set_key("only.the.key");
    EXPECT_FALSE(incomplete->post());
    EXPECT_EQ(incomplete->error(), "Failed to serialize request argument");
}

TEST_F(ServiceAPIClientTest, NotificationsReachTheirObserversWithTheirSource)
{
    connectClient();
    Recorder recorder;
    // The extra parentheses are needed: the comma between the template arguments would otherwise
    // split the macro's argument in two.
    ASSERT_TRUE((client->addNotificationObserver<Recorder, NtfShutdownProcess>(&recorder, &Recorder::onShutdown)));
    // The echo shows the broker has taken the client's greeting, so the filter finds the peer.
    ASSERT_EQ(echo("ready"), "ready");
    log4cplus::Logger logger = log4cplus::Logger::getInstance("test");
    ASSERT_EQ(postFilterToBackend(client->identity(), 0, {"ALL"}, logger), ERR_SUCCESS);

    // Builds a notification as the server would pass it on and posts it to the backend. The lambda
    // returns nothing, which ASSERT_EQ inside it requires.
    auto post = [&](const std::string& info, const char* source) {
        NtfShutdownProcess ntf;
        ntf.set_info(info);
        auto* msg = new ServiceAPIServerMsg();
        ServiceAPINotification* notification = msg->mutable_notification();
        // The type name is the key under which handleNotification() looks up the observer, so it
        // must match the message class that was registered.
        notification->set_type(ntf.GetTypeName());
        notification->set_data(encode(ntf));
        // Without a source the field stays unset, and the client reports "INTERNAL" in its place.
        if (source != nullptr) {
            notification->set_source(source);
        }
        ASSERT_EQ(postToBackend(ServerMsg("", msg), logger), ERR_SUCCESS);
    };
    post("without source", nullptr);
    post("with source", "kw-client-api-7");
    ASSERT_TRUE(recorder.waitForCount(2));
    EXPECT_EQ(recorder.seen[0], std::make_pair(std::string("without source"), std::string("INTERNAL")));
    EXPECT_EQ(recorder.seen[1], std::make_pair(std::string("with source"), std::string("kw-client-api-7")));

    // Without its last callback the type has no observer; a later one of it reaches nobody.
    client->removeNotificationObserver<Recorder, NtfShutdownProcess>(&recorder, &Recorder::onShutdown);
    post("after removal", nullptr);
    // A round trip made after the last post, so the count is read only once the client has handled
    // later traffic.
    ASSERT_EQ(echo("after"), "after");
    // Delivery may still append to the list, so it is read under its lock.
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.seen.size(), 2u);
}

TEST(ClientKeys, MissingFilesAreNamedWithTheirReason)
{
    hx::test::TempDir dir;
    CertificatesInfo info;
    // The folder is empty and the server key is read first, so the message names that file and
    // gives the system's reason.
    EXPECT_EQ(loadClientKeys(dir.path(), "hx_gui", info), dir.path() + "/server.key: No such file or directory");
    // The caller's object stays untouched on failure, because loadClientKeys() assigns it only at
    // the end.
    EXPECT_EQ(info.getServerKey(), nullptr);
}

TEST(YasperPtr, AnEmptyHandleThrowsWhenDereferenced)
{
    yasper::ptr<MsgArgsNone> empty;
    try {
        (void)empty->ByteSizeLong();
        // Reached only if the dereference did not throw; without it the test would pass silently.
        FAIL();
    } catch (const yasper::NullPointerException& e) {
        EXPECT_STREQ(e.what(), "[Yasper Exception] Attempted to dereference null pointer");
    }
}

// A 32-byte CURVE key takes 40 characters in its Z85 text form. Lengths 39 and 41 test both sides
// of that, and a refused key leaves the stored one unset.
TEST(CertificatesInfoKeys, ServerKeysMustHaveFortyCharacters)
{
    CertificatesInfo info;
    EXPECT_EQ(info.setServerKey(std::string(39, 'a').c_str()), -1);
    EXPECT_EQ(info.setServerKey(std::string(41, 'a').c_str()), -1);
    EXPECT_EQ(info.getServerKey(), nullptr);
    EXPECT_EQ(info.setServerKey(std::string(40, 'a').c_str()), 0);
    EXPECT_NE(info.getServerKey(), nullptr);
    // Null is accepted as a way to clear the key, unlike a text of the wrong length, which is an
    // error.
    EXPECT_EQ(info.setServerKey(nullptr), 0);
    EXPECT_EQ(info.getServerKey(), nullptr);
    EXPECT_EQ(info.setCertificate("short", "short"), -1);
}

} // namespace Tivor::ServiceAPI::Testing
