// The broker against five test centres (127.0.0.1 to 127.0.0.5): session
// creation and inheritance, the foreground permit, stored details across
// brokers, ticket renewal, the best-centre switch and the worker's fail-over.

#include "RozIzuEngine.h"
#include "SessionBroker.h"
#include "TestCentre.h"
#include "drx/Thread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace RAVOSDK {

// Reaches the broker's private centres through the friend declaration in its class. It holds only
// a reference, so the broker must outlive it, and it takes no lock, so use it only while no worker
// is running on that broker.
class CSessionBrokerPeer {
public:
    explicit CSessionBrokerPeer(CSessionBroker& broker) : m_broker(broker) {}
    void SetLatency(const std::string& host, uint32_t latency)
    {
        // Matches by host name, not by index, because ChooseBestCenter sorts the centres and an
        // index may mean another centre afterwards. An unknown host changes nothing.
        for (CCenterInfo& centre : m_broker.m_Centers) {
            if (centre.m_strHost == host)
                centre.m_PingInfo.UpdateLastPing(latency);
        }
    }
    // Runs the sort and the switch without measuring, so the latencies given to SetLatency decide
    // the outcome.
    bool ChooseBestCenter() { return m_broker.ChooseBestCenter(); }
    std::vector<std::string> Addresses()
    {
        std::vector<std::string> addresses;
        for (const CCenterInfo& centre : m_broker.m_Centers)
            addresses.push_back(centre.m_strIP);
        return addresses;
    }
    // The index is not checked: Init must have filled the centres first.
    void SetAddress(size_t index, const std::string& address) { m_broker.m_Centers[index].m_strIP = address; }

private:
    CSessionBroker& m_broker;
};

namespace {

// c1.test does not resolve; cN.test is 10.0.0.N.
int32_t ResolveAllButC1(const char* host, drx::IPBufferArray* record, int32_t)
{
    // The return value is the number of addresses found, so 0 means the name does not resolve.
    if (std::strcmp(host, "c1.test") == 0)
        return 0;
    // Takes the one character after the "c" as the last part of the address: "c3.test" gives
    // 10.0.0.3. This holds for single-digit centre numbers only.
    record->addresses[0] = ::inet_addr(("10.0.0." + std::string(host + 1, 1)).c_str());
    return 1;
}

const std::vector<std::string> kFive = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};

class SessionBrokerCentres : public ::testing::Test {
protected:
    SessionBrokerCentres() : centre(kFive)
    {
        // Loopback exchanges: a proxy of the environment must not take them.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
    }

    std::string Connection(const std::string& extra = "") const
    {
        // Port and temporary directory belong to this fixture, which gtest builds anew for each
        // test, so details stored by one test are not found by the next. The text ends with a
        // semicolon, so extra can be appended as further settings.
        return "ServerAddress=127.0.0.%d;Port=" + std::to_string(centre.port()) + ";TempDir=" + temp.path() +
               ";LicenseKey=KEY-1;AsyncThreads=0;" + extra;
    }

    void Init(CSessionBroker& broker, const std::string& extra = "")
    {
        // Init alone starts no worker; a test that wants background activity calls StartThread
        // itself.
        broker.Init("127.0.0.%d", Connection(extra), drx::DRXBuiltinGetHostByName, 5, nullptr);
    }

    // The logged requests with an op of that code, per centre address.
    std::vector<std::string> CentresWithOp(int code)
    {
        // Gives one entry per matching op, in log order, so a request with two such ops counts
        // twice. Requests logged without "ops", or with an empty list such as a probe's, add
        // nothing. The tests use code 4 for authentications and 22 for classifications.
        std::vector<std::string> centres;
        for (const auto& request : centre.requests()) {
            for (const auto& op : request.value("ops", nlohmann::json::array())) {
                if (op["code"] == code)
                    centres.push_back(request["centre"]);
            }
        }
        return centres;
    }

    template <class Condition>
    static bool WaitFor(Condition condition, std::chrono::milliseconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A last look after the deadline, so a condition that came true during the final 20 ms
        // sleep still counts, and even a zero limit checks once.
        return condition();
    }

    // Both members outlive the brokers, which are locals of the test bodies, so a worker still
    // running at the end of a test has a centre to talk to.
    drx::test::TestCentre centre;
    hx::test::TempDir temp;
};

TEST_F(SessionBrokerCentres, FirstSessionAuthenticatesAndLaterOnesInherit)
{
    CSessionBroker broker;
    Init(broker);
    CPtr<CSession> first;
    broker.GetSession(first);
    EXPECT_EQ(0, broker.GetCurrentCenter());
    EXPECT_EQ(eCommStatusUp, first->GetLastCommStatus());
    EXPECT_EQ(std::vector<std::string>{"127.0.0.1"}, CentresWithOp(4));

    CPtr<CSession> again;
    broker.GetSession(again);
    EXPECT_EQ(first.get(), again.get());
    broker.CreateSession(2, false); // the current one is up: kept
    EXPECT_EQ(0, broker.GetCurrentCenter());

    // The session is marked down with this reason but stays the current one, and first still
    // points to it.
    broker.invalidate("centre gone");
    ravostring text;
    EXPECT_EQ(eCommStatusDown, first->GetLastCommStatus(text));
    EXPECT_STREQ("centre gone", text.c_str());

    // The same call as before now takes effect, because the current session is no longer up.
    broker.CreateSession(2, false);
    CPtr<CSession> inherited;
    broker.GetSession(inherited);
    EXPECT_NE(first.get(), inherited.get());
    EXPECT_EQ(2, broker.GetCurrentCenter());
    EXPECT_EQ(first->GetTicket(), inherited->GetTicket());
    // Compares pointers: the inheriting session shares the settings object instead of fetching its
    // own.
    EXPECT_EQ(first->GetSettings().get(), inherited->GetSettings().get());
    EXPECT_EQ(std::vector<std::string>{"127.0.0.1"}, CentresWithOp(4)) << "no second Auth";
    EXPECT_EQ("127.0.0.3", centre.requests().back()["centre"]) << "the new centre was probed";

    // The current session is up and has a ticket to pass on, yet force overrides both: centre 2
    // becomes current and gets its own Auth.
    broker.CreateSession(1, true);
    EXPECT_EQ(1, broker.GetCurrentCenter());
    EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "127.0.0.2"}), CentresWithOp(4)) << "forced: a fresh Auth";
}

TEST_F(SessionBrokerCentres, InheritingSessionThatIsDownIsDropped)
{
    CSessionBroker broker;
    Init(broker);
    CPtr<CSession> first;
    broker.GetSession(first);
    broker.invalidate("gone");
    // Only centre 2 fails, so the session inheriting from first goes down on its first exchange.
    centre.setFixture({{"centres", {{"127.0.0.2", {{"http_status", 503}}}}}});
    broker.CreateSession(1, false);
    CPtr<CSession> current;
    broker.GetSession(current);
    // The failed newcomer does not replace the old session, so GetSession hands out one that is
    // itself down. A caller can't take a returned session to be up.
    EXPECT_EQ(first.get(), current.get());
    EXPECT_EQ(0, broker.GetCurrentCenter());
}

TEST_F(SessionBrokerCentres, ForegroundThreadsCreateOneSessionInTheBrokersLife)
{
    CSessionBroker broker;
    Init(broker);
    // The refusal surfaces as CAuthError 301, and the failed attempt still uses up the one
    // foreground creation.
    centre.setFixture({{"centres", {{"127.0.0.1", {{"header_status", 513}, {"header_text", "who"}}}}}});
    try {
        CPtr<CSession> session;
        broker.GetSession(session);
        ADD_FAILURE() << "the centre refused the credential";
    } catch (const CAuthError& e) {
        EXPECT_EQ(301, e.code);
    }
    size_t requests = centre.requests().size();
    // The centre would accept the credential again, so the 201 below can come only from the spent
    // permit.
    centre.setFixture(nlohmann::json::object());
    try {
        CPtr<CSession> session;
        broker.GetSession(session);
        ADD_FAILURE() << "the permit is spent";
    } catch (const CCommError& e) {
        EXPECT_EQ(201, e.code);
        EXPECT_STREQ("Still unable to connect to Datacenter", e.description.c_str());
    }
    EXPECT_EQ(requests, centre.requests().size()) << "nothing was sent";

    // A background connection thread may still create one.
    std::thread background([&] {
        // The flag is thread-local, so it is set inside a thread of its own and ends with it. Set
        // on the test's main thread, it would carry over into later tests.
        g_tlsBgConnectionThread = true;
        CPtr<CSession> session;
        broker.GetSession(session);
        EXPECT_EQ(eCommStatusUp, session->GetLastCommStatus());
    });
    background.join();
}

TEST_F(SessionBrokerCentres, SafeSessionWithoutCurrentOrFileReachesNoCentre)
{
    CSessionBroker broker;
    Init(broker, "PersistentSession=1");
    CPtr<CSession> session;
    // Persistence is on but the temporary directory is new, so there is nothing to load. The
    // caller still receives a session object, just an unconnected one.
    EXPECT_FALSE(broker.GetSafeSession(session));
    ASSERT_TRUE(session);
    EXPECT_EQ(-1, broker.GetCurrentCenter());
    EXPECT_TRUE(centre.requests().empty());
}

TEST_F(SessionBrokerCentres, StoredDetailsSpareTheNextBrokerItsAuth)
{
    centre.setFixture({{"lifetime", 3600}});
    {
        // The inner scope destroys this broker before the next one starts, so only the details
        // stored in the temporary directory can pass between them.
        CSessionBroker broker;
        Init(broker, "PersistentSession=1");
        CPtr<CSession> session;
        broker.GetSession(session);
    }
    ASSERT_EQ(1u, CentresWithOp(4).size());
    size_t before = centre.requests().size();
    CSessionBroker next;
    Init(next, "PersistentSession=1");
    CPtr<CSession> session;
    next.GetSession(session);
    EXPECT_EQ(eCommStatusUp, session->GetLastCommStatus());
    EXPECT_EQ(1u, CentresWithOp(4).size()) << "loaded, not authenticated";
    auto logged = centre.requests();
    // Loaded details are still tried against the centre once: exactly one more request, and it
    // carries no op.
    ASSERT_EQ(before + 1, logged.size());
    EXPECT_TRUE(logged.back()["ops"].empty()) << "one probe";
}

TEST_F(SessionBrokerCentres, TicketIsRenewedWithin900SecondsOfItsEnd)
{
    CSessionBroker broker;
    Init(broker);
    centre.setFixture({{"lifetime", 3600}});
    CPtr<CSession> session;
    broker.GetSession(session);
    broker.TestSessionExpiration(session);
    EXPECT_EQ(1u, CentresWithOp(4).size()) << "an hour left: kept";

    centre.setFixture({{"lifetime", 899}});
    // Forced, because an inheriting session would keep the ticket with an hour left. This is the
    // second Auth, and its ticket has 899 s, just inside the 900 s window.
    broker.CreateSession(0, true);
    CPtr<CSession> shortLived;
    broker.GetSession(shortLived);
    broker.TestSessionExpiration(shortLived);
    // One Auth from GetSession, one from the forced creation and one from the renewal make three.
    EXPECT_EQ(3u, CentresWithOp(4).size()) << "renewed";
    CPtr<CSession> renewed;
    broker.GetSession(renewed);
    // Renewal puts a new session in place instead of changing the old one, so a caller that keeps
    // its pointer keeps the old ticket.
    EXPECT_NE(shortLived.get(), renewed.get());
}

TEST_F(SessionBrokerCentres, BestCentreSwitchNeedsTheMargin)
{
    struct {
        // The best centre is set to 100 and the margin is 50. 151 is 51 slower and switches; 150
        // is exactly 50 slower and stays, so the margin must be exceeded; 100 is a tie and stays.
        uint32_t current;
        bool switches;
    } cases[] = {{151, true}, {150, false}, {100, false}};
    for (const auto& c : cases) {
        CSessionBroker broker;
        Init(broker, "BestCenterPing=1;PingSwapThreshold=50");
        broker.CreateSession(1, true);
        ASSERT_EQ(1, broker.GetCurrentCenter());
        CSessionBrokerPeer peer(broker);
        // Puts the three other centres far behind, so the choice is between the first two alone.
        for (const std::string& host : kFive)
            peer.SetLatency(host, 1000);
        peer.SetLatency("127.0.0.1", 100);
        peer.SetLatency("127.0.0.2", c.current);
        // True in all three cases: the result doesn't tell whether a switch took place.
        EXPECT_TRUE(peer.ChooseBestCenter());
        // The host is checked as well as the index, because sorting can put another centre at the
        // same index.
        EXPECT_EQ(c.switches ? "127.0.0.1" : "127.0.0.2", broker.GetCurrentHost()) << c.current;
        EXPECT_EQ(c.switches ? 0 : 1, broker.GetCurrentCenter()) << c.current;
    }
}

TEST_F(SessionBrokerCentres, MeasuredCentresAreSortedByLatency)
{
    centre.setFixture({{"centres", {{"127.0.0.1", {{"http_status", 503}}}}}});
    CSessionBroker broker;
    Init(broker, "BestCenterTestRetries=1");
    // As on the worker: the failing probes wake nobody.
    std::thread worker([&] {
        g_tlsBgConnectionThread = true;
        broker.ResolveAllHosts();
        EXPECT_TRUE(broker.FindBestCenter());
    });
    worker.join();
    std::vector<std::string> hosts = broker.GetCenterHosts();
    // Only the last place is checked: the order of the four answering loopback centres depends on
    // timing.
    EXPECT_EQ("127.0.0.1", hosts.back()) << "a centre that answers nothing sorts last";
    // Measuring and sorting create no session when there is none.
    EXPECT_EQ(-1, broker.GetCurrentCenter());
}

TEST_F(SessionBrokerCentres, WakeThreadOnABackgroundThreadSetsNothing)
{
    CSessionBroker broker;
    Init(broker);
    std::thread background([&] {
        g_tlsBgConnectionThread = true;
        broker.WakeThread();
    });
    background.join();
    EXPECT_FALSE(broker.WakeupEventSignaled());
    broker.WakeThread();
    EXPECT_TRUE(broker.WakeupEventSignaled());
}

TEST_F(SessionBrokerCentres, WorkerMovesTheSessionOffAFailingCentre)
{
    CSessionBroker broker;
    // A wide swap margin: the measurements of loopback centres must not move
    // the session on their own.
    Init(broker, "ValidateConnectionInterval=1;BestCenterPing=1;PingSwapThreshold=1000");
    CPtr<CSession> session;
    // Creates the session before the worker starts, so the move seen later starts from an up
    // session on centre 1.
    broker.GetSession(session);
    ASSERT_EQ(0, broker.GetCurrentCenter());
    broker.StartThread();

    centre.setFixture({{"centres", {{"127.0.0.1", {{"http_status", 503}}}}}});
    bool full = true;
    try {
        session->ClassifyUrl("shop.example", "http://shop.example/", 0, false, false, nullptr, full, nullptr);
        ADD_FAILURE() << "centre 1 answers 503";
    } catch (const CCommError& e) {
        EXPECT_EQ(202, e.code);
    }
    auto failed = std::chrono::steady_clock::now();
    // The 10 s limit only keeps the test from hanging; the next check, under 3 s from the failure,
    // is the actual requirement.
    ASSERT_TRUE(WaitFor([&] { return broker.GetCurrentHost() == "127.0.0.2"; }, std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - failed, std::chrono::seconds(3));

    CPtr<CSession> moved;
    broker.GetSession(moved);
    moved->ClassifyUrl("second.example", "http://second.example/", 0, false, false, nullptr, full, nullptr);
    EXPECT_EQ("127.0.0.2", CentresWithOp(22).back());
    broker.StopThread();
}

TEST_F(SessionBrokerCentres, UnresolvedFirstCentreWithoutProxyKeepsItsAddress)
{
    CSessionBroker broker;
    broker.Init("c%d.test", Connection(), &ResolveAllButC1, 5, nullptr);
    CSessionBrokerPeer peer(broker);
    // An address the resolver would not give, so finding it afterwards proves it was kept and not
    // resolved anew.
    peer.SetAddress(0, "10.9.9.1");
    broker.ResolveAllHosts();
    EXPECT_EQ((std::vector<std::string>{"10.9.9.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}),
              peer.Addresses());
    EXPECT_TRUE(centre.requests().empty());
}

TEST_F(SessionBrokerCentres, UnresolvedFirstCentreBehindAProxyAsksDnsOverHttp)
{
    const std::string domains = "c1.test,c2.test,c3.test,c4.test,c5.test";
    // The answer names two of the five centres with TTLs of 300 and 120 s; the shorter one bounds
    // how long the whole answer is reused.
    centre.setFixture(
        {{"httpdns", {{domains, "domain: c1.test,0,127.0.0.1,300\r\ndomain: c2.test,0,127.0.0.2,120\r\n"}}}});
    CSessionBroker broker;
    broker.Init("c%d.test",
                Connection("ProxyAccess=1;ProxyServerAddress=127.0.0.1;ProxyPort=" + std::to_string(centre.port())),
                &ResolveAllButC1, 5, nullptr);
    CSessionBrokerPeer peer(broker);
    broker.ResolveAllHosts();
    // The later centres are not asked through the callback: what the
    // endpoint does not name keeps its (empty) address.
    EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "127.0.0.2", "", "", ""}), peer.Addresses());
    auto logged = centre.requests();
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("GET http://dns.tivor.example/httpdns?domains=" + domains + " HTTP/1.0", logged[0]["requestline"]);

    broker.ResolveAllHosts();
    EXPECT_EQ(1u, centre.requests().size()) << "nothing is asked again within the 120 s";
    // Still the endpoint's address, although the callback could resolve c2.test to 10.0.0.2.
    EXPECT_EQ("127.0.0.2", peer.Addresses()[1]);
}

TEST_F(SessionBrokerCentres, EightThreadsClassifyWhileTheWorkerRenewsTheTicket)
{
    // A ticket always within 900 s of its end: every pass of the worker renews it.
    centre.setFixture({{"lifetime", 600}});
    CSessionBroker broker;
    Init(broker, "ValidateConnectionInterval=1;BestCenterPing=1;PingSwapThreshold=100000");
    CPtr<CSession> first;
    // Spends the foreground permit here. The eight threads then find a current session and need no
    // creation of their own.
    broker.GetSession(first);
    broker.StartThread();

    constexpr int kThreads = 8;
    constexpr int kKeys = 2000;
    std::atomic<int> next{0};
    std::mutex lock;
    std::map<std::string, int> answers;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // The atomic counter hands each index to exactly one thread, so every key is asked for
            // once.
            for (int i = next++; i < kKeys; i = next++) {
                std::string key = "k" + std::to_string(i) + ".example";
                try {
                    CPtr<CSession> session;
                    // Fetched anew for each key, so the threads pick up the sessions the worker
                    // puts in place during the run.
                    broker.GetSession(session);
                    bool full = false;
                    CRefCount<CUrlCatParent> record =
                        session->ClassifyUrl(key, "http://" + key + "/", 0, false, false, nullptr, full, nullptr);
                    std::lock_guard<std::mutex> guard(lock);
                    ++answers[record ? record->GetKey() : std::string()];
                } catch (const CException& e) {
                    // Caught inside the thread, since an exception leaving a std::thread ends the
                    // process.
                    std::lock_guard<std::mutex> guard(lock);
                    failures.push_back(key + ": " + e.description.c_str());
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    size_t authentications = CentresWithOp(4).size();
    broker.StopThread();

    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(static_cast<size_t>(kKeys), answers.size());
    for (const auto& [key, count] : answers)
        EXPECT_EQ(1, count) << key;
    // One Auth comes from the first GetSession, so at least one more must come from the worker.
    EXPECT_GE(authentications, 2u) << "the worker renewed the ticket meanwhile";
    // No classification was lost or sent twice while sessions were being replaced.
    EXPECT_EQ(static_cast<size_t>(kKeys), CentresWithOp(22).size());
}

TEST_F(SessionBrokerCentres, AsynchronousClassifyUrlFillsTheEnginesCache)
{
    centre.setFixture({{"records", {{"shop.example", {{"ids", {7}}, {"ttl", 600}}}}}});
    CSessionBroker broker;
    broker.Init("127.0.0.%d",
                "ServerAddress=127.0.0.%d;Port=" + std::to_string(centre.port()) + ";TempDir=" + temp.path() +
                    ";LicenseKey=KEY-1;AsyncThreads=1;ProtocolRetries=1",
                drx::DRXBuiltinGetHostByName, 5, nullptr);
    CPtr<CSession> session;
    broker.GetSession(session);
    CRefCount<CRozIzuEngine> engine(new CRozIzuEngine(broker));
    engine->EnsureInit(session);
    CRefCount<CRozIzuCache> cache = engine->GetCache();
    ASSERT_TRUE(cache);

    bool full = false;
    CRefCount<CUrlCatParent> record = session->ClassifyUrl("shop.example", "http://shop.example/", 0, false, false,
                                                           nullptr, full, nullptr, engine.get(), nullptr);
    EXPECT_FALSE(record) << "the answer comes in the background";
    EXPECT_FALSE(full) << "left as it was";
    ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(cache->FindParent("shop.example")); }, std::chrono::seconds(10)));
    auto logged = centre.requests().back();
    EXPECT_EQ(22, logged["ops"][0]["code"]);
    EXPECT_EQ(session->GetTicket(), logged["ticket"]);

    // An answer to another request id is a parse failure (here the first
    // one fails over) and adds nothing.
    centre.setFixture({{"centres", {{"127.0.0.1", {{"bad_request_id", true}}}}}});
    session->ClassifyUrl("other.example", "http://other.example/", 0, false, false, nullptr, full, nullptr,
                         engine.get(), nullptr);
    // Waiting for the session to go down shows that the bad answer has been handled; only then
    // does the missing record below mean anything.
    ASSERT_TRUE(WaitFor([&] { return session->GetLastCommStatus() == eCommStatusDown; }, std::chrono::seconds(10)));
    EXPECT_FALSE(cache->FindParent("other.example"));
    // Stops the engine while the session and broker it works with still exist.
    engine->Stop();
}

} // namespace
} // namespace RAVOSDK
