/*
 * Puts a verdict cache into service: it gates inserts and lookups, loads and saves the store, and
 * runs one CZMQ worker thread for upkeep. Inserts and lookups go straight to the store on the
 * caller's thread when both the Enabled and Running bits of _state are set. Configuration,
 * filesystem and signature events, like clear and dump requests, become messages that send()
 * passes to the worker under _mutex, and onManagerEvents() carries them out. Two timers on the
 * same loop trim and save the store. initialize() must come before use, and deinitialize() stops
 * the worker before it writes the last save.
 */
#include "Tivor/QIVCache/QIVProxy.h"

#include "QIVCacheLog.h"

#include "Tivor/Platform/AbstractCatchEvent.h"
#include "Tivor/Base/AtomicFile.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QIVCache/PersistentObject.h"
#include "Tivor/QIVCache/QIVCache.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "qiv_cache/qiv_cache.pb.h"
#include "service_api/service_api.pb.h"

#include <Poco/Delegate.h>
#include <Poco/Event.h>

#include <czmq.h>
#include <log4cplus/thread/threads.h>

#include <cstring>
#include <map>
#include <pthread.h>
#include <sys/sysmacros.h>

namespace Tivor {

namespace {

using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

const char* const SequenceChanged = "SEQCHANGED";
const char* const ValidationTimeoutChanged = "AV_TIMEOUTCHANGED";
const char* const SaverTimeoutChanged = "AS_TIMEOUTCHANGED";
const char* const SignaturesChanged = "SIGVERCHANGED";
const char* const VolumeUnmount = "VOLUMEUNMOUNT";
const char* const ClearCache = "CLEARCACHE";
const char* const DumpCache = "DUMPCACHE";
// CZMQ itself sends this word to an actor when zactor_destroy() is called, so its spelling is
// fixed, unlike the commands above, which only send() and onManagerEvents() have to agree on.
const char* const Terminate = "$TERM";

// Takes the next frame off the message as raw bytes, which works for numbers and pointers because
// both ends are in one process. The frame must have exactly the size of T; with a missing frame or
// another size the value is left as it was and the result is false.
template <typename T>
bool popValue(zmsg_t* msg, T& value)
{
    // zmsg_pop() hands the frame over to the caller and gives null for an empty message.
    // zframe_destroy() accepts that null, so one call below serves both outcomes.
    zframe_t* frame = zmsg_pop(msg);
    const bool ok = frame != nullptr && zframe_size(frame) == sizeof(T);
    if (ok)
        std::memcpy(&value, zframe_data(frame), sizeof(T));
    zframe_destroy(&frame);
    return ok;
}

// Ends a timer and starts a repeating one in its place; the new id, negative (logged) on failure.
int restartTimer(zloop_t* loop, int timer, uint64_t period, zloop_timer_fn handler, void* self, const char* failure)
{
    // Ending the old timer first keeps two of them from running the same handler. The 0 in the
    // next call means repeat without limit, and the period is in milliseconds.
    zloop_timer_end(loop, timer);
    const int restarted = zloop_timer(loop, period, 0, handler, self);
    if (restarted < 0)
        LOG4CPLUS_ERROR(cacheLogger(), failure);
    return restarted;
}

// The store's stored form, as the service API shows it.
bool copyToContent(const PersistentObject& persistent, ServiceAPI::MsgArgsQivProxyContent& output)
{
    const Proto::QIVCacheResult* message = persistent.message();
    if (message == nullptr)
        return false;
    // Set before the check for items, so an empty store still shows its sequence number although
    // the result is false.
    output.set_sequencenumber(message->sequence());
    if (message->items_size() == 0)
        return false;
    for (const auto& item : message->items()) {
        ServiceAPI::MsgArgsQivProxyContent::Metadata* entry = output.add_items();
        entry->set_type(item.type());
        entry->set_volumeid(item.volumeid());
        entry->set_mtime(item.mtime());
        entry->set_fsize(item.fsize());
        entry->set_filename(item.filename());
        entry->set_ttl(item.ttl());
        entry->set_creationtime(item.creationtime());
        entry->set_updatetime(item.updatetime());
        entry->set_hasttl(item.hasttl());
        entry->set_incomplete(item.incomplete());
        entry->set_md5(item.md5());
        entry->set_fileid(item.fileid());
        entry->set_sigsversion(item.sigsversion());
        const auto& from = item.detinfo();
        auto* info = entry->mutable_detinfo();
        info->set_code(from.code());
        info->set_category(from.category());
        info->set_detectiontype(from.detectiontype());
        info->set_recomendedaction(from.recomendedaction());
        info->set_malwareid(from.malwareid());
        info->set_ruvelaanalyzed(from.ruvelaanalyzed());
        info->set_isstored(from.isstored());
    }
    return true;
}

} // namespace

// A request that waits for the worker's answer. Shared, so that a caller that stops waiting
// leaves the worker nothing dangling to write into.
struct QIVProxy::Request {
    // The worker sets this last, after the fields below are filled. The asking thread reads them
    // only after the wait succeeds, so they need no lock of their own.
    Poco::Event done;
    std::size_t cleared = 0;
    ServiceAPI::MsgArgsQivProxyContent content;
};

// CZMQ ends its sockets when the process exits. Started before the proxy is made, it ends after
// it, so the worker actor of a proxy still running at exit is stopped while CZMQ still works.
bool QIVProxy::startMessaging()
{
    // A null handler keeps CZMQ from installing its own SIGINT and SIGTERM handling, which would
    // take these signals from the host process. It has to come before zsys_init(), which would
    // otherwise set it up.
    zsys_handler_set(nullptr);
    return zsys_init() != nullptr;
}

// Only builds the objects; loading, subscriptions and the thread wait for initialize(). A slash is
// added to the data folder only if needed: "/data" and "/data/" both give "/data/etc/cache.bin",
// and an empty folder gives the relative "etc/cache.bin". The store keeps a reference to the
// diagnostics object for its connection check, so that object must outlive the proxy.
QIVProxy::QIVProxy(Configuration::ConfigurationManager& configuration, AutoDiagnostics& diagnostics,
                   UpdateManager::UpdateManager& updates, SecretStore& secrets, const std::string& dataFolder,
                   PeriodUnits units)
    : _configuration(configuration), _diagnostics(diagnostics), _updates(updates), _secrets(secrets), _units(units),
      _cachePath(dataFolder + (dataFolder.empty() || dataFolder.back() == '/' ? "" : "/") + "etc/cache.bin"),
      _cache(std::make_unique<QIVCache>(configuration, secrets, [&diagnostics] { return diagnostics.isConnected(); }))
{
}

// The worker and the event delegates hold a pointer to this object, so they have to be ended
// before its members go.
QIVProxy::~QIVProxy()
{
    if (_initialized)
        deinitialize();
}

// Both bits are tested on one load of _state, so the answer cannot mix an old value of one with a
// new value of the other.
bool QIVProxy::active() const
{
    return (_state.load() & (Enabled | Running)) == (Enabled | Running);
}

// Poco compares delegates by object and method, so the newly made ones in the second branch remove
// those added in the first.
void QIVProxy::subscribe(bool on)
{
    if (on) {
        _configuration.configChanged += Poco::delegate(this, &QIVProxy::onConfigChanged);
        _diagnostics.filesystemChanged += Poco::delegate(this, &QIVProxy::onFilesystemEvent);
        _updates += Poco::delegate(this, &QIVProxy::onSignaturesUpdated);
    } else {
        _configuration.configChanged -= Poco::delegate(this, &QIVProxy::onConfigChanged);
        _diagnostics.filesystemChanged -= Poco::delegate(this, &QIVProxy::onFilesystemEvent);
        _updates -= Poco::delegate(this, &QIVProxy::onSignaturesUpdated);
    }
}

void QIVProxy::initialize()
{
    if (_initialized)
        return;
    // Set before anything can fail: if the actor cannot be made, deinitialize() still runs and
    // takes the subscriptions back.
    _initialized = true;
    // The timer ids are reset before the actor starts, because from then on the worker's thread
    // writes them.
    _validationTimer = -1;
    _saverTimer = -1;
    // An event that arrives before the actor exists is dropped by send(). The worker reads the
    // periods, and the end of this method the signature version, from the configuration
    // afterwards.
    subscribe(true);
    // A save that died between its temporary file and the rename left that file behind.
    removeLeftoverTemporaries(_cachePath);
    {
        // zactor_new() returns only once runWorker() has signalled its pipe, so by then the
        // outcome of the worker's start is known. Holding _mutex meanwhile cannot deadlock, as the
        // worker takes no lock on it.
        Poco::Mutex::ScopedLock lock(_mutex);
        _actor = zactor_new(&QIVProxy::workerMain, this);
    }
    if (_actor == nullptr) {
        LOG4CPLUS_ERROR(cacheLogger(), "Failed to initialize ManagerActor");
        return;
    }
    _cache->load(_cachePath);
    if (_configuration.getBool(P0, Configuration::engine_cache_enable, false)) {
        // Running is set here even if the worker's loop did not start. Lookups and inserts then
        // still work without it, while send() refuses commands because it also checks _loopAlive.
        _state = Enabled | Running;
    } else {
        // Only Enabled is taken away. Running stays as the worker set it, so clear, dump and the
        // timed saves go on while the cache is disabled.
        _state &= ~static_cast<uint32_t>(Enabled);
        LOG4CPLUS_WARN(cacheLogger(), "Engine cache is disabled");
    }
    // The time of the last update serves as the signature version; eventSignaturesChanged() reads
    // the same key again later.
    _cache->setSignaturesVersion(_configuration.getUInt64(P0, Configuration::update_lastupdate_datetime, false));
}

// The order matters: first refuse new work, then stop the event sources, then end the worker, and
// only then save and empty the store. A second call does nothing.
void QIVProxy::deinitialize()
{
    if (!_initialized)
        return;
    // From here on insert() and lookup() skip the store and send() refuses commands, though the
    // worker is still there.
    _state &= ~static_cast<uint32_t>(Running);
    LOG4CPLUS_INFO(cacheLogger(), "Deinitializing QIVProxy");
    subscribe(false);
    {
        // zactor_destroy() sends $TERM, waits for the worker to end and sets the pointer to null.
        // The lock makes it wait for a clear or dump in progress, which holds _mutex until it is
        // answered or times out.
        Poco::Mutex::ScopedLock lock(_mutex);
        if (_actor != nullptr)
            zactor_destroy(&_actor);
    }
    bool saved = false;
    // Runs after the worker has ended, so the timed save cannot write the same file at the same
    // time.
    const std::size_t count = saveFile(saved);
    if (saved)
        LOG4CPLUS_INFO_FMT(cacheLogger(), "successfully saved on the disk (%lu) items", static_cast<unsigned long>(count));
    else
        LOG4CPLUS_ERROR_FMT(cacheLogger(), "failed to save on the disk (%lu) items", static_cast<unsigned long>(count));
    // Emptied only after the save; the other way round the file would be written without items.
    _cache->clear();
    _initialized = false;
    LOG4CPLUS_INFO(cacheLogger(), "QIVProxy is deinitialized");
}

// Takes a copy of the store into a persistent object and writes that. The count is returned
// whether or not the write succeeded, so both outcomes can be logged with it; success is reported
// only through the parameter. The worker's timer and deinitialize() both use it.
std::size_t QIVProxy::saveFile(bool& saved)
{
    PersistentObject persistent(_configuration, _secrets);
    _cache->dump(persistent);
    saved = persistent.Save(_cachePath);
    return persistent.ItemsCount();
}

bool QIVProxy::insert(const char* path, cache_type_t type, const analysisResult& result)
{
    // An inactive cache reports true, so that a caller does not take a disabled cache for a failed
    // insert. Nothing is stored.
    if (!active()) {
        LOG4CPLUS_DEBUG(cacheLogger(), "The insert request is skipped because the cache engine is not active");
        return true;
    }
    return _cache->insert(path, type, result);
}

bool QIVProxy::insert(const char* path, cache_type_t type, metadata& record)
{
    if (!active()) {
        LOG4CPLUS_DEBUG(cacheLogger(), "The insert request is skipped because the cache engine is not active");
        return true;
    }
    return _cache->insert(path, type, record, 0);
}

cache_lookup_t QIVProxy::lookup(const char* path, cache_type_t type, metadata* out)
{
    // An inactive cache looks like a miss to the caller, and the output record is not touched.
    if (!active()) {
        LOG4CPLUS_DEBUG(cacheLogger(), "The lookup request is skipped because the cache engine is not active");
        return CACHE_NOT_FOUND;
    }
    return _cache->lookup(path, type, out);
}

// Caller holds _mutex. A command goes only to a worker whose loop runs: one that ended would
// never read it.
bool QIVProxy::send(const char* command, const std::shared_ptr<Request>& request, int64_t number)
{
    // Running alone is not enough, because initialize() can set it without a live loop, and
    // _loopAlive alone would still accept commands during shutdown.
    if (_actor == nullptr || !_loopAlive.load() || (_state.load() & Running) == 0)
        return false;
    zmsg_t* msg = zmsg_new();
    zmsg_addstr(msg, command);
    std::shared_ptr<Request>* holder = nullptr;
    if (request) {
        // The message carries the address of a heap-allocated shared_ptr, and zmsg_addmem() copies
        // the bytes of that address. The extra reference keeps the request alive if the asker
        // stops waiting. Ownership of the holder passes to the worker, which deletes it after the
        // command.
        holder = new std::shared_ptr<Request>(request);
        zmsg_addmem(msg, &holder, sizeof(holder));
        if (std::strcmp(command, DumpCache) == 0) {
            ServiceAPI::MsgArgsQivProxyContent* output = &request->content;
            zmsg_addmem(msg, &output, sizeof(output));
        }
    } else if (std::strcmp(command, VolumeUnmount) == 0) {
        // Sent as a 64-bit number, because popValue() on the other side accepts only a frame of
        // exactly that size.
        zmsg_addmem(msg, &number, sizeof(number));
    }
    // On success zmsg_send() takes the message over. On failure it still belongs to this method,
    // and so does the holder, which no worker will delete then.
    if (zmsg_send(&msg, _actor) != 0) {
        zmsg_destroy(&msg);
        delete holder;
        return false;
    }
    return true;
}

// Sends a command and waits for its answer; the caller holds _mutex throughout, so requests go one
// at a time. Null means either that the command was not sent or that no answer came in time.
std::shared_ptr<QIVProxy::Request> QIVProxy::ask(const char* command)
{
    auto request = std::make_shared<Request>();
    if (!send(command, request)) {
        LOG4CPLUS_ERROR(cacheLogger(), "Verdict cache worker is not running");
        return nullptr;
    }
    // Giving up does not call the command back: the worker may still carry it out later, on the
    // request that its holder keeps alive.
    if (!request->done.tryWait(WorkerAnswerTimeoutMs)) {
        LOG4CPLUS_ERROR(cacheLogger(), "Verdict cache worker did not answer (" << command << ")");
        return nullptr;
    }
    return request;
}

// Works on a disabled cache too, since only Running is checked. The result is the size read before
// the command is sent. 0 means an empty store, a stopped proxy or no answer in time, and in the
// last case the worker may still clear the store afterwards.
std::size_t QIVProxy::clearCache()
{
    Poco::Mutex::ScopedLock lock(_mutex);
    if ((_state.load() & Running) == 0)
        return 0;
    const std::size_t count = static_cast<std::size_t>(_cache->size());
    if (count == 0) {
        LOG4CPLUS_DEBUG(cacheLogger(), "Cache is empty, nothing to clear");
        return 0;
    }
    return ask(ClearCache) ? count : 0;
}

void QIVProxy::dumpCache(ServiceAPI::MsgArgsQivProxyContent* output)
{
    Poco::Mutex::ScopedLock lock(_mutex);
    if ((_state.load() & Running) == 0 || output == nullptr)
        return;
    // Swap exchanges the contents without copying the items. Without an answer the caller's object
    // stays as it was; for an empty store it receives just the sequence number.
    if (const auto request = ask(DumpCache))
        output->Swap(&request->content);
}

void QIVProxy::onConfigChanged(const void*, const std::string& key)
{
    // The empty command marks the enable switch, which is handled on the notifying thread by
    // changing a bit. The other keys need the worker, which owns the timers. Keys not listed are
    // ignored.
    static const std::map<std::string, const char*> commands{
        {Configuration::engine_cache_global_sequence, SequenceChanged},
        {Configuration::engine_cache_cleanup_period_hours, ValidationTimeoutChanged},
        {Configuration::engine_cache_dump_period_minutes, SaverTimeoutChanged},
        {Configuration::engine_cache_enable, ""},
    };
    const auto found = commands.find(key);
    if (found == commands.end())
        return;
    if (*found->second != '\0') {
        Poco::Mutex::ScopedLock lock(_mutex);
        send(found->second);
        return;
    }
    // Only the Enabled bit changes, and no record is removed here, so when the cache is enabled
    // again it answers from what it still holds.
    if (_configuration.getBool(P0, Configuration::engine_cache_enable, false)) {
        _state |= Enabled;
        LOG4CPLUS_INFO(cacheLogger(), "Engine cache is enabled");
    } else {
        _state &= ~static_cast<uint32_t>(Enabled);
        LOG4CPLUS_WARN(cacheLogger(), "Engine cache is disabled");
    }
}

// Converts the packed device number into the form used by stat before it goes to the worker. For
// example 0x08000011 gives major 8 (the value shifted right by 24) and minor 17 (the low 24 bits),
// hence makedev(8, 17). Passing the packed value on would match no volume in the store.
void QIVProxy::onFilesystemEvent(const void*, const FS_EventResult& event)
{
    if (event.type != FS_EventResult::CHANGE && event.type != FS_EventResult::REMOVE)
        return;
    // The event packs the device as (major << 24) | minor; the store keys volumes by st_dev.
    const dev_t device = makedev(event.device >> 24, event.device & 0xFFFFFFU);
    Poco::Mutex::ScopedLock lock(_mutex);
    send(VolumeUnmount, nullptr, static_cast<int64_t>(device));
}

// A false value is ignored. The message carries no version; the worker reads it from the
// configuration when it handles the command.
void QIVProxy::onSignaturesUpdated(const void*, bool& value)
{
    if (!value)
        return;
    Poco::Mutex::ScopedLock lock(_mutex);
    send(SignaturesChanged);
}

// Gives the configured hours in the milliseconds that zloop expects: with an hour unit of 3600000,
// a setting of 2 gives 7200000. The unit comes from the constructor, so periods can be scaled
// without touching the settings.
uint64_t QIVProxy::validationPeriod() const
{
    return _configuration.getUInt64(P0, Configuration::engine_cache_cleanup_period_hours, false) * _units.hour;
}

// Counted in minutes, unlike the validation period. It is read from the configuration at each
// call, so a restarted timer follows the current setting.
uint64_t QIVProxy::saverPeriod() const
{
    return _configuration.getUInt64(P0, Configuration::engine_cache_dump_period_minutes, false) * _units.minute;
}

// Entry point of the actor's thread. The thread name has 15 characters, the most Linux accepts; a
// longer one would be refused and the thread would keep its old name.
void QIVProxy::workerMain(zsock_t* pipe, void* self)
{
    ::pthread_setname_np(::pthread_self(), "ProxyWorkerMain");
    static_cast<QIVProxy*>(self)->runWorker(pipe);
    // Frees log4cplus's data for this thread, so it has to follow the last log call of
    // runWorker().
    log4cplus::threadCleanup();
}

void QIVProxy::runWorker(zsock_t* pipe)
{
    _pipe = pipe;
    LOG4CPLUS_INFO(cacheLogger(), "Started QIVProxy monitoring");
    const uint64_t validation = validationPeriod();
    const uint64_t saver = saverPeriod();
    // With _failLoop set, the worker takes the same path as when zloop_new() fails.
    zloop_t* loop = _failLoop ? nullptr : zloop_new();
    bool ready = loop != nullptr;
    if (!ready)
        LOG4CPLUS_ERROR(cacheLogger(), "Failed to create zloop");
    // The pipe's commands and both timers are handled by this one loop, so their handlers never
    // run at the same time and can share the timer ids without a lock.
    if (ready && zloop_reader(loop, pipe, &QIVProxy::onManagerEvents, this) != 0) {
        LOG4CPLUS_ERROR(cacheLogger(), "Can't create poller");
        ready = false;
    }
    if (ready) {
        // The 1 makes this timer fire once. Its handler then replaces it through restartTimer()
        // with the period configured at that moment.
        _validationTimer = zloop_timer(loop, validation, 1, &QIVProxy::onTimerAutoValidation, this);
        if (_validationTimer < 0) {
            LOG4CPLUS_ERROR(cacheLogger(), "Failed to create auto-validation timer");
            ready = false;
        }
    }
    if (ready) {
        _saverTimer = zloop_timer(loop, saver, 1, &QIVProxy::onTimerAutoSaver, this);
        if (_saverTimer < 0) {
            LOG4CPLUS_ERROR(cacheLogger(), "Failed to create auto-saver timer");
            ready = false;
        }
    }
    if (ready) {
        // Both are set before the signal below, which releases zactor_new(), so send() can accept
        // commands as soon as initialize() has its actor.
        _state |= Running;
        _loopAlive = true;
    }
    // The handshake holds on every path, so that creating and destroying the actor never wait
    // on a worker that has given up.
    zsock_signal(pipe, 0);
    if (ready) {
        // Blocks until a handler returns -1, as onManagerEvents() does for $TERM, or until CZMQ is
        // interrupted. Clearing _loopAlive afterwards makes send() refuse commands that would no
        // longer be read.
        zloop_start(loop);
        _loopAlive = false;
    } else {
        // Without a loop the worker still has to take $TERM from its pipe. Other words are read
        // and dropped, and a null, which means the receive was interrupted, ends the wait as well.
        for (;;) {
            char* command = zstr_recv(pipe);
            const bool terminate = command == nullptr || std::strcmp(command, Terminate) == 0;
            zstr_free(&command);
            if (terminate)
                break;
        }
    }
    if (loop != nullptr) {
        zloop_destroy(&loop);
        LOG4CPLUS_INFO(cacheLogger(), "Ended QIVProxy monitoring");
    }
}

// Reads one command and runs it on the worker's thread. A result of 0 keeps the loop going and -1
// ends it, which is why only $TERM gives -1.
int QIVProxy::onManagerEvents(zloop_t* loop, zsock_t* reader, void* arg)
{
    auto* self = static_cast<QIVProxy*>(arg);
    zmsg_t* msg = zmsg_recv(reader);
    if (msg == nullptr)
        return 0;
    // zmsg_popstr() returns a new string that must be freed, or null when there is no frame. The
    // null becomes an empty command, which matches no branch.
    char* raw = zmsg_popstr(msg);
    const std::string command = raw != nullptr ? raw : "";
    zstr_free(&raw);
    LOG4CPLUS_DEBUG_FMT(cacheLogger(), "Event on command socket(%s)", command.c_str());
    int result = 0;
    if (command == Terminate) {
        LOG4CPLUS_INFO(cacheLogger(), "Terminating QIVProxy");
        result = -1;
    } else if (command == SequenceChanged) {
        self->eventSequenceChanged();
    } else if (command == ValidationTimeoutChanged || command == SaverTimeoutChanged) {
        self->eventTimeoutChanged(loop, command);
    } else if (command == SignaturesChanged) {
        self->eventSignaturesChanged();
    } else if (command == VolumeUnmount) {
        int64_t device = 0;
        // Read in a statement of its own, because the order in which arguments are evaluated is
        // not fixed and the device must be filled in before it is passed.
        const bool read = popValue(msg, device);
        self->eventUnmount(device, read);
    } else if (command == ClearCache || command == DumpCache) {
        std::shared_ptr<Request>* holder = nullptr;
        if (popValue(msg, holder) && holder != nullptr) {
            if (command == ClearCache)
                self->eventClearCache(holder->get());
            else
                self->eventDumpCache(holder->get());
            // Drops only the worker's reference. The asker may already be awake and reading the
            // request, which lives on through its own reference.
            delete holder;
        } else if (command == ClearCache) {
            LOG4CPLUS_DEBUG(cacheLogger(), "Cache is cleared, deleted (0) items");
        }
    }
    zmsg_destroy(&msg);
    return result;
}

void QIVProxy::eventSequenceChanged()
{
    LOG4CPLUS_INFO(cacheLogger(), "Cache sequence number changed. Cleaning cache");
    const std::size_t removed = _cache->clear();
    LOG4CPLUS_DEBUG_FMT(cacheLogger(), "Cache is cleared, deleted (%lu) items", static_cast<unsigned long>(removed));
}

void QIVProxy::eventTimeoutChanged(zloop_t* loop, const std::string& command)
{
    const bool validation = command == ValidationTimeoutChanged;
    const uint64_t period = validation ? validationPeriod() : saverPeriod();
    // A reference, so that the new id lands in the member of the timer that was replaced. The new
    // period counts from now: going from 24 hours to 1 makes the next run come an hour after the
    // change.
    int& timer = validation ? _validationTimer : _saverTimer;
    timer = restartTimer(loop, timer, period, validation ? &QIVProxy::onTimerAutoValidation : &QIVProxy::onTimerAutoSaver,
                         this, "Failed to restart timer");
    LOG4CPLUS_INFO(cacheLogger(), "The task timeout for (" << command << ") changed to (" << period << ")");
}

// No record is removed here. Raising the version is enough, because lookup() compares it with the
// one in the record and marks older records for a rescan; records with a TTL do not depend on it.
void QIVProxy::eventSignaturesChanged()
{
    LOG4CPLUS_INFO(cacheLogger(), "signatures version changed: invalidating all local entries");
    _cache->setSignaturesVersion(_configuration.getUInt64(P0, Configuration::update_lastupdate_datetime, false));
}

void QIVProxy::eventUnmount(int64_t device, bool read)
{
    // Without a readable device number the 0 set by the caller would be taken for a real volume,
    // so nothing is erased.
    if (!read) {
        LOG4CPLUS_WARN(cacheLogger(), "Failed to read message over qivproxy command socket");
        return;
    }
    LOG4CPLUS_TRACE(cacheLogger(), "Unmount event : trying lookup (" << device << ") volume entry");
    const std::size_t removed = _cache->eraseVolume(static_cast<VolumeID_t>(device));
    if (removed > 0)
        LOG4CPLUS_DEBUG(cacheLogger(), "Unmount event: deleted volume(" << device << ") with (" << removed << ") items");
}

// Runs on the worker's thread. The count is stored before the event is set, because the asker may
// go on at once.
void QIVProxy::eventClearCache(Request* request)
{
    request->cleared = _cache->clear();
    LOG4CPLUS_DEBUG_FMT(cacheLogger(), "Cache is cleared, deleted (%lu) items",
                        static_cast<unsigned long>(request->cleared));
    request->done.set();
}

void QIVProxy::eventDumpCache(Request* request)
{
    PersistentObject persistent(_configuration, _secrets);
    _cache->dump(persistent);
    // The dump shows the sequence number the file would carry.
    persistent.SetSequenceNumber();
    if (!copyToContent(persistent, request->content))
        LOG4CPLUS_DEBUG(cacheLogger(), "Dump cache: cache is empty");
    // Set for an empty store as well; otherwise the asker would wait out the whole timeout and
    // report a worker that does not answer.
    request->done.set();
}

// Does the upkeep and then schedules its own next run. Since the new timer starts after the work
// is done, a long validation pushes the next one back instead of piling up runs.
int QIVProxy::onTimerAutoValidation(zloop_t* loop, int timerId, void* arg)
{
    auto* self = static_cast<QIVProxy*>(arg);
    LOG4CPLUS_TRACE(cacheLogger(), "auto-validation timer event entered");
    if ((self->_state.load() & Running) == 0) {
        LOG4CPLUS_TRACE(cacheLogger(), "Skipping auto-validation, because thread is stopping");
        // Reached when deinitialize() has cleared Running but $TERM has not been handled yet. The
        // -1 ends the whole loop, not just this timer.
        zloop_timer_end(loop, timerId);
        return -1;
    }
    const uint64_t size = self->_cache->size();
    const uint64_t threshold =
        self->_configuration.getUInt64(P0, Configuration::engine_cache_cleanup_threshold_size, false);
    // Strictly greater: with a threshold of 1000, a store of 1000 records is left alone and one of
    // 1001 is worked on. Validation comes first, so shrink() starts from what validation leaves.
    if (size > threshold) {
        self->_cache->validate();
        self->_cache->shrink();
    } else {
        LOG4CPLUS_INFO(cacheLogger(), "Skipping clean up task, cache-size(" << size << ") is less then cleanup-threshold("
                                                                            << threshold << ")");
    }
    const uint64_t period = self->validationPeriod();
    self->_validationTimer = restartTimer(loop, timerId, period, &QIVProxy::onTimerAutoValidation, self,
                                          "Failed to restart auto-validation timer");
    LOG4CPLUS_INFO(cacheLogger(), "auto-validation ended job. Next scedule check: " << period);
    return 0;
}

// Works like the validation timer: it skips the job once the proxy is stopping, and otherwise runs
// it and sets the next one with the current period.
int QIVProxy::onTimerAutoSaver(zloop_t* loop, int timerId, void* arg)
{
    auto* self = static_cast<QIVProxy*>(arg);
    LOG4CPLUS_TRACE(cacheLogger(), "auto-saver timer event entered");
    if ((self->_state.load() & Running) == 0) {
        LOG4CPLUS_TRACE(cacheLogger(), "Skipping auto-saver, because thread is stopping");
        zloop_timer_end(loop, timerId);
        return -1;
    }
    // Saved whether or not the cache is enabled.
    bool saved = false;
    const std::size_t count = self->saveFile(saved);
    if (saved)
        LOG4CPLUS_INFO_FMT(cacheLogger(), "auto-saver: successfully saved on the disk (%lu) items",
                           static_cast<unsigned long>(count));
    else
        LOG4CPLUS_ERROR_FMT(cacheLogger(), "auto-saver: failed to save on the disk (%lu) items",
                            static_cast<unsigned long>(count));
    // The timer is set again after a failed save too, so the next period brings another try.
    const uint64_t period = self->saverPeriod();
    self->_saverTimer = restartTimer(loop, timerId, period, &QIVProxy::onTimerAutoSaver, self,
                                     "Failed to restart auto-saver timer");
    LOG4CPLUS_INFO(cacheLogger(), "auto-saver ended job (saved " << count << "). Next scedule save: " << period);
    return 0;
}

} // namespace Tivor
