// The session's URL requests against the test centre.

#include "BackoffTimer.h"
#include "testing/CentreSessionTest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>
#include <typeinfo>

namespace RAVOSDK {
namespace {

class SessionUrl : public testing::CentreSessionTest {
protected:
    // Hides the base class's Session so that the tests here share one address, credential and set
    // of options.
    CPtr<CSession> Session() { return CentreSessionTest::Session("127.0.0.1", "LicenseKey=K;AsyncThreads=0"); }
};

TEST_F(SessionUrl, ClassifyUrlAnswersWithTheServedRecord)
{
    // Records are served by key: the first is a full one with categories 3 and 17, the second a
    // partial update with one child.
    centre.setFixture({{"records",
                        {{"shop.example", {{"ids", {3, 17}}, {"ttl", 60}, {"revision", 5}}},
                         {"upd.example", {{"full", false}, {"childs", {{{"op", 1}, {"prefix", "m"}, {"ids", {9}}}}}}}}}});
    CPtr<CSession> session = Session();
    session->Authenticate();
    std::string ticket = session->GetTicket();

    bool full = false;
    CRefCount<CUrlCatParent> record =
        session->ClassifyUrl("shop.example", "http://shop.example/a", 0, false, false, nullptr, full, nullptr);
    ASSERT_TRUE(record);
    EXPECT_TRUE(full);
    EXPECT_TRUE(record->ContainsCategory(17));
    EXPECT_EQ(5, record->GetRevision());

    // Compared with the first call, both flags are now true and the version is 4. The log then
    // shows the URL, domain_only as 1 and that version. full still holds true from before, so the
    // check for false proves that it was written.
    record = session->ClassifyUrl("upd.example", "http://upd.example/", 4, true, true, "", full, "engine-7");
    ASSERT_TRUE(record);
    EXPECT_FALSE(full);
    // typeid of the dereferenced pointer gives the dynamic type, which shows that a partial answer
    // yields an updates object.
    EXPECT_EQ(typeid(CUrlParentUpdates), typeid(*record));

    auto logged = centre.requests();
    // Authenticate made the first request, so the two classifications are entries 1 and 2.
    ASSERT_EQ(3u, logged.size());
    EXPECT_EQ(ticket, logged[1]["ticket"]) << "a null ticket sends the session's";
    const auto& op = logged[1]["ops"][0];
    EXPECT_EQ(22, op["code"]);
    EXPECT_EQ("shop.example", op["key"]);
    EXPECT_EQ("", op["url"]) << "the URL is not sent";
    EXPECT_EQ("", logged[2]["ticket"]) << "an empty ticket is sent as given";
    EXPECT_EQ("engine-7", logged[2]["engine"]);
    EXPECT_EQ("http://upd.example/", logged[2]["ops"][0]["url"]);
    EXPECT_EQ(4, logged[2]["ops"][0]["version"]);
    EXPECT_EQ(1, logged[2]["ops"][0]["domain_only"]);
}

TEST_F(SessionUrl, EmptyAnswerIsNoRecordAndNoError)
{
    // The answer has no body at all. That is taken as having no record, so the call returns an
    // empty pointer instead of throwing.
    centre.setFixture({{"centres", {{"127.0.0.1", {{"empty_body", true}}}}}});
    CPtr<CSession> session = Session();
    bool full = false;
    EXPECT_FALSE(session->ClassifyUrl("k", "u", 0, true, false, nullptr, full, nullptr));
    EXPECT_FALSE(full) << "left as it was";
}

TEST_F(SessionUrl, BackOffWindowSendsNothing)
{
    // The setting switches the back-off on for the session, and the backoff value is what the
    // centre sends with its op results.
    centre.setFixture({{"x_settings", "X-Backoff-Enabled: 1\r\n"}, {"backoff", 10}});
    CPtr<CSession> session = Session();
    session->Authenticate(); // two op results: two values
    bool full = true;
    // Two values from Authenticate and one from each of these three calls make five, after which
    // the window is open.
    for (int i = 0; i < 3; ++i)
        session->ClassifyUrl("k", "u", 0, true, false, nullptr, full, nullptr);
    size_t sent = centre.requests().size();
    // One request for Authenticate and three for the classifications.
    EXPECT_EQ(4u, sent);
    try {
        session->ClassifyUrl("k", "u", 0, true, false, nullptr, full, nullptr);
        ADD_FAILURE() << "sent inside the window";
    } catch (const CCommError& e) {
        // The refusal has the same code as a failed connection, so only the text tells them apart.
        EXPECT_EQ(202, e.code);
        EXPECT_STREQ("Back Off Enabled", e.description.c_str());
    }
    EXPECT_EQ(sent, centre.requests().size());

    // Without the centre's back-off setting the timer is not asked.
    centre.setFixture(nlohmann::json::object());
    // A new session is needed because the setting comes with Authenticate, and the emptied fixture
    // no longer sends it.
    CPtr<CSession> plain = Session();
    plain->Authenticate();
    EXPECT_TRUE(plain->ClassifyUrl("k", "u", 0, true, false, nullptr, full, nullptr));
    // The timer is global and still inside its window, so the call above succeeded because this
    // session does not ask it.
    EXPECT_TRUE(g_BackoffTimer.ShouldBackoff());
}

TEST_F(SessionUrl, SyncPointAndDelta)
{
    // Each delta is stored under the point it starts from: p1 leads to p2 with two entries, and p2
    // leads to p3 with none.
    centre.setFixture({{"sync_point", "p1"},
                       {"delta",
                        {{"p1", {{"sync_point", "p2"}, {"entries", nlohmann::json::array({nlohmann::json::array({"a.com", true}),
                                                                          nlohmann::json::array({"b.com", false})})}}},
                         {"p2", {{"sync_point", "p3"}, {"entries", nlohmann::json::array()}}}}}});
    CPtr<CSession> session = Session();
    std::string point;
    session->GetRozIzuCacheSyncPoint(point);
    EXPECT_EQ("p1", point);
    std::deque<CRozIzuCache::CCacheEntry> entries;
    // The point is both input and output: p1 is sent and replaced by p2, ready for the next call.
    session->GetCacheDelta(entries, point);
    EXPECT_EQ("p2", point);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("a.com", entries[0].key);
    EXPECT_TRUE(entries[0].reclassify);
    EXPECT_FALSE(entries[1].reclassify);
    // The two entries from the first call are still in the deque. They are replaced, not added to.
    session->GetCacheDelta(entries, point);
    EXPECT_EQ("p3", point);
    EXPECT_TRUE(entries.empty()) << "no entries empties the output";

    centre.setFixture({{"centres", {{"127.0.0.1", {{"bad_request_id", true}}}}}});
    // A marker entry, since the deque is empty by now and an unwanted clear would otherwise go
    // unseen.
    entries.push_back({"kept", false});
    try {
        session->GetCacheDelta(entries, point);
        ADD_FAILURE() << "a wrong request id was taken";
    } catch (const CGeneralError& e) {
        EXPECT_STREQ("GetRozIzuCacheDelta::reqio exception: -1-Invalid Response format. bad request id",
                     e.description.c_str());
    }
    EXPECT_EQ("p3", point);
    EXPECT_EQ(1u, entries.size()) << "a failure changes neither output";
}

TEST_F(SessionUrl, ManyThreadsClassifyThroughOneSession)
{
    CPtr<CSession> session = Session();
    session->Authenticate();
    constexpr int kThreads = 8;
    constexpr int kKeys = 2000;
    // One list per thread, all created before the threads start, so each thread appends to its own
    // list without a lock.
    std::vector<std::vector<std::string>> answered(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it. The rest is captured by reference,
        // so the threads must be joined before these locals go away.
        threads.emplace_back([&, t] {
            // The keys are dealt out in strides of eight: thread 1 takes k1, k9, k17 and so on,
            // giving each thread 250 keys and no key to two threads.
            for (int k = t; k < kKeys; k += kThreads) {
                std::string key = "k" + std::to_string(k) + ".example";
                bool full = false;
                // An exception that left the thread's function would end the whole process, so it
                // is turned into a test failure here.
                try {
                    CRefCount<CUrlCatParent> record =
                        session->ClassifyUrl(key, "", 0, false, false, nullptr, full, nullptr);
                    if (record && full)
                        answered[static_cast<size_t>(t)].push_back(record->GetKey());
                } catch (const CException& e) {
                    ADD_FAILURE() << key << ": " << e.description.c_str();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The total would reveal a lost answer, and the set one delivered under another request's key.
    // Both must come to 2000.
    std::set<std::string> keys;
    size_t total = 0;
    for (const auto& list : answered) {
        total += list.size();
        keys.insert(list.begin(), list.end());
    }
    EXPECT_EQ(static_cast<size_t>(kKeys), total) << "every answer arrives once";
    EXPECT_EQ(static_cast<size_t>(kKeys), keys.size());
    EXPECT_EQ(eCommStatusUp, session->GetLastCommStatus());
    std::set<int64_t> ids;
    for (const auto& request : centre.requests())
        ids.insert(request["request_id"].get<int64_t>());
    // The 2000 classifications and the one Authenticate make 2001 ids, so a repeated id would
    // lower the count.
    EXPECT_EQ(static_cast<size_t>(kKeys + 1), ids.size()) << "every request has its own id";
}

} // namespace
} // namespace RAVOSDK
