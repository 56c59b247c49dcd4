// The session's authentications against the test centre.

#include "testing/CentreSessionTest.h"
#include "drx/DateTime.h"

#include <gtest/gtest.h>

#include <string>

namespace RAVOSDK {
namespace {

// The fixture's sessions use the loopback address and one configured key, so the requests reach
// the test centre and the credential it logs can be checked against KEY-1.
class SessionAuth : public testing::CentreSessionTest {
protected:
    CPtr<CSession> Session() { return CentreSessionTest::Session("127.0.0.1", "LicenseKey=KEY-1"); }
    static int64_t Now() { return drx::CDateTime().GetCurrentGMTTime().GetTime(); }
};

TEST_F(SessionAuth, AuthenticateTakesTicketLifetimeAndSettings)
{
    centre.setFixture({{"client_id", 42}, {"lifetime", 3600}, {"x_settings", "X-Backoff-Enabled: 1\r\n"}});
    CPtr<CSession> session = Session();
    // The clock is read on both sides of the call because the moment the session adds the lifetime
    // to is not known exactly. The end of life must then lie between before + 3600 and after +
    // 3600.
    int64_t before = Now();
    session->Authenticate();
    int64_t after = Now();
    EXPECT_FALSE(session->GetTicket().empty());
    EXPECT_GE(session->GetTicketExpiry(), before + 3600);
    EXPECT_LE(session->GetTicketExpiry(), after + 3600);
    EXPECT_EQ(42, session->GetSettings()->GetTicketInfo()->GetClientId());
    EXPECT_TRUE(session->GetSettings()->m_extSettings.m_bBackoffEnabled);
    EXPECT_EQ(eCommStatusUp, session->GetLastCommStatus());

    auto logged = centre.requests();
    // One request carries both ops, 4 with the credential and then 8, and its ticket is empty
    // because the session has none yet.
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("", logged[0]["ticket"]);
    ASSERT_EQ(2u, logged[0]["ops"].size());
    EXPECT_EQ(4, logged[0]["ops"][0]["code"]);
    // rfind with position 0 can match only at the start, so a result of 0 means the credential
    // begins with "KEY-1:"; what follows the colon is left open.
    EXPECT_EQ(0u, logged[0]["ops"][0]["credential"].get<std::string>().rfind("KEY-1:", 0));
    EXPECT_FALSE(logged[0]["ops"][0]["local_address"].get<std::string>().empty());
    EXPECT_EQ(8, logged[0]["ops"][1]["code"]);
}

TEST_F(SessionAuth, FailuresLeaveTheTicketAlone)
{
    // Each case pairs a centre answer with the exception type, code and text it must become. A
    // status of 516 in the op gives CAuthError 300 and 513 in the header gives 301, while an
    // answer with a bad ticket or no body gives CGeneralError 1.
    struct {
        nlohmann::json fixture;
        int32_t type;
        int32_t code;
        const char* text;
    } cases[] = {
        {{{"ticket_magic", 0x13243547}}, CGeneralError::kType, 1, "reqio exception: 517-Invalid ticket"},
        {{{"centres", {{"127.0.0.1", {{"op_status", 516}, {"op_text", "expired"}}}}}}, CAuthError::kType, 300,
         "expired"},
        {{{"centres", {{"127.0.0.1", {{"header_status", 513}, {"header_text", "who"}}}}}}, CAuthError::kType, 301,
         "who"},
        {{{"centres", {{"127.0.0.1", {{"empty_body", true}}}}}}, CGeneralError::kType, 1,
         "reqio exception: 1026-Internal I/O error occured"},
    };
    for (const auto& c : cases) {
        centre.setFixture(c.fixture);
        // A new session for each case keeps one failure from affecting the ticket and expiry
        // checks of the next.
        CPtr<CSession> session = Session();
        try {
            session->Authenticate();
            ADD_FAILURE() << c.text;
        } catch (const CException& e) {
            EXPECT_EQ(c.type, e.Type()) << c.text;
            EXPECT_EQ(c.code, e.code) << c.text;
            EXPECT_STREQ(c.text, e.description.c_str());
        }
        EXPECT_EQ("", session->GetTicket()) << c.text;
        EXPECT_EQ(0, session->GetTicketExpiry()) << c.text;
    }
}

TEST_F(SessionAuth, AuthenticateExHandsTheAnswerOverAndKeepsNothing)
{
    centre.setFixture({{"lifetime", 120}, {"auth_header", "X-A: 1\r\nparent: centre-9\r\n"}});
    CPtr<CSession> session = Session();
    for (const char* credential : {"caller-key", ""}) {
        ravostring parent, ticket;
        int32_t lifetime = 0;
        session->AuthenticateEx(credential, parent, ticket, lifetime);
        EXPECT_STREQ("centre-9", parent.c_str());
        EXPECT_NE(std::string(), ticket.c_str());
        EXPECT_EQ(120, lifetime);
    }
    // The ticket went to the caller's variable only, so the session's own is still empty after two
    // successful calls.
    EXPECT_EQ("", session->GetTicket());
    auto logged = centre.requests();
    ASSERT_EQ(2u, logged.size());
    ASSERT_EQ(1u, logged[0]["ops"].size());
    EXPECT_EQ("caller-key", logged[0]["ops"][0]["credential"]);
    EXPECT_EQ("", logged[1]["ops"][0]["credential"]) << "an empty credential is still sent";
}

TEST_F(SessionAuth, AnotherSessionAdoptsTheAuthenticationAfterAProbe)
{
    centre.setFixture({{"client_id", 5}, {"x_settings", "X-Backoff-Enabled: 1\r\n"}});
    CPtr<CSession> first = Session();
    first->Authenticate();
    CPtr<CSession> second = Session();
    // The second session never authenticates itself. Adopting costs one probe, so the centre logs
    // two requests in all, the second without ops.
    second->SetAuthenticationDetails(first->GetTicket(), first->GetTicketExpiry(), first->GetSettings());
    EXPECT_EQ(first->GetTicket(), second->GetTicket());
    EXPECT_EQ(first->GetTicketExpiry(), second->GetTicketExpiry());
    EXPECT_EQ(first->GetSettings().get(), second->GetSettings().get()) << "the settings are shared";
    EXPECT_EQ(eCommStatusUp, second->GetLastCommStatus());
    ravostring text;
    second->GetLastCommStatus(text);
    EXPECT_STREQ("", text.c_str());
    auto logged = centre.requests();
    ASSERT_EQ(2u, logged.size());
    EXPECT_TRUE(logged[1]["ops"].empty()) << "the probe";

    // A 503 from the centre must turn the status to down without an exception leaving
    // UpdateCommStatus, and the status text stays empty as it does for up.
    centre.setFixture({{"centres", {{"127.0.0.1", {{"http_status", 503}}}}}});
    second->UpdateCommStatus();
    EXPECT_EQ(eCommStatusDown, second->GetLastCommStatus());
    second->GetLastCommStatus(text);
    EXPECT_STREQ("", text.c_str());
}

TEST_F(SessionAuth, LocalAddressFallsBackToTheInterfaces)
{
    // Nothing listens on port 80 of the loopback centres here.
    std::string local = CSession::DetectLocalAddress("127.0.0.1");
    // The address depends on the machine that runs the test, so only its presence can be checked.
    EXPECT_FALSE(local.empty());
}

} // namespace
} // namespace RAVOSDK
