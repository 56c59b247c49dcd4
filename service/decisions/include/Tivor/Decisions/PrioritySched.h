#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace Tivor {

// What the scheduler knows of one worker thread. Levels are indexes (0 the lowest
// priority); -1 stands for none.
struct SchedContext {
    // The worker has just handed its task back to the queue of its next level.
    static constexpr int HandedBack = 8;
    // The worker has just announced its level's remaining tasks again after a cooldown.
    static constexpr int Recounted = 16;

    int flags = 0;
    int current = -1;
    int next = -1;
};
using PriorityContext = SchedContext;

// Distributes a fixed set of worker threads over priority levels.
class IScheduler {
public:
    virtual ~IScheduler() = default;
    // Wakes every waiting worker; called once, when the owner stops.
    virtual void stop() = 0;
    // A task waits at a level; true when the level has room and a worker was woken.
    virtual bool notify(SchedContext* context) = 0;
    // Blocks until the worker has a level with work (true) or a cooldown ran out (false).
    virtual bool sched(SchedContext* context) = 0;
    // Moves the worker to the context's next level; false when that level has no room.
    virtual bool changePriority(SchedContext* context) = 0;
    // The worker leaves its level for good.
    virtual void release(SchedContext* context) = 0;
};

// Counts per level the workers attached (active, at most limits) and the tasks announced and
// not yet claimed (pending). The counters describe announcements, not the owner's lists: a
// worker that claims work may still find its list empty or its first task not yet due, which
// is why idle workers of an owner with a processing delay wait at most one cooldown.
class PrioritySched : public IScheduler {
public:
    // One level per entry in ascending order of priority, limited to its thread count.
    PrioritySched(const std::map<int, int64_t>& threadsByPriority, uint64_t cooldownSeconds);

    void stop() override;
    bool notify(SchedContext* context) override;
    bool sched(SchedContext* context) override;
    bool changePriority(SchedContext* context) override;
    void release(SchedContext* context) override;

private:
    friend class PrioritySchedPeer;

    bool valid(int level) const { return level >= 0 && static_cast<size_t>(level) < _limits.size(); }
    bool hasRoom(int level) const { return _active[level] < _limits[level]; }
    void leave(int level);
    // Attaches the worker to the lowest level with waiting work that a level with room can
    // reach; false when there is none.
    bool claimWork(SchedContext* context);
    // Whether claimWork would find something.
    bool workLeft() const;
    // Counts a wake-up for a sleeping worker when none is on its way yet; the caller then
    // notifies. One wake-up at a time: the worker it reaches calls the next one while work is
    // left, so whoever announces a task seldom pays for waking a thread.
    bool takeWakeUp();
    // Waits on the condition, counted as asleep.
    void sleep(std::unique_lock<std::mutex>& lock);
    bool sleepUntil(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline);
    void woke();
    // Before it sleeps, one worker at a time stays awake for a moment and takes what is
    // announced meanwhile: tasks that follow each other closely then cost no wake-up on either
    // side. True when it claimed work.
    bool claimWhileAwake(std::unique_lock<std::mutex>& lock, SchedContext* context);

    std::vector<uint64_t> _limits;
    std::vector<uint64_t> _active;
    std::vector<uint64_t> _pending;
    std::condition_variable _wakeUp;
    // Workers waiting on the condition, and wake-ups sent to them not yet taken.
    uint64_t _sleeping = 0;
    uint64_t _called = 0;
    // Whether a worker is staying awake, and a count that moves whenever a task is announced
    // (read by that worker without the lock).
    bool _awake = false;
    std::atomic<uint64_t> _announced{0};
    std::mutex _mutex;
    uint64_t _cooldown;
};

} // namespace Tivor
