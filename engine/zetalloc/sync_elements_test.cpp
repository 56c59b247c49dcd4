/*
 * Tests the shared and exclusive locking of sync elements, both the unnamed local kind and the
 * named kind, together with the result codes of the mutex and condition wrappers. For the local
 * kind, scripted steps are handed to Worker threads, and runSequence compares the element's state,
 * owner and waiter counts after each step. The named kind has a test of its own, because there a
 * waiting writer holds back new readers. A load test then runs both kinds with competing threads
 * and looks for broken exclusion, lost wake-ups and starved writers. The last tests cover null
 * arguments, some of which return a code while others end the process.
 */
#include "ResultCodes.h"
#include "test_support.h"
#include "zetalloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zetalloc_test::threadIsAsleep;
using zetalloc_test::waitUntil;

// A thread that runs one operation at a time on request, so a test can script
// which thread takes, converts or releases an element and see who blocks.
class Worker {
public:
    Worker()
        : thread_([this] { loop(); })
    { }
    // Stopping is itself an operation, so only the worker's thread touches stop_. An operation
    // still blocked in an element would keep the join waiting, so scripts must let each worker
    // finish.
    ~Worker()
    {
        post([this] {
            stop_ = true;
            return 0;
        });
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // There is one slot, not a queue: a second post before the worker picks up the first replaces
    // it. Clearing done_ keeps result from returning the previous operation's answer.
    void post(std::function<BOOL()> op)
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(op);
        done_.reset();
        cv_.notify_all();
    }
    // The result of the last operation once it has finished within the time given.
    std::optional<BOOL> result(std::chrono::milliseconds within)
    {
        // An empty optional means the operation is still running, which is how a test tells a
        // blocked worker from one that returned 0.
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, within, [&] { return done_.has_value(); });
        return done_;
    }
    bool finished()
    {
        std::lock_guard lock(mutex_);
        return done_.has_value();
    }
    DWORD tid()
    {
        post([this] {
            tid_ = PGetCurrentThreadId();
            return 1;
        });
        // Waits for the posted operation, so tid_ has been written before it is read on the next
        // line.
        result(1s);
        return tid_;
    }

private:
    void loop()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            cv_.wait(lock, [&] { return pending_ != nullptr; });
            auto op = std::move(pending_);
            // A moved-from std::function is not guaranteed to be empty, and a leftover would
            // satisfy the wait above and run again.
            pending_ = nullptr;
            // The operation runs without the lock so that finished and result can be asked while
            // it is blocked inside an element.
            lock.unlock();
            const BOOL r = op();
            lock.lock();
            done_ = r;
            cv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::function<BOOL()> pending_;
    std::optional<BOOL> done_;
    DWORD tid_ = 0;
    bool stop_ = false;
    // Declared last because members are built in order: loop starts at once and uses the mutex,
    // condition and flags above.
    std::thread thread_;
};

constexpr int kAnyOwner = -2;

// AWAIT starts nothing; it collects the result of an operation that blocked in an earlier step of
// the same worker.
enum Op { LITE, EXCL, RELEASE_LITE, RELEASE_EXCL, TO_SHARED, TO_EXCL, AWAIT };

struct Step {
    int worker;
    Op op;
    int result; // 1 or 0 when the step finishes at once, -1 when the worker must block
    // Positive values count shared holds, 0 is free, and negative values count the nested holds of
    // one exclusive owner. EXCL, LITE and EXCL by the same worker give -1, -2 and -3.
    LONG state;
    int owner; // worker index, -1 for none, kAnyOwner while a woken writer may or may not have run
    DWORD waitingReaders;
    DWORD waitingWriters;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

std::function<BOOL()> operation(Op op, PSYNC_ELEMENT e)
{
    switch (op) {
    case LITE:
        return [e] { return PAdquireSyncLite(e); };
    case EXCL:
        return [e] { return PAdquireSyncExclusive(e); };
    case RELEASE_LITE:
        return [e] { return PReleaseSyncLite(e); };
    case RELEASE_EXCL:
        return [e] { return PReleaseSyncExclusive(e); };
    case TO_SHARED:
        return [e] { return PSyncExclusiveToShared(e); };
    case TO_EXCL:
        return [e] { return PSyncSharedToExclusive(e); };
    default:
        return nullptr;
    }
}

bool waitingCountsAre(const LLEL_STATE& s, const Step& step)
{
    // Both counts are read inside the element's own section, so they belong to the same moment.
    PEnterCriticalSection(s.section);
    const bool reached = s.waitingReaders == step.waitingReaders && s.waitingWriters == step.waitingWriters;
    PLeaveCriticalSection(s.section);
    return reached;
}

// Plays one script on a fresh local element. A step expected to block is confirmed by the waiter
// counts, others by their result, and the element's fields are compared before the next step
// starts.
void runSequence(const Sequence& sequence)
{
    SCOPED_TRACE(sequence.name);
    PSYNC_ELEMENT element = nullptr;
    ASSERT_EQ(PCreateSyncElement(&element, nullptr), 1);
    // An element made without a name has implementation 0, and only then is u.local the member to
    // read.
    ASSERT_EQ(element->implementation, 0u);
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<DWORD> tids;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(std::make_unique<Worker>());
        // Thread ids are collected up front because the element records its owner by id, while the
        // scripts name workers by index.
        tids.push_back(workers.back()->tid());
    }
    int index = 0;
    for (const Step& step : sequence.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        Worker& w = *workers[static_cast<size_t>(step.worker)];
        if (step.op != AWAIT)
            w.post(operation(step.op, element));
        // The wait also ends if the worker finishes, so a request that wrongly succeeds shows up
        // at the check below without using up the whole timeout.
        if (step.result < 0) {
            // Each blocking step adds one waiter to the counts, so reaching them proves the
            // worker got as far as blocking rather than not having started yet.
            EXPECT_TRUE(waitUntil([&] { return w.finished() || waitingCountsAre(element->u.local, step); }))
                << "worker neither blocked nor finished";
            EXPECT_FALSE(w.finished()) << "worker should block";
        } else {
            const std::optional<BOOL> r = w.result(2s);
            ASSERT_TRUE(r.has_value()) << "worker blocked";
            EXPECT_EQ(*r, step.result);
        }
        const LLEL_STATE& s = element->u.local;
        // Only EXPECT checks stand between entering and leaving: a failing ASSERT would return
        // with the section still held.
        PEnterCriticalSection(s.section);
        EXPECT_EQ(s.state, step.state);
        if (step.owner != kAnyOwner) {
            // An element without an exclusive holder has owner 0.
            EXPECT_EQ(s.owner, step.owner < 0 ? 0u : tids[static_cast<size_t>(step.owner)]);
        }
        EXPECT_EQ(s.waitingReaders, step.waitingReaders);
        EXPECT_EQ(s.waitingWriters, step.waitingWriters);
        PLeaveCriticalSection(s.section);
    }
    EXPECT_EQ(element->u.local.state, 0) << "sequences end with the element free";
    EXPECT_EQ(PDestroySyncElement(&element), 1);
    EXPECT_EQ(element, nullptr);
}

} // namespace

TEST(LocalSyncElement, ScriptedSequences)
{
    // Each row gives worker, operation, result, state, owner, waiting readers and waiting writers.
    // In the first script {3, EXCL, -1, 3, -1, 0, 1} means worker 3 asks for exclusive use and
    // must block, leaving three shared holds, no owner and one waiting writer. When the last
    // reader releases, the state is already -1 although the writer may not have run: the release
    // hands the element over, so the owner is left open until the AWAIT row.
    const Sequence sequences[] = {
        {"three readers then a writer",
            {{0, LITE, 1, 1, -1, 0, 0}, {1, LITE, 1, 2, -1, 0, 0}, {2, LITE, 1, 3, -1, 0, 0},
                {3, EXCL, -1, 3, -1, 0, 1}, {0, RELEASE_LITE, 1, 2, -1, 0, 1}, {1, RELEASE_LITE, 1, 1, -1, 0, 1},
                {2, RELEASE_LITE, 1, -1, kAnyOwner, 0, 0}, {3, AWAIT, 1, -1, 3, 0, 0},
                {3, RELEASE_EXCL, 1, 0, -1, 0, 0}}},
        {"nested requests of the exclusive holder",
            {{0, EXCL, 1, -1, 0, 0, 0}, {0, LITE, 1, -2, 0, 0, 0}, {0, EXCL, 1, -3, 0, 0, 0},
                {1, TO_SHARED, 0, -3, 0, 0, 0}, {0, RELEASE_EXCL, 1, -2, 0, 0, 0}, {0, RELEASE_LITE, 1, -1, 0, 0, 0},
                {0, RELEASE_EXCL, 1, 0, -1, 0, 0}, {0, RELEASE_EXCL, 0, 0, -1, 0, 0}}},
        {"exclusive to shared admits the waiting readers",
            {{0, EXCL, 1, -1, 0, 0, 0}, {1, LITE, -1, -1, 0, 1, 0}, {2, LITE, -1, -1, 0, 2, 0},
                {0, TO_SHARED, 1, 3, -1, 0, 0}, {1, AWAIT, 1, 3, -1, 0, 0}, {2, AWAIT, 1, 3, -1, 0, 0},
                {0, RELEASE_LITE, 1, 2, -1, 0, 0}, {1, RELEASE_LITE, 1, 1, -1, 0, 0}, {2, RELEASE_LITE, 1, 0, -1, 0, 0},
                {2, TO_SHARED, 0, 0, -1, 0, 0}}},
        {"a new reader gets in while a writer waits",
            {{0, LITE, 1, 1, -1, 0, 0}, {1, EXCL, -1, 1, -1, 0, 1}, {2, LITE, 1, 2, -1, 0, 1},
                {0, RELEASE_LITE, 1, 1, -1, 0, 1}, {2, RELEASE_LITE, 1, -1, kAnyOwner, 0, 0},
                {1, AWAIT, 1, -1, 1, 0, 0}, {1, RELEASE_EXCL, 1, 0, -1, 0, 0}}},
        {"a waiting writer goes before waiting readers",
            {{0, EXCL, 1, -1, 0, 0, 0}, {1, LITE, -1, -1, 0, 1, 0}, {2, EXCL, -1, -1, 0, 1, 1},
                {0, RELEASE_EXCL, 1, -1, kAnyOwner, 1, 0}, {2, AWAIT, 1, -1, 2, 1, 0},
                {2, RELEASE_EXCL, 1, 1, -1, 0, 0}, {1, AWAIT, 1, 1, -1, 0, 0}, {1, RELEASE_LITE, 1, 0, -1, 0, 0}}},
        {"shared to exclusive",
            {{0, TO_EXCL, 0, 0, -1, 0, 0}, {0, LITE, 1, 1, -1, 0, 0}, {0, TO_EXCL, 1, -1, 0, 0, 0},
                {0, TO_SHARED, 1, 1, -1, 0, 0}, {1, LITE, 1, 2, -1, 0, 0}, {0, TO_EXCL, -1, 1, -1, 0, 1},
                {1, RELEASE_LITE, 1, -1, kAnyOwner, 0, 0}, {0, AWAIT, 1, -1, 0, 0, 0},
                {0, RELEASE_EXCL, 1, 0, -1, 0, 0}}},
    };
    // Every script gets its own element and workers, so a failure in one leaves no holds behind
    // for the next.
    for (const Sequence& sequence : sequences)
        runSequence(sequence);
}

TEST(LocalSyncElement, OwnsTwoNumberedSemaphoresWhileItLives)
{
    PSYNC_ELEMENT element = nullptr;
    ASSERT_EQ(PCreateSyncElement(&element, nullptr), 1);
    // The readers' semaphore is an IPC object, so its fields can be inspected through the handle.
    const auto* readers = static_cast<const ZET_IPC_OBJECT*>(element->u.local.readers);
    EXPECT_EQ(readers->kind, static_cast<uint32_t>(ZET_KIND_SEMAPHORE));
    EXPECT_EQ(readers->unnamed, 1u);
    EXPECT_EQ(readers->maximum, 0x7FFF);
    // Copied into a string because the object that holds the path is not to be read once the
    // element is destroyed.
    const std::string path = readers->path;
    EXPECT_EQ(PDestroySyncElement(&element), 1);
    // The path exists no longer, so destroying the element also removed the semaphore's file.
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(PDestroySyncElement(nullptr), 0);
    EXPECT_EQ(PCreateSyncElement(nullptr, nullptr), 0);
}

TEST(NamedSyncElement, WritersGoFirstAndConversionsReacquire)
{
    PSYNC_ELEMENT element = nullptr;
    ASSERT_EQ(PCreateSyncElement(&element, "hxNamed", 0, 0), 1);
    ASSERT_EQ(element->implementation, 1u);
    NEWL_STATE* s = element->u.named;
    EXPECT_STREQ(s->name, "hxNamed");

    // This shared hold keeps the writer waiting until the reader has been started and seen asleep.
    EXPECT_EQ(PAdquireSyncLite(element), 1);
    std::atomic<int> entries {0};
    int writerEntry = 0;
    int readerEntry = 0;
    std::thread writer([&] {
        PAdquireSyncExclusive(element);
        writerEntry = ++entries;
        PReleaseSyncExclusive(element);
    });
    // The writer field is already nonzero while the writer still waits. It is loaded atomically
    // because the other thread sets it.
    EXPECT_TRUE(waitUntil([&] { return __atomic_load_n(&s->writer, __ATOMIC_SEQ_CST) != 0; }));
    // A new reader of a named element waits for the writer that is waiting.
    std::atomic<pid_t> readerTid {0};
    std::thread reader([&] {
        // Published just before the request, so that the test can check whether this very thread
        // has gone to sleep.
        readerTid = gettid();
        PAdquireSyncLite(element);
        readerEntry = ++entries;
    });
    // Ends either when somebody got in or when the reader is asleep; the check that follows tells
    // the two apart.
    EXPECT_TRUE(waitUntil([&] { return entries != 0 || (readerTid != 0 && threadIsAsleep(readerTid)); }));
    EXPECT_EQ(entries.load(), 0) << "the reader got in while a writer waited";
    // Frees the writer first and then the reader, so the shared counter gives them 1 and 2.
    EXPECT_EQ(PReleaseSyncLite(element), 1);
    writer.join();
    reader.join();
    EXPECT_EQ(writerEntry, 1);
    EXPECT_EQ(readerEntry, 2);
    // The reader thread ended without releasing, so its hold is still counted. The conversions
    // below use up that hold from the main thread.
    EXPECT_EQ(s->readers, 1);
    EXPECT_EQ(PSyncSharedToExclusive(element), 1);
    EXPECT_EQ(s->readers, 0);
    EXPECT_EQ(s->writer, 1u);
    EXPECT_EQ(PSyncExclusiveToShared(element), 1);
    EXPECT_EQ(s->readers, 1);
    EXPECT_EQ(PReleaseSyncLite(element), 1);
    EXPECT_EQ(PDestroySyncElement(&element), 1);
    EXPECT_EQ(element, nullptr);
}

// Readers take the element over and over while writers take it in turns: no reader
// is inside while a writer is, the words a writer changes are never seen half
// changed, and no writer waits longer than the bound however busy the readers are.
// One more thread converts its shared hold to exclusive and back.
void writersExcludeReaders(const char* name)
{
    SCOPED_TRACE(name != nullptr ? name : "local");
    PSYNC_ELEMENT element = nullptr;
    ASSERT_EQ(PCreateSyncElement(&element, name), 1);
    constexpr int kReaders = 6;
    constexpr int kWriters = 2;
    constexpr int kRounds = 150;
    // Generous: a shared, loaded test machine can hold a waiting writer off the processor for
    // seconds, while a starved writer waits for as long as the readers run.
    constexpr auto kBound = 10s;
    std::atomic<int> readersInside {0};
    std::atomic<int> writersInside {0};
    std::atomic<int> writersLeft {kWriters};
    std::atomic<int> violations {0};
    // Kept as a plain count of steady_clock ticks so that it fits an atomic; it is turned back
    // into a duration for the final check.
    std::atomic<int64_t> longestWait {0};
    uint32_t first = 0; // changed only under an exclusive hold, first then second
    uint32_t second = 0;
    // Called only under a shared hold, which is what makes reading the two plain integers beside
    // the writers valid.
    const auto checkShared = [&] {
        if (writersInside != 0 || first != second)
            ++violations;
    };
    const auto changeExclusive = [&] {
        // fetch_add returns the count before the addition, so anything but 0 means another writer
        // was already inside.
        if (writersInside.fetch_add(1) != 0 || readersInside != 0)
            ++violations;
        first += 1;
        std::this_thread::yield(); // a window for a reader that should not be here
        second += 1;
        // Lowered while the hold is still in place; after the release, a newly admitted reader
        // could see the old count and report a false violation.
        writersInside -= 1;
    };

    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&] {
            // Readers keep asking until both writers are done, so the pressure on the element does
            // not let up while a writer still has rounds to go.
            while (writersLeft != 0) {
                PAdquireSyncLite(element);
                readersInside += 1;
                checkShared();
                readersInside -= 1;
                PReleaseSyncLite(element);
            }
        });
    threads.emplace_back([&] {
        while (writersLeft != 0) {
            PAdquireSyncLite(element);
            // In the local script a converting worker gives up its shared hold while it waits, the
            // state going from 2 to 1. Another writer can therefore get in first, and nothing read
            // before the conversion may be relied on after it.
            PSyncSharedToExclusive(element);
            changeExclusive();
            PSyncExclusiveToShared(element);
            // The hold is shared again from here on, so this thread now counts as a reader.
            readersInside += 1;
            checkShared();
            readersInside -= 1;
            PReleaseSyncLite(element);
        }
    });
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                const auto asked = std::chrono::steady_clock::now();
                PAdquireSyncExclusive(element);
                const int64_t waited = (std::chrono::steady_clock::now() - asked).count();
                // Keeps the maximum without a lock. A failed exchange reloads longest: with waited
                // 5 and longest 3 it tries to store 5, and if another thread has stored 8
                // meanwhile, 5 > 8 is false and the loop ends.
                for (int64_t longest = longestWait;
                     waited > longest && !longestWait.compare_exchange_weak(longest, waited);) { }
                changeExclusive();
                PReleaseSyncExclusive(element);
            }
            writersLeft -= 1;
        });

    if (!waitUntil([&] { return writersLeft == 0; }, 60s)) {
        // Threads stuck in the element cannot be joined; the hang is the finding.
        std::fprintf(stderr, "writers still waiting after a minute: a lost wake-up\n");
        // _Exit runs no destructors, so the stuck threads are neither joined nor waited for.
        std::_Exit(1);
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(violations.load(), 0);
    // Both were raised once in each exclusive turn, so a difference would mean a lost or torn
    // update. The joins above make the plain reads valid.
    EXPECT_EQ(first, second);
    EXPECT_LT(std::chrono::steady_clock::duration(longestWait.load()), kBound) << "a writer was starved";
    EXPECT_EQ(PDestroySyncElement(&element), 1);
}

TEST(SyncElement, WritersExcludeReadersAndAreNotStarved)
{
    // A null name gives a local element and the second call a named one, so both kinds face the
    // same load.
    writersExcludeReaders(nullptr);
    writersExcludeReaders("hxLoad");
}

TEST(SyncWrappers, ResultCodes)
{
    RB_MUTEX m;
    EXPECT_EQ(RBCreateMutex(&m), ZET_OK);
    EXPECT_EQ(RBAcquireMutex(&m), ZET_OK);
    EXPECT_EQ(RBReleaseMutex(&m), ZET_OK);
    EXPECT_EQ(RBDestroyMutex(&m), ZET_OK);
    // Null is not treated alike throughout: creating a mutex accepts it, creating a condition or
    // acquiring a mutex reports an invalid state, and destroying either reports an invalid
    // parameter.
    EXPECT_EQ(RBCreateMutex(nullptr), ZET_OK);
    EXPECT_EQ(RBDestroyMutex(nullptr), ZET_E_INVALID_PARAMETER);
    RB_COND c;
    EXPECT_EQ(RBCreateCond(&c), ZET_OK);
    EXPECT_EQ(RBDestroyCond(&c), ZET_OK);
    EXPECT_EQ(RBCreateCond(nullptr), ZET_E_INVALID_STATE);
    EXPECT_EQ(RBDestroyCond(nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(RBAcquireMutex(nullptr), ZET_E_INVALID_STATE);
}

TEST(SyncElementDeathTest, NullElementsAreProgrammingErrors)
{
    // The statement runs in a child process, which must die by SIGTRAP with the failed condition
    // in its error output.
    EXPECT_EXIT(PAdquireSyncLite(nullptr), testing::KilledBySignal(SIGTRAP), "lock != NULL");
    // Here the address is valid and the element behind it is null, which ends the process, whereas
    // a null address merely returns 0. The pattern is a regular expression, so the star is
    // escaped.
    EXPECT_EXIT(
        {
            PSYNC_ELEMENT none = nullptr;
            PDestroySyncElement(&none);
        },
        testing::KilledBySignal(SIGTRAP), "\\*lock != NULL");
}
