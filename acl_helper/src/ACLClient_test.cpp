/*
 * Checks the client's time-out handling and the form of its identity without a service and without
 * run(). Requests are put straight into the pending table, the clock is a variable that the test
 * sets, and answers and log lines land in string streams. Each test then calls checkTimeouts(),
 * handleResponse() or applySettings() itself, where run() would do so in its loop.
 */
#include "Tivor/ACLHelperClient/ACLClient.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Tivor::ACLHelper {

class ACLClientPeer {
public:
    // Does what postRequest() does after a successful send, which needs a connection. _queueStatus
    // is raised because the answer will lower it, and the minimum is kept so that entries may be
    // added in any order of age.
    static void addPending(ACLClient& client, int32_t id, uint64_t channel, Poco::Timestamp created,
                           const std::string& uri = "http://x.test/")
    {
        ACLRequest request;
        request.uri = uri;
        ++client._queueStatus;
        client._pending.emplace(id, ACLClient::Pending{IPCRequest(id, request), channel, created});
        if (created < client._earliest)
            client._earliest = created;
    }
    static size_t pending(const ACLClient& client) { return client._pending.size(); }
};

} // namespace Tivor::ACLHelper

namespace {

using namespace Tivor::ACLHelper;

// A client that is never run: its clock is the test's, its answers and log lines are kept.
struct ClientOnAClock {
    ClientOnAClock()
    {
        ACLClient::Options options;
        options.endpoint = "ipc:///nonexistent/hx_acl.ipc";
        options.output = &out;
        options.errors = &err;
        // The lambda holds this object's address, so the fixture must stay where it was built.
        options.now = [this] { return now; };
        client = std::make_unique<ACLClient>(std::move(options));
    }
    // Milliseconds after the start.
    void at(int64_t ms) { now = start + ms * 1000; }

    Poco::Timestamp start;
    Poco::Timestamp now = start;
    std::ostringstream out;
    std::ostringstream err;
    // Declared last and so destroyed first: the client holds pointers to both streams.
    std::unique_ptr<ACLClient> client;
};

TEST(ACLClientTimeouts, APendingRequestGetsTheDefaultOnlyOnceMoreThanTheTimeOutPassed)
{
    ClientOnAClock helper;
    EXPECT_EQ(helper.client->nextTimeout(), -1);
    ACLClientPeer::addPending(*helper.client, 9, 5, helper.now);
    EXPECT_EQ(helper.client->nextTimeout(), 1000);
    helper.at(400);
    // 1000 - 400: the wait shrinks with the request's age.
    EXPECT_EQ(helper.client->nextTimeout(), 600);

    helper.at(1000);
    helper.client->checkTimeouts();
    EXPECT_EQ(helper.out.str(), "") << "exactly the time-out is not enough";
    EXPECT_EQ(helper.client->nextTimeout(), 0);

    helper.at(1001);
    helper.client->checkTimeouts();
    EXPECT_EQ(helper.out.str(), "5 OK\n");
    EXPECT_NE(helper.err.str().find("Request 9 , pid: -1 (http://x.test/, -) timed out after 1001ms, applying default "
                                    "action (ALLOW)"),
              std::string::npos)
        << helper.err.str();
    EXPECT_EQ(ACLClientPeer::pending(*helper.client), 0u);
    EXPECT_EQ(helper.client->nextTimeout(), -1);

    // The verdict that comes after the default only says so.
    helper.client->handleResponse(IPCResponse(9, DENY, "block.example/"));
    // The entry was erased with the default answer, so the late DENY finds nothing and writes no
    // second line for channel 5.
    EXPECT_EQ(helper.out.str(), "5 OK\n");
    EXPECT_NE(helper.err.str().find("Received reply to request 9 too late; default action had been applied."),
              std::string::npos);
}

TEST(ACLClientTimeouts, TheEarliestOfTheRestDecidesTheNextWait)
{
    ClientOnAClock helper;
    ACLClientPeer::addPending(*helper.client, 1, 1, helper.now);
    helper.at(300);
    ACLClientPeer::addPending(*helper.client, 2, 2, helper.now);
    helper.at(1200);
    helper.client->checkTimeouts();
    EXPECT_EQ(helper.out.str(), "1 OK\n");
    // Request 1 is 1200 ms old and gone. Request 2 is 900 ms old, and its end at 300 + 1000 = 1300
    // is 100 ms away.
    EXPECT_EQ(helper.client->nextTimeout(), 100);
    helper.client->handleResponse(IPCResponse(2, ERROR, ""));
    EXPECT_EQ(helper.out.str(), "1 OK\n2 BH\n");
    EXPECT_EQ(helper.client->nextTimeout(), -1);
}

// Shorter settings answer at once what has waited longer than the new time-out; the
// default they carry is the one applied.
TEST(ACLClientTimeouts, SettingsThatShortenTheTimeOutAnswerOlderRequestsAtOnce)
{
    ClientOnAClock helper;
    ACLClientPeer::addPending(*helper.client, 1, 11, helper.now);
    helper.at(600);
    ACLClientPeer::addPending(*helper.client, 2, 12, helper.now);
    helper.at(900);
    ACLWorkerSettings settings;
    settings.timeout = 500;
    settings.defaultAction = DENY;
    helper.client->applySettings(settings);
    // Against the new 500 ms, the first request with its 900 ms is overdue and gets DENY, written
    // as ERR; the second has waited 300 ms and stays.
    EXPECT_EQ(helper.out.str(), "11 ERR\n");
    EXPECT_EQ(ACLClientPeer::pending(*helper.client), 1u);
    EXPECT_NE(helper.err.str().find("Settings received: timeout: 500, default action: DENY, UID whitelist: [], PID "
                                    "whitelist: [], redirect URI: "),
              std::string::npos)
        << helper.err.str();
}

TEST(ACLClientIdentity, TwoGroupsOfFourUpperCaseHexDigits)
{
    // A hundred draws give 200 groups, and one in sixteen is expected to lie below 0x1000, which
    // shows whether leading zeros are kept.
    for (int i = 0; i < 100; ++i) {
        const std::string identity = drawIdentity();
        ASSERT_EQ(identity.size(), 9u) << identity;
        EXPECT_EQ(identity[4], '-');
        EXPECT_EQ(identity.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << identity;
    }
}

} // namespace
