/*
 * Runs ProcessRunner against real child programs: small shell scripts written into a temporary
 * folder for the table of cases, and /bin/echo for argument passing. Each construction blocks
 * until its child has ended, so the exit code and the captured streams can be checked straight
 * after it.
 */
#include "Tivor/ProcessRunner/ProcessRunner.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Tivor::ProcessRunner;

TEST(ProcessRunner, RunsToolsToTheirEnd)
{
    hx::test::TempDir folder;
    const auto script = [&](const std::string& name, const std::string& body) {
        hx::test::writeFile(folder / name, "#!/bin/sh\n" + body, 0700);
        return folder / name;
    };
    std::string big;
    // Whole 89-byte lines are added until 1 MiB is reached: 11782 lines, 1048598 bytes. The text
    // already ends in a line end, so the one the runner appends makes the expected output big +
    // "\n".
    while (big.size() < (1u << 20))
        big += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdef\n";

    struct Case {
        const char* name;
        std::string program;
        int flags;
        std::string input;
        int exitCode;
        std::string out;
        std::string err;
    };
    // Flags are sums of the enum's bits: 12 captures both outputs, 14 also feeds input, 6 feeds
    // input and captures standard output, 8 captures standard error alone.
    const Case cases[] = {
        {"missing program", folder / "missing", 12, "", -1, "", ""},
        {"exit status", script("exit3", "echo out; echo err >&2; exit 3"), 12, "", 3, "out\n", "err\n"},
        {"signal", script("killed", "kill -KILL $$"), 12, "", -1, "", ""},
        // 1 MiB in and 1 MiB out at once: neither side may wait for the other.
        {"large input and output", script("cat", "exec /bin/cat"), 14, big, 0, big + "\n", ""},
        {"empty input opens no stream",
         script("stdin", "readlink /proc/self/fd/0; cat"), 14, "", 0, "/dev/null\n", ""},
        {"input ends with a line end", script("echo", "exec /bin/cat"), 6, "a b", 0, "a b\n", ""},
        {"uncaptured output is dropped", script("quiet", "echo lost; echo kept >&2"), 8, "", 0, "", "kept\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRunner run(c.program, {}, c.flags, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode);
        ASSERT_EQ(run.stdoutStream != nullptr, (c.flags & ProcessRunner::PROCESS_STDOUT) != 0);
        ASSERT_EQ(run.stderrStream != nullptr, (c.flags & ProcessRunner::PROCESS_STDERR) != 0);
        if (run.stdoutStream != nullptr) {
            EXPECT_EQ(run.stdoutStream->str(), c.out);
        }
        if (run.stderrStream != nullptr) {
            EXPECT_EQ(run.stderrStream->str(), c.err);
        }
    }
}

TEST(ProcessRunner, PassesArgumentsWithoutAShell)
{
    // A shell would end the command at the semicolon and expand $HOME; here both reach echo as
    // plain text.
    const ProcessRunner run("/bin/echo", {"a;b", "$HOME", "c d"}, ProcessRunner::PROCESS_STDOUT);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stdoutStream->str(), "a;b $HOME c d\n");
}

} // namespace
