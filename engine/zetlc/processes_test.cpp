// Several processes on one cache folder, each an hx_scancache child: what one inserts another
// finds, while a third keeps the region mapped, and after a holder is killed.
#include "RunChild.h"
#include "zetlc.h"
#include "testing/CacheFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; it is passed to posix_spawn so that children
// inherit the environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// 32 hex digits for the 16 bytes of a key.
const std::string kKey = "00112233445566778899AABBCCDDEEFF";
// Numbers are stored low byte first: after the category byte 03, the bytes 44 33 22 11 appear in
// the dump as detection id 0x11223344.
const std::string kRecord = "0344332211020100DDCCBBAA"; // 12 bytes: category 3 ... technology 0xAA

// One child with its standard input and output on pipes.
class Child {
public:
    explicit Child(std::vector<std::string> args)
    {
        args.insert(args.begin(), HX_SCANCACHE);
        std::vector<char*> argv;
        // argv points into the strings of args, which therefore must not change until posix_spawn
        // has returned.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int in[2], out[2];
        // Close-on-exec keeps the pipe's original descriptors out of the child; the copies made by
        // dup2 do not carry the flag. Otherwise the child would hold a write end of its own input
        // and would not see it end.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
        const int rc = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        // The parent gives up the child's ends. If it kept out[1] open, reading would not reach
        // the end of the output after the child exits.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (rc != 0)
            throw std::runtime_error("posix_spawn");
    }
    ~Child()
    {
        // wait() and killHard() set pid_ to -1 once the child is reaped. The test matters because
        // kill with -1 would signal every process the user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        endInput();
        close(output_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads until `until` appears in the output, or to its end; false when time runs out.
    bool read(const std::string& until = {}, std::chrono::milliseconds within = 30s)
    {
        // One deadline covers the whole call, so output arriving in small pieces does not extend
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + within;
        // Searches all text gathered so far, including that of earlier calls, so a marker already
        // received returns at once.
        while (until.empty() || text.find(until) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            // The end of the output is success when reading to the end, but failure when a marker
            // was asked for and did not come.
            if (n <= 0)
                return until.empty();
            text.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }
    void endInput()
    {
        if (input_ >= 0)
            close(input_);
        // Makes a second call harmless, as when the destructor follows an explicit endInput().
        input_ = -1;
    }
    int wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // A child ended by a signal gives 128 plus its number, as shells do: SIGKILL, 9, gives
        // 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void killHard()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string text;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// Runs one command to its end: its output, whose last line is the result.
std::string run(std::vector<std::string> args)
{
    args.insert(args.begin(), HX_SCANCACHE);
    return engine_test::runChild(args).out;
}

using Folder = zetlc_test::CacheFolder;

TEST(ZetlcProcesses, InsertSearchQuickDelete)
{
    Folder d;
    // The arguments after the key are quick id 77, colour 0 and the data in hex.
    EXPECT_EQ(run({d.path, "insert", kKey, "77", "0", kRecord}), "result=0x00000000\n");
    EXPECT_EQ(run({d.path, "search", kKey}), "colour=0 data=" + kRecord + "\nresult=0x00000000\n");
    EXPECT_EQ(run({d.path, "quick", "77"}), "result=0x00000000\n");
    const std::string dump = run({d.path, "dump"});
    EXPECT_NE(dump.find("MD5: <" + kKey + ">.\nCATEGORY: 0x3.\nDETECTIONID: 0x11223344.\n"), std::string::npos);
    EXPECT_NE(dump.find("TECHIDWINNER: 0xAA.\n"), std::string::npos);
    EXPECT_EQ(run({d.path, "delete", kKey}), "result=0x00000000\n");
    EXPECT_EQ(run({d.path, "search", kKey}), "result=0x80000000\n");
    // The delete named only the key, yet the quick id is gone as well.
    EXPECT_EQ(run({d.path, "quick", "77"}), "result=0x80000000\n");
}

TEST(ZetlcProcesses, OpeningRules)
{
    Folder d;
    const std::string file = d.path + "/detects.sch";
    // With mode 3 and no file yet, the call reports 0x80000010 but leaves a file of full size. The
    // second call finds that file and reports 0x8000000F.
    EXPECT_EQ(run({"--mode", "3", d.path, "init"}), "result=0x80000010\n");
    EXPECT_EQ(fs::file_size(file), 52428800u);
    EXPECT_EQ(run({"--mode", "3", d.path, "init"}), "result=0x8000000F\n");
    // An emptied file does not block the next opening: the insert succeeds and the file is back at
    // its full size.
    fs::resize_file(file, 0);
    EXPECT_EQ(run({d.path, "insert", kKey, "1", "0", kRecord}), "result=0x00000000\n");
    EXPECT_EQ(fs::file_size(file), 52428800u);
    EXPECT_EQ(run({"--colour", "1=60,0,0", d.path, "init"}), "result=0x00000000\n");
    std::ifstream in(file, std::ios::binary);
    // The lifetime of colour 1 is at offset 57 as four bytes, low byte first: 60 is 3C 00 00 00.
    // The explicit length of 4 keeps the zeros in the expected string.
    in.seekg(57);
    char lifetime[4];
    in.read(lifetime, 4);
    EXPECT_EQ(std::string(lifetime, 4), std::string("\x3C\0\0\0", 4));
    EXPECT_EQ(fs::file_size(file), 52428800u);
    // The entry inserted before the colour setting changed is still found.
    EXPECT_EQ(run({"--colour", "1=60,0,0", d.path, "search", kKey}), "colour=0 data=" + kRecord + "\nresult=0x00000000\n");
}

TEST(ZetlcProcesses, WhileOneHoldsTheFolderMapped)
{
    Folder d;
    Child holder({"--size", "65536", d.path, "hold"});
    // Waits until the holder reports that it is ready, so the commands below really run beside it.
    ASSERT_TRUE(holder.read("ready\n"));
    EXPECT_EQ(run({"--size", "65536", d.path, "insert", kKey, "5", "1", "abcd"}), "result=0x00000000\n");
    EXPECT_EQ(run({"--size", "65536", d.path, "search", kKey}), "colour=1 data=ABCD\nresult=0x00000000\n");
    // A holder that dies leaves neither its lock nor a region nobody can open.
    holder.killHard();
    EXPECT_EQ(run({"--size", "65536", d.path, "search", kKey}), "colour=1 data=ABCD\nresult=0x00000000\n");
    Child second({"--size", "65536", d.path, "hold"});
    ASSERT_TRUE(second.read("ready\n"));
    // The end of its input tells the holding child to finish; it then prints its result and exits
    // with 0.
    second.endInput();
    EXPECT_TRUE(second.read("result=0x00000000\n"));
    EXPECT_EQ(second.wait(), 0);
}

TEST(ZetlcProcesses, BadArgumentsFail)
{
    Folder d;
    Child child({d.path, "search", "XYZ"});
    child.endInput();
    ASSERT_TRUE(child.read());
    EXPECT_EQ(child.text, "result=0x80000002\n");
    EXPECT_EQ(child.wait(), 1);
}

// The folder lock is an flock on a file of the run folder: while another process holds it
// exclusively an opening waits, and when that holder is killed the opening proceeds.
TEST(ZetlcProcesses, AKilledLockHolderReleasesTheFolder)
{
    Folder d;
    char digits[ZETLC_NAME_SIZE];
    // The name is derived from the folder's path and must match the one the opening child works
    // out, or the two would lock different files.
    ASSERT_TRUE(GetMd5Name(d.path.c_str(), ZETLC_LOCK_SUFFIX, sizeof digits, digits));
    ASSERT_EQ(checkRunFolder(zetRunFolder()), 0u);
    const std::string lockFile = std::string(zetRunFolder()) + "/" + digits + ZETLC_LOCK_SUFFIX;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(1);
        // The byte is sent only after the lock is granted, so the parent's read returns once the
        // folder is really locked.
        if (write(ready[1], "x", 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    // Without this the parent's own write end would keep the pipe open, and the read below would
    // hang if the holder failed early.
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    Child opening({"--size", "65536", d.path, "init"});
    opening.endInput();
    // Still waiting for the lock a while later (a loaded machine only makes this wait longer).
    EXPECT_FALSE(opening.read("result=", 500ms));
    // The kernel drops the flock when the dead holder's descriptor is closed; the opening child,
    // still waiting, then gets the lock and finishes.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(opening.read("result=0x00000000\n"));
    EXPECT_EQ(opening.wait(), 0);
}

} // namespace
