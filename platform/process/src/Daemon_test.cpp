/*
 * Runs short shell scripts as real children and checks how their end is reported: by exit code, by
 * signal, and not at all while they still run. The probe must leave an ended child for
 * waitForChild, which can collect it just once.
 */
#include "Tivor/Process/Daemon.h"

#include "Tivor/Process/Child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Tivor::Process::daemonCommand;
using Tivor::Process::isRunningChild;
using Tivor::Process::spawn;
using Tivor::Process::waitForChild;

pid_t start(const std::string& script)
{
    // release() leaves a bare pid, so the test has to collect the child itself.
    return spawn(daemonCommand({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"})).release();
}

// Until the child has ended, without collecting it.
bool waitUntilEnded(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (isRunningChild(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(DaemonChild, WaitGivesExitStatusOrNegatedSignal)
{
    struct Row {
        const char* script;
        int result;
    };
    for (const Row& row :
        {Row {"exit 30", 30}, Row {"exit 0", 0}, Row {"kill -9 $$", -9}, Row {"kill -TERM $$", -SIGTERM}}) {
        const pid_t pid = start(row.script);
        const auto wait = waitForChild(pid, 0);
        EXPECT_EQ(wait.result, row.result) << row.script;
        EXPECT_TRUE(wait.reaped) << row.script;
        // The first wait consumed the status, so waitpid now fails with ECHILD, reported as -1.
        EXPECT_EQ(waitForChild(pid, WNOHANG).result, -1) << "collected once only: " << row.script;
    }
}

TEST(DaemonChild, RunningChildIsNeitherCollectedNorEnded)
{
    // exec puts sleep in the shell's place under the same pid, so the SIGKILL below ends sleep
    // itself and leaves no orphan.
    const pid_t pid = start("exec sleep 30");
    const auto wait = waitForChild(pid, WNOHANG);
    EXPECT_EQ(wait.result, 0);
    EXPECT_FALSE(wait.reaped);
    EXPECT_TRUE(isRunningChild(pid));
    ::kill(pid, SIGKILL);
    // kill returns before the child is gone, so poll until the probe sees the end.
    ASSERT_TRUE(waitUntilEnded(pid));
    // The ended child was left for its waiter.
    EXPECT_EQ(waitForChild(pid, 0).result, -SIGKILL);
    EXPECT_FALSE(isRunningChild(pid));
}

TEST(DaemonChild, NoChildOfOursIsNeverRunning)
{
    // -1 and 0 stop at the pid check; 1 reaches waitid, which fails because init is not our child.
    EXPECT_FALSE(isRunningChild(-1));
    EXPECT_FALSE(isRunningChild(0));
    // init runs, but is not ours to kill.
    EXPECT_FALSE(isRunningChild(1));
}

} // namespace
