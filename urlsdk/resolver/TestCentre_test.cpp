// The test centre driven alone, with the library's own framing over the
// synchronous curl transport: a broken centre or fixture shows here first.

#include "TestCentre.h"
#include "testing/CentreSessionTest.h"
#include "TicketInfo.h"
#include "UrlRoadOps.h"
#include "drx/http/CurlWrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace RAVOSDK {
namespace {

// A request with the id and the ops, ended by the null op.
void Build(CProtocolStream& stream, int32_t id, std::initializer_list<CProtocolRequestOP*> ops)
{
    // The id must be the one the caller later puts in the response object, or reading the answer
    // throws. An empty op list gives a probe. The ops are only borrowed, so they can be locals of
    // the test.
    CProtocolRequest header;
    header.m_nRequestId = id;
    header.Write(stream);
    for (CProtocolRequestOP* op : ops)
        header.AppendOP(stream, *op);
    header.AppendNullOP(stream);
}

class CentreAlone : public ::testing::Test {
protected:
    // One exchange: the request's bytes posted to the centre at address, the
    // answer's bytes in response; the HTTP status is returned.
    int64_t Post(const std::string& address, CProtocolStream& request, CProtocolStream& response)
    {
        CRefCount<drx::http::CCURLWrapperContainer> container = centre.syncCurl(owner);
        // The address serves as both server name and address, which selects the centre's loopback
        // address to talk to.
        container->SetServerNameAndAddress(address, address);
        CRefCount<drx::http::CCURLWrapperRequest> exchange(
            new drx::http::CCURLWrapperRequest(temp.path(), "vxeng", "dat", address, address));
        exchange->GetRequestBody().Write(request.GetBuffer(), request.GetLength());
        // ASSERT macros can't be used in a function that returns a value, hence EXPECT. Zero means
        // only that the transfer worked: a 503 also gives zero here and shows up in the returned
        // status.
        EXPECT_EQ(0u, container->PerformEasy(*exchange));
        const unsigned char* data = nullptr;
        uint32_t length = 0;
        exchange->GetResponseBody().GetBuffer(data, length);
        // The bytes are copied into the caller's stream while the exchange that supplied them
        // still exists.
        response.Write(data, length);
        return exchange->GetHttpStatus();
    }

    // Two addresses, so that a fixture can make each behave differently.
    drx::test::TestCentre centre{{"127.0.0.1", "127.0.0.2"}};
    hx::test::TempDir temp;
    testing::QuietCurlOwner owner;
};

TEST_F(CentreAlone, ProbeAuthAndClassifyUrl)
{
    centre.setFixture({{"client_id", 42},
                       {"lifetime", 600},
                       {"auth_header", "parent: centre-1\r\n"},
                       {"x_settings", "X-Backoff-Enabled: 1\r\n"},
                       {"records", {{"shop.example", {{"ids", {3, 17}}, {"ttl", 60}, {"revision", 5}}}}}});

    // The probe: a header and the null op, answered by a bare header.
    CProtocolStream probe, probeAnswer;
    Build(probe, 11, {});
    ASSERT_EQ(200, Post("127.0.0.2", probe, probeAnswer));
    CProtocolResponse probed;
    // Read compares the answer's id with this field and throws if they differ, so it must be set
    // first.
    probed.m_nRequestId = 11;
    probed.Read(probeAnswer);
    EXPECT_EQ(0, probed.m_nStatus);
    // GetLength counts the bytes not read yet, so zero shows that nothing follows the header.
    EXPECT_EQ(0u, probeAnswer.GetLength());

    // Auth, GetSettingsEx and ClassifyUrl in one request.
    CProtocolStream request, answer;
    CProtocolRequestOPAuth auth;
    auth.m_sCredential = "LicenseKey=k1";
    auth.m_sLocalAddress = "127.0.0.1";
    CProtocolRequestOPGetSettingsEx settingsOp;
    CProtocolRequestOPClassifyUrl classify;
    classify.m_sKey = "shop.example";
    classify.m_sUrl = "http://shop.example/";
    // The results come back in the order of these ops and each one reads on from where the last
    // stopped, so the reads below must follow the order auth, settings, classify.
    Build(request, 12, {&auth, &settingsOp, &classify});
    ASSERT_EQ(200, Post("127.0.0.1", request, answer));

    CProtocolResponse response;
    response.m_nRequestId = 12;
    response.Read(answer);
    // A failed header would make the reads after it meaningless, so the test stops here.
    ASSERT_EQ(0, response.m_nStatus);
    CProtocolResponseOPAuth authResult;
    authResult.Read(answer);
    ASSERT_EQ(0, authResult.m_nStatus);
    EXPECT_EQ(600u, authResult.m_nLifetime);
    // The parent is taken from the auth_header line of the fixture, without its name and line end.
    EXPECT_EQ("centre-1", authResult.m_sParent);
    CTicketInfo ticket;
    // The ticket is parsed to show that it really carries the fixture's client id and has not
    // expired within its lifetime of 600.
    ticket.Init(authResult.m_sTicket);
    EXPECT_EQ(42, ticket.GetClientId());
    EXPECT_FALSE(ticket.IsExpired());
    CPtr<CSettings> settings = MakeObject<CSettings>();
    // This result writes into the settings object it is given, which is why that object is checked
    // afterwards.
    CProtocolResponseOPGetSettingsEx settingsResult(settings);
    settingsResult.Read(answer);
    EXPECT_TRUE(settings->m_extSettings.m_bBackoffEnabled);
    CProtocolResponseOPClassifyUrl classified;
    classified.Read(answer);
    ASSERT_TRUE(classified.m_pParent);
    EXPECT_TRUE(classified.m_bFull);
    EXPECT_EQ("shop.example", classified.m_pParent->GetKey());
    EXPECT_TRUE(classified.m_pParent->ContainsCategory(17));
    EXPECT_EQ(5, classified.m_pParent->GetRevision());
    // All three results have been read and no bytes are left over, so the framing of the centre
    // and the library agree.
    EXPECT_EQ(0u, answer.GetLength());

    auto logged = centre.requests();
    ASSERT_EQ(2u, logged.size());
    EXPECT_EQ("127.0.0.2", logged[0]["centre"]);
    // The null op only ends the list and is not logged as an op.
    EXPECT_TRUE(logged[0]["ops"].empty());
    EXPECT_EQ("127.0.0.1", logged[1]["centre"]);
    EXPECT_EQ(12, logged[1]["request_id"]);
    EXPECT_EQ("LicenseKey=k1", logged[1]["ops"][0]["credential"]);
    EXPECT_EQ(8, logged[1]["ops"][1]["code"]);
    EXPECT_EQ("shop.example", logged[1]["ops"][2]["key"]);
    EXPECT_EQ("http://shop.example/", logged[1]["ops"][2]["url"]);
}

TEST_F(CentreAlone, MisbehavesPerAddressAsTheFixtureSays)
{
    // One address fails at the HTTP level, the other inside the protocol. For the second, the
    // wrong id is found while the header is read, so its op status is never reached.
    centre.setFixture({{"centres",
                        {{"127.0.0.2", {{"http_status", 503}}},
                         {"127.0.0.1", {{"op_status", 516}, {"op_text", "expired"}, {"bad_request_id", true}}}}}});
    CProtocolRequestOPGetRozIzuCacheSyncPoint syncPoint;
    CProtocolStream request, copy, answer;
    Build(request, 20, {&syncPoint});
    // Each post gets its own stream, built with the same id and op.
    Build(copy, 20, {&syncPoint});
    EXPECT_EQ(503, Post("127.0.0.2", copy, answer));

    CProtocolStream wrongId;
    ASSERT_EQ(200, Post("127.0.0.1", request, wrongId));
    CProtocolResponse response;
    response.m_nRequestId = 20;
    try {
        response.Read(wrongId);
        ADD_FAILURE() << "the request id was one too high";
    } catch (const reqio_exception& e) {
        EXPECT_EQ("Invalid Response format. bad request id", e.m_sMessage);
    }

    // The fixture is read again when it changes.
    centre.setFixture({{"sync_point", "p42"}});
    // The new fixture has no centres entry, so the address that sent a wrong id before now answers
    // properly.
    CProtocolStream again, good;
    Build(again, 21, {&syncPoint});
    ASSERT_EQ(200, Post("127.0.0.1", again, good));
    CProtocolResponse header21;
    header21.m_nRequestId = 21;
    header21.Read(good);
    CProtocolResponseOPGetCacheSyncPoint point;
    point.Read(good);
    EXPECT_EQ("p42", point.m_sSyncPoint);
}

} // namespace
} // namespace RAVOSDK
