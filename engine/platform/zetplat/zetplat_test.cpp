/*
 * Exercises the library through its public header against the real system: temporary folders,
 * child programs, pipes, signals and device files. Expected results are mostly literal values,
 * with the running program's own path and generated byte patterns where a literal will not do.
 * Tests that touch files work in a folder of their own that goes away with the test. Those that
 * replace a signal handler put the former one back at their end, because handlers are shared by
 * the whole process and would reach later tests.
 */
#include "zetplat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string makeTempDir()
{
    // mkdtemp replaces the six X characters in place, so this string ends up as the name of the
    // new folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "zetplat.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp");
    return pattern;
}

// Owns its folder: the destructor deletes it with all its contents, also when a failed ASSERT
// leaves the test early.
struct TempDir {
    std::string path = makeTempDir();
    ~TempDir() { std::filesystem::remove_all(path); }
    void touch(const std::string& name) const { std::ofstream(path + "/" + name) << "x"; }
};

} // namespace

TEST(Zetplat, LastErrorIsKeptPerThread)
{
    SetLastError(183);
    uint32_t seenByOther = 0;
    std::thread other([&] {
        SetLastError(80);
        std::this_thread::yield();
        seenByOther = GetLastError();
    });
    // The join has to come before seenByOther is read, since the other thread writes it without a
    // lock.
    other.join();
    EXPECT_EQ(GetLastError(), 183u);
    EXPECT_EQ(seenByOther, 80u);
}

TEST(Zetplat, SplitPathFollowsDriveFolderNameExtensionRules)
{
    struct Row {
        const char* path;
        const char* drive;
        const char* folder;
        const char* name;
        const char* extension;
    };
    const Row rows[] = {
        {"D:\\dir\\file.tar.gz", "D:", "\\dir\\", "file.tar", ".gz"},
        {"/home/.profile", "", "/home/", "", ".profile"},
        {"dir.d/file", "", "dir.d/", "file", ""},
        {"plain", "", "", "plain", ""},
        {"", "", "", "", ""},
    };
    // Each part gets a full ZETPLAT_MAX_PATH buffer because _splitpath is told no sizes.
    for (const Row& row : rows) {
        std::vector<char> drive(ZETPLAT_MAX_PATH), folder(ZETPLAT_MAX_PATH), name(ZETPLAT_MAX_PATH),
            extension(ZETPLAT_MAX_PATH);
        _splitpath(row.path, drive.data(), folder.data(), name.data(), extension.data());
        EXPECT_STREQ(drive.data(), row.drive) << row.path;
        EXPECT_STREQ(folder.data(), row.folder) << row.path;
        EXPECT_STREQ(name.data(), row.name) << row.path;
        EXPECT_STREQ(extension.data(), row.extension) << row.path;
    }
}

TEST(Zetplat, MergeJoinsPartsWithSeparatorsOnlyWhereMissing)
{
    struct Row {
        const char* drive;
        const char* folder;
        const char* name;
        const char* extension;
        const char* expected;
    };
    const Row rows[] = {
        {"D", "dir", "f", "txt", "D:dir\\f.txt"},
        {nullptr, "/home/", "f", ".txt", "/home/f.txt"},
        {"", "", "f", "", "f"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const Row& row : rows) {
        // Filled with 'x' so that a missing terminator shows; the row of nulls must still produce
        // an empty string.
        std::vector<char> path(ZETPLAT_MAX_PATH, 'x');
        fnmerge(path.data(), row.drive, row.folder, row.name, row.extension);
        EXPECT_STREQ(path.data(), row.expected);
    }
}

TEST(Zetplat, MergeNeverWritesPastThePathBuffer)
{
    const std::string longName(ZETPLAT_MAX_PATH * 2, 'n');
    // The 16 extra bytes are a guard area. "/dir" and the added backslash take 5 of the 4095
    // usable bytes, so 4090 of the 8192 name characters fit and the extension gets no room.
    std::vector<char> path(ZETPLAT_MAX_PATH + 16, '#');
    fnmerge(path.data(), nullptr, "/dir", longName.c_str(), "ext");
    EXPECT_EQ(std::strlen(path.data()), ZETPLAT_MAX_PATH - 1u);
    EXPECT_EQ(path[ZETPLAT_MAX_PATH], '#');
}

TEST(Zetplat, FindFileMatchesTheLastComponentOnly)
{
    TempDir dir;
    dir.touch("a.sig");
    dir.touch("b.sig");
    dir.touch("c.txt");
    dir.touch(".hidden.sig");
    ZET_FIND_DATA data;
    static_assert(offsetof(ZET_FIND_DATA, cFileName) == 44);
    void* search = FindFirstFile((dir.path + "/*.sig").c_str(), &data);
    ASSERT_NE(search, nullptr);
    // FindFirstFile has already filled in the first match, so it is collected before the loop asks
    // for the next.
    std::vector<std::string> found {data.cFileName};
    while (FindNextFile(search, &data))
        found.emplace_back(data.cFileName);
    EXPECT_EQ(FindClose(search), 1);
    // Directory entries come in no promised order, so they are sorted before comparing.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> {"a.sig", "b.sig"}));

    // An empty result and a missing folder both answer null, which leaves no handle to close.
    EXPECT_EQ(FindFirstFile((dir.path + "/*.none").c_str(), &data), nullptr);
    EXPECT_EQ(FindFirstFile((dir.path + "/missing/*.sig").c_str(), &data), nullptr);
}

TEST(Zetplat, ExecuteProgramAnswersTheExitStatus)
{
    char sh[] = "/bin/sh";
    char flag[] = "-c";
    char exit3[] = "exit 3";
    char* const three[] = {sh, flag, exit3, nullptr};
    EXPECT_EQ(ExecuteProgram("/bin/sh", three), 3);
    // $$ is the shell's own process id, so the shell is ended by signal 9 and the answer is 128 +
    // 9 = 137.
    char kill9[] = "kill -9 $$";
    char* const killed[] = {sh, flag, kill9, nullptr};
    EXPECT_EQ(ExecuteProgram("/bin/sh", killed), 128 + 9);
    // Only absolute paths: nothing is looked up on the search path.
    char* const relative[] = {sh, nullptr};
    // The relative path is refused before a child is made. The absent absolute one gets as far as
    // execve, whose error comes back through the report pipe as -1.
    EXPECT_EQ(ExecuteProgram("sh", relative), -1);
    EXPECT_EQ(ExecuteProgram("/nonexistent/program", relative), -1);
}

namespace {

// Loops because several endings can arrive as a single SIGCHLD. errno is put back since waitpid
// changes it and the interrupted code may be about to read it.
void reapEveryEndedChild(int)
{
    const int saved = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
    errno = saved;
}

} // namespace

// The engine daemon reaps every ended child from its SIGCHLD handler; the status of a
// program run here must still reach its caller.
TEST(Zetplat, ExecuteProgramKeepsItsStatusFromAReapingHandler)
{
    struct sigaction reaper {};
    reaper.sa_handler = reapEveryEndedChild;
    ::sigemptyset(&reaper.sa_mask);
    // SA_RESTART resumes interrupted system calls where the system allows it, and SA_NOCLDSTOP
    // leaves out children that merely stop.
    reaper.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGCHLD, &reaper, &before), 0);
    char sh[] = "/bin/sh";
    char flag[] = "-c";
    char exit3[] = "exit 3";
    char* const three[] = {sh, flag, exit3, nullptr};
    int wrong = 0;
    // Whether the handler gets in first is a matter of timing, so one round would prove little.
    // Failures are counted and checked after the old handler is back.
    for (int i = 0; i < 50; ++i)
        wrong += ExecuteProgram("/bin/sh", three) != 3;
    ::sigaction(SIGCHLD, &before, nullptr);
    EXPECT_EQ(wrong, 0);
}

TEST(Zetplat, ExecuteAndGetRunsWithoutAShell)
{
    char out[64];
    // A shell would take the bar as a pipe; here it reaches echo as an ordinary character.
    EXPECT_NE(ExecuteAndGet("echo a|b", out, sizeof out), 0);
    EXPECT_STREQ(out, "a|b\n");

    // Output longer than the buffer is cut and still terminated.
    char small[4];
    // Size 4 leaves 3 characters and the terminator; the rest of "abcdef" is read and dropped.
    EXPECT_NE(ExecuteAndGet("echo abcdef", small, sizeof small), 0);
    EXPECT_STREQ(small, "abc");

    // The answer tells whether there was output, not whether the command succeeded: true exits
    // with 0 but prints nothing.
    EXPECT_EQ(ExecuteAndGet("true", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ExecuteAndGet("/nonexistent/program", out, sizeof out), 0);
    EXPECT_EQ(ExecuteAndGet("   ", out, sizeof out), 0);
}

TEST(Zetplat, ModuleFileNameOfTheProgramAndOfALibrary)
{
    char buffer[PATH_MAX];
    char expected[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", expected, sizeof expected - 1);
    ASSERT_GT(n, 0);
    expected[n] = '\0';
    EXPECT_EQ(GetModuleFileName(nullptr, buffer, sizeof buffer), static_cast<uint32_t>(n));
    EXPECT_STREQ(buffer, expected);
    // Two bytes cannot hold an absolute path and its terminator, so the answer is 0 and not a cut
    // path.
    EXPECT_EQ(GetModuleFileName(nullptr, buffer, 2), 0u);

    // RTLD_NOLOAD yields a handle only if the library is already loaded, so the test program must
    // be linked to the shared one. The handle still counts as a reference, hence the dlclose.
    void* self = dlopen("libZetplat.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    ASSERT_NE(GetModuleFileName(self, buffer, sizeof buffer), 0u);
    EXPECT_TRUE(std::string(buffer).ends_with("/libZetplat.so")) << buffer;
    dlclose(self);

    EXPECT_GT(GetSystemDirectory(buffer, sizeof buffer), 0u);
}

TEST(Zetplat, TextHelpers)
{
    char buffer[40];
    EXPECT_STREQ(itoa(-1234, buffer, 10), "-1234");
    EXPECT_STREQ(itoa(0, buffer, 10), "0");
    EXPECT_STREQ(itoa(255, buffer, 16), "ff");
    char text[] = "MiXed 1";
    // The text is changed in place, so the next line starts from the upper-case form.
    EXPECT_STREQ(strupr(text), "MIXED 1");
    EXPECT_STREQ(strlwr(text), "mixed 1");
    EXPECT_EQ(strnicmp("ABCdef", "abcXYZ", 3), 0);
    // The fourth characters, d and X, are the first to differ.
    EXPECT_NE(strnicmp("ABCdef", "abcXYZ", 4), 0);
}

TEST(Zetplat, FileLengthAndReadOnlyAttribute)
{
    TempDir dir;
    const std::string path = dir.path + "/f";
    std::ofstream(path) << "12345";
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(filelength(fd), 5);
    close(fd);
    EXPECT_EQ(filelength(-1), -1);

    // Set explicitly because the umask may have removed bits at creation. Clearing the three write
    // bits then turns 0666 into 0444.
    chmod(path.c_str(), 0666);
    EXPECT_EQ(SetAttrib(path.c_str(), 1), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_LT(SetAttrib((dir.path + "/missing").c_str(), 1), 0);
}

namespace {

// The low byte of i * 131 repeats every 256 bytes; mixing in i >> 11 changes it every 2048, so
// neighbouring blocks differ and misplaced data shows.
std::vector<char> patterned(size_t size)
{
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 11));
    return bytes;
}

// Does nothing, but having a handler makes SIGUSR1 interrupt a call instead of ending the process.
void noteSignal(int) { }

} // namespace

TEST(Zetplat, WriteWholeWritesEveryPieceOfALargeBuffer)
{
    TempDir dir;
    const std::string path = dir.path + "/large";
    // Past several pieces, and not a multiple of one.
    const std::vector<char> bytes = patterned(3 * 1024 * 1024 + 12345);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // Takes at least four writes: three of 1 MiB and one of 12345 bytes.
    EXPECT_EQ(WriteWhole(fd, bytes.data(), bytes.size()), 1);
    // With size 0 nothing is written and the answer is still success.
    EXPECT_EQ(WriteWhole(fd, bytes.data(), 0), 1);
    close(fd);
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(back == bytes) << back.size();
}

// A pipe read slowly by another thread while the writer is interrupted by signals without
// restart: the writes come back short or with EINTR, and every byte still arrives in order.
TEST(Zetplat, WriteWholeGoesOnAfterShortAndInterruptedWrites)
{
    struct sigaction action {};
    action.sa_handler = noteSignal;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::vector<char> bytes = patterned(2 * 1024 * 1024 + 7);
    std::vector<char> received;
    std::thread reader([&] {
        char buffer[8192];
        for (;;) {
            const ssize_t n = read(ends[0], buffer, sizeof buffer);
            // Reads 0 once the write end is closed, which is how this thread learns to stop.
            if (n <= 0)
                break;
            received.insert(received.end(), buffer, buffer + n);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Taken on the test's own thread, which is the one that runs WriteWhole, so the signals hit
    // the writer and not the reader.
    const pthread_t writer = pthread_self();
    std::atomic<bool> writing{true};
    std::thread interrupter([&] {
        while (writing) {
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    EXPECT_EQ(WriteWhole(ends[1], bytes.data(), bytes.size()), 1);
    // The interrupter has to stop before the former SIGUSR1 action returns, as the default action
    // would end the process.
    writing = false;
    interrupter.join();
    // Closing comes before the join, or the reader would wait for more bytes forever.
    close(ends[1]);
    reader.join();
    close(ends[0]);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(received == bytes) << received.size();
}

TEST(Zetplat, WriteWholeReportsAFileThatTakesNoMoreBytes)
{
    const std::vector<char> bytes = patterned(1024 * 1024 + 1);
    // Every write to this Linux device fails with ENOSPC, like a full disk.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Cleared so that the value checked below comes from this call.
    errno = 0;
    EXPECT_EQ(WriteWhole(full, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(errno, ENOSPC);
    close(full);

    // A pipe nobody reads any more.
    const auto previous = signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Without a reader a write raises SIGPIPE, which would end the process by default; with it
    // ignored, write fails with EPIPE instead.
    close(ends[0]);
    errno = 0;
    EXPECT_EQ(WriteWhole(ends[1], bytes.data(), bytes.size()), 0);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
    signal(SIGPIPE, previous);
}
