// The extended detection-name query against the cloud peer: real libcurl through the
// communication library, the real crypto module with the test's key, the analysis-system
// double unpacking the deciphered answer ("@zetas member ... content=").
#include "LoadedQivapi.h"

#include "CloudAnswer.h"
#include "CloudPeer.h"
#include "HexBytes.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Tivor::QivapiTest {
namespace {

constexpr char kPath[] = "/RodeREVE/ServletIExt";

class ExtendedQueryTest : public LoadedQivapiTest {
protected:
    void SetUp() override
    {
        LoadedQivapiTest::SetUp();
        clearProxyEnvironment();
        peer = std::make_unique<engine_test::CloudPeer>();
        writeTestSecrets(dataDir);
        writeFile(iniPath, std::string("[QIVAPI]\n\tmuid=") + kTestMachineId + "\niexm_url=" + peer->url(kPath) + "\n");
        clid = loadCloudInstance();
        ASSERT_NE(clid, nullptr);
    }
    void TearDown() override
    {
        freeInstance(clid);
        peer.reset();
        LoadedQivapiTest::TearDown();
    }
    // The service answers with this XML, packed for the double and enciphered.
    void answer(const std::string& xml, const std::string& key = kTestBlowfishKey)
    {
        const std::string packed = "@zetas member state=0 path=answer.xml content=" + engine_test::hexOf(xml) + "\n";
        const std::string enciphered = encipherAnswer(packed, dir, key);
        ASSERT_FALSE(enciphered.empty());
        const std::string file = dir + "/answer-" + std::to_string(++answers) + ".bin";
        writeFile(file, enciphered);
        peer->route(kPath, {{"body_file", file}});
    }
    ZETRESULT query(std::vector<QIVAPI_IEXM>& entries)
    {
        QIVAPI_CLID_INFO_IEXM info{static_cast<std::uint32_t>(entries.size()), entries.data()};
        return fn<decltype(&Qivapi_GetConfigClid)>("Qivapi_GetConfigClid")(clid, QIVAPI_CLID_INFO_IEXM_KIND, &info);
    }
    static std::vector<QIVAPI_IEXM> entriesOf(const std::vector<std::uint32_t>& ids)
    {
        std::vector<QIVAPI_IEXM> entries(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            entries[i].DetectionId = ids[i];
        return entries;
    }
    static std::size_t count(const std::string& text, const std::string& part)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    std::unique_ptr<engine_test::CloudPeer> peer;
    QIVAPI_CLID clid = nullptr;
    int answers = 0;
};

TEST_F(ExtendedQueryTest, UnknownIdentifiersAreAskedOnceAndCached)
{
    answer(iexmAnswerXml({{5, "W32/Five"}, {7, "W32/Seven"}}));
    auto entries = entriesOf({0, 5, 5, 7});
    ASSERT_EQ(query(entries), ZET_OK);
    EXPECT_STREQ(entries[0].MalwareName, "Suspicious File");
    EXPECT_STREQ(entries[1].MalwareName, "W32/Five");
    EXPECT_STREQ(entries[2].MalwareName, "W32/Five");
    EXPECT_STREQ(entries[3].MalwareName, "W32/Seven");

    const auto posts = peer->requests(kPath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["method"], "POST");
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><IExtendedQuery><Malware><IDDetection>5"
                            "</IDDetection><QUERYINFO>2</QUERYINFO></Malware><Malware><IDDetection>7</IDDetection>"
                            "<QUERYINFO>2</QUERYINFO></Malware></IExtendedQuery>";
    const std::string body = "--AaB03x\r\nContent-disposition: form-data; name=\"solicitudXML\"\r\n\r\n" + xml
        + "\r\n--AaB03x--\r\n";
    EXPECT_EQ(posts[0]["body"], body);
    std::vector<std::string> headers;
    for (const auto& h : posts[0]["headers"]) {
        const std::string name = h[0];
        if (name != "Host")
            headers.push_back(name + ": " + std::string(h[1]));
    }
    const std::vector<std::string> expected = {"Content-Length: " + std::to_string(body.size()),
                                               "User-Agent: Tivor Qivapi",
                                               "Content-Type: multipart/form-data; boundary=AaB03x", "Accept: */*"};
    EXPECT_EQ(headers, expected);

    auto again = entriesOf({5, 7, 0});
    ASSERT_EQ(query(again), ZET_OK);
    EXPECT_STREQ(again[1].MalwareName, "W32/Seven");
    EXPECT_EQ(peer->requests(kPath).size(), 1u);
}

TEST_F(ExtendedQueryTest, ThreeHundredAndOneIdentifiersMakeTwoRequests)
{
    answer(iexmAnswerXml({{1000, "First"}, {1299, "Last of the first"}}));
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 1000; id <= 1300; ++id)
        ids.push_back(id);
    auto entries = entriesOf(ids);
    ASSERT_EQ(query(entries), ZET_OK);
    const auto posts = peer->requests(kPath);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(count(posts[0]["body"], "<Malware>"), 300u);
    EXPECT_EQ(count(posts[1]["body"], "<Malware>"), 1u);
    EXPECT_NE(std::string(posts[1]["body"]).find("<IDDetection>1300</IDDetection>"), std::string::npos);
    EXPECT_STREQ(entries.front().MalwareName, "First");
    EXPECT_STREQ(entries[299].MalwareName, "Last of the first");
    // An identifier the service did not name stays unnamed.
    EXPECT_STREQ(entries.back().MalwareName, "");
}

TEST_F(ExtendedQueryTest, FailedAnswersEndTheCallAndKeepTheNamesFound)
{
    answer(iexmAnswerXml({{5, "W32/Five"}}));
    auto first = entriesOf({5});
    ASSERT_EQ(query(first), ZET_OK);

    peer->route(kPath, nlohmann::json::object());  // 200 with an empty body
    auto empty = entriesOf({5, 8});
    EXPECT_EQ(query(empty), ZET_E_FAIL);
    EXPECT_STREQ(empty[0].MalwareName, "W32/Five");

    answer(iexmAnswerXml({{9, "W32/Nine"}}), kOtherBlowfishKey);
    auto otherKey = entriesOf({5, 9});
    EXPECT_EQ(query(otherKey), ZET_E_FAIL);
    EXPECT_STREQ(otherKey[0].MalwareName, "W32/Five");
    EXPECT_STREQ(otherKey[1].MalwareName, "");

    peer->route(kPath, {{"body_zeros", 16 * 1024 * 1024 + 1}});
    auto tooLarge = entriesOf({9});
    EXPECT_EQ(query(tooLarge), ZET_E_FAIL);
}

} // namespace
} // namespace Tivor::QivapiTest
