#include "Tivor/VPNManager/VPNWatchdog.h"

#include "Tivor/Process/Child.h"
#include "Tivor/Process/Daemon.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/VPN/MessageIDs.h"
#include "Tivor/VPNWorker/PortDaemonChannel.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace Tivor::VPN {

namespace {

constexpr int StartAttempts = 3;
constexpr unsigned ConfigurationFailuresBeforeGivingUp = 3;
// The daemon's exit status when its own start fails.
constexpr int ConfigurationFailureStatus = 30;
// How often a stopping daemon is looked at during its grace.
constexpr auto StopPoll = std::chrono::milliseconds(10);

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("VPN");
    return instance;
}

int waitForPID(int pid, int options, bool& reaped)
{
    const Process::ChildWait wait = Process::waitForChild(pid, options);
    reaped = wait.reaped;
    LOG4CPLUS_DEBUG(logger(), Process::describeWait(pid, options, wait));
    return wait.result;
}

} // namespace

VPNWatchdog::VPNWatchdog(Settings settings)
    : _settings(std::move(settings))
    , _channel(_settings.channel)
{
    if (_channel == nullptr) {
        _ownChannel = std::make_unique<PortDaemonChannel>(_settings.runDir, 2.0, 2.0);
        _channel = _ownChannel.get();
    }
}

VPNWatchdog::~VPNWatchdog()
{
    stop();
}

void VPNWatchdog::start()
{
    if (_running)
        return;
    // A monitor thread that gave up ends by itself; it is replaced, so later exits are seen.
    if (_monitor.joinable())
        _monitor.join();
    // A wake left over from the last stop would send the new thread looking for a daemon
    // before this start has launched it, and so launching a second one.
    {
        std::lock_guard lock(_wakeMutex);
        _woken = false;
    }
    _running = true;
    _monitor = std::thread([this] { watchDogWorker(); });
    if (startTunneld() < 0)
        wake();
}

void VPNWatchdog::stop()
{
    if (_running) {
        _running = false;
        stopTunneld();
        wake();
    }
    if (_monitor.joinable()) {
        _running = false;
        wake();
        _monitor.join();
    }
}

void VPNWatchdog::restart()
{
    LOG4CPLUS_INFO(logger(), "Restarting Tunneld");
    // With a daemon running, the monitor thread sees it end and launches the next one.
    if (stopTunneld() < 0)
        start();
}

bool VPNWatchdog::isRunning()
{
    std::lock_guard lock(_mutex);
    return isRunningSafe(_pid);
}

void VPNWatchdog::watchDogWorker()
{
    while (_running) {
        waitForWake();
        // The child launched last, which nobody else collects: also one that a stop cleared
        // from the record before this thread came to wait for it.
        const int child = _unreaped;
        const int outcome = child > 0 ? monitorProcess(child) : -1;
        if (outcome >= 0 || !_running)
            continue;
        int attempts = 0;
        bool launched = false;
        while (!launched && attempts < StartAttempts && _running) {
            ++attempts;
            launched = startTunneld() >= 0;
        }
        if (!launched && attempts == StartAttempts) {
            _running = false;
            LOG4CPLUS_ERROR(logger(), "Stop trying to launch Tunneld (3 unsuccessful attempts)");
        }
    }
    // A daemon launched while a stop was on its way was never waited for. It stays recorded
    // until it is collected, so that the stop still finds it to kill.
    if (int left = _unreaped; left > 0) {
        bool reaped = false;
        waitForPID(left, 0, reaped);
        _unreaped.compare_exchange_strong(left, -1);
    }
    log4cplus::threadCleanup();
}

int VPNWatchdog::monitorProcess(int pid)
{
    LOG4CPLUS_DEBUG(logger(), "Start waiting for Tunneld exit");
    bool reaped = false;
    const int result = waitForPID(pid, 0, reaped);
    int expected = pid;
    _unreaped.compare_exchange_strong(expected, -1);
    {
        std::lock_guard lock(_mutex);
        if (_pid == pid)
            _pid = -1;
    }
    LOG4CPLUS_DEBUG(logger(), "Tunneld exited with code = " << result);
    // Its pid is free for another process now: it must not stay trusted.
    if (_settings.updateTrustedPidList)
        _settings.updateTrustedPidList();
    if (result == ConfigurationFailureStatus && ++_configurationFailures >= ConfigurationFailuresBeforeGivingUp) {
        LOG4CPLUS_ERROR(
            logger(), "Stop trying to launch Tunneld, daemon configuration failures (3 unsuccessful attempts)");
        std::lock_guard lock(_mutex);
        _running = false;
    }
    if (!_running)
        return 0;
    LOG4CPLUS_DEBUG(logger(), "Trying to restart Tunneld");
    return startTunneld();
}

int VPNWatchdog::startTunneld()
{
    std::lock_guard lock(_mutex);
    // A stop that came first must find every daemon it has to end: none is launched after it.
    if (!_running)
        return -1;
    if (logger().isEnabledFor(log4cplus::INFO_LOG_LEVEL)) {
        LOG4CPLUS_INFO(logger(), "Starting Tunneld at (" << _settings.program << ")");
    }
    int child = -1;
    try {
        child = Process::spawn(Process::daemonCommand({_settings.program}, Process::currentEnvironment())).release();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(logger(), "Failed to launch process");
        LOG4CPLUS_DEBUG(logger(), e.what());
        return -1;
    }
    bool reaped = false;
    // A child already collected here ended, whatever its status: with 0 it would otherwise
    // count as running and be relaunched in a tight loop.
    if (waitForPID(child, WNOHANG, reaped) != 0 || reaped) {
        if (!reaped) {
            bool again = false;
            waitForPID(child, 0, again);
        }
        LOG4CPLUS_ERROR(logger(), "Tunneld crashed during startup");
        return -1;
    }
    _pid = child;
    _unreaped = child;
    if (_settings.updateTrustedPidList)
        _settings.updateTrustedPidList();
    wake();
    LOG4CPLUS_INFO(logger(), "Tunneld started with PID " << child);
    return child;
}

int VPNWatchdog::stopTunneld()
{
    std::lock_guard lock(_mutex);
    const int pid = _pid;
    if (!isRunningSafe(pid)) {
        _pid = -1;
        return -1;
    }
    LOG4CPLUS_DEBUG(logger(), "Stopping VPNWatchdog");
    LOG4CPLUS_DEBUG(logger(), "Sending shutdown message to VPN Daemon");
    std::string reply;
    if (_channel->send(DaemonVPNTerminate, {}, false, reply) == 0) {
        // The grace ends early once the daemon has gone.
        const auto deadline = std::chrono::steady_clock::now() + _settings.stopGrace;
        while (Process::isRunningChild(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(StopPoll);
    }
    // Only a daemon that is still our running child is killed: one the monitor thread has
    // collected may already have left its pid to another process.
    if (_unreaped == pid && Process::isRunningChild(pid)) {
        LOG4CPLUS_INFO(logger(), "Killing Tunneld by pid: " << pid);
        if (::kill(pid, SIGKILL) != 0)
            LOG4CPLUS_ERROR(logger(), "Process::kill failed what(): " << std::strerror(errno));
    }
    if (_settings.updateTrustedPidList)
        _settings.updateTrustedPidList();
    LOG4CPLUS_TRACE(logger(), "Tunneld pid removed from trusted pid list");
    _pid = -1;
    LOG4CPLUS_INFO(logger(), "Tunneld stopped");
    return 1;
}

void VPNWatchdog::wake()
{
    std::lock_guard lock(_wakeMutex);
    _woken = true;
    _wakeCondition.notify_one();
}

void VPNWatchdog::waitForWake()
{
    std::unique_lock lock(_wakeMutex);
    _wakeCondition.wait(lock, [this] { return _woken; });
    _woken = false;
}

bool VPNWatchdog::isRunningSafe(int pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

} // namespace Tivor::VPN
