/*
 * Checks refused and failed replacements in the test process, and a successful one in a forked
 * child, since success would replace the test program itself.
 */
#include "Tivor/Process/Replace.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Tivor::Process;

TEST(Replace, AFailedReplacementSaysWhyAndLeavesUsRunning)
{
    EXPECT_EQ(replaceProcess({"/nonexistent/program"}, {}), ENOENT);
    EXPECT_EQ(replaceProcess({"relative/program"}, {}), EINVAL);
    EXPECT_EQ(replaceProcess({}, {}), EINVAL);
}

TEST(Replace, TheProgramKeepsOurPidAndGetsExactlyItsArgumentsAndEnvironment)
{
    // A child of ours replaces itself with a shell that reports what it was given.
    hx::test::TempDir dir;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string out = dir / "out";
        // The arguments after the script become $0 and $1. $$ must equal the forked pid, and an
        // empty $HOME shows that nothing of our environment leaked in.
        const std::string script = "echo \"$$ $0 $1 [$ONLY] [$HOME]\" > " + out;
        // Returns only on failure; _exit then ends the child before it can run the rest of the
        // test.
        replaceProcess({"/bin/sh", "-c", script, "zero", "one"}, {"ONLY=this"});
        ::_exit(127);
    }
    // Waits for the newline because the shell creates the file before echo writes to it.
    ASSERT_TRUE(hx::test::waitForTextInFile(dir / "out", "\n"));
    EXPECT_EQ(hx::test::readFile(dir / "out"), std::to_string(pid) + " zero one [this] []\n");
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
