// The broker's host resolution and its DNS-over-HTTP queries through the
// test centre standing in as proxy and endpoint.

#include "SessionBroker.h"
#include "TestCentre.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RAVOSDK {
namespace {

// FakeResolver has no context argument, so the number of addresses it reports reaches it through
// this variable, which the test sets before each call.
int32_t g_answerCount = 1;

int32_t FakeResolver(const char*, drx::IPBufferArray* record, int32_t capacity)
{
    // Writing stops at capacity so the record is not overrun, while the returned count is the
    // uncapped one. With 0 or -1 the loop body does not run and nothing is written.
    for (int32_t i = 0; i < std::min(g_answerCount, capacity); ++i)
        record->addresses[i] = ::inet_addr("10.1.2.3");
    return g_answerCount;
}

TEST(SessionBroker, ResolveHostTakesExactlyOneAddress)
{
    // Exactly one address counts as resolved. Two are refused rather than the first being picked,
    // and both zero and a negative count are failures.
    struct {
        int32_t count;
        bool resolved;
    } cases[] = {{1, true}, {2, false}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        g_answerCount = c.count;
        // The preset value shows that a failed lookup leaves the caller's address untouched.
        std::string address = "old";
        EXPECT_EQ(c.resolved, CSessionBroker::ResolveHost(FakeResolver, "c1.test", address)) << c.count;
        EXPECT_EQ(c.resolved ? "10.1.2.3" : "old", address) << c.count;
    }
    std::string address = "old";
    EXPECT_FALSE(CSessionBroker::ResolveHost(nullptr, "c1.test", address));
}

TEST(SessionBroker, DnsOverHttpThroughTheProxyOncePerTtl)
{
    drx::test::TestCentre centre;
    hx::test::TempDir temp;
    const std::string domains = "c1.test,c2.test,c3.test,c4.test,c5.test";
    // The answer covers c1 and c2 with a 0 in the second field, c3 with a 3 and no TTL, and says
    // nothing of c4 and c5.
    centre.setFixture({{"httpdns",
                        {{domains, "domain: c1.test,0,127.0.0.1,300\r\ndomain: c2.test,0,127.0.0.2,120\r\n"
                                   "domain: c3.test,3,127.0.0.3\r\n"}}}});
    std::string connection = "ServerAddress=c%d.test;ProxyAccess=1;ProxyServerAddress=127.0.0.1;ProxyPort=" +
                             std::to_string(centre.port()) + ";TempDir=" + temp.path();
    CSessionBroker broker;
    broker.Init("c%d.test", connection, nullptr, 5, nullptr);
    CPtr<CSettings> settings = MakeObject<CSettings>();
    settings->Init(connection.c_str());

    // c1 and c2 are filled in from the answer. c3 and c5 keep the addresses given here, and c4
    // stays empty because it had none to keep.
    const std::vector<std::string> current = {"", "", "10.0.0.3", "", "10.0.0.5"};
    std::vector<std::string> addresses;
    broker.DnsOverHttp(*settings, current, addresses);
    EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "127.0.0.2", "10.0.0.3", "", "10.0.0.5"}), addresses);
    auto logged = centre.requests();
    ASSERT_EQ(1u, logged.size());
    // The request line holds the absolute URL, the form used towards a proxy, and one query asks
    // for all five names.
    EXPECT_EQ("GET http://dns.tivor.example/httpdns?domains=" + domains + " HTTP/1.0", logged[0]["requestline"]);

    // The shortest TTL in the answer is 120, far longer than the gap between the two calls, so the
    // second is answered from what the first one learned.
    broker.DnsOverHttp(*settings, current, addresses);
    EXPECT_EQ("127.0.0.2", addresses[1]);
    EXPECT_EQ(1u, centre.requests().size()) << "nothing is asked again within the TTL";
}

TEST(SessionBroker, DnsOverHttpFailureKeepsTheAddresses)
{
    drx::test::TestCentre centre;
    hx::test::TempDir temp;
    std::string connection = "ServerAddress=c%d.test;ProxyAccess=1;ProxyServerAddress=127.0.0.1;ProxyPort=" +
                             std::to_string(centre.port()) + ";TempDir=" + temp.path();
    CSessionBroker broker;
    broker.Init("c%d.test", connection, nullptr, 2, nullptr);
    CPtr<CSettings> settings = MakeObject<CSettings>();
    settings->Init(connection.c_str());
    std::vector<std::string> addresses;
    broker.DnsOverHttp(*settings, {"10.0.0.1", ""}, addresses); // the centre answers 404
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1", ""}), addresses);
    // A failure is not remembered the way an answer is, so this call sends a second request.
    broker.DnsOverHttp(*settings, {"10.0.0.1", ""}, addresses);
    EXPECT_EQ(2u, centre.requests().size()) << "a failed query is made again at the next call";
}

} // namespace
} // namespace RAVOSDK
