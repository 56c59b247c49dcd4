/*
 * Runs samples through their state machines on a pool of worker threads. A new sample becomes a
 * task in the highest level's queue, or waits in a separate line while its user or program has
 * used up its share. Workers take tasks as the scheduler lets them, step the machine and follow it
 * to the level its priority asks for. Each counted task ends in taskEnded, which gives back its
 * share and place and wakes callers waiting for room. Tasks are taken only between initialize and
 * deinitialize, which answers what still waits and joins the workers.
 */
#include "Tivor/Decisions/TaskManager.h"

#include "TaskManagerLog.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/KeyedLogRepeatLimiter.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Decisions/PoolConfiguration.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Decisions/StateMachine.h"
#include "Tivor/Intercept/InterceptedActionInput.h"

#include <algorithm>
#include <utility>
#include <vector>
#include <ctime>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <pthread.h>

namespace Tivor {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;

log4cplus::Logger& tmLogger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("tm");
    return instance;
}

namespace {

// One copy per thread: -1 outside the workers, else the level the scheduler last gave this worker.
thread_local int workerLevel = -1;

// Null for the profiles that have no task manager.
const char* workerName(int profile)
{
    // Linux takes thread names of up to 15 characters, and pthread_setname_np fails for a longer
    // one. PrefetchWorker has 14.
    switch (profile) {
    case IConfigurationManager::PROFILE_DEFAULT:
        return "URLWorker";
    case IConfigurationManager::PROFILE_ON_EXEC:
        return "ProcessWorker";
    case IConfigurationManager::PROFILE_ON_ACCESS:
        return "FileWorker";
    case IConfigurationManager::PROFILE_ON_PREFETCH:
        return "PrefetchWorker";
    default:
        return nullptr;
    }
}

std::string startText(std::chrono::system_clock::time_point start, uint64_t delay)
{
    if (delay < 1)
        return "now";
    const std::time_t when = std::chrono::system_clock::to_time_t(start);
    // ctime_r needs 26 bytes and ends its text with a line break, which is cut off below because
    // it would split the log line.
    char text[32] = {};
    if (::ctime_r(&when, text) == nullptr)
        return "?";
    std::string result(text);
    if (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}

} // namespace

TaskManager::TaskManager(int profile, TechEngine* techEngine, const IConfigurationManager& configuration,
                         VdTaskProcessorAccessor vdProcessor)
    : _profile(profile), _techEngine(techEngine), _configuration(configuration), _vdProcessor(std::move(vdProcessor))
{
}

// Workers use this object, so they are joined before its members go. The scheduler is also there
// when starting a thread threw halfway through initialize, and then the threads already started
// are joined.
TaskManager::~TaskManager()
{
    if (_scheduler != nullptr)
        deinitialize();
}

int TaskManager::currentLevel()
{
    return workerLevel;
}

// A missing worker name, an empty pool or a missing scheduler gives false. A malformed pool text
// leaves as an exception instead, before any thread exists.
bool TaskManager::initialize()
{
    // A profile without a worker name has no task manager; nothing may start for it.
    if (workerName(_profile) == nullptr) {
        LOG4CPLUS_FATAL(tmLogger(), "TaskWorker: unreachable code");
        return false;
    }
    const auto profile = static_cast<IConfigurationManager::CONFIG_PROFILE>(_profile);
    const IConfigurationManager& configuration = _configuration;
    const std::string text = configuration.getString(profile, Configuration::engine_pool_configuration, false);
    // Entries made only of blanks and commas leave no level either.
    const std::map<int, int64_t> threadsByPriority =
        text.empty() ? std::map<int, int64_t>() : parsePoolConfiguration(text);
    if (threadsByPriority.empty()) {
        LOG4CPLUS_ERROR(tmLogger(), "Failed to initialize TaskManager("
                                        << _profile << ") because of engine_pool_configuration returned empty array");
        return false;
    }
    _maxQueueSize = configuration.getUInt64(profile, Configuration::engine_max_queue_size, false);
    // Only the prefetch profile has the delay; the others read it as 0, without a refusal line.
    const uint64_t delay =
        configuration.isKeyExists(profile, Configuration::engine_tech_file_queue_processing_delay_fixed)
            ? configuration.getUInt64(profile, Configuration::engine_tech_file_queue_processing_delay_fixed, false)
            : 0;

    _scheduler.reset(new (std::nothrow) PrioritySched(threadsByPriority, delay));
    if (_scheduler == nullptr) {
        LOG4CPLUS_ERROR(tmLogger(), "Failed to initialize task scheduler");
        return false;
    }
    if (_profile == IConfigurationManager::PROFILE_ON_ACCESS || _profile == IConfigurationManager::PROFILE_ON_EXEC) {
        // One user takes at most half of the lowest level's workers (and never all of them
        // where there are two), one program at most half of its user's: slow analyses also
        // take the processors the others' analyses need.
        const auto lowest = static_cast<uint32_t>(std::max<int64_t>(threadsByPriority.begin()->second, 0));
        _userShare = std::max<uint32_t>(std::min<uint32_t>(lowest > 0 ? lowest - 1 : 0, (lowest + 1) / 2), 1);
        _groupShare = std::max<uint32_t>((_userShare + 1) / 2, 1);
    }
    // Queues are numbered by position and not by the configured priority: "0:3,2:2" makes queues 0
    // and 1, and new tasks enter queue 1. They are complete before the first thread starts, since
    // workers read the containers without a lock on them.
    for (size_t level = 0; level < threadsByPriority.size(); ++level) {
        _queues.push_back(LevelQueue{{}, delay});
        _mutexes.emplace_back();
    }
    for (const auto& [priority, threads] : threadsByPriority) {
        LOG4CPLUS_INFO(tmLogger(), "Initializing jobs:(" << threads << ") with priority:(" << priority << ") profile:("
                                                         << _profile << ") delay:(" << delay << ")");
        for (int64_t started = 0; started < threads; ++started)
            _threads.emplace_back(&TaskManager::TaskWorker, this);
    }
    LOG4CPLUS_INFO(tmLogger(), "TaskManager has been initialized successfully");
    return true;
}

// True hands the sample to the manager, which answers and frees it; false leaves it with the
// caller, unanswered.
bool TaskManager::add_task(Sample* sample)
{
    return admit(sample, true) == Admission::Queued;
}

// Tries again after each wake, since another caller may have taken the room in between. These
// tries do not log the full queue; one line is written on giving up.
bool TaskManager::add_task(Sample* sample, std::chrono::steady_clock::time_point until, std::stop_token stop)
{
    for (;;) {
        const Admission admission = admit(sample, false);
        if (admission != Admission::Full)
            return admission == Admission::Queued;
        std::unique_lock lock(_roomMutex);
        // Counted before the queue is looked at again: a task that ends after the look sees the
        // waiter and wakes it, one that ended before left the room the look finds.
        ++_roomWaiters;
        // The limit of admit seen from the other side: with a limit of 30, a count of 30 still has
        // room.
        const auto room = [&] { return _stopping.load() || _taskCount.load() <= _maxQueueSize; };
        const bool found = until == std::chrono::steady_clock::time_point::max()
                               ? _room.wait(lock, stop, room)
                               : _room.wait_until(lock, stop, until, room);
        --_roomWaiters;
        if (!found || _stopping.load()) {
            HX_LOG_LIMITED_BY(tmLogger(), log4cplus::WARN_LOG_LEVEL, std::to_string(_profile),
                              "TaskManager(" << _profile << ") can not add a new task, no room in time. Current("
                                             << _taskCount.load() << ") limit:(" << _maxQueueSize << ")");
            return false;
        }
    }
}

// Needs _shareMutex. Groups are counted per user, so a set-user program in its caller's process
// group counts under its own user. A negative pgid is held to the user's limit alone.
bool TaskManager::withinShare(const input_t& task) const
{
    const auto held = [](const auto& counts, const auto& key) {
        const auto found = counts.find(key);
        return found == counts.end() ? 0u : found->second;
    };
    return held(_heldByUser, task.uid) < _userShare &&
           (task.pgid < 0 || held(_heldByGroup, std::make_pair(task.uid, task.pgid)) < _groupShare);
}

// Must run under the same hold of _shareMutex as the withinShare before it, or two samples could
// take the last place. taskEnded gives back what is counted here for tasks marked shared.
void TaskManager::takeShare(const input_t& task)
{
    ++_heldByUser[task.uid];
    if (task.pgid >= 0)
        ++_heldByGroup[{task.uid, task.pgid}];
}

// Takes a queue's lock, so the caller must not hold it. The scheduler is notified after the push,
// so that a woken worker finds the task.
void TaskManager::enqueue(const input_t& task)
{
    const int highest = static_cast<int>(_queues.size()) - 1;
    {
        std::lock_guard lock(_mutexes[highest]);
        _queues[highest].tasks.push_back(task);
    }
    PriorityContext context;
    context.next = highest;
    _scheduler->notify(&context);
}

// Uses the task's own copies of uid and pgid, because the sample may already be deleted.
void TaskManager::taskEnded(const input_t& task)
{
    if (task.shared) {
        std::vector<input_t> admitted;
        {
            std::lock_guard lock(_shareMutex);
            const auto give = [](auto& counts, const auto& key) {
                const auto found = counts.find(key);
                // Erased at zero, so that the maps do not grow with every user and process group
                // ever seen.
                if (found != counts.end() && --found->second == 0)
                    counts.erase(found);
            };
            give(_heldByUser, task.uid);
            if (task.pgid >= 0)
                give(_heldByGroup, std::make_pair(task.uid, task.pgid));
            // Oldest first, but a task still over its share is passed over, so it does not hold up
            // another owner's task behind it.
            for (auto waiting = _line.begin(); waiting != _line.end();) {
                if (!withinShare(*waiting)) {
                    ++waiting;
                    continue;
                }
                takeShare(*waiting);
                admitted.push_back(*waiting);
                waiting = _line.erase(waiting);
            }
        }
        // After a stop the queues are emptied once more, so nothing moved here is left behind.
        for (const input_t& next : admitted) {
            // Told before the task is queued: after that a worker may run it and delete the sample
            // at any moment.
            if (next.sample->source != nullptr)
                next.sample->source->analysing(*next.sample, false);
            enqueue(next);
        }
    }
    --_taskCount;
    {
        // Called under the lock, on the thread that ended the task: once setRoomListener returns,
        // the old listener no longer runs. A listener must not call setRoomListener itself.
        std::lock_guard lock(_roomListenerLock);
        if (_roomListener)
            _roomListener();
    }
    if (_roomWaiters.load() == 0)
        return;
    // Through the mutex, so that a waiter between its look and its sleep is not missed.
    {
        std::lock_guard lock(_roomMutex);
    }
    _room.notify_all();
}

TaskManager::Admission TaskManager::admit(Sample* sample, bool logFull)
{
    if (_scheduler == nullptr || _stopping.load()) {
        LOG4CPLUS_TRACE(tmLogger(), "TaskManager(" << _profile << ") is not running, task not added");
        return Admission::Refused;
    }
    const int highest = static_cast<int>(_queues.size()) - 1;
    PriorityContext context;
    context.next = highest;

    // Includes running tasks and those in the line. With a limit of 30 a count of 30 passes and 31
    // is full, so one more than the limit gets in.
    const uint32_t held = _taskCount.load();
    if (held > _maxQueueSize) {
        // A full queue is what a busy machine brings, at the rate of its file events: one line
        // per profile and second, with the count of those held back.
        if (logFull)
            HX_LOG_LIMITED_BY(tmLogger(), log4cplus::WARN_LOG_LEVEL, std::to_string(_profile),
                              "TaskManager(" << _profile << ") can not add a new task, reached queue max size. Current("
                                             << held << ") limit:(" << _maxQueueSize << ")");
        return Admission::Full;
    }
    StateMachine* machine = nullptr;
    // The nothrow form covers only the object itself; the catch is for memory its constructor asks
    // for.
    try {
        machine = new (std::nothrow) StateMachine(sample, _techEngine, highest, _vdProcessor);
    } catch (const std::bad_alloc&) {
        machine = nullptr;
    }
    if (machine == nullptr) {
        LOG4CPLUS_ERROR(tmLogger(), "Failed to allocate memory for state machine, profile:(" << _profile << ")");
        return Admission::Refused;
    }

    // Counted before a worker can see the task, which could otherwise end before it was added.
    // From here on every way out has to go through taskEnded.
    ++_taskCount;
    input_t task{sample, machine, {}, sample->uid, sample->pgid, false};
    const bool probe = sample->probe == 1;
    if (_userShare > 0 && sample->uid >= 0 && !probe) {
        // Held until analysing has been told: once it is free, a task that ends may move this one
        // on, and then the sample may be gone.
        std::lock_guard lock(_shareMutex);
        task.shared = true;
        if (!withinShare(task)) {
            task.start = std::chrono::system_clock::now();
            _line.push_back(task);
            // Its owner's own analyses hold it back: whoever holds its opener waits for it as
            // for a file in the engine, so that a user's slow files never let its next one
            // through on a time-out.
            if (sample->source != nullptr)
                sample->source->analysing(*sample, true);
            LOG4CPLUS_TRACE(tmLogger(), "New task waits for its owner's share: profile("
                                            << _profile << ") uid(" << task.uid << ") pgid(" << task.pgid
                                            << ") fname(" << logSafe(sample->get(Sample::FILENAME)) << ")");
            return Admission::Queued;
        }
        takeShare(task);
    }
    {
        std::lock_guard lock(_mutexes[highest]);
        LevelQueue& queue = _queues[highest];
        const auto start = std::chrono::system_clock::now() + std::chrono::seconds(queue.delay);
        task.start = start;
        const std::string& filename = sample->get(Sample::FILENAME);
        if (queue.delay > 0) {
            for (const input_t& waiting : queue.tasks) {
                if (waiting.sample->get(Sample::FILENAME) != filename)
                    continue;
                LOG4CPLUS_INFO(tmLogger(), "Skipped adding a new task, already in queue: profile("
                                               << _profile << ") fname(" << logSafe(filename) << ")");
                taskEnded(task);
                delete machine;
                return Admission::Refused;
            }
        }
        // The probe goes first: its answer is what tells the kernel side the service is back.
        if (probe)
            queue.tasks.push_front(task);
        else
            queue.tasks.push_back(task);
        // Written while the queue is still locked, because a worker could otherwise have deleted
        // the sample this line reads.
        LOG4CPLUS_TRACE(tmLogger(), "New task added: profile(" << _profile << ") fname(" << logSafe(filename)
                                                               << ") processing start(" << startText(start, queue.delay)
                                                               << ")");
    }
    _scheduler->notify(&context);
    return Admission::Queued;
}

// A pass takes at most one task, and taken stays true for as long as this pass has to free it.
void TaskManager::TaskWorker()
{
    const char* name = workerName(_profile);
    if (name == nullptr) {
        LOG4CPLUS_FATAL(tmLogger(), "TaskWorker: unreachable code");
        return;
    }
    ::pthread_setname_np(::pthread_self(), name);
    LOG4CPLUS_DEBUG(tmLogger(), "Taskworker is ready to process input data");
    PriorityContext context;
    while (!_stopping.load()) {
        // The task this pass holds, if any: freed and answered should the pass fail.
        input_t task;
        bool taken = false;
        // Whatever leaves a pass, the thread stays: its end would take the process with it.
        try {
            const bool scheduled = _scheduler->sched(&context);
            workerLevel = context.current;
            const int level = context.current;
            if (level < 0 || static_cast<size_t>(level) >= _queues.size())
                continue;
            size_t remaining = 0;
            {
                std::lock_guard lock(_mutexes[level]);
                LevelQueue& queue = _queues[level];
                // A queue's tasks share one delay and join at the back, so only the front one is
                // checked. A pass that comes too early takes nothing.
                if (!queue.tasks.empty() &&
                    (queue.delay < 1 || queue.tasks.front().start <= std::chrono::system_clock::now())) {
                    task = queue.tasks.front();
                    queue.tasks.pop_front();
                    taken = true;
                    remaining = queue.tasks.size();
                }
            }
            // Without a regular turn, the tasks left behind are announced again, one notification
            // for each: three left give three.
            if (!scheduled) {
                context.flags = SchedContext::Recounted;
                for (size_t counted = 0; counted < remaining; ++counted)
                    _scheduler->notify(&context);
            }
            if (!taken)
                continue;
            if (do_job(task, &context)) {
                taken = false;
                continue;
            }
            // The scheduler gave no place at the wanted level, so the task waits in that queue.
            // taken is cleared after the push: should that throw, the task is released below.
            const int next = context.next;
            context.flags = SchedContext::HandedBack;
            std::lock_guard lock(_mutexes[next]);
            _queues[next].tasks.push_back(task);
            taken = false;
        } catch (const std::exception& error) {
            LOG4CPLUS_ERROR(tmLogger(), "TaskWorker: " << error.what());
        } catch (...) {
            LOG4CPLUS_ERROR(tmLogger(), "TaskWorker: unknown error");
        }
        if (taken)
            releaseTask(task);
    }
    _scheduler->release(&context);
    workerLevel = -1;
    LOG4CPLUS_DEBUG(tmLogger(), "Taskworker is stopped");
}

// Returns true once the task is gone, and false if it has to wait in the queue of context->next.
bool TaskManager::do_job(input_t& task, PriorityContext* context)
{
    StateMachine& machine = *task.machine;
    const auto finish = [&] {
        // The step from done has deleted the sample.
        task.sample = nullptr;
        delete task.machine;
        task.machine = nullptr;
        taskEnded(task);
        return true;
    };
    try {
        if (machine.getState() == StateMachine::done) {
            machine.step();
            return finish();
        }
        // The first step runs at the level the task was queued for. Then the worker follows the
        // machine: after a miss looked up at level 2 it asks for level 0.
        for (bool first = true;; first = false) {
            if (!first && machine.getPriority() != context->current) {
                context->next = machine.getPriority();
                if (!_scheduler->changePriority(context))
                    return false;
                workerLevel = context->current;
            }
            // Read beforehand, because the step to done and the step from it both end in done, and
            // only the second has deleted the sample.
            const int before = machine.getState();
            machine.step();
            if (before == StateMachine::done)
                return finish();
        }
    } catch (const std::invalid_argument& error) {
        LOG4CPLUS_TRACE(tmLogger(), error.what());
    } catch (const std::runtime_error& error) {
        LOG4CPLUS_ERROR(tmLogger(), error.what());
    } catch (const std::exception& error) {
        // Anything else (an unbound predicate, a lock error) ends only this task.
        LOG4CPLUS_ERROR(tmLogger(), error.what());
    } catch (...) {
        LOG4CPLUS_ERROR(tmLogger(), "Unknown error while processing a sample");
    }
    releaseTask(task);
    return true;
}

// Answers, frees and only then uncounts, so a count of 0 means that no admitted sample is still
// unanswered.
void TaskManager::releaseTask(input_t& task)
{
    if (task.sample != nullptr) {
        // A task can fail after its verdict went out; the event has its answer then.
        if (!task.sample->isResponded())
            task.sample->allow(0);
        delete task.sample;
        task.sample = nullptr;
    }
    delete task.machine;
    task.machine = nullptr;
    taskEnded(task);
}

void TaskManager::setRoomListener(std::function<void()> listener)
{
    std::lock_guard lock(_roomListenerLock);
    _roomListener = std::move(listener);
}

// The line goes first: releasing a queued task gives back its share, and that would move tasks
// from the line into a queue already emptied.
void TaskManager::releaseQueued()
{
    {
        std::list<input_t> waiting;
        {
            std::lock_guard lock(_shareMutex);
            waiting.swap(_line);
        }
        for (input_t& task : waiting) {
            if (task.sample->source != nullptr)
                task.sample->source->analysing(*task.sample, false);
            // Never counted against the share: nothing to give back.
            task.shared = false;
            releaseTask(task);
        }
    }
    for (size_t level = 0; level < _queues.size(); ++level) {
        // Released without the lock, since taskEnded may need it to queue another task. The list
        // keeps its size meanwhile, so five tasks log "skipped jobs:5" five times.
        std::list<input_t> moved;
        {
            std::lock_guard lock(_mutexes[level]);
            moved.swap(_queues[level].tasks);
        }
        for (input_t& task : moved) {
            LOG4CPLUS_INFO(tmLogger(),
                           "TaskManager:(" << _profile << ") is deinitializing, skipped jobs:" << moved.size());
            releaseTask(task);
        }
    }
}

// Waiting samples are answered first, without waiting for a worker held in a long scan. The
// scheduler goes last, because leaving workers still use it. Must not run on a worker thread,
// which would have to join itself. A second call finds no scheduler and returns.
void TaskManager::deinitialize()
{
    _stopping.store(true);
    {
        std::lock_guard lock(_roomMutex);
    }
    _room.notify_all();
    if (_scheduler == nullptr)
        return;
    releaseQueued();
    _scheduler->stop();
    for (std::thread& thread : _threads) {
        if (thread.joinable())
            thread.join();
    }
    _threads.clear();
    // A worker that was inside a task while the queues were emptied may have handed it back.
    releaseQueued();
    _scheduler.reset();
    LOG4CPLUS_INFO(tmLogger(), "TaskManager:(" << _profile << ") has been deinitialized successfully");
}

} // namespace Tivor
