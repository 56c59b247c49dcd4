#pragma once

#include <Poco/Semaphore.h>
#include <Poco/SingletonHolder.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace Tivor {

class AbstractChildsWatcher;
class AutoDiagnostics;

namespace Intercept {
class InputHold;
} // namespace Intercept

namespace QIVAPI {
class QIVPool;
}

// Supervisor of the engine daemon: launches it as a direct child, checks that the engine
// client pool can be built against it, restarts it when it exits, gives up after a burst
// of failed launches, and stops it at shut-down. While no engine answers, the file and
// process input is held paused, so nothing waits on an analysis nobody can make.
class QivdManager {
public:
    // The service's supervisor of its installation's daemon; the service's composition root
    // builds it.
    static QivdManager& instance();

    // executable: the daemon; configuration: its ini. startupCheck is how long a fresh
    // daemon gets to answer (it is used as soon as it does), stopGrace how long it gets to end
    // before it is killed. standardError: the file the daemon's standard error is added to
    // (crash and sanitizer reports); none sends it nowhere.
    QivdManager(QIVAPI::QIVPool& pool, AutoDiagnostics& diagnostics, AbstractChildsWatcher& watcher,
                std::string executable, std::string configuration,
                std::chrono::milliseconds startupCheck = std::chrono::seconds(2),
                std::chrono::milliseconds stopGrace = std::chrono::seconds(5), std::string standardError = {});
    ~QivdManager();
    QivdManager(const QivdManager&) = delete;
    QivdManager& operator=(const QivdManager&) = delete;

    // The input may be null; a present one is paused at once. It is the file and process input,
    // seen only as what can be held back, since that input sits above this supervisor.
    void setFileProcessInput(Intercept::InputHold* input);
    void setInputHold(Intercept::InputHold* input);
    void start();
    void stop();

    // waitpid on that pid alone: the exit code, the negated signal for a killed child, 0 for
    // a stopped one or (with WNOHANG) one still running, -1 when it is no child of ours.
    static int waitForPID(int pid, int options);

private:
    friend class QivdManagerPeer;

    int startQIVDaemon();
    // Until the child answers the engine socket or ends, at most startupCheck: its exit
    // status when it ended (reaped tells whether this call collected it), else 0.
    int waitUntilServing(int child, bool& reaped);
    int stopQIVDaemon();
    void watchDogWorker();
    int monitorProcess(int pid);
    static bool isRunningSafe(int pid);
    void updateTrustedPidList();
    void postModuleStatus(bool ok, const std::string& message);
    // Runs the daemon's "--stop" command line and waits for it.
    bool requestStopCommand();
    // Kills a daemon that outlived its grace and has not been reaped.
    void killDaemon(int pid);
    void signalWatchdog();
    void pauseInput();
    void resumeInput();

    QIVAPI::QIVPool& _pool;
    AutoDiagnostics& _diagnostics;
    AbstractChildsWatcher& _watcher;
    const std::chrono::milliseconds _startupCheck;
    const std::chrono::milliseconds _stopGrace;

    Poco::Semaphore _semaphore{0, 1};
    std::thread _watchdog;
    std::mutex _mutex;
    std::atomic<bool> _running{false};
    const std::string _configuration;
    const std::string _executable;
    const std::string _standardError;
    int _pid = -1;
    // The launched daemon that nobody has reaped yet, -1 when none: the watchdog reaps it even
    // when stop came before it could watch it, and a reaped pid, which may already belong to
    // another process, is never killed.
    std::atomic<int> _unreaped{-1};
    std::atomic<Intercept::InputHold*> _input{nullptr};
};

} // namespace Tivor
