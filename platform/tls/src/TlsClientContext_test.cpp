/*
 * Runs real HTTPS exchanges against a local fake server whose authority is unknown to the default
 * store. Each test prepares the CA folder in its own way, then fetch builds a new context from it
 * and reports the body. A failed handshake shows up as an empty body.
 */
#include "Tivor/Tls/TlsClientContext.h"

#include <hx/test/FakeWebService.h>
#include <hx/test/LogCapture.h>
#include <hx/test/TestSupport.h>

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <istream>
#include <iterator>

namespace {

using Tivor::Tls::createClientContext;

constexpr const char* Answer = R"([{"status": 200, "body": "hello"}])";

// A GET through a session made with the context; the body, or empty when the exchange failed.
std::string fetch(const hx::test::FakeWebService& fake, const std::string& caFolder)
{
    try {
        Poco::Net::HTTPSClientSession session("127.0.0.1", fake.port(), createClientContext(caFolder));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const Poco::Exception&) {
        return {};
    }
}

struct TlsClientContext : ::testing::Test {
    hx::test::TempDir data;
    hx::test::FakeWebService fake {"oauth_fake.py", Answer, {.tls = true, .env = {}, .arguments = {}}};
    std::string caFolder = data / "etc/ca";

    // Makes the server's authority available in the folder. The explicit chmod is needed because
    // create_directories is subject to the umask: with 022, a wanted 0777 would come out as 0755.
    void trustFakeCa(mode_t mode)
    {
        std::filesystem::create_directories(caFolder);
        std::filesystem::copy_file(fake.caPath(), caFolder + "/test.pem");
        ASSERT_EQ(::chmod(caFolder.c_str(), mode), 0);
    }
};

TEST_F(TlsClientContext, ServerOfAnUnknownAuthorityFailsTheHandshake)
{
    EXPECT_EQ(fetch(fake, caFolder), "");
    // An empty body alone could come from any Poco error; this shows that no request got through.
    EXPECT_TRUE(fake.requests().empty());
}

// The folder belongs to the user running the test, so this passes only when run as root.
TEST_F(TlsClientContext, AuthorityOfTheCaFolderIsTrusted)
{
    trustFakeCa(0755);
    EXPECT_EQ(fetch(fake, caFolder), "hello");
}

TEST_F(TlsClientContext, CaFolderWritableByOthersIsIgnored)
{
    hx::test::LogCapture log("TLS");
    trustFakeCa(0777);
    EXPECT_EQ(fetch(fake, caFolder), "");
    // The log line ties the failed fetch to the refused folder, not to some other error.
    EXPECT_TRUE(log.contains("Ignoring CA folder " + caFolder + ": unsafe owner or mode"));
}

} // namespace
