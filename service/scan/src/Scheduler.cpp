/*
 * Keeps the scheduled tasks in memory and in a database, and starts their scans when they fall
 * due. Public calls change the task list under _taskMutex, write the change to the store and post
 * RESCHEDULE to a CZMQ actor thread. That thread runs an event loop: on each command or timer it
 * walks the tasks, runs those that ScheduleTimes finds due, and arms a single timer for the
 * soonest next occurrence. _postMutex guards the actor pointer, while the loop and its timer are
 * used on the actor thread alone. initialize() has to succeed before commands are delivered, and
 * terminate() joins the thread before it closes the store.
 */
#include "Tivor/Scan/Scheduler.h"

#include "LocalClock.h"
#include "ScheduleTimes.h"
#include "TaskStore.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Scan/ScanConfig.h"
#include "Tivor/Scan/ScanManager.h"
#include "Tivor/Base/SecretStore.h"

#include <Poco/DateTimeFormatter.h>
#include <czmq.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <pthread.h>

#include <algorithm>
#include <limits>

namespace Tivor {

namespace {

using Configuration::IConfigurationManager;

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("scheduler"));
}

// A scan task without paths would have nothing to scan; addTask() and updateTaskConfig() both
// refuse it before anything is changed.
bool hasScanPaths(const TaskConfig& task)
{
    const auto& options = task.getOptions();
    return options.has_scanoptions() && options.scanoptions().scanpaths_size() > 0;
}

} // namespace

Scheduler::Scheduler(Collaborators collaborators)
    : _collaborators(std::move(collaborators)), _store(std::make_unique<TaskStore>(_collaborators.storage))
{
}

Scheduler::~Scheduler()
{
    // The actor thread holds a plain pointer to this object, so it must have ended before the
    // members go away.
    terminate();
}

std::optional<std::string> Scheduler::key() const
{
    try {
        // An explicit data folder brings its own secrets file, so the shared secrets object is
        // consulted only when no folder is set. initialize() picks the database path by the same
        // test, which keeps key and database together.
        if (_collaborators.dataFolder.empty()) {
            if (_collaborators.secrets == nullptr) {
                LOG4CPLUS_ERROR(logger(), "Database key unavailable: no secrets file");
                return std::nullopt;
            }
            return _collaborators.secrets->get(KeySecretName);
        }
        return SecretStore(_collaborators.dataFolder + "/" + SecretStore::RelativePath).get(KeySecretName);
    } catch (const Poco::Exception& e) {
        // The message names the file and the entry, never a value.
        LOG4CPLUS_ERROR(logger(), "Database key unavailable: " << e.message());
        return std::nullopt;
    }
}

bool Scheduler::initialize()
{
    const std::lock_guard lock(_taskMutex);
    // A second call while the actor is alive changes nothing and reports success.
    if (_actor != nullptr) {
        return true;
    }
    const std::string path = _collaborators.dataFolder.empty()
                                 ? AppDataPath::GetAppDataPath().toString() + TaskStore::RelativePath
                                 : _collaborators.dataFolder + "/" + TaskStore::RelativePath;
    // The order matters: the tasks can be loaded only over an open connection, and a failure of
    // either step closes the store again, so that initialize() can be tried anew.
    if (!_store->connect(path, key()) || !_store->load(_tasks)) {
        LOG4CPLUS_ERROR(logger(), "Failed to load scheduled task from db.");
        _store->disconnect();
        return false;
    }
    // zactor_new() returns only after the worker has signalled its pipe. By then _running tells
    // whether the loop was set up, which is how a failure on the other thread is noticed here.
    zactor_t* actor = zactor_new(&Scheduler::workerMain, this);
    if (actor == nullptr || !_running.load()) {
        LOG4CPLUS_ERROR(logger(), "Failed to initialize ManagerActor");
        zactor_destroy(&actor);
        _store->disconnect();
        return false;
    }
    {
        // post() may be called from other threads and reads the pointer under this mutex. It is
        // published only once the worker is known to run.
        const std::lock_guard post(_postMutex);
        _actor = actor;
    }
    // The injected delay wins over the configured one. Both this and _initTime are set before the
    // first RESCHEDULE is posted, because reschedule() reads them on the worker thread before it
    // takes the task mutex.
    if (_collaborators.startupDelay) {
        _startupDelay = *_collaborators.startupDelay;
    } else if (_collaborators.configuration != nullptr) {
        const auto minutes = _collaborators.configuration->getUInt64(IConfigurationManager::PROFILE_DEFAULT,
                                                                     "product.scheduler.onstartup.delay.minutes", false);
        _startupDelay = std::chrono::minutes(minutes);
    }
    _initTime = std::chrono::steady_clock::now();
    if (!_tasks.empty()) {
        post("RESCHEDULE");
    }
    return true;
}

void Scheduler::terminate()
{
    {
        // Not under the task mutex: a run on the scheduler thread takes it.
        const std::lock_guard post(_postMutex);
        if (_actor == nullptr) {
            return;
        }
        LOG4CPLUS_DEBUG(logger(), "Scheduler terminated");
        // Sends $TERM, which makes onCommand() end the loop, then waits for the thread and sets
        // the pointer to null. Later calls to post() then drop their command.
        zactor_destroy(&_actor);
    }
    const std::lock_guard lock(_taskMutex);
    // Cleared so that a later initialize() reads the outcome of its own worker and not a leftover
    // from this one.
    _running.store(false);
    // The thread is gone, so no task runs against a closed store.
    _store->disconnect();
}

void Scheduler::post(const char* command)
{
    // A ZeroMQ socket must not be used by two threads at once, so the lock also keeps senders
    // apart. The command is only queued; the caller does not wait for the pass it triggers.
    const std::lock_guard lock(_postMutex);
    if (_actor != nullptr) {
        zstr_send(_actor, command);
    }
}

Poco::DateTime Scheduler::now() const
{
    // Local wall-clock time, as ScheduleTimes expects. The same source stamps the last run, so the
    // two can be compared; an injected clock replaces it in both places.
    return _collaborators.localNow ? _collaborators.localNow() : LocalClock::now();
}

void Scheduler::store(const TaskConfig& task)
{
    _store->flush(task);
}

int32_t Scheduler::addTask(TaskConfig task)
{
    const std::lock_guard lock(_taskMutex);
    if (!hasScanPaths(task)) {
        LOG4CPLUS_ERROR(logger(), "Empty scan paths : can't addTask");
        return -1;
    }
    const int32_t id = _collaborators.nextTaskId ? _collaborators.nextTaskId() : -1;
    if (id <= 0) {
        // A counter that did not move would overwrite another task's row.
        LOG4CPLUS_ERROR(logger(), "No id for a new task");
        return -1;
    }
    task.setId(id);
    LOG4CPLUS_DEBUG(logger(), "Insert task with id = " << id);
    // Counts the task as run at the moment it is added. Without this, a daily 10:00 task added at
    // 12:00 would look like a missed run and could start at once; with it, the first run is the
    // next day at 10:00.
    task.setLastRun(now());
    store(task);
    _tasks.insert_or_assign(id, task);
    post("RESCHEDULE");
    return id;
}

void Scheduler::deleteTask(int32_t id)
{
    const std::lock_guard lock(_taskMutex);
    if (_tasks.erase(id) == 0) {
        LOG4CPLUS_ERROR(logger(), "Trying to delete task with unknown ID " << id);
        return;
    }
    _store->remove(id);
    // The timer may have been armed for the deleted task, so the next wake-up is worked out again
    // from those that remain.
    post("RESCHEDULE");
}

std::vector<int32_t> Scheduler::listTasks() const
{
    const std::lock_guard lock(_taskMutex);
    std::vector<int32_t> ids;
    ids.reserve(_tasks.size());
    for (const auto& [id, task] : _tasks) {
        ids.push_back(id);
    }
    return ids;
}

bool Scheduler::forceRunTask(int32_t id)
{
    {
        const std::lock_guard lock(_taskMutex);
        const auto found = _tasks.find(id);
        if (found == _tasks.end()) {
            LOG4CPLUS_ERROR(logger(), "Trying to force run non existing task");
            return false;
        }
        // Runs on the caller's thread, at once: neither the startup delay, the task's time nor its
        // enabled flag is looked at. The return value below says that the task exists, not that a
        // scan was started.
        runTask(found->second);
    }
    // The run may have moved the last run or disabled a one-time task, so the worker looks at the
    // list again.
    post("RESCHEDULE");
    return true;
}

bool Scheduler::getTaskConfig(int32_t id, TaskConfig& task) const
{
    const std::lock_guard lock(_taskMutex);
    const auto found = _tasks.find(id);
    if (found == _tasks.end()) {
        return false;
    }
    task = found->second;
    return true;
}

bool Scheduler::updateTaskConfig(int32_t id, const TaskConfig& task)
{
    const std::lock_guard lock(_taskMutex);
    const auto found = _tasks.find(id);
    if (found == _tasks.end()) {
        return false;
    }
    if (!hasScanPaths(task)) {
        LOG4CPLUS_ERROR(logger(), "Empty scan paths : can't reschedule");
        return false;
    }
    TaskConfig updated = task;
    // The id and the last run stay as they were, whatever the caller passes in. A caller's stale
    // last run could otherwise make an occurrence that has already run look due again.
    updated.setId(id);
    updated.setLastRun(found->second.getLastRun());
    found->second = updated;
    // Lets reschedule() warn once more if the new settings have an invalid day too.
    _warnedInvalidDay.erase(id);
    store(updated);
    post("RESCHEDULE");
    return true;
}

bool Scheduler::runTask(TaskConfig& task)
{
    // forceRunTask() and reschedule() already hold this mutex when they call in, so it has to be a
    // recursive one.
    const std::lock_guard lock(_taskMutex);
    switch (task.getType()) {
    case ServiceAPI::SCHEDULER_NTF:
        LOG4CPLUS_ERROR(logger(), "Not yet implemented handler for ntf task type");
        return false;
    case ServiceAPI::SCHEDULER_SCAN: {
        const auto& options = task.getOptions();
        // The last run moves only when a scan has really started. After a refusal it keeps its old
        // value, so a later pass can still catch the occurrence up while its window is open.
        if (!runScanTask(task.getId(), options.has_scanoptions() ? options.scanoptions() : ServiceAPI::MsgScanConfig())) {
            return false;
        }
        task.setLastRun(now());
        // A one-time task retires after its run; it stays listed and can still be forced.
        if (task.getFrequency() == ServiceAPI::FREQUENCY_ONCE) {
            task.setEnabled(false);
        }
        store(task);
        return true;
    }
    default:
        LOG4CPLUS_ERROR(logger(), "Unknown task type" << task.getType());
        return false;
    }
}

bool Scheduler::runScanTask(int32_t id, const ServiceAPI::MsgScanConfig& options)
{
    IConfigurationManager* configuration = _collaborators.configuration;
    constexpr auto Default = IConfigurationManager::PROFILE_DEFAULT;
    // Read anew for each run, so switching protection on or off applies from the next run without
    // touching the tasks.
    if (configuration == nullptr || !configuration->getBool(Default, "protection.av.enable", false)) {
        LOG4CPLUS_DEBUG(logger(), "Skip scan for " << id << " protection_av_enable " << 0);
        return false;
    }
    ScanManager* manager = _collaborators.scanManager;
    if (manager == nullptr) {
        return false;
    }
    // One scan per task at a time: a run that comes round while the previous one is still listed
    // is skipped, not queued. Scans of other tasks do not hold it back.
    for (const int32_t scanId : manager->getScanList()) {
        if (manager->getScanTaskId(scanId) == id) {
            LOG4CPLUS_ERROR(logger(), "Scan for task " << id << "still running, current scan skipped!!!");
            return false;
        }
    }
    // The task's exclusions are added to the configured ones, so a task can widen the lists but
    // not lift an entry from them.
    std::vector<std::string> excludedPaths = configuration->getStringList(Default, "engine.fs.path.exclusion.list", false);
    excludedPaths.insert(excludedPaths.end(), options.excludedpaths().begin(), options.excludedpaths().end());
    auto extensions = configuration->getStringList(Default, "engine.fs.file.extension.exclusion.list", false);
    extensions.insert(extensions.end(), options.excludedextensions().begin(), options.excludedextensions().end());
    ScanConfig::Options scanOptions;
    for (const auto& option : options.option()) {
        // If a key occurs twice in the message, the later value wins.
        scanOptions.insert_or_assign(option.key(), option.value());
    }
    // The message's PendingShutdown is left out: a scheduled scan never shuts the computer down.
    const ScanConfig config({options.scanpaths().begin(), options.scanpaths().end()}, excludedPaths,
                            configuration->getStringList(Default, "engine.fs.internal.path.exclusion.list", false),
                            extensions, ScanConfig::OriginScheduler, options.scantype(), options.scanname(),
                            scanOptions);
    // A scan id of 0 means that no scan was started.
    if (manager->startScan(config, "Scheduler", id) == 0) {
        return false;
    }
    LOG4CPLUS_DEBUG(logger(), "Run scan for " << id);
    return true;
}

void Scheduler::workerMain(zsock_t* pipe, void* self)
{
    pthread_setname_np(pthread_self(), "Scheduler");
    // The actor takes a plain function with a void pointer, which is the object that initialize()
    // passed to zactor_new().
    static_cast<Scheduler*>(self)->workerRun(pipe);
}

void Scheduler::workerRun(zsock_t* pipe)
{
    _loop = zloop_new();
    if (_loop == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to initialize ManagerReactor");
        // The signal is sent on failure too, else zactor_new() would wait forever. _running stays
        // false, and that is what tells initialize() about the failure.
        zsock_signal(pipe, 0);
        return;
    }
    if (zloop_reader(_loop, pipe, &Scheduler::onCommand, this) != 0) {
        LOG4CPLUS_ERROR(logger(), "Can't create poller");
        zloop_destroy(&_loop);
        zsock_signal(pipe, 0);
        return;
    }
    // A stop request from the process's signal handling must not end the loop: the service
    // stops the scheduler itself, in its order.
    zloop_set_nonstop(_loop, true);
    // Must come before the signal, because initialize() reads the flag as soon as the signal
    // arrives.
    _running.store(true);
    zsock_signal(pipe, 0);
    // Blocks here for the scheduler's whole life, until a handler returns -1.
    zloop_start(_loop);
    zloop_destroy(&_loop);
    // Timer ids belong to the loop just destroyed; a kept one would be cancelled on the wrong loop
    // after a restart.
    _timerId = -1;
    LOG4CPLUS_DEBUG(logger(), "stopped workerRun thread");
}

int Scheduler::onCommand(zloop_t* /*loop*/, zsock_t* reader, void* self)
{
    char* text = zstr_recv(reader);
    // No message means that the receive was interrupted; returning -1 ends the loop, while 0 keeps
    // it going.
    if (text == nullptr) {
        return -1;
    }
    const std::string command(text);
    // zstr_recv() hands over ownership of the text, which is freed once the copy is made.
    zstr_free(&text);
    LOG4CPLUS_DEBUG(logger(), "command on command socket: " << command);
    if (command == "$TERM") {
        return -1;
    }
    if (command == "RESCHEDULE") {
        static_cast<Scheduler*>(self)->reschedule();
    }
    return 0;
}

int Scheduler::onTimer(zloop_t* /*loop*/, int /*timerId*/, void* self)
{
    auto* scheduler = static_cast<Scheduler*>(self);
    // A one-shot timer is gone once it fired.
    scheduler->_timerId = -1;
    scheduler->reschedule();
    return 0;
}

void Scheduler::armTimer(std::chrono::milliseconds delay)
{
    // At least 1 ms: a negative delay cast to an unsigned size would turn into an enormous wait.
    const auto milliseconds = static_cast<size_t>(std::max<int64_t>(delay.count(), 1));
    _timerId = zloop_timer(_loop, milliseconds, 1, &Scheduler::onTimer, this);
    if (_timerId == -1) {
        LOG4CPLUS_ERROR(logger(), "Failed to create scheduler timer");
    }
}

void Scheduler::reschedule()
{
    // There is at most one timer. Whatever woke the worker, the old one goes first, since the list
    // may have changed since it was armed.
    if (_timerId != -1) {
        zloop_timer_end(_loop, _timerId);
        _timerId = -1;
    }
    if (!_initialized) {
        // The steady clock keeps the startup delay right when the wall clock is set. With a delay
        // of 5 minutes and 2 gone by, the timer gets 180,000 ms and no task is examined; a command
        // in between only arms it again for what is left.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - _initTime);
        const auto remaining = _startupDelay - elapsed;
        if (remaining.count() > 0) {
            LOG4CPLUS_DEBUG(logger(), "Scheduler not yet initialized, wait " << remaining.count() << " milliseconds");
            armTimer(remaining);
            return;
        }
        LOG4CPLUS_DEBUG(logger(), "Scheduler initialized");
        _initialized = true;
    }

    const std::lock_guard lock(_taskMutex);
    std::optional<int64_t> smallest;
    for (auto& [id, task] : _tasks) {
        if (!task.isEnabled()) {
            continue;
        }
        Poco::DateTime current = now();
        if (ScheduleTimes::readyToRun(task, current)) {
            runTask(task);
            // Starting a scan takes time, so the clock is read again before the next occurrence is
            // worked out.
            current = now();
        }
        // An occurrence at this very moment has just been examined: the timer waits for the
        // one after it, else it would fire again at once for as long as the clock reads it.
        const std::optional<Poco::DateTime> next = ScheduleTimes::nearest(task, current + Poco::Timespan(1000));
        if (!next) {
            // insert() succeeds only the first time for an id, so the warning does not repeat on
            // each pass.
            if (_warnedInvalidDay.insert(id).second) {
                LOG4CPLUS_WARN(logger(), "Invalid day for monthly task " << id);
            }
            continue;
        }
        // For a daily 10:00 task examined at exactly 10:00:00, next is tomorrow and the delay
        // 86,400,000 ms, not 0.
        const int64_t delay = (*next - current).totalMilliseconds();
        LOG4CPLUS_TRACE(logger(), id << " run in " << Poco::DateTimeFormatter::format(*next, "%Y.%m.%d %H:%M:%S"));
        smallest = std::min(smallest.value_or(std::numeric_limits<int64_t>::max()), delay);
    }
    // In the first two cases no timer is armed, and the loop sleeps until the next command
    // arrives.
    if (_tasks.empty()) {
        LOG4CPLUS_DEBUG(logger(), "There are no tasks in scheduler. Sleep...");
    } else if (!smallest) {
        LOG4CPLUS_DEBUG(logger(), "All tasks disabled. Sleep...");
    } else {
        LOG4CPLUS_DEBUG(logger(), "Time to next task - " << *smallest << " milliseconds");
        armTimer(std::chrono::milliseconds(*smallest));
    }
}

} // namespace Tivor
