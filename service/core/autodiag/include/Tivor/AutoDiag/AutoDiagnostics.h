#pragma once

#include "Tivor/Platform/AbstractCatchEvent.h"
#include "Tivor/AutoDiag/ModuleStatus.h"
#include "Tivor/Util/SystemInfo.h"

#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _zactor_t zactor_t;
typedef struct _zsock_t zsock_t;
typedef struct _zloop_t zloop_t;

namespace Tivor {

class Logger;

namespace Configuration {
class ConfigurationManager;
}
class NtfScanStateChanged;

// The service's self-watch: the registry of protection modules and their statuses, the
// notifications the clients need on a few configuration changes, and the "AutoDiagnostic"
// actor that polls connectivity, watches network changes and volumes and carries out an idle
// shut-down.
class AutoDiagnostics {
public:
    enum CONNECTION_STATUS : int32_t {
        CONNECTED = 1,
        OFFLINE = 2,
        UNKNOWN = 3,
    };

    static constexpr uint32_t MinimalPollInterval = 3000;
    static constexpr uint32_t DefaultPollInterval = 120000;
    static constexpr uint32_t MaximalPollInterval = 3600000;
    static constexpr uint32_t ReadyDelay = 65000;
    // The longest delay a timer takes.
    static constexpr uint64_t TimerMaximum = 0x7FFFFFFF;
    static constexpr const char* ConnectivityUrl = "http://connectivity.halvex.com/";

    // What the connection timer does next after a check or a trigger.
    struct PollStep {
        uint32_t interval;  // the new poll interval
        bool rearm;         // end the current timer and start one after `interval`
        bool repeating;     // the new timer repeats (the hourly interval)
        std::string log;    // the DEBUG line, empty when the interval did not change
    };
    // Longer intervals while offline (3 s, 120 s, then doubling up to an hour, which then
    // repeats); any trigger brings the next check 3 s later.
    static PollStep nextPolling(uint32_t previous, bool increase);

    // The service's one object, built by its composition root.
    static AutoDiagnostics& instance();

    // The logger gives the module levels the clients are told of when "logger.level" changes.
    AutoDiagnostics(Configuration::ConfigurationManager& configuration, const Logger& logger);
    ~AutoDiagnostics();
    AutoDiagnostics(const AutoDiagnostics&) = delete;
    AutoDiagnostics& operator=(const AutoDiagnostics&) = delete;

    Poco::BasicEvent<CONNECTION_STATUS> connectionStatusChanged;
    Poco::BasicEvent<const FS_EventResult> filesystemChanged;

    void start();
    void stop();
    bool isRunning() const;

    // Module status.
    void registerModule(const std::string& name, StatusCallback_t* record);
    bool getModuleStatus(const std::string& name, ModuleStatus& status);
    void getModulesStatus(std::map<std::string, ModuleStatus>& statuses);
    void postStatusEvent(const std::string& name, const ModuleStatus& status);

    // Commands to the actor; dropped while it is not running.
    void startOfflineMode();
    void requestShutdown();
    void cancelShutdown();
    void forceShutdown();
    void onScanNotification(NtfScanStateChanged* notification);

    CONNECTION_STATUS getConnectionStatus() const;
    bool isConnected() const;

    // Diagnostic operations of the service API.
    void restartService();
    int loadKernelModule();
    bool checkFullDiskAccess();
    void onChildsChanged(const std::vector<int>& pids);
    void getPIDsList(std::vector<int>& pids);

    // Whether a scan is running or paused, asked before an idle shut-down; the service's
    // wiring sets it. Without one, no scan holds a shut-down back.
    void setActiveScanCheck(std::function<bool()> hasActiveScan);

    // Where the connectivity test looks instead of the built-in endpoint (the service's wiring
    // aims it at the cloud the engine asks); set before start, read by the actor alone.
    void setConnectivityUrl(std::string url);

    // Configuration reactions (the configuration manager's configChanged).
    void onConfigChanged(const void* sender, const std::string& key);

    // Runs on the actor's thread (public for the reactor's handlers and for tests).
    CONNECTION_STATUS tryConnection(const std::string& url);
    void checkConnection();
    void updateConnectionStatus(CONNECTION_STATUS status, const Util::SystemInfo::stringListPair& interfaces);
    int resetConnectionTimer(bool increase);
    bool isServiceIdle();

private:
    friend class AutoDiagnosticsPeer;

    std::vector<std::string> shutdownCommand() const;
    static void workerRun(zsock_t* pipe, void* self);
    static int onManagerCmd(zloop_t* loop, zsock_t* reader, void* self);
    static int onConnectionTimer(zloop_t* loop, int timerId, void* self);
    static int onNetworkEvent(zloop_t* loop, zmq_pollitem_t* item, void* self);
    static int onFilesystemEvent(zloop_t* loop, zmq_pollitem_t* item, void* self);
    static int onIdleTimer(zloop_t* loop, int timerId, void* self);
    static int onReadyTimer(zloop_t* loop, int timerId, void* self);

    void sendCommand(const char* command);
    int dispatch(const std::string& command);
    void onShutdownRequested();
    void startIdleTimer();
    void cancelIdleTimer();
    void onShutdownExpected();
    void onShutdownCanceled();
    void shutdown();
    void offlineMode();

    void postLoggerModulesState();
    void onProductKeyChanged(const std::string& key);
    void postEnabledEvent(const std::string& name, const std::string& key);

    Configuration::ConfigurationManager& _configuration;
    const Logger& _logger;
    std::map<std::string, std::function<void(AutoDiagnostics&)>> _handlers;
    mutable Poco::Mutex _mutex;
    uint32_t _pollInterval = MinimalPollInterval;
    std::atomic<bool> _running{false};
    std::atomic<int32_t> _connectionStatus{UNKNOWN};
    Util::SystemInfo::stringListPair _lastInterfaces;
    int _shutdownState = 0;
    zactor_t* _actor = nullptr;
    zsock_t* _pipe = nullptr;
    zloop_t* _loop = nullptr;
    std::atomic<std::thread::id> _actorThread{};
    int _connectionTimer = -1;
    int _readyTimer = -1;
    int _idleTimer = -1;
    std::map<std::string, std::unique_ptr<StatusCallback_t>> _modules;
    std::vector<int> _pids;
    std::unique_ptr<AbstractCatchEvent> _volumeWatcher;
    std::unique_ptr<AbstractCatchEvent> _networkWatcher;

    // Guards the two commands apart from _mutex: the actor reads them while stop() may hold
    // _mutex waiting for the actor to end.
    mutable std::mutex _commandMutex;
    std::vector<std::string> _shutdownCommand{"/sbin/shutdown", "-h", "now"};
    // Starts the kernel daemon (set in the constructor: the installation folder is known then).
    std::vector<std::string> _kernelModuleCommand;
    uint32_t _readyDelay = ReadyDelay;
    std::string _connectivityUrl = ConnectivityUrl;
    uint32_t _timerDivisor = 1;
    std::function<bool()> _hasActiveScan;
};

// Writes "etc/hx_service.info" of the data folder: the product version and build version.
// The argument-less form reads the process's configuration and is defined by the service's
// roof, which knows which configuration that is.
void updateInfoBackupFile();
void updateInfoBackupFile(Configuration::ConfigurationManager& configuration);

} // namespace Tivor
