#pragma once

#include "Tivor/Scan/TaskConfig.h"

#include <Poco/DateTime.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

typedef struct _zactor_t zactor_t;
typedef struct _zloop_t zloop_t;
typedef struct _zsock_t zsock_t;

namespace Tivor {

namespace Configuration {
class IConfigurationManager;
}

class ScanManager;
class SecretStore;
class Storage;
class TaskStore;

// The scheduled tasks: kept in memory, stored in etc/schedule.db, and started as scans when
// their time comes. One thread, "Scheduler", sleeps until the nearest due task; a missed run is
// caught up while its validity window is open, and nothing runs during the start-up delay.
//
// Lock order: the task mutex, then the store's, then the scan manager's. The scan manager
// never calls in here while it holds its own.
class Scheduler {
public:
    // What the scheduler asks of the rest of the service; instance() is the service's
    // one, which the service's composition root builds with the process's own.
    struct Collaborators {
        // The data folder; empty for the process's. The store's key comes from secrets, else
        // from <dataFolder>/etc/hx_secrets.json.
        std::string dataFolder;
        // The process's secrets file; used when dataFolder is empty.
        SecretStore* secrets = nullptr;
        // The process's storage helper; without one the store never opens.
        Storage* storage = nullptr;
        // "protection.av.enable", the exclusion lists and the start-up delay.
        Configuration::IConfigurationManager* configuration = nullptr;
        ScanManager* scanManager = nullptr;
        // The next task id (the report database's task counter).
        std::function<int32_t()> nextTaskId;
        // The local wall clock; empty for the machine's.
        std::function<Poco::DateTime()> localNow;
        // Replaces the configured start-up delay.
        std::optional<std::chrono::milliseconds> startupDelay;
    };

    // The name of the store's key in the secrets file.
    static constexpr const char* KeySecretName = "scheduler.db_key";

    static Scheduler& instance();

    explicit Scheduler(Collaborators collaborators);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Opens the store, loads the tasks and starts the thread; false when the store cannot be
    // opened or read, or the thread does not start.
    bool initialize();
    // Stops the thread, then closes the store.
    void terminate();

    // The new task's id; -1 when its scan names no path. The task counts as run now, so an
    // occurrence already past is not caught up.
    int32_t addTask(TaskConfig task);
    void deleteTask(int32_t id);
    // In ascending order.
    std::vector<int32_t> listTasks() const;
    // Runs the task now, due or not, enabled or not; false when there is no such task.
    bool forceRunTask(int32_t id);
    bool getTaskConfig(int32_t id, TaskConfig& task) const;
    // Replaces every field but the last run; false for an unknown id or a scan without paths.
    bool updateTaskConfig(int32_t id, const TaskConfig& task);

private:
    friend class SchedulerPeer;

    static void workerMain(zsock_t* pipe, void* self);
    static int onCommand(zloop_t* loop, zsock_t* reader, void* self);
    static int onTimer(zloop_t* loop, int timerId, void* self);
    void workerRun(zsock_t* pipe);
    void reschedule();
    void armTimer(std::chrono::milliseconds delay);
    void post(const char* command);
    Poco::DateTime now() const;
    // Writes the task; a failure is logged and the change lives on in memory.
    void store(const TaskConfig& task);
    bool runTask(TaskConfig& task);
    bool runScanTask(int32_t id, const ServiceAPI::MsgScanConfig& options);
    std::optional<std::string> key() const;

    Collaborators _collaborators;
    std::unique_ptr<TaskStore> _store;
    std::map<int32_t, TaskConfig> _tasks;
    mutable std::recursive_mutex _taskMutex;
    // Monthly tasks whose day never comes, already warned about.
    std::set<int32_t> _warnedInvalidDay;

    zactor_t* _actor = nullptr;
    // The actor's pipe takes one sender at a time.
    std::mutex _postMutex;
    std::atomic<bool> _running{false};
    zloop_t* _loop = nullptr;
    int _timerId = -1;
    std::chrono::steady_clock::time_point _initTime;
    std::chrono::milliseconds _startupDelay{0};
    bool _initialized = false;
};

} // namespace Tivor
