/*
 * Checks how the GUI's level is picked out of the service's list of module levels, and that the
 * threshold starts closed and then follows setLoggerState.
 */
#include "Logger.h"

#include <gtest/gtest.h>

namespace Tivor::Gui {
namespace {

struct LevelCase {
    // Becomes the suffix of the test's name, so gtest wants it unique and made of letters and
    // digits.
    const char* name;
    const char* configuration;
    std::optional<int> level;
    const char* problem;
};

class GuiLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GuiLevelTest, TakesTheItemNamedExactlyHxGui)
{
    std::string problem;
    EXPECT_EQ(Logger::guiLevelFrom(GetParam().configuration, problem), GetParam().level);
    // Only the start is compared, so a case need not repeat the quoted value at the end of the
    // message; an empty expected text matches any problem.
    EXPECT_EQ(problem.substr(0, std::string(GetParam().problem).size()), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, GuiLevelTest,
    ::testing::Values(LevelCase{"InTheMiddle", "a:2,hx_gui:3,z:6", 3, ""},
                      LevelCase{"LastWithoutComma", "a:2,hx_gui:1", 1, ""},
                      LevelCase{"AfterALongerName", "hx_gui_x:0,hx_gui:6", 6, ""},
                      LevelCase{"OnlyALongerName", "hx_gui_x:0,x_hx_gui:1", std::nullopt,
                                "Warning: missed log level for gui module in the response"},
                      LevelCase{"Missing", "a:2,z:6", std::nullopt, "Warning: missed log level for gui module in the response"},
                      LevelCase{"WithoutColon", "a:2,hx_gui", std::nullopt, ""},
                      LevelCase{"NotANumber", "hx_gui:high", std::nullopt, "Function getLogLevel throw an exception: "},
                      LevelCase{"Empty", "", std::nullopt, "Error: got empty string log level from server."}),
    [](const ::testing::TestParamInfo<LevelCase>& param) { return std::string(param.param.name); });

TEST(GuiLogger, NothingPassesBeforeTheServiceLevelIsKnown)
{
    EXPECT_EQ(Logger::threshold(), Logger::InitialThreshold);
    Logger::instance()->setLoggerState(3);
    EXPECT_EQ(Logger::threshold(), 3);
    // The threshold belongs to the whole process; putting the initial value back keeps this test's
    // level from reaching later ones.
    Logger::instance()->setLoggerState(Logger::InitialThreshold);
}

} // namespace
} // namespace Tivor::Gui
