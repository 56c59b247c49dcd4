/*
 * Starts threads with small routines and checks what cancelling, joining and throwing do to them,
 * then covers the reference counts, the linked list and the singleton that go with threads. The
 * routines report through flags and counters that the test reads after Join. Trace text is checked
 * as well, so earlier traces are dropped before a test depends on them.
 */
#include "drx/Thread.h"

#include "ProbeSupport.h"
#include "drx/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace std::chrono;
using drx::DRXThread;

namespace {

// Tells the two ways out apart: unwound is set however the routine ends, returned only when the
// wait comes back normally. Nothing sets the event.
struct BlockedState {
    DRXEvent never;
    std::atomic<bool> unwound{false};
    std::atomic<bool> returned{false};
};

struct Unwind {
    std::atomic<bool>& flag;
    ~Unwind() { flag = true; }
};

unsigned int blockForever(void* arg)
{
    auto* state = static_cast<BlockedState*>(arg);
    // Must exist before the wait, since its destructor is what records that cancelling unwinds the
    // stack.
    Unwind guard{state->unwound};
    state->never.Lock(DRX_INFINITE);
    state->returned = true;
    return 5;
}

unsigned int busyForAWhile(void* arg)
{
    auto* done = static_cast<std::atomic<bool>*>(arg);
    // A plain sleep and not a wait on an event, so Cancel cannot cut it short.
    std::this_thread::sleep_for(milliseconds(1500));
    *done = true;
    return 1;
}

unsigned int cancelSelf(CRefCount<DRXThread> self)
{
    self->Cancel();
    return 9; // never reached
}

unsigned int throwOrdinary()
{
    throw std::runtime_error("boom");
}

// kind2 takes no argument, so it has to count its runs in a global.
std::atomic<int> g_kind2Runs{0};
unsigned int kind2()
{
    ++g_kind2Runs;
    return 0;
}

struct CountedItem : public drx::CThreadAPC {
    void run() override {}
};

} // namespace

TEST(Thread, CancelUnwindsABlockedWait)
{
    BlockedState state;
    CRefCount<DRXThread> thread = drx::DRXBeginThread(blockForever, &state);
    ASSERT_TRUE(thread);
    EXPECT_TRUE(thread->IsRunning());
    // Gives the thread time to reach its wait, so that Cancel meets a blocked thread.
    std::this_thread::sleep_for(milliseconds(100));
    drx::test::traced(""); // drop the start trace
    auto start = steady_clock::now();
    thread->Cancel();
    thread->Join();
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2000);
    EXPECT_TRUE(state.unwound.load());
    EXPECT_FALSE(state.returned.load());
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_TRUE(thread->IsCancelled());
    // A cancelled routine leaves by unwinding and skips the trace written at a normal finish.
    EXPECT_FALSE(drx::test::traced("DRXThreadProc Finish"));
}

TEST(Thread, CancelOfABusyThreadReturnsAfterASecond)
{
    std::atomic<bool> done{false};
    CRefCount<DRXThread> thread;
    drx::DRXBeginThread(thread, busyForAWhile, &done);
    auto start = steady_clock::now();
    thread->Cancel();
    auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // Cancel gives up after about a second, while the 1500 ms routine is still running; the limits
    // leave room for timer and scheduling delays.
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 2500);
    thread->Join();
    EXPECT_TRUE(done.load()); // it never waited, so it ran to its end
    thread->Cancel();         // a finished thread only gets its cancel flag
    EXPECT_TRUE(thread->IsCancelled());
}

TEST(Thread, SelfCancelAndThrowingRoutines)
{
    drx::test::traced("");
    CRefCount<DRXThread> self = drx::DRXBeginThread(cancelSelf, nullptr);
    self->Join();
    EXPECT_TRUE(self->IsCancelled());
    EXPECT_FALSE(drx::test::traced("DRXThreadProc Finish"));

    CRefCount<DRXThread> thrower = drx::DRXBeginThread(throwOrdinary);
    thrower->Join();
    // An exception that escapes the routine still sets the finished event, so Join returns.
    EXPECT_TRUE(thrower->GetFinishedEvent().IsSet());
    EXPECT_TRUE(drx::test::traced("Unhandled Exception in DRXThreadProc"));

    CRefCount<DRXThread> plain;
    drx::DRXBeginThread(plain, kind2);
    plain->Join();
    EXPECT_EQ(g_kind2Runs.load(), 1);
}

TEST(Thread, ParentKeyIsSetOnlyOnBaseThreads)
{
    // The test's own thread was not begun by DRXBeginThread, so it has no parent object.
    EXPECT_EQ(drx::g_DRXThreadParent, nullptr);
    struct Probe {
        DRXThread* seen = nullptr;
    } probe;
    CRefCount<DRXThread> thread = drx::DRXBeginThread(
        [](void* arg) -> unsigned int {
            static_cast<Probe*>(arg)->seen = drx::g_DRXThreadParent;
            return 0;
        },
        &probe);
    // The thread writes into probe on this stack, so it must be joined before probe is read or
    // goes away.
    thread->Join();
    EXPECT_EQ(probe.seen, thread.get());
    EXPECT_EQ(thread->GetUserArg(), &probe);
}

TEST(Thread, ListPopAndReferences)
{
    drx::CMTLinkedList<drx::CThreadAPC> list;
    EXPECT_FALSE(list.pop_front());
    CRefCount<drx::CThreadAPC> first(new CountedItem), second(new CountedItem);
    list.push_back(first.get());
    list.push_back(second.get());
    // One reference is held by first and one by the list.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(list.GetCount(), 2);
    {
        CRefCount<drx::CThreadAPC> popped = list.pop_front();
        EXPECT_EQ(popped.get(), first.get());
        // pop_front hands over the list's reference: the count stays 2 here and drops to 1 when
        // popped leaves the block.
        EXPECT_EQ(first->GetRefCount(), 2);
    }
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(list.GetCount(), 1);
}

// A new object starts at 0, holder raises it to 1, and its release deletes the object. The
// destructor must then read 1, not 0; a seen of -1 would mean it never ran.
TEST(Thread, ReleaseFromOneSetsTheCountBackBeforeDeleting)
{
    struct Watch : CRefCountNumber {
        int* seen;
        explicit Watch(int* s) : seen(s) {}
        ~Watch() override { *seen = GetRefCount(); }
    };
    int seen = -1;
    auto* object = new Watch(&seen);
    EXPECT_EQ(object->GetRefCount(), 0);
    { CRefCount<Watch> holder(object); }
    EXPECT_EQ(seen, 1);
}

namespace {

struct OnlyOne {
    static inline std::atomic<int> made{0};
    OnlyOne() { ++made; }
};

} // namespace

TEST(Thread, SingletonIsMadeOnceUnderConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes only its own slot and no lock is needed.
    std::vector<OnlyOne*> seen(8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = drx::DRXSingleton<OnlyOne>::getInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(OnlyOne::made.load(), 1);
    for (OnlyOne* p : seen)
        EXPECT_EQ(p, seen[0]);
}
