// The classification client over the real library and its stand-ins, with a configuration and
// checkpoints of its own.

#include "Tivor/thirdPartyAPI/SolvarSDK.h"

#include "Tivor/Checkpoint/CheckpointManager.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>

namespace Tivor::thirdPartyAPI {

// Forwards to connectionString so that tests can check the exact text without loading a library.
class SolvarSDKPeer {
public:
    static bool connectionString(SolvarSDK& client, std::string& out) { return client.connectionString(out); }
};

} // namespace Tivor::thirdPartyAPI

namespace {

using Tivor::Configuration::IConfigurationManager;
using Tivor::thirdPartyAPI::SolvarSDK;
using Tivor::thirdPartyAPI::SolvarSDKPeer;
namespace Keys = Tivor::Configuration;
constexpr auto Profile = IConfigurationManager::PROFILE_DEFAULT;

// Each test gets its own configuration, checkpoints and log capture. The clients are locals of the
// test bodies, so they are destroyed before these members, which their destructors still need to
// unsubscribe.
class SolvarSDKTest : public ::testing::Test {
protected:
    // Writes the settings before the client exists, so these changes do not reach its
    // onConfigChanged. The client is returned without being initialized. Passing false for network
    // makes a later initialize stop before it loads the library.
    std::unique_ptr<SolvarSDK> make(const std::string& library, bool network = true)
    {
        configuration.setBool(Profile, Keys::interception_network_enable, network, true, false);
        configuration.setString(Profile, Keys::engine_url_tech_license_key, "k", true, false);
        configuration.setString(Profile, Keys::engine_url_tech_server_pattern, "127.0.0.%d", true, false);
        return std::make_unique<SolvarSDK>(
            SolvarSDK::Collaborators{configuration, checkpoints, [this] { ++offline; }, library});
    }

    // Declared ahead of checkpoints, which is constructed from it and must be destroyed first.
    Tivor::Configuration::ConfigurationManager configuration{Tivor::SecretStore::instance()};
    Tivor::CheckpointManager checkpoints{configuration};
    int offline = 0;
    // Captures the logger name that the client writes to; the tests use its lines to see which
    // path was taken.
    hx::test::LogCapture log{"url_tech"};
};

// Covers two ways to fail: a library that lacks a required symbol and a path that does not exist.
// Either way the client must remain usable, with lookups that succeed but find nothing.
TEST_F(SolvarSDKTest, ALibraryThatCannotBeLoadedLeavesTheClientWithoutCategories)
{
    struct Row {
        std::string library;
        std::string line;
    };
    for (const Row& row : {Row{HX_RAVOSDK_PARTIAL, "DEBUG SolvarSDK: Error:Failed to load symbol - CSDKMain_GetVersion"},
                           Row{"/nonexistent/libravosdk.so", "DEBUG SolvarSDK: Error:Failed to load library - "}}) {
        // Both rows share one capture, so it is emptied to keep the first row's lines from
        // satisfying the second row's checks.
        log.clear();
        auto client = make(row.library);
        EXPECT_FALSE(client->initialize()) << row.library;
        EXPECT_TRUE(log.contains(row.line)) << ::testing::PrintToString(log.lines());
        EXPECT_FALSE(client->isInitialized());
        // The 9 is there beforehand to show that a lookup without a main object neither clears nor
        // extends the caller's list.
        std::vector<uint16_t> categories{9};
        EXPECT_TRUE(client->categorizeUrl("http://www.deny.example/", categories));
        EXPECT_EQ(categories, std::vector<uint16_t>{9});
        EXPECT_TRUE(log.contains("ERROR SolvarSDK: No connection to RAVO SDK or is disabled in configuration"));
        EXPECT_EQ(client->categoryName(77), "");
    }
}

// Counts the completion line to tell a real load from a call that found the object in place: one
// after the first initialize, still one after the second, two after the reload.
TEST_F(SolvarSDKTest, TheRealLibraryGivesAMainObjectThatReloadsOnTwoKeysOnly)
{
    auto client = make(HX_RAVOSDK_LIBRARY);
    ASSERT_TRUE(client->initialize()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(log.count("INFO RAVO Main object initialization complete"), 1u);
    EXPECT_TRUE(client->isInitialized());
    EXPECT_TRUE(client->initialize());
    EXPECT_TRUE(log.contains("WARN RAVO Main object already initialized"));
    EXPECT_EQ(log.count("INFO RAVO Main object initialization complete"), 1u);

    // The proxy host is not a watched key, so changing it must not start a reload.
    configuration.setString(Profile, Keys::proxy_host, "proxy.example", true, false);
    EXPECT_EQ(log.count("Reload SolvarSDK"), 0u);
    // The transaction id is watched. The checks follow directly, so they rely on the reload being
    // over when the setter returns.
    configuration.setUInt64(Profile, Keys::proxy_transaction_id, 7, true, false);
    EXPECT_TRUE(log.contains("INFO SolvarSDK configuration changed. Reload SolvarSDK. Key proxy.transaction.id"));
    EXPECT_EQ(log.count("INFO RAVO Main object initialization complete"), 2u) << "loaded anew";
    EXPECT_TRUE(client->isInitialized());

    // The other watched key: the handler drops the main object, then solvarSDKInit refuses to make
    // a new one, which leaves the client uninitialized.
    configuration.setBool(Profile, Keys::interception_network_enable, false, true, false);
    EXPECT_TRUE(log.contains("WARN Skip loading SolvarSDK because network interception is disabled"));
    EXPECT_FALSE(client->isInitialized());
    // Cleaning up a client that has no main object left must do no harm.
    client->cleanup();
    EXPECT_FALSE(client->isInitialized());
}

// The reload's checkpoint is written through the configuration whose change started the reload.
TEST_F(SolvarSDKTest, AReloadWithCheckpointsOnEndsAndLeavesNoOpenRecord)
{
    auto client = make(HX_RAVOSDK_LIBRARY);
    // Checkpoints are switched on before the client is initialized, so the first load and the
    // reload both go through waitForSaves.
    checkpoints.initialize();
    ASSERT_TRUE(checkpoints.isEnabled());
    ASSERT_TRUE(client->initialize()) << ::testing::PrintToString(log.lines());

    // The change is made on another thread so that a deadlock between the reload and the
    // checkpoint writer shows up as a timeout instead of hanging the test.
    auto reload = std::async(std::launch::async, [this] {
        configuration.setUInt64(Profile, Keys::proxy_transaction_id, 8, true, false);
    });
    if (reload.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the reload never ended";
        // A normal return would block as well, because the destructor of a future from std::async
        // waits for its task.
        std::_Exit(1); // the stuck thread cannot be joined
    }
    // One completion comes from initialize and one from the reload.
    EXPECT_EQ(log.count("INFO RAVO Main object initialization complete"), 2u);
    EXPECT_TRUE(client->isInitialized());
    // Saving happens on a writer thread, so the stored list is read only after pending saves are
    // done; an entry still there would mean a checkpoint left open.
    checkpoints.waitForSaves();
    EXPECT_TRUE(configuration.getUInt64List(Profile, Keys::diagnostic_checkpoint_storage, false).empty());
}

// Uses the library that cannot be loaded on purpose: any attempt to open it would log a load
// failure, so the missing line shows that the interception switch is tested first.
TEST_F(SolvarSDKTest, WithNetworkInterceptionOffNothingIsLoaded)
{
    auto client = make(HX_RAVOSDK_PARTIAL, false);
    EXPECT_FALSE(client->initialize());
    EXPECT_TRUE(log.contains("WARN Skip loading SolvarSDK because network interception is disabled"));
    EXPECT_FALSE(log.contains("Failed to load"));
}

// Values that hold a separator are quoted, so no setting can add a pair of its own; values that
// no quoting carries are left out (a proxy pair) or refuse the whole string.
TEST_F(SolvarSDKTest, TheConnectionStringQuotesSeparatorsAndRefusesWhatCannotBeWritten)
{
    struct Row {
        const char* what;
        bool enabled;
        std::string host;
        uint64_t port;
        std::string user;
        std::string password;
        std::string expected; // what follows the three fixed pairs; empty: refused
    };
    // The settings from make hold no separators, so these three pairs appear unquoted in front of
    // each row's proxy part.
    const std::string head = "LicenseKey=k;ServerAddress=127.0.0.%d;RozIzuZeroLatencyMode=0";
    const std::vector<Row> rows{
        {"no proxy", false, "p", 8080, "u", "w", ";ProxyAccess=0"},
        {"port only", true, "", 8080, "", "", ";ProxyAccess=1;ProxyPort=8080"},
        {"user, no password", true, "proxy.example", 0, "u", "",
         ";ProxyAccess=1;ProxyServerAddress=proxy.example;ProxyAuth=Basic;ProxyUserName=u"},
        {"everything", true, "h", 3128, "u", "w",
         ";ProxyAccess=1;ProxyServerAddress=h;ProxyPort=3128;ProxyAuth=Basic;ProxyUserName=u;ProxyPassword=w"},
        {"separators quoted", true, "p;ServerAddress=x", 0, "u", "a=b",
         ";ProxyAccess=1;ProxyServerAddress=\"p;ServerAddress=x\";ProxyAuth=Basic;ProxyUserName=u;ProxyPassword=\"a=b\""},
        {"a quote leaves its pair out", true, "p\"x", 0, "", "", ";ProxyAccess=1"},
        {"a line break leaves its pair out", true, "h", 0, "u", "w\r\nTempDir=/", ";ProxyAccess=1;ProxyServerAddress=h;ProxyAuth=Basic;ProxyUserName=u"},
    };
    // The client is never initialized, as building the string needs only the configuration. One
    // client serves all rows because the settings are read afresh on each call.
    auto client = make(HX_RAVOSDK_PARTIAL, false);
    for (const Row& row : rows) {
        configuration.setBool(Profile, Keys::proxy_enabled, row.enabled, true, false);
        configuration.setString(Profile, Keys::proxy_host, row.host, true, false);
        configuration.setUInt64(Profile, Keys::proxy_port, row.port, true, false);
        configuration.setString(Profile, Keys::proxy_user, row.user, true, false);
        configuration.setString(Profile, Keys::proxy_password, row.password, true, false);
        // Cleared for each row, so the check after the loop sees only the last row, the one whose
        // password holds a line break.
        log.clear();
        std::string connection;
        ASSERT_TRUE(SolvarSDKPeer::connectionString(*client, connection)) << row.what;
        EXPECT_EQ(connection, head + row.expected) << row.what;
        // Looks through every captured line for pieces of the refused values: the host with a
        // quote and the password with a line break.
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find("p\"x"), std::string::npos) << row.what << ": a refused value is never logged";
            EXPECT_EQ(line.find("TempDir"), std::string::npos) << row.what;
        }
    }
    EXPECT_TRUE(log.contains("ERROR SolvarSDK: refusing proxy setting proxy.password"));

    // The credential and the pattern cannot be left out: the string is refused.
    configuration.setString(Profile, Keys::engine_url_tech_license_key, "k\"", true, false);
    std::string connection;
    EXPECT_FALSE(SolvarSDKPeer::connectionString(*client, connection));
    // A semicolon, unlike a quote, can be carried: the key is written in quotes and TempDir stays
    // part of the value.
    configuration.setString(Profile, Keys::engine_url_tech_license_key, "k;TempDir=/", true, false);
    EXPECT_TRUE(SolvarSDKPeer::connectionString(*client, connection));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(connection.rfind("LicenseKey=\"k;TempDir=/\";ServerAddress=", 0), 0u) << connection;
}

// Uses a numeric address, which getaddrinfo converts without asking a name server.
TEST(SolvarSDKHostNames, TheCallbackWritesAtMostCountNetworkOrderAddresses)
{
    // The filler pattern makes a write beyond count visible in the following elements.
    uint32_t addresses[4] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
    RAVOSDK::SDK_IPBufferArrayType buffer{};
    buffer.addresses = addresses;

    EXPECT_EQ(SolvarSDK::getHostByNameCallback("127.0.0.1", &buffer, 1), 1);
    // Read byte by byte, because the order in memory is what matters: 127 comes first whatever the
    // byte order of the machine.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&addresses[0]);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0x7F, 0x00, 0x00, 0x01}));
    EXPECT_EQ(addresses[1], 0xAAAAAAAA) << "nothing past count";
    EXPECT_STREQ(buffer.name, "127.0.0.1");

    // Room for no addresses is not an error: the lookup succeeds and 0 are copied, while a null
    // buffer gives -1.
    EXPECT_EQ(SolvarSDK::getHostByNameCallback("127.0.0.1", &buffer, 0), 0);
    EXPECT_EQ(SolvarSDK::getHostByNameCallback("127.0.0.1", nullptr, 1), -1);

    // Filled with x so that the check below proves the callback clears the name even when the
    // lookup fails.
    std::memset(buffer.name, 'x', sizeof buffer.name);
    // An empty name never resolves, and asks no outside resolver.
    EXPECT_EQ(SolvarSDK::getHostByNameCallback("", &buffer, 1), -1);
    // Built with an explicit length to compare the whole array, not just the text up to the first
    // NUL.
    EXPECT_EQ(std::string(buffer.name, sizeof buffer.name), std::string(sizeof buffer.name, '\0'));
}

} // namespace
