#include "Tivor/QIVAPI/QivdManager.h"

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Intercept/InputHold.h"
#include "Tivor/AutoDiag/ModuleStatus.h"
#include "Tivor/Process/Daemon.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/Process/ProcessRunner.h"
#include "Tivor/QIVAPI/QIVPool.h"

#include "Tivor/QivapiClient/QivapiClient.h"

#include <Poco/Exception.h>
#include <Poco/Process.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/config.hxx>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace Tivor {

namespace {

constexpr int Failed = -19;
constexpr int RetriesBeforeGivingUp = 3;
constexpr const char* ModuleName = "QIVAPIModule";
// The "--stop" command line only signals the daemon; one that hangs must not hold the
// supervisor's mutex for ever.
constexpr auto StopCommandLimit = std::chrono::seconds(30);
// How often a starting daemon is asked whether it serves.
constexpr auto ServingPoll = std::chrono::milliseconds(10);

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("qivd_mngr");
    return instance;
}

Process::Command daemonCommand(std::vector<std::string> argv)
{
    return Process::daemonCommand(std::move(argv), Process::currentEnvironment());
}

// The daemon's standard error is kept where it is asked for; a log folder that cannot take it
// must not keep the engine from starting.
Process::Command launchCommand(const std::string& executable, const std::string& configuration,
                               const std::string& standardError)
{
    Process::Command command = daemonCommand({executable, "--nodaemon", "-c", configuration});
    if (standardError.empty())
        return command;
    const int probe = ::open(standardError.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (probe < 0) {
        LOG4CPLUS_WARN(logger(), "The daemon's standard error cannot go to " << standardError << ": "
                                                                             << std::strerror(errno));
        return command;
    }
    ::close(probe);
    command.err = Process::Redirect::append(standardError);
    return command;
}

// waitpid on that pid alone; reaped tells whether this call collected the child.
int waitFor(int pid, int options, bool& reaped)
{
    const Process::ChildWait wait = Process::waitForChild(pid, options);
    reaped = wait.reaped;
    LOG4CPLUS_DEBUG(logger(), Process::describeWait(pid, options, wait));
    return wait.result;
}

} // namespace

QivdManager::QivdManager(QIVAPI::QIVPool& pool, AutoDiagnostics& diagnostics, AbstractChildsWatcher& watcher,
                         std::string executable, std::string configuration, std::chrono::milliseconds startupCheck,
                         std::chrono::milliseconds stopGrace, std::string standardError)
    : _pool(pool)
    , _diagnostics(diagnostics)
    , _watcher(watcher)
    , _startupCheck(startupCheck)
    , _stopGrace(stopGrace)
    , _configuration(std::move(configuration))
    , _executable(std::move(executable))
    , _standardError(std::move(standardError))
{
}

QivdManager::~QivdManager()
{
    stop();
}

void QivdManager::setFileProcessInput(Intercept::InputHold* input)
{
    setInputHold(input);
}

void QivdManager::setInputHold(Intercept::InputHold* input)
{
    _input = input;
    if (input != nullptr)
        input->pause();
}

void QivdManager::start()
{
    if (_running.exchange(true))
        return;
    // A watchdog that gave up has ended on its own; it only waits to be joined.
    if (_watchdog.joinable())
        _watchdog.join();
    _watchdog = std::thread(&QivdManager::watchDogWorker, this);
    if (startQIVDaemon() < 0)
        signalWatchdog();
}

void QivdManager::stop()
{
    if (_running.exchange(false)) {
        stopQIVDaemon();
        signalWatchdog();
    }
    if (_watchdog.joinable()) {
        _running = false;
        _watchdog.join();
    }
}

int QivdManager::waitForPID(int pid, int options)
{
    bool reaped = false;
    return waitFor(pid, options, reaped);
}

int QivdManager::startQIVDaemon()
{
    std::lock_guard lock(_mutex);
    LOG4CPLUS_INFO(logger(), "Starting QivapiDaemon at (" << _executable << ") -c (" << _configuration << ")");
    int child = -1;
    try {
        child = Process::spawn(launchCommand(_executable, _configuration, _standardError)).release();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(logger(), "Failed to launch process");
        LOG4CPLUS_DEBUG(logger(), e.what());
        return Failed;
    }

    // Trusted before the pool can hand it out: the daemon reads each file it is asked about,
    // and an open of its own held for analysis would be asked of itself, and refused.
    updateTrustedPidList();
    bool reaped = false;
    if (waitUntilServing(child, reaped) != 0) {
        LOG4CPLUS_ERROR(logger(), "QivapiDaemon crashed during startup");
        updateTrustedPidList();
        return Failed;
    }
    // A daemon that already ended with 0 passes the check, but its pid is no longer ours.
    if (!reaped)
        _unreaped = child;

    if (_pool.initialize()) {
        _pid = child;
        signalWatchdog();
        resumeInput();
        LOG4CPLUS_INFO(logger(), "QivapiDaemon started with PID " << child);
        return child;
    }

    // A daemon that the pool cannot use is stopped here, so no unwatched daemon is left.
    if (!requestStopCommand())
        LOG4CPLUS_ERROR(logger(), "QivapiDaemon failed to shutdown");
    std::this_thread::sleep_for(_stopGrace);
    if (!reaped) {
        siginfo_t info{};
        // Only a child that has not ended is killed; an ended one is collected here.
        const bool ended = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG) == 0 && info.si_pid == child;
        if (!ended) {
            killDaemon(child);
            waitForPID(child, 0);
        }
        _unreaped = -1;
    }
    updateTrustedPidList();
    return Failed;
}

// A fresh daemon is used as soon as it answers as that very child: a fixed wait would leave
// every file opened meanwhile unanalysed for its whole length after each restart. It gets up
// to the start-up limit; one still silent then is left to the pool's own check. One that ends
// is reported once the limit has passed all the same, so a daemon that cannot start is
// retried at the pace it always was, not in a burst.
int QivdManager::waitUntilServing(int child, bool& reaped)
{
    const auto deadline = std::chrono::steady_clock::now() + _startupCheck;
    for (;;) {
        if (const int ended = waitFor(child, WNOHANG, reaped); ended != 0 || reaped) {
            std::this_thread::sleep_until(deadline);
            return ended;
        }
        uint32_t pid = 0;
        uint32_t size = sizeof pid;
        if (Qivapi_GetConfigSystem(QIVAPI_SYSTEM_INFO_PROCESS_ID, &pid, &size) == 0 && pid == static_cast<uint32_t>(child))
            return 0;
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(ServingPoll);
    }
}

int QivdManager::stopQIVDaemon()
{
    std::lock_guard lock(_mutex);
    const int pid = _pid;
    if (!isRunningSafe(pid)) {
        _pid = -1;
        return Failed;
    }
    LOG4CPLUS_DEBUG(logger(), "Stopping QivdManager");
    // The daemon ends on the stop kind alone; the value is what it has always been sent.
    uint32_t value = 4;
    Qivapi_SetConfigSystem(QIVAPI_SYSTEM_STOP, &value, &value);

    std::this_thread::sleep_for(_stopGrace);
    // The watchdog reaps the daemon once it ends, so a reaped pid, which may already be
    // another process's, is never killed; nor is one that ended and waits to be reaped.
    if (_unreaped == pid && Process::isRunningChild(pid))
        killDaemon(pid);
    updateTrustedPidList();
    LOG4CPLUS_TRACE(logger(), "QivapiDaemon pid removed from trusted pid list");
    _pid = -1;
    LOG4CPLUS_INFO(logger(), "QivapiDaemon stopped");
    return 1;
}

void QivdManager::watchDogWorker()
{
    while (_running) {
        _semaphore.wait();
        int pid = -1;
        {
            std::lock_guard lock(_mutex);
            pid = _pid;
        }
        const int outcome = pid != -1 ? monitorProcess(pid) : -1;
        if (outcome >= 0 || !_running)
            continue;
        int attempts = 0;
        bool launched = false;
        while (!launched && attempts < RetriesBeforeGivingUp && _running) {
            ++attempts;
            launched = startQIVDaemon() >= 0;
        }
        if (!launched && attempts == RetriesBeforeGivingUp) {
            _running = false;
            LOG4CPLUS_ERROR(logger(), "Stop trying to launch QivapiDaemon (3 unsuccessful attempts)");
            postModuleStatus(false, "Failed to start QIVAPI 3 times, QIVAPI DISABLED");
        }
    }
    // A daemon launched while stop was already on its way was never watched: collect it.
    if (const int left = _unreaped; left > 0)
        monitorProcess(left);
    log4cplus::threadCleanup();
}

int QivdManager::monitorProcess(int pid)
{
    LOG4CPLUS_DEBUG(logger(), "Start waiting for QivapiDaemon exit");
    const int result = waitForPID(pid, 0);
    int expected = pid;
    _unreaped.compare_exchange_strong(expected, -1);
    {
        std::lock_guard lock(_mutex);
        _pid = -1;
    }
    LOG4CPLUS_DEBUG(logger(), "QivapiDaemon exited with code = " << result);
    // Its pid is free for another process now: it must not stay trusted.
    updateTrustedPidList();
    if (!_running) {
        pauseInput();
        _pool.deinitialize(false);
        return 0;
    }
    // Opens stay held while a new daemon starts: each takes the road of an engine out of reach
    // (let through, unkept and reported), where a paused input would let them all through
    // unseen. Only a daemon that does not come back at once lets interception go meanwhile.
    _pool.deinitialize(false);
    LOG4CPLUS_DEBUG(logger(), "Trying to restart QivapiDaemon");
    const int restarted = startQIVDaemon();
    if (restarted < 0)
        pauseInput();
    return restarted;
}

bool QivdManager::isRunningSafe(int pid)
{
    if (pid <= 0)
        return false;
    try {
        return Poco::Process::isRunning(static_cast<Poco::Process::PID>(pid));
    } catch (...) {
        return false;
    }
}

void QivdManager::updateTrustedPidList()
{
    // The name every caller of the watcher passes: the list is recomputed whole, and the web
    // proxy's ACL helpers must stay out of it whoever recomputes it.
    _watcher.update({static_cast<int>(::getpid())}, "acl_helper");
}

void QivdManager::postModuleStatus(bool ok, const std::string& message)
{
    _diagnostics.postStatusEvent(ModuleName,
                                 ModuleStatus{ok, message, ok ? MODULE_STATUS_WORKING : MODULE_STATUS_ENGINE_DAEMON_DOWN});
}

bool QivdManager::requestStopCommand()
{
    const Process::Result result =
        Process::run(daemonCommand({_executable, "-c", _configuration, "--stop"}), Process::Clock::now() + StopCommandLimit);
    return result.succeeded();
}

void QivdManager::killDaemon(int pid)
{
    LOG4CPLUS_INFO(logger(), "Killing QivapiDaemon by pid: " << pid);
    try {
        Poco::Process::kill(static_cast<Poco::Process::PID>(pid));
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(logger(), "Process::kill failed what(): " << e.displayText());
    }
}

void QivdManager::signalWatchdog()
{
    try {
        _semaphore.set();
    } catch (...) {
        // Already signalled: the watchdog wakes once either way.
    }
}

void QivdManager::pauseInput()
{
    if (Intercept::InputHold* input = _input)
        input->pause();
}

void QivdManager::resumeInput()
{
    if (Intercept::InputHold* input = _input)
        input->resume();
}

} // namespace Tivor
