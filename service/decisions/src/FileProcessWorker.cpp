/*
 * Runs a libev loop on its own thread that turns records from the fsps_kevent client into Sample
 * objects for the owner, and sends answers and configuration records back. Callers append to
 * mutex-guarded queues and wake the loop, which does the sending itself; when the channel is full,
 * a one-shot writable watcher holds both queues back until there is room. Analyses that run long
 * are announced from a timer on the same loop. A second thread, switched on and off by an accepted
 * configuration record, polls for process exits and removes them from a shared pid-to-pgid map.
 * The watchers must be armed before the loop thread starts and taken down only after it has been
 * joined.
 */
#include "FileProcessWorker.h"

#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Kctl/Records.h"
#include "Tivor/Proc/ProcessEvents.h"
#include "Tivor/Proc/ProcessInfo.h"
#include "Tivor/Intercept/SampleEvents.h"
#include "Tivor/Sample/Sample.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/thread/threads.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace Tivor::Intercept {

namespace {

// The logger is looked up on the first call; initialisation of a function-local static is
// thread-safe, so it does not matter which thread logs first.
log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("fp_intr");
    return instance;
}

// Type of the configuration record whose leading 32-bit value turns the process exit watcher on or
// off once the client has accepted the record.
constexpr uint32_t ExecEnabledWord = 0x20001;

// What a record of type 0 becomes.
const std::string NoType;

// What onEvent picks for each record type. The string is pointed to, not copied, so it has to be
// one with static lifetime.
struct EventKind {
    const std::string* type;
    int32_t profile;
};

} // namespace

FileProcessActionInput::Worker::Worker(FileProcessActionInput* owner) : _owner(owner)
{
    _loop = ev_loop_new(EVFLAG_AUTO);
    if (_loop == nullptr)
        throw std::runtime_error("FileProcessActionInput worker: cannot create its event loop");
    // libev passes callbacks only the loop and the watcher, so the static callbacks that need the
    // worker get it back from the loop's user data.
    ev_set_userdata(_loop, this);
    // The wake-ups are live from the start, so records queued before the thread runs are
    // drained on its first pass.
    ev_async_init(&_writeWatcher, &Worker::writeCallback);
    ev_async_init(&_stopWatcher, &Worker::stopCallback);
    // Only the callback is set here: the descriptor and event mask are not known until waitForRoom
    // fills them in, so the watcher must not be started before that.
    ev_init(&_roomWatcher, &Worker::roomCallback);
    ev_async_start(_loop, &_writeWatcher);
    ev_async_start(_loop, &_stopWatcher);
    // Left unstarted with no delay and no repeat; tellStillAnalysing sets a fresh one-shot delay
    // each time it is needed.
    ev_timer_init(&_analysingTimer, &Worker::analysingCallback, 0., 0.);
}

FileProcessActionInput::Worker::~Worker()
{
    // The loop thread has to be joined before the watchers are touched, and the loop is destroyed
    // last because the stops below still use it.
    stop();
    ev_async_stop(_loop, &_writeWatcher);
    ev_async_stop(_loop, &_stopWatcher);
    ev_io_stop(_loop, &_roomWatcher);
    ev_timer_stop(_loop, &_analysingTimer);
    ev_loop_destroy(_loop);
}

// Brings up the client, then the watchers, then the thread. Any failure returns before the thread
// exists, so stop() has nothing to undo and a later start() runs the whole sequence again; a call
// while the thread is running does nothing.
void FileProcessActionInput::Worker::start()
{
    if (_thread.joinable())
        return;
    if (fsps_kevent_init(nullptr, nullptr) != FSPS_OK) {
        LOG4CPLUS_ERROR(logger(), "Worker failed to initialize fsps_kevent");
        return;
    }
    LOG4CPLUS_INFO(logger(), "Worker fsps_kevent initialized");
    const int connected = fsps_kevent_connect(&Worker::recieveCallback, nullptr, this);
    fsps_kevent_set_status_callback(&Worker::statusCallback, this);
    if (connected != FSPS_OK) {
        LOG4CPLUS_ERROR(logger(),
                        "Failed to connect in the fsps_kevent during FileProcessActionInput background worker "
                        "starting, error_code:("
                            << connected << ")");
        return;
    }
    // drainQueues relies on this mode: a full channel has to come back as FSPS_WOULD_BLOCK instead
    // of holding the loop thread in a send while events go unread.
    if (fsps_kevent_set_nonblocking() != FSPS_OK) {
        LOG4CPLUS_ERROR(logger(), "Failed to set fsps_kevent to nonblocking mode during FileProcessActionInput "
                                  "background worker starting");
        return;
    }
    _controlFd = fsps_kevent_get_fd();
    _sysFd = fsps_kevent_get_sys_fd();
    initWatchers();
    startWatchers();
    LOG4CPLUS_INFO(logger(), "FileProcessActionInput background worker started");
    // Comes last because a libev loop may be used by one thread at a time: up to here the caller
    // arms the watchers, from here on they belong to the new thread.
    _thread = std::thread([this] { run(); });
}

void FileProcessActionInput::Worker::initWatchers()
{
    // Without a control descriptor the 0 is only a filler: startWatchers skips the watcher, and
    // watchControl puts in the real descriptor before starting it.
    ev_io_init(&_controlWatcher, &Worker::readSocketCallback, _controlFd > 0 ? _controlFd : 0, EV_READ);
    ev_io_init(&_sysWatcher, &Worker::readSysSocketCallback, _sysFd, EV_READ);
    LOG4CPLUS_INFO(logger(), "FileProcessActionInput watchers initialized");
}

void FileProcessActionInput::Worker::startWatchers()
{
    if (_controlFd > 0) {
        watchControl(_controlFd);
        _isAttached = true;
    }
    // Watched whether or not the control channel is up, unlike the control descriptor.
    ev_io_start(_loop, &_sysWatcher);
    LOG4CPLUS_INFO(logger(), "FileProcessActionInput watchers started");
}

// The watcher always follows the client's current descriptor: a reconnect replaces it.
void FileProcessActionInput::Worker::watchControl(int fd)
{
    // libev does not allow ev_io_set on an active watcher, so it is stopped before the descriptor
    // is changed.
    if (ev_is_active(&_controlWatcher))
        ev_io_stop(_loop, &_controlWatcher);
    ev_io_set(&_controlWatcher, fd, EV_READ);
    ev_io_start(_loop, &_controlWatcher);
}

void FileProcessActionInput::Worker::run()
{
    ::pthread_setname_np(::pthread_self(), "FPWorker");
    // Blocks until stopCallback breaks the loop.
    ev_run(_loop, 0);
    log4cplus::threadCleanup();
}

// Wakes the loop to break it, joins, and only then stops the watchers from the calling thread.
// Must not be called on the loop thread, which would be joining itself. A second call finds no
// joinable thread and does nothing.
void FileProcessActionInput::Worker::stop()
{
    if (_thread.joinable()) {
        ev_async_send(_loop, &_stopWatcher);
        _thread.join();
        if (ev_is_active(&_controlWatcher))
            ev_io_stop(_loop, &_controlWatcher);
        ev_io_stop(_loop, &_sysWatcher);
        ev_timer_stop(_loop, &_analysingTimer);
        procOnExitWatcherStop();
        fsps_kevent_detach();
        LOG4CPLUS_INFO(logger(), "FileProcessActionInput background worker stopped");
    }
}

void FileProcessActionInput::Worker::queueResponse(std::unique_ptr<fsps_kevent_response_st> response)
{
    {
        std::lock_guard lock(_answerMutex);
        _answers.push_back(std::move(response));
    }
    // ev_async_send is the libev call that may be made from other threads. Several sends can
    // collapse into one callback, which is why drainQueues empties the queues instead of taking
    // one record per wake-up.
    ev_async_send(_loop, &_writeWatcher);
}

void FileProcessActionInput::Worker::queueConfig(std::unique_ptr<fsps_kevent_config_st> config)
{
    {
        std::lock_guard lock(_configMutex);
        _configs.push_back(std::move(config));
    }
    ev_async_send(_loop, &_writeWatcher);
}

// Called with inEngine true when an analysis of this id begins and false when it ends. Calls are
// counted per id, so with two overlapping analyses the entry goes away at the second end; an end
// for an unknown id is ignored.
void FileProcessActionInput::Worker::analysing(uint32_t id, std::chrono::milliseconds waited,
                                               std::chrono::milliseconds wait, bool inEngine)
{
    using namespace std::chrono;
    {
        std::lock_guard lock(_inEngineMutex);
        if (!inEngine) {
            const auto found = _inEngine.find(id);
            if (found != _inEngine.end() && --found->second.count <= 0)
                _inEngine.erase(found);
            return;
        }
        InEngine& entry = _inEngine[id];
        // Half-way first: most analyses end before it, and then nothing is told at all.
        if (entry.count++ == 0) {
            // With a wait of 30 s of which 5 s have passed, the first word is due in 10 s (-5 +
            // 15) and repeats every 10 s. If 20 s have passed, the due time is already 5 s ago and
            // the next pass tells it at once. A wait of 15 ms would give 5 ms, which the floor
            // raises to 10 ms.
            entry.every = std::max<milliseconds>(wait / 3, 10ms);
            entry.due = steady_clock::now() - waited + wait / 2;
        }
    }
    // The loop sets its timer for it.
    ev_async_send(_loop, &_writeWatcher);
}

void FileProcessActionInput::Worker::analysingCallback(struct ev_loop* loop, ev_timer* /*watcher*/, int /*events*/)
{
    static_cast<Worker*>(ev_userdata(loop))->tellStillAnalysing();
}

// Tells the ids that are due and sets the timer for the earliest one left. Runs on the loop
// thread, from the timer and after every queue wake-up, so a newly added entry can bring the timer
// forward.
void FileProcessActionInput::Worker::tellStillAnalysing()
{
    using namespace std::chrono;
    std::vector<uint32_t> due;
    // Stays at max() when no analysis is running, and the timer is then left off.
    auto next = steady_clock::time_point::max();
    {
        std::lock_guard lock(_inEngineMutex);
        const auto now = steady_clock::now();
        for (auto& [id, entry] : _inEngine) {
            if (entry.due <= now) {
                due.push_back(id);
                // Counted from now, not from the missed time: with a 10 s interval, an entry due
                // at 15 s but reached at 27 s is next due at 37 s, so a late pass causes no burst.
                entry.due = now + entry.every;
            }
            next = std::min(next, entry.due);
        }
    }
    // Sent outside the lock: an analysis that starts or ends never waits for the channel.
    for (const uint32_t id : due)
        if (fsps_kevent_send_still_analysing(id) != FSPS_OK)
            LOG4CPLUS_DEBUG(logger(), "Still analysing id(" << id << ") not told: no kernel side");
    ev_timer_stop(_loop, &_analysingTimer);
    if (next == steady_clock::time_point::max())
        return;
    // The sends above may have used up the remaining time; a delay of 0 then fires on the next
    // loop pass. The timer counts from the loop's cached time and can fire slightly early, in
    // which case nothing is due yet and it is set again for the rest.
    const auto left = duration_cast<microseconds>(next - steady_clock::now()).count();
    ev_timer_set(&_analysingTimer, left > 0 ? static_cast<double>(left) / 1e6 : 0., 0.);
    ev_timer_start(_loop, &_analysingTimer);
}

void FileProcessActionInput::Worker::readSocketCallback(struct ev_loop* loop, ev_io* /*watcher*/, int /*events*/)
{
    auto* self = static_cast<Worker*>(ev_userdata(loop));
    // One receive per wake-up is enough: libev watches are level-triggered, so a descriptor with
    // data left calls back again.
    const int result = fsps_kevent_receive();
    if (result == FSPS_OK)
        return;
    LOG4CPLUS_ERROR(logger(), "Message recieve failed in read callback of file and process action input");
    // Other failures leave the watcher running, and the next readable event tries again.
    if (result == FSPS_NOT_CONNECTED && fsps_kevent_get_fd() < 0) {
        // The peer is gone and the client closed the descriptor; a number that may soon
        // belong to something else is never watched again.
        if (ev_is_active(&self->_controlWatcher))
            ev_io_stop(loop, &self->_controlWatcher);
        self->_controlFd = -1;
        self->_isAttached = false;
    }
}

void FileProcessActionInput::Worker::readSysSocketCallback(struct ev_loop* /*loop*/, ev_io* /*watcher*/, int /*events*/)
{
    if (fsps_process_system_event() != FSPS_OK)
        LOG4CPLUS_ERROR(logger(), "Message recieve failed in read callback of file and process action input");
}

void FileProcessActionInput::Worker::recieveCallback(const fsps_kevent_st* event, void* context)
{
    if (auto* self = static_cast<Worker*>(context); self != nullptr && event != nullptr)
        self->onEvent(*event);
}

// Maps a record to a sample type and profile, copies its fields into a new Sample and hands that
// to the owner. Exit records end here without a sample.
void FileProcessActionInput::Worker::onEvent(const fsps_kevent_st& event)
{
    EventKind kind{};
    switch (event.type) {
    case FSPS_KEVENT_ACCESS:
        kind = {&Sample::TypeFile, Configuration::ConfigurationManager::PROFILE_ON_ACCESS};
        break;
    case FSPS_KEVENT_EXEC:
        kind = {&Sample::TypeProcess, Configuration::ConfigurationManager::PROFILE_ON_EXEC};
        break;
    case FSPS_KEVENT_PREFETCH:
        kind = {event.special != 0 ? &Sample::TypeVdFile : &Sample::TypeFile,
                Configuration::ConfigurationManager::PROFILE_ON_PREFETCH};
        break;
    case FSPS_KEVENT_NOTIFY:
        // Remembers the process group before the sample is posted. While the exit watcher is off
        // this only logs a warning, and the sample is still posted.
        procOnExitSubscribe(static_cast<pid_t>(event.pid), static_cast<pid_t>(event.pgid));
        kind = {&Sample::TypeProcess, Configuration::ConfigurationManager::PROFILE_ON_PREFETCH};
        break;
    case FSPS_KEVENT_EXIT:
        LOG4CPLUS_INFO(logger(), "Received exit operation. Skipping.");
        return;
    default:
        kind = {&NoType, Configuration::ConfigurationManager::PROFILE_DEFAULT};
        break;
    }
    // The id is reduced to its low 32 bits and reinterpreted as signed, so 4294967295 becomes -1.
    auto* sample = new (std::nothrow) Sample(static_cast<int32_t>(static_cast<uint32_t>(event.id)), _owner);
    if (sample == nullptr)
        return;
    sample->profile = kind.profile;
    sample->set(Sample::TYPE, *kind.type);
    sample->set(Sample::FILENAME, event.path);
    // These three strings are optional; a null one leaves its key unset, since a std::string
    // cannot be built from a null pointer.
    if (event.second != nullptr)
        sample->set(Sample::KEY_FILENAME_OLD, event.second);
    if (event.owner != nullptr)
        sample->set(Sample::KEY_PROCESS_NAME, event.owner);
    if (event.fourth != nullptr)
        sample->set(Sample::KEY_EVENT_TEXT, event.fourth);
    sample->set(Sample::PPID, std::to_string(event.ppid));
    sample->pid = static_cast<int32_t>(event.pid);
    sample->uid = static_cast<int32_t>(event.uid);
    sample->pgid = static_cast<int32_t>(event.pgid);
    if (event.unanswered != 0 && (event.type == FSPS_KEVENT_ACCESS || event.type == FSPS_KEVENT_EXEC)) {
        // Nothing is left to answer: the kernel side let the file through without us.
        postUnanalysed(*sample, "allowed without analysis");
        delete sample;
        return;
    }
    sample->timeout = static_cast<int32_t>(event.timeout);
    sample->probe = static_cast<int32_t>(event.probe);
    // The sample gets a descriptor of its own, independent of the event's, and close-on-exec keeps
    // it out of programs started later. If duplication fails, opened holds -1.
    if (event.descriptor >= 0 && (event.type == FSPS_KEVENT_ACCESS || event.type == FSPS_KEVENT_EXEC))
        sample->opened = ::fcntl(event.descriptor, F_DUPFD_CLOEXEC, 0);
    // The owner takes the raw pointer; the sample is not touched here again.
    _owner->postAction(sample);
}

void FileProcessActionInput::Worker::statusCallback(int status, void* context)
{
    if (auto* self = static_cast<Worker*>(context); self != nullptr)
        self->onStatus(status);
}

// Passes the status to the owner first, then brings the watchers in line with it. A departure
// while not attached changes no watcher.
void FileProcessActionInput::Worker::onStatus(int status)
{
    _owner->postStatusEvent(status);
    LOG4CPLUS_DEBUG(logger(), "statusCallback " << status << ", isAttached = " << (_isAttached ? 1 : 0));
    if (status == FSPS_STATUS_CONNECTED) {
        // Re-armed even when already attached: the client may have replaced the descriptor.
        _isAttached = true;
        _controlFd = fsps_kevent_get_fd();
        if (_controlFd > 0)
            watchControl(_controlFd);
    } else if (status == FSPS_STATUS_DEPARTED && _isAttached) {
        _isAttached = false;
        if (ev_is_active(&_controlWatcher))
            ev_io_stop(_loop, &_controlWatcher);
        // What waited for the departed daemon's room goes the way of any answer without one.
        if (ev_is_active(&_roomWatcher)) {
            // The watcher has to be stopped before the drain, because drainQueues returns at once
            // while it is active.
            ev_io_stop(_loop, &_roomWatcher);
            _waitingForRoom = false;
            drainQueues();
        }
        _controlFd = -1;
        // Comes after the drain, so an exit watcher that a drained record has just started is
        // stopped too. It starts again only when another enabling record is accepted.
        procOnExitWatcherStop();
    }
}

void FileProcessActionInput::Worker::writeCallback(struct ev_loop* loop, ev_async* /*watcher*/, int /*events*/)
{
    auto* self = static_cast<Worker*>(ev_userdata(loop));
    // One wake-up serves answers, configuration records and the analysis timer, because it does
    // not say which of them caused it.
    self->drainQueues();
    // An analysis that began since sets the timer for its first word.
    self->tellStillAnalysing();
}

// Sends answers first, then configuration records. A full channel leaves the unsent ones queued
// and arms the room watcher; a record that fails for another reason is logged and dropped.
void FileProcessActionInput::Worker::drainQueues()
{
    if (ev_is_active(&_roomWatcher))
        return; // the room watcher drains once the daemon has taken what is queued
    // The answers are taken out and sent after the lock: a task worker that decided a sample
    // never waits for the sends of the others' answers to queue its own.
    for (;;) {
        // A new batch is swapped out each round, so answers queued while the last one was being
        // sent go out too, before any configuration record.
        std::deque<std::unique_ptr<fsps_kevent_response_st>> answers;
        {
            std::lock_guard lock(_answerMutex);
            answers.swap(_answers);
        }
        if (answers.empty())
            break;
        while (!answers.empty()) {
            const int result = fsps_kevent_send_response(answers.front().get());
            if (result == FSPS_WOULD_BLOCK) {
                // The daemon holds only a few records unread: a busy machine fills that at
                // once. A dropped answer would leave the open to the daemon's time-out and
                // its default action, so what is left waits, in order, for room.
                keepForRoom(std::move(answers));
                return;
            }
            if (result != FSPS_OK)
                HX_LOG_ERROR_LIMITED(logger(), "Failed to send response from queue in writeCallback");
            answers.pop_front();
        }
    }
    // Unlike the answers, these are sent under the lock and popped only after the result is known,
    // so a record that met a full channel is still at the front for the next drain.
    std::lock_guard lock(_configMutex);
    while (!_configs.empty()) {
        fsps_kevent_config_st* record = _configs.front().get();
        const int result = fsps_kevent_configure(&record);
        if (result == FSPS_WOULD_BLOCK) {
            waitForRoom();
            return;
        }
        if (result == FSPS_OK) {
            // The exit watcher follows accepted records only, and the size is checked before a
            // 32-bit value is read from the data.
            if (record->type == ExecEnabledWord && record->data.size() >= 4) {
                const uint32_t enabled = Kctl::getU32(record->data.data());
                LOG4CPLUS_INFO(logger(), "Configured KEVENT_OP_EXECV ENABLED="
                                             << enabled << ", updating on-exit watcher accordingly");
                if (enabled != 0)
                    procOnExitWatcherStart();
                else
                    procOnExitWatcherStop();
            }
        } else {
            LOG4CPLUS_ERROR(logger(), "Failed to send config from queue in writeCallback error:(" << result << ")");
        }
        _configs.pop_front();
    }
}

// Puts the unsent answers back and waits for the channel to become writable. If B and C are unsent
// and D was queued meanwhile, the queue becomes B, C, D.
void FileProcessActionInput::Worker::keepForRoom(std::deque<std::unique_ptr<fsps_kevent_response_st>> unsent)
{
    {
        std::lock_guard lock(_answerMutex);
        // Ahead of what was queued meanwhile: answers leave in the order they were decided.
        while (!_answers.empty()) {
            unsent.push_back(std::move(_answers.front()));
            _answers.pop_front();
        }
        // _answers was emptied by the loop above, so the swap installs the ordered list and leaves
        // unsent empty.
        _answers.swap(unsent);
    }
    waitForRoom();
}

void FileProcessActionInput::Worker::waitForRoom()
{
    // Without a descriptor nothing is armed; the records stay queued and the next wake-up tries
    // them again.
    const int fd = fsps_kevent_get_fd();
    if (fd < 0)
        return;
    // Events keep being read meanwhile: the daemon may be waiting for room on its side too.
    ev_io_set(&_roomWatcher, fd, EV_WRITE);
    ev_io_start(_loop, &_roomWatcher);
    _waitingForRoom = true;
}

void FileProcessActionInput::Worker::roomCallback(struct ev_loop* loop, ev_io* watcher, int /*events*/)
{
    auto* self = static_cast<Worker*>(ev_userdata(loop));
    // Stopped first for two reasons: drainQueues does nothing while it is active, and a descriptor
    // that stays writable would call back on every loop pass. If the channel fills again,
    // waitForRoom re-arms it.
    ev_io_stop(loop, watcher);
    self->_waitingForRoom = false;
    self->drainQueues();
}

void FileProcessActionInput::Worker::stopCallback(struct ev_loop* loop, ev_async* /*watcher*/, int /*events*/)
{
    // Ends the innermost ev_run, the one in run(), so the loop thread can finish and be joined.
    ev_break(loop, EVBREAK_ONE);
}

// A snapshot: the exit thread may remove entries as soon as the lock is released.
std::size_t FileProcessActionInput::Worker::exitSubscriptions() const
{
    std::lock_guard lock(_exitMutex);
    return _exitPgids.size();
}

bool FileProcessActionInput::Worker::exitSubscribed(pid_t pid) const
{
    std::lock_guard lock(_exitMutex);
    return _exitPgids.count(pid) != 0;
}

// Opens the listener, subscribes the processes already running and starts the polling thread. Does
// nothing if it is already running.
void FileProcessActionInput::Worker::procOnExitWatcherStart()
{
    if (_exitFd.load() >= 0)
        return;
    auto events = std::make_unique<Proc::ExitEvents>();
    if (const int error = events->open(); error != 0) {
        // The first failure is logged as an error and the same one again only at debug level.
        // Success resets the stored value, so a later failure counts as new.
        if (_exitOpenError.exchange(error) == error)
            LOG4CPLUS_DEBUG(logger(), "Failed to open the process exit listener, err: " << error);
        else
            LOG4CPLUS_ERROR(logger(), "Failed to open the process exit listener, err: " << error);
        return;
    }
    _exitOpenError = 0;
    _exitEvents = std::move(events);
    // Must be set before subscribing, because procOnExitSubscribe refuses entries while it is
    // negative, and before the thread starts, whose loop would otherwise end at once.
    _exitFd = _exitEvents->fd();
    procOnExitSubscribeAll();
    _exitThread = std::thread([this] { procOnExitWatcherMain(); });
}

// The negative descriptor is the stop signal. The thread may be inside its poll, so the join can
// hold the caller for about a second. The listener is freed only after the join because the thread
// reads from it.
void FileProcessActionInput::Worker::procOnExitWatcherStop()
{
    if (_exitFd.load() < 0)
        return;
    _exitFd = -1;
    if (_exitThread.joinable())
        _exitThread.join();
    _exitEvents.reset();
    std::lock_guard lock(_exitMutex);
    _exitPgids.clear();
}

// Being subscribed means having an entry in the map. A second call for the same pid replaces the
// remembered group, so a reused pid does not keep the old one.
void FileProcessActionInput::Worker::procOnExitSubscribe(pid_t pid, pid_t pgid)
{
    if (_exitFd.load() < 0) {
        LOG4CPLUS_WARN(logger(), "Tried registering on-exit handler while kqueue is not initialized");
        return;
    }
    LOG4CPLUS_TRACE(logger(), "Registering on-exit handler for pid " << pid << ", remembered pgid " << pgid);
    std::lock_guard lock(_exitMutex);
    _exitPgids[pid] = pgid;
}

// If the listing fails, the watcher still runs and covers the processes that later notify records
// subscribe.
void FileProcessActionInput::Worker::procOnExitSubscribeAll()
{
    LOG4CPLUS_DEBUG(logger(), "Registering on-exit handler for all already existing processes");
    std::vector<Proc::ProcessEntry> processes;
    if (const int error = Proc::listProcesses(processes); error != 0) {
        LOG4CPLUS_ERROR(logger(), "KERN_PROC_ALL sysctl failed, err: " << error);
        return;
    }
    for (const auto& process : processes)
        procOnExitSubscribe(process.pid, process.pgid);
}

// Checks every remembered pid after a loss of events, holding the lock throughout, so new
// subscriptions wait until the sweep is done.
void FileProcessActionInput::Worker::procOnExitForgetEnded()
{
    LOG4CPLUS_DEBUG(logger(), "Process exit events were lost; forgetting the processes that ended");
    std::lock_guard lock(_exitMutex);
    for (auto entry = _exitPgids.begin(); entry != _exitPgids.end();) {
        // erase returns the following entry, so the iterator moves on only in the other branch.
        if (Proc::processEnded(entry->first))
            entry = _exitPgids.erase(entry);
        else
            ++entry;
    }
}

// Body of the exit thread. It reloads the descriptor each round, and the 1000 ms poll limit bounds
// how long a stop goes unnoticed when no process exits.
void FileProcessActionInput::Worker::procOnExitWatcherMain()
{
    LOG4CPLUS_DEBUG(logger(), "Started on-exit kevent monitor thread");
    for (int fd = _exitFd.load(); fd >= 0; fd = _exitFd.load()) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 1000);
        if (ready < 0) {
            // A signal that interrupts the poll is expected and goes unlogged; either way the loop
            // condition is checked again.
            if (errno != EINTR)
                LOG4CPLUS_ERROR(logger(), "kevent monitor call failed " << errno);
            continue;
        }
        if (ready == 0) {
            LOG4CPLUS_TRACE(logger(), "kevent monitor call timed out");
            continue;
        }
        for (const pid_t pid : _exitEvents->read()) {
            pid_t pgid = 0;
            {
                // Lookup and removal share one lock, so each subscription is used up by a single
                // exit. Pids without an entry are skipped.
                std::lock_guard lock(_exitMutex);
                const auto found = _exitPgids.find(pid);
                if (found == _exitPgids.end())
                    continue;
                pgid = found->second;
                _exitPgids.erase(found);
            }
            LOG4CPLUS_TRACE(logger(), "EVENT: process on-exit: pid = " << pid << " pgid = " << pgid);
        }
        // Exits the kernel dropped would otherwise stay subscribed for good.
        if (_exitEvents->takeLostEvents())
            procOnExitForgetEnded();
    }
    LOG4CPLUS_DEBUG(logger(), "Exiting on-exit kevent monitor thread");
    log4cplus::threadCleanup();
}

} // namespace Tivor::Intercept
