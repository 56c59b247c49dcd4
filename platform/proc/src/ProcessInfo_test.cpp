#include "Tivor/ProcessInfo.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(ProcessInfo, ExecutableOfThisProcess)
{
    EXPECT_EQ(Tivor::Proc::executablePath(::getpid()), std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(ProcessInfo, UnknownOrInvalidPidGivesEmpty)
{
    hx::test::TempDir proc;
    EXPECT_EQ(Tivor::Proc::executablePath(4242, proc.path()), "");
    EXPECT_EQ(Tivor::Proc::executablePath(0), "");
    EXPECT_EQ(Tivor::Proc::executablePath(-1), "");
}

TEST(ProcessInfo, ReadsTheLinkUnderAnotherRoot)
{
    hx::test::TempDir proc;
    hx::test::makeFolders(proc / "77");
    std::filesystem::create_symlink("/usr/local/halvex/bin/hx service", proc / "77/exe");
    EXPECT_EQ(Tivor::Proc::executablePath(77, proc.path()), "/usr/local/halvex/bin/hx service");
}

TEST(ProcessInfo, ChildrenOfEveryThreadAreListed)
{
    hx::test::TempDir proc;
    hx::test::makeFolders(proc / "10/task/10");
    hx::test::makeFolders(proc / "10/task/12");
    hx::test::writeFile(proc / "10/task/10/children", "11 13 ");
    hx::test::writeFile(proc / "10/task/12/children", "14 ");
    std::vector<pid_t> children;
    ASSERT_TRUE(Tivor::Proc::childPids(10, children, proc.path()));
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<pid_t>{11, 13, 14}));

    children.clear();
    EXPECT_FALSE(Tivor::Proc::childPids(99, children, proc.path()));
    EXPECT_FALSE(Tivor::Proc::childPids(-1, children));
    EXPECT_TRUE(children.empty());
}

TEST(ProcessInfo, ARealChildIsListed)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    std::vector<pid_t> children;
    EXPECT_TRUE(Tivor::Proc::childPids(::getpid(), children));
    EXPECT_NE(std::find(children.begin(), children.end(), child), children.end());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
