#include "kext/linux/WorkerPool.h"

namespace Kext::Linux {

void WorkerPool::post(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        if (_idle < _jobs.size() && _threads.size() < _limit) {
            _threads.emplace_back([this] { run(); });
            return;
        }
    }
    // Outside the lock: a worker woken while it is held would only wake to wait for it, on the
    // way of a held open.
    _ready.notify_one();
}

bool WorkerPool::postFirst(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return false;
        // Idle workers beyond the jobs already queued for them: one of them is free.
        const bool idleWorker = _idle > _jobs.size();
        if (!idleWorker && _threads.size() >= _limit)
            return false;
        _jobs.push_front(std::move(job));
        if (!idleWorker) {
            _threads.emplace_back([this] { run(); });
            return true;
        }
    }
    _ready.notify_one();
    return true;
}

void WorkerPool::stop()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        threads.swap(_threads);
    }
    _ready.notify_all();
    for (auto& t : threads)
        t.join();
}

std::size_t WorkerPool::threads()
{
    std::lock_guard lock(_mutex);
    return _threads.size();
}

void WorkerPool::run()
{
    std::unique_lock lock(_mutex);
    for (;;) {
        ++_idle;
        _ready.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        --_idle;
        if (_jobs.empty())
            return;
        auto job = std::move(_jobs.front());
        _jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace Kext::Linux
