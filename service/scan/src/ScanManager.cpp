/*
 * Runs scan jobs from one manager thread, a CZMQ actor that other threads reach through short
 * messages. startScan stores a job under a fresh id and queues START; pause, resume and cancel
 * queue more commands on the same socket, so they arrive in the order sent. The manager thread
 * polls that socket together with the actor of each started job, and deletes a job once it reports
 * OVER. _mutex guards the job map and the sending side of the socket. Scans need initialize first,
 * and terminate cancels the jobs and waits for the last one to go.
 */
#include "Tivor/Scan/ScanManager.h"

#include "ScanJob.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include <czmq.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <pthread.h>

namespace Tivor {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("scan"));
}

} // namespace

ScanManager::ScanManager(Collaborators collaborators) : _collaborators(std::move(collaborators)) {}

ScanManager::~ScanManager()
{
    // Blocks until the running scans have wound down; without a manager thread it returns at once.
    terminate();
}

bool ScanManager::initialize()
{
    // zactor_new returns only after run has signalled, so _running already tells whether the
    // poller was created. A second call while the actor exists changes nothing and returns true.
    const std::lock_guard lock(_mutex);
    if (_managerActor != nullptr) {
        return true;
    }
    _terminating = false;
    _managerActor = zactor_new(&ScanManager::managerMain, this);
    if (_managerActor == nullptr || !_running.load()) {
        LOG4CPLUS_ERROR(logger(), "Failed to initialize CZMQ _managerActor");
        zactor_destroy(&_managerActor);
        return false;
    }
    return true;
}

void ScanManager::terminate()
{
    zactor_t* actor = nullptr;
    {
        const std::lock_guard lock(_mutex);
        if (_managerActor == nullptr) {
            return;
        }
        LOG4CPLUS_INFO(logger(), "Destroying Scan manager");
        actor = _managerActor;
    }
    // Not under the lock: the manager thread takes it while it winds the jobs down.
    zactor_destroy(&actor);
    // Cleared only after the manager thread has ended, so a later initialize starts a new one. The
    // normal wind-down has already set _running to false; storing it again covers a loop that left
    // through its break.
    const std::lock_guard lock(_mutex);
    _managerActor = nullptr;
    _running.store(false);
}

void ScanManager::setTaskNames(std::function<std::string(int32_t taskId)> taskName)
{
    const std::lock_guard lock(_mutex);
    _collaborators.taskName = std::move(taskName);
}

void ScanManager::setActionDecisionManager(ActionDecisionManager* decisionManager)
{
    // Held as a plain pointer and not deleted here, so the object must outlive its use. The atomic
    // store keeps readers from having to take _mutex.
    _decisionManager.store(decisionManager);
}

ActionDecisionManager* ScanManager::getActionDecisionManager() const
{
    return _decisionManager.load();
}

void ScanManager::setTechEngine(TechEngine* techEngine)
{
    _techEngine.store(techEngine);
}

TechEngine* ScanManager::getTechEngine() const
{
    return _techEngine.load();
}

int32_t ScanManager::startScan(const ScanConfig& config, const std::string& client, int32_t taskId)
{
    const std::lock_guard lock(_mutex);
    if (!_running.load() || _managerActor == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Scan is not started - manager is not running");
        return 0;
    }
    // The checks come before the id is drawn, so a refused start uses none up. A missing
    // nextScanId or an id of 0 or less is refused, which leaves 0 free to mean failure.
    const int32_t id = _collaborators.nextScanId ? _collaborators.nextScanId() : 0;
    if (id <= 0) {
        LOG4CPLUS_ERROR(logger(), "Scan is not started - no scan id");
        return 0;
    }
    // The job must be in the map before START is sent, since the manager thread looks it up by id
    // and drops commands for ids it cannot find.
    _jobs[id] = std::make_unique<ScanJob>(this, config, id, client, taskId);
    config.print();
    zsock_send(_managerActor, "sis", "CMD", id, "START");
    return id;
}

bool ScanManager::sendScanJobCommand(int32_t scanId, const std::string& command)
{
    // Callers on many threads share the one socket to the manager thread.
    const std::lock_guard lock(_mutex);
    if (!_running.load() || _managerActor == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Scan job command is not sent - manager is not running");
        return false;
    }
    zsock_send(_managerActor, "sis", "CMD", scanId, command.c_str());
    // True means the command was queued, not that the scan exists: an unknown id is only noticed,
    // and logged, on the manager thread.
    return true;
}

bool ScanManager::pauseScan(int32_t scanId)
{
    return sendScanJobCommand(scanId, "PAUSE");
}

bool ScanManager::resumeScan(int32_t scanId)
{
    return sendScanJobCommand(scanId, "RESUME");
}

bool ScanManager::cancelScan(int32_t scanId)
{
    return sendScanJobCommand(scanId, "CANCEL");
}

bool ScanManager::updateScanConfig(int32_t scanId, const ScanConfig& config)
{
    const std::lock_guard lock(_mutex);
    const auto found = _jobs.find(scanId);
    if (found == _jobs.end()) {
        return false;
    }
    LOG4CPLUS_INFO(logger(), "Update scan config: pendingShutdown = " << (config.getPendingShutdown() ? 1 : 0));
    // Only the pending shutdown flag is taken over; paths and options of a running scan stay as
    // they were at its start.
    found->second->setPendingShutdown(config.getPendingShutdown());
    return true;
}

bool ScanManager::attachToScan(int32_t scanId, const std::string& client)
{
    const std::lock_guard lock(_mutex);
    const auto found = _jobs.find(scanId);
    if (found == _jobs.end()) {
        return false;
    }
    LOG4CPLUS_INFO(logger(), "Attach listener " << client << " to scan: " << scanId);
    found->second->addListener(client);
    return true;
}

bool ScanManager::detachFromScan(int32_t scanId, const std::string& client)
{
    const std::lock_guard lock(_mutex);
    const auto found = _jobs.find(scanId);
    if (found == _jobs.end()) {
        return false;
    }
    LOG4CPLUS_INFO(logger(), "Detach listener " << client << " from scan: " << scanId);
    found->second->removeListener(client);
    return true;
}

int32_t ScanManager::getScanState(int32_t scanId) const
{
    const std::lock_guard lock(_mutex);
    const auto found = _jobs.find(scanId);
    // A finished job leaves the map, so its id gives the same answer as one that was never used.
    return found == _jobs.end() ? SCAN_STATE_NOT_STARTED : found->second->state();
}

std::vector<int32_t> ScanManager::getScanList() const
{
    const std::lock_guard lock(_mutex);
    std::vector<int32_t> ids;
    for (const auto& [id, job] : _jobs) {
        ids.push_back(id);
    }
    return ids;
}

bool ScanManager::getScanConfig(int32_t scanId, ScanConfig& config) const
{
    const std::lock_guard lock(_mutex);
    const auto found = _jobs.find(scanId);
    if (found == _jobs.end()) {
        return false;
    }
    config = found->second->config();
    return true;
}

int32_t ScanManager::getScanTaskId(int32_t scanId) const
{
    const std::lock_guard lock(_mutex);
    const auto found = _jobs.find(scanId);
    return found == _jobs.end() ? -1 : found->second->taskId();
}

bool ScanManager::hasActiveScan() const
{
    const std::lock_guard lock(_mutex);
    for (const auto& [id, job] : _jobs) {
        const int32_t state = job->state();
        // A job that is in the map but has not begun, or has ended and awaits removal, does not
        // count as active.
        if (state == SCAN_STATE_RUNNING || state == SCAN_STATE_PAUSED) {
            return true;
        }
    }
    return false;
}

void ScanManager::managerMain(zsock_t* pipe, void* self)
{
    static_cast<ScanManager*>(self)->run(pipe);
}

void ScanManager::run(zsock_t* pipe)
{
    const auto log = logger();
    ::pthread_setname_np(::pthread_self(), "ScanManager");
    LOG4CPLUS_INFO(log, "Started scan manager monitoring");
    _poller = zpoller_new(pipe, nullptr);
    if (_poller == nullptr) {
        LOG4CPLUS_ERROR(log, "Failed to create scan manager poller");
        // The signal is sent on failure too, because zactor_new waits for it; initialize then sees
        // _running still false and reports the error.
        zsock_signal(pipe, 0);
        return;
    }
    // Must precede the signal, as initialize reads _running as soon as zactor_new returns.
    _running.store(true);
    zsock_signal(pipe, 0);
    while (_running.load()) {
        void* which = zpoller_wait(_poller, -1);
        if (which == nullptr) {
            LOG4CPLUS_INFO(log, "poller got unexpected termination event");
            break;
        }
        zmsg_t* message = zmsg_recv(which);
        char* first = message != nullptr ? zmsg_popstr(message) : nullptr;
        if (first == nullptr) {
            LOG4CPLUS_WARN(log, "preCmd bad value");
        } else if (std::string(first) == "$TERM") {
            LOG4CPLUS_INFO(log, "Terminating scan manager");
            // The loop does not stop here while jobs remain. Each is told to cancel, and
            // handleJobCommand ends the loop when the last one reports OVER; with no jobs nobody
            // would send that, so the loop is ended at once.
            const std::lock_guard lock(_mutex);
            for (auto& [id, job] : _jobs) {
                job->_sendWorkerCommand("CANCEL");
            }
            _terminating = true;
            if (_jobs.empty()) {
                _running.store(false);
            }
        } else {
            char* idText = zmsg_popstr(message);
            char* command = zmsg_popstr(message);
            if (idText == nullptr) {
                LOG4CPLUS_WARN(log, "Failed to read message over scan manager command socket");
            } else if (command == nullptr) {
                LOG4CPLUS_WARN(log, "Bad command from socket");
            } else {
                // The "i" in the zsock_send picture travels as decimal text, so the id is parsed
                // back from a string.
                const int32_t id = static_cast<int32_t>(std::strtol(idText, nullptr, 10));
                LOG4CPLUS_DEBUG(log, "Handling scan #" << id << ", command " << command);
                ScanJob* job = nullptr;
                {
                    // Released before the command is handled: "START" posts an event whose
                    // task name comes from the scheduler, whose thread may hold its own lock
                    // while it waits for this one in startScan.
                    const std::lock_guard lock(_mutex);
                    const auto found = _jobs.find(id);
                    // The bare pointer stays valid after the lock is released because jobs are
                    // erased only on this thread, in handleJobCommand.
                    job = found == _jobs.end() ? nullptr : found->second.get();
                }
                if (job == nullptr) {
                    LOG4CPLUS_WARN(log, "Failed to find scan #" << id);
                } else {
                    // Both sources use the same frames, so the socket a message came from decides
                    // whether it is a request to a job or a report from one.
                    if (which == pipe) {
                        handleManagerCommand(job, command);
                    } else {
                        handleJobCommand(job, command);
                    }
                    LOG4CPLUS_INFO(log, "Command " << command << " for scan #" << id << " handled.");
                }
            }
            zstr_free(&idText);
            zstr_free(&command);
        }
        zstr_free(&first);
        zmsg_destroy(&message);
    }
    zpoller_destroy(&_poller);
    LOG4CPLUS_INFO(log, "Ended scan manager monitoring");
}

void ScanManager::handleManagerCommand(ScanJob* job, const std::string& command)
{
    if (command == "START") {
        if (job->start()) {
            // Without this the job's OVER would never wake run, and the job would stay in the map.
            zpoller_add(_poller, job->scanActor());
        } else {
            LOG4CPLUS_ERROR(logger(), "Failed to create zactor for scan job");
            // A job that failed to start has no thread to report OVER, so it is removed as if it
            // had.
            handleJobCommand(job, "OVER");
        }
    } else if (command == "PAUSE" || command == "RESUME" || command == "CANCEL") {
        job->_sendWorkerCommand(command);
    } else {
        LOG4CPLUS_WARN(logger(), "Unrecognized scan manager command: " << command);
    }
}

void ScanManager::handleJobCommand(ScanJob* job, const std::string& command)
{
    if (command != "OVER") {
        return;
    }
    std::unique_ptr<ScanJob> owned;
    size_t remaining = 0;
    {
        const std::lock_guard lock(_mutex);
        if (job->scanActor() != nullptr) {
            // The poller must forget the actor before the job destroys it. The actor is null when
            // the start failed and nothing was added.
            zpoller_remove(_poller, job->scanActor());
        }
        for (auto it = _jobs.begin(); it != _jobs.end(); ++it) {
            if (it->second.get() == job) {
                // Moving the job out under the lock hides it from queries before its destruction
                // begins, so no other thread can find a half-destroyed job. From the reset on, the
                // job pointer is dangling.
                owned = std::move(it->second);
                _jobs.erase(it);
                break;
            }
        }
        remaining = _jobs.size();
    }
    // Joins both threads; the counting walk may still be running, and queries must not wait for it.
    owned.reset();
    LOG4CPLUS_INFO(logger(), "Job deleted, jobs remaining: " << remaining);
    const std::lock_guard lock(_mutex);
    if (_terminating && _jobs.empty()) {
        LOG4CPLUS_INFO(logger(), "Last job gone, _running = false");
        _running.store(false);
    }
}

} // namespace Tivor
