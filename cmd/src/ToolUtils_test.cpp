/*
 * Checks small helpers for text, profile names, files and the platform, and the functions that ask
 * pgrep and pmap about a process. The two outside programs are replaced by shell scripts in a
 * temporary folder, whose paths go into the table that toolPrograms() returns by reference. The
 * scripts log their arguments, so a test can check both the parsed answer and the command behind
 * it. The table outlives a single test, so the fixture saves it first and puts it back afterwards.
 */
#include "hx/cmd/ToolUtils.h"

#include <hx/test/TestSupport.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace hx::cmd {
namespace {

class ToolUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = toolPrograms(); }
    void TearDown() override { toolPrograms() = saved; }

    // A shell script standing in for an outside program; it records its arguments one a line.
    std::string fakeProgram(const std::string& name, const std::string& body)
    {
        const std::string path = dir / name;
        // The arguments are logged before the body runs, so a body such as "exit 1" still leaves
        // its record. The log is opened for appending, so two runs under one name add up in the
        // same file.
        hx::test::writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " +
                                      (dir / (name + ".args")) + "\n" + body + "\n", 0700);
        return path;
    }
    std::string argsOf(const std::string& name) { return hx::test::readFile(dir / (name + ".args")); }

    ToolPrograms saved;
    hx::test::TempDir dir;
};

TEST_F(ToolUtilsTest, SplitDropsEmptyPieces)
{
    EXPECT_EQ(split("total kB   12  34  5", ' '), (std::vector<std::string>{"total", "kB", "12", "34", "5"}));
    EXPECT_EQ(split("  a  ", ' '), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(split("", ' ').empty());
}

TEST_F(ToolUtilsTest, FormatStringCutsAt4095Bytes)
{
    const std::string big(5000, 'x');
    EXPECT_EQ(formatString("%s", big.c_str()), std::string(4095, 'x'));
    EXPECT_EQ(formatString("ERROR calling Configuration.getInt('%s','%s')", "DEFAULT", "product.version"),
              "ERROR calling Configuration.getInt('DEFAULT','product.version')");
}

TEST_F(ToolUtilsTest, ProfileNames)
{
    const std::pair<int, const char*> cases[] = {{-1, "UNKNOWN"},  {0, "DEFAULT"},
                                                 {1, "ON_EXEC"},   {2, "ON_ACCESS"},
                                                 {3, "ON_DEMAND"}, {4, "PERMANENT_PROTECTION"},
                                                 {5, "ON_PREFETCH"}, {6, "UNKNOWN"}};
    for (const auto& [profile, name] : cases) {
        EXPECT_EQ(profileToString(profile), name) << profile;
    }
}

TEST_F(ToolUtilsTest, FileExistsFollowsLinks)
{
    ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_FALSE(file_exists(dir / "dangling"));
    hx::test::writeFile(dir / "gone", "");
    EXPECT_TRUE(file_exists(dir / "dangling"));
}

TEST_F(ToolUtilsTest, GetOsIsTheKernelName)
{
    EXPECT_EQ(getOS(), "Linux");
    EXPECT_TRUE(isLINUX());
    EXPECT_FALSE(isOSX());
}

TEST_F(ToolUtilsTest, AProcessNameReachesPgrepAsOneArgument)
{
    toolPrograms().pgrep = fakeProgram("pgrep", "echo 12; echo 345");
    // A shell reading this name would act on the quotes, the semicolon and the command
    // substitution, and the touch would leave a file behind.
    const std::string name = "a\"b$(touch " + (dir / "pwned") + ");c 'd'";
    EXPECT_EQ(getProcessPid(name), "12 345");
    EXPECT_EQ(argsOf("pgrep"), name + "\n");
    // The numeric form keeps the first pid of "12 345"; with no match it is 0.
    EXPECT_EQ(getProcessPidLong(name), 12);
    EXPECT_FALSE(hx::test::fileExists(dir / "pwned"));

    toolPrograms().pgrep = fakeProgram("pgrep2", "exit 1");
    EXPECT_EQ(getProcessPid("x"), "");
    EXPECT_EQ(getProcessPidLong("x"), 0);
}

TEST_F(ToolUtilsTest, MemInfoFromTheLastLineOfPmap)
{
    struct Case {
        std::string pgrep;
        std::string pmap;
        nlohmann::json expected;
        std::string pmapArgs;
    };
    const std::string table = "echo '7:   sleep'; echo 'Address Kbytes RSS Dirty Mode Mapping';"
                              "echo '---------------- ------- ------- -------';";
    // The figures come from the last line alone: in 'total kB 2212 884 104' the third word is the
    // virtual size and the fourth the reserved one. With pids 7 and 8 the later line, 50 and 40,
    // wins.
    const Case cases[] = {
        {"exit 1", "echo never", nullptr, ""},                                        // no process
        {"echo 7", "echo 'total kB 12'", nullptr, "-x\n7\n"},                         // short line
        {"echo 7", table + "echo 'total kB    2212     884     104'",
         {{"reserved", 884}, {"virtual", 2212}}, "-x\n7\n"},
        {"echo 7; echo 8", table + "echo 'total kB 1 2 3'; echo 'total kB  50  40  3'",
         {{"reserved", 40}, {"virtual", 50}}, "-x\n7\n8\n"},                           // two pids: the last
        {"echo 7", "echo 'total kB 1 2 3'; exit 1", nullptr, "-x\n7\n"},               // pmap fails
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh name for each case keeps the appended argument logs apart.
        const std::string suffix = std::to_string(n++);
        toolPrograms().pgrep = fakeProgram("pgrep" + suffix, c.pgrep);
        toolPrograms().pmap = fakeProgram("pmap" + suffix, c.pmap);
        EXPECT_EQ(getMemInfo("hx_service"), c.expected) << suffix;
        if (!c.pmapArgs.empty()) {
            EXPECT_EQ(argsOf("pmap" + suffix), c.pmapArgs) << suffix;
        }
    }
    toolPrograms().pgrep = fakeProgram("pgrepx", "echo 7");
    toolPrograms().pmap = dir / "missing";
    EXPECT_EQ(getMemInfo("hx_service"), nullptr);
}

} // namespace
} // namespace hx::cmd
