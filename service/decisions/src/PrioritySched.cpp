/*
 * Shares out pool workers among priority levels by counting, not by holding the tasks themselves.
 * Announcers call notify(); workers call sched() to claim work or sleep, changePriority() to move
 * with a task, and release() to give up their slot. The _active and _pending counts of each level
 * change under _mutex. Wake-ups form a chain: an announcer calls at most one sleeper, and a worker
 * that claims work calls the next while more is left.
 */
#include "Tivor/Decisions/PrioritySched.h"

#include "TaskManagerLog.h"

#include <chrono>
#include <thread>

namespace Tivor {

PrioritySched::PrioritySched(const std::map<int, int64_t>& threadsByPriority, uint64_t cooldownSeconds)
    : _cooldown(cooldownSeconds)
{
    // A level is the position in ascending key order, not the key: keys 5 and 9 become levels 0
    // and 1.
    for (const auto& [priority, threads] : threadsByPriority)
        _limits.push_back(threads > 0 ? static_cast<uint64_t>(threads) : 0);
    _active.assign(_limits.size(), 0);
    _pending.assign(_limits.size(), 0);
}

void PrioritySched::stop()
{
    {
        std::lock_guard lock(_mutex);
        // Counts up pending work to match each level's limit, so that woken workers have something
        // to claim. sched() then returns true as for a real task, and its caller must tell the two
        // apart.
        for (size_t level = 0; level < _limits.size(); ++level)
            _pending[level] += _limits[level];
        _announced.fetch_add(1, std::memory_order_release);
    }
    _wakeUp.notify_all();
}

bool PrioritySched::notify(SchedContext* context)
{
    const int level = (context->flags & SchedContext::Recounted) != 0 ? context->current : context->next;
    {
        std::lock_guard lock(_mutex);
        if (!valid(level))
            return false;
        ++_pending[level];
        _announced.fetch_add(1, std::memory_order_release);
        // The task stays counted in _pending although false is returned for a full level.
        if (!hasRoom(level))
            return false;
        if (!takeWakeUp())
            return true;
    }
    _wakeUp.notify_one();
    return true;
}

bool PrioritySched::takeWakeUp()
{
    // One call at a time is enough, since the woken worker calls the next; a worker in
    // claimWhileAwake() notices the announcement by itself.
    if (_called > 0 || _sleeping == 0 || _awake)
        return false;
    ++_called;
    return true;
}

void PrioritySched::woke()
{
    --_sleeping;
    if (_called > 0)
        --_called;
}

void PrioritySched::sleep(std::unique_lock<std::mutex>& lock)
{
    ++_sleeping;
    _wakeUp.wait(lock);
    woke();
}

bool PrioritySched::sleepUntil(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline)
{
    ++_sleeping;
    const bool notified = _wakeUp.wait_until(lock, deadline) == std::cv_status::no_timeout;
    woke();
    return notified;
}

bool PrioritySched::claimWhileAwake(std::unique_lock<std::mutex>& lock, SchedContext* context)
{
    // Long enough to cover the gap between tasks of a burst, short enough that an idle pool
    // goes to sleep at once for all purposes.
    constexpr auto Awake = std::chrono::microseconds(50);
    if (_awake)
        return false;
    _awake = true;
    const auto until = std::chrono::steady_clock::now() + Awake;
    bool claimed = false;
    for (;;) {
        // Read before the lock is dropped, so an announcement made after the failed claim changes
        // the counter and ends the wait below.
        const uint64_t seen = _announced.load(std::memory_order_acquire);
        lock.unlock();
        bool late = false;
        while (_announced.load(std::memory_order_acquire) == seen) {
            if (std::chrono::steady_clock::now() >= until) {
                late = true;
                break;
            }
            std::this_thread::yield();
        }
        lock.lock();
        if (claimWork(context)) {
            claimed = true;
            break;
        }
        if (late)
            break;
    }
    // Cleared under the same hold as the last look: an announcement after it finds nobody
    // awake and calls a sleeper as before.
    _awake = false;
    return claimed;
}

bool PrioritySched::workLeft() const
{
    // Must follow the same search as claimWork(), or sleepers would be called for work they can't
    // claim.
    for (size_t withRoom = 0; withRoom < _limits.size(); ++withRoom) {
        if (!hasRoom(static_cast<int>(withRoom)))
            continue;
        for (size_t level = withRoom; level < _limits.size(); ++level) {
            if (_pending[level] > 0)
                return true;
        }
        return false;
    }
    return false;
}

void PrioritySched::leave(int level)
{
    // Without the zero check a repeated release() would wrap the unsigned count and the level
    // would look full.
    if (valid(level) && _active[level] > 0)
        --_active[level];
}

bool PrioritySched::claimWork(SchedContext* context)
{
    // The lowest level with room admits work from that level or a higher one, even a full one.
    // With limits 10, 3, 2, active 0, 3, 0 and one task pending at level 1, room at level 0 lets
    // it through and level 1 ends with 4 active.
    for (size_t withRoom = 0; withRoom < _limits.size(); ++withRoom) {
        if (!hasRoom(static_cast<int>(withRoom)))
            continue;
        for (size_t level = withRoom; level < _limits.size(); ++level) {
            if (_pending[level] == 0)
                continue;
            context->current = static_cast<int>(level);
            context->next = -1;
            ++_active[level];
            --_pending[level];
            return true;
        }
        return false;
    }
    return false;
}

bool PrioritySched::sched(SchedContext* context)
{
    const int flags = context->flags;
    context->flags = 0;
    std::unique_lock lock(_mutex);

    if (valid(context->current)) {
        const int current = context->current;
        const int next = context->next;
        bool room = false;
        if (valid(next) && (flags & SchedContext::HandedBack) != 0) {
            ++_pending[next];
            _announced.fetch_add(1, std::memory_order_release);
            room = hasRoom(next);
        }
        // Work at the worker's own level comes first and leaves _active alone, as the slot is
        // kept. A task just handed back then needs another worker.
        if (_pending[current] > 0) {
            --_pending[current];
            if (room || (workLeft() && takeWakeUp())) {
                lock.unlock();
                _wakeUp.notify_one();
            }
            return true;
        }
        leave(current);
        // The worker follows the task it handed back, which takes back the count added to _pending
        // above.
        if (room) {
            ++_active[next];
            --_pending[next];
            context->current = next;
            context->next = -1;
            return true;
        }
    }

    const bool unlimited =
        (flags & SchedContext::Recounted) != 0 || (context->current == -1 && context->next == -1);
    for (;;) {
        if (claimWork(context) || claimWhileAwake(lock, context)) {
            // Work left behind calls the next sleeper, from here rather than from the announcer.
            if (workLeft() && takeWakeUp()) {
                lock.unlock();
                _wakeUp.notify_one();
            }
            return true;
        }
        if (!valid(context->current) || unlimited || _cooldown == 0) {
            sleep(lock);
            continue;
        }
        // The steady clock, so that a step of the wall clock neither shortens nor stretches
        // the wait for delayed tasks.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(_cooldown);
        // Waking before the deadline only leads to another look for work; the next wait gets a
        // full cooldown again.
        if (sleepUntil(lock, deadline) && std::chrono::steady_clock::now() < deadline)
            continue;
        if (_pending[context->current] > 0)
            continue;
        LOG4CPLUS_INFO(tmLogger(), "Waking up TaskWorker due to cooldown timeout");
        return false;
    }
}

bool PrioritySched::changePriority(SchedContext* context)
{
    context->flags = 0;
    bool wake = false;
    {
        std::lock_guard lock(_mutex);
        const int current = context->current;
        const int next = context->next;
        if (!valid(next) || !hasRoom(next))
            return false;
        ++_active[next];
        leave(current);
        context->current = next;
        context->next = -1;
        // The move may have opened a slot for work waiting at the old level, which no new
        // announcement would point out.
        wake = valid(current) && _pending[current] > 0 && hasRoom(current);
    }
    if (wake)
        _wakeUp.notify_one();
    return true;
}

void PrioritySched::release(SchedContext* context)
{
    std::lock_guard lock(_mutex);
    leave(context->current);
}

} // namespace Tivor
