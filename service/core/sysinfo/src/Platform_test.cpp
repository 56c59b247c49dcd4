/*
 * Tests Platform's path, file and process helpers against a temporary folder, /proc and real child
 * processes. The launch tests change state of the whole test process, such as PATH or a signal's
 * handling, and put it back straight after the launch, before they check its result. They then
 * reap the child with waitpid and judge it by how it ended.
 */
#include "Tivor/Util/Platform.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Tivor::Util::Platform;

TEST(Platform, DirName)
{
    // A trailing slash is dropped before the last part is removed: "/usr/local/" becomes
    // "/usr/local" and gives "/usr", while "usr/" becomes "usr" and gives ".".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"file", "."},     {"/usr", "/"},       {"/", "/"},
        {"/usr/local/", "/usr"}, {"usr/", "."}, {"/a/b/c", "/a/b"}, {"a/b/", "a"},
    };
    for (const auto& [path, dir] : cases) {
        EXPECT_EQ(Platform::getDirName(std::string(path)), dir) << path;
        EXPECT_EQ(Platform::getDirName(path), dir) << path;
    }
    // A null pointer is treated as an empty path.
    EXPECT_EQ(Platform::getDirName(static_cast<const char*>(nullptr)), "");
}

TEST(Platform, FileAttributes)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "f", "12345");
    EXPECT_EQ(Platform::getFileSize(dir / "f"), 5);
    // A missing file has size 0, the same answer as an empty one.
    EXPECT_EQ(Platform::getFileSize(dir / "missing"), 0);

    struct stat st {};
    st.st_mtim.tv_sec = 1700000000;
    st.st_mtim.tv_nsec = 123456789;
    // Seconds times 1000000000 plus the nanoseconds, in one 64-bit number.
    EXPECT_EQ(Platform::getModificationTime(st), 1700000000123456789LL);
}

TEST(Platform, ActualPath)
{
    hx::test::TempDir dir;
    hx::test::makeFolders(dir / "a/b");
    hx::test::LogCapture log("main");
    // Both sides are resolved, because the temporary folder may itself lie behind a symbolic link.
    EXPECT_EQ(Platform::getActualPath(dir / "a/./b/.."), Platform::getActualPath(dir / "a"));
    // A path that can't be resolved comes back unchanged, with an error in the log.
    EXPECT_EQ(Platform::getActualPath(dir / "missing/x"), dir / "missing/x");
    EXPECT_TRUE(log.contains("ERROR Error on getting realpath of: " + (dir / "missing/x")));
    EXPECT_TRUE(log.contains("TRACE Actualpath: "));
}

TEST(Platform, ProcessPathOfThisProcess)
{
    EXPECT_FALSE(Platform::getProcessPath(::getpid()).empty());
    EXPECT_EQ(Platform::getProcessPath(-5), "");
}

std::string statusLines(int32_t pid, const std::string& prefix)
{
    std::string lines;
    std::istringstream status(hx::test::readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        // With start position 0, rfind can match only at the beginning of the line.
        if (line.rfind(prefix, 0) == 0)
            lines += line + "\n";
    }
    return lines;
}

TEST(Platform, LaunchedChildHasOnlySigintBlockedAndTheGivenEnvironment)
{
    // The service blocks SIGTERM in every thread and may ignore signals; the child must
    // inherit neither.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    ::signal(SIGUSR1, SIG_IGN);

    int32_t pid = -1;
    // Thirty seconds keeps the child alive long enough for the /proc reads below.
    const bool started = Platform::launchProcess("sleep", {"30"}, pid, {{"HX_MARK", "mark 1"}, {"PATH", "/usr/bin:/bin"}});
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::signal(SIGUSR1, SIG_DFL);
    ASSERT_TRUE(started);
    ASSERT_GT(pid, 0);

    // Wait until the child runs the new program, so /proc shows what it got. The
    // executable link changes before the kernel has laid out the new environment, so
    // wait for the environment itself.
    const std::string environPath = "/proc/" + std::to_string(pid) + "/environ";
    // Gives up after 200 waits of 10 ms, about two seconds, and leaves the checks below to fail.
    for (int i = 0; i < 200 && hx::test::readFile(environPath).find("HX_MARK=") == std::string::npos; ++i)
        ::usleep(10 * 1000);
    // SIGINT is signal 2: bit 1 of the mask; SIGUSR1 (10) is no longer ignored.
    EXPECT_EQ(statusLines(pid, "SigBlk:"), "SigBlk:\t0000000000000002\n");
    // substr(8) skips "SigIgn:" and the tab. Signal 10 is bit 9, so the mask tested is 0x200.
    EXPECT_EQ(std::stoull(statusLines(pid, "SigIgn:").substr(8), nullptr, 16) & (1ull << (SIGUSR1 - 1)), 0u);
    const std::string environment = hx::test::readFile(environPath);
    // The explicit length of 15 keeps the NUL that ends an entry in environ, so a longer value
    // wouldn't match.
    EXPECT_NE(environment.find(std::string("HX_MARK=mark 1\0", 15)), std::string::npos);
    EXPECT_NE(environment.find(std::string("PATH=/usr/bin:/bin\0", 19)), std::string::npos);

    // SIGTERM reaches it.
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Ending by this signal shows the block set above wasn't inherited.
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(Platform, LaunchFindsBareNamesInTheServicePath)
{
    // The first executable file of that name in the service's PATH runs, whatever PATH the
    // child is given.
    hx::test::TempDir dir;
    for (const char* folder : {"skipped", "first", "second"})
        hx::test::makeFolders(dir / folder);
    // Mode 0600 has no execute permission, so the search has to go on to the next folder. The exit
    // codes 5, 7 and 9 tell which script ran.
    hx::test::writeFile(dir / "skipped/hx-probe", "#!/bin/sh\nexit 5\n", 0600);
    hx::test::writeFile(dir / "first/hx-probe", "#!/bin/sh\nexit 7\n", 0700);
    hx::test::writeFile(dir / "second/hx-probe", "#!/bin/sh\nexit 9\n", 0700);
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string previous = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", ((dir / "skipped:") + (dir / "first:") + (dir / "second")).c_str(), 1);
    int32_t pid = -1;
    // The child's PATH names only "second", so an exit code of 9 would mean the wrong PATH was
    // searched.
    const bool started = Platform::launchProcess("hx-probe", {}, pid, {{"PATH", dir / "second"}});
    // A failed launch doesn't write pid, so it still names the first child for waitpid below.
    const bool missing = Platform::launchProcess("hx-no-such-program", {}, pid, {});
    ::setenv("PATH", previous.c_str(), 1);
    ASSERT_TRUE(started);
    EXPECT_FALSE(missing);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(Platform, LaunchFailureLeavesPidAlone)
{
    int32_t pid = 77;
    // A name with a slash skips the PATH search, so the failure comes from the spawn itself, and
    // pid is assigned only when that succeeds.
    EXPECT_FALSE(Platform::launchProcess("/nonexistent/program", {}, pid, {}));
    EXPECT_EQ(pid, 77);
}

} // namespace
