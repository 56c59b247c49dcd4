/*
 * Checks that environment entries are copied unsplit and that variables replace entries by exact
 * name.
 */
#include "Tivor/Process/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using Tivor::Process::currentEnvironment;
using Tivor::Process::withVariables;

TEST(Environment, CurrentIsOurs)
{
    // The value holds '=' and a space, which must both survive the copy.
    ASSERT_EQ(::setenv("HX_PROCESS_MARK", "a=b c", 1), 0);
    const auto entries = currentEnvironment();
    ::unsetenv("HX_PROCESS_MARK");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "HX_PROCESS_MARK=a=b c"), 1);
}

TEST(Environment, VariablesReplaceEntriesOfTheSameNameOnly)
{
    const std::vector<std::string> base = {"PATH=/bin", "HOME=/root", "PATHX=1", "EMPTY=", "ODD"};
    // PATHX stays because the full name before '=' is compared; the new entries follow the kept
    // ones, sorted by name.
    EXPECT_EQ(withVariables(base, {{"PATH", "/usr/bin"}, {"NEW", "x=y"}, {"ODD", "2"}}),
              (std::vector<std::string>{"HOME=/root", "PATHX=1", "EMPTY=", "NEW=x=y", "ODD=2", "PATH=/usr/bin"}));
    EXPECT_EQ(withVariables(base, {}), base);
}

} // namespace
