#pragma once

#include "Tivor/Decisions/PrioritySched.h"
#include "Tivor/Decisions/VdTaskProcessorAccess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace Tivor {

namespace Configuration {
class IConfigurationManager;
}

class Sample;
class StateMachine;
class TechEngine;

// One sample being analysed: the sample and its state machine, both owned until the machine
// finishes or the task is released.
struct input_t {
    Sample* sample = nullptr;
    StateMachine* machine = nullptr;
    // Not taken from its queue before this moment.
    std::chrono::system_clock::time_point start;
    // Whose share of the workers the task takes (see TaskManager); shared: counted against it.
    int32_t uid = -1;
    int32_t pgid = -1;
    bool shared = false;
};

// Runs the analyses of one sample profile (2 file accesses, 1 process executions, 0 URL
// requests, 5 prefetch) on a fixed set of worker threads. Tasks wait in one queue per
// priority level of the pool configuration; a task enters at the highest level and moves down
// as its state machine lowers its priority, while the scheduler decides which level each
// worker serves. Settings are read once, in initialize; messages go to the logger "tm".
// On the kernel road (file accesses, process executions) one user, and one process group, may
// hold only part of the workers of the lowest level, where the slow analyses run (a user at
// most half of them, a group half of its user's share): their further
// samples wait in a line of their own, outside the level queues, while other users' samples go
// first. A sample the kernel side sends to see whether the service answers again skips every
// line, so that it does not wait behind the work that made the service look stuck.
class TaskManager {
public:
    // Starts nothing. The technology engine and the configuration must outlive the task
    // manager; the accessor leads to the advanced-security processor that decided samples
    // are logged to.
    TaskManager(int profile, TechEngine* techEngine, const Configuration::IConfigurationManager& configuration,
                VdTaskProcessorAccessor vdProcessor = {});
    // Deinitializes a task manager still running.
    ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Reads the profile's settings and starts the workers; true when they run. A malformed
    // pool configuration throws (see parsePoolConfiguration).
    bool initialize();
    // Queues a new task for the sample; true when queued, and the sample is the task
    // manager's. On false the sample is untouched and the caller answers it.
    bool add_task(Sample* sample);
    // The same, but while the queue is full the caller waits for room until the deadline (a
    // steady-clock time; time_point::max() waits without one), until the task manager stops or
    // until stop is requested. Only a full queue is waited out; any other refusal is at once.
    bool add_task(Sample* sample, std::chrono::steady_clock::time_point until, std::stop_token stop = {});
    // Stops the workers and answers every task still queued with allow.
    void deinitialize();

    // Tasks held: queued, handed back or being processed.
    uint32_t taskCount() const { return _taskCount.load(); }
    // Called on the worker's thread each time a held task is let go, so that a producer whose
    // task was refused may offer it again; empty: none. Once this returns, the listener
    // replaced is no longer called.
    void setRoomListener(std::function<void()> listener);
    // The level the calling worker thread serves; -1 outside a worker.
    static int currentLevel();
    // How many held samples one user, and one process group, may have in the level queues and
    // the workers; 0 when the profile shares nothing out (before initialize, other profiles).
    uint32_t userShare() const { return _userShare; }
    uint32_t groupShare() const { return _groupShare; }

private:
    struct LevelQueue {
        std::list<input_t> tasks;
        uint64_t delay = 0;
    };

    enum class Admission { Queued, Full, Refused };

    Admission admit(Sample* sample, bool logFull);
    // A task left: its share goes to the next waiting sample of the line, and whoever waits for
    // room looks again.
    void taskEnded(const input_t& task);
    // Whether the owner has room in its share; called with _shareMutex held.
    bool withinShare(const input_t& task) const;
    void takeShare(const input_t& task);
    // Queues at the highest level and tells the scheduler.
    void enqueue(const input_t& task);
    void TaskWorker();
    bool do_job(input_t& task, PriorityContext* context);
    void releaseTask(input_t& task);
    // Moves every level's tasks out and releases them.
    void releaseQueued();

    std::vector<LevelQueue> _queues;
    // One per level; a deque, so the mutexes never move.
    std::deque<std::mutex> _mutexes;
    int _profile;
    std::vector<std::thread> _threads;
    std::atomic<bool> _stopping{false};
    std::atomic<uint32_t> _taskCount{0};
    std::unique_ptr<PrioritySched> _scheduler;
    TechEngine* _techEngine;
    const Configuration::IConfigurationManager& _configuration;
    VdTaskProcessorAccessor _vdProcessor;
    uint64_t _maxQueueSize = 0;
    std::mutex _roomListenerLock;
    std::function<void()> _roomListener;
    std::mutex _roomMutex;
    std::condition_variable_any _room;
    // Callers waiting in add_task: the end of a task wakes them only when there are any.
    std::atomic<int> _roomWaiters{0};
    uint32_t _userShare = 0;
    uint32_t _groupShare = 0;
    std::mutex _shareMutex;
    std::map<int32_t, uint32_t> _heldByUser;
    // By user and process group: a group may hold processes of several users.
    std::map<std::pair<int32_t, int32_t>, uint32_t> _heldByGroup;
    // Samples over their owner's share, in order of arrival.
    std::list<input_t> _line;
};

} // namespace Tivor
