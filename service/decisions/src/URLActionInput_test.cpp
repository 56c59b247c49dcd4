/*
 * Follows URL requests through URLActionInput from the helper's end of an ipc channel:
 * AclTestClient sends requests and reads answers, while outcomes scripted by URL in the fixture
 * stand for the analysis. Tests of the answer channel alone run without an ActionController and
 * post verdicts by hand. The others set the controller before start(), because start() registers
 * the listener for queue room only on a controller it already has. The queue tests share
 * QueueOfOne, whose latch holds analyses so that later requests find the queue full, and they read
 * the captured log to learn when requests have arrived.
 */
#include "Tivor/Decisions/URLActionInput.h"

#include "AclTestClient.h"
#include "DecisionFixture.h"
#include "Latch.h"
#include "TechOutcomes.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Decisions/ActionController.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <map>
#include <sys/stat.h>
#include <mutex>
#include <thread>

using namespace Tivor;
using ACLHelper::ACLRequest;
using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using Intercept::URLActionInput;

namespace {

using hx::test::eventually;

// The pid and uid keep the defaults of ACLRequest, which RequestsBecomeUrlSamples expects to see
// as -1. A name given as "-" counts as absent.
ACLRequest request(int protocol, const std::string& sni, const std::string& cn, const std::string& uri)
{
    ACLRequest made;
    made.protocol = protocol;
    made.sni = sni;
    made.certificateCN = cn;
    made.uri = uri;
    return made;
}

// The defaulted comparison covers the category too, so an expected value written with three fields
// also demands category 0.
struct Response {
    int exchangeId;
    ACLHelper::ACL_RESPONSE_ACTION action;
    std::string uri;
    uint16_t blockingCategory = 0;
    bool operator==(const Response& other) const = default;
};

class URLActionInputTest : public ::testing::Test {
protected:
    std::string endpoint() const { return "ipc://" + (world.dir / "run/hx_acl.ipc"); }

    // The next count answers on the helper's end of the channel, in arrival order.
    static std::vector<Response> answers(Testing::AclTestClient& helper, size_t count,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::vector<Response> got;
        while (got.size() < count) {
            const auto response = helper.response(timeout);
            // The timeout applies to one answer, not to the whole count. The first one missed ends
            // the loop and leaves the result short, so callers compare its size or its contents.
            if (!response)
                break;
            got.push_back({response->exchangeID(), response->action(), response->redirectURI(), response->blockingCategory()});
        }
        return got;
    }

    Testing::DecisionFixture world;
    hx::test::LogCapture log{"url_intr"};
};

// The first four fields go into the request; url and scheme are what the sample made from it must
// carry.
struct RequestCase {
    int protocol;
    const char* sni;
    const char* cn;
    const char* uri;
    const char* url;
    const char* scheme;
};

TEST_F(URLActionInputTest, RequestsBecomeUrlSamples)
{
    // Protocol 1 takes the first name present among the server name, the certificate's name and
    // the tunnel's target. Protocols 0 and 2 both count as plain http and keep the uri as it is,
    // even where a server name is given. The url column must stay free of duplicates, because it
    // keys both the scripts and the recorded samples.
    const std::vector<RequestCase> cases{
        {1, "a.test", "-", "/x", "https://a.test", "https"},
        {1, "-", "c.test", "/x", "https://c.test", "https"},
        {1, "-", "-", "https://u.test/", "https://u.test/", "https"},
        // A tunnel with neither name: its target, without the port.
        {1, "-", "-", "t.test:443", "https://t.test", "https"},
        {1, "-", "-", "198.18.0.7:443", "https://198.18.0.7", "https"},
        {1, "-", "-", "[2001:db8::7]:443", "https://[2001:db8::7]", "https"},
        {0, "a.test", "-", "http://h.test/p", "http://h.test/p", "http"},
        {2, "-", "-", "http://h2.test/p", "http://h2.test/p", "http"},
    };
    // The hook below runs during the analysis, away from the test's own thread, hence the lock.
    // The mutex and the map are declared before the controller so that they outlive it.
    std::mutex seenMutex;
    std::map<std::string, std::string> samples;
    for (const auto& c : cases) {
        Testing::TechOutcome outcome = Testing::urlAllow();
        outcome.during = [&](Sample& sample) {
            std::lock_guard lock(seenMutex);
            samples[sample.get(Sample::URL)] = sample.get(Sample::TYPE) + " " + sample.get(Sample::PROTOCOL) + " " +
                                               std::to_string(sample.pid) + " " + std::to_string(sample.uid) + " " +
                                               std::to_string(sample.profile);
        };
        // Scripted under the expected URL: a sample with another URL would miss this hook, and its
        // entry in the map would be found empty below.
        world.technologies.script("url", c.url, outcome);
    }
    Intercept::ActionController controller(*world.engine, world.configuration());
    URLActionInput input(world.configuration(), endpoint());
    input.setActionController(&controller);
    ASSERT_EQ(input.start(), 0);
    Testing::AclTestClient helper(endpoint());
    int exchange = 0;
    for (const auto& c : cases) {
        ACLRequest made = request(c.protocol, c.sni, c.cn, c.uri);
        // Just the first request carries ids of its own; the rest show what a request without them
        // leads to.
        if (exchange == 0) {
            made.pid = 321;
            made.uid = 7;
        }
        helper.sendRequest(++exchange, made);
    }
    // An answer follows its analysis, so once all of them have come the map is complete.
    const std::vector<Response> got = answers(helper, cases.size());
    ASSERT_EQ(got.size(), cases.size());
    std::lock_guard lock(seenMutex);
    for (size_t n = 0; n < cases.size(); ++n) {
        const auto& c = cases[n];
        const std::string ids = n == 0 ? "321 7" : "-1 -1";
        // The first case must read "url https 321 7 0". The closing 0 is the sample's profile,
        // which onRequest() leaves at its default.
        EXPECT_EQ(samples[c.url], std::string("url ") + c.scheme + " " + ids + " 0") << c.url;
    }
    for (const Response& response : got)
        EXPECT_EQ(response.action, ACLHelper::ALLOW);
}

TEST_F(URLActionInputTest, VerdictsBecomeAclActions)
{
    URLActionInput input(world.configuration(), endpoint());
    ASSERT_EQ(input.start(), 0);
    Testing::AclTestClient helper(endpoint());
    // Without a controller no request is analysed: only the answers below go back.
    for (int exchange = 5; exchange <= 10; ++exchange)
        helper.sendRequest(exchange, request(0, "-", "-", "http://x.test/"));
    // Wait for the requests first, so that the answers posted below belong to exchanges that have
    // already arrived.
    ASSERT_TRUE(eventually([&] { return log.count("Posting ACL request") == 6; }));
    // The type of the last argument picks the overload: the unsigned one ignores its value, so the
    // 60000 below leaves no trace, and it answers with an empty address. Verdict 0 allows and 1
    // denies; 7 and 3 fall to the default case and become ERROR.
    input.postResponse(5, 7, 0u);
    input.postResponse(6, 0, 60000u);
    input.postResponse(7, 1, 0u);
    input.postResponse(8, 1, std::string("block.local/b"));
    input.postResponse(9, 3, std::string("x"));
    // A redirect is always a denial. As an address is given, the category travels as its number
    // and no name is looked up.
    EXPECT_TRUE(input.postRedirect(10, "elsewhere.local/", 1001));
    EXPECT_EQ(answers(helper, 6), (std::vector<Response>{{5, ACLHelper::ERROR, ""},
                                                                  {6, ACLHelper::ALLOW, ""},
                                                                  {7, ACLHelper::DENY, ""},
                                                                  {8, ACLHelper::DENY, "block.local/b"},
                                                                  {9, ACLHelper::ERROR, "x"},
                                                                  {10, ACLHelper::DENY, "elsewhere.local/", 1001}}));
}

TEST_F(URLActionInputTest, TrustedPidsAndConfiguration)
{
    URLActionInput input(world.configuration(), endpoint());
    // The log counts the three entries of the list, while the set handed to the server holds two,
    // since 5 is given twice.
    input.setTrustedPids({5, 3, 5});
    ASSERT_EQ(input.start(), 0);
    Testing::AclTestClient helper(endpoint());
    helper.sendInit();
    const auto settings = helper.settings();
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->pidWhitelist, (std::set<int32_t>{3, 5}));
    EXPECT_TRUE(log.contains("INFO Updating trusted pid list: 3 pids."));
    // The pids set before start() account for this one update; starting the server and greeting
    // the helper add no other.
    EXPECT_EQ(log.count("Updating ACL Workers settings"), 1u);
    // The same pids in another order make an equal set, so there is nothing new to send.
    input.setTrustedPids({3, 5});
    EXPECT_TRUE(log.contains("ACL Workers settings are up-to-date"));

    log.clear();
    // This key has an entry in configHandlers, so the change reaches the server without a call
    // from the test.
    Testing::DecisionFixture::setString(0, Configuration::engine_url_redirection_template, "http://block.local/b?u={URLBlocked}");
    EXPECT_EQ(log.count("Updating ACL Workers settings"), 1u);
    EXPECT_EQ(log.count("up-to-date"), 0u);
    log.clear();
    // This key has no handler, so onConfigChanged() finds nothing to call and the log must stay
    // empty.
    ASSERT_TRUE(ConfigurationManager::instance().setBool(IConfigurationManager::PROFILE_DEFAULT,
                                                          Configuration::interception_network_enable, false, true,
                                                          false));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(URLActionInputTest, UrlRoadToTheServer)
{
    Testing::DecisionFixture::setString(0, Configuration::engine_url_redirection_template,
              "http://block.local/b?cat={Category}&lang={Lang}&u={URLBlocked}");
    world.technologies.script("url", "http://bad.test/x", Testing::urlDeny(12));
    world.technologies.script("url", "http://good.test/", Testing::urlAllow());
    Intercept::ActionController controller(*world.engine, world.configuration());
    URLActionInput input(world.configuration(), endpoint());
    input.setActionController(&controller);
    ASSERT_EQ(input.start(), 0);
    Testing::AclTestClient helper(endpoint());
    helper.sendRequest(1, request(0, "-", "-", "http://bad.test/x"));
    helper.sendRequest(2, request(0, "-", "-", "http://good.test/"));
    // The two analyses may finish in either order, so the answers are looked up by exchange and
    // not by position.
    std::map<int, Response> byExchange;
    for (const Response& response : answers(helper, 2))
        byExchange.emplace(response.exchangeId, response);
    EXPECT_EQ(byExchange.at(1).action, ACLHelper::DENY);
    EXPECT_EQ(byExchange.at(1).uri, "block.local/b?cat=12&lang=eng&u=http://bad.test/x");
    EXPECT_EQ(byExchange.at(2), (Response{2, ACLHelper::ALLOW, ""}));
}

// A URL road whose queue holds two tasks (one beyond its limit of one), served to a helper's
// end of the channel. Analyses scripted with held() wait until the latch is released, at the
// end at the latest; the controller goes before the input, so the tasks it still holds are
// answered to a live input.
class QueueOfOne {
public:
    QueueOfOne(Testing::DecisionFixture& world, const std::string& endpoint, uint64_t helperTimeoutMs)
        : _configured(configure(helperTimeoutMs)), input(world.configuration(), endpoint),
          controller(*world.engine, world.configuration())
    {
        // Set before start(), or the input would not be told when the queue has room again.
        input.setActionController(&controller);
        // The outcome is kept for the test to assert on, because a fatal assertion cannot be used
        // in a constructor.
        started = _configured && input.start() == 0;
        helper = std::make_unique<Testing::AclTestClient>(endpoint);
    }
    // Runs before the members are destroyed, so held analyses can finish while the controller and
    // the input still exist.
    ~QueueOfOne() { latch->release(); }
    QueueOfOne(const QueueOfOne&) = delete;
    QueueOfOne& operator=(const QueueOfOne&) = delete;

    Testing::TechOutcome held() const
    {
        Testing::TechOutcome outcome = Testing::urlAllow();
        outcome.latch = latch;
        return outcome;
    }

    // Shared with the outcomes scripted into the fixture, which outlives this object.
    std::shared_ptr<Testing::Latch> latch = std::make_shared<Testing::Latch>();

private:
    static bool configure(uint64_t helperTimeoutMs)
    {
        Testing::DecisionFixture::setNumber(0, Configuration::engine_max_queue_size, 1);
        Testing::DecisionFixture::setNumber(0, Configuration::interception_network_timeout, helperTimeoutMs);
        return true;
    }
    // Members are initialised in the order of their declaration. This one stands before input and
    // controller so that the queue limit and the time-out are set before either is built; moving
    // it below them would build them on the old settings.
    bool _configured;

public:
    URLActionInput input;
    Intercept::ActionController controller;
    bool started = false;
    std::unique_ptr<Testing::AclTestClient> helper;
};

TEST_F(URLActionInputTest, RefusedRequestIsDeletedUnanswered)
{
    // A request finds no room for 100 ms, half the helper's time-out.
    QueueOfOne road(world, endpoint(), 200);
    ASSERT_TRUE(road.started);
    // The first request is held in its analysis and the second fills the queue, so the third has
    // to wait in the input.
    for (const char* url : {"http://h1.test/", "http://h2.test/", "http://h3.test/"})
        world.technologies.script("url", url, road.held());
    const auto& latch = road.latch;
    Testing::AclTestClient& helper = *road.helper;
    helper.sendRequest(1, request(0, "-", "-", "http://h1.test/"));
    // The first analysis must have begun before the others are sent, or it would be uncertain
    // which request finds the queue full.
    ASSERT_TRUE(latch->waitHeld(1));
    helper.sendRequest(2, request(0, "-", "-", "http://h2.test/"));
    helper.sendRequest(3, request(0, "-", "-", "http://h3.test/"));
    // The third request's 100 ms run from its arrival, so the sleep below may begin only once it
    // is there.
    ASSERT_TRUE(eventually([&] { return log.count("Posting ACL request") == 3; }));
    // Past the third request's wait: the room the first one leaves comes too late for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    latch->release();
    std::vector<Response> got = answers(helper, 2);
    ASSERT_EQ(got.size(), 2u);
    // The refused one was deleted (the sanitizer would see a leak) and never answered: the
    // next request's answer comes after the others. The two answered tasks leave the queue's
    // count just after their answers, so a request sent at once can still find it full and be
    // refused in its turn: one more is sent until one is answered.
    bool answered = false;
    // The loop makes at most ten tries, exchanges 4 to 13, and the verdict does not matter here:
    // h4.test has no script.
    for (int exchange = 4; exchange < 14 && !answered; ++exchange) {
        helper.sendRequest(exchange, request(0, "-", "-", "http://h4.test/"));
        const std::vector<Response> more = answers(helper, 1, std::chrono::seconds(2));
        // Late answers join the earlier ones, so the check at the end would also catch an answer
        // to exchange 3 that came during these tries.
        got.insert(got.end(), more.begin(), more.end());
        answered = !more.empty();
    }
    ASSERT_TRUE(answered);
    for (const Response& response : got)
        EXPECT_NE(response.exchangeId, 3);
}

// A burst larger than the URL queue: the requests it has no room for wait for it, in their
// order, and each gets the verdict of its own analysis, not the helper's default.
TEST_F(URLActionInputTest, RequestsBeyondTheQueueWaitForRoomAndGetTheirOwnVerdicts)
{
    // Half of 20000 ms gives a waiting request ten seconds, ample for the short analyses scripted
    // below.
    QueueOfOne road(world, endpoint(), 20000);
    ASSERT_TRUE(road.started);
    // Holding the first analysis keeps the queue full: this request and a.test take its two
    // places, and the other four wait in the input.
    world.technologies.script("url", "http://first.test/", road.held());
    const char* const urls[] = {"http://a.test/", "http://b.test/", "http://bad.test/", "http://c.test/",
                                "http://d.test/"};
    for (const char* url : urls)
        world.technologies.script("url", url, std::string(url) == "http://bad.test/" ? Testing::urlDeny(12)
                                                                                   : Testing::urlAllow());
    Testing::AclTestClient& helper = *road.helper;
    helper.sendRequest(1, request(0, "-", "-", "http://first.test/"));
    ASSERT_TRUE(road.latch->waitHeld(1));
    // The exchange is the position plus 2, so bad.test at position 2 becomes exchange 4, the one
    // denial expected at the end.
    for (int at = 0; at < 5; ++at)
        helper.sendRequest(2 + at, request(0, "-", "-", urls[at]));
    ASSERT_TRUE(eventually([&] { return log.count("Posting ACL request") == 6; }));
    // From here a finished task leaves room, the listener wakes the server's loop, and
    // admitWaiting() posts from the front of the line until the queue is full again.
    road.latch->release();
    std::map<int, Response> byExchange;
    for (const Response& response : answers(helper, 6))
        byExchange.emplace(response.exchangeId, response);
    // Also guards the lookups below, since at() throws for an exchange that has no answer.
    ASSERT_EQ(byExchange.size(), 6u);
    for (int exchange = 1; exchange <= 6; ++exchange)
        EXPECT_EQ(byExchange.at(exchange).action, exchange == 4 ? ACLHelper::DENY : ACLHelper::ALLOW) << exchange;
}

// Stopping does not wait for the room the waiting requests hope for; they are dropped (the
// sanitizer would see them leak otherwise).
TEST_F(URLActionInputTest, StopDropsTheWaitingRequestsAtOnce)
{
    // The wait limit is 30 seconds here, far beyond the 5 allowed below, so a stop that sat out
    // the waiting would be noticed.
    QueueOfOne road(world, endpoint(), 60000);
    ASSERT_TRUE(road.started);
    for (const char* url : {"http://h1.test/", "http://h2.test/", "http://h3.test/", "http://h4.test/"})
        world.technologies.script("url", url, road.held());
    Testing::AclTestClient& helper = *road.helper;
    helper.sendRequest(1, request(0, "-", "-", "http://h1.test/"));
    ASSERT_TRUE(road.latch->waitHeld(1));
    // Exchange 2 takes the last place in the queue; 3 and 4 are the ones left waiting.
    for (int exchange = 2; exchange <= 4; ++exchange)
        helper.sendRequest(exchange, request(0, "-", "-", "http://h" + std::to_string(exchange) + ".test/"));
    ASSERT_TRUE(eventually([&] { return log.count("Posting ACL request") == 4; }));
    const auto start = std::chrono::steady_clock::now();
    // The latch is still closed, so no room can appear during the stop.
    road.input.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
