#include "Tivor/Process/Child.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Tivor::Process::Child;
using Tivor::Process::Clock;
using Tivor::Process::Command;
using Tivor::Process::Redirect;
using Tivor::Process::Result;
using Tivor::Process::SpawnError;
using Tivor::Process::spawn;

// True when pid is no child of ours any more: reaped, no zombie left.
bool reaped(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

Command captured(std::vector<std::string> argv, std::vector<std::string> environment = {"PATH=/usr/bin:/bin"})
{
    Command command;
    command.argv = std::move(argv);
    command.environment = std::move(environment);
    command.in = Redirect::null();
    command.out = Redirect::capture();
    command.err = Redirect::capture();
    return command;
}

TEST(Child, EndsAsTheChildEnded)
{
    struct Case {
        const char* name;
        Command command;
        std::chrono::milliseconds deadline;
        Result expected;
    };
    const auto exited = [](int status, std::string out = {}, std::string err = {}) {
        Result result;
        result.exited = true;
        result.status = status;
        result.out = std::move(out);
        result.err = std::move(err);
        return result;
    };
    const auto killed = [](int signal, bool timedOut, std::string out = {}) {
        Result result;
        result.signal = signal;
        result.timedOut = timedOut;
        result.out = std::move(out);
        return result;
    };
    const std::string lots(1 << 20, '\0');
    const Case cases[] = {
        {"exit status", captured({"/bin/sh", "-c", "exit 3"}), 10s, exited(3)},
        {"signal death", captured({"/bin/sh", "-c", "kill -TERM $$"}), 10s, killed(SIGTERM, false)},
        {"deadline exceeded", captured({"/bin/sleep", "30"}), 200ms, killed(SIGKILL, true)},
        {"output kept when the deadline passes", captured({"/bin/sh", "-c", "printf partial; exec /bin/sleep 30"}),
         300ms, killed(SIGKILL, true, "partial")},
        {"exactly the given environment", captured({"/usr/bin/env"}, {"HX_A=1", "HX_B=two words"}), 10s,
         exited(0, "HX_A=1\nHX_B=two words\n")},
        {"empty environment", captured({"/usr/bin/env"}, {}), 10s, exited(0)},
        {"stdout and stderr apart", captured({"/bin/sh", "-c", "printf out; printf err >&2; exit 1"}), 10s,
         exited(1, "out", "err")},
        // More than a pipe holds, on both streams: a reader of one stream at a time would
        // wait forever for a child blocked on the other.
        {"large output on both streams",
         captured({"/bin/sh", "-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"}), 20s,
         exited(0, lots, lots)},
        // A grandchild holding the pipe open must not hold the wait past the child's end.
        {"grandchild keeps the pipe", captured({"/bin/sh", "-c", "/bin/sleep 8 & printf done"}), 10s,
         exited(0, "done")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        Child child = spawn(c.command);
        const Result result = child.wait(start + c.deadline);
        EXPECT_LT(Clock::now() - start, std::min<Clock::duration>(c.deadline + 2s, 6s));
        EXPECT_EQ(result.startError, "");
        EXPECT_EQ(result.exited, c.expected.exited);
        EXPECT_EQ(result.status, c.expected.status);
        EXPECT_EQ(result.signal, c.expected.signal);
        EXPECT_EQ(result.timedOut, c.expected.timedOut);
        EXPECT_TRUE(result.out == c.expected.out) << result.out.size() << " bytes: " << result.out.substr(0, 80);
        EXPECT_TRUE(result.err == c.expected.err) << result.err.size() << " bytes: " << result.err.substr(0, 80);
        EXPECT_TRUE(reaped(child.pid()));
        // The end is kept: asking again does not wait for another child.
        EXPECT_EQ(child.wait().signal, result.signal);
    }
}

TEST(Child, StartFailuresAreClearErrors)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "not-executable", "#!/bin/sh\n", 0600);
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    const auto with = [](std::vector<std::string> argv, auto change) {
        Command command;
        command.argv = std::move(argv);
        change(command);
        return command;
    };
    const auto plain = [](Command&) {};
    struct Case {
        Command command;
        int error;
        std::string message;
    };
    const Case cases[] = {
        {with({"/nonexistent/program"}, plain), ENOENT,
         "cannot start /nonexistent/program: No such file or directory"},
        {with({"sleep", "1"}, plain), EINVAL, "cannot start sleep: not an absolute path: Invalid argument"},
        {with({}, plain), EINVAL, "cannot start a program: empty argument vector: Invalid argument"},
        {with({dir / "not-executable"}, plain), EACCES,
         "cannot start " + (dir / "not-executable") + ": Permission denied"},
        {with({"/bin/cat"}, [&](Command& c) { c.in = Redirect::file(dir / "missing"); }), ENOENT,
         "cannot start /bin/cat: cannot open " + (dir / "missing") + ": No such file or directory"},
        // Output files are created with our rights: a link planted in their place is refused.
        {with({"/bin/true"}, [&](Command& c) { c.out = Redirect::file(dir / "link"); }), ELOOP,
         "cannot start /bin/true: cannot open " + (dir / "link") + ": Too many levels of symbolic links"},
        {with({"/bin/cat"}, [](Command& c) { c.in = Redirect::capture(); }), EINVAL,
         "cannot start /bin/cat: stdin cannot be captured: Invalid argument"},
        {with({"/bin/true"}, [&](Command& c) { c.err = Redirect::append(dir / "link"); }), ELOOP,
         "cannot start /bin/true: cannot open " + (dir / "link") + ": Too many levels of symbolic links"},
        {with({"/bin/cat"}, [&](Command& c) { c.in = Redirect::append(dir / "input"); }), EINVAL,
         "cannot start /bin/cat: stdin cannot be appended to: Invalid argument"},
        {with({"/bin/true"}, [](Command& c) { c.blockedSignals = {999}; }), EINVAL,
         "cannot start /bin/true: no signal 999: Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            spawn(c.command);
            ADD_FAILURE() << "started";
        } catch (const SpawnError& error) {
            EXPECT_EQ(error.code().value(), c.error);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_FALSE(hx::test::fileExists(dir / "target"));
}

TEST(Child, StreamsToFilesAndNull)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "input", "line 1\nline 2\n");
    hx::test::writeFile(dir / "output", "an older and longer content that must go\n", 0644);
    Command command;
    command.argv = {"/bin/sh", "-c", "/bin/cat; echo to-stderr >&2"};
    command.in = Redirect::file(dir / "input");
    command.out = Redirect::file(dir / "output");
    command.err = Redirect::null();
    const Result result = spawn(command).wait(Clock::now() + 10s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(hx::test::readFile(dir / "output"), "line 1\nline 2\n");

    command.out = Redirect::file(dir / "new-output");
    spawn(command).wait(Clock::now() + 10s);
    struct stat attributes {};
    ASSERT_EQ(::stat((dir / "new-output").c_str(), &attributes), 0);
    EXPECT_EQ(attributes.st_mode & 07777, 0600u);

    // An appended stream keeps what earlier children wrote.
    command.err = Redirect::append(dir / "errors");
    spawn(command).wait(Clock::now() + 10s);
    spawn(command).wait(Clock::now() + 10s);
    EXPECT_EQ(hx::test::readFile(dir / "errors"), "to-stderr\nto-stderr\n");
    ASSERT_EQ(::stat((dir / "errors").c_str(), &attributes), 0);
    EXPECT_EQ(attributes.st_mode & 07777, 0600u);
}

std::string statusLine(pid_t pid, const std::string& prefix)
{
    const std::string status = hx::test::readFile("/proc/" + std::to_string(pid) + "/status");
    const auto start = status.find("\n" + prefix);
    return start == std::string::npos ? "" : status.substr(start + 1, status.find('\n', start + 1) - start - 1);
}

// Restores this thread's signal mask and SIGUSR1's disposition when it goes.
class SignalStateGuard {
public:
    SignalStateGuard() { ::pthread_sigmask(SIG_SETMASK, nullptr, &_mask); }
    ~SignalStateGuard()
    {
        ::pthread_sigmask(SIG_SETMASK, &_mask, nullptr);
        ::signal(SIGUSR1, SIG_DFL);
    }
    SignalStateGuard(const SignalStateGuard&) = delete;
    SignalStateGuard& operator=(const SignalStateGuard&) = delete;

private:
    sigset_t _mask;
};

TEST(Child, StartsWithTheGivenMaskAndDefaultDispositions)
{
    // The service blocks SIGTERM in every thread and may ignore signals; neither may reach
    // the child.
    SignalStateGuard guard;
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, nullptr), 0);
    ::signal(SIGUSR1, SIG_IGN);

    Command command;
    command.argv = {"/bin/sleep", "30"};
    command.blockedSignals = {SIGINT, SIGHUP};
    Child child = spawn(command);
    // posix_spawn returns after the exec, so /proc already shows what the program got.
    // SIGHUP is 1 and SIGINT 2: the two low bits.
    EXPECT_EQ(statusLine(child.pid(), "SigBlk:"), "SigBlk:\t0000000000000003");
    // No standard signal ignored. (glibc sets its two internal real-time signals, 32 and 33,
    // to ignored in the spawned child, out of our reach.)
    const std::string ignored = statusLine(child.pid(), "SigIgn:");
    ASSERT_EQ(ignored.rfind("SigIgn:\t", 0), 0u) << ignored;
    EXPECT_EQ(std::stoull(ignored.substr(8), nullptr, 16) & 0x7fffffffull, 0u) << ignored;
    ASSERT_TRUE(child.signal(SIGTERM));
    const Result result = child.wait(Clock::now() + 10s);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(child.signal(SIGTERM));
}

std::vector<std::string> descriptors(pid_t pid)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// True once the process waits in its sleep call.
bool sleeping(pid_t pid)
{
    return hx::test::readFile("/proc/" + std::to_string(pid) + "/wchan").find("nanosleep") != std::string::npos;
}

TEST(Child, NoDescriptorOfOursReachesTheChild)
{
    // Opened without O_CLOEXEC, as a library or another thread might.
    const int file = ::open("/dev/null", O_RDONLY);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_GE(file, 0);

    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "captured streams" : "inherited streams");
        Command command;
        command.argv = {"/bin/sleep", "30"};
        if (capture) {
            command.out = Redirect::capture();
            command.err = Redirect::capture();
        }
        Child child = spawn(command);
        // The program's own start-up (the dynamic loader opening its libraries) holds a
        // descriptor for a moment; once the program sleeps its start-up is over, and one that
        // came from us would still be there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!sleeping(child.pid()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(sleeping(child.pid())) << "the program never reached its sleep";
        const std::vector<std::string> standard{"0", "1", "2"};
        std::string targets;
        for (const std::string& fd : descriptors(child.pid())) {
            std::error_code error;
            targets += fd + " -> " +
                       std::filesystem::read_symlink("/proc/" + std::to_string(child.pid()) + "/fd/" + fd, error).string() +
                       "\n";
        }
        EXPECT_EQ(descriptors(child.pid()), standard) << targets;
    }
    ::close(file);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(Child, NewSessionOnlyWhenAsked)
{
    for (const bool newSession : {false, true}) {
        Command command;
        command.argv = {"/bin/sleep", "30"};
        command.newSession = newSession;
        Child child = spawn(command);
        EXPECT_EQ(::getsid(child.pid()), newSession ? child.pid() : ::getsid(0)) << newSession;
    }
}

TEST(Child, OwnershipEndsWithTheObjectOrIsHandedOver)
{
    pid_t pid = -1;
    {
        Command command;
        command.argv = {"/bin/sleep", "30"};
        command.out = Redirect::capture();
        Child child = spawn(command);
        pid = child.pid();
        Child moved = std::move(child);
        EXPECT_EQ(moved.pid(), pid);
        EXPECT_EQ(child.pid(), -1); // NOLINT(bugprone-use-after-move): moved-from state is defined
        EXPECT_FALSE(reaped(pid));
    }
    EXPECT_TRUE(reaped(pid)) << "a child still running was left behind";

    Command command;
    command.argv = {"/bin/sleep", "30"};
    Child child = spawn(command);
    pid = child.release();
    EXPECT_EQ(child.pid(), -1);
    EXPECT_THROW(child.wait(), std::logic_error);
    EXPECT_FALSE(reaped(pid)) << "a released child is the caller's";
    ::kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

} // namespace

TEST(Child, FedInputMeetsItsOutputWithoutDeadlock)
{
    // More than a pipe or socket buffer holds in each direction: written and read at once.
    std::string input;
    for (int line = 0; input.size() < (1u << 20); ++line)
        input += "line " + std::to_string(line) + "\n";
    Command command = captured({"/bin/cat"});
    command.in = Redirect::feed(input);
    const Result echoed = spawn(command).wait(Clock::now() + 60s);
    EXPECT_TRUE(echoed.exited);
    EXPECT_EQ(echoed.status, 0);
    EXPECT_EQ(echoed.out, input);

    // A child that ends without reading leaves the rest unsent, and us alive.
    command = captured({"/bin/sh", "-c", "exit 4"});
    command.in = Redirect::feed(input);
    const Result ignored = spawn(command).wait(Clock::now() + 60s);
    EXPECT_TRUE(ignored.exited);
    EXPECT_EQ(ignored.status, 4);

    // Empty input is an immediate end of file.
    command = captured({"/bin/cat"});
    command.in = Redirect::feed("");
    const Result empty = spawn(command).wait(Clock::now() + 60s);
    EXPECT_TRUE(empty.succeeded());
    EXPECT_EQ(empty.out, "");

    command = captured({"/bin/cat"});
    command.out = Redirect::feed("x");
    EXPECT_THROW(spawn(command), SpawnError);
}

namespace {

TEST(Child, WaitUntilLeavesARunningChildAndKeepsWhatItWrote)
{
    // The child writes, then waits for its input to close; our deadline passes before that.
    Command command = captured({"/bin/sh", "-c", "echo early; read line; echo late"});
    int toChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    // The pipe's read end, opened anew through our own descriptor table.
    command.in = Redirect::file("/proc/self/fd/" + std::to_string(toChild[0]));
    Child child = spawn(command);
    ::close(toChild[0]);

    EXPECT_FALSE(child.waitUntil(Clock::now() + 300ms).has_value());
    EXPECT_TRUE(child.signal(0)) << "still running";

    ::close(toChild[1]);
    const std::optional<Result> result = child.waitUntil(Clock::now() + 30s);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->succeeded());
    EXPECT_EQ(result->out, "early\nlate\n");
    EXPECT_EQ(child.wait().out, "early\nlate\n");
}

} // namespace
