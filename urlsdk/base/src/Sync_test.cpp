/*
 * Exercises events, semaphores, the recursive per-thread lock, the hand-over locker and the spin
 * lock, partly with real threads. Where a test depends on another thread being blocked, that
 * thread first publishes its kernel id and the test waits until it is asleep, rather than trusting
 * a fixed delay. Semaphore counts and the raw lock words serve as the visible state that shows who
 * holds what.
 */
#include "drx/Sync.h"

#include "ProbeSupport.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono;

TEST(Sync, EventResetModes)
{
    DRXEvent autoEvent(false, false);
    // With a time-out of 0 the deadline has passed by the time the wait starts, so Lock only
    // polls.
    EXPECT_FALSE(autoEvent.Lock(0));
    autoEvent.Set();
    EXPECT_TRUE(autoEvent.Lock(0));
    EXPECT_FALSE(autoEvent.Lock(0)); // cleared by the successful Lock

    DRXManualEvent manual;
    manual.Set();
    EXPECT_TRUE(manual.Lock(0));
    // A second success shows that the first Lock left the manual event set.
    EXPECT_TRUE(manual.Lock(0));
    manual.Reset();
    EXPECT_FALSE(manual.Lock(0));
    DRXEvent initiallySet(true, false);
    EXPECT_TRUE(initiallySet.Lock(0));
}

TEST(Sync, SetReleasesOneOrAllWaiters)
{
    for (bool manual : {false, true}) {
        DRXEvent event(false, manual);
        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        std::vector<std::future<pid_t>> tids;
        for (int i = 0; i < 3; ++i) {
            // Shared with the lambda, because this loop pass may end before the new thread sets
            // the value.
            auto started = std::make_shared<std::promise<pid_t>>();
            tids.push_back(started->get_future());
            waiters.emplace_back([&, started] {
                started->set_value(gettid());
                // The limit lets the two waiters that an auto-reset Set passes over give up with
                // false, so the joins below return.
                if (event.Lock(1500))
                    ++woken;
            });
        }
        // Set only once every waiter sleeps in Lock, so one Set meets all three.
        for (auto& tid : tids)
            EXPECT_TRUE(hx::test::waitForThreadAsleep(tid.get(), milliseconds(1000)));
        event.Set();
        for (auto& t : waiters)
            t.join();
        EXPECT_EQ(woken.load(), manual ? 3 : 1);
    }
}

TEST(Sync, TimedLockWaitsTheWholeTime)
{
    // Start half a second past a full second, so the deadline's milliseconds carry.
    auto now = system_clock::now();
    auto sinceSecond = duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
    // Sleeps to the next half second: at 200 ms this is 1300 % 1000 = 300 ms, at 700 ms it is 800
    // ms.
    std::this_thread::sleep_for(milliseconds((1500 - sinceSecond.count()) % 1000));
    DRXEvent event;
    auto start = steady_clock::now();
    EXPECT_FALSE(event.Lock(999));
    auto waited = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // The measured time is cut to whole milliseconds, so one millisecond of slack is allowed.
    EXPECT_GE(waited, 998);
    EXPECT_LT(waited, 3000);
}

TEST(Sync, SemaphoreClampsAtMaximum)
{
    DRXSemaphore semaphore(0, 3);
    EXPECT_FALSE(semaphore.Lock(0));
    semaphore.Unlock(5L);
    EXPECT_EQ(semaphore.GetCount(), 3);
    EXPECT_TRUE(semaphore.Lock(0));
    EXPECT_TRUE(semaphore.Lock(0));
    EXPECT_TRUE(semaphore.Lock(0));
    EXPECT_FALSE(semaphore.Lock(0));
    // The default release adds one unit, enough for exactly the Lock that follows.
    semaphore.Unlock();
    EXPECT_TRUE(semaphore.Lock(0));
}

TEST(Sync, ApcCriticalSectionRecursesPerThread)
{
    drx::DRXAPCCriticalSection section;
    section.Lock();
    section.Lock();
    std::atomic<bool> acquired{false};
    std::promise<pid_t> started;
    std::thread other([&] {
        started.set_value(gettid());
        section.Lock();
        acquired = true;
        section.Unlock();
    });
    // Brings the recursion count from 2 to 1, so this thread still owns the section.
    section.Unlock();
    const pid_t tid = started.get_future().get();
    // Having acquired already also ends the wait here, so that failure is reported by the next
    // check instead of by a time-out.
    EXPECT_TRUE(acquired || hx::test::waitForThreadAsleep(tid));
    EXPECT_FALSE(acquired.load()); // one Unlock is not enough: the other thread sleeps in Lock
    section.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(Sync, ConcurrentLockerHandsTheUnitOver)
{
    pthread_key_t family;
    ASSERT_EQ(pthread_key_create(&family, nullptr), 0);
    // A maximum of one unit makes the count readable as held (0) or free (1).
    DRXSemaphore first(1, 1), second(1, 1);
    {
        drx::CConcurrentLocker outer(&first, &family);
        drx::CConcurrentLocker inner(&second, &family);
        outer.Lock();
        EXPECT_EQ(first.GetCount(), 0);
        // Gives the unit of first back, 0 to 1, before taking the one of second, 1 to 0.
        inner.Lock();
        // While the thread holds the inner locker, another thread may take the outer unit.
        std::atomic<bool> observed{false};
        std::thread other([&] {
            // Returned at once, since inner.Unlock has to take this unit back and would otherwise
            // block.
            if (first.Lock(0)) {
                observed = true;
                first.Unlock();
            }
        });
        other.join();
        EXPECT_TRUE(observed.load());
        EXPECT_EQ(second.GetCount(), 0);
        inner.Unlock();
        EXPECT_EQ(first.GetCount(), 0); // taken back
        EXPECT_EQ(second.GetCount(), 1);
        // The slot names the outer locker again, so a further nested locker would hand over from
        // the right one.
        EXPECT_EQ(pthread_getspecific(family), &outer);
        outer.Unlock();
        EXPECT_EQ(first.GetCount(), 1);
        EXPECT_EQ(pthread_getspecific(family), nullptr);
    }
    pthread_key_delete(family);
}

TEST(Sync, SpinLockWord)
{
    unsigned int word = 0;
    {
        drx::CLockPtr lock(word);
        EXPECT_EQ(word, 1u);
    }
    EXPECT_EQ(word, 0u);

    drx::test::traced(""); // drop what came before
    // Neither free (0) nor held (1), so the guard reports it and gives up instead of spinning.
    unsigned int corrupt = 2;
    {
        drx::CLockPtr lock(corrupt);
    }
    // The destructor must leave the word alone, as the guard did not take it.
    EXPECT_EQ(corrupt, 2u);
    EXPECT_TRUE(drx::test::traced("Expr: false, file SpinLock, line 25"));
}
