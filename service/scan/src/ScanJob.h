#pragma once

#include "ScanErrorLog.h"
#include "Tivor/Sample/QIVTechConfig.h"
#include "Tivor/Scan/ScanManager.h"

#include <Poco/Timestamp.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace Tivor {

// One on-demand scan: a scan thread that submits every file to the engine technology and a
// counter thread that counts the same walk for the progress total.
class ScanManager::ScanJob {
public:
    ScanJob(ScanManager* manager, const ScanConfig& config, int32_t scanId, const std::string& client, int32_t taskId);
    // Ends and joins both threads.
    ~ScanJob();
    ScanJob(const ScanJob&) = delete;
    ScanJob& operator=(const ScanJob&) = delete;

    bool start();
    // Forwarded only while the job runs or is paused.
    void _sendWorkerCommand(const std::string& command);
    void addListener(const std::string& client);
    void removeListener(const std::string& client);

    zactor_t* scanActor() const { return _scanActor; }
    int32_t state() const { return _state.load(); }
    int32_t taskId() const { return _taskId; }
    ScanConfig config() const;
    void setPendingShutdown(bool value) { _pendingShutdown.store(value); }

    // The engine configuration a file of this scan is analysed with.
    QIVTechConfig _getQIVTechConfig() const;

private:
    static void scanMain(zsock_t* pipe, void* self);
    static void countMain(zsock_t* pipe, void* self);
    void _scan(zsock_t* pipe);
    void _count(zsock_t* pipe);
    void _onFileFound(const void* sender, const std::string& path);
    void _onFileCounted(const void* sender, const std::string& path);
    void _handleScanCommand();
    void _scanFile(const std::string& path);
    void _updateProgress(int32_t value);
    void _sendProgressEvent(int32_t progress, int32_t total);
    void _notifyState(int32_t state);
    void _notifyScanEvent(const std::string& word);
    // Why a walk that ended by itself analysed nothing; empty when it did its work.
    std::string _unfinishedReason(const std::vector<std::string>& rootFailures) const;
    std::set<std::string> listeners() const;

    ScanManager* _manager;
    const ScanConfig _config;
    int32_t _scanId;
    int32_t _taskId;
    mutable std::mutex _listenersMutex;
    std::set<std::string> _listeners;
    zactor_t* _scanActor = nullptr;
    zactor_t* _counterActor = nullptr;
    zsock_t* _scanPipe = nullptr;
    zpoller_t* _commandPoller = nullptr;
    std::atomic<int32_t> _counted{0};
    std::atomic<int32_t> _total{300000};
    std::atomic<int32_t> _scanned{0};
    std::atomic<int32_t> _state{SCAN_STATE_NOT_STARTED};
    std::atomic<bool> _counting{true};
    std::atomic<bool> _pendingShutdown;
    int32_t _lastProgress = 0;
    int32_t _lastTotal = 0;
    Poco::Timestamp _lastProgressTime;
    std::atomic<int32_t> _treats{0};
    // Files the engine gave a result for, and those it gave none for (excluded ones aside).
    std::atomic<int32_t> _analysed{0};
    std::atomic<int32_t> _notAnalysed{0};
    // Said in the scan's closing event, when there is something to say.
    std::string _status;
    ScanErrorLog _errors;
};

} // namespace Tivor
