#include "Tivor/Decisions/FileProcessActionInput.h"

#include "FileProcessWorker.h"
#include "WaitingRoom.h"

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Decisions/ActionController.h"
#include "Tivor/Kctl/Records.h"
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/AutoDiag/ModuleStatus.h"
#include "Tivor/Intercept/SampleEvents.h"
#include "Tivor/Sample/Sample.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <utility>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace Tivor::Intercept {

namespace Keys = Configuration;
using Profile = Configuration::ConfigurationManager::CONFIG_PROFILE;

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("fp_intr");
    return instance;
}

constexpr uint32_t word(uint32_t profile, uint32_t option)
{
    return profile << 16 | option;
}

// Auto-diagnostics keeps a module's callback for good; it reaches the input only through this
// handle, which the input's destructor clears.
struct StatusHandle {
    std::mutex mutex;
    FileProcessActionInput* input = nullptr;

    static bool callback(void* object, ModuleStatus& status)
    {
        auto* handle = static_cast<StatusHandle*>(object);
        std::lock_guard lock(handle->mutex);
        if (handle->input != nullptr)
            return handle->input->getStatus(status);
        status.status = false;
        status.message = "Interception is suspended";
        status.error = MODULE_STATUS_FAILURE;
        return true;
    }
};

StatusHandle& statusHandle()
{
    static StatusHandle handle;
    return handle;
}

// Lists read the configuration profile of the same kind of check as the kernel profile.
Profile listProfile(uint32_t kernelProfile)
{
    switch (kernelProfile) {
    case 1:
        return Profile::PROFILE_ON_ACCESS;
    case 2:
        return Profile::PROFILE_ON_EXEC;
    case 3:
        return Profile::PROFILE_ON_PREFETCH;
    default:
        return Profile::PROFILE_DEFAULT;
    }
}

std::string u32(uint32_t value)
{
    std::string out;
    Kctl::putU32(out, value);
    return out;
}

std::string u64(uint64_t value)
{
    std::string out = u32(static_cast<uint32_t>(value));
    Kctl::putU32(out, static_cast<uint32_t>(value >> 32));
    return out;
}

// Settings the kernel side does not hold but that a verdict depends on: the signature set, the
// engine's own cache generation, the analysis and protection switches. The exclusion lists the
// kernel side holds tell it themselves.
bool couldChangeAVerdict(const std::string& key)
{
    if (key == Keys::update_lastupdate_datetime || key == Keys::engine_cache_global_sequence)
        return true;
    for (const char* prefix : {"engine.fs.", "engine.tech.", "protection."})
        if (key.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The kernel side holds the opener until it has an answer or its time for the event runs out.
bool holdsTheOpener(const Sample& sample)
{
    return sample.profile == Profile::PROFILE_ON_ACCESS || sample.profile == Profile::PROFILE_ON_EXEC;
}

// The check the kernel side asks for after a file was written: nobody waits on its answer.
bool checksAfterWrite(const Sample& sample)
{
    return sample.profile == Profile::PROFILE_ON_PREFETCH && sample.get(Sample::TYPE) == Sample::TypeFile;
}

// Checks after a write kept while their queue is full, each of another file.
constexpr std::size_t MaxChecksAfterWriteWaiting = 4096;

// Room is waited for while the kernel side still waits for the answer, less the time the answer
// needs to get back to it; a time-out of 0 is a kernel side that waits without limit.
WaitingRoom::Clock::time_point answerDeadline(const Sample& sample)
{
    using std::chrono::milliseconds;
    if (sample.timeout <= 0)
        return WaitingRoom::Clock::time_point::max();
    const milliseconds timeout(sample.timeout);
    return WaitingRoom::Clock::now() + timeout - std::min<milliseconds>(timeout / 10, milliseconds(100));
}

std::string texts(const std::vector<std::string>& list)
{
    std::string out;
    for (const auto& text : list) {
        out.append(text);
        out.push_back('\0');
    }
    return out;
}

} // namespace

const std::map<std::string, std::vector<uint32_t>> FileProcessActionInput::configItems = {
    {Keys::engine_fs_file_extension_exclusion_enable, {word(1, 128), word(2, 128), word(3, 128)}},
    {Keys::engine_fs_file_extension_exclusion_list, {word(1, 128), word(2, 128), word(3, 128)}},
    {Keys::engine_fs_internal_path_exclusion_list, {word(1, 4096), word(2, 4096), word(3, 4096)}},
    {Keys::engine_fs_path_exclusion_list, {word(1, 64), word(2, 64), word(3, 64)}},
    {Keys::interception_file_enable, {word(1, 1)}},
    {Keys::interception_file_open_default_timeout_operation, {word(1, 4)}},
    {Keys::interception_file_open_default_timeout_operation_ttl, {word(1, 8)}},
    {Keys::interception_file_open_timeout, {word(1, 2)}},
    {Keys::interception_fs_detect_file_changes_enable, {word(3, 8192)}},
    {Keys::interception_fs_detect_file_changes_locations, {word(3, 8192)}},
    {Keys::interception_fs_enable, {word(1, 1), word(2, 1)}},
    {Keys::interception_logger_log_level, {word(0, 2048)}},
    {Keys::interception_process_create_default_timeout_operation, {word(2, 4)}},
    {Keys::interception_process_create_default_timeout_operation_ttl, {word(2, 8)}},
    {Keys::interception_process_create_timeout, {word(2, 2)}},
    {Keys::interception_process_enable, {word(2, 1)}},
    {Keys::interception_stuck_probe_period, {word(0, 1024)}},
    {Keys::interception_stuck_timeouts_amount, {word(0, 256)}},
    {Keys::interception_stuck_timeouts_duration, {word(0, 512)}},
};

FileProcessActionInput::FileProcessActionInput(const std::string& runFolder,
                                               Configuration::ConfigurationManager& configuration,
                                               AbstractChildsWatcher& watcher, AutoDiagnostics& diagnostics)
    : InterceptedActionInput(configuration), _watcher(&watcher), _diagnostics(diagnostics),
      _worker(std::make_unique<Worker>(this))
{
    for (auto& room : _waiting)
        room = std::make_unique<WaitingRoom>(
            [this](Sample* sample, WaitingRoom::Clock::time_point until, std::stop_token stop) {
                ActionController* controller = actionController();
                return controller != nullptr &&
                       controller->postSample(sample, until, std::move(stop)) == ERR_SUCCESS;
            },
            [this](Sample* sample) { letThrough(sample); });
    _afterWrite = std::make_unique<WaitingRoom>(
        [this](Sample* sample, WaitingRoom::Clock::time_point until, std::stop_token stop) {
            ActionController* controller = actionController();
            return controller != nullptr && controller->postSample(sample, until, std::move(stop)) == ERR_SUCCESS;
        },
        [this](Sample* sample) { letThrough(sample); },
        WaitingRoom::Coalescing{[](const Sample& sample) { return sample.get(Sample::FILENAME); },
                                [this](Sample* sample) { answerSuperseded(sample); }, MaxChecksAfterWriteWaiting});
    if (!runFolder.empty())
        fsps_kevent_set_run_folder(runFolder);
    fsps_kevent_set_log_hook([](int level, const std::string& text) { logger().log(level, text); });
    {
        std::lock_guard lock(statusHandle().mutex);
        statusHandle().input = this;
    }
    _diagnostics.registerModule(ModuleName, new StatusCallback_t{&statusHandle(), &StatusHandle::callback});
}

FileProcessActionInput::~FileProcessActionInput()
{
    {
        std::lock_guard lock(statusHandle().mutex);
        if (statusHandle().input == this)
            statusHandle().input = nullptr;
    }
    // The configuration subscriptions end only with the base class, after the worker: from
    // here on nothing more is queued.
    _closing = true;
    stopWaiting();
    _worker->stop();
}

int FileProcessActionInput::init()
{
    return 0;
}

int FileProcessActionInput::start()
{
    _started = true;
    for (auto& room : _waiting)
        room->start();
    _afterWrite->start();
    _worker->start();
    registerOwnProcess();
    sendAllConfig();
    return 0;
}

void FileProcessActionInput::stop()
{
    // Those still waiting are answered while the worker can still send the answers.
    stopWaiting();
    _worker->stop();
}

void FileProcessActionInput::stopWaiting()
{
    for (auto& room : _waiting)
        room->stop();
    _afterWrite->stop();
}

WaitingRoom& FileProcessActionInput::roomFor(const Sample& sample)
{
    return *_waiting[sample.profile == Profile::PROFILE_ON_EXEC ? 1 : 0];
}

void FileProcessActionInput::onConfigChanged(const std::string& key)
{
    // What the longest analysis is made of.
    const bool longest = key == Keys::engine_sample_send_maxsize_kb || key == Keys::interception_file_open_timeout ||
                         key == Keys::interception_process_create_timeout;
    const auto found = configItems.find(key);
    if (found == configItems.end()) {
        if (couldChangeAVerdict(key))
            forgetVerdicts(key + " changed");
    } else {
        LOG4CPLUS_TRACE(logger(), "Received changed config for " << key);
        for (const uint32_t packed : found->second)
            putConfigItem(key, packed, packed >> 16);
    }
    if (longest)
        putLongestAnalysis();
}

void FileProcessActionInput::putLongestAnalysis()
{
    if (_closing)
        return;
    auto& configuration = this->configuration();
    uint64_t largestKb = 0;
    try {
        largestKb = configuration.getUInt64(Profile::PROFILE_PERMANENT_PROTECTION, Keys::engine_sample_send_maxsize_kb,
                                            false);
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(logger(), "Failed to read the largest file analysed on access: " << error.what());
    }
    // No key bounds an analysis in time: the largest file analysed on access, read at the
    // slowest rate the engine is taken to keep, bounds it. Without a size limit nothing does,
    // and the kernel side then holds an open no longer than its time-out.
    const uint64_t readingMs = (largestKb * 1000 + SlowestAnalysisKbPerSecond - 1) / SlowestAnalysisKbPerSecond;
    for (const auto& [profile, timeoutKey] : {std::pair{1u, &Keys::interception_file_open_timeout},
                                              std::pair{2u, &Keys::interception_process_create_timeout}}) {
        uint64_t timeout = 0;
        try {
            timeout = configuration.getUInt64(Profile::PROFILE_DEFAULT, *timeoutKey, false);
        } catch (const std::exception& error) {
            LOG4CPLUS_ERROR(logger(), "Failed to read " << *timeoutKey << ": " << error.what());
        }
        const uint64_t longest = largestKb == 0 || timeout == 0 ? 0 : std::min<uint64_t>(timeout + readingMs, UINT32_MAX);
        auto record = std::make_unique<fsps_kevent_config_st>();
        record->type = word(profile, LongestAnalysisOption);
        record->data = u32(static_cast<uint32_t>(longest));
        LOG4CPLUS_TRACE(logger(), "Added raw_opt(" << record->type << ") option:(" << LongestAnalysisOption
                                                   << ") value:(" << longest << ") profile:(" << profile << ")");
        _worker->queueConfig(std::move(record));
    }
}

void FileProcessActionInput::analysing(const Sample& sample, bool inEngine)
{
    // A probe is let through without a wait, and a sample without a time-out is waited for
    // as long as it takes.
    if (!holdsTheOpener(sample) || sample.probe != 0 || sample.timeout <= 0)
        return;
    using std::chrono::milliseconds;
    _worker->analysing(static_cast<uint32_t>(sample.eventId), milliseconds(sample.receivedTime().elapsed() / 1000),
                       milliseconds(sample.timeout), inEngine);
}

void FileProcessActionInput::putConfigItem(const std::string& keyIn, uint32_t packed, uint32_t profile)
{
    if (_closing)
        return;
    const uint32_t option = packed & 0xFFFFu;
    auto& configuration = this->configuration();
    const auto flag = [&](const std::string& key) { return configuration.getBool(Profile::PROFILE_DEFAULT, key, false); };
    std::string key = keyIn;
    auto record = std::make_unique<fsps_kevent_config_st>();
    record->type = option | (profile << 16);
    std::ostringstream trace;
    try {
        switch (option) {
        case 1: {
            if (key == Keys::interception_fs_enable)
                key = profile == 1 ? Keys::interception_file_enable : Keys::interception_process_enable;
            const uint32_t value = flag(key) && flag(Keys::interception_fs_enable) && reporting() ? 1 : 0;
            record->data = u32(value);
            trace << value;
            break;
        }
        case 2: case 8: case 256: case 512: case 1024: case 2048: {
            const uint64_t value = configuration.getUInt64(Profile::PROFILE_DEFAULT, key, false);
            record->data = u64(value);
            trace << value;
            break;
        }
        case 4: {
            const uint32_t value = configuration.getUInt64(Profile::PROFILE_DEFAULT, key, false) == 2 ? 1 : 0;
            record->data = u32(value);
            trace << value;
            break;
        }
        case 64: case 128: case 4096: case 8192: {
            std::vector<std::string> list;
            if (option == 128) {
                key = Keys::engine_fs_file_extension_exclusion_list;
                if (flag(Keys::engine_fs_file_extension_exclusion_enable))
                    list = configuration.getStringList(listProfile(profile), key, false);
            } else if (option == 8192) {
                key = Keys::interception_fs_detect_file_changes_locations;
                if (flag(Keys::interception_fs_detect_file_changes_enable))
                    list = configuration.getStringList(Profile::PROFILE_DEFAULT, key, false);
            } else {
                list = configuration.getStringList(listProfile(profile), key, false);
            }
            record->data = texts(list);
            for (const auto& text : list)
                trace << logSafe(text) << ' ';
            break;
        }
        default:
            LOG4CPLUS_FATAL(logger(), "FileProcessActionInput::onHandler: Unreachable code: option("
                                          << option << ") profile(" << profile << ") key:(" << key << ")");
            return;
        }
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(logger(), "Failed to put option(" << option << ") profile(" << profile << ") key:(" << key
                                                          << "): " << error.what());
        return;
    }
    if (option == 64 || option == 128 || option == 4096 || option == 8192)
        LOG4CPLUS_TRACE(logger(), "Added raw_opt(" << packed << ") option:(" << option << ") profile(" << profile
                                                   << ") key(" << key << ") value(" << trace.str() << ")");
    else
        LOG4CPLUS_TRACE(logger(), "Added raw_opt(" << packed << ") option:(" << option << ")  key:(" << key
                                                   << ") value:(" << trace.str() << ") profile:(" << profile << ")");
    _worker->queueConfig(std::move(record));
}

void FileProcessActionInput::forgetVerdicts(const std::string& why)
{
    if (_closing)
        return;
    LOG4CPLUS_DEBUG(logger(), "Verdicts the kernel side holds are forgotten: " << why);
    auto record = std::make_unique<fsps_kevent_config_st>();
    record->type = word(0, ForgetVerdictsOption);
    record->data = u32(1);
    _worker->queueConfig(std::move(record));
}

void FileProcessActionInput::sendAllConfig()
{
    for (const auto& [key, words] : configItems)
        for (const uint32_t packed : words)
            putConfigItem(key, packed, packed >> 16);
    putLongestAnalysis();
    // The kernel side outlives a service: what it keeps was decided by an earlier one, whose
    // decision tree and behaviour rules may not be the catalogs this one read at its start.
    forgetVerdicts("the catalogs in force may have changed");
}

void FileProcessActionInput::registerOwnProcess()
{
    // The name every caller of the watcher passes: the list is recomputed whole, and the web
    // proxy's ACL helpers must stay out of it whoever recomputes it.
    _watcher->update(PIDVec{static_cast<int>(::getpid())}, "acl_helper");
}

void FileProcessActionInput::pause()
{
    LOG4CPLUS_INFO(logger(), "Pausing fp engine");
    _held = true;
    putConfigItem(Keys::interception_fs_enable, word(1, 1), 1);
    putConfigItem(Keys::interception_fs_enable, word(2, 1), 2);
}

void FileProcessActionInput::resume()
{
    LOG4CPLUS_INFO(logger(), "Resuming fp engine");
    _held = false;
    putConfigItem(Keys::interception_fs_enable, word(1, 1), 1);
    putConfigItem(Keys::interception_fs_enable, word(2, 1), 2);
}

void FileProcessActionInput::setTrustedPids(const PIDVec& pids)
{
    if (_closing)
        return;
    LOG4CPLUS_INFO(logger(), "trusted pids");
    for (const uint32_t profile : {1u, 2u}) {
        auto record = std::make_unique<fsps_kevent_config_st>();
        record->type = word(profile, 16);
        for (const int pid : pids)
            Kctl::putU32(record->data, static_cast<uint32_t>(pid));
        _worker->queueConfig(std::move(record));
    }
}

void FileProcessActionInput::postResponse(int eventId, int verdict, unsigned value)
{
    postResponse(eventId, verdict == 1 ? FSPS_KEVENT_DENY : FSPS_KEVENT_ALLOW, value);
}

void FileProcessActionInput::postResponse(int eventId, fsps_kevent_action action, unsigned value)
{
    auto response = std::make_unique<fsps_kevent_response_st>();
    response->id = static_cast<int64_t>(eventId);
    response->action = action;
    response->value = value;
    _worker->queueResponse(std::move(response));
}

void FileProcessActionInput::postAction(Sample* sample)
{
    ActionController* controller = actionController();
    if (controller == nullptr) {
        letThrough(sample);
        return;
    }
    // A held open that found the queue full waits for room rather than going through
    // unanalysed: else a flood of opens would let any file through. It waits on the room's
    // thread, so that notices and answers keep flowing on this one, and a newcomer never
    // overtakes those already waiting. Opens and executions wait apart: each for its own queue.
    // A check after a write that finds its queue full waits as well, without a deadline since
    // nobody is held for it: dropped, the written file would go unanalysed until its next open.
    const bool held = holdsTheOpener(*sample);
    WaitingRoom* room = held ? &roomFor(*sample) : checksAfterWrite(*sample) ? _afterWrite.get() : nullptr;
    if (!(room != nullptr && room->occupied()) && controller->postSample(sample) == ERR_SUCCESS)
        return;
    if (room != nullptr &&
        room->enter(sample, held ? answerDeadline(*sample) : WaitingRoom::Clock::time_point::max()))
        return;
    letThrough(sample);
}

void FileProcessActionInput::answerSuperseded(Sample* sample)
{
    // Answered as its kind needs it (a check after a write holds nobody), without a line.
    sample->allow(0);
    delete sample;
}

void FileProcessActionInput::letThrough(Sample* sample)
{
    // A busy machine skips requests at the rate of its file events.
    HX_LOG_WARN_LIMITED(logger(), "Request skipped : id("
                                      << sample->eventId << ") pid(" << sample->pid << ") ppid("
                                      << sample->get(Sample::PPID) << ") uid(" << sample->uid << ") fpath("
                                      << logSafe(sample->get(Sample::FILENAME)) << ")");
    postResponse(sample->eventId, FSPS_KEVENT_ALLOW, 0);
    // A held open or exec let go unanalysed (no room in time, no controller) shows in the reports.
    if (holdsTheOpener(*sample))
        postUnanalysed(*sample, "allowed without analysis");
    delete sample;
}

void FileProcessActionInput::postStatusEvent(int status)
{
    ModuleStatus moduleStatus;
    if (status == FSPS_STATUS_DEPARTED) {
        LOG4CPLUS_INFO(logger(), "Kernel module was unloaded");
        moduleStatus.status = false;
        moduleStatus.message = "Kernel module was unloaded";
        moduleStatus.error = MODULE_STATUS_FAILURE;
    } else if (status == FSPS_STATUS_CONNECTED) {
        LOG4CPLUS_INFO(logger(), "Kernel module was loaded and interception working");
        moduleStatus.status = true;
        moduleStatus.error = MODULE_STATUS_WORKING;
        // A newly loaded kernel side starts from its own defaults.
        registerOwnProcess();
        sendAllConfig();
    } else {
        LOG4CPLUS_ERROR(logger(), "PostStatusEvent: something wrong");
        return;
    }
    _diagnostics.postStatusEvent(ModuleName, moduleStatus);
}

bool FileProcessActionInput::getStatus(ModuleStatus& status)
{
    status.status = false;
    status.error = MODULE_STATUS_FAILURE;
    const char* text = nullptr;
    if (fsps_kevent_get_status(&text) != FSPS_OK) {
        if (text != nullptr)
            status.message = text;
        return true;
    }
    if (!reporting()) {
        status.message = "Interception is suspended";
        return true;
    }
    status.status = true;
    status.error = MODULE_STATUS_WORKING;
    return true;
}

} // namespace Tivor::Intercept
