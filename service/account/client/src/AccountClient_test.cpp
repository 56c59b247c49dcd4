/*
 * Runs the account client against a scripted local web service and checks the returned error, the
 * settings left behind and the requests that arrived. The fixture owns the configuration and one
 * client over it; fake() starts the service and points the configured URL at it, and account()
 * stores an identifier and an e-mail. The canned reply is built by answer() around soapReply().
 * Client and test share the configuration, so a setting must be in place before the call that
 * depends on it.
 */
#include "Tivor/Tls/TlsClientContext.h"
#include "Tivor/Account/ZaZodizozSOAP.h"

#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/Base/SecretStore.h>

#include <hx/test/FakeWebService.h>
#include <hx/test/LogCapture.h>
#include <hx/test/TestSupport.h>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace {

using Tivor::Configuration::ConfigurationManager;
using Tivor::ZaZodizoz::ZaZodizozError;
using Tivor::ZaZodizoz::ZaZodizozSOAP;
constexpr auto P0 = ConfigurationManager::PROFILE_DEFAULT;
const std::string Secret = "0123456789ABCDEF0123456789ABCDEF";

// The reader goes by position below the body, not by name: R and Result stand where
// AccountUnit_test.cpp has longer element names, and both are read alike.
std::string soapReply(const std::string& members)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><R><Result>" + members
        + "</Result></R></s:Body></s:Envelope>";
}

// One answer of the fake as JSON.
std::string answer(int status, const std::string& body)
{
    // The JSON writer escapes the quotes inside the XML body, which pasted text would not survive.
    // The array holds a single answer, such as [{"body":"...","status":200}].
    Poco::JSON::Object object;
    object.set("status", status);
    object.set("body", body);
    std::ostringstream out;
    out << "[";
    object.stringify(out);
    out << "]";
    return out.str();
}

// Members are destroyed in reverse order, and that order matters: the client refers to the
// configuration, which in turn was built over the secret store, whose file lies in the temporary
// folder. A new member that uses one of these belongs below it.
struct AccountClient : ::testing::Test {
    hx::test::TempDir dir;
    std::unique_ptr<Tivor::SecretStore> secrets = std::make_unique<Tivor::SecretStore>(dir / "hx_secrets.json");
    std::unique_ptr<ConfigurationManager> configuration = std::make_unique<ConfigurationManager>(*secrets);
    std::unique_ptr<ZaZodizozSOAP> client;

    void SetUp() override
    {
        configuration->setString(P0, "product.license.zazodizoz.secret", Secret, false, false);
        configuration->setString(P0, "product.zazodizoz.xml.namespace", "http://example.test/ZaZodizoz", false, false);
        client = std::make_unique<ZaZodizozSOAP>(*configuration, [] { return std::string("MUID-42"); });
    }

    // Starts a service with the given answers. It gets the same secret as the configuration, so
    // the digest_ok it records tells whether the client signed with that secret. The URL is set
    // after SetUp has built the client, so these tests rely on the client reading it later than
    // its construction. The caller must keep the returned object for as long as it makes calls.
    std::unique_ptr<hx::test::FakeWebService> fake(const std::string& answers, bool tls = false)
    {
        auto service = std::make_unique<hx::test::FakeWebService>("soap_fake.py", answers,
            hx::test::FakeWebService::Options {.tls = tls, .env = {{"HX_FAKE_DIGEST_SECRET", Secret}}, .arguments = {}});
        configuration->setString(P0, "product.zazodizoz.url", service->url("/Service.svc"), false, false);
        return service;
    }

    void account(const std::string& id, const std::string& email)
    {
        configuration->setString(P0, "product.license.zazodizoz.id", id, false, false);
        configuration->setString(P0, "product.license.user.email", email, false, false);
    }
};

// The rows run in order on one client and one configuration, and the account state carries over
// from row to row. "reserved" leaves 1, so the 2 expected of "no e-mail" must come from its own
// code 102, although that call fails with 52. "refused" then expects the same 2, as code 100 does
// not change it. Moving a row can therefore change what it proves.
TEST_F(AccountClient, RecordRepliesDecideTheResultStateAndSettings)
{
    struct Case {
        const char* name;
        int status;
        std::string members;
        int type;
        int code;
        Poco::UInt64 state;
        bool refreshRequired;
        std::string email;
    };
    // The update flag starts as true in each row. Success clears it and so does the refusal with
    // 100, while 199, an unusable reply and an HTTP error leave it set. In the last row the status
    // 500 decides the result, even though the body carries the good code 102.
    const std::vector<Case> cases {
        {"valid", 200, "<ReturnCode>102</ReturnCode><ZaZodizozId>ZZ-7</ZaZodizozId><Email>n@x.test</Email>", 0, -1, 2,
            false, "n@x.test"},
        {"reserved", 200, "<ReturnCode>101</ReturnCode><ZaZodizozId>ZZ-7</ZaZodizozId><Email>n@x.test</Email>", 0, -1,
            1, false, "n@x.test"},
        {"no e-mail", 200, "<ReturnCode>102</ReturnCode><ZaZodizozId>ZZ-7</ZaZodizozId>", 1, 52, 2, true, "o@x.test"},
        {"refused", 200, "<ReturnCode>100</ReturnCode><HelpUrl>https://help</HelpUrl>", 3, 100, 2, false, "o@x.test"},
        {"retry later", 200, "<ReturnCode>199</ReturnCode>", 3, 199, 2, true, "o@x.test"},
        {"no code", 200, "<Other>1</Other>", 1, 52, 2, true, "o@x.test"},
        {"http error", 500, "<ReturnCode>102</ReturnCode>", 2, 500, 2, true, "o@x.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = fake(answer(c.status, soapReply(c.members)));
        account("ZZ-OLD", "o@x.test");
        configuration->setBool(P0, "product.license.zazodizoz.update.required", true, false, false);
        const ZaZodizozError result = client->getZaZodizoz();
        EXPECT_EQ(result.errorType, c.type);
        EXPECT_EQ(result.errorCode, c.code);
        EXPECT_EQ(configuration->getUInt64(P0, "product.zazodizoz.state", false), c.state);
        EXPECT_EQ(configuration->getBool(P0, "product.license.zazodizoz.update.required", false), c.refreshRequired);
        EXPECT_EQ(configuration->getString(P0, "product.license.user.email", false), c.email);
        if (c.code == 100) {
            EXPECT_EQ(result.errorMessage, "https://help");
        }
        // Each row has a fresh service, so exactly one request is due. The assertion also guards
        // the indexing below it.
        ASSERT_EQ(service->requests().size(), 1u);
        const auto arguments = service->requests()[0]->getObject("arguments");
        EXPECT_EQ(arguments->getValue<std::string>("ComputerId"), "MUID-42");
        EXPECT_EQ(arguments->getValue<std::string>("ZaZodizozId"), "ZZ-OLD");
        EXPECT_TRUE(service->requests()[0]->getValue<bool>("digest_ok"));
    }
}

// The state is never set here, yet the sign-in is allowed with an identifier and an e-mail stored,
// and it ends in state 3, UserConfirmed. The credentials come back unescaped, while the envelope
// carries p&lt;w&quot; for the password p<w".
TEST_F(AccountClient, LoginSendsTheEscapedArgumentsAndRemembersThePassword)
{
    auto service = fake(answer(200, soapReply("<ReturnCode>1000</ReturnCode><ZaZodizozId>ZZ-9</ZaZodizozId>")));
    account("ZZ-1", "a&b@x.test");
    const ZaZodizozError result = client->getLoginUser("p<w\"");
    EXPECT_EQ(result.errorType, 0);
    EXPECT_EQ(configuration->getUInt64(P0, "product.zazodizoz.state", false), 3u);
    std::string user;
    std::string password;
    ASSERT_TRUE(client->getCredentials(user, password));
    EXPECT_EQ(user, "a&b@x.test");
    EXPECT_EQ(password, "p<w\"");

    ASSERT_EQ(service->requests().size(), 1u);
    const auto request = service->requests()[0];
    EXPECT_EQ(request->getValue<std::string>("requestline"), "POST /Service.svc HTTP/1.0");
    const std::string body = request->getValue<std::string>("body");
    // The search string runs across three elements without a gap, so it pins the order Email,
    // Password, Digest as well as the escaping. It stops after "1:" because the time and the hash
    // differ from run to run.
    EXPECT_NE(body.find("         <action_namespace:Email>a&amp;b@x.test</action_namespace:Email>"
                        "<action_namespace:Password>p&lt;w&quot;</action_namespace:Password>"
                        "<action_namespace:Digest>1:"),
        std::string::npos);
    EXPECT_TRUE(request->getValue<bool>("digest_ok"));
    std::map<std::string, std::string> headers;
    for (const auto& header : *request->getArray("headers")) {
        const auto pair = header.extract<Poco::JSON::Array::Ptr>();
        headers[pair->getElement<std::string>(0)] = pair->getElement<std::string>(1);
    }
    EXPECT_EQ(headers["Content-Type"], "text/xml; charset=UTF-8");
    EXPECT_EQ(headers["SOAPAction"], "http://example.test/ZaZodizoz/IZaZodizoz/GetLoginUser");
    EXPECT_EQ(headers["Connection"], "Keep-Alive");
}

// With neither identifier nor e-mail stored the code is 57 and not 56, so the state is judged
// before missing arguments are reported. The second half stores both but sets state 1, Reserved,
// and builds a new client that starts from these settings. The empty request list at the end
// covers both calls.
TEST_F(AccountClient, LoginIsRefusedWithoutAValidAccount)
{
    auto service = fake(answer(200, soapReply("<ReturnCode>1000</ReturnCode>")));
    const ZaZodizozError result = client->getLoginUser("pw");
    EXPECT_EQ(result.errorType, 1);
    EXPECT_EQ(result.errorCode, 57);
    account("ZZ-1", "u@x.test");
    configuration->setUInt64(P0, "product.zazodizoz.state", 1, false, false);
    client = std::make_unique<ZaZodizozSOAP>(*configuration, [] { return std::string("M"); });
    EXPECT_EQ(client->getLoginUser("pw").errorCode, 57);
    EXPECT_TRUE(service->requests().empty());
}

// The service accepts the sign-in with 1000 but names no account, which makes the reply unusable.
// getCredentials still returns true, since that depends on the e-mail alone; the password must be
// empty.
TEST_F(AccountClient, LoginReplyWithoutIdentifierKeepsNoPassword)
{
    auto service = fake(answer(200, soapReply("<ReturnCode>1000</ReturnCode>")));
    account("ZZ-1", "u@x.test");
    EXPECT_EQ(client->getLoginUser("pw").errorCode, 52);
    std::string user;
    std::string password;
    ASSERT_TRUE(client->getCredentials(user, password));
    EXPECT_EQ(password, "");
}

TEST_F(AccountClient, UntrustedServerFailsTheCallAndTrustedOneAnswers)
{
    auto service = fake(answer(200,
                            soapReply("<ReturnCode>102</ReturnCode><ZaZodizozId>Z</ZaZodizozId>"
                                      "<Email>e@x</Email>")),
        true);
    account("ZZ-1", "u@x.test");
    // The client from SetUp was given no TLS context, and the test installs the service's
    // certificate authority nowhere. The handshake fails before any HTTP is sent, hence code 55
    // and no recorded request.
    EXPECT_EQ(client->getZaZodizoz().errorCode, 55);
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(AccountClient, CallsGoThroughTheConfiguredProxy)
{
    auto service = fake(answer(200,
                            soapReply("<ReturnCode>102</ReturnCode><ZaZodizozId>Z</ZaZodizozId>"
                                      "<Email>e@x</Email>")),
        true);
    const std::string caFolder = dir / "etc/ca";
    std::filesystem::create_directories(caFolder);
    std::filesystem::copy_file(service->caPath(), caFolder + "/fake.pem");
    // The context factory is fixed at construction, so a new client is needed. The lambda copies
    // caFolder because the client belongs to the fixture and outlives this local string.
    client = std::make_unique<ZaZodizozSOAP>(
        *configuration, [] { return std::string("M"); },
        [caFolder] { return Tivor::Tls::createClientContext(caFolder); });
    hx::test::FakeWebService proxy("connect_proxy.py", "[]");
    configuration->setBool(P0, "proxy.enabled", true, false, false);
    configuration->setString(P0, "proxy.host", "127.0.0.1", false, false);
    configuration->setUInt64(P0, "proxy.port", proxy.port(), false, false);
    configuration->setString(P0, "proxy.user", "pu", false, false);
    configuration->setString(P0, "proxy.password", "pp", false, false);
    account("ZZ-1", "u@x.test");
    EXPECT_EQ(client->getZaZodizoz().errorType, 0);
    // One request at each end shows that the call went through the tunnel: the proxy saw only the
    // service's host and port as its target, and the service saw the request itself.
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0]->getValue<std::string>("target"), "127.0.0.1:" + std::to_string(service->port()));
    EXPECT_EQ(service->requests().size(), 1u);
}

TEST_F(AccountClient, PlainHttpToAnotherHostIsRefusedBeforeAnyConnection)
{
    // The capture has to exist before the call to see its message. Type 5 means that no request
    // was made; the plain http URLs of the other tests pass because their service listens on the
    // loopback address.
    hx::test::LogCapture log("my_account");
    account("ZZ-1", "u@x.test");
    configuration->setString(P0, "product.zazodizoz.url", "http://198.18.0.9/Service.svc", false, false);
    const ZaZodizozError result = client->getLoginUser("pw");
    EXPECT_EQ(result.errorType, 5);
    EXPECT_TRUE(log.contains("Refusing plain http for a non-loopback host: 198.18.0.9"));
}

TEST_F(AccountClient, MissingArgumentsMakeNoCall)
{
    auto service = fake(answer(200, soapReply("<ReturnCode>102</ReturnCode>")));
    EXPECT_EQ(client->getZaZodizoz().errorCode, 56);
    account("ZZ-1", "u@x.test");
    // The identifier and e-mail are present now, so the empty computer identifier is the one thing
    // left to cause 56.
    client = std::make_unique<ZaZodizozSOAP>(*configuration, [] { return std::string(); });
    EXPECT_EQ(client->getZaZodizoz().errorCode, 56);
    EXPECT_TRUE(service->requests().empty());
}

} // namespace
