// Objects, mappings and locks shared between this process and freshly started
// helper processes (zetalloc_ipc_helper), all inside the private run folder and
// IPC namespace that the test runner gives every test.
#include "ResultCodes.h"
#include "test_support.h"
#include "zetalloc.h"
#include "zetplat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so that a helper starts with this process's environment.
extern char** environ;

using namespace zetalloc_test;
using namespace std::chrono_literals;

namespace {

// Access bits for PCreateFile; both together make 0xC0000000.
constexpr DWORD kRead = 0x80000000u;
constexpr DWORD kWrite = 0x40000000u;

// A helper process with a pipe to its standard input (closed to let it finish)
// and one from its standard output.
class Helper {
public:
    // Starts the helper with its standard input and output on two pipes. It returns without
    // waiting for the helper to get anywhere, so a test reads "ready" before it relies on what the
    // helper holds.
    explicit Helper(std::vector<std::string> args)
    {
        // The program path has to go in before the pointers below are taken, since an insertion
        // moves the strings they point to.
        args.insert(args.begin(), ZETALLOC_IPC_HELPER);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        int in[2];
        int out[2];
        // Close-on-exec keeps these ends out of helpers started later. A second helper that
        // inherited the write end of the first one's input would keep it open, and the first would
        // never see end of file.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 do not carry close-on-exec, so only descriptors 0 and 1 survive
        // into the helper.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The helper's ends are closed here so that a read from its output reports end of file
        // once the helper is gone.
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        if (rc != 0)
            throw std::runtime_error("posix_spawn");
    }
    ~Helper()
    {
        // The test on pid_ matters beyond saving a call: it is -1 once the helper has been reaped,
        // and kill with -1 signals every process it may reach.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        closeStdin();
        close(stdout_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // The next line the helper prints, or "" when none comes in time.
    std::string line(std::chrono::milliseconds within = 10s)
    {
        std::string text;
        // The limit covers the whole line, so a helper that trickles out characters cannot extend
        // it.
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p = {stdout_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char c;
            // One byte is read at a time so that what follows the newline stays in the pipe for
            // the next call; psh-read prints two lines that are fetched by two calls. A line cut
            // off by end of file is dropped and "" returned.
            if (read(stdout_, &c, 1) != 1)
                return "";
            if (c == '\n')
                return text;
            text += c;
        }
    }
    void closeStdin()
    {
        if (stdin_ >= 0)
            close(stdin_);
        // Marking it closed lets the destructor call this again after finish without closing a
        // descriptor number that may have been reused.
        stdin_ = -1;
    }
    // Exit status, or -1 when it has not ended in time (it is then killed).
    int exitStatus(std::chrono::milliseconds within = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
        // Death by a signal is reported the way a shell does it: SIGKILL, 9, gives 137, which is
        // clear of the helper's own statuses.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // For commands that hold something until their input closes. Those that end by themselves need
    // only exitStatus.
    int finish()
    {
        closeStdin();
        return exitStatus();
    }
    // The helper gets no chance to close its handles. It is also reaped here, so its process id is
    // gone when the test goes on. It must not have been reaped before, as pid_ would then be -1.
    void killHard()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

// One count per slot, in slot order, so that two snapshots can be compared as whole vectors.
std::vector<int32_t> creationLockReferences()
{
    std::vector<int32_t> references;
    for (int slot = 0; slot < ZET_LOCK_COUNT; ++slot)
        references.push_back(object(zetCreationLock(slot))->references);
    return references;
}

// The names come in directory order. A folder that cannot be opened gives an empty list, the same
// as one without matches.
std::vector<std::string> runFolderEntries(const std::string& prefix)
{
    std::vector<std::string> names;
    DIR* dir = opendir(zetRunFolder());
    while (dirent* e = dir ? readdir(dir) : nullptr)
        if (std::string(e->d_name).rfind(prefix, 0) == 0)
            names.emplace_back(e->d_name);
    if (dir)
        closedir(dir);
    return names;
}

// The handle points at its record, whose kernelId is the System V segment id that shmctl takes.
// This suits mappings made without a file.
int segmentOf(HANDLE mapping)
{
    return static_cast<ZET_HANDLE_RECORD*>(mapping)->kernelId;
}

} // namespace

// Each running helper holds one reference on each creation lock, so two helpers raise every count
// by 2, and their normal exit brings the counts back to where they were.
TEST(CreationLocks, EveryProcessSerialisesOnTheSameLocks)
{
    const std::vector<int32_t> before = creationLockReferences();
    {
        Helper first({"hold"});
        Helper second({"hold"});
        ASSERT_EQ(first.line(), "ready");
        ASSERT_EQ(second.line(), "ready");
        std::vector<int32_t> expected = before;
        for (auto& r : expected)
            r += 2;
        EXPECT_EQ(creationLockReferences(), expected);
        // The helpers hold references but not the locks themselves, so a create and close here
        // must still go through.
        HANDLE event = PCreateEvent(nullptr, 0, 0, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(PCloseHandle(event), 1);
        EXPECT_EQ(first.finish(), 0);
        EXPECT_EQ(second.finish(), 0);
    }
    EXPECT_EQ(creationLockReferences(), before);
}

// Three processes create and close events at the same time, 1000 each. The helpers end without
// being told to, and a status of -1 after the minute means that one is stuck.
TEST(CreationLocks, ConcurrentCreatesAndClosesNeitherDeadlockNorLeaveFiles)
{
    Helper first({"churn", "1000"});
    Helper second({"churn", "1000"});
    for (int i = 0; i < 1000; ++i) {
        HANDLE event = PCreateEvent(nullptr, 0, 0, nullptr);
        ASSERT_NE(event, nullptr);
        PCloseHandle(event);
    }
    EXPECT_EQ(first.exitStatus(60s), 0);
    EXPECT_EQ(second.exitStatus(60s), 0);
    // Key files of events start with "E_". The check waits until both helpers have ended, because
    // a running one may rightly have a file there.
    EXPECT_EQ(runFolderEntries("E_"), std::vector<std::string> {});
}

// The folder is opened to everybody first; the helper then has to find it at 0700 again, and the
// mode is read once more from here.
TEST(RunFolder, ANewProcessMakesTheFolderPrivateAgain)
{
    ASSERT_EQ(chmod(zetRunFolder(), 0777), 0);
    Helper helper({"folder-mode"});
    EXPECT_EQ(helper.exitStatus(), 0);
    struct stat st;
    ASSERT_EQ(stat(zetRunFolder(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(Events, SetInOneProcessReleasesAWaiterInAnother)
{
    HANDLE event = PCreateEvent(nullptr, 0, 0, "hxE1");
    ASSERT_NE(event, nullptr);
    const std::string file = runPath("E_hxE1.key");
    EXPECT_TRUE(exists(file));
    Helper helper({"wait-event", "hxE1", "5000"});
    ASSERT_EQ(helper.line(), "ready");
    // One reference is ours and one the helper's, which it took before it printed "ready".
    EXPECT_EQ(object(event)->references, 2);
    EXPECT_EQ(PSetEvent(event), 1);
    // The limit of 1 second is well below the helper's own 5 second wait, so a wait that merely
    // ran out cannot pass for one that was woken.
    EXPECT_EQ(helper.exitStatus(1s), 0);
    // The helper has closed its handle, but ours is still open, so the key file stays until the
    // last close below.
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(object(event)->references, 1);
    EXPECT_EQ(PCloseHandle(event), 1);
    EXPECT_FALSE(exists(file));
}

// The count starts at 0 with a maximum of 5. A release of 3 lets both waiters through and leaves 3
// - 2 = 1; a further release of 5 would make 6 and is refused whole, so the count stays at 1.
TEST(Semaphores, ReleasesFromAnotherProcessWakeWaitersHere)
{
    HANDLE semaphore = PCreateSemaphore(nullptr, 0, 5, "hxS1");
    HANDLE event = PCreateEvent(nullptr, 1, 0, "hxE4");
    ASSERT_NE(semaphore, nullptr);
    ASSERT_NE(event, nullptr);
    std::atomic<int> woken {0};
    std::thread waiters[2];
    for (auto& waiter : waiters)
        waiter = std::thread([&] {
            if (PWaitForSingleObject(semaphore, 5000) == ZET_WAIT_OBJECT_0)
                ++woken;
        });
    // Gives the threads time to block, so that the release wakes waiters and does not just find
    // them arriving later.
    std::this_thread::sleep_for(50ms);
    Helper releaser({"release-semaphore", "hxS1", "3"});
    EXPECT_EQ(releaser.exitStatus(), 0);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(object(semaphore)->state, 1);
    Helper overLimit({"release-semaphore", "hxS1", "5"});
    EXPECT_EQ(overLimit.exitStatus(), 1);
    EXPECT_EQ(object(semaphore)->state, 1);

    Helper setter({"set-event", "hxE4"});
    EXPECT_EQ(PWaitForSingleObject(event, 5000), ZET_WAIT_OBJECT_0);
    EXPECT_EQ(setter.exitStatus(), 0);
    EXPECT_EQ(object(event)->state, 1) << "manual reset stays signalled";
    PCloseHandle(event);
    PCloseHandle(semaphore);
}

TEST(Events, NameOfAKilledHolderCanBeCreatedAgain)
{
    Helper helper({"hold-event", "hxE2"});
    ASSERT_EQ(helper.line(), "ready");
    // While the holder lives, creating the name a second time fails instead of opening the
    // existing event.
    EXPECT_EQ(PCreateEvent(nullptr, 0, 0, "hxE2"), nullptr);
    helper.killHard();
    HANDLE event = PCreateEvent(nullptr, 0, 0, "hxE2");
    ASSERT_NE(event, nullptr);
    // The event must be a new one: this process is its creator and holds the only reference, with
    // nothing carried over from the helper.
    EXPECT_EQ(object(event)->creator, getpid());
    EXPECT_EQ(object(event)->references, 1);
    PCloseHandle(event);
}

TEST(Events, LastCloseDoesNotHangOnAWaiterThatWasKilled)
{
    HANDLE event = PCreateEvent(nullptr, 0, 0, "hxE3");
    ASSERT_NE(event, nullptr);
    // A forked child waits on the same mapping without a reference of its own, so
    // this process's close is the last one.
    const pid_t waiter = fork();
    if (waiter == 0)
        _exit(PWaitForSingleObject(event, ZET_INFINITE) == ZET_WAIT_OBJECT_0 ? 0 : 1);
    // Lets the child get into its wait before it is killed.
    std::this_thread::sleep_for(100ms);
    kill(waiter, SIGKILL);
    waitpid(waiter, nullptr, 0);
    std::atomic<bool> closed {false};
    // The close runs on a thread of its own so that a hang can be noticed here: 500 rounds of 10
    // ms allow it about 5 seconds.
    std::thread closer([&] {
        PCloseHandle(event);
        closed = true;
    });
    for (int i = 0; i < 500 && !closed; ++i)
        std::this_thread::sleep_for(10ms);
    if (!closed) {
        ADD_FAILURE() << "closing the event hangs";
        // Joining a stuck thread would hang this process too, and destroying it unjoined would
        // call terminate, so the process ends at once without cleaning up.
        std::_Exit(1);
    }
    closer.join();
    EXPECT_FALSE(exists(runPath("E_hxE3.key")));
}

TEST(SharedMemory, SecondCreatorSeesTheFirstsBytes)
{
    Helper helper({"shm-create", "hxM1", "4096", "90"});
    ASSERT_EQ(helper.line(), "created");
    // Cleared so that the value checked below can only come from this create.
    SetLastError(0);
    HANDLE mapping = PCreateFileMapping(nullptr, nullptr, 4, 0, 4096, "hxM1");
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), ZET_ERROR_ALREADY_EXISTS);
    auto* view = static_cast<unsigned char*>(PMapViewOfFile(mapping, 2, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // The helper fills the segment with 90 before it prints "created"; the first and last of the
    // 4096 bytes are looked at.
    EXPECT_EQ(view[0], 90);
    EXPECT_EQ(view[4095], 90);

    // Only the engine's own user may see or change the segment.
    shmid_ds ds;
    // The id is kept apart because it is still queried after the handle is closed.
    const int segment = segmentOf(mapping);
    ASSERT_EQ(shmctl(segment, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
    char listing[8192];
    ASSERT_NE(ExecuteAndGet("ipcs -m", listing, sizeof listing), 0);
    // The blanks around the number tie the match to a whole column. The listing shows every
    // segment in the IPC namespace, so these checks need a namespace that nothing else uses.
    EXPECT_NE(std::string(listing).find(" 600 "), std::string::npos) << listing;
    EXPECT_EQ(std::string(listing).find(" 666 "), std::string::npos) << listing;

    EXPECT_EQ(PCloseHandle(mapping), 1);
    EXPECT_EQ(shmctl(segment, IPC_STAT, &ds), 0) << "the helper still holds it";
    EXPECT_EQ(helper.finish(), 0);
    // With the last holder gone the segment is destroyed, so its id no longer names anything.
    EXPECT_NE(shmctl(segment, IPC_STAT, &ds), 0);
    ASSERT_NE(ExecuteAndGet("ipcs -m", listing, sizeof listing), 0);
    EXPECT_EQ(std::string(listing).find(" 600 "), std::string::npos) << listing;
}

TEST(SharedMemory, KilledCreatorsSegmentIsReplacedByAFreshOne)
{
    Helper helper({"shm-create", "hxM2", "4096", "51"});
    ASSERT_EQ(helper.line(), "created");
    helper.killHard();
    // Set to the very value that must not be reported, so that a 0 afterwards shows that the
    // create cleared it.
    SetLastError(ZET_ERROR_ALREADY_EXISTS);
    HANDLE mapping = PCreateFileMapping(nullptr, nullptr, 4, 0, 4096, "hxM2");
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    auto* view = static_cast<unsigned char*>(PMapViewOfFile(mapping, 2, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // The dead helper had filled its segment with 51, so a 0 here shows that the memory is new.
    EXPECT_EQ(view[0], 0);
    // An open by name from this process finds the same segment.
    HANDLE opened = POpenFileMapping(2, 0, "hxM2");
    ASSERT_NE(opened, nullptr);
    auto* second = static_cast<unsigned char*>(PMapViewOfFile(opened, 2, 0, 0, 0));
    view[10] = 7;
    EXPECT_EQ(second[10], 7);
    EXPECT_EQ(PCloseHandle(opened), 1);
    EXPECT_EQ(PCloseHandle(mapping), 1);
    // Both handles to the mapping are closed by now, so the name must be gone with them.
    EXPECT_EQ(POpenFileMapping(2, 0, "hxM2"), nullptr);
}

TEST(FileMappings, NamedMappingOfAPathWithSpacesIsSharedByName)
{
    TempDir dir;
    const std::string folder = dir.path + "/with spaces";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/data file.bin";
    // 0x77 is 119, the value the helpers below are told to expect.
    std::ofstream(path, std::ios::binary) << std::string(4096, '\x77');
    HANDLE file = PCreateFile(path.c_str(), kRead | kWrite, 1, nullptr, 3, 0, nullptr);
    ASSERT_NE(file, nullptr);
    SetLastError(ZET_ERROR_ALREADY_EXISTS);
    HANDLE mapping = PCreateFileMapping(file, nullptr, 4, 0, 0, "hxF1");
    ASSERT_NE(mapping, nullptr);
    // The last error was set to "already exists" before the create, so 0 means that the create
    // reset it.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(exists(runPath("MM_hxF1.key")));
    auto* view = static_cast<unsigned char*>(PMapViewOfFile(mapping, 2, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // Mapping the same handle again gives the same address, not a second view.
    EXPECT_EQ(PMapViewOfFile(mapping, 2, 0, 0, 0), view);

    Helper helper({"fmap-check", "hxF1", "119", "4096"});
    EXPECT_EQ(helper.exitStatus(), 0);
    view[0] = 1;
    Helper changed({"fmap-check", "hxF1", "119", "1"});
    // Byte 0 is now 1 and no longer 119, so the helper reports bad content. That it does shows
    // that it sees our write through the mapping, before any flush.
    EXPECT_EQ(changed.exitStatus(), 3);

    EXPECT_EQ(PFlushViewOfFile(view, 4096), 1);
    EXPECT_EQ(PUnmapViewOfFile(view), 1);
    EXPECT_EQ(PCloseHandle(mapping), 1);
    EXPECT_FALSE(exists(runPath("MM_hxF1.key")));
    EXPECT_EQ(PCloseHandle(file), 1);
}

TEST(FileMappings, WritableMappingGrowsTheFile)
{
    TempDir dir;
    const std::string path = dir.path + "/small";
    std::ofstream(path, std::ios::binary) << std::string(100, 'a');
    HANDLE file = PCreateFile(path.c_str(), kRead | kWrite, 1, nullptr, 3, 0, nullptr);
    ASSERT_NE(file, nullptr);
    // Asking for 8192 bytes over a file of 100 extends the file itself. Its old bytes stay, the
    // last of them at offset 99.
    HANDLE mapping = PCreateFileMapping(file, nullptr, 4, 0, 8192, nullptr);
    ASSERT_NE(mapping, nullptr);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8192);
    auto* view = static_cast<char*>(PMapViewOfFile(mapping, 2, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[99], 'a');
    view[8191] = 'z';
    // The view is neither flushed nor unmapped before this; the byte must still be in the file
    // when it is read back through a stream.
    EXPECT_EQ(PCloseHandle(mapping), 1);
    EXPECT_EQ(PCloseHandle(file), 1);
    std::ifstream in(path, std::ios::binary);
    in.seekg(8191);
    EXPECT_EQ(in.get(), 'z');

    // A read-only mapping never grows its file.
    HANDLE readOnly = PCreateFile(path.c_str(), kRead, 1, nullptr, 3, 0, nullptr);
    ASSERT_NE(readOnly, nullptr);
    // A size of 0 takes the length of the file, which the first half of the test left at 8192.
    HANDLE larger = PCreateFileMapping(readOnly, nullptr, 2, 0, 0, nullptr);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(static_cast<ZET_HANDLE_RECORD*>(larger)->size, 8192u);
    PCloseHandle(larger);
    PCloseHandle(readOnly);
}

// A missing name is an error in the arguments and sets the last error; a name that nobody created
// gives only the null handle here.
TEST(FileMappings, OpeningWithoutANameFails)
{
    SetLastError(0);
    EXPECT_EQ(POpenFileMapping(2, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ZET_ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(POpenFileMapping(2, 0, "hxNeverCreated"), nullptr);
}

TEST(Files, NoSharingFailsWhileAnotherProcessHoldsALock)
{
    TempDir dir;
    const std::string path = dir.path + "/locked";
    std::ofstream(path) << "content";
    {
        // The lock has to belong to another process, because record locks never conflict within
        // the process that holds them.
        Helper helper({"lock-file", path});
        ASSERT_EQ(helper.line(), "ready");
        // The third argument is the sharing mode: with 0 the open fails for reading alone as well
        // as for writing, while with 1 the foreign lock does not matter.
        EXPECT_EQ(PCreateFile(path.c_str(), kRead | kWrite, 0, nullptr, 3, 0, nullptr), nullptr);
        EXPECT_EQ(PCreateFile(path.c_str(), kRead, 0, nullptr, 3, 0, nullptr), nullptr);
        HANDLE shared = PCreateFile(path.c_str(), kRead, 1, nullptr, 3, 0, nullptr);
        EXPECT_NE(shared, nullptr);
        PCloseHandle(shared);
        EXPECT_EQ(helper.finish(), 0);
    }
    // The same exclusive open succeeds once the helper has ended and its lock is gone.
    HANDLE exclusive = PCreateFile(path.c_str(), kRead | kWrite, 0, nullptr, 3, 0, nullptr);
    EXPECT_NE(exclusive, nullptr);
    PCloseHandle(exclusive);
}

TEST(SystemVObjects, EventsMutexesAndSemaphores)
{
    HANDLE event = _CreateEvent(nullptr, 1, 0, "hxV1");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    // This asks for an auto-reset event, but the existing one is manual-reset, and the new handle
    // has to take over that setting.
    HANDLE again = _CreateEvent(nullptr, 0, 0, "hxV1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ZET_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(static_cast<ZET_HANDLE_RECORD*>(again)->manualReset, 1u) << "learnt from the creator";
    EXPECT_EQ(_WaitForSingleObject(event, 0), ZET_WAIT_TIMEOUT);
    EXPECT_EQ(_SetEvent(event), 1);
    // Manual reset: every wait succeeds until the event is reset.
    EXPECT_EQ(_WaitForSingleObject(event, 0), ZET_WAIT_OBJECT_0);
    // An endless wait is all right here because the event is still signalled; it also goes through
    // the second handle.
    EXPECT_EQ(_WaitForSingleObject(again, ZET_INFINITE), ZET_WAIT_OBJECT_0);
    EXPECT_EQ(_ResetEvent(event), 1);
    EXPECT_EQ(_WaitForSingleObject(event, 100), ZET_WAIT_TIMEOUT);
    EXPECT_EQ(_CloseHandle(again), 1);
    EXPECT_EQ(_CloseHandle(event), 1);

    HANDLE mutex = _CreateMutex(nullptr, 0, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(_WaitForSingleObject(mutex, ZET_INFINITE), ZET_WAIT_OBJECT_0);
    // The holder may wait again at once, with or without a time-out.
    EXPECT_EQ(_WaitForSingleObject(mutex, ZET_INFINITE), ZET_WAIT_OBJECT_0);
    EXPECT_EQ(_WaitForSingleObject(mutex, 10), ZET_WAIT_OBJECT_0);
    DWORD other = 0;
    // Another thread is needed to see the mutex as taken, since the holder itself gets through
    // each time. The join makes the result safe to read.
    std::thread([&] { other = _WaitForSingleObject(mutex, 50); }).join();
    EXPECT_EQ(other, ZET_WAIT_TIMEOUT);
    // One release is enough after three waits by the holder, so the waits are not counted.
    EXPECT_EQ(_ReleaseMutex(mutex), 1);
    std::thread([&] { other = _WaitForSingleObject(mutex, 50); }).join();
    EXPECT_EQ(other, ZET_WAIT_OBJECT_0);
    // Copied before the close, after which the handle's record must not be read.
    const std::string mutexKey = static_cast<ZET_HANDLE_RECORD*>(mutex)->keyPath;
    EXPECT_EQ(_CloseHandle(mutex), 1);
    EXPECT_FALSE(exists(mutexKey)) << "numbered key files go with their object";

    HANDLE semaphore = _CreateSemaphore(nullptr, 1, 2, "hxV2");
    ASSERT_NE(semaphore, nullptr);
    LONG previous = -1;
    // The count is 1 and the maximum 2, so releasing 2 would make 3 and is refused. Releasing 1
    // succeeds and reports the earlier count, 1.
    EXPECT_EQ(_ReleaseSemaphore(semaphore, 2, &previous), 0);
    EXPECT_EQ(_ReleaseSemaphore(semaphore, 1, &previous), 1);
    EXPECT_EQ(previous, 1);
    HANDLE opened = _OpenSemaphore(0, 0, "hxV2");
    ASSERT_NE(opened, nullptr);
    HANDLE both[2] = {semaphore, opened};
    // Both handles stand for the same semaphore, so waiting for all of them takes two units and
    // brings the count from 2 to 0. The wait for either one then times out.
    EXPECT_EQ(_WaitForMultipleObjects(2, both, 1, 0), ZET_WAIT_OBJECT_0);
    EXPECT_EQ(_WaitForMultipleObjects(2, both, 0, 0), ZET_WAIT_TIMEOUT);
    EXPECT_EQ(_CloseHandle(opened), 1);
    EXPECT_EQ(_CloseHandle(semaphore), 1);
    EXPECT_EQ(_OpenSemaphore(0, 0, "hxV2"), nullptr);
    EXPECT_EQ(_CloseHandle(nullptr), 0);
}

/* Versioned shared blocks */

TEST(SharedBlocks, AnotherProcessReadsTheCurrentVersionAndPublishesANewOne)
{
    // Three versions are published under one name: "one" and "two" from here, then "three" from a
    // helper. Handle b is attached while "one" is current.
    PSH_BLOCK* a = PSHmalloc("blk", 16, 0);
    ASSERT_NE(a, nullptr);
    std::strcpy(static_cast<char*>(PSHgetbuffer(a)), "one");
    PSH_BLOCK* b = PSHattach("blk", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(static_cast<const char*>(PSHgetbuffer(b)), "one");
    PSH_BLOCK* c = PSHmalloc("blk", 32, 0);
    ASSERT_NE(c, nullptr);
    std::strcpy(static_cast<char*>(PSHgetbuffer(c)), "two");

    {
        Helper reader({"psh-read", "blk"});
        EXPECT_EQ(reader.line(), "two");
        // Ids start at 0, so the second version has id 1 and the helper's below has id 2.
        EXPECT_EQ(reader.line(), "1");
        EXPECT_EQ(reader.finish(), 0);
    }

    // The other process's lock is the one these handles take, so its version is
    // published under the same control block and B switches to it.
    Helper writer({"psh-create", "blk", "24", "three"});
    ASSERT_EQ(writer.line(), "ready");
    EXPECT_EQ(PSHhaschanged(b), 1);
    EXPECT_STREQ(static_cast<const char*>(PSHgetbuffer(b)), "three");
    // This is the size the helper asked for, not the length of its text.
    EXPECT_EQ(PSHgetsize(b), 24u);
    EXPECT_EQ(PSHgetid(b), 2);
    EXPECT_EQ(writer.finish(), 0);
    // B still maps the version the writer left behind.
    EXPECT_STREQ(static_cast<const char*>(PSHgetbuffer(b)), "three");
    PSHfree(a);
    PSHfree(b);
    PSHfree(c);
}

/* Resource manager */

TEST(ResourceManager, AnotherProcessOpensTheSameObjectAndItsExclusiveHoldBlocksOurs)
{
    RSC_MANAGER* manager = ResourceManagerCreate(nullptr, "rscm", RESOURCE_SCOPE_SESSION, 0);
    ASSERT_NE(manager, nullptr);
    RSC_OBJECT* first = ResourceObjectCreate(manager, nullptr, "shared-thing");
    RSC_OBJECT* second = ResourceObjectOpen(manager, 0, "shared-thing");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    {
        Helper opener({"rsc-open", "rscm", "shared-thing"});
        // Two opens are ours and the third is the helper's.
        EXPECT_EQ(opener.line(), "3");
        EXPECT_EQ(first->slot->openCount, 3u);
        EXPECT_EQ(opener.finish(), 0);
    }
    // The helper's close has taken its own open off the count again.
    EXPECT_EQ(first->slot->openCount, 2u);

    // The helper's exclusive hold is on the same lock words and semaphores as
    // ours, so the shared request here waits until the helper lets go.
    Helper holder({"rsc-hold", "rscm", "shared-thing", "exclusive", "3"});
    ASSERT_EQ(holder.line(), "ready");
    std::atomic<bool> acquired {false};
    std::thread reader([&] {
        ResourceObjectAcquireShared(manager, first);
        acquired = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits until the reader is counted as waiting. Looking at acquired as well ends the loop
    // early if the reader is wrongly let in, and the deadline ends it if neither happens.
    while (first->slot->waitingReaders == 0 && !acquired && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(acquired) << "admitted while the helper holds the object";
    EXPECT_EQ(first->slot->waitingReaders, 1u);
    // The helper lets go after its 3 seconds without being told. Only then can the reader get
    // through, so the join comes second.
    const int status = holder.exitStatus();
    reader.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(acquired);
    // The shared hold taken on the reader's thread is given back from this one.
    EXPECT_TRUE(ResourceObjectRelease(manager, first));
    ResourceObjectClose(manager, second);
    ResourceObjectClose(manager, first);
    ResourceManagerClose(manager);
}

namespace {

// Puts `bytes` (or a link when `link` is set) where a lock file stands, keeping our own file
// under another name so that it can go back once the case is done.
class PlantedLockFile {
public:
    PlantedLockFile(const std::string& leaf, const std::string& bytes, bool link)
        : path_(runPath(leaf)), kept_(runPath(leaf + ".kept"))
    {
        // Our own file must be moved away first, or the stream below would overwrite its contents.
        // A rename keeps the file itself, so the very same one comes back later.
        kept = rename(path_.c_str(), kept_.c_str()) == 0;
        if (link)
            planted = symlink("/nonexistent", path_.c_str()) == 0;
        else
            planted = static_cast<bool>(std::ofstream(path_, std::ios::binary) << bytes);
    }
    ~PlantedLockFile()
    {
        if (kept)
            rename(kept_.c_str(), path_.c_str());
    }
    PlantedLockFile(const PlantedLockFile&) = delete;
    PlantedLockFile& operator=(const PlantedLockFile&) = delete;

    // A constructor cannot make the test stop, so it records here whether each step worked and the
    // test asserts both.
    bool kept = false;
    bool planted = false;

private:
    std::string path_;
    std::string kept_;
};

// A lock object whose creator is alive (this process) and whose fields are otherwise `edit`ed.
std::string lockObjectBytes(const std::string& leaf, void (*edit)(ZET_IPC_OBJECT&))
{
    ZET_IPC_OBJECT o {};
    o.kind = ZET_KIND_SEMAPHORE;
    o.state = 1;
    o.maximum = 1;
    o.references = 1;
    o.creator = getpid();
    // One byte less than the field is copied, so the zero already in its last byte always ends the
    // path.
    std::strncpy(o.path, runPath(leaf).c_str(), sizeof o.path - 1);
    // The edit comes last, so it can spoil any of the fields set above.
    edit(o);
    // The length is given because the object contains zero bytes, at which a plain C string would
    // stop.
    return std::string(reinterpret_cast<const char*>(&o), sizeof o);
}

} // namespace

// A lock file that holds no lock object must not leave a new process unable to create any
// object of its kind: the process replaces it, and the next one shares the replacement.
TEST(CreationLocks, ALockFileThatHoldsNoObjectIsReplaced)
{
    struct Row {
        const char* name;
        std::string bytes;
        bool link;
    };
    // Each row is wrong in one way of its own: length, contents, kind, path, the end of the path,
    // or the type of file. The rows built by lockObjectBytes are otherwise complete, so only the
    // edited field can give them away.
    const Row rows[] = {
        {"cut short", "xx", false},
        {"all zero", std::string(ZET_IPC_OBJECT_SIZE, '\0'), false},
        {"no object kind", lockObjectBytes("evt.key", [](ZET_IPC_OBJECT& o) { o.kind = 9; }), false},
        // The last close unlinks the path an object names: followed, this would take the bystander.
        {"another file's path", lockObjectBytes("evt.key", [](ZET_IPC_OBJECT& o) {
            std::strncpy(o.path, runPath("bystander").c_str(), sizeof o.path - 1);
        }), false},
        {"a path without its end",
            lockObjectBytes("evt.key", [](ZET_IPC_OBJECT& o) { std::memset(o.path, 'a', sizeof o.path); }), false},
        {"a link", "", true},
    };
    ASSERT_TRUE(static_cast<bool>(std::ofstream(runPath("bystander")) << "kept\n"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the helpers so that it is destroyed after them; our own lock file
        // returns only when no helper is running.
        PlantedLockFile planted("evt.key", row.bytes, row.link);
        ASSERT_TRUE(planted.kept);
        ASSERT_TRUE(planted.planted);
        Helper first({"hold"});
        // The helper prints "ready" only after it has created an event, so this shows that the bad
        // file did not stop it.
        EXPECT_EQ(first.line(), "ready");
        // The second process finds the first one's replacement and opens it.
        Helper second({"hold"});
        EXPECT_EQ(second.line(), "ready");
        struct stat st;
        // lstat does not follow links, so a link still standing there would be seen as one.
        ASSERT_EQ(lstat(runPath("evt.key").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, static_cast<off_t>(ZET_IPC_OBJECT_SIZE));
        EXPECT_EQ(first.finish(), 0);
        EXPECT_EQ(second.finish(), 0);
    }
    // Still there after all the rows, so no close followed the planted path and removed it.
    EXPECT_TRUE(exists(runPath("bystander")));
    unlink(runPath("bystander").c_str());
}
