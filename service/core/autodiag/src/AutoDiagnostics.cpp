// The object, its actor thread and the commands it takes, and the diagnostic operations of the service API.
#include "Tivor/AutoDiag/AutoDiagnostics.h"

#include "AutoDiagnosticsSupport.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Platform/Capabilities.h"
#include "Tivor/Platform/FilesystemCatchEventLinux.h"
#include "Tivor/Platform/NetworkCatchEventLinux.h"

#include <Poco/AutoPtr.h>
#include <Poco/Delegate.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NotificationCenter.h>
#include <Poco/URI.h>
#include <Poco/Util/ServerApplication.h>
#include <czmq.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/thread/threads.h>

#include <algorithm>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

using namespace AutoDiagnosticsSupport;

// Fills the table that maps a configuration key to its reaction, then subscribes to configChanged.
// The subscription comes last, so a change that arrives at once already finds the whole table.
AutoDiagnostics::AutoDiagnostics(Configuration::ConfigurationManager& configuration, const Logger& logger)
    : _configuration(configuration), _logger(logger)
{
    using namespace Configuration;
    // An argument vector, not a command line: runCommand() starts it without a shell.
    _kernelModuleCommand = {AppDataPath::GetGeneralAppPath().toString() + "bin/halvex", "start"};
    _handlers[protection_av_enable] = [](AutoDiagnostics& d) { d.postEnabledEvent("PROTECTION_AV", protection_av_enable); };
    _handlers[protection_url_malware_enable] = [](AutoDiagnostics& d) {
        d.postEnabledEvent("PROTECTION_URL", protection_url_malware_enable);
    };
    _handlers[protection_url_filtering_enable] = [](AutoDiagnostics& d) {
        d.postEnabledEvent("FILTERING_URL", protection_url_filtering_enable);
    };
    _handlers[logger_level] = [](AutoDiagnostics& d) { d.postLoggerModulesState(); };
    // Each lambda captures its own copy of the key, because the loop variable is gone by the time
    // a change calls it.
    for (const std::string& key : {product_language, product_type, product_name, product_brand_id})
        _handlers[key] = [key](AutoDiagnostics& d) { d.onProductKeyChanged(key); };
    // Goes through sendCommand(), so the timer is reset on the actor's thread that runs the loop.
    // While the actor is stopped the change has no effect here.
    _handlers[proxy_transaction_id] = [](AutoDiagnostics& d) { d.sendCommand("RESET_CONNECTION_TIMER"); };
    _configuration.configChanged += Poco::delegate(this, &AutoDiagnostics::onConfigChanged);
}

// Withdraws the delegate, which points at this object. Ending a running actor is the job of
// stop(), which the owner calls first.
AutoDiagnostics::~AutoDiagnostics()
{
    _configuration.configChanged -= Poco::delegate(this, &AutoDiagnostics::onConfigChanged);
}

bool AutoDiagnostics::isRunning() const
{
    Poco::Mutex::ScopedLock lock(_mutex);
    return _running;
}

// Returns a copy taken under _commandMutex, which is separate from _mutex, so reading the command
// doesn't wait for a start() or stop() in progress.
std::vector<std::string> AutoDiagnostics::shutdownCommand() const
{
    std::lock_guard<std::mutex> lock(_commandMutex);
    return _shutdownCommand;
}

// Builds the watchers first and the actor second, because workerRun() registers the watchers' poll
// items while it sets up. A call while running does nothing but log.
void AutoDiagnostics::start()
{
    LOG4CPLUS_INFO(logger(), "Starting Auto-Diagnostic");
    Poco::Mutex::ScopedLock lock(_mutex);
    if (_running)
        return;
    // CZMQ must not take SIGINT/SIGTERM from the service's own shut-down.
    zsys_handler_set(nullptr);

    // A watcher that can't be allocated or initialized is left null and start-up goes on.
    // workerRun() then skips its poller, and only that kind of event is lost.
    _networkWatcher.reset(new (std::nothrow) NetworkCatchEventLinux);
    if (!_networkWatcher)
        LOG4CPLUS_ERROR(logger(), "Can't allocate memory for NetworkCatchEvent");
    else if (!_networkWatcher->initialize())
        _networkWatcher.reset();
    _volumeWatcher.reset(new (std::nothrow) FilesystemCatchEventLinux);
    if (!_volumeWatcher)
        LOG4CPLUS_ERROR(logger(), "Can't allocate memory for FilesystemCatchEvent");
    else if (!_volumeWatcher->initialize())
        _volumeWatcher.reset();

    // Running from before the actor's first timer, so its handlers see it.
    _running = true;
    // zactor_new() returns once workerRun() has signalled on the pipe, so _loop already holds the
    // outcome of the set-up when the next line tests it.
    _actor = zactor_new(&AutoDiagnostics::workerRun, this);
    if (_actor == nullptr || _loop == nullptr) {
        _running = false;
        LOG4CPLUS_ERROR(logger(), "Failed to initialize ManagerActor");
        if (_actor != nullptr)
            zactor_destroy(&_actor);
        // The watchers are released after the actor is gone, since its loop may have been given
        // their poll items.
        for (auto* watcher : {&_networkWatcher, &_volumeWatcher}) {
            if (*watcher)
                (*watcher)->deinitialize();
            watcher->reset();
        }
        return;
    }
}

// Holds _mutex throughout, so no command can be sent to an actor that is being destroyed. Calling
// it when not running is harmless.
void AutoDiagnostics::stop()
{
    LOG4CPLUS_INFO(logger(), "Stopping Auto-Diagnostic");
    Poco::Mutex::ScopedLock lock(_mutex);
    if (!_running)
        return;
    _running = false;
    // Sends "$TERM", which makes dispatch() return -1 and end the loop, then waits for the thread.
    // The watchers below must outlive that wait.
    zactor_destroy(&_actor);
    for (auto* watcher : {&_networkWatcher, &_volumeWatcher}) {
        if (*watcher)
            (*watcher)->deinitialize();
        watcher->reset();
    }
}

// Body of the actor's thread. It registers the watchers, the command pipe and the first connection
// timer on one loop, reports through _loop and the signal, then runs the loop until "$TERM".
// Handlers registered here therefore run one at a time on this thread.
void AutoDiagnostics::workerRun(zsock_t* pipe, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    ::prctl(PR_SET_NAME, "AutoDiagnostic", 0, 0, 0);
    self->_pipe = pipe;
    // Lets sendCommand() recognise calls made from this thread; it has to be set before the loop
    // can raise an event.
    self->_actorThread = std::this_thread::get_id();
    zloop_t* loop = zloop_new();
    if (loop == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to initialize ManagerReactor");
        zsock_signal(pipe, 0);
        return;
    }
    bool ready = true;
    // A missing watcher, or one without a poll item, is skipped. Only a failed registration counts
    // as an error and stops the start.
    if (self->_networkWatcher && self->_networkWatcher->getPollItem() != nullptr
        && zloop_poller(loop, self->_networkWatcher->getPollItem(), &AutoDiagnostics::onNetworkEvent, self) != 0) {
        LOG4CPLUS_ERROR(logger(), "Can't create poller for network events");
        ready = false;
    }
    if (ready && self->_volumeWatcher && self->_volumeWatcher->getPollItem() != nullptr
        && zloop_poller(loop, self->_volumeWatcher->getPollItem(), &AutoDiagnostics::onFilesystemEvent, self) != 0) {
        LOG4CPLUS_ERROR(logger(), "Can't create poller for filesystem events");
        ready = false;
    }
    // Commands sent by other threads, and "$TERM" from zactor_destroy(), arrive here.
    if (ready && zloop_reader(loop, pipe, &AutoDiagnostics::onManagerCmd, self) != 0) {
        LOG4CPLUS_ERROR(logger(), "Can't create poller");
        ready = false;
    }
    // -1 stands for "no such timer"; values left from an earlier run would name timers of a loop
    // that no longer exists.
    self->_connectionTimer = -1;
    self->_idleTimer = -1;
    self->_readyTimer = -1;
    if (ready) {
        // The divisor shortens the interval, and the lower bound keeps it at 1 ms or more: 3000 /
        // 10000 gives 0 and becomes 1. The timer fires once.
        self->_connectionTimer = zloop_timer(loop, std::max<size_t>(self->_pollInterval / self->_timerDivisor, 1), 1,
                                             &AutoDiagnostics::onConnectionTimer, self);
        if (self->_connectionTimer < 0) {
            LOG4CPLUS_ERROR(logger(), "Can't create timer");
            ready = false;
        }
    }
    // Must be set before the signal, because start() reads it as soon as the signal releases it.
    self->_loop = ready ? loop : nullptr;
    zsock_signal(pipe, 0);
    if (ready)
        zloop_start(loop);
    else {
        // start() sees no reactor and destroys the actor; wait for its "$TERM".
        char* command = zstr_recv(pipe);
        zstr_free(&command);
    }
    self->_loop = nullptr;
    // The system may give a finished thread's id to a new one, which sendCommand() would then take
    // for the actor.
    self->_actorThread = std::thread::id();
    zloop_destroy(&loop);
    LOG4CPLUS_DEBUG(logger(), "stopped workerRun thread");
    // Frees log4cplus's per-thread data, so it follows the last log call of this thread.
    log4cplus::threadCleanup();
}

// Hands a command to the actor. A call from another thread is queued on the pipe and returns
// before the command is carried out; when the actor isn't running the command is dropped.
void AutoDiagnostics::sendCommand(const char* command)
{
    // A delegate of connectionStatusChanged or filesystemChanged runs on the actor's thread;
    // its command is carried out at once rather than sent, so it never waits for the mutex
    // that stop() holds while it waits for this thread.
    if (std::this_thread::get_id() == _actorThread.load()) {
        dispatch(command);
        return;
    }
    // Held over both the test and the send, so stop() can't destroy the actor in between.
    Poco::Mutex::ScopedLock lock(_mutex);
    if (_running && _actor != nullptr)
        zstr_send(_actor, command);
}

void AutoDiagnostics::startOfflineMode()
{
    sendCommand("START_OFFLINE_MODE");
}

// Only queues the request. Whether scans are still active and which timer to start is decided on
// the actor's thread.
void AutoDiagnostics::requestShutdown()
{
    sendCommand("SHUTDOWN_REQUESTED");
}

void AutoDiagnostics::cancelShutdown()
{
    sendCommand("SHUTDOWN_CANCELED");
}

// dispatch() answers this with shutdown() directly, without the idle step that requestShutdown()
// goes through.
void AutoDiagnostics::forceShutdown()
{
    sendCommand("FORCE_SHUTDOWN");
}

// Takes over the caller's reference and releases it on return. State 1 cancels the idle timer,
// states 3 and 4 start it, and other states send nothing.
void AutoDiagnostics::onScanNotification(NtfScanStateChanged* notification)
{
    const Poco::AutoPtr<NtfScanStateChanged> held(notification);
    LOG4CPLUS_INFO(logger(), "Got notifications: " << notification->getTypeName());
    if (notification->state == 1)
        sendCommand("SHUTDOWN_IDLE_RESET");
    else if (notification->state == 3 || notification->state == 4)
        sendCommand("SHUTDOWN_IDLE_BEGIN");
}

int AutoDiagnostics::onManagerCmd(zloop_t*, zsock_t* reader, void* arg)
{
    char* text = zstr_recv(reader);
    if (text == nullptr)
        return 0; // an interrupted receive carries no command
    // Copied so that the CZMQ string can be freed before the command is handled.
    const std::string command = text;
    zstr_free(&text);
    LOG4CPLUS_DEBUG(logger(), "command on command socket: " << command);
    return static_cast<AutoDiagnostics*>(arg)->dispatch(command);
}

// Runs on the actor's thread, from the pipe or directly from sendCommand(). The result is for the
// loop: -1 ends it, 0 keeps it going. An unknown command is ignored and also gives 0.
int AutoDiagnostics::dispatch(const std::string& command)
{
    if (command == "$TERM")
        return -1;
    if (command == "SHUTDOWN_REQUESTED")
        onShutdownRequested();
    else if (command == "SHUTDOWN_CANCELED")
        onShutdownCanceled();
    else if (command == "FORCE_SHUTDOWN")
        shutdown();
    else if (command == "SHUTDOWN_IDLE_BEGIN")
        startIdleTimer();
    else if (command == "SHUTDOWN_IDLE_RESET")
        cancelIdleTimer();
    else if (command == "START_OFFLINE_MODE")
        offlineMode();
    else if (command == "RESET_CONNECTION_TIMER")
        resetConnectionTimer(false);
    return 0;
}

// Asks this process to terminate, as an outside termination request would; it starts nothing
// itself.
void AutoDiagnostics::restartService()
{
    Poco::Mutex::ScopedLock lock(_mutex);
    LOG4CPLUS_DEBUG(logger(), "Request restarting service...");
    Poco::Util::ServerApplication::terminate();
}

// Returns 0 when the command exits with 0, and -1 for any other exit status or when it couldn't be
// run.
int AutoDiagnostics::loadKernelModule()
{
    std::vector<std::string> command;
    {
        // The lock covers only the copy, so it isn't held while the program runs.
        std::lock_guard<std::mutex> lock(_commandMutex);
        command = _kernelModuleCommand;
    }
    if (runCommand(command) == 0)
        return 0;
    LOG4CPLUS_ERROR(logger(), "Failed to load   halvex  kernel module ");
    return -1;
}

bool AutoDiagnostics::checkFullDiskAccess()
{
    if (Platform::hasFullDiskAccess()) {
        LOG4CPLUS_INFO(logger(), "Hx_service Full Disk Access permission is granted.");
        return true;
    }
    LOG4CPLUS_INFO(logger(), "Hx_service Full Disk Access permission is not granted.");
    return false;
}

// Replaces the whole list; nothing is merged with the earlier one.
void AutoDiagnostics::onChildsChanged(const std::vector<int>& pids)
{
    Poco::Mutex::ScopedLock lock(_mutex);
    _pids = pids;
}

// Overwrites what the caller's vector held, with an empty list if no children were ever reported.
void AutoDiagnostics::getPIDsList(std::vector<int>& pids)
{
    Poco::Mutex::ScopedLock lock(_mutex);
    pids = _pids;
}

} // namespace Tivor
