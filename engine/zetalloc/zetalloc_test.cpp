/*
 * Exercises the zetalloc library through its public calls with GoogleTest: memory blocks, the run
 * folder, named and unnamed kernel-style objects, threads, files, locks, atomics and object names.
 * Tests of objects share one process and one real run folder, which is already in place before a
 * test body runs, so a handle left open by one test can change what another finds there. File and
 * folder checks work in a TempDir of their own instead. Besides return values, tests cast handles
 * to the library's records and look at the counts, paths and streams inside. Several tests use
 * real time and real threads, so their sleeps and bounds are part of what they check.
 */
#include "ResultCodes.h"
#include "test_support.h"
#include "zetalloc.h"
#include "zetplat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zetalloc_test;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the 32-bit length kept in the four bytes just before the block. Only a non-null pointer
// from PmallocX or PcallocX may be passed, because other blocks are not known to have this header.
uint32_t storedLength(void* block)
{
    return *reinterpret_cast<uint32_t*>(static_cast<char*>(block) - 4);
}

// A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
// from an empty one.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is closed at the end of the statement, so the content has left its buffer
// when the function returns.
void writeAll(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

} // namespace

/* Allocator */

TEST(Allocator, ExecutableBlocksTakeWholePagesWithTheirLengthInFront)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Row {
        size_t length;
        size_t pages;
    };
    // The four header bytes count towards the pages. With 4096-byte pages, 4092 bytes plus 4 fill
    // one page exactly, 4093 plus 4 is 4097 and needs two, and 12288 plus 4 needs four. A length
    // of 0 still takes one page for the header.
    for (const Row row : {Row {0, 1}, Row {page - 4, 1}, Row {page - 3, 2}, Row {3 * page, 4}}) {
        void* block = PmallocX(row.length);
        ASSERT_NE(block, nullptr) << row.length;
        // The stored length is the whole mapping, header and rounding included, not the length
        // that was asked for.
        EXPECT_EQ(storedLength(block), row.pages * page) << row.length;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page, 4u);
        // Touches the full requested length. In the second row the last byte written is also the
        // last byte of the page.
        std::memset(block, 0xAB, row.length);
        PfreeX(block);
    }
    PfreeX(nullptr);
}

TEST(Allocator, ZeroedExecutableBlocks)
{
    auto* block = static_cast<unsigned char*>(PcallocX(100, 40));
    ASSERT_NE(block, nullptr);
    // 100 elements of 40 bytes make 4000 bytes, and each of them must read as zero.
    for (size_t i = 0; i < 4000; ++i)
        ASSERT_EQ(block[i], 0u);
    PfreeX(block);
    // With a 64-bit size_t the product wraps to 2^64 - 4, and adding the four header bytes would
    // wrap again to 0. The request must give null, not a small block.
    EXPECT_EQ(PcallocX(SIZE_MAX / 2, 4), nullptr);
}

TEST(Allocator, PlainBlocksAndCopies)
{
    void* block = Pmalloc(10);
    ASSERT_NE(block, nullptr);
    // PSafeFree takes the address of the pointer and clears it, which is why the repeated call
    // below finds null and does nothing. A null address is accepted too.
    PSafeFree(&block);
    EXPECT_EQ(block, nullptr);
    PSafeFree(&block);
    EXPECT_EQ(block, nullptr);
    PSafeFree(nullptr);

    auto* zeroed = static_cast<unsigned char*>(Pcalloc(4, 8, 0x1234));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(zeroed[i], 0u);
    // Prealloc takes over the old block, so only the result is freed afterwards. Byte 31 is the
    // last of the 4 * 8 zeroed bytes and must survive the move; the bytes from 32 on are not read,
    // as nothing promises their content.
    auto* grown = static_cast<unsigned char*>(Prealloc(zeroed, 64));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[31], 0u);
    Pfree(grown);
    Pfree(nullptr);

    char* copy = Pstrdup("text");
    EXPECT_STREQ(copy, "text");
    Pfree(copy);
    EXPECT_EQ(Pstrdup(nullptr), nullptr);

    // An empty string still gets a block of its own holding the terminator. Only a null source
    // gives a null copy.
    wchar_t* empty = Pwcsdup(L"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], L'\0');
    Pfree(empty);
    wchar_t* wide = Pwcsdup_debug(L"wide");
    EXPECT_EQ(std::wstring(wide), L"wide");
    Pfree(wide);
    EXPECT_EQ(Pwcsdup(nullptr), nullptr);
    EXPECT_EQ(GetAllocVersion(), 2u);
}

TEST(Allocator, PlatformAnswers)
{
    EXPECT_EQ(GetOSType(), 4u);
    EXPECT_EQ(GetOSVersion(), 0x4000u);
    EXPECT_STREQ(GetOSVersionString(), "0");
    EXPECT_EQ(GetNULLSecurityAttr(), nullptr);
}

TEST(AllocatorDeathTest, DebugCopiesRefuseNull)
{
    // EXPECT_EXIT runs the call in a child process, so the trap ends the child and not the test
    // run. The last argument is a pattern for the child's error output; the empty one below
    // accepts whatever is printed.
    EXPECT_EXIT(Pstrdup_debug(nullptr), testing::KilledBySignal(SIGTRAP), "text != NULL");
    EXPECT_EXIT(zetDebugBreak(), testing::KilledBySignal(SIGTRAP), "");
}

/* Start-up and the run folder */

TEST(RunFolder, LoadingTheLibraryLeavesAPrivateFolderWithItsLockFiles)
{
    // No set-up call comes first: the folder must exist from loading the library alone. The mask
    // 07777 also covers the set-id and sticky bits, so these must be clear as well.
    struct stat st;
    ASSERT_EQ(stat(zetRunFolder(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const char* leaf : {"mtx.key", "evt.key", "shm.key", "sem.key", "mmp.key", "ipcv2amtx.key", "ipcv2RWmtx.key"})
        EXPECT_TRUE(exists(runPath(leaf))) << leaf;
    // A state of 1 means that the lock is free at rest. A test that left one taken would show up
    // here as 0.
    for (int slot = 0; slot < ZET_LOCK_COUNT; ++slot) {
        ASSERT_NE(zetCreationLock(slot), nullptr);
        EXPECT_EQ(object(zetCreationLock(slot))->kind, static_cast<uint32_t>(ZET_KIND_SEMAPHORE));
        EXPECT_EQ(object(zetCreationLock(slot))->state, 1);
        EXPECT_EQ(object(zetCreationLock(slot))->creator, getpid());
    }
}

TEST(RunFolder, SecondInitialiserCallCreatesNothingTwice)
{
    HANDLE before = zetCreationLock(ZET_LOCK_EVENT);
    UNIX_init();
    // The same handle shows that the lock was not replaced, and a count of 1 shows that it was not
    // opened a second time.
    EXPECT_EQ(zetCreationLock(ZET_LOCK_EVENT), before);
    EXPECT_EQ(object(before)->references, 1);
}

TEST(RunFolder, CheckRefusesWhatIsNotAPrivateFolderOfOurs)
{
    TempDir dir;
    // The folder does not exist yet, so the check has to create it and give it mode 0700.
    const std::string fresh = dir.path + "/fresh";
    EXPECT_EQ(checkRunFolder(fresh.c_str()), ZET_OK);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    const std::string open = dir.path + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // The umask may have removed bits from the mode given to mkdir. Setting it again makes the
    // folder really open to all, so the check below has something to tighten.
    chmod(open.c_str(), 0777);
    EXPECT_EQ(checkRunFolder(open.c_str()), ZET_OK);
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    const std::string link = dir.path + "/link";
    // The link leads to the folder that has just passed, so the refusal can only be due to the
    // link itself.
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    EXPECT_EQ(checkRunFolder(link.c_str()), ZET_E_CANNOT_CREATE);

    const std::string file = dir.path + "/file";
    writeAll(file, "x");
    EXPECT_EQ(checkRunFolder(file.c_str()), ZET_E_CANNOT_CREATE);

    const std::string foreign = dir.path + "/foreign";
    // Mode 0700 is what the check wants, which leaves the owner as the one thing wrong. Giving a
    // folder to another user needs privilege, so without it the assert on chown ends the test
    // here.
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(checkRunFolder(foreign.c_str()), ZET_E_CANNOT_CREATE);

    // Only the last part of a path is created; a missing parent is an error.
    EXPECT_EQ(checkRunFolder((dir.path + "/missing/below").c_str()), ZET_E_CANNOT_CREATE);
}

TEST(RunFolder, MkdirAcceptsAnExistingFolder)
{
    TempDir dir;
    EXPECT_EQ(Mkdir((dir.path + "/a").c_str()), ZET_OK);
    EXPECT_EQ(Mkdir((dir.path + "/a").c_str()), ZET_OK);
    // Here x does not exist, so y cannot be made: Mkdir creates one level only.
    EXPECT_EQ(Mkdir((dir.path + "/x/y").c_str()), ZET_E_CANNOT_CREATE);
}

/* Objects in the run folder */

TEST(Objects, NamedEventFileLivesWhileAHandleIsOpen)
{
    HANDLE created = PCreateEvent(nullptr, 0, 0, "unitE");
    ASSERT_NE(created, nullptr);
    const std::string path = runPath("E_unitE.key");
    ASSERT_TRUE(exists(path));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The size is a literal, so a change to the layout of the stored object fails here.
    EXPECT_EQ(st.st_size, 360);
    // A common umask of 022 would have left 0644, so the full 0666 must be reached whatever the
    // umask is.
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_EQ(object(created)->unnamed, 0u);
    EXPECT_STREQ(object(created)->path, path.c_str());

    HANDLE opened = POpenEvent(0, 0, "unitE");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(object(opened)->references, 2);
    // A running holder keeps the name: creating it again fails instead of opening it.
    EXPECT_EQ(PCreateEvent(nullptr, 0, 0, "unitE"), nullptr);

    // The count goes from 2 to 1, and the file stays because the other handle still uses it. The
    // close after that brings it to 0 and removes the file, so the name can no longer be opened.
    EXPECT_EQ(PCloseHandle(created), 1);
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(PCloseHandle(opened), 1);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(POpenEvent(0, 0, "unitE"), nullptr);
    EXPECT_EQ(PCloseHandle(nullptr), 0);
}

TEST(Objects, NamesThatCannotBeFilesAreRefused)
{
    // The name becomes part of a file name in the run folder, so one with a slash would point to
    // another folder and is refused.
    EXPECT_EQ(PCreateEvent(nullptr, 0, 0, "../escape"), nullptr);
    EXPECT_EQ(POpenMutex(0, 0, "a/b"), nullptr);
    // The limit is tested from both sides: 232 characters are accepted and 233 are not.
    const std::string longest(232, 'n');
    HANDLE fits = PCreateSemaphore(nullptr, 0, 1, longest.c_str());
    EXPECT_NE(fits, nullptr);
    PCloseHandle(fits);
    EXPECT_EQ(PCreateSemaphore(nullptr, 0, 1, (longest + "n").c_str()), nullptr);
}

TEST(Objects, UnnamedObjectsTakeTheLowestFreeNumber)
{
    HANDLE s[4];
    // Expects the numbers 0, 1 and 2 to be free at the start, so no unnamed semaphore may still be
    // open in the run folder from an earlier test.
    for (int i = 0; i < 3; ++i) {
        s[i] = PCreateSemaphore(nullptr, 0, 5, nullptr);
        ASSERT_NE(s[i], nullptr);
        EXPECT_TRUE(exists(runPath("S_" + std::to_string(i) + ".key")));
        EXPECT_EQ(object(s[i])->unnamed, 1u);
    }
    PCloseHandle(s[1]);
    EXPECT_FALSE(exists(runPath("S_1.key")));
    // S_0 and S_2 are still taken, so the new semaphore must fill the gap at 1 and not go on to 3.
    s[3] = PCreateSemaphore(nullptr, 0, 5, nullptr);
    ASSERT_NE(s[3], nullptr);
    EXPECT_STREQ(object(s[3])->path, runPath("S_1.key").c_str());
    for (int i : {0, 2, 3})
        PCloseHandle(s[i]);
}

TEST(Objects, StaleFileOfAnEndedCreatorIsReplaced)
{
    // A file whose creator no longer runs is removed by the next create of that name.
    HANDLE first = PCreateMutex(nullptr, 0, "unitStale");
    ASSERT_NE(first, nullptr);
    // The handle points into the shared mapping of the file, so this write is what the next create
    // sees as the creator. The number is above the highest process id Linux hands out, so no
    // running process can have it.
    const_cast<ZET_IPC_OBJECT*>(object(first))->creator = 0x7FFFFFF0;
    EXPECT_EQ(checkprocess(0x7FFFFFF0), 0);
    EXPECT_EQ(checkprocess(getpid()), 1);
    HANDLE second = PCreateMutex(nullptr, 0, "unitStale");
    ASSERT_NE(second, nullptr);
    // The first mapping is still in place, so a new object must have a different address.
    EXPECT_NE(second, first);
    PCloseHandle(second);
    // The file behind this handle has already been replaced, so only its mapping is left to give
    // back.
    munmap(first, sizeof(ZET_IPC_OBJECT));
}

TEST(Objects, SemaphoreCountsAreCappedAndOverReleaseFails)
{
    // Both numbers are above the cap of 0x7FFF, which is 32767, so maximum and starting count are
    // both cut to it.
    HANDLE big = PCreateSemaphore(nullptr, 50000, 40000, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(object(big)->maximum, 0x7FFF);
    EXPECT_EQ(object(big)->state, 0x7FFF);
    PCloseHandle(big);

    HANDLE s = PCreateSemaphore(nullptr, 0x7FFE, 0x7FFF, nullptr);
    ASSERT_NE(s, nullptr);
    LONG previous = -1;
    // 32766 + 2 would be 32768, one more than the maximum, so the release fails as a whole and
    // adds nothing. Releasing 1 below just fits, and previous then receives the count from before
    // the release.
    EXPECT_EQ(PReleaseSemaphore(s, 2, &previous), 0);
    EXPECT_EQ(object(s)->state, 0x7FFE);
    EXPECT_EQ(PReleaseSemaphore(s, -1, &previous), 0);
    EXPECT_EQ(PReleaseSemaphore(s, 1, &previous), 1);
    EXPECT_EQ(previous, 0x7FFE);
    EXPECT_EQ(object(s)->state, 0x7FFF);
    EXPECT_EQ(PReleaseSemaphore(nullptr, 1, nullptr), 0);
    PCloseHandle(s);
}

TEST(Objects, TimedWaitWithNothingSignalledTimesOutAfterTheFullTime)
{
    HANDLE e = PCreateEvent(nullptr, 0, 0, nullptr);
    ASSERT_NE(e, nullptr);
    const auto start = Clock::now();
    // One and a half seconds needs both whole seconds and a fraction, so a wait that dropped
    // either part would end too early. The upper bound leaves a second for a slow machine.
    EXPECT_EQ(PWaitForSingleObject(e, 1500), ZET_WAIT_TIMEOUT);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    EXPECT_EQ(PWaitForSingleObject(e, 0), ZET_WAIT_TIMEOUT);
    EXPECT_EQ(PWaitForSingleObject(nullptr, 0), ZET_WAIT_FAILED);
    PCloseHandle(e);
}

TEST(Objects, AutoResetReleasesOneWaiterManualResetReleasesAll)
{
    for (const BOOL manual : {0, 1}) {
        HANDLE e = PCreateEvent(nullptr, manual, 0, nullptr);
        ASSERT_NE(e, nullptr);
        std::atomic<int> released {0};
        std::thread waiters[2];
        for (auto& t : waiters)
            t = std::thread([&] {
                // The limit lets the waiter that gets nothing from an auto-reset event give up, so
                // that the join below can finish.
                if (PWaitForSingleObject(e, 1000) == ZET_WAIT_OBJECT_0)
                    ++released;
            });
        // Gives both threads time to reach the wait before the event is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PSetEvent(e);
        for (auto& t : waiters)
            t.join();
        EXPECT_EQ(released.load(), manual ? 2 : 1) << "manual reset " << manual;
        // A manual-reset event stays signalled until it is reset.
        EXPECT_EQ(object(e)->state, manual ? 1 : 0);
        // The auto-reset event is already back at 0, and resetting it again does no harm.
        PResetEvent(e);
        EXPECT_EQ(PWaitForSingleObject(e, 0), ZET_WAIT_TIMEOUT);
        PCloseHandle(e);
    }
}

TEST(Objects, MutexKindBehavesAsASemaphoreOfOne)
{
    // The second argument does not make the caller the owner: the first wait below still finds the
    // mutex free.
    HANDLE m = PCreateMutex(nullptr, 1, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(PWaitForSingleObject(m, 0), ZET_WAIT_OBJECT_0);
    // The same thread waits again and times out, so this mutex is not recursive, unlike the
    // critical sections tested further down.
    EXPECT_EQ(PWaitForSingleObject(m, 50), ZET_WAIT_TIMEOUT);
    EXPECT_EQ(PReleaseMutex(m), 1);
    EXPECT_EQ(PWaitForSingleObject(m, 0), ZET_WAIT_OBJECT_0);
    EXPECT_EQ(SafeReleaseMutex(m), 1);
    PCloseHandle(m);
}

TEST(Objects, WaitForSeveral)
{
    HANDLE a = PCreateSemaphore(nullptr, 0, 1, nullptr);
    HANDLE b = PCreateSemaphore(nullptr, 1, 1, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    HANDLE both[2] = {a, b};
    // Wait-all with no time: the second's unit is consumed although the call fails.
    EXPECT_EQ(PWaitForMultipleObjects(2, both, 1, 0), ZET_WAIT_FAILED);
    EXPECT_EQ(object(b)->state, 0);

    // Puts back the unit that the failed wait-all took from b, so that the wait-any below finds
    // exactly one object ready.
    PReleaseSemaphore(b, 1, nullptr);
    // The answer is the index of the object that was ready, here b at position 1. The wait takes
    // its unit, so the same call right after it times out.
    EXPECT_EQ(PWaitForMultipleObjects(2, both, 0, 0), 1u);
    EXPECT_EQ(PWaitForMultipleObjects(2, both, 0, 0), ZET_WAIT_TIMEOUT);
    const auto start = Clock::now();
    EXPECT_EQ(PWaitForMultipleObjects(2, both, 0, 120), ZET_WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(120));

    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        PReleaseSemaphore(a, 1, nullptr);
        PReleaseSemaphore(b, 1, nullptr);
    });
    // Both units arrive only after about 60 ms, and one alone must not end the wait. Afterwards
    // both counts are 0, which shows that one unit was taken from each.
    EXPECT_EQ(PWaitForMultipleObjects(2, both, 1, ZET_INFINITE), ZET_WAIT_OBJECT_0);
    releaser.join();
    EXPECT_EQ(object(a)->state, 0);
    EXPECT_EQ(object(b)->state, 0);
    EXPECT_EQ(PWaitForMultipleObjects(0, both, 1, 0), ZET_WAIT_FAILED);
    PCloseHandle(a);
    PCloseHandle(b);
}

/* Threads */

namespace {
// The returned pointer value is what PGetExitCodeThread later gives as the exit code.
void* returnsSevenAfter50ms(void*)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return reinterpret_cast<void*>(7);
}
void* runsOneSecond(void*)
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return nullptr;
}
// Cancellation unwinds without telling the address sanitizer, so the frames it
// skips must not carry poisoned stack: a plain function blocked in pause().
__attribute__((no_sanitize("address"))) void* blocksUntilCancelled(void*)
{
    for (;;)
        pause();
}
// The flag belongs to the caller, who must keep it alive until this thread has ended.
void* waitsForFlag(void* flag)
{
    while (!static_cast<std::atomic<bool>*>(flag)->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return reinterpret_cast<void*>(3);
}
} // namespace

TEST(Threads, ExitCodeIsStillActiveUntilTheRoutineReturns)
{
    std::atomic<bool> go {false};
    DWORD id = 99;
    HANDLE t = PCreateThread(nullptr, 0, waitsForFlag, &go, 0, &id);
    ASSERT_NE(t, nullptr);
    // The identifier is written, as 99 is gone, but it is 0 and not the kernel's thread id.
    EXPECT_EQ(id, 0u);
    DWORD code = 0;
    EXPECT_EQ(PGetExitCodeThread(t, &code), 1);
    EXPECT_EQ(code, ZET_STILL_ACTIVE);
    go = true;
    EXPECT_EQ(PWaitForSingleObject(t, ZET_INFINITE), ZET_WAIT_OBJECT_0);
    // After the join the handle still answers, from what it kept.
    EXPECT_EQ(PGetExitCodeThread(t, &code), 1);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(PWaitForSingleObject(t, 0), ZET_WAIT_OBJECT_0);
    // Terminating a thread that has already ended and been joined still reports success.
    EXPECT_EQ(PTerminateThread(t, 9), 1);
    EXPECT_EQ(PCloseHandle(t), 1);
}

TEST(Threads, TimedWaitsOnShortAndLongThreads)
{
    HANDLE quick = PCreateThread(nullptr, 0, returnsSevenAfter50ms, nullptr, 0, nullptr);
    HANDLE slow = PCreateThread(nullptr, 0, runsOneSecond, nullptr, 0, nullptr);
    ASSERT_NE(quick, nullptr);
    ASSERT_NE(slow, nullptr);
    // Both threads started together. The quick one ends after about 50 ms, within its 100 ms,
    // while the slow one still has most of its second left when its own 100 ms are over.
    EXPECT_EQ(PWaitForSingleObject(quick, 100), ZET_WAIT_OBJECT_0);
    EXPECT_EQ(PWaitForSingleObject(slow, 100), ZET_WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_EQ(PGetExitCodeThread(quick, &code), 1);
    EXPECT_EQ(code, 7u);
    PCloseHandle(quick);
    // Closing a running thread's handle leaves the thread running; it cleans up after itself.
    PCloseHandle(slow);
}

TEST(Threads, TerminateKeepsTheGivenExitCode)
{
    HANDLE t = PCreateThread(nullptr, 0, blocksUntilCancelled, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // The routine never returns by itself. It can be cancelled because pause() is a cancellation
    // point.
    EXPECT_EQ(PTerminateThread(t, 42), 1);
    DWORD code = 0;
    EXPECT_EQ(PGetExitCodeThread(t, &code), 1);
    // The code comes from the PTerminateThread call, since the routine returned none.
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(PWaitForSingleObject(t, 10), ZET_WAIT_OBJECT_0);
    PCloseHandle(t);
    // A thread without a routine is refused with a null handle.
    EXPECT_EQ(PCreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Threads, CurrentIdsAndPriority)
{
    EXPECT_EQ(PGetCurrentThreadId(), static_cast<DWORD>(gettid()));
    EXPECT_EQ(PGetCurrentProcessId(), static_cast<DWORD>(getpid()));
    DWORD other = 0;
    std::thread([&] { other = PGetCurrentThreadId(); }).join();
    EXPECT_NE(other, PGetCurrentThreadId());
    EXPECT_EQ(PSetThreadPriority(nullptr, 2), 1);
}

// A forked child is a thread of its own: the identifier its parent had is not its own.
TEST(Threads, AForkedChildHasItsOwnThreadId)
{
    // Asking before the fork matters: an answer remembered in memory would be copied into the
    // child and be wrong there.
    const DWORD parent = PGetCurrentThreadId();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, without running the parent's exit handlers or the remaining
    // tests in it. The result travels back as the exit status, 0 for success.
    if (child == 0)
        _exit(PGetCurrentThreadId() == static_cast<DWORD>(gettid()) && PGetCurrentThreadId() != parent ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child answered its parent's identifier";
    EXPECT_EQ(PGetCurrentThreadId(), parent);
}

/* Files */

TEST(Files, CreateFileByDispositionAccessAndExistence)
{
    constexpr DWORD R = 0x80000000u;
    constexpr DWORD W = 0x40000000u;
    struct Row {
        DWORD disposition;
        DWORD access;
        bool exists;
        bool opens;
        uint32_t lastError; // checked when the open fails and the value is not 0
        const char* content; // file content after writing "XY" (when writable) and closing
    };
    // The content column shows where writing starts. "XYd" is "XY" laid over the start of "old",
    // "oldXY" was appended, and a plain "XY" means the old content was dropped or the file is new.
    // For disposition 3, read and write access overwrites from the start, while write access alone
    // appends.
    const Row rows[] = {
        {1, R | W, false, true, 0, "XY"},
        {1, W, false, true, 0, "XY"},
        {1, R, false, false, 0, ""},
        {1, R | W, true, false, 80, "old"},
        {2, R | W, true, true, 0, "XY"},
        {2, W, false, true, 0, "XY"},
        {2, R, true, false, 0, "old"},
        {3, R | W, true, true, 0, "XYd"},
        {3, W, true, true, 0, "oldXY"},
        {3, R, true, true, 0, "old"},
        {3, R, false, false, 2, ""},
        {4, R | W, true, true, 0, "XYd"},
        {4, R | W, false, true, 0, "XY"},
        {4, W, false, true, 0, "XY"},
        {4, R, false, false, 0, ""},
        {4, R, true, true, 0, "old"},
        {5, R | W, true, true, 0, "XY"},
        {5, W, true, true, 0, "XY"},
        {5, R, true, true, 0, "old"},
        {5, W, false, false, 0, ""},
        {9, R | W, true, false, 0, "old"},
        {3, 0, true, false, 0, "old"},
    };
    TempDir dir;
    int index = 0;
    for (const Row& row : rows) {
        // Each row gets a file of its own, so no row sees what another one left.
        const std::string path = dir.path + "/f" + std::to_string(index++);
        if (row.exists)
            writeAll(path, "old");
        // Clears the error of an earlier row, which could otherwise satisfy the check below.
        SetLastError(0);
        HANDLE f = PCreateFile(path.c_str(), row.access, 1, nullptr, row.disposition, 0, nullptr);
        // The shift leaves the two access bits as a small number: 2 for R, 1 for W and 3 for both.
        const std::string label = "disposition " + std::to_string(row.disposition) + " access "
            + std::to_string(row.access >> 30) + " exists " + std::to_string(row.exists);
        ASSERT_EQ(f != nullptr, row.opens) << label;
        if (f == nullptr) {
            if (row.lastError != 0) {
                EXPECT_EQ(GetLastError(), row.lastError) << label;
            }
        } else {
            auto* record = static_cast<ZET_HANDLE_RECORD*>(f);
            ASSERT_EQ(record->kind, static_cast<uint32_t>(ZET_KIND_FILE));
            EXPECT_STREQ(record->file->path, path.c_str());
            if (row.access & W)
                fwrite("XY", 1, 2, record->file->stream);
            EXPECT_EQ(PCloseHandle(f), 1);
        }
        // Read after the close, when the stream's buffer has been written out. Rows that fail on
        // an absent file expect "", which is also what readAll gives for a missing file.
        EXPECT_EQ(readAll(path), row.content) << label;
    }
}

TEST(Files, ReadOnlyAttributeAndSizes)
{
    TempDir dir;
    const std::string path = dir.path + "/ro";
    HANDLE f = PCreateFile(path.c_str(), 0xC0000000u, 1, nullptr, 2, 1, nullptr);
    ASSERT_NE(f, nullptr);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file has no write bit for anyone, yet the handle that created it can still write, as the
    // next lines show.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    fwrite("12345", 1, 5, static_cast<ZET_HANDLE_RECORD*>(f)->file->stream);
    DWORD high = 7;
    // The five bytes may still sit in the stream's buffer, as nothing here flushes it, and the
    // size must count them all the same. The 7 in high must be overwritten with 0.
    EXPECT_EQ(PGetFileSize(f, &high), 5u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(PGetFileSize(nullptr, nullptr), 0xFFFFFFFFu);
    PCloseHandle(f);
}

TEST(Files, CopyMoveDelete)
{
    TempDir dir;
    const std::string source = dir.path + "/source";
    const std::string target = dir.path + "/target";
    // Too large for a single pass through a buffer of 64 KiB or less, so the copy has to loop
    // correctly.
    writeAll(source, std::string(100000, 'c'));
    chmod(source.c_str(), 0640);
    // The last argument decides about an existing target: with 1 the same copy fails when repeated
    // below, with 0 it overwrites.
    EXPECT_EQ(PCopyFile(source.c_str(), target.c_str(), 1), 1);
    EXPECT_EQ(readAll(target), readAll(source));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(PCopyFile(source.c_str(), target.c_str(), 1), 0);
    // The target still holds 100000 bytes, so copying an empty source over it proves that old
    // content is cut off and not just written over.
    writeAll(source, "");
    EXPECT_EQ(PCopyFile(source.c_str(), target.c_str(), 0), 1);
    EXPECT_EQ(readAll(target), "");
    EXPECT_EQ(PCopyFile((dir.path + "/missing").c_str(), target.c_str(), 0), 0);

    EXPECT_EQ(PMoveFile(target.c_str(), (dir.path + "/moved").c_str()), 1);
    EXPECT_FALSE(exists(target));
    EXPECT_EQ(PDeleteFile((dir.path + "/moved").c_str()), 1);
    EXPECT_EQ(PDeleteFile((dir.path + "/moved").c_str()), 0);
}

/* Critical sections, interlocked operations, sleeping, names */

TEST(CriticalSections, AreRecursiveAndExcludeOtherThreads)
{
    CRITICAL_SECTION section = nullptr;
    PInitializeCriticalSection(&section);
    ASSERT_NE(section, nullptr);
    PEnterCriticalSection(section);
    PEnterCriticalSection(section);
    std::atomic<bool> entered {false};
    std::atomic<pid_t> otherTid {0};
    std::thread other([&] {
        otherTid = gettid();
        PEnterCriticalSection(section);
        entered = true;
        PLeaveCriticalSection(section);
    });
    // Entered twice and left once, the section is still held by this thread, so the other one must
    // not get in yet.
    PLeaveCriticalSection(section);
    // Stops as soon as the other thread has either got in, which the next line reports as a
    // failure, or sleeps after storing its id. This avoids guessing a delay.
    EXPECT_TRUE(waitUntil([&] { return entered || (otherTid != 0 && threadIsAsleep(otherTid)); }));
    EXPECT_FALSE(entered.load());
    PLeaveCriticalSection(section);
    other.join();
    EXPECT_TRUE(entered.load());
    PDeleteCriticalSection(&section);
    EXPECT_EQ(section, nullptr);
    // The first call cleared the pointer, so deleting again meets null and must do nothing.
    // Initialising a null address is accepted as well.
    PDeleteCriticalSection(&section);
    PInitializeCriticalSection(nullptr);
}

TEST(Interlocked, OperationsReturnWhatWindowsCallersExpect)
{
    struct Row {
        LONG target;
        LONG exchange;
        LONG comparand;
        LONG returned;
        LONG after;
    };
    // The return is the value found before the call, whether or not it was swapped. In the first
    // row 3 equals the comparand and becomes 5; in the second 4 differs from 3, so it stays and 4
    // is returned.
    for (const Row row : {Row {3, 5, 3, 3, 5}, Row {4, 5, 3, 4, 4}, Row {-1, 0, -1, -1, 0}}) {
        volatile LONG target = row.target;
        EXPECT_EQ(PInterlockedCompareExchange(&target, row.exchange, row.comparand), row.returned);
        EXPECT_EQ(target, row.after);
    }
    volatile LONG value = 0;
    // Increment and decrement return the new value, while the exchange below returns the old one,
    // here -1.
    EXPECT_EQ(PInterlockedIncrement(&value), 1);
    EXPECT_EQ(PInterlockedDecrement(&value), 0);
    EXPECT_EQ(PInterlockedDecrement(&value), -1);
    EXPECT_EQ(PInterlockedExchange(&value, 10), -1);
    EXPECT_EQ(value, 10);

    volatile LONG counter = 0;
    std::thread workers[4];
    for (auto& w : workers)
        w = std::thread([&] {
            for (int i = 0; i < 10000; ++i)
                PInterlockedIncrement(&counter);
        });
    for (auto& w : workers)
        w.join();
    // Four threads add 10000 each. An update lost between them would leave the sum below 40000.
    EXPECT_EQ(counter, 40000);
}

TEST(Sleep, SleepsTheWholeTimeAcrossSecondBoundaries)
{
    const auto start = Clock::now();
    // One whole second and 250 ms, so both parts of the time have to be slept.
    PSleep(1250);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1250));
    const struct timeval before = now();
    _nsleep(20);
    // The sleep of 20 is in milliseconds and timeElapsed counts microseconds, hence 20000.
    EXPECT_GE(timeElapsed(before), 20000u);
}

TEST(ObjectNames, ScopePrefixes)
{
    struct Row {
        const char* name;
        int scope;
        const char* expected;
    };
    const Row rows[] = {{"obj", 0, "Local\\obj"}, {"obj", 1, "Global\\obj"}, {"local\\obj", 0, "local\\obj"},
        {"GLOBAL\\obj", 1, "GLOBAL\\obj"}, {"obj", 2, ""}, {"", 1, "Global\\"}};
    for (const Row& row : rows) {
        char* name = GetRealObjectName(row.name, row.scope);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, row.expected);
        // The result belongs to the caller and is freed even when it is empty.
        Pfree(name);
    }
}
