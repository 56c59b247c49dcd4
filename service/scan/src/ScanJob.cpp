#include "ScanJob.h"

#include "Tivor/Base/LogText.h"
#include "Tivor/Decisions/ActionDecisionManager.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Scan/ScanFileIterator.h"
#include "Tivor/Sample/Tech.h"
#include "Tivor/TechEngine/TechEngine.h"

#include <Poco/Delegate.h>
#include <Poco/NotificationCenter.h>
#include <czmq.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <pthread.h>

#include <algorithm>
#include <memory>

namespace Tivor {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("scan"));
}

// At most one progress notification every half second, apart from the first and the last.
constexpr Poco::Timestamp::TimeDiff ProgressInterval = 500000;
// The walk that only counts stops here, so a very deep tree cannot hold the total back.
constexpr uint32_t CountingDepth = 20;

void post(NtfBase* notification)
{
    Poco::NotificationCenter::defaultCenter().postNotification(notification);
}

void nameThread(const std::string& name)
{
    // The kernel keeps 15 characters of a thread's name.
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

// Detection counts are written with "," between thousands.
bool parseCount(const std::string& text, int32_t& value)
{
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char c) { return c != ','; });
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) {
        return false;
    }
    value = std::stoi(digits);
    return true;
}

} // namespace

ScanManager::ScanJob::ScanJob(ScanManager* manager, const ScanConfig& config, int32_t scanId,
                              const std::string& client, int32_t taskId)
    : _manager(manager), _config(config), _scanId(scanId), _taskId(taskId), _listeners{client},
      _pendingShutdown(config.getPendingShutdown()), _errors(logger(), scanId)
{
}

ScanManager::ScanJob::~ScanJob()
{
    zactor_destroy(&_scanActor);
    zactor_destroy(&_counterActor);
}

ScanConfig ScanManager::ScanJob::config() const
{
    ScanConfig copy = _config;
    copy.setPendingShutdown(_pendingShutdown.load());
    return copy;
}

std::set<std::string> ScanManager::ScanJob::listeners() const
{
    const std::lock_guard lock(_listenersMutex);
    return _listeners;
}

void ScanManager::ScanJob::addListener(const std::string& client)
{
    const std::lock_guard lock(_listenersMutex);
    _listeners.insert(client);
}

void ScanManager::ScanJob::removeListener(const std::string& client)
{
    const std::lock_guard lock(_listenersMutex);
    if (_listeners.erase(client) == 0) {
        LOG4CPLUS_DEBUG(logger(), "Listener not exist");
    }
}

bool ScanManager::ScanJob::start()
{
    if (_scanActor != nullptr) {
        return true;
    }
    _counterActor = zactor_new(&ScanJob::countMain, this);
    if (_counterActor != nullptr) {
        _scanActor = zactor_new(&ScanJob::scanMain, this);
    }
    if (_scanActor == nullptr) {
        _notifyState(SCAN_STATE_NOT_STARTED);
        zactor_destroy(&_counterActor);
        return false;
    }
    return true;
}

void ScanManager::ScanJob::_sendWorkerCommand(const std::string& command)
{
    const int32_t state = _state.load();
    if (state != SCAN_STATE_RUNNING && state != SCAN_STATE_PAUSED) {
        return;
    }
    LOG4CPLUS_TRACE(logger(), "Sending " << command << " to scan worker");
    zstr_send(_scanActor, command.c_str());
}

void ScanManager::ScanJob::scanMain(zsock_t* pipe, void* self)
{
    static_cast<ScanJob*>(self)->_scan(pipe);
}

void ScanManager::ScanJob::countMain(zsock_t* pipe, void* self)
{
    static_cast<ScanJob*>(self)->_count(pipe);
}

void ScanManager::ScanJob::_scan(zsock_t* pipe)
{
    const auto log = logger();
    nameThread("Scan" + std::to_string(_scanId));
    LOG4CPLUS_INFO(log, "Started scan #" << _scanId);
    _scanPipe = pipe;
    // Posted here rather than by the creator once the thread exists: a short scan would
    // otherwise report its end before its start.
    _notifyScanEvent("Started");
    auto strategy = std::make_unique<ScanFileAccessIgnore>();
    auto iterator = std::make_unique<ScanFileIterator>(_scanId, _config, strategy.get());
    *iterator += Poco::delegate(this, &ScanJob::_onFileFound);
    _commandPoller = zpoller_new(pipe, nullptr);
    if (_commandPoller == nullptr) {
        LOG4CPLUS_ERROR(log, "Failed to create command poller for scan #" << _scanId);
        // The creator waits for a signal before it goes on.
        zsock_signal(pipe, 0);
    } else {
        // Running before the creator goes on, so a cancel sent right after the start is not lost.
        _notifyState(SCAN_STATE_RUNNING);
        zsock_signal(pipe, 0);
        iterator->iterate();
        _errors.finish();
        const std::string reason = _unfinishedReason(iterator->rootFailures());
        if (_state.load() != SCAN_STATE_CANCELED && !reason.empty()) {
            // The clients know five states and none for a failure: a scan that did not do its
            // work is canceled, and its closing event says why.
            LOG4CPLUS_WARN(log, "Scan #" << _scanId << " canceled: " << logSafe(reason));
            _status = reason;
            _notifyState(SCAN_STATE_CANCELED);
        } else if (_state.load() != SCAN_STATE_CANCELED) {
            const int32_t scanned = _scanned.load();
            if (scanned != _lastTotal) {
                _sendProgressEvent(scanned, scanned);
            }
            // Paths that were not found beside others that were: said, and the scan is done.
            for (const auto& failure : iterator->rootFailures())
                _status += (_status.empty() ? "" : "; ") + failure;
            _notifyState(SCAN_STATE_FINISHED);
            if (_pendingShutdown.load() && _manager->collaborators().requestShutdown) {
                _manager->collaborators().requestShutdown();
            }
        }
    }
    LOG4CPLUS_INFO(log, "Cleaning up scan #" << _scanId);
    iterator.reset();
    strategy.reset();
    zsock_send(pipe, "sis", "CMD", _scanId, "OVER");
    zpoller_destroy(&_commandPoller);
    LOG4CPLUS_INFO(log, "Finished scan #" << _scanId);
    // Stay until the owner's destruction says "$TERM", so the pipe outlives the "OVER".
    while (true) {
        char* text = zstr_recv(pipe);
        const bool term = text == nullptr || std::string(text) == "$TERM";
        zstr_free(&text);
        if (term) {
            break;
        }
    }
}

void ScanManager::ScanJob::_count(zsock_t* pipe)
{
    nameThread("Scan" + std::to_string(_scanId) + "_cnt");
    zsock_signal(pipe, 0);
    ScanFileAccessIgnore strategy;
    ScanFileIterator iterator(_scanId, _config, &strategy, CountingDepth);
    // The scan's own walk reports what it meets; this one would only say it twice.
    iterator.setReportErrors(false);
    iterator += Poco::delegate(this, &ScanJob::_onFileCounted);
    LOG4CPLUS_INFO(logger(), "Started counter thread for scan #" << _scanId);
    iterator.iterate();
    _total.store(_counted.load());
    LOG4CPLUS_INFO(logger(), "Finished counter thread for scan #" << _scanId << ", item count: " << _total.load());
    _counting.store(false);
}

void ScanManager::ScanJob::_onFileCounted(const void*, const std::string&)
{
    const int32_t counted = ++_counted;
    if (_total.load() < counted) {
        _total.store(counted);
    }
    if (_state.load() == SCAN_STATE_CANCELED) {
        throw ScanInterruptException();
    }
}

void ScanManager::ScanJob::_onFileFound(const void*, const std::string& path)
{
    // Commands are read between two files: without waiting while running, for as long as it
    // takes while paused.
    while (true) {
        const int timeout = _state.load() == SCAN_STATE_PAUSED ? -1 : 0;
        void* which = zpoller_wait(_commandPoller, timeout);
        if (which != nullptr) {
            _handleScanCommand();
        } else if (zpoller_terminated(_commandPoller)) {
            break;
        }
        if (_state.load() != SCAN_STATE_PAUSED && which == nullptr) {
            break;
        }
    }
    if (_state.load() == SCAN_STATE_CANCELED) {
        throw ScanInterruptException();
    }
    _scanFile(path);
    _updateProgress(++_scanned);
}

void ScanManager::ScanJob::_handleScanCommand()
{
    char* text = zstr_recv(_scanPipe);
    const std::string command = text != nullptr ? text : "";
    zstr_free(&text);
    if (command == "PAUSE") {
        _notifyState(SCAN_STATE_PAUSED);
    } else if (command == "RESUME") {
        _notifyState(SCAN_STATE_RUNNING);
    } else if (command == "CANCEL" || command == "$TERM") {
        _notifyState(SCAN_STATE_CANCELED);
    } else {
        LOG4CPLUS_WARN(logger(), "Scan worker #" << _scanId << ", unknown command: " << command);
    }
}

QIVTechConfig ScanManager::ScanJob::_getQIVTechConfig() const
{
    TechEngine* engine = _manager->getTechEngine();
    if (engine == nullptr) {
        LOG4CPLUS_FATAL(logger(), "Failed to get QivTechConfig because TechEngine is nullptr");
        return QIVTechConfig{};
    }
    QIVTechConfig config = engine->getQIVTechConfig(QIVAPI::QIVTYPE_ON_DEMAND);
    const auto& options = _config.getOptions();
    if (options.empty()) {
        return config;
    }
    // A detection that the request does not name keeps the engine's on-demand setting: clients
    // that send none would otherwise scan with every detection off.
    const auto take = [&options](const char* name, bool& flag) {
        const auto found = options.find(name);
        if (found != options.end()) {
            flag = found->second;
        }
    };
    take("detect_virus", config.detectVirus);
    take("detect_spyware", config.detectSpyware);
    take("detect_hacking_tool", config.detectHackingTool);
    take("detect_suspects", config.detectSuspect);
    take("detect_PUPs", config.detectPup);
    take("scan_compresed_file", config.analyzeArchives);
    // The engine holds "engine.tech.ruvela.enable" of the on-demand profile as it stands, kept
    // current on every change: reading it from the configuration here would cost a document
    // query for every file of the scan.
    config.useRuvela = _manager->collaborators().configuration != nullptr && config.useRuvela;
    config.useCache = true;
    config.cacheUpdateAsync = false;
    return config;
}

void ScanManager::ScanJob::_scanFile(const std::string& path)
{
    const auto log = logger();
    std::unique_ptr<Sample> sample(new (std::nothrow) Sample(0, nullptr));
    if (!sample) {
        LOG4CPLUS_ERROR(log, "Failed to allocate Sample");
        return;
    }
    sample->profile = Configuration::IConfigurationManager::PROFILE_ON_DEMAND;
    sample->set(Sample::FILENAME, path);
    sample->set(Sample::ONDEMAND, "true");
    sample->set(Sample::SCAN_ID, _scanId);
    sample->set(Sample::SCAN_ORIGIN, _config.getScanOrigin());
    if (!_config.getScanName().empty()) {
        sample->set(Sample::SCAN_NAME, _config.getScanName());
    }
    const bool quarantined = path.rfind(Sample::QuarantinePrefix, 0) == 0;
    sample->set(Sample::TYPE, quarantined ? Sample::TypeQuarantine : Sample::TypeFile);

    QIVTechConfig config = _getQIVTechConfig();
    TechEngine* engine = _manager->getTechEngine();
    const auto makeTech = [engine, &sample, &config]() -> Tech* {
        return engine != nullptr ? engine->technologies().createQIVTech(sample.get(), &config) : nullptr;
    };
    if (std::unique_ptr<Tech> tech{makeTech()}) {
        if (tech->analyze()) {
            ++_analysed;
        } else if (sample->get(Sample::KEY_FILTER_REASON) == Sample::NonExisted) {
            // Excluded files are left out on purpose; anything else found no engine to answer.
            ++_notAnalysed;
            _errors.report("File not analysed: " + path);
        }
        tech->updateStatCounter();
        tech.reset();
        const std::string& infected = sample->get(Sample::INFECTED);
        if (infected != Sample::NonExisted) {
            int32_t detections = 0;
            if (!parseCount(infected, detections)) {
                LOG4CPLUS_ERROR(log, "Convertation failed: string to int");
            } else if (detections != 0) {
                _treats += detections;
            }
        }
    } else {
        _errors.report("Can't create Tech for file scan");
    }

    if (ActionDecisionManager* decisions = _manager->getActionDecisionManager()) {
        if (decisions->processSample(sample.get()) == PerformedAction{1}) {
            LOG4CPLUS_INFO(log, "Reanalyzing disinfected sample: " << logSafe(path));
            if (std::unique_ptr<Tech> again{makeTech()}) {
                again->analyze();
            }
        }
    } else {
        LOG4CPLUS_ERROR(log, "Action Decision Manager is not available in the Scan Manager");
    }
    LOG4CPLUS_DEBUG(log, "Analyzed " << logSafe(path));
}

std::string ScanManager::ScanJob::_unfinishedReason(const std::vector<std::string>& rootFailures) const
{
    if (_scanned.load() == 0 && !rootFailures.empty()) {
        std::string reason;
        for (const auto& failure : rootFailures)
            reason += (reason.empty() ? "" : "; ") + failure;
        return reason;
    }
    // No result for any file it found: not a clean scan, whatever its verdicts say.
    if (_notAnalysed.load() > 0 && _analysed.load() == 0)
        return "Engine not available: no file analysed";
    return {};
}

void ScanManager::ScanJob::_updateProgress(int32_t value)
{
    const int32_t total = _total.load();
    if (_lastProgress != 0 && value != total && _lastProgressTime.elapsed() < ProgressInterval + 1) {
        return;
    }
    _lastProgressTime.update();
    _sendProgressEvent(std::min(value, total), total);
}

void ScanManager::ScanJob::_sendProgressEvent(int32_t progress, int32_t total)
{
    LOG4CPLUS_INFO(logger(), "Notifying progress (scan #" << _scanId << "): " << progress << " out of " << total);
    auto* notification = new NtfScanProgress(_scanId, progress, total, _treats.load());
    notification->receivers = listeners();
    post(notification);
    _lastProgress = progress;
    _lastTotal = total;
}

void ScanManager::ScanJob::_notifyState(int32_t state)
{
    _state.store(state);
    post(new NtfScanStateChanged(_scanId, _config.getScanName(), static_cast<ServiceAPI::ScanState>(state)));
    LOG4CPLUS_INFO(logger(), "Notifying state changed for scan #" << _scanId << " , state: " << state);
    if (state == SCAN_STATE_FINISHED) {
        _notifyScanEvent("Finished");
    } else if (state == SCAN_STATE_CANCELED) {
        _notifyScanEvent("Canceled");
    }
}

void ScanManager::ScanJob::_notifyScanEvent(const std::string& word)
{
    const auto& paths = _config.getPaths();
    if (paths.empty()) {
        return;
    }
    auto* event = new NtfEvent(Sample::TypeScan);
    event->addProperty(Sample::TYPE, Sample::TypeScan);
    // The scan id also goes into the stored event's own column, so events can be asked for by scan.
    event->setScanId(_scanId);
    event->addProperty(ServiceAPI::SCAN_ORIGIN, std::to_string(_config.getScanOrigin()));
    event->addProperty(ServiceAPI::SCAN_TYPE, std::to_string(_config.getScanType()));
    if (!_config.getScanName().empty()) {
        event->addProperty(ServiceAPI::SCAN_NAME, _config.getScanName());
    }
    if (_taskId != -1) {
        const auto& taskName = _manager->collaborators().taskName;
        event->addProperty(ServiceAPI::TASK_NAME, taskName ? taskName(_taskId) : std::string());
    }
    event->addProperty(ServiceAPI::TASK_ID, std::to_string(_taskId));
    event->addProperty(ServiceAPI::SCAN_EVENT, word);
    std::string joined;
    for (const auto& path : paths) {
        joined += (joined.empty() ? "" : " | ") + path;
    }
    event->addProperty(ServiceAPI::SCAN_PATHS, joined);
    if (!_status.empty() && (word == "Finished" || word == "Canceled")) {
        event->addProperty(ServiceAPI::STATUS, _status);
    }
    event->receivers = listeners();
    post(event);
}

} // namespace Tivor
