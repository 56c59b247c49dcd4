#pragma once

#include "Tivor/VPNWorker/VPNCollaborators.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Tivor::VPN {

// Runs the VPN daemon as a child of the service, relaunches it when it ends and gives up
// after repeated failures. A monitor thread of its own waits for the daemon; it is the only
// one that collects it, so a pid is never signalled after it was freed.
class VPNWatchdog : public DaemonSupervisor {
public:
    struct Settings {
        // The daemon's program, by absolute path.
        std::string program;
        // The folder of the daemon's message port, for the terminate request.
        std::string runDir;
        // Publishes the trusted pid list again; called after every start and stop.
        std::function<void()> updateTrustedPidList;
        // How long a daemon has to end after the terminate request before it is killed.
        std::chrono::milliseconds stopGrace = std::chrono::seconds(1);
        // The channel of the terminate request; nullptr: the daemon's message port in runDir.
        DaemonChannel* channel = nullptr;
    };

    explicit VPNWatchdog(Settings settings);
    // Stops the daemon and the monitor thread.
    ~VPNWatchdog() override;
    VPNWatchdog(const VPNWatchdog&) = delete;
    VPNWatchdog& operator=(const VPNWatchdog&) = delete;

    void start() override;
    void stop() override;
    void restart() override;
    bool isRunning() override;

private:
    void watchDogWorker();
    int monitorProcess(int pid);
    // The daemon's pid, or -1 when it could not be launched or ended at once.
    int startTunneld();
    // 1 when a running daemon was stopped, -1 when none was running.
    int stopTunneld();
    void wake();
    // Blocks the monitor thread until the next wake.
    void waitForWake();
    static bool isRunningSafe(int pid);

    Settings _settings;
    std::unique_ptr<DaemonChannel> _ownChannel;
    DaemonChannel* _channel;

    std::mutex _mutex;
    int _pid = -1;
    // The launched child that nobody has collected yet; the monitor thread collects it.
    std::atomic<int> _unreaped {-1};
    std::atomic<bool> _running {false};
    std::thread _monitor;
    std::mutex _wakeMutex;
    std::condition_variable _wakeCondition;
    bool _woken = false;
    // Exits with the daemon's own start failure status; never reset.
    unsigned _configurationFailures = 0;
};

} // namespace Tivor::VPN
