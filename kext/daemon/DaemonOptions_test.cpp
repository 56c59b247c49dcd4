/*
 * Runs the parser over a table of argument lists, good and bad, comparing the parsed fields on
 * success and requiring a reason on failure.
 */
#include "DaemonOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(DaemonOptions, Table)
{
    // marks is the number of paths expected, not their text. Where ok is false, mode, marks and
    // level are not compared.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        DaemonOptions::Mode mode;
        std::size_t marks;
        unsigned level;
    } cases[] = {
        {{}, true, DaemonOptions::Mode::Run, 0, 0},
        {{"--mark", "/m", "--mark", "/n", "--log-level", "12"}, true, DaemonOptions::Mode::Run, 2, 12},
        {{"--version"}, true, DaemonOptions::Mode::Version, 0, 0},
        {{"--help"}, true, DaemonOptions::Mode::Help, 0, 0},
        {{"--mark"}, false, DaemonOptions::Mode::Run, 0, 0},
        {{"--mark", "relative"}, false, DaemonOptions::Mode::Run, 0, 0},
        {{"--log-level", "x"}, false, DaemonOptions::Mode::Run, 0, 0},
        {{"--log-level", "-1"}, false, DaemonOptions::Mode::Run, 0, 0},
        {{"start-later"}, false, DaemonOptions::Mode::Run, 0, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto parsed = parseDaemonOptions(c.args, error);
        // A row whose outcome differs ends the test here, so the rows after it are not run; the
        // arguments printed tell which row it was.
        ASSERT_EQ(parsed.has_value(), c.ok) << ::testing::PrintToString(c.args);
        if (!parsed) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(parsed->mode, c.mode);
        EXPECT_EQ(parsed->marks.size(), c.marks);
        EXPECT_EQ(parsed->logLevel, c.level);
    }
}

} // namespace
