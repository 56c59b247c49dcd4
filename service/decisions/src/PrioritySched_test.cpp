#include "Tivor/Decisions/PrioritySched.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Tivor {

class PrioritySchedPeer {
public:
    explicit PrioritySchedPeer(PrioritySched& scheduler) : _scheduler(scheduler) {}
    std::vector<uint64_t> limits() const { return _scheduler._limits; }
    std::vector<uint64_t> active() const { return _scheduler._active; }
    std::vector<uint64_t> pending() const { return _scheduler._pending; }
    uint64_t sleeping()
    {
        std::lock_guard lock(_scheduler._mutex);
        return _scheduler._sleeping;
    }
    uint64_t called()
    {
        std::lock_guard lock(_scheduler._mutex);
        return _scheduler._called;
    }

private:
    PrioritySched& _scheduler;
};

namespace {

using Counts = std::vector<uint64_t>;

// The file task manager's levels: 10 workers at level 0, 3 at level 1, 2 at level 2. Every
// call made here returns without waiting.
class PrioritySchedTest : public ::testing::Test {
protected:
    PrioritySchedTest() : scheduler({{2, 2}, {1, 3}, {0, 10}}, 0), peer(scheduler) {}

    void expectCounts(const Counts& active, const Counts& pending) const
    {
        EXPECT_EQ(peer.active(), active);
        EXPECT_EQ(peer.pending(), pending);
    }

    // A task announced at the level, as add_task does.
    bool announce(int level)
    {
        SchedContext context;
        context.next = level;
        return scheduler.notify(&context);
    }

    // A fresh worker that takes the work that is waiting.
    SchedContext attached()
    {
        SchedContext context;
        EXPECT_TRUE(scheduler.sched(&context));
        return context;
    }

    PrioritySched scheduler;
    PrioritySchedPeer peer;
};

TEST_F(PrioritySchedTest, LevelsFollowThePoolInAscendingPriority)
{
    EXPECT_EQ(peer.limits(), (Counts{10, 3, 2}));
    expectCounts({0, 0, 0}, {0, 0, 0});
    PrioritySched unlimited({{7, 0}, {-1, -4}}, 0);
    EXPECT_EQ(PrioritySchedPeer(unlimited).limits(), (Counts{0, 0}));
}

TEST_F(PrioritySchedTest, ANewTaskIsTakenAtItsLevelAndTheWorkerFollowsItsPriority)
{
    EXPECT_TRUE(announce(2));
    expectCounts({0, 0, 0}, {0, 0, 1});
    SchedContext worker = attached();
    EXPECT_EQ(worker.current, 2);
    EXPECT_EQ(worker.next, -1);
    expectCounts({0, 0, 1}, {0, 0, 0});

    worker.next = 0;
    EXPECT_TRUE(scheduler.changePriority(&worker));
    EXPECT_EQ(worker.current, 0);
    EXPECT_EQ(worker.next, -1);
    expectCounts({1, 0, 0}, {0, 0, 0});

    scheduler.release(&worker);
    expectCounts({0, 0, 0}, {0, 0, 0});
}

TEST_F(PrioritySchedTest, AFullLevelRefusesAnnouncementsAndMoves)
{
    for (int task = 0; task < 3; ++task)
        EXPECT_TRUE(announce(1));
    SchedContext workers[3] = {attached(), attached(), attached()};
    for (const SchedContext& worker : workers)
        EXPECT_EQ(worker.current, 1);
    expectCounts({0, 3, 0}, {0, 0, 0});
    EXPECT_FALSE(announce(1));
    expectCounts({0, 3, 0}, {0, 1, 0});

    // A worker at level 0 whose task needs level 1 is refused, and nothing changes.
    EXPECT_TRUE(announce(0));
    SchedContext low = attached();
    ASSERT_EQ(low.current, 0) << "lower levels are served first";
    expectCounts({1, 3, 0}, {0, 1, 0});
    low.next = 1;
    low.flags = SchedContext::HandedBack;
    EXPECT_FALSE(scheduler.changePriority(&low));
    EXPECT_EQ(low.current, 0);
    EXPECT_EQ(low.next, 1);
    EXPECT_EQ(low.flags, 0);
    expectCounts({1, 3, 0}, {0, 1, 0});
}

TEST_F(PrioritySchedTest, HandBackWithRoomMovesTheWorkerWithItsTask)
{
    EXPECT_TRUE(announce(2));
    SchedContext worker = attached();
    worker.next = 0;
    worker.flags = SchedContext::HandedBack;
    EXPECT_TRUE(scheduler.sched(&worker));
    EXPECT_EQ(worker.current, 0);
    EXPECT_EQ(worker.next, -1);
    EXPECT_EQ(worker.flags, 0);
    expectCounts({1, 0, 0}, {0, 0, 0});
}

TEST_F(PrioritySchedTest, HandBackWithWorkLeftKeepsTheWorkerAtItsLevel)
{
    EXPECT_TRUE(announce(2));
    EXPECT_TRUE(announce(2));
    SchedContext worker = attached();
    expectCounts({0, 0, 1}, {0, 0, 1});
    worker.next = 0;
    worker.flags = SchedContext::HandedBack;
    EXPECT_TRUE(scheduler.sched(&worker));
    EXPECT_EQ(worker.current, 2);
    expectCounts({0, 0, 1}, {1, 0, 0});
}

TEST_F(PrioritySchedTest, HandBackWithoutRoomSearchesAndMayExceedALimit)
{
    for (int task = 0; task < 3; ++task)
        EXPECT_TRUE(announce(1));
    SchedContext full[3] = {attached(), attached(), attached()};
    EXPECT_TRUE(announce(2));
    SchedContext worker = attached();
    ASSERT_EQ(worker.current, 2);
    expectCounts({0, 3, 1}, {0, 0, 0});

    // Level 1 is full, so the task waits there; level 0 has room and lets the worker take
    // the waiting work at the higher level.
    worker.next = 1;
    worker.flags = SchedContext::HandedBack;
    EXPECT_TRUE(scheduler.sched(&worker));
    EXPECT_EQ(worker.current, 1);
    EXPECT_EQ(worker.next, -1);
    expectCounts({0, 4, 0}, {0, 0, 0});
    (void)full;
}

TEST_F(PrioritySchedTest, ARecountAnnouncesAtTheCurrentLevel)
{
    EXPECT_TRUE(announce(0));
    SchedContext worker = attached();
    ASSERT_EQ(worker.current, 0);
    worker.next = 2;
    worker.flags = SchedContext::Recounted;
    EXPECT_TRUE(scheduler.notify(&worker));
    EXPECT_TRUE(scheduler.notify(&worker));
    expectCounts({1, 0, 0}, {2, 0, 0});
    EXPECT_TRUE(scheduler.sched(&worker));
    EXPECT_EQ(worker.current, 0);
    EXPECT_EQ(worker.flags, 0);
    expectCounts({1, 0, 0}, {1, 0, 0});
}

TEST_F(PrioritySchedTest, ChangingPriorityWakesForWorkLeftBehind)
{
    EXPECT_TRUE(announce(2));
    EXPECT_TRUE(announce(2));
    SchedContext first = attached();
    SchedContext second = attached();
    EXPECT_FALSE(announce(2));
    expectCounts({0, 0, 2}, {0, 0, 1});
    first.next = 1;
    EXPECT_TRUE(scheduler.changePriority(&first));
    expectCounts({0, 1, 1}, {0, 0, 1});
    (void)second;
}

TEST_F(PrioritySchedTest, StopLetsEveryWorkerFindWorkEvenWithNothingPending)
{
    scheduler.stop();
    expectCounts({0, 0, 0}, {10, 3, 2});
    SchedContext worker = attached();
    EXPECT_EQ(worker.current, 0);
}

TEST_F(PrioritySchedTest, ReleaseWithoutALevelChangesNothing)
{
    EXPECT_TRUE(announce(1));
    SchedContext worker = attached();
    SchedContext none;
    scheduler.release(&none);
    expectCounts({0, 1, 0}, {0, 0, 0});
    scheduler.release(&worker);
    scheduler.release(&worker);
    expectCounts({0, 0, 0}, {0, 0, 0});
}

TEST(PrioritySchedCooldown, ABoundedWaitEndsWithFalseAndKeepsTheLevel)
{
    hx::test::LogCapture log("tm");
    PrioritySched scheduler({{0, 1}}, 1);
    PrioritySchedPeer peer(scheduler);
    SchedContext announcer;
    announcer.next = 0;
    EXPECT_TRUE(scheduler.notify(&announcer));
    SchedContext worker;
    ASSERT_TRUE(scheduler.sched(&worker));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(scheduler.sched(&worker));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(worker.current, 0);
    EXPECT_EQ(peer.active(), (Counts{0}));
    EXPECT_TRUE(log.contains("INFO Waking up TaskWorker due to cooldown timeout"));
}

} // namespace
} // namespace Tivor

namespace Tivor {
namespace {

// Workers asleep on one level, a burst announced at once: the announcer calls one of them and
// each one that wakes calls the next while work is left, so every task finds a worker of its
// own; none sits waiting behind a busy one.
TEST(PrioritySchedWakeUps, ABurstReachesEverySleepingWorker)
{
    constexpr int Workers = 4;
    PrioritySched scheduler({{0, Workers}}, 0);
    PrioritySchedPeer peer(scheduler);
    std::atomic<int> claimed{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < Workers; ++i) {
        workers.emplace_back([&] {
            SchedContext context;
            if (!scheduler.sched(&context))
                return;
            ++claimed;
            // Holds its task: only another worker can take the next one.
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scheduler.release(&context);
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peer.sleeping() < static_cast<uint64_t>(Workers) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(peer.sleeping(), static_cast<uint64_t>(Workers));
    SchedContext announcer;
    for (int i = 0; i < Workers; ++i) {
        announcer.next = 0;
        EXPECT_TRUE(scheduler.notify(&announcer));
    }
    while (claimed.load() < Workers && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(claimed.load(), Workers);
    release = true;
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(peer.pending(), (Counts{0}));
}

// A worker that finds work waiting on its way back takes it without anyone being called; with
// nobody asleep an announcement calls nobody either.
TEST(PrioritySchedWakeUps, NoWakeUpIsSentWhileNobodySleeps)
{
    PrioritySched scheduler({{0, 2}}, 0);
    PrioritySchedPeer peer(scheduler);
    const auto announce = [&scheduler] {
        SchedContext announcer;
        announcer.next = 0;
        return scheduler.notify(&announcer);
    };
    ASSERT_TRUE(announce());
    SchedContext worker;
    ASSERT_TRUE(scheduler.sched(&worker));
    ASSERT_TRUE(announce());
    EXPECT_EQ(peer.called(), 0u);
    ASSERT_TRUE(scheduler.sched(&worker));
    EXPECT_EQ(worker.current, 0);
    EXPECT_EQ(peer.called(), 0u);
    EXPECT_EQ(peer.pending(), (Counts{0}));
}

// Tasks announced one at a time, each after the one before was taken, at uneven gaps: the
// announcement finds the worker staying awake, at the end of its wait, or asleep. Every one is
// taken at once; an announcement lost between the awake worker's last look and its sleep would
// leave its task waiting here with every worker asleep.
TEST(PrioritySchedWakeUps, EachTaskIsTakenWhereverItsAnnouncementFallsInAWorkersWait)
{
    constexpr int Workers = 4;
    constexpr int Tasks = 3000;
    PrioritySched scheduler({{0, Workers}}, 0);
    PrioritySchedPeer peer(scheduler);
    std::atomic<int> claimed{0};
    std::atomic<bool> stopping{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < Workers; ++i) {
        workers.emplace_back([&] {
            SchedContext context;
            while (scheduler.sched(&context) && !stopping.load())
                ++claimed;
            scheduler.release(&context);
        });
    }
    uint32_t random = 12345;
    int taken = 0;
    for (; taken < Tasks; ++taken) {
        random = random * 1103515245u + 12345u;
        const auto gap = std::chrono::microseconds((random >> 16) % 150);
        const auto until = std::chrono::steady_clock::now() + gap;
        while (std::chrono::steady_clock::now() < until) {
        }
        SchedContext announcer;
        announcer.next = 0;
        scheduler.notify(&announcer);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (claimed.load() <= taken && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (claimed.load() <= taken)
            break;
    }
    EXPECT_EQ(taken, Tasks) << "task " << taken << " was never taken";
    EXPECT_EQ(peer.pending(), (Counts{0}));
    stopping = true;
    scheduler.stop();
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace
} // namespace Tivor
