/*
 * Checks the test helpers themselves against small system programs and real files. The
 * ChildProcess cases cover output, environment, the standard input pipe, signals and timeouts; the
 * others cover waiting for text in a file and Base64 encoding. Long timeouts guard steps that
 * should succeed, and short ones bound waits that are meant to fail.
 */
#include "hx/test/Base64.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

TEST(ChildProcess, CapturesOutputAndExitStatus)
{
    // The first inner braces fill the variables to set, the second the names to remove.
    const ChildResult ok = runChild({"/usr/bin/env"}, {{{"HX_PROBE", "seen"}}, {}});
    EXPECT_TRUE(ok.exited);
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_NE(ok.out.find("HX_PROBE=seen\n"), std::string::npos);

    const ChildResult failed = runChild({"/bin/ls", "/nonexistent-hx-path"});
    EXPECT_TRUE(failed.exited);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.err.find("nonexistent-hx-path"), std::string::npos);
}

TEST(ChildProcess, RemovesVariablesOnRequest)
{
    ::setenv("HX_PROBE_GONE", "1", 1);
    const ChildResult result = runChild({"/usr/bin/env"}, {{}, {"HX_PROBE_GONE"}});
    ::unsetenv("HX_PROBE_GONE");
    EXPECT_EQ(result.out.find("HX_PROBE_GONE"), std::string::npos);
}

TEST(ChildProcess, ItsStdinPipeIsReadWhileItRunsAndEndsOnClose)
{
    ChildOptions options;
    options.stdinPipe = true;
    // Echoes each line as it comes, so the first answer proves the pipe is live before the end.
    ChildProcess child({"/bin/sh", "-c", "while read -r line; do echo \"got $line\"; done; echo end"}, options);
    child.writeStdin("one\n");
    // Polls, because the shell answers in its own time; the pipe is still open at this point.
    EXPECT_TRUE(eventually([&] { return child.out() == "got one\n"; }, 20s)) << child.out();
    child.writeStdin("two\n");
    child.closeStdin();
    const ChildResult result = child.wait(20s);
    EXPECT_EQ(result.exitCode, 0);
    // The final "end" shows that closing the pipe ended the read loop.
    EXPECT_EQ(result.out, "got one\ngot two\nend\n");
    EXPECT_THROW(child.writeStdin("late\n"), std::runtime_error);
}

TEST(ChildProcess, SignalsAndTimeouts)
{
    ChildProcess sleeper({"/bin/sleep", "30"});
    sleeper.sendSignal(SIGTERM);
    const ChildResult ended = sleeper.wait(5s);
    // A child killed by a signal has not exited in the sense of the result, so only the signal
    // number counts.
    EXPECT_FALSE(ended.exited);
    EXPECT_EQ(ended.signal, SIGTERM);
    EXPECT_FALSE(ended.timedOut);

    const ChildResult late = runChild({"/bin/sleep", "30"}, {}, 100ms);
    EXPECT_TRUE(late.timedOut);
    // The sleeper is still running after 100 ms, so the wait itself kills it.
    EXPECT_EQ(late.signal, SIGKILL);
}

TEST(ChildProcess, SeesWhetherSignalsAreHandled)
{
    ChildProcess sleeper({"/bin/sleep", "30"});
    EXPECT_FALSE(waitForSignalsHandled(sleeper.pid(), {SIGINT, SIGTERM}, 100ms));
    // No signals asked for means an empty mask, which any readable or unreadable status satisfies
    // at once.
    EXPECT_TRUE(waitForSignalsHandled(::getpid(), {}, 100ms));
}

TEST(WaitForTextInFile, SeesTextWrittenLater)
{
    TempDir dir;
    const std::string path = dir / "log";
    // The file does not exist when the wait begins, so this also covers a missing file.
    std::thread writer([&] {
        std::this_thread::sleep_for(100ms);
        writeFile(path, "one\nstarting up\n");
    });
    EXPECT_TRUE(waitForTextInFile(path, "starting up", 5s));
    writer.join();
    EXPECT_FALSE(waitForTextInFile(path, "never there", 50ms));
}

} // namespace

TEST(Base64, EncodesAsTheScanRequestsDo)
{
    // The rows cover every remainder of the length by three, and so zero, one and two padding
    // signs. The last one needs its explicit length, as the literal contains a NUL: ff 00 80
    // splits into 63, 48, 2, 0, which is "/wCA".
    const std::pair<std::string, std::string> rows[] = {
        {"", ""}, {"/", "Lw=="}, {"/t", "L3Q="}, {"/tmp/a", "L3RtcC9h"}, {"/tmp/a b", "L3RtcC9hIGI="},
        {"/tmp/\xc3\xa9", "L3RtcC/DqQ=="}, {std::string("\xff\x00\x80", 3), "/wCA"},
    };
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(hx::test::toBase64(bytes), text) << text;
}
