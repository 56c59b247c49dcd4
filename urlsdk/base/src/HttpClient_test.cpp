/*
 * Drives DRXHttpClient and DRXHttpConnPool over real loopback sockets. The SocketClient cases
 * share one HttpFixture server; those that inspect its request log note the log size first, so
 * records from earlier cases are left out. The framing cases start a ScriptedServer instead, which
 * plays back chosen pieces of a response so that header parsing, length checks and time-outs can
 * be provoked one by one. A normal exchange runs Connect, Navigate, ReadResponse in that order,
 * and failures are compared through the status and message of the thrown CException.
 */
#include "HttpFixture.h"
#include "drx/http/HttpClient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

using drx::http::DRXHttpClient;
using drx::http::DRXHttpConnPool;
using drx::http::DRXHttpRequest;
using drx::http::DRXHttpResponse;
using drx::http::DRXURL;
using drx::test::HttpFixture;
using drx::test::ScriptedServer;
using drx::test::ScriptStep;

namespace {

class SocketClient : public ::testing::Test {
protected:
    // One server serves the whole suite, so its request log keeps growing from case to case and
    // must be read relative to a starting size.
    static void SetUpTestSuite() { s_fixture = new HttpFixture; }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }

    // Port 0 stands for the fixture's own port. Host name and IP are set to different values so
    // that a test can tell the name sent in the Host header from the address that is connected to.
    static DRXURL target(const std::string& path, uint16_t port = 0)
    {
        DRXURL url(DRXURL::eHttp, port ? port : s_fixture->port());
        url.SetHostName("h.test");
        url.SetIP("127.0.0.1");
        url.SetPath(path);
        return url;
    }

    static std::string body(const DRXHttpResponse& response)
    {
        // The length is passed explicitly because the body is raw bytes, which may hold zeros and
        // need not end with one.
        return std::string(reinterpret_cast<const char*>(response.GetBody().GetBuffer()),
                           response.GetBody().GetLength());
    }

    static HttpFixture* s_fixture;
};

HttpFixture* SocketClient::s_fixture = nullptr;

// The status and message a call throws, or 0 and "".
template <class F>
std::pair<int, std::string> thrown(F&& call)
{
    try {
        // Only CException is turned into a pair; another exception type passes through to the
        // calling test.
        call();
    } catch (const DRXHttpClient::CException& e) {
        return {e.status(), e.what()};
    }
    return {0, ""};
}

} // namespace

TEST_F(SocketClient, DirectPostIsHttp10WithHostAndLength)
{
    // Taken before the request, so that requestsSince below returns just the records this test
    // causes.
    size_t before = s_fixture->requests().size();
    DRXHttpClient client(true, DRXHttpClient::ePost);
    client.Connect(target("/echo"), DRXHttpClient::eNoProxy);
    // Without a proxy GetURL yields the IP rather than the host name, while the Host header
    // checked below still carries the name.
    EXPECT_EQ(client.GetURL(), "127.0.0.1");
    DRXHttpRequest request;
    request.SetBody(std::string("hello"));
    uint32_t sent = client.Navigate(request);
    // Navigate reports the bytes sent, which must match the size of the whole send buffer, headers
    // included.
    EXPECT_EQ(sent, client.GetSendBuffSize());
    DRXHttpResponse response;
    client.ReadResponse(response);
    EXPECT_EQ(response.GetStatusCode(), 200);
    EXPECT_EQ(body(response), "hello");
    auto logged = s_fixture->requestsSince(before);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["requestline"], "POST /echo HTTP/1.0");
    EXPECT_EQ(HttpFixture::header(logged[0], "Host"), "h.test");
    EXPECT_EQ(HttpFixture::header(logged[0], "Content-Length"), "5");
}

TEST_F(SocketClient, PoolReusesKeptAliveConnectionAndDropsIdleOnes)
{
    size_t before = s_fixture->requests().size();
    DRXHttpConnPool pool;
    pool.Init(target("/echo"), 4, 30000, DRXHttpClient::eNoProxy, 2000, 1, 2000, 2000, 2000, false);
    for (int i = 0; i < 2; ++i) {
        CRefCount<DRXHttpClient> client = pool.Get();
        DRXHttpRequest request;
        // Reuse depends on both sides: the request asks for keep-alive here, and the assertion
        // after ReadResponse makes sure that the server agreed before the client goes back to the
        // pool.
        request.SetKeepAlive(true);
        request.SetBody(std::string("ka"));
        client->Navigate(request);
        DRXHttpResponse response;
        client->ReadResponse(response);
        ASSERT_TRUE(response.IsKeepAlive());
        EXPECT_EQ(body(response), "ka");
        pool.Put(client);
    }
    auto logged = s_fixture->requestsSince(before);
    ASSERT_EQ(logged.size(), 2u);
    // The client's source port identifies its TCP connection, so equal peer ports show that the
    // second Get handed out the connection that the first round had put back.
    EXPECT_EQ(logged[0]["peerport"], logged[1]["peerport"]);

    // Idle past idleTimeMs: dropped, and a new connection is made.
    pool.Init(target("/echo"), 4, 100, DRXHttpClient::eNoProxy, 2000, 1, 2000, 2000, 2000, false);
    CRefCount<DRXHttpClient> first = pool.Get();
    DRXHttpClient* firstRaw = first.get();
    pool.Put(first);
    // Gives up the test's own reference, so that this variable no longer holds on to the client
    // while it sits idle.
    first.reset();
    // 200 ms is twice the idle limit of 100 ms given to Init, so the entry has expired by the time
    // GetFromPool looks for one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(pool.GetFromPool());
    CRefCount<DRXHttpClient> second = pool.Get();
    EXPECT_TRUE(second);
    // Get falls back to a fresh connection when the pool has nothing usable, hence a real socket
    // and not -1.
    EXPECT_NE(second->GetSocket(), -1);
    (void)firstRaw;
    // A full pool releases what is put back.
    pool.Init(target("/echo"), 1, 30000, DRXHttpClient::eNoProxy, 2000, 1, 2000, 2000, 2000, false);
    // The pool is limited to 1 entry here, so the idle count stays at 1 after two Puts.
    pool.Put(pool.GetNewHttpClient());
    pool.Put(pool.GetNewHttpClient());
    EXPECT_EQ(pool.GetIdleCount(), 1u);
}

TEST_F(SocketClient, ThroughProxyWithBasicAuth)
{
    size_t before = s_fixture->requests().size();
    DRXURL url = target("/x");
    // 8080 belongs to the requested URL and shows up only in the request line. The connection
    // itself goes to the fixture, which plays the proxy.
    url.SetPortNumber(8080);
    url.SetIP("");
    url.setProxyConfig({"127.0.0.1", s_fixture->port(), "u", "p", "d"});
    DRXHttpClient client(false, DRXHttpClient::eGet);
    client.Connect(url, DRXHttpClient::ePxyAuthBasic);
    DRXHttpRequest request;
    client.Navigate(request);
    DRXHttpResponse response;
    client.ReadResponse(response);
    // The fixture has nothing to deliver for this URL; the test is about the request it logged,
    // not about the answer.
    EXPECT_EQ(response.GetStatusCode(), 404);
    auto logged = s_fixture->requestsSince(before);
    ASSERT_EQ(logged.size(), 1u);
    // A proxy needs the absolute URL to know where to forward to, whereas the direct request in
    // the first test sends only the path.
    EXPECT_EQ(logged[0]["requestline"], "GET http://h.test:8080/x HTTP/1.0");
    // "u:p" in Base64 is dTpw. The domain "d" from the proxy settings takes no part in Basic
    // credentials.
    EXPECT_EQ(HttpFixture::header(logged[0], "Proxy-Authorization"), "Basic dTpw");
    EXPECT_EQ(HttpFixture::header(logged[0], "Host"), "h.test");

    // No authentication: no header.
    DRXHttpClient plain(false, DRXHttpClient::eGet);
    plain.Connect(url, DRXHttpClient::ePxyNoAuth);
    plain.Navigate(request);
    plain.ReadResponse(response);
    // The extra 1 skips the authenticated request already checked above, leaving only the one sent
    // by the second client.
    logged = s_fixture->requestsSince(before + 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_FALSE(HttpFixture::hasHeader(logged[0], "Proxy-Authorization"));
}

TEST_F(SocketClient, ConnectFailures)
{
    // Both types are refused with status 11 even though the target has no proxy configured, and
    // the socket stays at -1.
    for (auto type : {DRXHttpClient::ePxyAuthNTLM, DRXHttpClient::ePxyAuthAny}) {
        DRXHttpClient client(false, DRXHttpClient::ePost);
        auto result = thrown([&] { client.Connect(target("/"), type); });
        EXPECT_EQ(result.first, 11);
        EXPECT_EQ(result.second, "DRXHttpClient::Connect() - Invalid Proxy auth. method");
        EXPECT_EQ(client.GetSocket(), -1);
    }
    DRXHttpClient none(false, DRXHttpClient::ePost);
    // With 0 retries Connect ends in the time-out error, status 2, although the fixture is
    // listening on that port.
    none.SetConnectRetries(0);
    auto result = thrown([&] { none.Connect(target("/"), DRXHttpClient::eNoProxy); });
    EXPECT_EQ(result.first, 2);
    EXPECT_EQ(result.second, "DRXHttpClient::ConnectHost() - Connect to 127.0.0.1 timedout");

    DRXHttpClient refused(false, DRXHttpClient::ePost);
    // Nobody listens on this port, so the system refuses the connection. That gives status 1 with
    // the errno value in the message, as opposed to status 2 for a time-out.
    result = thrown([&] { refused.Connect(target("/", drx::test::unusedPort()), DRXHttpClient::eNoProxy); });
    EXPECT_EQ(result.first, 1);
    EXPECT_EQ(result.second,
              "DRXHttpClient::ConnectHost() - Connect to 127.0.0.1 failed - SocketError: " + std::to_string(ECONNREFUSED));
}

TEST_F(SocketClient, ReadsBodyUntilCloseWithoutLength)
{
    // The file is created in the fixture's folder first, so the expected body is exactly the text
    // written here. With no length to go by, the end of the connection has to end the body.
    hx::test::writeFile(s_fixture->filesDir() + "/plain.txt", "line one\nline two\n");
    DRXHttpClient client(false, DRXHttpClient::eGet);
    client.Connect(target("/noclen/plain.txt"), DRXHttpClient::eNoProxy);
    DRXHttpRequest request;
    client.Navigate(request);
    DRXHttpResponse response;
    client.ReadResponse(response);
    EXPECT_EQ(response.GetStatusCode(), 200);
    EXPECT_EQ(body(response), "line one\nline two\n");
}

TEST(SocketClientFraming, ScriptedResponses)
{
    // Long enough to be cut at 300 characters, which puts the break between two pieces in the
    // middle of a header line.
    const std::string longHeader = "X-Filler: " + std::string(700, 'f') + "\r\n";
    // The first row also parts a CR from its LF and sends the end of the headers together with the
    // first body bytes "ab", which must not be lost. "too much data" announces 10 bytes but
    // delivers 12. The oversized length, 67108865, is 64 * 1024 * 1024 + 1 and is refused from the
    // header alone, as no body follows.
    struct Case {
        const char* name;
        std::vector<ScriptStep> script;
        // 0 expects success and a positive value is the status of the exception. -1 marks the row
        // whose status is compared separately in the loop, without its message.
        int status;
        const char* message;
        const char* body;
    } cases[] = {
        {"split header block",
         {{0, "HTTP/1.0 200 OK\r\n" + longHeader.substr(0, 300)},
          {50, longHeader.substr(300)},
          {50, "Content-Length: 4\r"},
          {50, "\n\r\nab"},
          {50, "cd"}},
         0, "", "abcd"},
        {"length 0", {{0, "HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n"}}, 0, "", ""},
        {"too much data",
         {{0, "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n123456789012"}},
         5, "DRXHttpClient::ReadResponse() - Content length is smaller then data", ""},
        {"keep-alive without length",
         {{0, "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\nxx"}},
         5, "DRXHttpClient::ReadResponse() - Keep-Alive response without Content-Length header", ""},
        {"silence", {}, 7, "DRXHttpClient::ReadResponse() - Request timeout", ""},
        {"silence after first bytes",
         {{0, "HTTP/1.0 200 OK\r\n"}},
         6, "DRXHttpClient::ReadResponse() - Receive data timeout", ""},
        {"announced length too large",
         {{0, "HTTP/1.0 200 OK\r\nContent-Length: 67108865\r\n\r\n"}},
         5, "DRXHttpClient::ReadResponse() - Content length too large", ""},
        {"peer closes early",
         {{0, "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc"}, {0, std::string()}},
         -1, "", ""},
    };
    // Each row gets its own server, client and response, so nothing left over from one row can
    // influence the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        DRXURL url(DRXURL::eHttp, server.port());
        url.SetIP("127.0.0.1");
        url.SetHostName("scripted.test");
        url.SetPath("/");
        DRXHttpClient client(false, DRXHttpClient::eGet);
        // Short time-outs only where a silence is the point; room for a loaded machine elsewhere.
        bool silent = c.status == 6 || c.status == 7 || c.status == -1;
        // The request time-out governs the wait for the first bytes and leads to status 7; the
        // receive time-out governs a pause after some have arrived and leads to status 6.
        client.SetRequestTimeout(silent ? 400 : 3000);
        client.SetReceiveTimeout(silent ? 300 : 3000);
        client.Connect(url, DRXHttpClient::eNoProxy);
        DRXHttpRequest request;
        client.Navigate(request);
        DRXHttpResponse response;
        auto result = thrown([&] { client.ReadResponse(response); });
        if (c.status == -1) {
            // Silence after a partial body: the receive time-out.
            EXPECT_EQ(result.first, 6);
            continue;
        }
        EXPECT_EQ(result.first, c.status);
        EXPECT_EQ(result.second, c.message);
        // After an exception there is no complete body to compare, so the content is checked only
        // for rows that succeed.
        if (c.status == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.GetBody().GetBuffer()),
                                  response.GetBody().GetLength()),
                      c.body);
        }
    }
}

TEST(SocketClientFraming, HeaderBlockOverLimit)
{
    std::vector<ScriptStep> script{{0, "HTTP/1.0 200 OK\r\n"}};
    // Each line has 10 + 1000 + 2 = 1012 bytes, so 70 of them make 70840. No empty line follows,
    // so the client has to give up because of the size and not because the headers end.
    for (int i = 0; i < 70; ++i)
        script.push_back({0, "X-Filler: " + std::string(1000, 'f') + "\r\n"});
    ScriptedServer server(script);
    DRXURL url(DRXURL::eHttp, server.port());
    url.SetIP("127.0.0.1");
    DRXHttpClient client(false, DRXHttpClient::eGet);
    client.SetRequestTimeout(2000);
    client.Connect(url, DRXHttpClient::eNoProxy);
    DRXHttpRequest request;
    client.Navigate(request);
    DRXHttpResponse response;
    auto result = thrown([&] { client.ReadResponse(response); });
    // Status 5 is shared with the length errors above; only the message tells them apart.
    EXPECT_EQ(result.first, 5);
    EXPECT_EQ(result.second, "DRXHttpClient::ReadResponse() - Header block too large");
}

TEST(SocketClientFraming, HeaderEndDetector)
{
    // The "\r\r\n" after the first line is not an empty line, because the additional CR breaks the
    // CR LF CR LF sequence. The search must go on to the one after "B".
    const unsigned char text[] = "A\r\n\r\r\nB\r\n\r\nbody";
    int state = 0;
    uint32_t position = 0;
    // The LF that completes the sequence has index 10, so position 11 is the index of the first
    // body byte. The - 1 leaves out the literal's terminating zero.
    EXPECT_TRUE(DRXHttpClient::IsEndOfHeaders(text, sizeof text - 1, state, position));
    EXPECT_EQ(position, 11u); // past the LF of the second empty line
    const unsigned char lfOnly[] = "A\n\nB";
    // State and position carry the progress of a search, so both go back to 0 before an unrelated
    // text.
    state = 0;
    position = 0;
    // Two bare LFs do not end the headers; the CRs are required.
    EXPECT_FALSE(DRXHttpClient::IsEndOfHeaders(lfOnly, sizeof lfOnly - 1, state, position));
}
