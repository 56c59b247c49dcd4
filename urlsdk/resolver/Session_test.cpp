/*
 * Checks how a session turns HTTP statuses, response and op statuses and parsing errors into
 * exceptions, a last status and fail-over calls, with no centre running. The status tests fill
 * response objects in memory and hand them straight to the session's checks, and ExpectOutcome
 * compares what is thrown with a table row. Fixture supplies a configured session and counts its
 * fail-over calls. The last status and the parsing error count live on in a session, so the table
 * tests make a new Fixture for each row.
 */
#include "Session.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace RAVOSDK {
namespace {

struct Fixture {
    explicit Fixture(const std::string& extra = "")
    {
        // extra comes last in the connection string, so a test can add an option such as
        // ProtocolRetries=2. The joined string lives until Init returns.
        session->Init("127.0.0.1", "127.0.0.1", ("ServerAddress=127.0.0.1;TempDir=" + folder.path() + ";" + extra).c_str());
        session->SetFailOverHandler([this] { ++wakes; });
    }
    std::string LastText()
    {
        ravostring text;
        session->GetLastCommStatus(text);
        return text.c_str();
    }

    // Declared before session, so the folder is created first and removed only after the session's
    // pointer is gone.
    hx::test::TempDir folder;
    CPtr<CSession> session = MakeObject<CSession>();
    int wakes = 0;
};

// 202 means fail over and 0 means don't, so 200 and 404 give the same result here. The neighbours
// mark the gaps: 511 is in the set and 512 is not, 520 and 522 are in and 521 is not.
TEST(Session, FailOverSetOfHttpStatuses)
{
    for (int status : {301, 307, 500, 511, 520, 522, 598, 599})
        EXPECT_EQ(202, CSession::ValidateHttpStatusCode(status)) << status;
    for (int status : {200, 300, 308, 404, 512, 519, 521, 597, 600})
        EXPECT_EQ(0, CSession::ValidateHttpStatusCode(status)) << status;
}

struct StatusCase {
    int32_t status;
    int32_t type; // 0: no exception
    int32_t code;
    const char* text;
    int32_t lastStatus;
};

// Runs the check and compares its error (or none) with the case.
void ExpectOutcome(const StatusCase& c, const std::function<void()>& check)
{
    try {
        check();
        // Reached only when the check did not throw, so a row that expects an error fails here.
        EXPECT_EQ(0, c.type) << c.status;
    } catch (const CException& e) {
        EXPECT_EQ(c.type, e.Type()) << c.status;
        EXPECT_EQ(c.code, e.code) << c.status;
        EXPECT_STREQ(c.text, e.description.c_str()) << c.status;
    }
}

TEST(Session, ResponseStatusesBecomeErrors)
{
    const StatusCase cases[] = {
        {0, 0, 0, "", eCommStatusUp},
        {513, CAuthError::kType, 301, "refused", eCommStatusUnknown},
        {515, CAuthError::kType, 302, "refused", eCommStatusDown},
        {516, CAuthError::kType, 300, "refused", eCommStatusUnknown},
        {1025, CCommError::kType, 201, "refused", eCommStatusDown},
        {7, CGeneralError::kType, 400, "GeneralError: 7 - refused", eCommStatusUnknown},
    };
    // The session starts with an unknown status, so that value in a row means the check left it
    // alone. Only 0, 515 and 1025 change it.
    for (const auto& c : cases) {
        Fixture f;
        CProtocolResponse response;
        response.m_nStatus = c.status;
        response.m_sStatusText = "refused";
        ExpectOutcome(c, [&] { f.session->CheckResponse(response); });
        EXPECT_EQ(c.lastStatus, f.session->GetLastCommStatus()) << c.status;
        EXPECT_EQ(0, f.wakes) << "no other centre is asked for";
        if (c.status == 0) {
            EXPECT_EQ("Center is Up", f.LastText());
        }
    }
}

TEST(Session, OpStatusesThrowWithoutChangingTheStatus)
{
    // 1025 is a communication error with code 201 in a response header, but in an op it falls to
    // the general error 400. 0 does not mark the session up here either.
    const StatusCase cases[] = {
        {0, 0, 0, "", eCommStatusUnknown},
        {513, CAuthError::kType, 301, "no", eCommStatusUnknown},
        {515, CAuthError::kType, 302, "no", eCommStatusUnknown},
        {516, CAuthError::kType, 300, "no", eCommStatusUnknown},
        {1025, CGeneralError::kType, 400, "GeneralError: 1025 - no", eCommStatusUnknown},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The op's fields are set by hand and nothing is read from a stream, so ReadResponse is
        // given an empty body.
        struct Op : CProtocolResponseOP {
            void ReadResponse(CProtocolStream&) override {}
        } op;
        op.m_nStatus = c.status;
        op.m_sStatusText = "no";
        ExpectOutcome(c, [&] { f.session->CheckResponseOP(op); });
        EXPECT_EQ(c.lastStatus, f.session->GetLastCommStatus()) << c.status;
    }
}

TEST(Session, EveryFifthParsingErrorFailsOver)
{
    Fixture f;
    for (int i = 0; i < 4; ++i)
        f.session->OnParsingError();
    EXPECT_EQ(eCommStatusUnknown, f.session->GetLastCommStatus());
    EXPECT_EQ(0, f.wakes);
    // The fifth error reaches the default limit: the session goes down and the handler is called
    // once.
    f.session->OnParsingError();
    EXPECT_EQ(eCommStatusDown, f.session->GetLastCommStatus());
    EXPECT_EQ("Request parsing error", f.LastText());
    EXPECT_EQ(1, f.wakes);
    // Setting the status back to up by hand makes another fall visible. Four further errors must
    // not cause one, which they would if the count had gone on from five.
    f.session->SetLastCommStatus(eCommStatusUp, "");
    for (int i = 0; i < 4; ++i)
        f.session->NotifyOnParsingError();
    EXPECT_EQ(eCommStatusUp, f.session->GetLastCommStatus()) << "the count started again";

    // ProtocolRetries sets the limit, so the second error already fails over.
    Fixture two("ProtocolRetries=2");
    two.session->OnParsingError();
    EXPECT_EQ(0, two.wakes);
    two.session->OnParsingError();
    EXPECT_EQ(1, two.wakes);
}

TEST(Session, RequestIdsAreProcessWideAndRising)
{
    // The ids come from a static counter, needing no session. They are consecutive here because
    // nothing else takes one between the two calls.
    int32_t first = CSession::NextRequestId();
    EXPECT_EQ(first + 1, CSession::NextRequestId());
    Fixture f;
    // invalidate brings the session down with the given text but, unlike the parsing errors, does
    // not call the fail-over handler.
    f.session->invalidate("gone");
    EXPECT_EQ(eCommStatusDown, f.session->GetLastCommStatus());
    EXPECT_EQ("gone", f.LastText());
    EXPECT_EQ(0, f.wakes);
}

} // namespace
} // namespace RAVOSDK
