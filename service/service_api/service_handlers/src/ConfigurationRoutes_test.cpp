// The "Configuration" routes: what a client may read and write, what is logged, what is saved.
#include "HandlersFixture.h"

#include <Tivor/Configuration/ConfigurationKeys.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <limits>
#include <thread>

namespace Tivor::ServiceAPI::Testing {
namespace {

TEST_F(HandlersTest, ConfigurationRoutesAnswerPerKey)
{
    const std::string locked = Configuration::diagnostic_safemode_limit;
    const std::string lists = Configuration::engine_fs_path_exclusion_list;
    const std::string numbers = Configuration::engine_url_filtering_allow_category_list;
    const std::string unreadable = Configuration::engine_cache_cleanup_period_hours;
    struct Case {
        const char* operation;
        std::string data;
        std::string error;
        std::string result;  // encoded; compared when error is empty
    };
    const Case cases[] = {
        {"getString", encode(readArgs("product.name")), "",
         encode(valueArgs<MsgArgsOptionString>("product.name", std::string("Halvex Test")))},
        // The profile is handed on unchanged: the key exists through the default profile, but
        // its read bit is set only there.
        {"getString", encode(readArgs("product.name", ON_PREFETCH)), "",
         encode(valueArgs<MsgArgsOptionString>("product.name", std::string()))},
        {"getBool", encode(readArgs("no.such.key")), "internal error: key does not exist", ""},
        {"getInt", encode(readArgs("no.such.key")), "internal error: key does not exist", ""},
        {"getListString", encode(readArgs("no.such.key")), "internal error: key does not exist", ""},
        // A key without the read bit reads as the empty value, without error.
        {"getInt", encode(readArgs(unreadable)), "", encode(valueArgs<MsgArgsOptionInt>(unreadable, 0u))},
        // Secrets are never readable, whatever their bits.
        {"getString", encode(readArgs("proxy.password")), "",
         encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string()))},
        {"getListString", encode(readArgs(lists)), "",
         encode(listArgs<MsgArgsOptionListString>(lists, std::vector<std::string>{"/a", "/b"}))},
        {"getListInt", encode(readArgs(numbers)), "",
         encode(listArgs<MsgArgsOptionListInt>(numbers, std::vector<uint64_t>{7, 9}))},
        {"setBool", encode(valueArgs<MsgArgsOptionBool>("no.such.key", true)),
         "internal error, can't set value: no.such.key", ""},
        {"setInt", encode(valueArgs<MsgArgsOptionInt>(locked, 5u)), "internal error, cant set value: " + locked, ""},
        {"setString", encode(valueArgs<MsgArgsOptionString>("product.name", std::string("x"))),
         "internal error, cant set valueproduct.name", ""},
        {"setListString", encode(listArgs<MsgArgsOptionListString>("product.name", std::vector<std::string>{"x"})),
         "internal error, cant set value", ""},
        {"setListInt", encode(listArgs<MsgArgsOptionListInt>(unreadable, std::vector<uint64_t>{1})),
         "internal error, cant set value", ""},
        // The master switch of the permission checks is never written by a client.
        {"setBool", encode(valueArgs<MsgArgsOptionBool>(Configuration::debug_configuration_attrs_enabled, false)),
         "internal error, can't set value: debug.configuration.attrs.enabled", ""},
        {"setListString", encode(listArgs<MsgArgsOptionListString>(lists, std::vector<std::string>{})), "",
         encode(keyArgs<MsgArgsOptionListString>(lists))},
        {"setListInt", encode(listArgs<MsgArgsOptionListInt>(numbers, std::vector<uint64_t>{3, 1, 2})), "",
         encode(listArgs<MsgArgsOptionListInt>(numbers, std::vector<uint64_t>{3, 1, 2}))},
        {"setBool", encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", false)), "",
         encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", false))},
        // Readable and writable: the value read back comes with the answer.
        {"setString", encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string("n3w"))), "",
         encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.error);
        const ServiceAPIResponse response = ask("Configuration", c.operation, c.data);
        if (!c.error.empty()) {
            EXPECT_EQ(response.error(), c.error);
            EXPECT_FALSE(response.has_result());
        } else {
            EXPECT_FALSE(response.has_error()) << response.error();
            EXPECT_EQ(response.result(), c.result);
        }
    }
    EXPECT_EQ(configuration->getUInt64(P0, locked, false), 3u);
    EXPECT_TRUE(configuration->getBool(P0, Configuration::debug_configuration_attrs_enabled, false));
    EXPECT_FALSE(configuration->getBool(P0, "protection.av.enable", false));
    EXPECT_EQ(configuration->getString(P0, "proxy.password", false), "n3w");
    EXPECT_TRUE(configuration->getStringList(P0, lists, false).empty());

    // Every Configuration route refuses a request without its arguments.
    for (const char* operation : {"getBool", "setBool", "getInt", "setInt", "getString", "setString", "getListInt",
                                  "setListInt", "getListString", "setListString"}) {
        EXPECT_EQ(ask("Configuration", operation).error(), "internal error, failed to get response msg.") << operation;
    }
}

TEST_F(HandlersTest, ARequestRepeatedAtWillIsLoggedOnceASecondWhileOtherKeysStillShow)
{
    hx::test::LogCapture api("HX_API");
    const std::string asked = "INFO Configuration.getString(0, product.name)";
    const std::string expected = encode(valueArgs<MsgArgsOptionString>("product.name", std::string("Halvex Test")));
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point firstAnswered;
    // A loaded machine may answer slowly: the flood stops at half the window, so that all of it
    // falls within the limiter's second whatever the pace.
    int flood = 0;
    while (flood < 50 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(LogRepeatLimiter::Window) / 2) {
        EXPECT_EQ(ask("Configuration", "getString", encode(readArgs("product.name"))).result(), expected) << flood;
        if (flood == 0) {
            firstAnswered = std::chrono::steady_clock::now();
        }
        ++flood;
    }
    // Another profile and another key are other lines.
    ask("Configuration", "getString", encode(readArgs("product.name", ON_PREFETCH)));
    ask("Configuration", "getBool", encode(readArgs("no.such.key")));
    ASSERT_GE(flood, 2) << "no repeat within the window";
    ASSERT_LT(std::chrono::steady_clock::now() - start, LogRepeatLimiter::Window) << "the flood outlasted its second";
    EXPECT_EQ(api.count(asked), 1u);
    EXPECT_TRUE(api.contains("INFO Configuration.getString(5, product.name)"));
    EXPECT_TRUE(api.contains("INFO Configuration.getBool(0, no.such.key)"));

    // The limiter's second began with the first line, before its answer came; the key's next
    // line after it brings the count of the ones held back.
    while (std::chrono::steady_clock::now() - firstAnswered <= LogRepeatLimiter::Window) {
        std::this_thread::sleep_for(10ms);
    }
    ask("Configuration", "getString", encode(readArgs("product.name")));
    EXPECT_TRUE(api.contains(asked + " ... repeated " + std::to_string(flood - 1) + " times"));
    EXPECT_EQ(api.count(asked), 3u);
}

TEST_F(HandlersTest, ConfigurationLogsTheRequestAndNeverASecret)
{
    hx::test::LogCapture api("HX_API");
    hx::test::LogCapture config("config");
    ask("Configuration", "getString", encode(readArgs("product.name")));
    EXPECT_TRUE(api.contains("INFO Configuration.getString(0, product.name)"));
    ask("Configuration", "getString", encode(readArgs("product.name", ON_PREFETCH)));
    EXPECT_TRUE(api.contains("INFO Configuration.getString(5, product.name)"));

    EXPECT_FALSE(ask("Configuration", "setString", encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string("s3cret2")))).has_error());
    // The password is written, never read: the answer carries no value and the read is not tried.
    EXPECT_FALSE(config.contains("No read permission for key proxy.password"));
    EXPECT_EQ(ask("Configuration", "getString", encode(readArgs("proxy.password"))).result(),
              encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string())));
    EXPECT_TRUE(api.contains("TRACE ConfigurationManager successfully set: proxy.password to <redacted>"));
    EXPECT_TRUE(api.contains("TRACE Success set: proxy.password to <redacted>"));
    configuration->lockKey(P0, "proxy.password");
    EXPECT_TRUE(ask("Configuration", "setString", encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string("s3cret3")))).has_error());
    EXPECT_TRUE(api.contains("ERROR internal error, ConfigurationManager can't set value for: proxy.password to <redacted>"));
    for (const hx::test::LogCapture* capture : {&api, &config}) {
        for (const std::string& line : capture->lines()) {
            EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        }
    }
}

TEST_F(HandlersTest, ARefusedValueIsLoggedAsItCame)
{
    hx::test::LogCapture api("HX_API");
    ask("Configuration", "setInt",
        encode(valueArgs<MsgArgsOptionInt>("product.name", std::numeric_limits<uint64_t>::max())));
    EXPECT_TRUE(api.contains("ERROR internal error, ConfigurationManager can't set value for: product.name to "
                             "18446744073709551615"));
}

TEST_F(HandlersTest, AWriteThatCannotBeSavedIsAnsweredWithAnError)
{
    const std::string conf = dir / "etc/hx_service.conf";
    const std::string key = "protection.av.enable";
    // A folder in the file's place: the save's rename fails, for root too.
    ASSERT_EQ(::unlink(conf.c_str()), 0);
    hx::test::makeFolders(conf);
    EXPECT_EQ(ask("Configuration", "setBool", encode(valueArgs<MsgArgsOptionBool>(key, false))).error(),
              "internal error, can't set value: " + key);
    // What stays in memory is the service's business; the client was told it is not stored.
    EXPECT_FALSE(configuration->getBool(P0, key, false));
    EXPECT_EQ(ask("Configuration", "setBool", encode(valueArgs<MsgArgsOptionBool>(key, false))).error(),
              "internal error, can't set value: " + key);

    ASSERT_EQ(::rmdir(conf.c_str()), 0);
    const ServiceAPIResponse stored = ask("Configuration", "setBool", encode(valueArgs<MsgArgsOptionBool>(key, false)));
    EXPECT_FALSE(stored.has_error()) << stored.error();
    EXPECT_EQ(stored.result(), encode(valueArgs<MsgArgsOptionBool>(key, false)));
    Poco::JSON::Parser parser;
    const auto file = parser.parse(hx::test::readConfiguration(dir.path(), conf)).extract<Poco::JSON::Object::Ptr>();
    EXPECT_FALSE(file->getObject("default")
                     ->getObject("protection")
                     ->getObject("av")
                     ->getObject("enable")
                     ->getValue<bool>("user_value"));
}

// A fixture that reads a key the configuration lacks, through a log site that holds back
// repeats, in its set-up and in its test; run by hand, so that two tests follow each other in
// one process, as when the binary runs all its tests.
class ReadsAMissingKey : public HandlersTest {
public:
    void TestBody() override { readTheMissingKey(); }
    using HandlersTest::SetUp;
    using HandlersTest::TearDown;

protected:
    void beforeServerStarts() override { readTheMissingKey(); }
    void readTheMissingKey() { configuration->getBool(P0, "no.such.key", false); }
};

TEST(HandlersFixture, EachTestsSetUpLogsAfreshWhatTheTestBeforeItLogged)
{
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        hx::test::LogCapture config("config");
        ReadsAMissingKey test;
        test.SetUp();
        // The second run's set-up comes well within a second of the first run's test.
        EXPECT_EQ(config.count("Property does not exist: key no.such.key"), 1u);
        test.TestBody();
        test.TearDown();
    }
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
