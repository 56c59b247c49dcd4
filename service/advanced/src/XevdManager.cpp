/*
 * Keeps one external daemon process running: launches it, waits for its end on a watchdog thread,
 * relaunches it and gives up after repeated failures. The caller's thread makes the first launch
 * in start(); a semaphore then hands over to the watchdog, which reads the pid, blocks in
 * monitorProcess() and starts the daemon again as long as _running is set. _mutex guards _pid and
 * is held for a whole launch or stop, so these never overlap. _unreaped is also changed outside
 * that lock and tells a stop whether the pid still belongs to the child. The task processor is
 * started and stopped along with the daemon.
 */
#include "Tivor/Verdane/XevdManager.h"

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/Process/ProcessRunner.h"
#include "Tivor/Process/Daemon.h"
#include "Tivor/Verdane/VdTaskProcessor.h"

#include <log4cplus/config.hxx>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <exception>
#include <sys/wait.h>
#include <unistd.h>

namespace Tivor {

namespace {

// Counts only the retries in the watchdog's loop. The launch that failed before it, in start() or
// monitorProcess(), comes on top, so a daemon that cannot run is launched 1 + 3 = 4 times.
constexpr int RetriesBeforeGivingUp = 3;
// The stop command only asks the daemon to end; one that hangs must not hold the supervisor
// lock for ever.
constexpr auto StopCommandLimit = std::chrono::seconds(30);

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("verdane");
    return instance;
}

} // namespace

// xevFolder must end with a slash, since the file name is appended directly: "/data/xev/" gives
// "/data/xev/xevengine-daemon.ini". Members are initialised in the order the class declares them,
// so _configuration has to be declared before _xevFolder, which moves the string away.
XevdManager::XevdManager(AutoDiagnostics& diagnostics, Verdane::VdTaskProcessor* processor,
                         std::function<void()> updateTrustedPids, std::string executable, std::string xevFolder,
                         std::chrono::milliseconds startupCheck, std::chrono::milliseconds stopGrace)
    : _diagnostics(diagnostics)
    , _processor(processor)
    , _updateTrustedPids(std::move(updateTrustedPids))
    , _startupCheck(startupCheck)
    , _stopGrace(stopGrace)
    , _configuration(xevFolder + "xevengine-daemon.ini")
    , _executable(std::move(executable))
    , _xevFolder(std::move(xevFolder))
{
    _diagnostics.registerModule(ModuleName, StatusCallback_t::make<XevdManager, &XevdManager::getStatus>(this));
}

XevdManager::~XevdManager()
{
    stop();
}

std::string XevdManager::defaultExecutable()
{
    return AppDataPath::GetGeneralAppPath().toString() + "xev/EngineXEVDaemon";
}

std::string XevdManager::defaultXevFolder()
{
    return AppDataPath::GetAppDataPath().toString() + "xev/";
}

void XevdManager::start()
{
    if (_running.exchange(true))
        return;
    // A watchdog that gave up has ended on its own; it only waits to be joined.
    if (_watchdog.joinable())
        _watchdog.join();
    // The thread first blocks on the semaphore. A successful launch signals it from
    // startXEVDaemon(); after a failed one the signal below wakes it with _pid at -1, which sends
    // it into the retries.
    _watchdog = std::thread(&XevdManager::watchDogWorker, this);
    if (startXEVDaemon() < 0)
        signalWatchdog();
}

void XevdManager::stop()
{
    // The flag falls before the daemon is stopped. A launch that holds the lock finishes first and
    // is then ended; one that takes the lock later sees the flag and launches nothing. The signal
    // frees a watchdog that waits without a daemon.
    if (_running.exchange(false)) {
        stopXEVDaemon();
        signalWatchdog();
    }
    if (_watchdog.joinable()) {
        _running = false;
        _watchdog.join();
    }
}

void XevdManager::restart()
{
    LOG4CPLUS_INFO(logger(), "Restarting XEVDaemon");
    // With a live daemon only the process is stopped: _running stays true, so the watchdog sees
    // the exit and launches the next one. Failed means there was none to stop, and start() takes
    // over.
    if (stopXEVDaemon() < 0)
        start();
}

void XevdManager::watchDogWorker()
{
    while (_running) {
        _semaphore.wait();
        int pid = -1;
        {
            std::lock_guard lock(_mutex);
            pid = _pid;
        }
        const int outcome = pid != -1 ? monitorProcess(pid) : -1;
        // After a relaunch in monitorProcess() the semaphore is already set, so the next wait
        // returns at once and the new pid is read.
        if (outcome >= 0 || !_running)
            continue;
        int attempts = 0;
        bool launched = false;
        while (!launched && attempts < RetriesBeforeGivingUp && _running) {
            ++attempts;
            launched = startXEVDaemon() >= 0;
        }
        if (!launched && _running) {
            _running = false;
            LOG4CPLUS_ERROR(logger(), "Stop trying to launch XEVDaemon (3 unsuccessful attempts)");
            postModuleStatus(false, "Failed to start XEV 3 times, XEV DISABLED");
        }
    }
    log4cplus::threadCleanup();
}

int XevdManager::monitorProcess(int pid)
{
    LOG4CPLUS_DEBUG(logger(), "Start waiting for XEVDaemon exit");
    const int code = waitForPID(pid, 0);
    int expected = pid;
    // Cleared before taking the lock, because stopXEVDaemon() holds it through its grace wait and
    // reads _unreaped afterwards; done under the lock, this would come too late to keep a reused
    // pid from being killed.
    _unreaped.compare_exchange_strong(expected, -1);
    {
        std::lock_guard lock(_mutex);
        _pid = -1;
    }
    LOG4CPLUS_DEBUG(logger(), "XEVDaemon exited with code = " << code);
    postModuleStatus(false, "XEVDaemon exited with code " + std::to_string(code));
    stopProcessor();
    if (!_running)
        return 0;
    LOG4CPLUS_DEBUG(logger(), "Trying to restart XEVDaemon");
    return startXEVDaemon();
}

int XevdManager::startXEVDaemon()
{
    std::lock_guard lock(_mutex);
    // A stop that came meanwhile has already looked for a daemon to end: none may follow it.
    if (!_running)
        return Failed;
    LOG4CPLUS_INFO(logger(), "Starting XEVDaemon at (" << _executable << ") -c (" << _configuration << ")");
    int child = -1;
    try {
        const auto environment = Process::withVariables(Process::currentEnvironment(), {{"APP_DATAPATH", _xevFolder}});
        child = Process::spawn(Process::daemonCommand({_executable, "--nodaemon", "-c", _configuration}, environment))
                    .release();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(logger(), "Failed to launch process");
        LOG4CPLUS_DEBUG(logger(), e.what());
        return Failed;
    }
    _unreaped = child;
    // The lock stays held during this wait, so stop() and isDaemonRunning() block until the check
    // is over.
    std::this_thread::sleep_for(_startupCheck);
    // Any end within the check, exit code 0 included, is a failed start: the daemon is gone.
    if (waitForPID(child, WNOHANG) != StillRunning) {
        _unreaped = -1;
        LOG4CPLUS_ERROR(logger(), "XEVDaemon crashed during startup");
        return Failed;
    }
    startProcessor();
    _pid = child;
    updateTrustedPids();
    signalWatchdog();
    LOG4CPLUS_INFO(logger(), "XEVDaemon started with PID " << child);
    postModuleStatus(true, "");
    return child;
}

// Returns Failed when no daemon runs, otherwise 1, even if the stop command failed or timed out:
// the kill after the grace time is the fallback.
int XevdManager::stopXEVDaemon()
{
    std::lock_guard lock(_mutex);
    const int pid = _pid;
    if (!isProcessRunning(pid)) {
        _pid = -1;
        return Failed;
    }
    stopProcessor();
    LOG4CPLUS_DEBUG(logger(), "Stopping XevdManager");
    const Process::Result result =
        Process::run(Process::daemonCommand({_executable, "-c", _configuration, "--stop"}, Process::currentEnvironment()),
                     Process::Clock::now() + StopCommandLimit);
    if (!result.startError.empty() || result.timedOut)
        LOG4CPLUS_ERROR(logger(), "XEVDaemon failed to shutdown");
    std::this_thread::sleep_for(_stopGrace);
    // Only the watchdog reaps the daemon; a pid it has collected may be another process's now.
    if (_unreaped == pid && Process::isRunningChild(pid)) {
        LOG4CPLUS_INFO(logger(), "Killing XEVDaemon by pid: " << pid);
        std::string error;
        if (!Process::killRunningChild(pid, error))
            LOG4CPLUS_ERROR(logger(), "Process::kill failed what(): " << error);
    }
    updateTrustedPids();
    LOG4CPLUS_TRACE(logger(), "XEVDaemon pid removed from trusted pid list");
    _pid = -1;
    LOG4CPLUS_INFO(logger(), "XEVDaemon stopped");
    return 1;
}

int XevdManager::waitForPID(int pid, int options)
{
    const Process::ChildWait outcome = Process::waitForChild(pid, options);
    const int result = outcome.running ? StillRunning : outcome.result;
    if (logger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
        char line[160];
        std::snprintf(line, sizeof line, "waitForPID(%d) options(%d) rc(%d) status(%d) result(%d)", pid, options,
                      static_cast<int>(outcome.rc), outcome.status, result);
        LOG4CPLUS_DEBUG(logger(), line);
    }
    return result;
}

bool XevdManager::isProcessRunning(int pid)
{
    return pid != -1 && Process::isRunning(pid);
}

bool XevdManager::isDaemonRunning()
{
    std::lock_guard lock(_mutex);
    return isProcessRunning(_pid);
}

// Asks for the live state, so a daemon stopped on purpose is reported as a failure too. The answer
// can be delayed by a launch or stop that holds the lock.
bool XevdManager::getStatus(ModuleStatus& status)
{
    if (isDaemonRunning()) {
        status = ModuleStatus{true, "", MODULE_STATUS_WORKING};
    } else {
        status = ModuleStatus{false, "Failed to start XEV daemon", MODULE_STATUS_FAILURE};
    }
    return true;
}

void XevdManager::updateTrustedPids()
{
    if (_updateTrustedPids)
        _updateTrustedPids();
}

void XevdManager::postModuleStatus(bool working, const std::string& message)
{
    _diagnostics.postStatusEvent(ModuleName, ModuleStatus{working, working ? "" : message,
                                                          working ? MODULE_STATUS_WORKING : MODULE_STATUS_FAILURE});
}

void XevdManager::signalWatchdog()
{
    try {
        _semaphore.set();
    } catch (...) {
        // Already signalled: the watchdog wakes once either way.
    }
}

void XevdManager::startProcessor()
{
    if (_processor != nullptr && !_processor->isStarted())
        _processor->start();
}

void XevdManager::stopProcessor()
{
    if (_processor != nullptr && _processor->isStarted())
        _processor->stop();
}

} // namespace Tivor
