// The pool's first-in-line posting, which hands the reading of held opens from one worker to
// another: it must never wait behind busy workers, and never be refused while one is free.

#include "kext/linux/WorkerPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using Kext::Linux::WorkerPool;

// Workers held inside a job until released.
class Gate {
public:
    void hold()
    {
        std::unique_lock lock(_mutex);
        ++_held;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _open; });
    }
    void open()
    {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    bool waitHeld(int count)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, 10s, [&] { return _held >= count; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _held = 0;
    bool _open = false;
};

class Flag {
public:
    void set()
    {
        std::lock_guard lock(_mutex);
        _set = true;
        _changed.notify_all();
    }
    bool wait(std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, limit, [this] { return _set; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _set = false;
};

TEST(KextWorkerPool, PostFirstRunsAtOnceWhileAWorkerIsFreeAndIsRefusedOtherwise)
{
    struct Case {
        const char* name;
        std::size_t limit;
        int busy; // workers held in a job when it is posted
        bool accepted;
    };
    const Case cases[] = {
        {"no worker yet", 2, 0, true},
        {"room for one more worker", 2, 1, true},
        {"every worker busy at the limit", 1, 1, false},
        {"every worker busy at a larger limit", 3, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        Flag ran;
        {
            WorkerPool pool(c.limit);
            for (int i = 0; i < c.busy; ++i)
                pool.post([&] { gate.hold(); });
            ASSERT_TRUE(gate.waitHeld(c.busy));
            EXPECT_EQ(pool.postFirst([&] { ran.set(); }), c.accepted);
            // Accepted: it runs while the others are still held, not after them.
            if (c.accepted) {
                EXPECT_TRUE(ran.wait());
            }
            gate.open();
        }
        // The pool has run all it had and joined its workers.
        if (!c.accepted) {
            EXPECT_FALSE(ran.wait(0ms)) << "a refused job ran after all";
        }
    }
}

TEST(KextWorkerPool, PostFirstIsRefusedOnceThePoolStops)
{
    WorkerPool pool(2);
    pool.stop();
    Flag ran;
    EXPECT_FALSE(pool.postFirst([&] { ran.set(); }));
    EXPECT_FALSE(ran.wait(0ms));
}

} // namespace
