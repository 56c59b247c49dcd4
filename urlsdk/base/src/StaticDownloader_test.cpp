/*
 * Runs DRXStaticDownloader and CHttpFileAccess against a local HTTP fixture and checks what came
 * back, what was traced and which requests the fixture logged. Host names go through testResolver
 * in the direct downloader tests, so a name can fail without any network. The fixture is shared by
 * the suite, and its log and files build up from test to test. Tests therefore note the log size
 * first and look only at entries after it.
 */
#include "HttpFixture.h"
#include "ProbeSupport.h"
#include "drx/DateTime.h"
#include "drx/Encoding.h"
#include "drx/HttpFileAccess.h"
#include "drx/UrlParser.h"
#include "drx/http/StaticDownloader.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

using drx::http::DRXHttpClient;
using drx::http::DRXStaticContent;
using drx::http::DRXStaticDownloader;
using drx::test::HttpFixture;

namespace {

// good.test is the loopback; every other name is unknown.
int32_t testResolver(const char* host, drx::IPBufferArray* record, int32_t capacity)
{
    // A count of 0 makes the downloader skip the host without sending anything.
    if (capacity < 1 || std::strcmp(host, "good.test") != 0)
        return 0;
    record->addresses[0] = htonl(INADDR_LOOPBACK);
    return 1;
}

// Writes a time the way HTTP dates are written, always in GMT, so that it can be compared as text
// with a Last-Modified header.
std::string httpDate(time_t t)
{
    tm parts{};
    gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

class StaticDownload : public ::testing::Test {
protected:
    // Started once for the suite rather than for each test; the tests reach it through the static
    // pointer.
    static void SetUpTestSuite() { s_fixture = new HttpFixture; }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }

    static std::string good(const std::string& path)
    {
        return "http://good.test:" + std::to_string(s_fixture->port()) + path;
    }
    // Takes the date from the served file itself, so the expected value does not depend on when
    // the test wrote it.
    static std::string lastModifiedOf(const std::string& name)
    {
        struct stat st{};
        ::stat((s_fixture->filesDir() + "/" + name).c_str(), &st);
        return httpDate(st.st_mtime);
    }
    // Builds the string from pointer and length, so zero bytes do not cut it short.
    static std::string contentOf(DRXStaticContent& content)
    {
        const unsigned char* data = nullptr;
        uint32_t length = 0;
        content.GetBuffer(data, length);
        return std::string(reinterpret_cast<const char*>(data), length);
    }
    // Made anew for each test, without a proxy, so that each host has to pass testResolver.
    DRXStaticDownloader downloader{testResolver, false, DRXHttpClient::eGet};
    hx::test::TempDir temp;
    static HttpFixture* s_fixture;
};

HttpFixture* StaticDownload::s_fixture = nullptr;

} // namespace

TEST_F(StaticDownload, SecondHostServesThenNotModified)
{
    hx::test::writeFile(s_fixture->filesDir() + "/list.txt", "one\ntwo\n");
    std::string modifiedSince;
    // The first name does not resolve, so the second host has to serve. The query is there to show
    // that it does not reach the request line.
    std::vector<std::string> hosts{"http://bad.test/files/list.txt?dropped=1", good("/files/list.txt?dropped=1")};
    DRXStaticContent content(hosts, 2048, temp.path(), "p_", "tmp", modifiedSince, false);
    int32_t status = 0;
    size_t before = s_fixture->requests().size();
    EXPECT_TRUE(downloader.Download(content, &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(contentOf(content), "one\ntwo\n");
    // The downloader wrote the date into this variable through the reference given to the content
    // object.
    EXPECT_EQ(modifiedSince, lastModifiedOf("list.txt"));
    auto logged = s_fixture->requestsSince(before);
    // One entry only: the unresolved host caused no request.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["requestline"], "GET /files/list.txt HTTP/1.0");
    EXPECT_EQ(HttpFixture::header(logged[0], "Host"), "good.test");
    EXPECT_FALSE(HttpFixture::hasHeader(logged[0], "If-Modified-Since"));

    const std::string kept = modifiedSince;
    // Built on the date the first download left behind, so this request is conditional and the
    // unchanged file gives a 304.
    DRXStaticContent again(hosts, 2048, temp.path(), "p_", "tmp", modifiedSince, false);
    EXPECT_FALSE(downloader.Download(again, &status));
    EXPECT_EQ(status, 304);
    EXPECT_EQ(contentOf(again), "");
    EXPECT_EQ(modifiedSince, kept);
    // The offset skips the entry of the first download.
    logged = s_fixture->requestsSince(before + 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(HttpFixture::header(logged[0], "If-Modified-Since"), kept);

    // The same good host twice: a 304 from the first means the second is not asked.
    DRXStaticContent twice({good("/files/list.txt"), good("/files/list.txt")}, 2048, temp.path(), "p_", "tmp",
                           modifiedSince, false);
    EXPECT_FALSE(downloader.Download(twice, &status));
    EXPECT_EQ(status, 304);
    EXPECT_EQ(s_fixture->requestsSince(before + 2).size(), 1u);
}

TEST_F(StaticDownload, FailuresAreTracedAndNextHostTried)
{
    // Empties the trace first, so that the messages found below come from this test.
    drx::test::processTrace().drain(0);
    // Starts with a date so that its removal by the 404 can be seen.
    std::string modifiedSince = "Sun, 06 Nov 1994 08:49:37 GMT";
    int32_t status = 0;
    DRXStaticContent missing({good("/files/missing.txt")}, 2048, temp.path(), "p_", "tmp", modifiedSince, false);
    EXPECT_FALSE(downloader.Download(missing, &status));
    EXPECT_EQ(status, 404);
    EXPECT_TRUE(drx::test::traced("DRXStaticDownloader::Download Not Found " + good("/files/missing.txt")));
    EXPECT_EQ(modifiedSince, "");

    modifiedSince = "Sun, 06 Nov 1994 08:49:37 GMT";
    hx::test::writeFile(s_fixture->filesDir() + "/after-error.txt", "fresh");
    // The 500 from the first host must not end the search. The old date lies well before the new
    // file's, so the second host answers 200 and not 304.
    DRXStaticContent error({good("/status/500/"), good("/files/after-error.txt")}, 2048, temp.path(), "p_", "tmp",
                           modifiedSince, false);
    EXPECT_TRUE(downloader.Download(error, &status));
    EXPECT_EQ(contentOf(error), "fresh");
    auto traces = drx::test::processTrace().drain(300);
    bool unknown = false;
    // Other messages may lie between, so all are searched. The traced URL has lost the final slash
    // of "/status/500/".
    for (const auto& d : traces)
        unknown = unknown || drx::test::datagramText(d) == "DRXStaticDownloader::Download Unknown Error " + good("/status/500");
    EXPECT_TRUE(unknown);

    DRXStaticContent onlyError({good("/status/500/")}, 2048, temp.path(), "p_", "tmp", modifiedSince, false);
    // Set after construction, yet the content object sees it through its reference. A 500 must
    // leave the value alone, unlike the 404 above.
    modifiedSince = "kept";
    EXPECT_FALSE(downloader.Download(onlyError, &status));
    EXPECT_EQ(status, 500);
    EXPECT_EQ(modifiedSince, "kept");
    EXPECT_EQ(contentOf(onlyError), "");
    EXPECT_TRUE(drx::test::traced("[DRXStaticDownloader::Download] - Download failed from all of the provided hosts."));

    size_t before = s_fixture->requests().size();
    // An empty host list and a list of unknown names both end with false and without a single
    // request.
    DRXStaticContent none({}, 2048, temp.path(), "p_", "tmp", modifiedSince, false);
    EXPECT_FALSE(downloader.Download(none, &status));
    EXPECT_TRUE(drx::test::traced("[DRXStaticDownloader::Download] - Can't resolve any of provided hosts"));
    DRXStaticContent unresolvable({"http://bad.test/x"}, 2048, temp.path(), "p_", "tmp", modifiedSince, false);
    EXPECT_FALSE(downloader.Download(unresolvable, &status));
    EXPECT_TRUE(drx::test::traced("DRXStaticDownloader::ResolveCurrentHost() - Can't resolve host bad.test"));
    EXPECT_EQ(s_fixture->requestsSince(before).size(), 0u);

    // A URL without a host is already refused while the content object is built.
    EXPECT_THROW(DRXStaticContent({"http://"}, 2048, temp.path(), "p_", "tmp", modifiedSince, false),
                 drx::CUrlException);
}

TEST_F(StaticDownload, CompressedContentIsInflatedAndSpills)
{
    // 400 lines make 10*7 + 90*8 + 300*9 = 3490 bytes, more than the memory limit of 2048, so the
    // inflated text has to go to a temporary file.
    std::string plain;
    for (int i = 0; i < 400; ++i)
        plain += "line " + std::to_string(i) + "\n";
    // The extra 1024 bytes leave room should packing make the data longer. packedLength goes in as
    // the space available and comes back as the size used.
    std::string packed(plain.size() + 1024, '\0');
    unsigned long packedLength = packed.size();
    ASSERT_EQ(drx::compress_buff(reinterpret_cast<unsigned char*>(packed.data()), &packedLength,
                                 reinterpret_cast<const unsigned char*>(plain.data()), plain.size()),
              0);
    packed.resize(packedLength);
    hx::test::writeFile(s_fixture->filesDir() + "/list.gz", packed);
    hx::test::writeFile(s_fixture->filesDir() + "/notgzip.gz", "plain text, not gzip");
    drx::test::processTrace().drain(0);

    std::string modifiedSince;
    int32_t status = 0;
    // The first host answers 200 with data that cannot be inflated, which must count as a failure
    // and lead on to the second.
    DRXStaticContent bad({good("/files/notgzip.gz"), good("/files/list.gz")}, 2048, temp.path(), "p_", "tmp",
                         modifiedSince, true);
    EXPECT_TRUE(downloader.Download(bad, &status));
    EXPECT_TRUE(drx::test::traced("[DRXStaticDownloader::Download] uncompress failed"));
    // An exact match also shows that nothing from the failed first attempt is left in front.
    EXPECT_EQ(contentOf(bad), plain);
    EXPECT_TRUE(bad.GetBigBuffer().IsInFile());
    // The path is taken before Reset, which deletes the temporary file.
    std::string spilled = bad.GetBigBuffer().GetTempPath();
    EXPECT_TRUE(hx::test::fileExists(spilled));
    bad.Reset();
    EXPECT_FALSE(hx::test::fileExists(spilled));
    EXPECT_EQ(contentOf(bad), "");
}

TEST_F(StaticDownload, BasicAuthorisationAndProxy)
{
    hx::test::writeFile(s_fixture->filesDir() + "/auth.txt", "x");
    std::string modifiedSince;
    int32_t status = 0;
    size_t before = s_fixture->requests().size();
    std::string port = std::to_string(s_fixture->port());
    DRXStaticContent content({"http://u:p@good.test:" + port + "/files/auth.txt",
                              "http://onlyuser@good.test:" + port + "/files/auth.txt"},
                             2048, temp.path(), "p_", "tmp", modifiedSince, false);
    // The first answers 200; ask the second on its own to see its headers.
    EXPECT_TRUE(downloader.Download(content, &status));
    DRXStaticContent second({"http://onlyuser@good.test:" + port + "/files/auth.txt"}, 2048, temp.path(), "p_",
                            "tmp", modifiedSince, false);
    // False because the first download set modifiedSince and the file is unchanged, which gives a
    // 304. The request is still logged, and its headers are what matters here.
    EXPECT_FALSE(downloader.Download(second, &status));
    auto logged = s_fixture->requestsSince(before);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(HttpFixture::header(logged[0], "Authorization"), "Basic dTpw");
    EXPECT_FALSE(HttpFixture::hasHeader(logged[1], "Authorization"));

    // Through the fixture as proxy: no resolution, absolute URL in the request line.
    drx::http::ProxyConfig proxy{"127.0.0.1", s_fixture->port(), "pu", "pp", ""};
    DRXHttpClient::HttpPxyAuthType type = DRXHttpClient::ePxyAuthBasic;
    DRXStaticDownloader viaProxy(type, proxy, false, DRXHttpClient::eGet, true);
    // An empty date keeps this request unconditional; with modifiedSince the answer would be a 304
    // and Download would return false.
    std::string fresh;
    // testResolver is not passed to viaProxy, and the name has no address, so success shows that
    // it went to the proxy unresolved.
    DRXStaticContent proxied({"http://unresolvable.test:" + port + "/files/auth.txt"}, 2048, temp.path(), "p_",
                             "tmp", fresh, false);
    EXPECT_TRUE(viaProxy.Download(proxied, &status));
    logged = s_fixture->requestsSince(before + 2);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["requestline"], "GET http://unresolvable.test:" + port + "/files/auth.txt HTTP/1.0");
    EXPECT_EQ(HttpFixture::header(logged[0], "Proxy-Authorization"), "Basic cHU6cHA=");
}

TEST_F(StaticDownload, HttpFileAccess)
{
    // The last line has no line end, yet ReadLine must deliver it with true; only the call after
    // it returns false.
    hx::test::writeFile(s_fixture->filesDir() + "/ab.txt", "a\nb");
    std::string url = "http://127.0.0.1:" + std::to_string(s_fixture->port()) + "/files/ab.txt";
    CRefCount<drx::CHttpFileAccess> file(new drx::CHttpFileAccess(url, temp.path()));
    ASSERT_TRUE(file->Open(false, false));
    EXPECT_FALSE(file->IsWriteMode());
    std::string line;
    EXPECT_TRUE(file->ReadLine(line));
    EXPECT_EQ(line, "a");
    EXPECT_TRUE(file->ReadLine(line));
    EXPECT_EQ(line, "b");
    EXPECT_FALSE(file->ReadLine(line));
    long expected = 0;
    // GetLastModified gives a number, so the header text has to be parsed before the two can be
    // compared.
    ASSERT_TRUE(drx::CDateTime::ParseGMT(lastModifiedOf("ab.txt"), expected));
    EXPECT_EQ(file->GetLastModified(), expected);

    // Opening the same object again sends the date it remembers. The 304 still counts as a
    // successful open, but there is nothing to read.
    EXPECT_TRUE(file->Open(false, false)); // 304
    EXPECT_EQ(file->ReadAll(), "");
    EXPECT_FALSE(file->ReadLine(line));
    file->Close();
    EXPECT_EQ(file->ReadAll(), "");
    drx::DRXBufferEx<1u> buffer;
    // The buffer variant reports the closed state through its result, where the string variant can
    // only return an empty text.
    EXPECT_FALSE(file->ReadAll(buffer));

    CRefCount<drx::CHttpFileAccess> unreachable(new drx::CHttpFileAccess(
        "http://127.0.0.1:" + std::to_string(drx::test::unusedPort()) + "/x", temp.path()));
    // A single retry keeps the refused connection from drawing the test out.
    unreachable->GetDownloader().SetConnectRetries(1);
    EXPECT_FALSE(unreachable->Open(false, false));
    CRefCount<drx::CHttpFileAccess> badUrl(new drx::CHttpFileAccess("http://", temp.path()));
    // The bad URL shows up as false from Open rather than as the exception DRXStaticContent
    // throws, and reading afterwards is still allowed.
    EXPECT_FALSE(badUrl->Open(false, false));
    EXPECT_EQ(badUrl->ReadAll(), "");
}
