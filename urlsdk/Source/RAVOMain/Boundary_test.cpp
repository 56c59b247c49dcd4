// The exported entries in process, over the core: failure values, the
// calling thread's error record and who owns what is handed out.

#include "Exports.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using namespace RAVOSDK;

namespace {

struct Record {
    int32_t type;
    int32_t code;
    std::string description;
};

Record record()
{
    char* description = CSDKException_GetErrorDescription();
    Record r{CSDKException_GetType(), CSDKException_GetErrorCode(), csdkstring_getstring(description)};
    EXPECT_EQ(csdkstring_close(description), 0);
    return r;
}

std::string take(char* text)
{
    std::string out = text ? text : "<null>";
    csdkstring_close(text);
    return out;
}

template <class F>
void onFreshThread(F&& body)
{
    std::thread thread([&] {
        body();
        CSDKThread_Detach();
    });
    thread.join();
}

class BoundaryTest : public ::testing::Test {
protected:
    std::string connection() const
    {
        return "ServerAddress=127.0.0.1;Port=9;BackgroundConnection=0;TempDir=" + folder.path();
    }
    hx::test::TempDir folder;
};

} // namespace

TEST(Boundary, CloseEntriesAcceptNull)
{
    EXPECT_EQ(CSDKMain_Close(nullptr), 0);
    EXPECT_EQ(CSDKUrlCat_Close(nullptr), 0);
    EXPECT_EQ(csdkstring_close(nullptr), 0);
    EXPECT_EQ(CSDKUrlCatList_Close(nullptr), 0);
    EXPECT_EQ(CSDKAsyncContext_Close(nullptr), 0);
    EXPECT_EQ(CSDKMessage_Close(nullptr), 0);
    EXPECT_EQ(CSDKEnvelope_Close(nullptr), 0);
    EXPECT_EQ(CSDKRecipients_Close(nullptr), 0);
    EXPECT_EQ(CSDKStream_Close(nullptr), 0);
    EXPECT_EQ(CSDKClass_Close(nullptr), 0);
    EXPECT_EQ(CSDKSenderID_Close(nullptr), 0);
    EXPECT_EQ(CSDKAVScanResult_Close(nullptr), 0);
    EXPECT_EQ(CSDKAVScanResultList_Close(nullptr), 0);
    EXPECT_EQ(CSDKSignature_Close(nullptr), 0);
}

TEST(Boundary, FreshThreadReadsAnEmptyRecord)
{
    onFreshThread([] {
        Record r = record();
        EXPECT_EQ(r.type, 0);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.description, "");
    });
}

TEST_F(BoundaryTest, FailureSurvivesLaterSuccess)
{
    onFreshThread([&] {
        EXPECT_EQ(CSDKMain_Create("LicenseKey=k"), nullptr);
        CMain* main = CSDKMain_Create(connection().c_str());
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(take(CSDKMain_GetVersion(main)), "Brevant-Version-RAVOSDK=8.02.0001.4");
        EXPECT_EQ(CSDKMain_Close(main), 0);
        Record r = record();
        EXPECT_EQ(r.type, 1);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.description, "ServerAddress not specified or invalid");
    });
}

TEST(Boundary, EachThreadReadsItsOwnRecord)
{
    Record first{};
    Record second{};
    std::thread a([&] {
        SetErrorParams(3, 201, ravostring("comm"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first = record();
        CSDKThread_Detach();
    });
    std::thread b([&] {
        SetErrorParams(2, 1, ravostring("logic"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        second = record();
        CSDKThread_Detach();
    });
    a.join();
    b.join();
    EXPECT_EQ(first.type, 3);
    EXPECT_EQ(first.code, 201);
    EXPECT_EQ(first.description, "comm");
    EXPECT_EQ(second.type, 2);
    EXPECT_EQ(second.description, "logic");
}

// The host's worker threads call in and end without detaching; each takes its record with it,
// which the sanitizer build's leak check at exit holds the process to.
TEST(Boundary, AThreadEndingWithoutDetachTakesItsRecordWithIt)
{
    for (int i = 0; i < 3; ++i)
        std::thread([] { SetErrorParams(3, 201, ravostring("a description longer than any short string")); }).join();
    onFreshThread([] { EXPECT_EQ(record().type, 0); });
}

TEST(Boundary, AttachAndDetach)
{
    onFreshThread([] {
        EXPECT_EQ(CSDKThread_Detach(), 0);
        EXPECT_EQ(CSDKThread_Attach(), 0);
        EXPECT_EQ(CSDKThread_Attach(), 0);
        SetErrorParams(4, 7, ravostring("auth"));
        EXPECT_EQ(CSDKThread_Detach(), 0);
        // Detach dropped the failure: a read starts a new empty record.
        EXPECT_EQ(record().type, 0);
    });
}

TEST(Boundary, AtomicCounters)
{
    int64_t counter = 0x7FFFFFFF;
    EXPECT_EQ(RAVOAtomicIncrement(&counter), 0x80000000LL);
    EXPECT_EQ(RAVOAtomicDecrement(&counter), 0x7FFFFFFFLL);
    EXPECT_EQ(counter, 0x7FFFFFFFLL);
}

TEST_F(BoundaryTest, MainEntriesWithoutACentre)
{
    onFreshThread([&] {
        CMain* main = CSDKMain_Create(connection().c_str());
        ASSERT_NE(main, nullptr);
        CSDKMain_SetBackgroundConnectionStatus(main, 0);
        const std::string missing = folder.path() + "/missing/cache";

        struct Case {
            const char* entry;
            std::function<int64_t()> call;
            int64_t failure;
            int32_t type;
            int32_t code;
        } cases[] = {
            // The first classification spends the one foreground session creation
            // the broker allows, which fails at the closed port; later entries
            // find no session and no permit.
            {"ClassifyUrl", [&] { return int64_t(CSDKMain_ClassifyUrl(main, "http://a/") != nullptr); }, 0, 3, 202},
            {"CustomClassifyUrl", [&] { return int64_t(CSDKMain_CustomClassifyUrl(main, "a") != nullptr); }, 0, 3, 201},
            {"UrlFoundInCustomCat", [&] { return int64_t(CSDKMain_UrlFoundInCustomCat(main, "a", 3)); }, -1, 3, 201},
            // The cache file entries work without a centre; a folder that is not there fails them.
            {"LoadRozIzuCache", [&] { return int64_t(CSDKMain_LoadRozIzuCache(main, missing.c_str())); }, -1, 1, 1},
            {"SaveRozIzuCache", [&] { return int64_t(CSDKMain_SaveRozIzuCache(main, missing.c_str())); }, -1, 1, 1},
            {"SaveRozIzuCachePreloadedFormat",
             [&] { return int64_t(CSDKMain_SaveRozIzuCachePreloadedFormat(main, missing.c_str(), 1)); }, -1, 1, 1},
            {"GetRozIzuCatList", [&] { return int64_t(CSDKMain_GetRozIzuCatList(main) != nullptr); }, 0, 3, 201},
            {"GetRozIzuCustomCatList", [&] { return int64_t(CSDKMain_GetRozIzuCustomCatList(main) != nullptr); }, 0,
             3, 201},
            {"GetRozIzuLocalCustomCatList",
             [&] { return int64_t(CSDKMain_GetRozIzuLocalCustomCatList(main) != nullptr); }, 0, 3, 201},
            {"ValidateLocalCustomCategories",
             [&] { return int64_t(CSDKMain_ValidateLocalCustomCategories(main, "u", "d") != nullptr); }, 0, 3, 201},
            {"Authenticate", [&] { return int64_t(CSDKMain_Authenticate(main)); }, -1, 3, 201},
            {"AuthenticateEx",
             [&] {
                 char* one = nullptr;
                 char* two = nullptr;
                 int32_t value = 0;
                 return int64_t(CSDKMain_AuthenticateEx(main, "t", &one, &two, &value));
             },
             -1, 3, 201},
            {"GetServices", [&] { return int64_t(CSDKMain_GetServices(main)); }, -1, 3, 201},
            {"GetCounterInt",
             [&] {
                 int32_t value = 5;
                 return int64_t(CSDKMain_GetCounterInt(main, "RozIzuCacheSize", &value));
             },
             0, 3, 201},
            {"ClassifyMessage", [&] { return int64_t(CSDKMain_ClassifyMessage(main, nullptr, 1) != nullptr); }, 0, 2,
             1},
            {"GetAVSdkVersion", [&] { return int64_t(CSDKMain_GetAVSdkVersion(main) != nullptr); }, 0, 2, 1},
        };
        for (const Case& c : cases) {
            SetErrorParams(0, 0, ravostring(""));
            EXPECT_EQ(c.call(), c.failure) << c.entry;
            Record r = record();
            EXPECT_EQ(r.type, c.type) << c.entry;
            EXPECT_EQ(r.code, c.code) << c.entry;
        }

        // Status entries turn the missing centre into statuses, not failures.
        EXPECT_EQ(CSDKMain_GetCommStatus(main), 2);
        EXPECT_EQ(CSDKMain_GetLastCommStatus(main), 1);
        int32_t status = 0;
        EXPECT_EQ(take(CSDKMain_GetLastCommStatusWithDesc(main, &status)), "");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(main->GetStatsCollector().StatusRequests(), 2);
        EXPECT_EQ(main->GetStatsCollector().StatusErrors(), 1);
        EXPECT_EQ(take(CSDKMain_GetExSettings(main)), "");

        // The statistics handle is the main handle and holds no reference.
        CMain* stats = CSDKMain_GetRozIzuStats(main);
        EXPECT_EQ(stats, main);
        EXPECT_EQ(CSDKRozIzuStats_GetCacheSize(stats), 0);
        EXPECT_EQ(CSDKRozIzuStats_Close(stats), 0);

        EXPECT_EQ(CSDKMain_ReportMessage(main, "m"), 0);
        EXPECT_EQ(CSDKMain_UpdateAVDefFile(main), 0);
        EXPECT_EQ(CSDKMain_Close(main), 0);
    });
}

TEST_F(BoundaryTest, AsyncClassificationReportsThroughTheContext)
{
    onFreshThread([&] {
        CMain* main = CSDKMain_Create(connection().c_str());
        ASSERT_NE(main, nullptr);
        CAsyncContext* context = CSDKAsyncContext_CreateAsyncContext();
        struct Seen {
            int finished = 0;
            int errors = 0;
            int32_t code = 0;
        } seen;
        CSDKAsyncContext_SetData(context, &seen);
        CSDKAsyncContext_SetOnFinishCallback(context, [](void* data) { ++static_cast<Seen*>(data)->finished; });
        CSDKAsyncContext_SetOnErrorCallback(context, [](void* data, int32_t code, const char*) {
            ++static_cast<Seen*>(data)->errors;
            static_cast<Seen*>(data)->code = code;
        });
        SetErrorParams(5, 5, ravostring("before"));
        EXPECT_EQ(CSDKMain_ClassifyUrlAsync(main, "http://a/", context), nullptr);
        EXPECT_EQ(CSDKMain_ClassifyUrlEx(main, "http://a/", "x", "y", context), nullptr);
        EXPECT_EQ(seen.errors, 2);
        EXPECT_EQ(seen.finished, 0);
        EXPECT_EQ(seen.code, 201);
        EXPECT_EQ(record().type, 5);
        EXPECT_EQ(CSDKAsyncContext_GetUrlCat(context), nullptr);
        EXPECT_EQ(CSDKAsyncContext_GetClass(context), nullptr);
        EXPECT_EQ(CSDKAsyncContext_Close(context), 0);
        CSDKMain_Close(main);
    });
}

TEST(Boundary, ResultsAndListsHandOutOwnedCopies)
{
    CPtr<CUrlCat> result = MakeObject<CUrlCat>();
    CRefCount<CUrlCatInternal> record = new CUrlCatChild("key", std::vector<uint16_t>{3, 7}.data(), 2);
    result->Create(record, nullptr, false, true, true);
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    EXPECT_EQ(CSDKUrlCat_GetCategories(result.get(), &ids, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ids[1], 7);
    EXPECT_EQ(CSDKUrlCat_ContainsCategory(result.get(), 7), 1);
    EXPECT_EQ(CSDKUrlCat_ContainsCategory(result.get(), 8), 0);
    EXPECT_EQ(take(CSDKUrlCat_GetCacheKey(result.get())), "key");
    EXPECT_EQ(take(CSDKUrlCat_GetHost(result.get(), 1)), "");

    CPtr<CUrlCatList> list = MakeObject<CUrlCatList>();
    list->Add(0, {5, "five", "the fifth"});
    EXPECT_EQ(CSDKUrlCatList_GetCount(list.get()), 1u);
    int32_t id = 0;
    char* name = nullptr;
    char* description = nullptr;
    EXPECT_EQ(CSDKUrlCatList_GetAt(list.get(), 0, &id, &name, &description), 0);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(take(name), "five");
    EXPECT_EQ(take(description), "the fifth");
    name = description = nullptr;
    EXPECT_EQ(CSDKUrlCatList_GetAt(list.get(), 1, &id, &name, &description), -1);
    EXPECT_EQ(CSDKUrlCatList_Get(list.get(), 6, &name, &description), -1);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(CSDKUrlCatList_Get(list.get(), 5, &name, &description), 0);
    take(name);
    take(description);

    // The caller's reference is its own: closing it leaves the holder's.
    CUrlCat* handed = CPtr<CUrlCat>(result).Detach();
    EXPECT_EQ(CSDKUrlCat_Close(handed), 0);
    EXPECT_EQ(static_cast<CObject<CUrlCat>*>(result.get())->GetCount(), 1);
}

TEST(Boundary, MessageObjects)
{
    CMessage* message = CPtr<CMessage>(MakeObject<CMessage>()).Detach();
    CEnvelope* envelope = CSDKMessage_GetEnvelope(message);
    EXPECT_EQ(CSDKEnvelope_SetMailfrom(envelope, "a@b"), 0);
    EXPECT_EQ(take(CSDKEnvelope_GetMailfrom(envelope)), "a@b");
    CRecipients* recipients = CSDKEnvelope_GetRecipients(envelope);
    EXPECT_EQ(CSDKRecipients_Add(recipients, "c@d"), 0);
    EXPECT_EQ(CSDKRecipients_GetCount(recipients), 1);
    CHostStream* stream = CSDKStream_Create();
    EXPECT_EQ(CSDKStream_SetContext(stream, stream), 0);
    EXPECT_EQ(CSDKMessage_SetStream(message, stream), 0);
    // Every handle carries its own reference; closing in any order is safe.
    EXPECT_EQ(CSDKMessage_Close(message), 0);
    EXPECT_EQ(CSDKStream_Close(stream), 0);
    EXPECT_EQ(CSDKRecipients_GetCount(recipients), 1);
    EXPECT_EQ(CSDKRecipients_Close(recipients), 0);
    EXPECT_EQ(CSDKEnvelope_Close(envelope), 0);

    onFreshThread([] {
        CPtr<CClassResult> result = MakeObject<CClassResult>();
        EXPECT_EQ(CSDKClass_GetAVScanResultList(result.get()), nullptr);
        Record r = record();
        EXPECT_EQ(r.type, 1);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.description, "Failed to get AV scan results");
    });
}

// The entries the tests above leave out, each called once: the failure value
// of a feature this build lacks, or the value of a plain accessor.
TEST_F(BoundaryTest, RemainingMainEntries)
{
    onFreshThread([&] {
        CMain* main = CSDKMain_Create(connection().c_str());
        ASSERT_NE(main, nullptr);
        CSDKMain_SetGetHostByNameCallBack(main, drx::DRXBuiltinGetHostByName);
        CSDKMain_SetLogCallBack(main, nullptr);
        CSDKMain_AddMib(main, nullptr);
        for (auto counter : {CSDKRozIzuStats_GetTotalClassifyUrlRequests,
                             CSDKRozIzuStats_GetTotalClassifyUrlCenterRequests,
                             CSDKRozIzuStats_GetCenterRequestsQueueSize, CSDKRozIzuStats_GetCacheTotalHits,
                             CSDKRozIzuStats_GetCacheTotalMisses})
            EXPECT_EQ(counter(main), 0);

        CMessage* message = CSDKMain_CreateMessage(main);
        ASSERT_NE(message, nullptr);
        CPtr<CClassResult> result = MakeObject<CClassResult>();
        CHostStream* stream = CSDKStream_Create();
        char* in1 = const_cast<char*>("kept by the caller");
        char* in2 = nullptr;

        struct Case {
            const char* entry;
            std::function<bool()> failed; // true when the entry returned its failure value
        } failures[] = {
            {"ClassifyMessageAsync", [&] { return !CSDKMain_ClassifyMessageAsync(main, message, 0, nullptr); }},
            {"ClassifyMessageEx",
             [&] { return !CSDKMain_ClassifyMessageEx(main, message, "a", 1, "b", 2, nullptr); }},
            {"ParseMessage", [&] { return !CSDKMain_ParseMessage(main, message); }},
            {"AddToCache", [&] { return CSDKMain_AddToCache(main, result.get()) == -1; }},
            {"GetRulesList", [&] { return !CSDKMain_GetRulesList(main); }},
            {"GetVXRulesDefinitionList", [&] { return !CSDKMain_GetVXRulesDefinitionList(main); }},
            {"GetVXRuleDefinition", [&] { return !CSDKMain_GetVXRuleDefinition(main, "r"); }},
            {"ValidateCustomRules", [&] { return !CSDKMain_ValidateCustomRules(main, "r"); }},
            {"ClassifyIP", [&] { return !CSDKMain_ClassifyIP(main, "1.2.3.4"); }},
            {"ClassifyIPEx", [&] { return !CSDKMain_ClassifyIPEx(main, "1.2.3.4", "b", "c"); }},
            {"ReportIP", [&] { return CSDKMain_ReportIP(main, "1.2.3.4") == -1; }},
            {"GetIpRepCacheDelta", [&] { return CSDKMain_GetIpRepCacheDelta(main, &in1, &in2) == -1; }},
            {"ClassifyObject", [&] { return !CSDKMain_ClassifyObject(main, stream, "n"); }},
            {"GetAVScanEngineVersion", [&] { return !CSDKMain_GetAVScanEngineVersion(main); }},
            {"GetAVDefFileVersion", [&] { return !CSDKMain_GetAVDefFileVersion(main, 1); }},
        };
        for (const Case& c : failures) {
            SetErrorParams(0, 0, ravostring(""));
            EXPECT_TRUE(c.failed()) << c.entry;
            EXPECT_EQ(record().type, 2) << c.entry;
        }
        EXPECT_STREQ(in1, "kept by the caller");

        SetErrorParams(0, 0, ravostring(""));
        CSDKMain_SynchronizePatterns(main);
        CSDKMain_SendOutboundSample(main, message, result.get());
        CSDKMain_ReportStatisticCounters(main);
        CSDKMain_ReportFP(main, message, 1);
        CSDKMain_ReportFN(main, message, 1);
        CSDKMain_SaveCache(main, "/x");
        CSDKMain_LoadCache(main, "/x");
        CSDKMain_ClearCache(main);
        EXPECT_EQ(CSDKMain_Log2Center(main, "x"), 0);
        EXPECT_EQ(record().type, 0);

        CSDKStream_Close(stream);
        CSDKMessage_Close(message);
        CSDKMain_Close(main);
    });
}

TEST(Boundary, RemainingObjectEntries)
{
    CPtr<CUrlCat> cat = MakeObject<CUrlCat>();
    CUrlCat* c = cat.get();
    EXPECT_EQ(CSDKUrlCat_GetFlags(c), 0u);
    EXPECT_EQ(CSDKUrlCat_GetUrlCatFlags(c), 0u);
    for (auto truth : {CSDKUrlCat_IsParent, CSDKUrlCat_IsParentWithChilds, CSDKUrlCat_HaveChilds, CSDKUrlCat_HaveRules,
                       CSDKUrlCat_GetPort, CSDKUrlCat_IsIP, CSDKUrlCat_GetHostTokens, CSDKUrlCat_GetTLDTokens,
                       CSDKUrlCat_HasWWWPrefix, CSDKUrlCat_IsDefaultTld})
        EXPECT_EQ(truth(c), 0);
    for (auto text : {CSDKUrlCat_GetScheme, CSDKUrlCat_GetUserName, CSDKUrlCat_GetUserPwd, CSDKUrlCat_GetQueryString,
                      CSDKUrlCat_GetAnchor, CSDKUrlCat_GetSubDomain, CSDKUrlCat_GetFLD, CSDKUrlCat_GetKey})
        EXPECT_EQ(take(text(c)), "");
    EXPECT_EQ(take(CSDKUrlCat_GetUrl(c, 1)), "");
    EXPECT_EQ(take(CSDKUrlCat_GetPath(c, 0)), "");
    EXPECT_EQ(take(CSDKUrlCat_GetKeyPath("h:81/p/q")), "/p/q");
    EXPECT_EQ(take(CSDKUrlCat_GetKeySubDomain(1, "l1.l2.l3.l4/x")), "l1.l2");
    EXPECT_EQ(CSDKUrlCat_GetKeyPort("example.com:8080/a/b"), 8080);
    EXPECT_EQ(take(CSDKUrlCat_GetKeyPath(nullptr)), "");

    CPtr<CMessage> message = MakeObject<CMessage>();
    CSDKMessage_SetSenderID(message.get(), "sender");
    EXPECT_EQ(message->m_sSenderID, "sender");
    CEnvelope* envelope = CSDKMessage_GetEnvelope(message.get());
    EXPECT_EQ(CSDKEnvelope_SetSenderIP(envelope, "10.0.0.1"), 0);
    EXPECT_EQ(take(CSDKEnvelope_GetSenderIP(envelope)), "10.0.0.1");
    CSDKEnvelope_Close(envelope);

    CPtr<CHostStream> stream = MakeObject<CHostStream>();
    int marker = 0;
    EXPECT_EQ(CSDKStream_SetSeekCallback(stream.get(), &marker), 0);
    EXPECT_EQ(CSDKStream_SetGetSizeCallback(stream.get(), &marker), 0);
    EXPECT_EQ(CSDKStream_SetReadCallback(stream.get(), &marker), 0);
    EXPECT_EQ(stream->m_pRead, &marker);

    CPtr<CClassResult> result = MakeObject<CClassResult>();
    for (int i = 0; i < 9; ++i)
        result->m_nValues[i] = 10 + i;
    result->m_sSignature = "sig";
    result->m_senderID = MakeObject<CSenderID>();
    result->m_senderID->m_sSenderID = "id";
    result->m_senderID->m_nTimer = 1LL << 40;
    int expected = 10;
    for (auto value : {CSDKClass_GetClass, CSDKClass_GetClassCustom, CSDKClass_GetScore, CSDKClass_GetScoreCustom,
                       CSDKClass_GetLevel, CSDKClass_GetTtd, CSDKClass_GetMaliciousCategory,
                       CSDKClass_GetVirusThreatLevel, CSDKClass_GetFlags})
        EXPECT_EQ(value(result.get()), expected++);
    EXPECT_EQ(take(CSDKClass_GetRules(result.get())), "");
    EXPECT_EQ(take(CSDKClass_GetRefId(result.get())), "");
    EXPECT_EQ(take(CSDKClass_GetSignature(result.get(), "velk-internal")), "sig");
    EXPECT_EQ(take(CSDKClass_GetSignature(result.get(), "other")), "");
    EXPECT_EQ(CSDKClass_GetPhishingThreatLevel(result.get()), 0);

    CSenderID* sender = CSDKClass_GetSenderID(result.get());
    ASSERT_EQ(sender, result->m_senderID.get());
    for (auto total : {CSDKSenderID_GetTotalSpam, CSDKSenderID_GetTotalMessages, CSDKSenderID_GetTotalSuspected,
                       CSDKSenderID_GetTotalBulk, CSDKSenderID_GetTotalConfirmed, CSDKSenderID_GetTotalVirus,
                       CSDKSenderID_GetTotalRecipients, CSDKSenderID_GetThreshold})
        EXPECT_EQ(total(sender), 0);
    EXPECT_STREQ(CSDKSenderID_GetSenderID(sender), "id");
    EXPECT_EQ(CSDKSenderID_GetTimer(sender), 1LL << 40);
    EXPECT_EQ(CSDKSenderID_Close(sender), 0);

    result->m_avResults = MakeObject<CAVScanResultList>();
    CPtr<CAVScanResult> found = MakeObject<CAVScanResult>();
    found->m_nResult = 1;
    found->m_sName = "EICAR";
    result->m_avResults->m_results.push_back(found);
    CAVScanResultList* list = CSDKClass_GetAVScanResultList(result.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(CSDKAVScanResultList_GetCount(list), 1);
    EXPECT_EQ(CSDKAVScanResultList_GetAt(list, 1), nullptr);
    CAVScanResult* item = CSDKAVScanResultList_GetAt(list, 0);
    EXPECT_EQ(CSDKAVScanResult_GetResult(item), 1);
    EXPECT_EQ(CSDKAVScanResult_GetDetectionAccuracy(item), 0);
    EXPECT_EQ(CSDKAVScanResult_GetDetectionType(item), 0);
    EXPECT_EQ(take(CSDKAVScanResult_GetDetectionName(item)), "EICAR");
    EXPECT_EQ(CSDKAVScanResult_Close(item), 0);
    EXPECT_EQ(CSDKAVScanResultList_Close(list), 0);
    EXPECT_EQ(static_cast<CObject<CAVScanResult>*>(found.get())->GetCount(), 2);

    CPtr<CSignature> signature = MakeObject<CSignature>();
    signature->m_sSignature = "s";
    EXPECT_EQ(take(CSDKSignature_GetSignature(signature.get())), "s");
}
