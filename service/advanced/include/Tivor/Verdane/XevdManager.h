#pragma once

#include "Tivor/AutoDiag/ModuleStatus.h"

#include <Poco/Semaphore.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Tivor {

class AutoDiagnostics;

namespace Verdane {
class VdTaskProcessor;
}

// Keeps the advanced-security engine daemon running while supervision is wanted: launches
// it, relaunches it when it ends, gives up after repeated failed launches, stops it with its
// own stop command, and starts and stops the task processor together with it.
class XevdManager {
public:
    static constexpr const char* ModuleName = "XEVDModule";
    static constexpr int Failed = -20;

    // executable: <app>/xev/EngineXEVDaemon; xevFolder: <data>/xev/ with its "/", where the
    // daemon's ini is and what it gets as its data folder. processor may be null.
    // updateTrustedPids renews the list of processes the interception trusts.
    XevdManager(AutoDiagnostics& diagnostics, Verdane::VdTaskProcessor* processor,
                std::function<void()> updateTrustedPids, std::string executable, std::string xevFolder,
                std::chrono::milliseconds startupCheck = std::chrono::seconds(5),
                std::chrono::milliseconds stopGrace = std::chrono::seconds(5));
    ~XevdManager();
    XevdManager(const XevdManager&) = delete;
    XevdManager& operator=(const XevdManager&) = delete;

    // The installation's daemon and the data folder's ini.
    static std::string defaultExecutable();
    static std::string defaultXevFolder();

    void start();
    // Does nothing when never started.
    void stop();
    void restart();

    bool getStatus(ModuleStatus& status);
    bool isDaemonRunning();

    // What waitForPID gives under WNOHANG for a child that has not ended.
    static constexpr int StillRunning = -0x7fffffff;
    static int waitForPID(int pid, int options);
    static bool isProcessRunning(int pid);

private:
    void watchDogWorker();
    int monitorProcess(int pid);
    int startXEVDaemon();
    int stopXEVDaemon();
    void updateTrustedPids();
    void postModuleStatus(bool working, const std::string& message);
    void signalWatchdog();
    void startProcessor();
    void stopProcessor();

    AutoDiagnostics& _diagnostics;
    Verdane::VdTaskProcessor* const _processor;
    const std::function<void()> _updateTrustedPids;
    const std::chrono::milliseconds _startupCheck;
    const std::chrono::milliseconds _stopGrace;
    Poco::Semaphore _semaphore{0, 1};
    std::thread _watchdog;
    std::mutex _mutex;
    std::atomic<bool> _running{false};
    const std::string _configuration;
    const std::string _executable;
    const std::string _xevFolder;
    int _pid = -1;
    // The launched daemon until the watchdog has collected it; only then may its id be
    // another process's.
    std::atomic<int> _unreaped{-1};
};

} // namespace Tivor
