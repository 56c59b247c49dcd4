// The HTTP pass-through against the cloud peer: real libcurl through the communication
// library's forwarders, the body handed over whole, the caller's progress and abort, the
// proxy of the record given, and the 256 MiB stop.
#include "LoadedQivapi.h"

#include "CloudPeer.h"
#include "HexBytes.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Tivor::QivapiTest {
namespace {

struct Progress {
    std::uint32_t lastTotal = 0;
    std::uint32_t lastReceived = 0;
    std::uint32_t calls = 0;
    std::uint32_t answer = 0;
};

std::uint32_t onProgress(std::uint32_t total, std::uint32_t received, void* context)
{
    auto* progress = static_cast<Progress*>(context);
    progress->lastTotal = total;
    progress->lastReceived = received;
    ++progress->calls;
    return progress->answer;
}

class HttpRequestTest : public LoadedQivapiTest {
protected:
    void SetUp() override
    {
        LoadedQivapiTest::SetUp();
        clearProxyEnvironment();
        peer = std::make_unique<engine_test::CloudPeer>();
    }
    void TearDown() override
    {
        peer.reset();
        LoadedQivapiTest::TearDown();
    }
    void loadWith(bool communication)
    {
        LibraryFiles files;
        files.communication = communication;
        load(files);
    }
    ZETRESULT get(std::vector<std::uint8_t> net, QIVAPI_HTTP_REQUEST& request)
    {
        return fn<decltype(&Qivapi_HTTPRequest)>("Qivapi_HTTPRequest")(reinterpret_cast<INFO_NET_CONFIG*>(net.data()),
                                                                       &request);
    }
    ZETRESULT release(QIVAPI_HTTP_REQUEST* request)
    {
        return fn<decltype(&Qivapi_FreeHTTPRequest)>("Qivapi_FreeHTTPRequest")(request);
    }
    std::string body(const QIVAPI_HTTP_REQUEST& request) const
    {
        return std::string(static_cast<const char*>(request.ResponseBody), request.ResponseSize);
    }

    std::unique_ptr<engine_test::CloudPeer> peer;
};

std::string pattern(std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return out;
}

TEST_F(HttpRequestTest, TheBodyArrivesWholeWithProgressAndIsFreed)
{
    loadWith(true);
    const std::string content = pattern(200000);
    peer->route("/sig/catalog.bin", {{"body_hex", engine_test::hexOf(content)}});
    const std::string url = peer->url("/sig/catalog.bin");
    Progress progress;
    QIVAPI_HTTP_REQUEST request{url.c_str(), &onProgress, &progress, nullptr, 0};
    ASSERT_EQ(get(netRecord(0, "", 0), request), ZET_OK);
    ASSERT_NE(request.ResponseBody, nullptr);
    EXPECT_EQ(body(request), content);
    EXPECT_GT(progress.calls, 0u);
    EXPECT_EQ(progress.lastTotal, content.size());
    EXPECT_EQ(progress.lastReceived, content.size());
    const auto seen = peer->requests("/sig/catalog.bin");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["method"], "GET");
    EXPECT_TRUE(seen[0]["proxy_authorization"].is_null());

    EXPECT_EQ(release(&request), ZET_OK);
    EXPECT_EQ(request.ResponseBody, nullptr);
    EXPECT_EQ(request.ResponseSize, 0u);
    EXPECT_EQ(release(nullptr), ZET_E_INVALID_STATE);
}

TEST_F(HttpRequestTest, AnEmptyBodyIsASuccessWithNoBytes)
{
    loadWith(true);
    const std::string url = peer->url("/empty");
    QIVAPI_HTTP_REQUEST request{url.c_str(), nullptr, nullptr, nullptr, 0};
    ASSERT_EQ(get(netRecord(0, "", 0), request), ZET_OK);
    EXPECT_EQ(request.ResponseSize, 0u);
    EXPECT_EQ(release(&request), ZET_OK);
}

TEST_F(HttpRequestTest, TheCallersProgressAnswerAbortsTheTransfer)
{
    loadWith(true);
    peer->route("/big", {{"body_zeros", 4 * 1024 * 1024}});
    const std::string url = peer->url("/big");
    Progress progress;
    progress.answer = 1;
    QIVAPI_HTTP_REQUEST request{url.c_str(), &onProgress, &progress, nullptr, 0};
    EXPECT_EQ(get(netRecord(0, "", 0), request), QIVAPI_E_HTTP_FAILED);
    EXPECT_EQ(request.ResponseBody, nullptr);
    EXPECT_EQ(request.ResponseSize, 0u);
    EXPECT_GE(progress.calls, 1u);
}

TEST_F(HttpRequestTest, ABodyOver256MiBIsRefused)
{
    loadWith(true);
    peer->route("/huge", {{"body_zeros", 256 * 1024 * 1024 + 1}});
    const std::string url = peer->url("/huge");
    QIVAPI_HTTP_REQUEST request{url.c_str(), nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(get(netRecord(0, "", 0), request), QIVAPI_E_HTTP_FAILED);
    EXPECT_EQ(request.ResponseBody, nullptr);
    EXPECT_EQ(request.ResponseSize, 0u);
}

TEST_F(HttpRequestTest, AnUnreachableServerFails)
{
    loadWith(true);
    QIVAPI_HTTP_REQUEST request{"http://127.0.0.1:9/none", nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(get(netRecord(0, "", 0), request), QIVAPI_E_HTTP_FAILED);
    EXPECT_EQ(request.ResponseBody, nullptr);
}

TEST_F(HttpRequestTest, TheRecordsProtectedProxyCarriesTheRequest)
{
    loadWith(true);
    peer->route("/sig/file.bin", {{"body_hex", "6f6b"}});
    QIVAPI_HTTP_REQUEST request{"http://updates.invalid/sig/file.bin", nullptr, nullptr, nullptr, 0};
    ASSERT_EQ(get(netRecord(1, "127.0.0.1", static_cast<std::uint16_t>(peer->port()), "u", "p:w"), request), ZET_OK);
    EXPECT_EQ(body(request), "ok");
    const auto seen = peer->requests("/sig/file.bin");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["target"], "http://updates.invalid/sig/file.bin");
    EXPECT_EQ(seen[0]["proxy_authorization"], "Basic dTpwOnc=");  // u:p:w
    release(&request);
}

TEST_F(HttpRequestTest, BadArgumentsAreRefused)
{
    loadWith(true);
    QIVAPI_HTTP_REQUEST request{"http://127.0.0.1:9/x", nullptr, nullptr, nullptr, 0};
    std::vector<std::uint8_t> shortRecord = netRecord(0, "", 0);
    const std::uint32_t wrongSize = 613;
    std::memcpy(shortRecord.data(), &wrongSize, 4);
    EXPECT_EQ(get(shortRecord, request), ZET_E_INVALID_STATE);
    auto call = fn<decltype(&Qivapi_HTTPRequest)>("Qivapi_HTTPRequest");
    EXPECT_EQ(call(nullptr, &request), ZET_E_INVALID_STATE);
    std::vector<std::uint8_t> record = netRecord(0, "", 0);
    EXPECT_EQ(call(reinterpret_cast<INFO_NET_CONFIG*>(record.data()), nullptr), ZET_E_INVALID_STATE);
    QIVAPI_HTTP_REQUEST noUrl{nullptr, nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(get(record, noUrl), ZET_E_INVALID_STATE);
}

TEST_F(HttpRequestTest, WithoutTheCommunicationLibraryTheTransferFails)
{
    loadWith(false);
    const std::string url = peer->url("/sig/catalog.bin");
    QIVAPI_HTTP_REQUEST request{url.c_str(), nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(get(netRecord(0, "", 0), request), QIVAPI_E_HTTP_FAILED);
    EXPECT_EQ(request.ResponseBody, nullptr);
    EXPECT_TRUE(peer->requests("/sig/catalog.bin").empty());
}

} // namespace
} // namespace Tivor::QivapiTest
