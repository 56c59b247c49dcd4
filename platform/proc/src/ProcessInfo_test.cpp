#include "Tivor/Proc/ProcessInfo.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstring>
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
    EXPECT_FALSE(Tivor::Proc::processEnded(child));
    ::kill(child, SIGKILL);
    // Killed but not reaped, it still exists; reaped, it has ended.
    EXPECT_FALSE(Tivor::Proc::processEnded(child));
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(Tivor::Proc::processEnded(child));
}

} // namespace

namespace {

int32_t argcOf(const std::vector<char>& area)
{
    int32_t argc = 0;
    std::memcpy(&argc, area.data(), sizeof(argc));
    return argc;
}

TEST(ProcessArgumentArea, ArgcPathAndCmdlineFromAFixtureTree)
{
    hx::test::TempDir proc;
    hx::test::makeFolders(proc / "31");
    std::filesystem::create_symlink("/bin/ls (deleted)", proc / "31/exe");
    const std::string cmdline("ls\0-l\0/var\0", 11);
    hx::test::writeFile(proc / "31/cmdline", cmdline);

    std::vector<char> area;
    ASSERT_EQ(Tivor::Proc::processArgumentArea(31, area, proc.path()), 0);
    EXPECT_EQ(argcOf(area), 3);
    EXPECT_EQ(std::string(area.begin() + 4, area.end()), std::string("/bin/ls\0", 8) + cmdline);
}

TEST(ProcessArgumentArea, EmptyCmdlineGivesArgcZero)
{
    hx::test::TempDir proc;
    hx::test::makeFolders(proc / "32");
    hx::test::writeFile(proc / "32/cmdline", "");
    std::vector<char> area;
    ASSERT_EQ(Tivor::Proc::processArgumentArea(32, area, proc.path()), 0);
    EXPECT_EQ(argcOf(area), 0);
    EXPECT_EQ(area.size(), 5u);
}

TEST(ProcessArgumentArea, MissingProcessGivesErrno)
{
    hx::test::TempDir proc;
    std::vector<char> area{'x'};
    EXPECT_EQ(Tivor::Proc::processArgumentArea(33, area, proc.path()), ENOENT);
    EXPECT_TRUE(area.empty());
    EXPECT_NE(Tivor::Proc::processArgumentArea(-1, area), 0);
}

TEST(ProcessArgumentArea, ThisProcess)
{
    std::vector<char> area;
    ASSERT_EQ(Tivor::Proc::processArgumentArea(::getpid(), area), 0);
    EXPECT_GE(argcOf(area), 1);
    const std::string path(area.data() + 4);
    EXPECT_EQ(path, std::filesystem::read_symlink("/proc/self/exe").string());
}

} // namespace

namespace {

TEST(ProcessList, FixtureTableWithOddNamesAndStrayEntries)
{
    hx::test::TempDir proc;
    hx::test::makeFolders(proc / "1");
    hx::test::writeFile(proc / "1/stat", "1 (init) S 0 1 1 0 -1\n");
    hx::test::makeFolders(proc / "42");
    // A command name with blanks and a closing parenthesis of its own.
    hx::test::writeFile(proc / "42/stat", "42 (a) b (c)) R 7 40 40 0\n");
    hx::test::makeFolders(proc / "43"); // ended while the table was read: no stat
    hx::test::makeFolders(proc / "self");
    hx::test::writeFile(proc / "cpuinfo", "x");
    std::vector<Tivor::Proc::ProcessEntry> list;
    ASSERT_EQ(Tivor::Proc::listProcesses(list, proc.path()), 0);
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].pid, 1);
    EXPECT_EQ(list[0].ppid, 0);
    EXPECT_EQ(list[1].pid, 42);
    EXPECT_EQ(list[1].ppid, 7);
    EXPECT_EQ(list[1].pgid, 40);
    EXPECT_EQ(Tivor::Proc::listProcesses(list, proc / "missing"), ENOENT);
}

TEST(ProcessList, ThisProcessIsInTheRealTable)
{
    std::vector<Tivor::Proc::ProcessEntry> list;
    ASSERT_EQ(Tivor::Proc::listProcesses(list), 0);
    const auto self = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.pid == ::getpid(); });
    ASSERT_NE(self, list.end());
    EXPECT_EQ(self->ppid, ::getppid());
    EXPECT_EQ(self->pgid, ::getpgrp());
}

} // namespace

namespace {

// Only the entries of that user, the newest pid first; stray names and other users' entries
// are left out, and this process is found among its own user's in the real table.
TEST(ProcessList, ProcessesOfOneUserNewestFirst)
{
    hx::test::TempDir proc;
    for (const char* name : {"7", "300", "42", "self", "12x"})
        hx::test::makeFolders(proc / name);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((proc / "42").c_str(), 65534, 65534), 0);
    }
    std::vector<pid_t> pids;
    ASSERT_EQ(Tivor::Proc::processIdsOwnedBy(::geteuid(), pids, proc.path()), 0);
    EXPECT_EQ(pids, root ? (std::vector<pid_t>{300, 7}) : (std::vector<pid_t>{300, 42, 7}));
    if (root) {
        ASSERT_EQ(Tivor::Proc::processIdsOwnedBy(65534, pids, proc.path()), 0);
        EXPECT_EQ(pids, std::vector<pid_t>{42});
    }
    EXPECT_EQ(Tivor::Proc::processIdsOwnedBy(::geteuid(), pids, proc / "missing"), ENOENT);
    EXPECT_TRUE(pids.empty());

    ASSERT_EQ(Tivor::Proc::processIdsOwnedBy(::geteuid(), pids), 0);
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
    EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end(), std::greater<>()));
}

} // namespace
