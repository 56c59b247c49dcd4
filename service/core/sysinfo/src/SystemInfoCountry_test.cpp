/*
 * Runs checkCountryID against a local HTTP server, with a real configuration manager working in a
 * temporary folder. The fixture points the process-wide service address at that server before each
 * test and puts the default back afterwards. The tests check which replies are stored, that a
 * stored code saves the request, and how a failed connection is reported.
 */
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Util/SystemInfo.h"

#include "hx/test/LocalHttpServer.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <Poco/Net/NetException.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Tivor::Util::SystemInfo;
using Tivor::Configuration::ConfigurationManager;
constexpr auto P0 = Tivor::Configuration::IConfigurationManager::PROFILE_DEFAULT;

class CountryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(dir.path());
        secrets = std::make_unique<Tivor::SecretStore>(dir / "etc/hx_secrets.json");
        config = std::make_unique<ConfigurationManager>(*secrets);
        config->setConfigPath(dir / "etc/hx_service.conf");
        SystemInfo::setCountryServiceUrl(server.url("/country"));
    }
    // The address outlives the fixture, so without this later code in the process would ask a
    // server that is gone.
    void TearDown() override { SystemInfo::setCountryServiceUrl(SystemInfo::CountryServiceUrl); }
    std::string country() const { return config->getString(P0, Tivor::Configuration::product_country_id, false); }

    // Members are destroyed in reverse order: the configuration goes before the secret store it
    // was built on, and the folder goes last.
    hx::test::TempDir dir;
    hx::test::LocalHttpServer server;
    std::unique_ptr<Tivor::SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> config;
};

TEST_F(CountryTest, RepliesThatAreStoredAndThatAreNot)
{
    struct Case {
        int status;
        const char* body;
        bool stored;
        const char* code;
    };
    const Case cases[] = {
        {200, "ES\n", true, "ES"},
        {200, "E\nS\n", true, "ES"},
        {200, "  -  ", true, "-"},
        {404, "<html>Not Found</html>", false, ""},
        {500, "ES", false, ""},
        {200, "<html>captive portal</html>", false, ""},
        {200, "", false, ""},
        {401, "ES", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Clears what the previous case stored; otherwise checkCountryID would return true without
        // asking the server.
        config->setString(P0, Tivor::Configuration::product_country_id, "", false, false);
        server.answer(c.status, c.body);
        hx::test::LogCapture log("main");
        EXPECT_EQ(SystemInfo::checkCountryID(*config), c.stored);
        EXPECT_EQ(country(), c.code);
        // A 401 also ends in an empty code, so that case logs both messages.
        EXPECT_EQ(log.contains("ERROR Empty country code."), !c.stored);
        EXPECT_EQ(log.contains("ERROR Unable to get response from 127.0.0.1"), c.status == 401);
    }
    EXPECT_EQ(server.requests().back(), "GET /country");
}

TEST_F(CountryTest, StoredCodeIsNotAskedAgain)
{
    config->setString(P0, Tivor::Configuration::product_country_id, "DE", false, false);
    EXPECT_TRUE(SystemInfo::checkCountryID(*config));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CountryTest, ConnectionFailureThrowsTheHttpException)
{
    // With the server stopped, its port refuses the connection, so the error arises before there
    // is any response.
    server.stop();
    hx::test::LogCapture log("main");
    try {
        SystemInfo::checkCountryID(*config);
        FAIL() << "no exception";
    } catch (const Poco::Net::HTTPException& e) {
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        EXPECT_EQ(e.message().rfind("Error getting info from server: ", 0), 0u) << e.message();
        // The library's own code (the refused connection's errno), or 105 when it has none.
        EXPECT_EQ(e.code(), ECONNREFUSED);
    }
    EXPECT_TRUE(log.contains("ERROR An error occurred while getting countryID: "));
    // The exception leaves checkCountryID before it reaches setString.
    EXPECT_EQ(country(), "");
}

} // namespace
