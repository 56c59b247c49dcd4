#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tivor {

// A fixed number of threads that run queued tasks in order of arrival. Tasks still queued
// when the pool stops are dropped, never run: the owner is going away and so is whatever
// they would act on. A task that throws is logged and the thread takes the next one.
class WorkerPool {
public:
    using Task = std::function<void()>;

    // Starts the threads at once; with 0 threads tasks are accepted and never run. Throws
    // the system's error when a thread cannot be started.
    explicit WorkerPool(uint32_t threadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Drops the task when the pool is stopping.
    void enqueue(Task task);
    // Ends the threads after their current task and waits for them; repeatable.
    void stop();
    // Tasks queued and not yet taken by a thread.
    size_t waiting() const;

private:
    void work();

    const uint32_t _threadCount;
    std::vector<std::thread> _threads;
    std::deque<Task> _tasks;
    std::atomic<bool> _stopping{false};
    std::condition_variable _wakeUp;
    mutable std::mutex _mutex;
};

} // namespace Tivor
