/*
 * Checks who gets the lock on a data folder: the first comer, a second one while another process
 * holds it, and one that is handed an open descriptor through the environment. The tests rest on
 * flock locks belonging to the open file description, so two separate opens of the lock file
 * conflict even within one process. Other holders are real child processes running the flock
 * command.
 */
#include "Tivor/Base/InstanceLock.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using hx::test::ChildProcess;
using hx::test::TempDir;
using Tivor::InstanceLock;
using namespace std::chrono_literals;

// flock(1), the lock the run script takes, held by another process until it is killed.
std::unique_ptr<ChildProcess> holdElsewhere(const std::string& path)
{
    // With --no-fork and the shell's exec, the lock stays with a single process to the end, so
    // killing that one child frees it.
    auto holder = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/flock", "--exclusive", "--no-fork", path, "/bin/sh", "-c", "echo held; exec sleep 60"});
    // The word is printed only after flock has the lock, so waiting for it keeps the caller from
    // racing the child.
    EXPECT_TRUE(hx::test::eventually([&] { return holder->out() == "held\n"; }, 10s)) << holder->err();
    return holder;
}

class InstanceLockTest : public ::testing::Test {
protected:
    // A variable left by the surroundings or another test could make a lock adopt a descriptor
    // instead of opening the file.
    void SetUp() override { ::unsetenv(InstanceLock::InheritedVariable); }
    void TearDown() override { ::unsetenv(InstanceLock::InheritedVariable); }
    TempDir dir;
};

TEST_F(InstanceLockTest, TheFirstTakesItAndAnotherProcessFindsItBusyUntilItEnds)
{
    const std::string data = dir / "data";
    // A data folder without its run folder yet: it is made.
    hx::test::makeFolders(data);
    {
        InstanceLock first(data + "/");
        ASSERT_EQ(first.state(), InstanceLock::State::Held) << first.message();
        // The closing slash of the data folder is dropped first, so the path has no double slash.
        EXPECT_EQ(InstanceLock::lockPath(data + "/"), data + "/run/hx_service.lock");
        // Not asked to keep the lock across an exec, so the descriptor must close on one.
        EXPECT_NE(::fcntl(first.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
        // Another process sees it taken.
        const auto other = hx::test::runChild({"/usr/bin/flock", "--nonblock", InstanceLock::lockPath(data), "true"});
        // The flock command exits with 1 when --nonblock finds the lock taken.
        EXPECT_EQ(other.exitCode, 1);
    }
    auto holder = holdElsewhere(InstanceLock::lockPath(data));
    {
        InstanceLock second(data);
        EXPECT_EQ(second.state(), InstanceLock::State::Busy);
        EXPECT_EQ(second.message(), "Another hx_service is running on " + data);
        EXPECT_EQ(second.descriptor(), -1);
    }
    holder->sendSignal(SIGKILL);
    // Once the process is gone its descriptors are closed, and the kernel has dropped the lock
    // before the third attempt.
    holder->wait();
    InstanceLock third(data);
    EXPECT_EQ(third.state(), InstanceLock::State::Held) << third.message();
}

TEST_F(InstanceLockTest, AnInheritedDescriptorOfTheLockIsAdoptedAndNothingElseIs)
{
    const std::string data = dir / "data";
    hx::test::makeFolders(data + "/run");
    const std::string path = InstanceLock::lockPath(data);
    const int launcher = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(launcher, 0);
    ASSERT_EQ(::flock(launcher, LOCK_EX | LOCK_NB), 0);
    // A regular file that is open but has another inode than the lock file, so its number must be
    // refused.
    const int other = ::open((dir / "other").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);

    // Whatever else the variable names is left alone; a fresh lock then finds the folder busy,
    // because the launcher's description holds it.
    for (const std::string& variable :
         {std::to_string(other), std::string("2"), std::to_string(launcher) + "x", std::string("")}) {
        ::setenv(InstanceLock::InheritedVariable, variable.c_str(), 1);
        InstanceLock lock(data, true);
        // Each value is refused for its own reason: another file, a standard descriptor, a
        // character that is no digit, and empty text.
        EXPECT_EQ(lock.state(), InstanceLock::State::Busy) << variable;
        EXPECT_NE(lock.descriptor(), launcher) << variable;
    }
    // Zero means open and without the close-on-exec flag, so the refused descriptor was neither
    // closed nor altered.
    EXPECT_EQ(::fcntl(other, F_GETFD), 0) << "left open";

    ::setenv(InstanceLock::InheritedVariable, std::to_string(launcher).c_str(), 1);
    {
        InstanceLock adopted(data, true);
        EXPECT_EQ(adopted.state(), InstanceLock::State::Held) << adopted.message();
        // The same number, not a duplicate: the lock took over the launcher's descriptor itself.
        EXPECT_EQ(adopted.descriptor(), launcher);
        EXPECT_EQ(::fcntl(launcher, F_GETFD) & FD_CLOEXEC, 0) << "kept for the exec";
    }
    // Adopted means owned: its end released the folder.
    EXPECT_EQ(::fcntl(launcher, F_GETFD), -1);
    ::unsetenv(InstanceLock::InheritedVariable);
    // This opens the file anew, which can succeed only if no descriptor of the launcher's
    // description is left.
    InstanceLock after(data);
    EXPECT_EQ(after.state(), InstanceLock::State::Held) << after.message();
    ::close(other);
}

} // namespace
