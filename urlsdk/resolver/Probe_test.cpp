// The library's main object reaching the test centre, through ravoprobe
// children: a fresh process per case, so the first request is the library's
// first.

#include "HttpFixture.h"
#include "ProbeSupport.h"
#include "TestCentre.h"
#include "drx/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace RAVOSDK {
namespace {

// Googletest builds a new fixture for each test, so every test starts with its own centre and an
// empty directory. Children started within one test share both, which the persistent session test
// depends on.
class Probe : public ::testing::Test {
protected:
    drx::test::ProbeResult Run(const std::vector<std::string>& args)
    {
        return drx::test::runProbe(RAVOPROBE_PATH, args, {"TMPDIR=" + temp.path()});
    }

    // The %d in the address is passed to the child literally, since the string is joined and never
    // formatted here. The port is the one this test's centre listens on.
    std::string Connection() const
    {
        return "ServerAddress=127.0.0.%d;Port=" + std::to_string(centre.port()) + ";TempDir=" + temp.path() +
               ";LicenseKey=KEY-7;BackgroundConnection=0";
    }

    static int64_t Now() { return drx::CDateTime().GetCurrentGMTTime().GetTime(); }

    drx::test::TestCentre centre;
    hx::test::TempDir temp;
};

TEST_F(Probe, AuthSendsTheFirstRequestAndPrintsTheTicket)
{
    centre.setFixture({{"client_id", 42}, {"lifetime", 3600}});
    // The child authenticates at some moment between the two clock readings, so the expiry must
    // lie between before + 3600 and after + 3600. Two seconds of slack on either side absorb
    // rounding.
    int64_t before = Now();
    auto result = Run({"auth", Connection()});
    int64_t after = Now();
    ASSERT_EQ(0, result.status) << result.out << result.err;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(0u, result.out.rfind("client 42\nexpiry ", 0)) << result.out;
    int64_t expiry = std::atoll(result.out.substr(result.out.find("expiry ") + 7).c_str());
    EXPECT_GE(expiry, before + 3600 - 2);
    EXPECT_LE(expiry, after + 3600 + 2);

    auto logged = centre.requests();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(1, logged[0]["request_id"]);
    EXPECT_EQ("", logged[0]["ticket"]);
    ASSERT_EQ(2u, logged[0]["ops"].size()) << "Auth and GetSettingsEx; the null op ends the list";
    EXPECT_EQ(4, logged[0]["ops"][0]["code"]);
    EXPECT_EQ(0u, logged[0]["ops"][0]["credential"].get<std::string>().rfind("KEY-7", 0));
    EXPECT_EQ(8, logged[0]["ops"][1]["code"]);
}

TEST_F(Probe, StoredDetailsSpareTheSecondProcessItsAuth)
{
    centre.setFixture({{"client_id", 9}, {"lifetime", 3600}});
    // Both runs use the same TempDir, so the second can find what the first stored. Equal output
    // means an equal expiry too, which a new authentication at a later second would change.
    auto first = Run({"auth", Connection() + ";PersistentSession=1"});
    ASSERT_EQ(0, first.status) << first.out << first.err;
    auto second = Run({"auth", Connection() + ";PersistentSession=1"});
    ASSERT_EQ(0, second.status) << second.out << second.err;
    EXPECT_EQ(first.out, second.out) << "the same ticket";
    int auths = 0;
    // The ops list may be empty, as it is for a probe, so that is tested before the first op is
    // looked at. Code 4 is eOpAuth.
    for (const auto& request : centre.requests())
        auths += !request["ops"].empty() && request["ops"][0]["code"] == 4;
    EXPECT_EQ(1, auths);
    EXPECT_TRUE(centre.requests().back()["ops"].empty()) << "the second process only probed";
}

TEST_F(Probe, CommStatusProbesTheCentre)
{
    auto result = Run({"commstatus", Connection()});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("1\n", result.out);
    auto logged = centre.requests();
    ASSERT_EQ(2u, logged.size()) << "the authentication, then one probe";
    EXPECT_TRUE(logged[1]["ops"].empty());
    EXPECT_EQ(logged[0]["ops"][0]["code"], 4);
}

TEST_F(Probe, CommStatusOfAFailingCentreIsDown)
{
    // The centre answers with HTTP status 503, and the command prints 2 where a working centre
    // gives 1.
    centre.setFixture({{"centres", {{"127.0.0.1", {{"http_status", 503}}}}}});
    auto result = Run({"commstatus", Connection()});
    EXPECT_EQ("2\n", result.out);
}

TEST_F(Probe, SyncPointAndDelta)
{
    using nlohmann::json;
    // The explicit json::array calls matter: a braced list of pairs that each start with a string
    // would become a JSON object instead of an array of arrays.
    json entries = json::array({json::array({"a.example", true}), json::array({"b.example", false})});
    centre.setFixture({{"sync_point", "p-17"}, {"delta", {{"p-17", {{"sync_point", "p-18"}, {"entries", entries}}}}}});
    auto point = Run({"syncpoint", Connection()});
    ASSERT_EQ(0, point.status) << point.out << point.err;
    EXPECT_EQ("p-17\n", point.out);
    // The last request is the one to look at, because an authentication may come before it. Codes
    // 24 and 25 are the sync point and delta ops of EProtocolOpCode.
    EXPECT_EQ(24, centre.requests().back()["ops"][0]["code"]);

    auto delta = Run({"delta", Connection(), "p-17"});
    ASSERT_EQ(0, delta.status) << delta.out << delta.err;
    EXPECT_EQ("p-18\na.example 1\nb.example 0\n", delta.out);
    auto last = centre.requests().back();
    EXPECT_EQ(25, last["ops"][0]["code"]);
    EXPECT_EQ("p-17", last["ops"][0]["sync_point"]);
    EXPECT_FALSE(last["ticket"].get<std::string>().empty()) << "sent with the session's ticket";
}

TEST_F(Probe, NoCentreGivesTheConnectionError)
{
    // Nothing listens on the port, so the request fails at connecting; the child reports that on
    // standard output and exits with 1.
    auto result = Run({"syncpoint", "ServerAddress=127.0.0.1;Port=" + std::to_string(drx::test::unusedPort()) +
                                        ";BackgroundConnection=0;TempDir=" + temp.path()});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("type=3 code=202 desc=Connection to center failed: error 7\n", result.out);
}

} // namespace
} // namespace RAVOSDK
