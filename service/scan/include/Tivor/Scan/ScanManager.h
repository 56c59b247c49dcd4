#pragma once

#include "Tivor/Scan/ScanConfig.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _zactor_t zactor_t;
typedef struct _zpoller_t zpoller_t;
typedef struct _zsock_t zsock_t;

namespace Tivor {

namespace Configuration {
class IConfigurationManager;
}

class ActionDecisionManager;
class TechEngine;

// The process-wide owner of the on-demand scans: hands out scan ids, creates the jobs, forwards
// their commands and answers queries about them. Every job's life runs on one actor thread,
// "ScanManager"; other threads only post commands to it.
class ScanManager {
public:
    enum SCAN_STATE : int32_t {
        SCAN_STATE_NOT_STARTED = 0,
        SCAN_STATE_RUNNING = 1,
        SCAN_STATE_PAUSED = 2,
        SCAN_STATE_FINISHED = 3,
        SCAN_STATE_CANCELED = 4,
    };

    // What the manager asks of the rest of the service; instance() is the service's
    // one, which the service's composition root builds with the process's own.
    struct Collaborators {
        // The next scan id (the report database's scan counter).
        std::function<int32_t()> nextScanId;
        // Reads the on-demand profile's cloud-query switch.
        Configuration::IConfigurationManager* configuration = nullptr;
        // The name of a scheduled task; empty when the scheduler no longer has it.
        std::function<std::string(int32_t taskId)> taskName;
        // Asks the computer to shut down after a scan that ended normally.
        std::function<void()> requestShutdown;
    };

    class ScanJob;

    static ScanManager& instance();

    explicit ScanManager(Collaborators collaborators);
    ~ScanManager();
    ScanManager(const ScanManager&) = delete;
    ScanManager& operator=(const ScanManager&) = delete;

    bool initialize();
    // Cancels every job and returns once all of them are gone.
    void terminate();
    // The names of scheduled tasks, from the scheduler above; set before initialize, as the jobs
    // read it without a lock.
    void setTaskNames(std::function<std::string(int32_t taskId)> taskName);
    void setActionDecisionManager(ActionDecisionManager* decisionManager);
    // The decision manager given at start-up; null before that.
    ActionDecisionManager* getActionDecisionManager() const;
    void setTechEngine(TechEngine* techEngine);
    TechEngine* getTechEngine() const;

    // The new scan's id; 0 when the manager is not running.
    int32_t startScan(const ScanConfig& config, const std::string& client, int32_t taskId);
    // True when the command was posted, also for an id that has no job.
    bool sendScanJobCommand(int32_t scanId, const std::string& command);
    bool pauseScan(int32_t scanId);
    bool resumeScan(int32_t scanId);
    bool cancelScan(int32_t scanId);
    // Takes only the shut-down request over into the running job.
    bool updateScanConfig(int32_t scanId, const ScanConfig& config);
    bool attachToScan(int32_t scanId, const std::string& client);
    bool detachFromScan(int32_t scanId, const std::string& client);
    int32_t getScanState(int32_t scanId) const;
    std::vector<int32_t> getScanList() const;
    bool getScanConfig(int32_t scanId, ScanConfig& config) const;
    int32_t getScanTaskId(int32_t scanId) const;
    // True when a scan job is running or paused.
    bool hasActiveScan() const;

    const Collaborators& collaborators() const { return _collaborators; }

private:
    static void managerMain(zsock_t* pipe, void* self);
    void run(zsock_t* pipe);
    void handleManagerCommand(ScanJob* job, const std::string& command);
    void handleJobCommand(ScanJob* job, const std::string& command);

    Collaborators _collaborators;
    std::map<int32_t, std::unique_ptr<ScanJob>> _jobs;
    zactor_t* _managerActor = nullptr;
    zpoller_t* _poller = nullptr;
    mutable std::recursive_mutex _mutex;
    std::atomic<bool> _running{false};
    bool _terminating = false;
    std::atomic<ActionDecisionManager*> _decisionManager{nullptr};
    std::atomic<TechEngine*> _techEngine{nullptr};
};

} // namespace Tivor
