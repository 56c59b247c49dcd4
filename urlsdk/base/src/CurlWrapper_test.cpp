/*
 * Runs the wrapper and its container against an HTTP server on loopback that the whole suite
 * shares. A test builds a container with make, sends recording requests through it and, for
 * asynchronous ones, waits on the request's event before it looks at the recorded codes. The cases
 * cover blocking and proxied posts, timeouts, refused connections, full queues, disabling,
 * destruction and the limit on easy handles.
 */
#include "HttpFixture.h"
#include "ProbeSupport.h"
#include "drx/http/CurlWrapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <thread>

using drx::http::CCURLWrapperContainer;
using drx::http::CCURLWrapperRequest;
using drx::http::DRXHttpClient;
using drx::http::ISession;
using drx::http::ProxyConfig;
using drx::test::filesIn;
using drx::test::HttpFixture;

namespace {

constexpr const char* kUri = "/ZiroRororeziRA/ZiroRororeziRA.dll?DoNewRequest";

// Records how its transfer ended. The callbacks arrive on the wrapper's thread while the test
// reads from its own, hence the atomic counter and the mutex. Errors are kept as a list, so a
// request that is failed twice shows up.
class RecordingRequest : public CCURLWrapperRequest {
public:
    explicit RecordingRequest(const std::string& folder) : CCURLWrapperRequest(folder, "req_", "bin", "", "") {}
    void Execute() override
    {
        ++executed;
        // Set after the counter, so a test that returns from Wait already sees the new value.
        done.Set();
    }
    void OnError(int32_t code) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(code);
        }
        done.Set();
    }
    std::vector<int32_t> Errors()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return errors;
    }
    std::string Response()
    {
        const unsigned char* data = nullptr;
        uint32_t length = 0;
        GetResponseBody().GetBuffer(data, length);
        // Uses the length, since a body may contain zero bytes and needn't end with one.
        return std::string(reinterpret_cast<const char*>(data), length);
    }
    // The limit turns a lost callback into a failed assertion instead of a hanging test.
    bool Wait(unsigned ms = 5000) { return done.Lock(ms); }

    std::atomic<int> executed{0};
    DRXManualEvent done;
    std::mutex mutex;
    std::vector<int32_t> errors;
};

// Collects the reasons instead of ending a session. The worker thread calls invalidate, so the
// list is locked.
class RecordingSession : public ISession {
public:
    void invalidate(const std::string& reason) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reasons.push_back(reason);
    }
    std::vector<std::string> Reasons()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reasons;
    }
    std::mutex mutex;
    std::vector<std::string> reasons;
};

struct Options {
    int asyncCount = 1;
    int maxEasyHandles = 100;
    // 0 stands for the fixture's own port, which make fills in.
    uint32_t port = 0;
    std::string uri = kUri;
    bool useProxy = false;
    ProxyConfig proxy;
    DRXHttpClient::HttpPxyAuthType authType = DRXHttpClient::eNoProxy;
    int64_t requestTimeoutMs = 20000;
    int64_t queueLimit = 500;
    // One timeout is tolerated, and the second invalidates the session.
    int64_t timeoutLimit = 1;
};

class Curl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // libcurl would follow proxy variables of the environment; these tests talk to loopback only.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        // Has to come before the first container, because its wrappers create libcurl handles in
        // their constructor.
        drx::http::CUrlWrapperProvider::InitCurl();
        s_fixture = new HttpFixture;
    }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }

    // The container is built with an empty name and address and gets both through the setter, so
    // each test that uses make depends on the setter working. The setter takes the address first,
    // the constructor the server name.
    CRefCount<CCURLWrapperContainer> make(const Options& o)
    {
        CRefCount<CCURLWrapperContainer> container(new CCURLWrapperContainer(
            o.asyncCount, o.maxEasyHandles, "", "", o.port ? o.port : s_fixture->port(), o.uri.c_str(), o.useProxy,
            o.proxy, o.authType, 1000, 3000, o.requestTimeoutMs, o.queueLimit, o.timeoutLimit, session));
        container->SetServerNameAndAddress("127.0.0.1", "centre.test");
        return container;
    }
    CRefCount<RecordingRequest> request(const std::string& body = "ping")
    {
        CRefCount<RecordingRequest> r(new RecordingRequest(temp.path()));
        r->GetRequestBody().Write(body.data(), static_cast<uint32_t>(body.size()));
        return r;
    }

    hx::test::TempDir temp;
    // Containers keep a reference to this session. They are local to the test bodies and so are
    // destroyed before this member.
    RecordingSession session;
    static HttpFixture* s_fixture;
};

HttpFixture* Curl::s_fixture = nullptr;

} // namespace

TEST_F(Curl, SynchronousPostAndSpilledBodies)
{
    // The fixture's log grows over the whole suite, so the test looks just at the entries added
    // after this point.
    size_t before = s_fixture->requests().size();
    Options sync;
    sync.asyncCount = 0;
    auto container = make(sync);
    ASSERT_EQ(container->GetWrapperCount(), 1u);
    auto small = request("ping");
    EXPECT_EQ(container->PerformEasy(*small), 0u);
    EXPECT_EQ(small->GetHttpStatus(), 200);
    EXPECT_EQ(small->Response(), "ping");
    auto logged = s_fixture->requestsSince(before);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["requestline"], std::string("POST ") + kUri + " HTTP/1.1");
    EXPECT_EQ(HttpFixture::header(logged[0], "Host"), "centre.test");
    EXPECT_EQ(HttpFixture::header(logged[0], "User-Agent"),
              "Mozilla/4.0 (compatible; Win32; Brevant Http Client (curl))");
    // The empty Expect entry in the header list makes libcurl leave the header out altogether.
    EXPECT_FALSE(HttpFixture::hasHeader(logged[0], "Expect"));

    // 3000 bytes are more than the 2048 the request's constructor passes to its bodies, so both
    // bodies are expected to move to files. The changing letters would reveal lost or swapped
    // pieces.
    std::string big(3000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    auto large = request(big);
    EXPECT_EQ(container->PerformEasy(*large), 0u);
    EXPECT_EQ(large->Response(), big);
    EXPECT_TRUE(large->GetRequestBody().IsInFile());
    EXPECT_TRUE(large->GetResponseBody().IsInFile());
    auto files = filesIn(temp.path());
    // One file each for the sent and the received body of the large request. The small request is
    // still alive and has none.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& name : files) {
        EXPECT_EQ(name.rfind("req_", 0), 0u) << name;
        EXPECT_NE(name.find("bin"), std::string::npos) << name;
    }
    // Drops the last reference, which must also remove the two files.
    large.reset();
    EXPECT_TRUE(filesIn(temp.path()).empty());
    // Nothing uses the queue limit of the synchronous wrapper.
    container->SetMaxQueueSize(5);
    // A container without worker threads refuses queued requests, whatever the limit.
    EXPECT_FALSE(container->PushRequest(CRefCount<CCURLWrapperRequest>(request())));
}

// The fixture plays the proxy here. Port 8080 belongs to the target server and just appears in the
// request line; nothing connects to it.
TEST_F(Curl, SynchronousThroughProxyWithBasicAuth)
{
    size_t before = s_fixture->requests().size();
    Options o;
    o.asyncCount = 0;
    o.useProxy = true;
    o.proxy = {"127.0.0.1", s_fixture->port(), "u", "p", ""};
    o.authType = DRXHttpClient::ePxyAuthBasic;
    o.port = 8080;
    auto container = make(o);
    auto r = request("via proxy");
    EXPECT_EQ(container->PerformEasy(*r), 0u);
    EXPECT_EQ(r->Response(), "via proxy");
    auto logged = s_fixture->requestsSince(before);
    ASSERT_EQ(logged.size(), 1u);
    // A proxy gets the full URL instead of the path. The port comes from CURLOPT_PORT and is shown
    // because it isn't HTTP's default of 80.
    EXPECT_EQ(logged[0]["requestline"], std::string("POST http://centre.test:8080") + kUri + " HTTP/1.1");
    EXPECT_EQ(HttpFixture::header(logged[0], "Proxy-Authorization"), "Basic dTpw");
}

// Runs a success, a timeout and a refused connection, each in its own container. The shared
// session must come out untouched.
TEST_F(Curl, AsynchronousOutcomes)
{
    auto ok = make(Options());
    auto good = request("async");
    ASSERT_TRUE(ok->PushRequest(CRefCount<CCURLWrapperRequest>(good)));
    ASSERT_TRUE(good->Wait());
    EXPECT_EQ(good->executed, 1);
    EXPECT_EQ(good->Response(), "async");

    Options slow;
    slow.uri = "/delay/1500/";
    // The answer takes 1500 ms while the request may take 500, so libcurl gives up first.
    slow.requestTimeoutMs = 500;
    slow.timeoutLimit = 5;
    auto timedOut = make(slow);
    auto late = request();
    ASSERT_TRUE(timedOut->PushRequest(CRefCount<CCURLWrapperRequest>(late)));
    ASSERT_TRUE(late->Wait());
    // 28 is CURLE_OPERATION_TIMEDOUT, passed on unchanged.
    EXPECT_EQ(late->Errors(), std::vector<int32_t>{28});

    Options refused;
    // Nobody listens on this port, so the transfer may end while it is being started. The last
    // ReadMessages in DrivePhase has to pick up such a result.
    refused.port = drx::test::unusedPort();
    auto noListener = make(refused);
    auto lost = request();
    ASSERT_TRUE(noListener->PushRequest(CRefCount<CCURLWrapperRequest>(lost)));
    ASSERT_TRUE(lost->Wait());
    // 7 is CURLE_COULDNT_CONNECT.
    EXPECT_EQ(lost->Errors(), std::vector<int32_t>{7});
    // One timeout stays below the limit of 5, and the refused connection doesn't count as a
    // timeout.
    EXPECT_TRUE(session.Reasons().empty());
}

TEST_F(Curl, SecondTimeoutInvalidatesSessionOnce)
{
    Options slow;
    slow.uri = "/delay/1000/";
    slow.requestTimeoutMs = 300;
    slow.timeoutLimit = 1;
    auto container = make(slow);
    // The requests go one at a time, so the timeouts are counted in a known order.
    for (int i = 0; i < 3; ++i) {
        auto r = request();
        ASSERT_TRUE(container->PushRequest(CRefCount<CCURLWrapperRequest>(r)));
        ASSERT_TRUE(r->Wait());
        EXPECT_EQ(r->Errors(), std::vector<int32_t>{28});
        // With a limit of 1 the counts are 1, 2 and 3, and the session is invalidated at 2 and not
        // again at 3. The check is free of races because ReadMessages invalidates before it calls
        // OnError, which ends the wait.
        EXPECT_EQ(session.Reasons().size(), i == 0 ? 0u : 1u);
    }
    EXPECT_EQ(session.Reasons(),
              std::vector<std::string>{"CCURLWrapper::EventLoop invalidating session: 2 timeouts occurred"});
}

TEST_F(Curl, FullQueueDisabledAndDestroyed)
{
    // Empties the trace of earlier output, so the count further down covers this test alone.
    drx::test::processTrace().drain(0);
    Options o;
    // One handle and one queue place: the first request runs, the second waits and the third finds
    // no room. The delay of 800 ms keeps the first one running during the pushes.
    o.maxEasyHandles = 1;
    o.queueLimit = 1;
    o.uri = "/delay/800/";
    auto container = make(o);
    auto first = request();
    auto second = request();
    auto third = request();
    ASSERT_TRUE(container->PushRequest(CRefCount<CCURLWrapperRequest>(first)));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The first request has to leave the queue before the second is pushed; otherwise it would
    // still fill the single place and the second would be refused.
    while (container->GetWrapper(0).GetCurrentRequest() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(container->GetWrapper(0).GetCurrentRequest(), 1);
    EXPECT_TRUE(container->PushRequest(CRefCount<CCURLWrapperRequest>(second)));
    EXPECT_FALSE(container->PushRequest(CRefCount<CCURLWrapperRequest>(third)));
    int full = 0;
    for (const auto& d : drx::test::processTrace().drain(300))
        full += drx::test::datagramText(d).find("Async queue is full. Max size is [1]") != std::string::npos;
    // With a single wrapper there is no second attempt, so the refusal is traced exactly once.
    EXPECT_EQ(full, 1);
    ASSERT_TRUE(first->Wait());
    ASSERT_TRUE(second->Wait());
    EXPECT_EQ(first->executed + second->executed, 2);
    // A refused request gets no callback; the return value is all the caller hears.
    EXPECT_TRUE(third->Errors().empty());

    // Disabled: finished transfers are no longer matched and the sweep fails them.
    auto disabled = make(Options());
    // Set before the push, so the loop can't match the transfer beforehand.
    disabled->SetEnabled(false);
    auto swept = request();
    ASSERT_TRUE(disabled->PushRequest(CRefCount<CCURLWrapperRequest>(swept)));
    ASSERT_TRUE(swept->Wait());
    EXPECT_EQ(swept->Errors(), std::vector<int32_t>{-14});
    EXPECT_EQ(swept->executed, 0);

    // A stopped wrapper keeps its queue; destroying it fails each request once.
    auto stopped = make(Options());
    stopped->Stop();
    auto a = request();
    auto b = request();
    // Pushing still works after Stop, as just the queue limit is checked.
    ASSERT_TRUE(stopped->PushRequest(CRefCount<CCURLWrapperRequest>(a)));
    ASSERT_TRUE(stopped->PushRequest(CRefCount<CCURLWrapperRequest>(b)));
    stopped.reset();
    EXPECT_EQ(a->Errors(), std::vector<int32_t>{-3});
    EXPECT_EQ(b->Errors(), std::vector<int32_t>{-3});
}

// Uses a wrapper directly, because the container starts the thread in its constructor and would
// leave no time to fill the queue first.
TEST_F(Curl, ThirdRequestWaitsForAnEasyHandle)
{
    // The three are queued before the loop's first start phase. Pushed to a running loop, the
    // first could be started alone, and a loop that drives transfers starts no other until they
    // have all ended: two would never run beside a queued third.
    CRefCount<drx::http::CCURLWrapper> wrapper(new drx::http::CCURLWrapper(2, 500, session));
    wrapper->Init("centre.test", "127.0.0.1", s_fixture->port(), "http", "/delay/3000/", false, ProxyConfig(),
                  DRXHttpClient::eNoProxy, 1000, 3000, 20000, 1);
    std::vector<CRefCount<RecordingRequest>> requests{request(), request(), request()};
    for (auto& r : requests)
        ASSERT_TRUE(wrapper->PushRequest(CRefCount<CCURLWrapperRequest>(r)));
    wrapper->Start();
    // Two transfers run for three seconds while the third stays queued; a loaded machine may be
    // slow to start them, so the watch lasts longer than the transfers.
    bool twoRunningOneQueued = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!twoRunningOneQueued && std::chrono::steady_clock::now() < deadline) {
        twoRunningOneQueued = wrapper->GetCurrentRequest() == 2 && wrapper->GetQueuedCount() == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(twoRunningOneQueued);
    for (auto& r : requests) {
        // The third transfer starts after the first two have ended, so it needs about six seconds
        // in all, more than the default wait allows.
        ASSERT_TRUE(r->Wait(20000));
        EXPECT_EQ(r->executed, 1);
    }
    // Not necessarily 0: the loop returns a handle after Execute has signalled the request, so the
    // last one may still be counted.
    EXPECT_LE(wrapper->GetHandlesInUse(), 2);
}
