#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Kext::Linux {

// The threads that stand in for the callers' own: a held request blocks one worker, so the
// pool grows whenever no worker is idle, up to a limit.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t limit = 256) : _limit(limit) {}
    ~WorkerPool() { stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);
    // Runs job before everything queued, on a worker that is idle or started for it; false,
    // and job dropped, when every worker is busy and the pool is at its limit or stopping.
    bool postFirst(std::function<void()> job);
    // Runs what is queued, then joins every worker.
    void stop();
    std::size_t threads();

private:
    void run();

    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    std::size_t _idle = 0;
    std::size_t _limit;
    bool _stopping = false;
};

} // namespace Kext::Linux
