// The routes into the engine's side: malware names, the user's decisions, the verdict cache.
#include "HandlersFixture.h"
#include "ProcessConfigurationCache.h"

#include <Tivor/BLLibrary/ConfigurationCache.h>
#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/Decisions/ActionDecisionManager.h>
#include <Tivor/Decisions/Actions.h>
#include <Tivor/QIVCache/QIVProxy.h>
#include <Tivor/ServiceAPIHandlers/EngineInstances.h>
#include <Tivor/Base/SecretStore.h>
#include <Tivor/Storage/Storage.h>
#include <Tivor/XMLCatalog/XMLCatalogStorage.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <mutex>

namespace Tivor::ServiceAPI::Testing {
namespace {

// An engine whose instances and names the test controls.
struct FakeEngine : EngineInstances {
    // Counts the attempt even when no instance is available, so a test can tell a refused borrow
    // from none at all.
    QIVAPI::QivapiObject* acquire() override
    {
        ++acquired;
        return available ? &object : nullptr;
    }
    // Only the instance that was handed out may come back.
    void release(QIVAPI::QivapiObject* given) override
    {
        EXPECT_EQ(given, &object);
        ++released;
    }
    // Plays the engine's name lookup: id 7 gets a name, id 9 fills the whole buffer without a
    // terminator, and any other id leaves the name empty. It returns the code the test chose,
    // after filling the names.
    uint32_t malwareNames(QIVAPI_CLID, QIVAPI_CLID_INFO_IEXM& query) override
    {
        ++calls;
        asked = query.NumIEXM;
        for (uint32_t i = 0; i < query.NumIEXM; ++i) {
            // Every name must arrive empty, since an id the engine doesn't know is left untouched
            // and would otherwise return leftover bytes as its name.
            EXPECT_EQ(query.IEXM[i].MalwareName[0], '\0');
            if (query.IEXM[i].DetectionId == 7)
                std::strcpy(query.IEXM[i].MalwareName, "HX.Test.Malware");
            if (query.IEXM[i].DetectionId == 9)
                std::memset(query.IEXM[i].MalwareName, 'N', sizeof query.IEXM[i].MalwareName);  // no NUL
        }
        return code;
    }
    QIVAPI::QivapiObject object;
    bool available = true;
    uint32_t code = 0;
    // Atomic, so that the handler may count on another thread while the test reads.
    std::atomic<int> acquired{0}, released{0}, calls{0};
    std::atomic<uint32_t> asked{0};
};

class MalwareNameTest : public HandlersTest {
protected:
    // The engine is set in this hook so that the routes find the fake from the first request on.
    void beforeServerStarts() override { engine = &fake; }

    std::string request(const std::vector<uint32_t>& ids)
    {
        MsgArgMalwarenameRequest args;
        for (uint32_t id : ids)
            args.add_detectionid(id);
        return args.SerializeAsString();
    }

    FakeEngine fake;
};

// Runs a table of requests and checks, for each, how often an instance was borrowed and returned,
// how many entries reached the engine and what the client received.
TEST_F(MalwareNameTest, NamesComeFromOneBorrowedInstanceWhateverTheOutcome)
{
    hx::test::LogCapture qivapiLog("qivapi");
    struct Row {
        const char* name;
        std::vector<uint32_t> ids;
        bool available;
        uint32_t code;
        std::string error;           // empty: a result
        uint32_t asked;              // entries handed to the engine
        std::vector<std::pair<uint32_t, std::string>> items;
    };
    // 5000 ids, more than one request takes: the first is 7 and the rest run from 1001 to 5999.
    std::vector<uint32_t> many(5000);
    for (uint32_t i = 0; i < many.size(); ++i)
        many[i] = i == 0 ? 7 : 1000 + i;
    // Id 9 must come back as exactly 65 characters, the full buffer, which shows that reading
    // stops at its end though there is no terminator. The oversized request has no expected items,
    // so only their number is checked.
    const std::vector<Row> rows = {
        {"known and unknown names", {7, 8, 9}, true, 0, "", 3,
         {{7, "HX.Test.Malware"}, {8, ""}, {9, std::string(65, 'N')}}},
        {"no identifiers: the engine is still asked", {}, true, 0, "", 0, {}},
        {"a failing engine call", {7}, true, 0xD000000B, "Qivapi request failed.", 1, {}},
        {"no instance", {7}, false, 0, "Cannot acquire Qivapi instance.", 0, {}},
        {"more than one request holds", many, true, 0, "", 4096, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake.available = row.available;
        fake.code = row.code;
        // The counters start from zero for each row, as the fake is shared by the whole table.
        fake.acquired = fake.released = fake.calls = 0;
        fake.asked = 0;
        const ServiceAPIResponse response = ask("Qivapi", "getMalwareName", request(row.ids));
        EXPECT_EQ(fake.acquired, 1);
        // A borrowed instance is returned once, also when the engine call fails; when none was
        // borrowed, nothing may be returned.
        EXPECT_EQ(fake.released, row.available ? 1 : 0);
        EXPECT_EQ(fake.calls, row.available ? 1 : 0);
        EXPECT_EQ(fake.asked, row.asked);
        if (!row.error.empty()) {
            EXPECT_EQ(response.error(), row.error);
            EXPECT_FALSE(response.has_result());
            continue;
        }
        MalwareInfo info;
        ASSERT_TRUE(info.ParseFromString(response.result()));
        // Each entry handed to the engine gives one item, named or not; the oversized request
        // therefore answers 4096 items.
        ASSERT_EQ(static_cast<uint32_t>(info.items_size()), row.asked);
        for (size_t i = 0; i < row.items.size(); ++i) {
            EXPECT_EQ(info.items(static_cast<int>(i)).detectionid(), row.items[i].first);
            EXPECT_EQ(info.items(static_cast<int>(i)).malwarename(), row.items[i].second);
        }
    }
    // 5000 ids less the 4096 that fit leaves 904.
    EXPECT_TRUE(qivapiLog.contains("INFO Skipping 904 items , because it is more then allows one request"));
    // One line per request, including those that fail.
    EXPECT_EQ(qivapiLog.count("INFO Qivapi Malware name request."), rows.size());
}

// Keeps each resumed decision so a test can compare the id and the action text with what was sent.
struct RecordingResume : IDecisionResume {
    void processPostponedSample(uint32_t eventId, const std::string& actionId) override
    {
        // The call may arrive on a server thread, so the list is guarded.
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(eventId, actionId);
    }
    std::mutex mutex;
    std::vector<std::pair<uint32_t, std::string>> calls;
};

// Sends the same user answer to a recording object and then to a real decision manager, and checks
// that the client hears success in both cases.
TEST_F(HandlersTest, UserDecisionsResumeTheWaitingDecision)
{
    hx::test::LogCapture adm("ADM");
    const std::string answer = hx::test::fromHex("082a12074558434c554445");  // 42, "EXCLUDE"
    RecordingResume fake;
    // The target is a plain pointer to a local object, so it is set just for the request and
    // cleared right after.
    resume.target = &fake;
    ServiceAPIResponse response = ask("ActionDecisionManager", "askUserResponse", answer);
    resume.target = nullptr;
    EXPECT_FALSE(response.has_error());
    EXPECT_FALSE(response.has_result());
    EXPECT_EQ(fake.calls, (std::vector<std::pair<uint32_t, std::string>>{{42, "EXCLUDE"}}));
    EXPECT_TRUE(adm.contains("INFO ADM resume sample processing request..."));

    // The service's own decision manager, which holds no suspended decision: the client
    // still hears success.
    struct DecisionManagerResume : IDecisionResume {
        void processPostponedSample(uint32_t eventId, const std::string& actionId) override
        {
            decisions.processPostponedSample(static_cast<int>(eventId), actionId);
        }
        // The order of these three members matters: members are built as declared, and the
        // catalogs need the storage, as the decisions need the catalogs.
        Storage storage{SecretStore::instance()};
        XMLCatalog::XMLCatalogStorage catalogs{storage};
        ActionDecisionManager decisions{catalogs,
                                        Tivor::BLLibrary::Testing::processConfigurationCache(),
                                        ActionNeighbours{Configuration::ConfigurationManager::instance(), nullptr, nullptr, {}}};
    } own;
    resume.target = &own;
    response = ask("ActionDecisionManager", "askUserResponse", answer);
    resume.target = nullptr;
    EXPECT_FALSE(response.has_error());
    EXPECT_FALSE(response.has_result());
    // The manager knows no decision 42 and says so only in the log.
    EXPECT_TRUE(adm.contains("ERROR Invalid context received 42"));

    // The message stops after the id, without the action text, and is refused with an error.
    EXPECT_EQ(ask("ActionDecisionManager", "askUserResponse", hx::test::fromHex("082a")).error(),
              "internal error, failed to get response msg.");
}

// Follows the cache from not started, through twelve entries, to cleared, and checks both routes
// at each stage.
TEST_F(HandlersTest, CacheRoutesGoThroughTheVerdictCacheWorker)
{
    // Not started: nothing to clear, and a dump that cannot be encoded.
    ServiceAPIResponse response = ask("Cache", "dumpCache");
    EXPECT_EQ(response.error(), "failed to serialize result");
    EXPECT_EQ(response.result(), "");
    response = ask("Cache", "clearCache");
    // Field 1 is the number of cleared entries, here 0, and it is sent even when zero.
    EXPECT_EQ(response.result(), bytesOf({0x08, 0x00}));

    verdictCache->initialize();
    hx::test::TempDir files;
    std::map<std::string, metadata> expected;
    // The different divisors make the flags vary independently. For i = 6 the entry is incomplete,
    // has a TTL and type 1, is not stored, and has the action 2, md5 "md5-6" and file id 46.
    for (int i = 0; i < 12; ++i) {
        const std::string path = files / ("f" + std::to_string(i));
        hx::test::writeFile(path, std::string(static_cast<std::size_t>(i + 1), 'x'));
        metadata m;
        m.incomplete = i % 2 == 0;
        m.hasTTL = i % 3 == 0;
        m.type = i % 3 == 0 ? 1 : 0;
        m.code = 100U + static_cast<uint32_t>(i);
        m.category = 100;
        m.detectionType = 108U + static_cast<uint32_t>(i);
        m.recomendedAction = static_cast<uint32_t>(i % 4);
        m.malwareId = 7000U + static_cast<uint32_t>(i);
        m.ruvelaAnalyzed = i % 2 == 1;
        m.isStored = i % 5 == 0;
        // Entries 0, 4 and 8 have an empty md5 and file id -1, to check that such values survive
        // the dump.
        m.md5 = i % 4 == 0 ? "" : "md5-" + std::to_string(i);
        m.fileId = i % 4 == 0 ? -1 : 40 + i;
        m.sigsVersion = 9000U + static_cast<uint64_t>(i);
        ASSERT_TRUE(verdictCache->insert(path.c_str(), m.type, m));
        // Stored after the insert, so the comparison uses the record as it is once insert has
        // returned, including the times and size that the test doesn't set.
        expected[path] = m;
    }
    struct stat status {};
    // All files lie directly in this directory, so its device number is the expected volume id for
    // each of them.
    ASSERT_EQ(::stat(files.path().c_str(), &status), 0);

    response = ask("Cache", "dumpCache");
    EXPECT_EQ(response.error(), "");
    MsgArgsQivProxyContent content;
    ASSERT_TRUE(content.ParseFromString(response.result()));
    EXPECT_EQ(content.sequencenumber(), 1);
    ASSERT_EQ(content.items_size(), 12);
    for (const auto& item : content.items()) {
        // Items are matched by file name, so the test doesn't depend on the order of the dump.
        ASSERT_EQ(expected.count(item.filename()), 1u) << item.filename();
        const metadata& m = expected.at(item.filename());
        EXPECT_EQ(item.type(), m.type);
        EXPECT_EQ(static_cast<dev_t>(item.volumeid()), status.st_dev);
        EXPECT_EQ(item.mtime(), m.mtime);
        EXPECT_EQ(item.fsize(), m.fsize);
        EXPECT_EQ(item.ttl(), m.ttl);
        EXPECT_EQ(item.creationtime(), m.creationTime);
        EXPECT_EQ(item.updatetime(), m.updateTime);
        EXPECT_EQ(item.hasttl(), m.hasTTL);
        EXPECT_EQ(item.incomplete(), m.incomplete);
        // Presence is checked apart from the value, because a missing field would read as an empty
        // string and pass the comparison.
        EXPECT_TRUE(item.has_md5());
        EXPECT_EQ(item.md5(), m.md5);
        EXPECT_TRUE(item.has_fileid());
        EXPECT_EQ(item.fileid(), m.fileId);
        EXPECT_EQ(item.sigsversion(), m.sigsVersion);
        const auto& info = item.detinfo();
        EXPECT_EQ(info.code(), m.code);
        EXPECT_EQ(info.category(), m.category);
        EXPECT_EQ(info.detectiontype(), m.detectionType);
        EXPECT_EQ(info.recomendedaction(), m.recomendedAction);
        EXPECT_EQ(info.malwareid(), m.malwareId);
        EXPECT_EQ(info.ruvelaanalyzed(), m.ruvelaAnalyzed);
        EXPECT_EQ(info.isstored(), m.isStored);
    }

    response = ask("Cache", "clearCache");
    // 0x0c is 12, the number of entries inserted above.
    EXPECT_EQ(response.result(), bytesOf({0x08, 0x0c}));
    response = ask("Cache", "dumpCache");
    // Field 2 still holds 1, the same sequence number as in the dump of the full cache.
    EXPECT_EQ(response.result(), bytesOf({0x10, 0x01})) << "the sequence number and no items";
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
