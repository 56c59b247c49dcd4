#include "kext/linux/WorkerPool.h"

namespace Kext::Linux {

void WorkerPool::post(std::function<void()> job)
{
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
    if (_idle < _jobs.size() && _threads.size() < _limit)
        _threads.emplace_back([this] { run(); });
    else
        _ready.notify_one();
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
