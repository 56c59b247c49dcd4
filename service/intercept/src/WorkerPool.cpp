/*
 * Runs queued tasks on a fixed number of threads that the constructor starts. enqueue puts a task
 * at the back of the queue and wakes one thread; work takes tasks from the front and runs them
 * outside the lock, so they can run in parallel and may enqueue more. _mutex guards both the queue
 * and the stop flag. After stop has set the flag, new tasks are dropped and those still waiting
 * are never run.
 */
#include "Tivor/Intercept/WorkerPool.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/config.hxx>

#include <exception>

namespace Tivor {

WorkerPool::WorkerPool(uint32_t threadCount) : _threadCount(threadCount)
{
    _threads.reserve(_threadCount);
    try {
        for (uint32_t i = 0; i < _threadCount; ++i)
            _threads.emplace_back([this] { work(); });
    } catch (...) {
        // The threads already started must end before the members they use go.
        stop();
        throw;
    }
}

WorkerPool::~WorkerPool()
{
    stop();
}

void WorkerPool::enqueue(Task task)
{
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return;
        _tasks.push_back(std::move(task));
    }
    _wakeUp.notify_one();
}

void WorkerPool::stop()
{
    {
        // Set under the mutex so that a thread between its test and its wait cannot miss it.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wakeUp.notify_all();
    for (auto& thread : _threads) {
        // A thread joined by an earlier stop is skipped, so the destructor can follow an explicit
        // stop.
        if (thread.joinable())
            thread.join();
    }
}

size_t WorkerPool::waiting() const
{
    std::lock_guard lock(_mutex);
    return _tasks.size();
}

void WorkerPool::work()
{
    while (true) {
        // Declared inside the loop so that a finished task and all it captured are destroyed
        // before the thread waits again.
        Task task;
        {
            std::unique_lock lock(_mutex);
            _wakeUp.wait(lock, [this] { return _stopping || !_tasks.empty(); });
            // Tested before the queue is touched, so a stop wins even when tasks are waiting.
            if (_stopping)
                break;
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        // An exception that left the thread's function would end the whole process through
        // std::terminate.
        try {
            task();
        } catch (const std::exception& error) {
            LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("ADM"), "Worker pool task failed: " << error.what());
        } catch (...) {
            LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("ADM"), "Worker pool task failed: unknown exception");
        }
    }
    log4cplus::threadCleanup();
}

} // namespace Tivor
