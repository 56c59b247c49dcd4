// The session's sending and probe against the test centre, over libcurl
// and over the socket client.

#include "HttpFixture.h"
#include "testing/CentreSessionTest.h"

#include <gtest/gtest.h>

#include <string>

namespace RAVOSDK {
namespace {

class SessionTransport : public testing::CentreSessionTest {
protected:
    // One centre listens on three loopback addresses, so a fixture can make one of them misbehave
    // while the others answer normally.
    SessionTransport() : CentreSessionTest({"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {}

    // Hides the base class's Session to add a handler that counts fail-over calls. Tests that call
    // CentreSessionTest::Session directly get no handler and must set their own if they check
    // wakes.
    CPtr<CSession> Session(const std::string& address, uint16_t port = 0)
    {
        CPtr<CSession> session = CentreSessionTest::Session(address, "", port);
        // The handler holds a pointer to the test object, so a session must not outlive it. The
        // tests keep their sessions in local variables.
        session->SetFailOverHandler([this] { ++wakes; });
        return session;
    }

    // A probe's request sent with SendRequest; the error it raised.
    CCommError Failure(CSession& session)
    {
        // Builds the same bytes as a probe, a header with a fresh id and the null op, but goes
        // through SendRequest so that the error reaches the caller. Only CCommError is caught;
        // another type ends the test as a failure.
        CProtocolStream request, response;
        CProtocolRequest header;
        header.m_nRequestId = CSession::NextRequestId();
        header.Write(request);
        header.AppendNullOP(request);
        try {
            session.SendRequest(request, response);
        } catch (const CCommError& e) {
            return e;
        }
        // ADD_FAILURE does not leave the function, so a blank error with code 0 is returned for
        // the caller's checks to reject.
        ADD_FAILURE() << "sent";
        return CCommError("", 0);
    }

    int wakes = 0;
};

TEST_F(SessionTransport, ProbeReachesTheCentre)
{
    CPtr<CSession> session = Session("127.0.0.2");
    // Taking an id uses it up, so the probe is expected to carry the one after it. This must run
    // before the probe is sent.
    int32_t next = CSession::NextRequestId() + 1;
    EXPECT_EQ(eCommStatusUp, session->GetCommStatus());
    EXPECT_EQ(eCommStatusUp, session->GetLastCommStatus());
    EXPECT_EQ("Center is Up", LastText(*session));
    auto logged = centre.requests();
    // Only GetCommStatus sent a probe. GetLastCommStatus reports the stored status, so the log
    // holds a single request.
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("127.0.0.2", logged[0]["centre"]);
    EXPECT_EQ(next, logged[0]["request_id"]);
    EXPECT_TRUE(logged[0]["ops"].empty());
    EXPECT_EQ(0, wakes);
}

struct HttpCase {
    int status;
    int32_t code;
    const char* text;
    int32_t lastStatus;
    int wakes;
};

TEST_F(SessionTransport, HttpStatusesAndFailOver)
{
    // 503 and 522 belong to the fail-over set: they give code 202, bring the session down and call
    // the handler twice. 404 and 308 lie outside it, so they give code 200, leave the status
    // unknown and call nobody.
    const HttpCase cases[] = {
        {503, 202, "CSession::SendCurlRequest() Connect failed: HttpError: 503", eCommStatusDown, 2},
        {404, 200, "HttpError: 404", eCommStatusUnknown, 0},
        {308, 200, "HttpError: 308", eCommStatusUnknown, 0},
        {522, 202, "CSession::SendCurlRequest() Connect failed: HttpError: 522", eCommStatusDown, 2},
    };
    for (const auto& c : cases) {
        centre.setFixture({{"centres", {{"127.0.0.3", {{"http_status", c.status}}}}}});
        // Both the counter and the session start afresh for each status. Otherwise a session
        // brought down by 503 would affect the 404 case after it.
        wakes = 0;
        CPtr<CSession> session = Session("127.0.0.3");
        CCommError e = Failure(*session);
        EXPECT_EQ(c.code, e.code) << c.status;
        EXPECT_STREQ(c.text, e.description.c_str()) << c.status;
        EXPECT_EQ(c.lastStatus, session->GetLastCommStatus()) << c.status;
        EXPECT_EQ(c.wakes, wakes) << c.status;
        if (c.lastStatus == eCommStatusDown) {
            EXPECT_EQ("SendRequest(): CCommError", LastText(*session));
        }
    }
}

TEST_F(SessionTransport, DownSessionsAndUnreachableCentresSendNothing)
{
    CPtr<CSession> down = Session("127.0.0.1");
    // invalidate brings the session down without a request. The send that follows is refused
    // before it reaches the centre and calls the handler once, not twice as after an HTTP 503.
    down->invalidate("gone");
    CCommError e = Failure(*down);
    EXPECT_EQ(202, e.code);
    EXPECT_STREQ("still unable to connect: 2", e.description.c_str());
    EXPECT_EQ("SendRequest(): CCommError", LastText(*down));
    EXPECT_EQ(1, wakes);
    EXPECT_EQ(eCommStatusDown, down->GetCommStatus()) << "a probe of a down session";

    wakes = 0;
    // An empty address stands for a host not resolved yet. The error has code 200 instead of 202
    // and the handler is not called, though the session still goes down.
    CPtr<CSession> unresolved = Session("");
    e = Failure(*unresolved);
    EXPECT_EQ(200, e.code);
    EXPECT_STREQ("Can't resolve host c1.test", e.description.c_str());
    EXPECT_EQ(eCommStatusDown, unresolved->GetLastCommStatus());
    EXPECT_EQ(0, wakes) << "the worker resolves on its own";
    // Covers both sessions above, including the probe of the down one: none of these calls reached
    // the centre.
    EXPECT_TRUE(centre.requests().empty());

    // Nothing listens on this port, so connecting fails at once. The 7 in the text is libcurl's
    // code for a failed connection.
    CPtr<CSession> refused = Session("127.0.0.1", drx::test::unusedPort());
    e = Failure(*refused);
    EXPECT_EQ(202, e.code);
    EXPECT_STREQ("Connection to center failed: error 7", e.description.c_str());
    EXPECT_EQ(eCommStatusDown, refused->GetLastCommStatus());
}

// Asynchronous threads (which zero-latency mode 1 asks for) need libcurl, so
// the socket client is chosen with none.
TEST_F(SessionTransport, SocketClientKeepsItsConnection)
{
    centre.setFixture({{"centres", {{"127.0.0.2", {{"http_status", 503}}}, {"127.0.0.3", {{"http_status", 404}}}}}});
    CPtr<CSession> session = CentreSessionTest::Session("127.0.0.1", "UseLibcurl=0;AsyncThreads=0;RozIzuZeroLatencyMode=0");
    ASSERT_FALSE(session->GetSettings()->m_bUseLibcurl);
    EXPECT_EQ(eCommStatusUp, session->GetCommStatus());
    // The second probe exists for the peer port check below: equal client ports in the log mean
    // that the connection was reused.
    EXPECT_EQ(eCommStatusUp, session->GetCommStatus());
    auto logged = centre.requests();
    ASSERT_EQ(2u, logged.size());
    EXPECT_EQ("POST /ZiroRororeziRA/ZiroRororeziRA.dll?DoNewRequest HTTP/1.0", logged[0]["requestline"]);
    // HTTP/1.0 closes the connection after an answer by default, so the client has to ask for it
    // to be kept.
    EXPECT_EQ("Keep-Alive", drx::test::HttpFixture::header(logged[0], "Connection"));
    EXPECT_EQ(logged[0]["peerport"], logged[1]["peerport"]) << "one connection for both";

    // The base class's Session is used because the connection string differs, so the counting
    // handler is set by hand.
    CPtr<CSession> unavailable = CentreSessionTest::Session("127.0.0.2", "UseLibcurl=0;AsyncThreads=0;RozIzuZeroLatencyMode=0");
    unavailable->SetFailOverHandler([this] { ++wakes; });
    CCommError e = Failure(*unavailable);
    EXPECT_EQ(202, e.code);
    // The text differs from the one libcurl sessions give for 503, but the code, the last status
    // and the two handler calls are the same.
    EXPECT_STREQ("Connection to center failed: Service Unavailable", e.description.c_str());
    EXPECT_EQ(eCommStatusDown, unavailable->GetLastCommStatus());
    EXPECT_EQ(2, wakes);

    CPtr<CSession> missing = CentreSessionTest::Session("127.0.0.3", "UseLibcurl=0;AsyncThreads=0;RozIzuZeroLatencyMode=0");
    e = Failure(*missing);
    EXPECT_EQ(200, e.code);
    EXPECT_STREQ("HttpError: 404", e.description.c_str());
    EXPECT_EQ(eCommStatusUnknown, missing->GetLastCommStatus());
}

// A probe treats two kinds of bad answer differently. One that can't be parsed is thrown to the
// caller, while a well-formed refusal such as 1025 is returned as a down status with the centre's
// text.
TEST_F(SessionTransport, ProbeOfABadAnswer)
{
    centre.setFixture({{"centres",
                        {{"127.0.0.1", {{"bad_magic", true}}},
                         {"127.0.0.2", {{"header_status", 1025}, {"header_text", "busy"}}}}}});
    CPtr<CSession> garbled = Session("127.0.0.1");
    try {
        garbled->GetCommStatus();
        ADD_FAILURE() << "a bad magic was taken";
    } catch (const CGeneralError& e) {
        EXPECT_EQ(1, e.code);
        EXPECT_STREQ("reqio exception: -1-Invalid Response format", e.description.c_str());
    }
    CPtr<CSession> busy = Session("127.0.0.2");
    EXPECT_EQ(eCommStatusDown, busy->GetCommStatus());
    EXPECT_EQ("busy", LastText(*busy));
}

// The centre's bad answers read the same whichever transport carried them.
TEST_F(SessionTransport, BadAnswersOverBothTransports)
{
    // Each case pairs one misbehaviour with the error it must raise and the last status it must
    // leave. The type is compared through Type(), since the errors are caught by their common
    // base.
    struct {
        nlohmann::json misbehaviour;
        int32_t type;
        int32_t code;
        const char* text;
        int32_t lastStatus;
    } cases[] = {
        {{{"bad_magic", true}}, CGeneralError::kType, 1, "reqio exception: -1-Invalid Response format",
         eCommStatusUnknown},
        {{{"bad_request_id", true}}, CGeneralError::kType, 1,
         "reqio exception: -1-Invalid Response format. bad request id", eCommStatusUnknown},
        {{{"header_status", 513}, {"header_text", "who"}}, CAuthError::kType, 301, "who", eCommStatusUnknown},
        {{{"header_status", 516}, {"header_text", "old"}}, CAuthError::kType, 300, "old", eCommStatusUnknown},
        {{{"header_status", 515}, {"header_text", "no"}}, CAuthError::kType, 302, "no", eCommStatusDown},
        {{{"header_status", 1025}, {"header_text", "busy"}}, CCommError::kType, 201, "busy", eCommStatusDown},
        {{{"header_status", 7}, {"header_text", "odd"}}, CGeneralError::kType, 400, "GeneralError: 7 - odd",
         eCommStatusUnknown},
        {{{"op_status", 513}, {"op_text", "who"}}, CAuthError::kType, 301, "who", eCommStatusUp},
        {{{"op_status", 516}, {"op_text", "old"}}, CAuthError::kType, 300, "old", eCommStatusUp},
        {{{"op_status", 515}, {"op_text", "no"}}, CAuthError::kType, 302, "no", eCommStatusUp},
        {{{"op_status", 9}, {"op_text", "odd"}}, CGeneralError::kType, 400, "GeneralError: 9 - odd", eCommStatusUp},
    };
    // Every case runs once per transport with the same expected values. An error in the header
    // leaves the status unknown, or down for 515 and 1025. An error in the op leaves it up,
    // because the header before it was good.
    for (const char* transport : {"UseLibcurl=1;AsyncThreads=0", "UseLibcurl=0;AsyncThreads=0"}) {
        for (const auto& c : cases) {
            std::string label = std::string(transport) + " " + c.misbehaviour.dump();
            centre.setFixture({{"centres", {{"127.0.0.1", c.misbehaviour}}}});
            // A new session for each case keeps the last status of one case out of the next.
            CPtr<CSession> session = CentreSessionTest::Session("127.0.0.1", transport);
            // The output is preset to show that a failed call does not write to it.
            std::string point = "kept";
            try {
                session->GetRozIzuCacheSyncPoint(point);
                ADD_FAILURE() << label;
            } catch (const CException& e) {
                EXPECT_EQ(c.type, e.Type()) << label;
                EXPECT_EQ(c.code, e.code) << label;
                EXPECT_STREQ(c.text, e.description.c_str()) << label;
            }
            EXPECT_EQ("kept", point) << label;
            EXPECT_EQ(c.lastStatus, session->GetLastCommStatus()) << label;
        }
    }
}

} // namespace
} // namespace RAVOSDK
