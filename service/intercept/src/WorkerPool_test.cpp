/*
 * Checks the worker pool's order of execution, its handling of tasks at and after a stop, and that
 * a thread survives a task that throws. Tests for dropped tasks let the closure hold a shared_ptr
 * and read its use count, which falls once the pool has let go of the closure. Where a test needs
 * a task to have run, it waits for a signal from that task, for at most five seconds.
 */
#include "Tivor/Intercept/WorkerPool.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using Tivor::WorkerPool;

namespace {

// Counts finished tasks and lets a test wait for a number of them.
struct Done {
    void add()
    {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
    bool waitFor(int wanted)
    {
        std::unique_lock lock(mutex);
        // The condition is tested before the first wait, so tasks that finished earlier count too.
        // The result is false if the number is not reached in time.
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return count >= wanted; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

TEST(WorkerPool, RunsTasksInOrderOnOneThread)
{
    // Declared before the pool, so that the pool is destroyed first and its thread has ended
    // before the objects its tasks refer to go away.
    Done done;
    std::vector<int> order;
    WorkerPool pool(1);
    for (int i = 0; i < 5; ++i)
        pool.enqueue([&, i] {
            // Needs no lock of its own: a single thread appends, and the test reads the list only
            // after that thread is joined.
            order.push_back(i);
            done.add();
        });
    ASSERT_TRUE(done.waitFor(5));
    pool.stop();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(WorkerPool, WithoutThreadsTasksNeverRunAndAreDestroyedWithThePool)
{
    auto witness = std::make_shared<int>(0);
    std::atomic<bool> ran{false};
    {
        WorkerPool pool(0);
        pool.enqueue([witness, &ran] { ran = true; });
        // Two owners: the local pointer and the copy inside the queued closure.
        EXPECT_EQ(witness.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(witness.use_count(), 1);
}

TEST(WorkerPool, AfterStopTasksAreDroppedAndStopRepeats)
{
    WorkerPool pool(2);
    pool.stop();
    auto witness = std::make_shared<int>(0);
    pool.enqueue([witness] {});
    EXPECT_EQ(witness.use_count(), 1);
    pool.stop();
}

TEST(WorkerPool, QueuedTasksAreDroppedWhenThePoolStops)
{
    std::mutex gate;
    // Held before the first task is queued, so that task is certain to block on the gate and keep
    // the only thread busy while the next three wait.
    std::unique_lock held(gate);
    std::atomic<bool> started{false};
    std::atomic<int> later{0};
    WorkerPool pool(1);
    pool.enqueue([&] {
        started = true;
        std::lock_guard wait(gate);
    });
    for (int i = 0; i < 3; ++i)
        pool.enqueue([&] { ++later; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(started);
    // stop joins the worker, which is blocked on the gate held by this thread. Called directly
    // here, it would never return.
    std::thread stopper([&] { pool.stop(); });
    // The stop has set its flag once enqueue drops; then the running task may end.
    while (std::chrono::steady_clock::now() < deadline) {
        // A closure the pool accepted keeps a second owner, so a count of 1 means enqueue dropped
        // it and the stop flag is set.
        auto probe = std::make_shared<int>(0);
        pool.enqueue([probe] {});
        if (probe.use_count() == 1)
            break;
        std::this_thread::yield();
    }
    held.unlock();
    stopper.join();
    // Once the gate opens, the worker ends its task, sees the flag and leaves the three tasks in
    // the queue.
    EXPECT_EQ(later, 0);
}

TEST(WorkerPool, AThrowingTaskIsLoggedAndTheThreadGoesOn)
{
    hx::test::LogCapture log("ADM");
    Done done;
    WorkerPool pool(1);
    pool.enqueue([] { throw std::runtime_error("boom"); });
    pool.enqueue([&] { done.add(); });
    // With one thread the tasks run in turn, so the second being done shows that the first one's
    // exception has already been caught and logged.
    ASSERT_TRUE(done.waitFor(1));
    EXPECT_TRUE(log.contains("ERROR Worker pool task failed: boom"));
}

} // namespace
