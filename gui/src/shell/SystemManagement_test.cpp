// The console's system commands through fixture programs standing in for systemctl and the
// extension listing tool.
#include "SystemManagement.h"

#include "FixtureProgram.h"
#include "LogCapture.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;

// Feeds text straight to the parser, so no process is started.
TEST(SystemManagementListing, FirstProductLineWithAStateDecides)
{
    struct Case {
        const char* listing;
        SystemManagement::SEXT_STATUS expected;
    };
    // The first row holds both states and expects the earlier line to win. The third has a product
    // line without a known state and another vendor's enabled line, which must not count. The
    // fourth goes past a terminated entry and a blank line to reach the enabled one. The
    // upper-case row shows that the identifier is matched case-sensitively.
    const Case cases[] = {
        {"1 extension(s)\n*\t*\tX com.halvex.sext (1.0) [activated waiting for user]\n"
         "*\t*\tX com.halvex.sext (1.1) [activated enabled]\n",
         SystemManagement::SEXT_WAITING_FOR_APPROVAL},
        {"*\t*\tX com.halvex.sext (1.0) [activated enabled]\n", SystemManagement::SEXT_ACTIVE},
        {"*\t*\tX com.halvex.sext (1.0) [terminated waiting to uninstall]\n"
         "*\t*\tX com.other.sext [activated enabled]\n",
         SystemManagement::SEXT_NOT_FOUND},
        {"*\t*\tX com.halvex.sext (1.0) [terminated]\n\n*\t*\tX com.halvex.sext (2.0) [activated enabled]\n",
         SystemManagement::SEXT_ACTIVE},
        {"*\t*\tX COM.HALVEX.sext [activated enabled]\n", SystemManagement::SEXT_NOT_FOUND},
        {"", SystemManagement::SEXT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemManagement::parseSextListing(QString::fromUtf8(c.listing)), c.expected) << c.listing;
    }
}

TEST(SystemManagementListing, WithoutAListingToolAnswersNotFoundAtOnce)
{
    LogCapture log;
    // Linux has no listing tool: the standard program cannot start.
    ScopedEnv tool("HX_GUI_SEXTCTL", "");
    EXPECT_EQ(SystemManagement::getSextStatus(), SystemManagement::SEXT_NOT_FOUND);
    // SEXT_NOT_FOUND is also the answer for a timeout and for a listing without a match; only this
    // log line proves that the start itself failed.
    EXPECT_TRUE(log.contains("Failed to start SEXT contoll app"));
}

#ifdef HX_TEST_HOOKS

// Puts small scripts in place of the system programs. The scripts live in programs, and each test
// points an environment variable at the one it needs.
class SystemManagementProgramsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a usable place for the
    // scripts.
    void SetUp() override { ASSERT_TRUE(programs.isValid()); }
    // The waits belong to the process, not to an object, so a shortened value would carry over
    // into the tests that follow. Running here restores them even when an assertion ended the test
    // early.
    void TearDown() override
    {
        SystemManagement::setListingWaits(SystemManagement::DefaultListingWaitMs,
                                          SystemManagement::DefaultListingWaitMs);
    }

    FixturePrograms programs;
};

TEST_F(SystemManagementProgramsTest, ReadsTheListingToolsOutput)
{
    struct Case {
        const char* output;
        SystemManagement::SEXT_STATUS expected;
    };
    // The doubled backslashes reach the script as \n and \000; the shell's printf turns them into
    // a line break and a zero byte.
    const Case cases[] = {
        {"X com.halvex.sext [activated waiting for user]\\nX com.halvex.sext [activated enabled]",
         SystemManagement::SEXT_WAITING_FOR_APPROVAL},
        {"X com.halvex.sext [activated enabled]", SystemManagement::SEXT_ACTIVE},
        {"X com.halvex.sext [terminated]", SystemManagement::SEXT_NOT_FOUND},
        // Everything after a zero byte is ignored.
        {"header\\000X com.halvex.sext [activated enabled]", SystemManagement::SEXT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // The script leaves with status 9 and prints nothing unless its first argument is "list",
        // so a wrong argument would make the rows that expect a state fail. The space in the file
        // name checks that the path is not split into program and argument.
        const QString tool = programs.write("list tool", QByteArray("[ \"$1\" = list ] || exit 9\nprintf '") +
                                                             c.output + "\\n'");
        ScopedEnv env("HX_GUI_SEXTCTL", tool);
        EXPECT_EQ(SystemManagement::getSextStatus(), c.expected) << c.output;
    }
}

TEST_F(SystemManagementProgramsTest, AListingToolThatHangsAnswersNotFound)
{
    LogCapture log;
    // Start keeps a generous 5000 ms so that a slow machine does not fail there; the 200 ms limit
    // for the end is the one meant to run out, well before the script's 30 seconds.
    SystemManagement::setListingWaits(5000, 200);
    // With exec the shell becomes the sleep process, so the kill reaches the sleeper itself and
    // not a parent shell.
    ScopedEnv env("HX_GUI_SEXTCTL", programs.write("slow tool", "exec sleep 30"));
    EXPECT_EQ(SystemManagement::getSextStatus(), SystemManagement::SEXT_NOT_FOUND);
    // Tells the timeout apart from a failed start, which gives the same status.
    EXPECT_TRUE(log.contains("Failed to list SEXT status"));
}

TEST_F(SystemManagementProgramsTest, CommandsSendTheirArgumentsAndAnswerTheExitStatus)
{
    struct Case {
        SystemManagement::LOAD_ARGUMENTS command;
        int status;
        QStringList expected;
    };
    // Both commands send "start" and differ only in the unit name. Statuses 5 and 27 show that a
    // failing exit code comes back unchanged and is not reduced to -1 or 1.
    const Case cases[] = {
        {SystemManagement::START_SERVICE, 0, {"start", "halvex.service"}},
        {SystemManagement::LOAD_KEXT, 0, {"start", "halvex-kernel.service"}},
        {SystemManagement::LOAD_KEXT, 5, {"start", "halvex-kernel.service"}},
        {SystemManagement::START_SERVICE, 27, {"start", "halvex.service"}},
    };
    for (const Case& c : cases) {
        // Drops what the previous row recorded, so the arguments compared below can only come from
        // this row's call.
        programs.clearRecord();
        ScopedEnv env("HX_GUI_SYSTEMCTL", programs.writeRecorder("system ctl", c.status));
        EXPECT_EQ(SystemManagement::performSysCom(c.command), c.status);
        EXPECT_EQ(programs.recorded(), c.expected);
    }
}

TEST_F(SystemManagementProgramsTest, PanesRunNothing)
{
    // The recorder would exit with 3, so an answer of 0 already suggests that it was not run;
    // recorderRan() settles it.
    ScopedEnv env("HX_GUI_SYSTEMCTL", programs.writeRecorder("system ctl", 3));
    EXPECT_EQ(SystemManagement::performSysCom(SystemManagement::CALL_SYS_WIND_FDA), 0);
    EXPECT_EQ(SystemManagement::performSysCom(SystemManagement::CALL_SYS_WIND_GENERAL), 0);
    EXPECT_FALSE(programs.recorderRan());
}

TEST_F(SystemManagementProgramsTest, AMissingProgramAnswersMinusOne)
{
    // A path where no script was written: the start fails and run() gives -1, a value distinct
    // from the exit statuses in the table above.
    ScopedEnv env("HX_GUI_SYSTEMCTL", programs.path("no such ctl"));
    EXPECT_EQ(SystemManagement::performSysCom(SystemManagement::START_SERVICE), -1);
}

TEST_F(SystemManagementProgramsTest, RestartAsksForAReboot)
{
    const QString recorder = programs.writeRecorder("system ctl", 0);
    ScopedEnv env("HX_GUI_SYSTEMCTL", recorder);
    // Never reach the real systemctl from a test.
    ASSERT_EQ(qEnvironmentVariable("HX_GUI_SYSTEMCTL"), recorder);
    SystemManagement::restartSystem();
    // restartSystem returns nothing, so the recorded argument is the only evidence of what it ran.
    EXPECT_EQ(programs.recorded(), QStringList{"reboot"});
}

#endif

} // namespace
