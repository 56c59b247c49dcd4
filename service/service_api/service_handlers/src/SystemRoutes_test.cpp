// The "Logger", "SystemInfo" and "Debug" routes.
#include "HandlersFixture.h"

#include <Tivor/Base/Logger.h>
#include <Tivor/Configuration/ConfigurationKeys.h>

#include <gtest/gtest.h>

namespace Tivor::ServiceAPI::Testing {
namespace {

// The level string read at the start is the baseline. After each change the route and the stored
// configuration must both agree with the expected string, so a level that is applied but not
// stored, or the reverse, fails the test.
TEST_F(HandlersTest, LogLevelsAreAppliedAndStored)
{
    Logger& logger = Logger::instance();
    ASSERT_EQ(logger.initWithLogFile(dir / "log/hx_service.log"), 0);
    const std::string initial = logger.getModulesLogLevel();
    EXPECT_NE(initial.find("HX_API:6,PBM:6"), std::string::npos) << initial;

    // Items that are not understood change nothing and create no logger.
    for (const char* text : {"HX_API:7", "HX_API:-1", "HX_API", "HX_API:", ":", "::", ",", "nosuchlogger:2",
                             "HX_API:x"}) {
        // The texts cover levels outside the range, missing or non-numeric levels, empty names and
        // an unknown logger. Each request is still answered without an error, so a client cannot
        // tell from the answer that nothing changed.
        MsgArgsLogLevels args;
        args.set_logconfigurationstring(text);
        const ServiceAPIResponse response = ask("Logger", "setModulesLogLevel", encode(args));
        EXPECT_FALSE(response.has_error()) << text;
        EXPECT_FALSE(response.has_result()) << text;
        MsgArgsLogLevels levels;
        ASSERT_TRUE(levels.ParseFromString(ask("Logger", "getModulesLogLevel").result()));
        EXPECT_EQ(levels.logconfigurationstring(), initial) << text;
        EXPECT_EQ(configuration->getString(P0, Configuration::logger_level, false), initial) << text;
    }
    // exists() only looks the name up, whereas getInstance() would create the logger and defeat
    // the check.
    EXPECT_FALSE(log4cplus::Logger::exists("nosuchlogger"));

    MsgArgsLogLevels args;
    args.set_logconfigurationstring("all:4,HX_API:1");
    EXPECT_FALSE(ask("Logger", "setModulesLogLevel", encode(args)).has_result());
    MsgArgsLogLevels levels;
    ASSERT_TRUE(levels.ParseFromString(ask("Logger", "getModulesLogLevel").result()));
    std::string expected = initial;
    // Builds the expected string by hand: "HX_API:6,PBM:6" becomes "HX_API:4,PBM:4" and then
    // "HX_API:1,PBM:4", as the specific item follows "all" in the request. The search can resume
    // at the same position because ":4" now stands there.
    for (std::string::size_type at = expected.find(":6"); at != std::string::npos; at = expected.find(":6", at)) {
        expected[at + 1] = '4';
    }
    expected.replace(expected.find("HX_API:4"), 8, "HX_API:1");
    EXPECT_EQ(levels.logconfigurationstring(), expected);
    EXPECT_EQ(configuration->getString(P0, Configuration::logger_level, false), expected);

    // "all:6" switches every logger off, the handlers' own included.
    args.set_logconfigurationstring("all:6");
    EXPECT_FALSE(ask("Logger", "setModulesLogLevel", encode(args)).has_error());
    // Equal to the baseline again, which holds only if each level in it was 6.
    EXPECT_EQ(logger.getModulesLogLevel(), initial);

    // A level list that is missing is refused by the framework.
    EXPECT_EQ(ask("Logger", "setModulesLogLevel").error(), "internal error, failed to get response msg.");
}

TEST_F(HandlersTest, MachineIdentifierAndDebugRoute)
{
    hx::test::LogCapture api("HX_API");
    // The engine client is not there: the fallback identifier, the same each time.
    for (int i = 0; i < 2; ++i) {
        const ServiceAPIResponse response = ask("SystemInfo", "getMUID");
        MsgArgsMuid muid;
        ASSERT_TRUE(muid.ParseFromString(response.result()));
        EXPECT_EQ(muid.muid(), std::string(32, '0'));
    }
    // Counted before the raw call below, which would log the same line a third time.
    EXPECT_EQ(api.count("INFO SystemInfo get muid request..."), 2u);

    // The exact bytes a client receives for request Id 1.
    const std::optional<std::string> raw = call(*client, requestBytes("SystemInfo", "getMUID", 1));
    ASSERT_TRUE(raw.has_value());
    // The lengths nest: 0x20 is the 32 characters of the identifier, 0x22 adds their two-byte
    // header, and 0x26 (38) adds two bytes for the Id and two for the result's header.
    EXPECT_EQ(*raw, bytesOf({0x0a, 0x26, 0x08, 0x01, 0x1a, 0x22, 0x0a, 0x20}) + std::string(32, '0'));

    const ServiceAPIResponse crash = ask("Debug", "unexpectedServiceCrash");
    EXPECT_FALSE(crash.has_error());
    EXPECT_FALSE(crash.has_result());
    EXPECT_TRUE(api.contains("WARN Now hx_service will expectedly crash!!!"));
    // A further request is still answered, so the process has survived the debug route.
    EXPECT_TRUE(ask("SystemInfo", "getMUID").has_result());
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
