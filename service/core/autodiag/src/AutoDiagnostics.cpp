#include "Tivor/AutoDiagnostics.h"

#include "Tivor/AppDataPath.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Logger.h"
#include "Tivor/Notifications.h"
#include "Tivor/Platform/Capabilities.h"
#include "Tivor/Platform/FilesystemCatchEventLinux.h"
#include "Tivor/Platform/NetworkCatchEventLinux.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/Process/ProcessRunner.h"

#include <Poco/AutoPtr.h>
#include <Poco/Delegate.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NotificationCenter.h>
#include <Poco/SingletonHolder.h>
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

namespace {

using Configuration::IConfigurationManager;
constexpr auto DefaultProfile = IConfigurationManager::PROFILE_DEFAULT;
constexpr int32_t EventKeyEnabled = 0x1E000000;

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("auto_diag");
}

void post(NtfBase* notification)
{
    Poco::NotificationCenter::defaultCenter().postNotification(Poco::AutoPtr<NtfBase>(notification));
}

// Runs a program from an argument vector, without a shell, its output thrown away; the
// exit status, or -1 when it could not be started or did not exit normally.
int runCommand(const std::vector<std::string>& argv)
{
    Process::Command command;
    command.argv = argv;
    command.environment = Process::currentEnvironment();
    // The service blocks SIGTERM in its threads; the command must start with a clean slate.
    command.blockedSignals = {};
    command.in = Process::Redirect::null();
    command.out = Process::Redirect::null();
    command.err = Process::Redirect::null();
    const Process::Result result = Process::run(command);
    return result.exited ? result.status : -1;
}

} // namespace

AutoDiagnostics& AutoDiagnostics::instance()
{
    struct Holder {
        AutoDiagnostics diagnostics{Configuration::ConfigurationManager::instance()};
    };
    static Poco::SingletonHolder<Holder> holder;
    return holder.get()->diagnostics;
}

AutoDiagnostics::PollStep AutoDiagnostics::nextPolling(uint32_t previous, bool increase)
{
    PollStep step{previous, true, false, {}};
    if (!increase) {
        // A trigger: check again soon, also out of the hourly state.
        step.interval = MinimalPollInterval;
        step.log = "Setting minimal polling interval " + std::to_string(MinimalPollInterval);
    } else if (previous == MinimalPollInterval) {
        step.interval = DefaultPollInterval;
        step.log = "Setting default polling interval " + std::to_string(DefaultPollInterval);
    } else {
        step.interval = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(previous) * 2, MaximalPollInterval));
        step.log = "Setting polling interval to " + std::to_string(step.interval);
        // The hourly timer repeats by itself.
        if (previous == MaximalPollInterval)
            step.rearm = false;
    }
    step.repeating = step.interval == MaximalPollInterval;
    return step;
}

AutoDiagnostics::AutoDiagnostics(Configuration::ConfigurationManager& configuration)
    : _configuration(configuration)
{
    using namespace Configuration;
    _handlers[protection_av_enable] = [](AutoDiagnostics& d) { d.postEnabledEvent("PROTECTION_AV", protection_av_enable); };
    _handlers[protection_url_malware_enable] = [](AutoDiagnostics& d) {
        d.postEnabledEvent("PROTECTION_URL", protection_url_malware_enable);
    };
    _handlers[protection_url_filtering_enable] = [](AutoDiagnostics& d) {
        d.postEnabledEvent("FILTERING_URL", protection_url_filtering_enable);
    };
    _handlers[logger_level] = [](AutoDiagnostics& d) { d.postLoggerModulesState(); };
    for (const std::string& key : {product_language, product_type, product_name, product_brand_id})
        _handlers[key] = [key](AutoDiagnostics& d) { d.onProductKeyChanged(key); };
    _handlers[proxy_transaction_id] = [](AutoDiagnostics& d) { d.sendCommand("RESET_CONNECTION_TIMER"); };
    _configuration.configChanged += Poco::delegate(this, &AutoDiagnostics::onConfigChanged);
}

AutoDiagnostics::~AutoDiagnostics()
{
    _configuration.configChanged -= Poco::delegate(this, &AutoDiagnostics::onConfigChanged);
}

bool AutoDiagnostics::isRunning() const
{
    Poco::Mutex::ScopedLock lock(_mutex);
    return _running;
}

void AutoDiagnostics::setShutdownCommand(std::vector<std::string> argv)
{
    std::lock_guard<std::mutex> lock(_commandMutex);
    _shutdownCommand = std::move(argv);
}

std::vector<std::string> AutoDiagnostics::shutdownCommand() const
{
    std::lock_guard<std::mutex> lock(_commandMutex);
    return _shutdownCommand;
}

void AutoDiagnostics::setKernelModuleCommand(std::vector<std::string> argv)
{
    std::lock_guard<std::mutex> lock(_commandMutex);
    _kernelModuleCommand = std::move(argv);
}

void AutoDiagnostics::setReadyDelay(uint32_t milliseconds)
{
    _readyDelay = milliseconds;
}

void AutoDiagnostics::setConnectivityUrl(std::string url)
{
    _connectivityUrl = std::move(url);
}

void AutoDiagnostics::setConnectionTimerDivisor(uint32_t divisor)
{
    _timerDivisor = std::max<uint32_t>(divisor, 1);
}

// ------------------------------------------------------------------------- module status

void AutoDiagnostics::registerModule(const std::string& name, StatusCallback_t* record)
{
    if (record == nullptr)
        return;
    std::unique_ptr<StatusCallback_t> owned(record);
    Poco::Mutex::ScopedLock lock(_mutex);
    _modules.emplace(name, std::move(owned)); // a name already there keeps its first record
}

bool AutoDiagnostics::getModuleStatus(const std::string& name, ModuleStatus& status)
{
    StatusCallback_t* record = nullptr;
    {
        Poco::Mutex::ScopedLock lock(_mutex);
        const auto found = _modules.find(name);
        if (found == _modules.end())
            return false;
        record = found->second.get();
    }
    if (record->callback != nullptr)
        record->callback(record->object, status);
    return true;
}

void AutoDiagnostics::getModulesStatus(std::map<std::string, ModuleStatus>& statuses)
{
    std::vector<std::pair<std::string, StatusCallback_t*>> modules;
    {
        Poco::Mutex::ScopedLock lock(_mutex);
        for (const auto& [name, record] : _modules)
            modules.emplace_back(name, record.get());
    }
    for (const auto& [name, record] : modules) {
        // A fresh record each: a module that fills only part of it must not inherit the
        // previous module's message and code.
        ModuleStatus status;
        if (record->callback != nullptr)
            record->callback(record->object, status);
        statuses[name] = status;
    }
}

void AutoDiagnostics::postStatusEvent(const std::string& name, const ModuleStatus& status)
{
    LOG4CPLUS_INFO(logger(), "AutoDiagnostics : event from [ " << name << " ]  status [ " << (status.status ? 1 : 0)
                                                               << " ] error_code [ " << status.error
                                                               << " ] : optional msg [ " << status.message << " ]");
    auto* notification = new (std::nothrow) NtfModuleStatusEvent(status.status, status.message, name, status.error);
    if (notification == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfModuleStatusEvent");
        return;
    }
    post(notification);
}

// ------------------------------------------------------------------ configuration reactions

void AutoDiagnostics::onConfigChanged(const void*, const std::string& key)
{
    const auto handler = _handlers.find(key);
    if (handler != _handlers.end())
        handler->second(*this);
}

void AutoDiagnostics::postEnabledEvent(const std::string& name, const std::string& key)
{
    auto* event = new (std::nothrow) NtfEvent(name);
    if (event == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfEvent");
        return;
    }
    event->addProperty(EventKeyEnabled, _configuration.getBool(DefaultProfile, key, false) ? "true" : "false");
    post(event);
}

void AutoDiagnostics::postLoggerModulesState()
{
    auto* notification = new (std::nothrow) NtfLoggerModulesStateChanged;
    if (notification == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfLoggerModulesStateChanged");
        return;
    }
    for (const char* name : {"hx_gui", "ma_adapter_helper"})
        notification->addItem(name, Logger::instance().getModuleLogLevel(name));
    post(notification);
}

void AutoDiagnostics::onProductKeyChanged(const std::string& key)
{
    auto* notification = new (std::nothrow) NtfProductConfigurationChangedEvent;
    if (notification == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfProductConfigurationChangedEvent");
        return;
    }
    notification->addConfigurationName(key);
    if (key == Configuration::product_brand_id) {
        const auto brand = static_cast<uint32_t>(_configuration.getUInt64(DefaultProfile, key, false));
        const std::string share = AppDataPath::GetAppDataPath().toString() + "share";
        const std::string link = share + "/resources.dat";
        const std::string target =
            AppDataPath::GetGeneralAppPath().toString() + "share/resources." + std::to_string(brand) + ".dat";
        // Made under a private name, then renamed over the old link: whatever stood there is
        // replaced and never followed.
        ::mkdir(share.c_str(), 0755);
        const std::string temporary = link + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(brand);
        ::unlink(temporary.c_str());
        if (::symlink(target.c_str(), temporary.c_str()) == 0 && ::rename(temporary.c_str(), link.c_str()) != 0)
            ::unlink(temporary.c_str());
    }
    post(notification);
}

// ---------------------------------------------------------------------------- actor

void AutoDiagnostics::start()
{
    LOG4CPLUS_INFO(logger(), "Starting Auto-Diagnostic");
    Poco::Mutex::ScopedLock lock(_mutex);
    if (_running)
        return;
    // CZMQ must not take SIGINT/SIGTERM from the service's own shut-down.
    zsys_handler_set(nullptr);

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
    _actor = zactor_new(&AutoDiagnostics::workerRun, this);
    if (_actor == nullptr || _loop == nullptr) {
        _running = false;
        LOG4CPLUS_ERROR(logger(), "Failed to initialize ManagerActor");
        if (_actor != nullptr)
            zactor_destroy(&_actor);
        for (auto* watcher : {&_networkWatcher, &_volumeWatcher}) {
            if (*watcher)
                (*watcher)->deinitialize();
            watcher->reset();
        }
        return;
    }
}

void AutoDiagnostics::stop()
{
    LOG4CPLUS_INFO(logger(), "Stopping Auto-Diagnostic");
    Poco::Mutex::ScopedLock lock(_mutex);
    if (!_running)
        return;
    _running = false;
    zactor_destroy(&_actor);
    for (auto* watcher : {&_networkWatcher, &_volumeWatcher}) {
        if (*watcher)
            (*watcher)->deinitialize();
        watcher->reset();
    }
}

void AutoDiagnostics::workerRun(zsock_t* pipe, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    ::prctl(PR_SET_NAME, "AutoDiagnostic", 0, 0, 0);
    self->_pipe = pipe;
    self->_actorThread = std::this_thread::get_id();
    zloop_t* loop = zloop_new();
    if (loop == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to initialize ManagerReactor");
        zsock_signal(pipe, 0);
        return;
    }
    bool ready = true;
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
    if (ready && zloop_reader(loop, pipe, &AutoDiagnostics::onManagerCmd, self) != 0) {
        LOG4CPLUS_ERROR(logger(), "Can't create poller");
        ready = false;
    }
    self->_connectionTimer = -1;
    self->_idleTimer = -1;
    self->_readyTimer = -1;
    if (ready) {
        self->_connectionTimer = zloop_timer(loop, std::max<size_t>(self->_pollInterval / self->_timerDivisor, 1), 1,
                                             &AutoDiagnostics::onConnectionTimer, self);
        if (self->_connectionTimer < 0) {
            LOG4CPLUS_ERROR(logger(), "Can't create timer");
            ready = false;
        }
    }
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
    self->_actorThread = std::thread::id();
    zloop_destroy(&loop);
    LOG4CPLUS_DEBUG(logger(), "stopped workerRun thread");
    log4cplus::threadCleanup();
}

void AutoDiagnostics::sendCommand(const char* command)
{
    // A delegate of connectionStatusChanged or filesystemChanged runs on the actor's thread;
    // its command is carried out at once rather than sent, so it never waits for the mutex
    // that stop() holds while it waits for this thread.
    if (std::this_thread::get_id() == _actorThread.load()) {
        dispatch(command);
        return;
    }
    Poco::Mutex::ScopedLock lock(_mutex);
    if (_running && _actor != nullptr)
        zstr_send(_actor, command);
}

void AutoDiagnostics::startOfflineMode()
{
    sendCommand("START_OFFLINE_MODE");
}

void AutoDiagnostics::requestShutdown()
{
    sendCommand("SHUTDOWN_REQUESTED");
}

void AutoDiagnostics::cancelShutdown()
{
    sendCommand("SHUTDOWN_CANCELED");
}

void AutoDiagnostics::forceShutdown()
{
    sendCommand("FORCE_SHUTDOWN");
}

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
    const std::string command = text;
    zstr_free(&text);
    LOG4CPLUS_DEBUG(logger(), "command on command socket: " << command);
    return static_cast<AutoDiagnostics*>(arg)->dispatch(command);
}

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

// --------------------------------------------------------------------------- connectivity

AutoDiagnostics::CONNECTION_STATUS AutoDiagnostics::getConnectionStatus() const
{
    return static_cast<CONNECTION_STATUS>(_connectionStatus.load());
}

bool AutoDiagnostics::isConnected() const
{
    return getConnectionStatus() == CONNECTED;
}

AutoDiagnostics::CONNECTION_STATUS AutoDiagnostics::tryConnection(const std::string& url)
{
    LOG4CPLUS_DEBUG(logger(), "tryConnection to " << url);
    const bool proxyEnabled = _configuration.getBool(DefaultProfile, Configuration::proxy_enabled, false);
    try {
        const Poco::URI uri(url);
        Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
        LOG4CPLUS_INFO(logger(), "PROXY STATE [disabled = 0 : enabled = 1] = " << (proxyEnabled ? 1 : 0));
        if (proxyEnabled) {
            session.setProxy(_configuration.getString(DefaultProfile, Configuration::proxy_host, false),
                             static_cast<Poco::UInt16>(_configuration.getUInt64(DefaultProfile, Configuration::proxy_port, false)));
            session.setProxyCredentials(_configuration.getString(DefaultProfile, Configuration::proxy_user, false),
                                        _configuration.getString(DefaultProfile, Configuration::proxy_password, false));
        }
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_HEAD, "/", Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        session.receiveResponse(response);
        return CONNECTED;
    } catch (const std::exception&) {
        return OFFLINE;
    }
}

void AutoDiagnostics::checkConnection()
{
    const CONNECTION_STATUS status = tryConnection(_connectivityUrl);
    const auto interfaces = Util::SystemInfo::getNetworkInterfaces();
    LOG4CPLUS_DEBUG(logger(), "CONNECTION_STATUS [1- connected , 2 - offline , 3 - unknown] = " << status);
    if (status == getConnectionStatus() && interfaces == _lastInterfaces)
        return;
    updateConnectionStatus(status, interfaces);
}

void AutoDiagnostics::updateConnectionStatus(CONNECTION_STATUS status, const Util::SystemInfo::stringListPair& interfaces)
{
    _connectionStatus.store(status);
    _lastInterfaces = interfaces;
    connectionStatusChanged.notify(this, status);
    auto* notification = new (std::nothrow) NtfConnectionEvent(static_cast<ServiceAPI::DiagnosticNetworkStatus>(status));
    if (notification == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfConnectionEvent");
        return;
    }
    post(notification);
}

int AutoDiagnostics::resetConnectionTimer(bool increase)
{
    const PollStep step = nextPolling(_pollInterval, increase);
    if (_running) {
        _pollInterval = step.interval;
        LOG4CPLUS_DEBUG(logger(), step.log);
    }
    if (!step.rearm || _loop == nullptr)
        return 0;
    if (_connectionTimer >= 0)
        zloop_timer_end(_loop, _connectionTimer);
    _connectionTimer = zloop_timer(_loop, std::max<size_t>(_pollInterval / _timerDivisor, 1),
                                   _pollInterval == MaximalPollInterval ? 0 : 1, &AutoDiagnostics::onConnectionTimer, this);
    if (_connectionTimer < 0) {
        LOG4CPLUS_ERROR(logger(), "Can't create connection timer");
        return -1;
    }
    return 0;
}

int AutoDiagnostics::onConnectionTimer(zloop_t*, int timerId, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    // A one-shot timer is gone once it fired; the hourly one stays.
    if (self->_pollInterval != MaximalPollInterval && self->_connectionTimer == timerId)
        self->_connectionTimer = -1;
    self->checkConnection();
    if (self->getConnectionStatus() == CONNECTED)
        return 0;
    return self->resetConnectionTimer(true);
}

int AutoDiagnostics::onNetworkEvent(zloop_t*, zmq_pollitem_t*, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    if (self->_networkWatcher && self->_networkWatcher->eventHandler())
        self->resetConnectionTimer(false);
    return 0;
}

int AutoDiagnostics::onFilesystemEvent(zloop_t*, zmq_pollitem_t*, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    if (self->_volumeWatcher && self->_volumeWatcher->eventHandler()) {
        if (const auto event = self->_volumeWatcher->getEventResult())
            self->filesystemChanged.notify(self, *event);
    }
    return 0;
}

void AutoDiagnostics::offlineMode()
{
    if (getConnectionStatus() != CONNECTED)
        return;
    updateConnectionStatus(OFFLINE, {});
    resetConnectionTimer(false);
}

// ------------------------------------------------------------------------ idle shut-down

void AutoDiagnostics::setActiveScanCheck(std::function<bool()> hasActiveScan)
{
    std::lock_guard<std::mutex> lock(_commandMutex);
    _hasActiveScan = std::move(hasActiveScan);
}

bool AutoDiagnostics::isServiceIdle()
{
    std::function<bool()> hasActiveScan;
    {
        std::lock_guard<std::mutex> lock(_commandMutex);
        hasActiveScan = _hasActiveScan;
    }
    if (hasActiveScan && hasActiveScan()) {
        LOG4CPLUS_DEBUG(logger(), "Scans are not finished yet");
        return false;
    }
    LOG4CPLUS_DEBUG(logger(), "Service is idle.");
    return true;
}

void AutoDiagnostics::onShutdownRequested()
{
    _shutdownState = 1;
    if (isServiceIdle())
        startIdleTimer();
}

void AutoDiagnostics::startIdleTimer()
{
    if (_shutdownState != 1 || !isServiceIdle())
        return;
    const Poco::UInt64 seconds = _configuration.getUInt64(DefaultProfile, Configuration::shutdown_delay_seconds, false);
    // Computed wide and clamped: a large setting must not wrap round to a short delay.
    const uint64_t delay = std::min<uint64_t>(seconds > TimerMaximum / 1000 ? TimerMaximum : seconds * 1000, TimerMaximum);
    if (_idleTimer >= 0)
        zloop_timer_end(_loop, _idleTimer);
    _idleTimer = zloop_timer(_loop, static_cast<size_t>(delay), 1, &AutoDiagnostics::onIdleTimer, this);
    if (_idleTimer < 0) {
        LOG4CPLUS_ERROR(logger(), "Failed to create shutdown pending timer");
        return;
    }
    LOG4CPLUS_INFO(logger(), "Started shutdownIdleTimer #" << _idleTimer << ", for sec: " << seconds);
}

void AutoDiagnostics::cancelIdleTimer()
{
    LOG4CPLUS_INFO(logger(), "Cancel shutdownIdleTimer #" << _idleTimer);
    if (_idleTimer >= 0)
        zloop_timer_end(_loop, _idleTimer);
    _idleTimer = -1;
}

int AutoDiagnostics::onIdleTimer(zloop_t*, int, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    self->_idleTimer = -1;
    self->onShutdownExpected();
    return 0;
}

void AutoDiagnostics::onShutdownExpected()
{
    // A cancel that came while the idle delay ran has set the state back.
    if (_shutdownState != 1)
        return;
    _shutdownState = 2;
    auto* notification = new (std::nothrow) NtfShutdownProcess("SHUTDOWN_EXPECTED");
    if (notification == nullptr)
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfShutdownProcess");
    else
        post(notification);
    _readyTimer = zloop_timer(_loop, _readyDelay, 1, &AutoDiagnostics::onReadyTimer, this);
    if (_readyTimer < 0) {
        LOG4CPLUS_ERROR(logger(), "Failed to create 1 min timer");
        return;
    }
    LOG4CPLUS_INFO(logger(), "Started shutdownReadyTimer #" << _readyTimer);
}

int AutoDiagnostics::onReadyTimer(zloop_t*, int, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    self->_readyTimer = -1;
    self->shutdown();
    return 0;
}

void AutoDiagnostics::onShutdownCanceled()
{
    LOG4CPLUS_INFO(logger(), "Cancel shutdownReadyTimer #" << _readyTimer);
    if (_readyTimer >= 0)
        zloop_timer_end(_loop, _readyTimer);
    _readyTimer = -1;
    if (_idleTimer >= 0)
        zloop_timer_end(_loop, _idleTimer);
    _idleTimer = -1;
    _shutdownState = 0;
}

void AutoDiagnostics::shutdown()
{
    LOG4CPLUS_INFO(logger(), "Shutting down PC now");
    runCommand(shutdownCommand());
}

// ------------------------------------------------------------------- diagnostic operations

void AutoDiagnostics::restartService()
{
    Poco::Mutex::ScopedLock lock(_mutex);
    LOG4CPLUS_DEBUG(logger(), "Request restarting service...");
    Poco::Util::ServerApplication::terminate();
}

int AutoDiagnostics::loadKernelModule()
{
    std::vector<std::string> command;
    {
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

void AutoDiagnostics::onChildsChanged(const std::vector<int>& pids)
{
    Poco::Mutex::ScopedLock lock(_mutex);
    _pids = pids;
}

void AutoDiagnostics::getPIDsList(std::vector<int>& pids)
{
    Poco::Mutex::ScopedLock lock(_mutex);
    pids = _pids;
}

} // namespace Tivor
