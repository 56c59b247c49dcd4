/*
 * Keeps a store of the engine's signature files and brings the engine up to date, either by a
 * download through the SignatureUpdater or from files that a client names. Client files are
 * checked, stored as pending rows (a patch is first turned into a full file), written to a private
 * folder and offered to the engine; rows whose subtype the engine reports are then marked as
 * updated. A timer, switched by the configuration, starts the download when the last check is old
 * enough. The store must be initialized before its rows can be listed or changed, and a manager
 * without a configuration has no timer.
 */
#include "Tivor/UpdateManager/UpdateManager.h"

#include "Tivor/Base/Descriptor.h"
#include "Tivor/Base/WriteWhole.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Process/ProcessRunner.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/UpdateManager/SignatureUpdater.h"

#include <Poco/AutoPtr.h>
#include <Poco/Delegate.h>
#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Timestamp.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef HX_BSPATCH
#define HX_BSPATCH "/usr/bin/bspatch"
#endif

namespace Tivor::UpdateManager {

namespace {

using Configuration::IConfigurationManager;
constexpr auto Default = IConfigurationManager::PROFILE_DEFAULT;

// The trailing slash lets file names be appended directly; __replace cuts it off where it works on
// the folder itself.
constexpr const char* TmpSigs = "QIV_SIGS/";
// The engine refuses a signature file larger than this; nothing larger is worth reading.
constexpr off_t MaxSignatureFileSize = off_t(512) * 1024 * 1024;
// Property in which postUpdateEvent puts the outcome: "1" for a failure, "0" for a success.
constexpr int32_t EventKeyResult = 0x5E000014;

// These numbers are cast to ServiceAPI::UpdateEventType and also index RunScope's _posted flags,
// so they must stay equal to the values of that enumeration.
enum Phase { Running = 2, Finished = 3, Available = 4, NoEngine = 5 };

// The phases the run on this thread has posted. The engine's updater runs on its caller's
// thread and posts its own phases, and the signature date it writes changes the
// configuration on that thread too: a run announces each phase once, and its own end.
thread_local UpdateManager::RunScope* t_run = nullptr;

// Whole seconds since the Unix epoch. _onTimer counts in this unit and multiplies by 1000 where it
// needs milliseconds, so a replacement clock in Settings must return seconds too.
int64_t wallClock()
{
    return Poco::Timestamp().epochTime();
}

// Reads a client-named file through one descriptor: it must be a regular file of bounded
// size, so that a FIFO or a device can neither hang the worker nor fill the memory, and what
// is checked is what is read.
bool readClientFile(const std::string& path, std::vector<unsigned char>& data)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once instead of waiting for
    // one; the type check below then turns it away.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxSignatureFileSize)
        return false;
    data.clear();
    data.reserve(static_cast<size_t>(st.st_size));
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        // A signal can interrupt the read before any byte has arrived. That is no failure of the
        // file, so the read is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // The file may grow after fstat gave its size, so the limit of 536,870,912 bytes is
        // applied again to what was really read.
        if (data.size() + static_cast<size_t>(got) > static_cast<size_t>(MaxSignatureFileSize))
            return false;
        data.insert(data.end(), buffer, buffer + got);
    }
}

// The digest as stored and compared: lower-case hex, and empty for empty content.
std::string digestOf(const std::vector<unsigned char>& data)
{
    if (data.empty())
        return {};
    Poco::MD5Engine md5;
    md5.update(data.data(), data.size());
    return Poco::DigestEngine::digestToHex(md5.digest());
}

bool writeAll(int fd, const std::vector<unsigned char>& data)
{
    return writeWhole(fd, data.data(), data.size());
}

// Writes a new private file that must not exist yet, never through a link.
bool writeNewFile(const std::string& path, const std::vector<unsigned char>& data)
{
    const Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.get() >= 0 && writeAll(fd.get(), data);
}

// A private temporary file in folder, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const std::string& folder)
    {
        // The folder must end in a slash, as tempFolder() does, because the name is simply
        // appended. mkstemp replaces the six X in place and creates the file for its owner alone.
        std::string pattern = folder + "hx_sig.XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) {
            // Both members are set together and only on success, so the destructor has nothing to
            // close or unlink after a failed mkstemp.
            _fd = fd;
            _path = pattern;
        }
    }
    ~TempFile()
    {
        if (_fd >= 0)
            ::close(_fd);
        if (!_path.empty())
            ::unlink(_path.c_str());
    }
    // A copy would close the same descriptor twice and remove the file while the other object
    // still needs it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    bool ok() const { return _fd >= 0; }
    int fd() const { return _fd; }
    const std::string& path() const { return _path; }

private:
    int _fd = -1;
    std::string _path;
};

// Replaces what follows the last dot, or appends when there is no dot: "sigs.dif" gives
// "sigs.sig", "a.b.c" gives "a.b.sig" and "abc" gives "abc.sig".
std::string patchedName(const std::string& name)
{
    const auto dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".sig";
}

} // namespace

// Only the outermost scope on a thread registers itself. A scope opened inside another leaves
// t_run alone, so both share one set of posted flags and count as one run.
UpdateManager::RunScope::RunScope()
    : _outer(t_run == nullptr)
{
    if (_outer)
        t_run = this;
}

// An inner scope must not clear the pointer: the outer run is still going on and would otherwise
// announce its phases a second time.
UpdateManager::RunScope::~RunScope()
{
    if (_outer)
        t_run = nullptr;
}

// Accepts a single path component, so that a name appended to a folder stays in that folder.
// Control characters are refused as well. The cast matters where char is signed: the byte 0xC3 of
// a UTF-8 name would be -61 there, below 0x20, and the name would be refused.
bool isPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

// The clock is left empty for the constructor to fill in, and the first tick comes 300,000 ms,
// that is five minutes, after the timer starts.
UpdateManager::Settings UpdateManager::Settings::installed()
{
    return Settings{AppDataPath::GetAppDataPath().toString(), HX_BSPATCH, {}, 5 * 60 * 1000};
}

UpdateManager::UpdateManager(Configuration::ConfigurationManager& configuration, Storage& storage,
                             SecretStore& secrets, Settings settings)
    : UpdateManager(&configuration, storage, secrets, std::move(settings))
{
}

// Makes a manager with a null configuration: it subscribes to no changes and starts no timer, so
// the start delay of 0 is never used. The constructor taking a pointer is called with new here,
// and the result is owned by the caller.
std::unique_ptr<UpdateManager> UpdateManager::storeOnly(Storage& storage, SecretStore& secrets,
                                                        const std::string& dataFolder)
{
    return std::unique_ptr<UpdateManager>(
        new UpdateManager(nullptr, storage, secrets, Settings{dataFolder, HX_BSPATCH, {}, 0}));
}

// Shared by both ways of making a manager. The settings are completed before they are stored: the
// folder gets its trailing slash, since paths are built by appending, and a missing clock becomes
// wallClock. The store's path is taken from the finished _settings, so _settings has to be
// declared before _storage in the class.
UpdateManager::UpdateManager(Configuration::ConfigurationManager* configuration, Storage& storage,
                             SecretStore& secrets, Settings settings)
    : updateNow(this, &UpdateManager::updateNowImpl), _configuration(configuration), _settings([&] {
          if (!settings.dataFolder.empty() && settings.dataFolder.back() != '/')
              settings.dataFolder += '/';
          if (!settings.now)
              settings.now = wallClock;
          return std::move(settings);
      }()),
      _logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("upd_mngr"))),
      _storage(storage, secrets, InternalUpdateStorage::pathIn(_settings.dataFolder))
{
    // The signature-date event works from construction, whether or not the store opens.
    if (_configuration != nullptr)
        _configuration->configChanged += Poco::delegate(this, &UpdateManager::onConfigChanged);
}

// Unsubscribes first, so that a change of the configuration can no longer start the timer while
// the rest is taken down. The timer is stopped through stopTicks and not _stopTimer, which would
// log an error when no timer runs.
UpdateManager::~UpdateManager()
{
    if (_configuration != nullptr)
        _configuration->configChanged -= Poco::delegate(this, &UpdateManager::onConfigChanged);
    {
        Poco::Mutex::ScopedLock lock(_mutex);
        _storage.uninitialize();
        _initialized = false;
    }
    // No tick may outlive the members it uses.
    const std::lock_guard lock(_timerMutex);
    if (_timerStarted)
        stopTicks();
    _timerStarted = false;
}

void UpdateManager::stopTicks()
{
    // A tick that restarts the timer after the stop began would undo the stop (the restart
    // sets a new period) and leave the stop waiting for a tick an hour away.
    {
        const std::lock_guard lock(_restartMutex);
        _stopping = true;
    }
    // Waits for a callback that is running. _restartMutex is free at this point, because that
    // callback may need it in restartTicks before it can end.
    _timer.stop();
    const std::lock_guard lock(_restartMutex);
    // Cleared again so that ticks can set their period once the timer has been started anew.
    _stopping = false;
}

// Used by a tick to choose the time to the next one. Once a stop has begun it does nothing; the
// mutex makes the test of the flag and the restart one step.
void UpdateManager::restartTicks(Poco::Timer& timer, long milliseconds)
{
    const std::lock_guard lock(_restartMutex);
    if (!_stopping)
        timer.restart(milliseconds);
}

std::string UpdateManager::tempFolder() const
{
    return _settings.dataFolder + "tmp/";
}

// Reads as switched off without a configuration, which is what keeps initialize from reaching
// _startTimer in a store-only manager.
bool UpdateManager::autoUpdateEnabled() const
{
    return _configuration != nullptr &&
           _configuration->getBool(Default, Configuration::update_autoupdate_enable, false);
}

// Opens the store and then starts the timer if automatic updates are on. When the store fails to
// open, this call starts no timer. The mutex is released before the timer is touched.
bool UpdateManager::initialize()
{
    {
        Poco::Mutex::ScopedLock lock(_mutex);
        if (!_storage.initialize()) {
            LOG4CPLUS_ERROR(_logger, "Failed to initialize internal storage");
            return false;
        }
        _initialized = true;
    }
    if (autoUpdateEnabled()) {
        LOG4CPLUS_INFO(_logger, "Starting update timer");
        _startTimer();
    }
    return true;
}

void UpdateManager::uninitialize()
{
    {
        Poco::Mutex::ScopedLock lock(_mutex);
        // A failure to close is logged and the manager still counts as uninitialized, so later
        // calls are refused.
        if (_initialized && !_storage.uninitialize())
            LOG4CPLUS_ERROR(_logger, "Failed to uninitialize internal storage");
        _initialized = false;
    }
    // Outside the manager's mutex: a running tick may reach onConfigChanged, and the stop
    // waits for that tick.
    if (_configuration != nullptr)
        _stopTimer();
}

// updateNowImpl and __replace hold this mutex shared for as long as they use the updater, so the
// exclusive lock waits for them. When the call returns, neither uses the previous updater any
// more. A null pointer takes the updater away.
void UpdateManager::setUpdater(SignatureUpdater* updater)
{
    std::unique_lock lock(_updaterMutex);
    _updater = updater;
}

// Runs on the thread that changed the configuration. The switch starts or stops the timer at once;
// a new signature date is passed on to the manager's own subscribers and, outside a run, announced
// as a finished update.
void UpdateManager::onConfigChanged(const void*, const std::string& key)
{
    if (key == Configuration::update_autoupdate_enable) {
        if (autoUpdateEnabled())
            _startTimer();
        else
            _stopTimer();
    } else if (key == Configuration::update_lastupdate_datetime) {
        // No lock here: the updater writes the date from a tick that uninitialize may be
        // waiting for.
        bool updated = true;
        notify(this, updated);
        // A run of this manager posts its own end, with its outcome, once it is over.
        if (t_run == nullptr)
            postUpdateNotification(Finished, true);
    }
}

// Needs a configuration, which both callers ensure: initialize asks autoUpdateEnabled first, and
// onConfigChanged is subscribed only when there is one. A second start leaves the running timer as
// it is.
void UpdateManager::_startTimer()
{
    const std::lock_guard lock(_timerMutex);
    if (_timerStarted) {
        LOG4CPLUS_ERROR(_logger, "Trying to start already started timer");
        return;
    }
    const auto period = _configuration->getUInt64(Default, Configuration::update_autoupdate_period_minutes, false);
    _timer.setStartInterval(_settings.startDelayMs);
    // Minutes become milliseconds: a period of 60 gives 3,600,000. This is a first value; each
    // tick that restarts the timer sets its own.
    _timer.setPeriodicInterval(static_cast<long>(period * 60000));
    _timer.start(Poco::TimerCallback<UpdateManager>(*this, &UpdateManager::_onTimer));
    _timerStarted = true;
    LOG4CPLUS_INFO(_logger, "Update timer has been enabled");
}

void UpdateManager::_stopTimer()
{
    const std::lock_guard lock(_timerMutex);
    if (!_timerStarted) {
        LOG4CPLUS_ERROR(_logger, "Trying to stop already stopped timer");
        return;
    }
    stopTicks();
    _timerStarted = false;
    LOG4CPLUS_INFO(_logger, "Update timer has been disabled");
}

// Decides whether a check is due, from the time of the last one. If not, the timer is set to the
// time that is left; otherwise the update runs here, on the timer's thread, and a full period
// follows.
void UpdateManager::_onTimer(Poco::Timer& timer)
{
    LOG4CPLUS_TRACE(_logger, "On timer update event");
    const int64_t period =
        static_cast<int64_t>(_configuration->getUInt64(Default, Configuration::update_autoupdate_period_minutes, false)) *
        60000;
    const auto last =
        static_cast<int64_t>(_configuration->getUInt64(Default, Configuration::update_lastupdatecheck_datetime, false));
    const int64_t elapsed = _settings.now() - last;
    // The last check lies in the future, for instance after the clock was set back. Waiting for
    // that time could take very long, so the check is made now and its time written anew.
    if (elapsed < 0) {
        LOG4CPLUS_ERROR(_logger, "Incorrect time : timer will be restarted");
    } else {
        // With a period of 3,600,000 ms and a check 600 s ago, 3,600,000 - 600 * 1000 leaves
        // 3,000,000 ms. After exactly 3600 s nothing is left and the check is made.
        const int64_t remaining = period - elapsed * 1000;
        if (remaining > 0) {
            LOG4CPLUS_INFO(_logger, "Last check is still valid: next check[milliseconds] = " << remaining);
            restartTicks(timer, static_cast<long>(remaining));
            return;
        }
    }
    postUpdateNotification(Available, true);
    // The switch is read again, as it may have been turned off since the timer was started.
    if (autoUpdateEnabled())
        updateNowImpl(false);
    // Written whatever came of the update, so a failed one is not repeated before a full period
    // has passed.
    _configuration->setUInt64(Default, Configuration::update_lastupdatecheck_datetime,
                              static_cast<uint64_t>(_settings.now()), false, false);
    LOG4CPLUS_INFO(_logger, "Time to next update[milliseconds] = " << period);
    restartTicks(timer, static_cast<long>(period));
}

// Runs one download, either through updateNow or straight from a tick. The outcome decides the
// event at the end: a failure sends one, a success with new files sends one, and a success without
// changes sends none.
Poco::Void UpdateManager::updateNowImpl(const bool& force)
{
    const RunScope run;
    bool updated = false;
    bool result = false;
    {
        // Held through the whole update and the recording after it, so that setUpdater cannot take
        // the updater away in between.
        std::shared_lock lock(_updaterMutex);
        if (_updater != nullptr) {
            // The updater posts the phases of a download, from searching to its end.
            result = _updater->update(updated, force);
            if (result)
                recordInstalled(*_updater);
        } else {
            postUpdateNotification(Running, true);
            // As an update without an engine instance ends.
            LOG4CPLUS_ERROR(_logger, "Failed to get qivapi instance");
            postUpdateNotification(NoEngine, true);
        }
    }
    if (!result)
        postUpdateEvent(true);
    else if (updated)
        postUpdateEvent(false);
    return Poco::Void();
}

// Copies what the engine has in force into the store, so that a later patch finds the full file to
// work on. Called with the updater's mutex held. Without an open store there is nothing to record
// into, and the update still counts as it ended.
void UpdateManager::recordInstalled(SignatureUpdater& updater)
{
    if (!_initialized)
        return;
    for (const SignatureMetaData& installed : updater.installedFiles()) {
        const SignatureMetaData stored = _storage.getCurrentFileInfo(installed.file_id);
        // The row already holds this file: its content is not read again.
        if (stored.updated && stored.file_name == installed.file_name && stored.file_date == installed.file_date)
            continue;
        SignatureItem item;
        // Assigns the metadata part alone; the content is left for loadInstalled to supply.
        static_cast<SignatureMetaData&>(item) = installed;
        if (!updater.loadInstalled(item)) {
            LOG4CPLUS_WARN(_logger, "Cannot read the installed signature file " << logSafe(installed.file_name));
            continue;
        }
        // The engine already uses this file, so the row must not be pending, or the next __replace
        // would hand it over again.
        item.is_full = true;
        item.updated = true;
        __store(item);
    }
}

std::vector<SignatureMetaData> UpdateManager::getCurrentFilesInfo()
{
    if (!_initialized) {
        LOG4CPLUS_ERROR(_logger, "Update manager is not properly initialized");
        return {};
    }
    return _storage.getCurrentFilesInfo();
}

// Checks each item by itself and applies those that pass, so a bad one does not hold up the
// others. The content is read into the caller's items. If none passes, the result is false and no
// phase or event is posted.
bool UpdateManager::updateSFs(std::vector<SignatureItem>& items)
{
    std::vector<SignatureItem> accepted;
    for (auto& item : items) {
        // The name becomes a file that root writes for the engine.
        if (!isPlainFileName(item.file_name)) {
            LOG4CPLUS_ERROR(_logger, "Invalid signature file name: " << logSafe(item.file_name));
            continue;
        }
        if (!readClientFile(item.file_path, item.file_blob)) {
            LOG4CPLUS_ERROR(_logger, "Failed reading of the file:" << logSafe(item.file_path));
            continue;
        }
        // A patch is not checked here: its file_hash is the digest of the patched result, which
        // __patch compares once it has that result.
        if (item.is_full) {
            const std::string digest = digestOf(item.file_blob);
            if (digest.empty())
                LOG4CPLUS_WARN(_logger, "File for reading: " << logSafe(item.file_path) << " is empty");
            else
                LOG4CPLUS_TRACE(_logger, "Get hash:" << digest << " for: " << logSafe(item.file_path));
            // An exact comparison of text: a digest in upper case is refused, and an empty file
            // passes only with an empty expected hash.
            if (digest != item.file_hash) {
                LOG4CPLUS_ERROR(_logger, "Invalid hash of " << logSafe(item.file_hash));
                continue;
            }
        }
        // Marks the item as pending whatever the caller had set, since __replace passes over rows
        // that are marked as updated.
        item.updated = false;
        accepted.push_back(item);
    }
    if (accepted.empty())
        return false;
    return _apply(accepted);
}

// Stores the items and hands the pending rows to the engine as one run. The mutex lets one run at
// a time use the signature folder, which has a fixed name.
bool UpdateManager::_apply(const std::vector<SignatureItem>& items)
{
    if (!_initialized) {
        LOG4CPLUS_ERROR(_logger, "Update manager is not properly initialized");
        return false;
    }
    const std::lock_guard lock(_applyMutex);
    const RunScope run;
    postUpdateNotification(Running, true);
    // An item that cannot be stored or patched is dropped here without ending the run; the result
    // comes from __replace alone.
    for (const auto& item : items) {
        if (item.is_full)
            __store(item);
        else
            __patch(item);
    }
    const bool result = __replace();
    postUpdateNotification(Finished, result);
    postUpdateEvent(!result);
    return result;
}

bool UpdateManager::__store(const SignatureItem& item)
{
    if (_storage.push(item))
        return true;
    LOG4CPLUS_ERROR(_logger, "Failed to store signature entry to the db: " << item.file_id << " , "
                                                                          << logSafe(item.file_name));
    return false;
}

// Rebuilds the full file from the stored content and the patch, checks it and stores it as a
// pending full item. On any failure the stored row stays as it was. An id without a row gives up
// before a temporary file is made or a program is run.
bool UpdateManager::__patch(const SignatureItem& item)
{
    LOG4CPLUS_TRACE(_logger, "Got patch :" << logSafe(item.file_name));
    if (!_initialized) {
        LOG4CPLUS_ERROR(_logger, "Update manager is not properly initialized");
        return false;
    }
    const auto stored = _storage.get(item.file_id);
    if (stored == nullptr)
        return false;
    // The patch itself was read into the item; bspatch reads it from a private copy, so the
    // client's file is not read a second time.
    const TempFile current(tempFolder());
    const TempFile patched(tempFolder());
    const TempFile patch(tempFolder());
    if (!current.ok() || !patched.ok() || !patch.ok() || !writeAll(current.fd(), stored->file_blob) ||
        !writeAll(patch.fd(), item.file_blob)) {
        LOG4CPLUS_ERROR(_logger, "Failed to dump patch to the file:" << current.path());
        return false;
    }
    Process::Command command;
    // bspatch takes the old file, the new file and the patch in this order. The new file already
    // exists, empty and private, from mkstemp.
    command.argv = {_settings.bspatch, current.path(), patched.path(), patch.path()};
    command.environment = {"PATH=/usr/bin:/bin"};
    command.in = Process::Redirect::null();
    command.out = Process::Redirect::capture();
    command.err = Process::Redirect::capture();
    const auto run = Process::run(command);
    LOG4CPLUS_TRACE(_logger, "Executed command: " << _settings.bspatch << " " << current.path() << " " << patched.path()
                                                  << " " << patch.path() << " with exit code: " << run.status);
    if (!run.succeeded()) {
        LOG4CPLUS_ERROR(_logger, "bspatch utility failed to patch signature file:" << current.path());
        return false;
    }
    SignatureItem result;
    // The program's exit code is not enough: the result must be a regular file within the size
    // limit and have the digest the client gave.
    if (!readClientFile(patched.path(), result.file_blob) || digestOf(result.file_blob) != item.file_hash) {
        LOG4CPLUS_ERROR(_logger, "hash check failed for file:" << patched.path());
        return false;
    }
    result.file_name = patchedName(item.file_name);
    result.file_id = item.file_id;
    result.file_date = item.file_date;
    result.file_hash = item.file_hash;
    result.is_full = true;
    result.updated = false;
    return __store(result);
}

// Writes the pending rows to a fresh folder, lets the engine take them and marks the rows whose
// subtypes it reports. The caller holds _applyMutex. True means that the engine reported an
// upgrade or took at least one pending file; the others stay pending and are offered again in the
// next run.
bool UpdateManager::__replace()
{
    if (!_initialized) {
        LOG4CPLUS_ERROR(_logger, "Update manager is not properly initialized");
        return false;
    }
    namespace fs = std::filesystem;
    const std::string folder = tempFolder() + TmpSigs;
    // The parent of a path ending in a slash is the same path without it. With the slash, a link
    // of that name would be resolved instead of being seen as a link.
    const fs::path folderPath = fs::path(folder).parent_path();
    std::error_code error;
    if (fs::exists(fs::symlink_status(folderPath, error))) {
        LOG4CPLUS_WARN(_logger, "temp dir for signatures already exist, clean up it");
        // remove_all removes a link itself, never what it points to.
        fs::remove_all(folderPath, error);
        if (error) {
            LOG4CPLUS_ERROR(_logger, "Failed to remove existing sigs_dir (" << folder << ")");
            return false;
        }
    }
    // mkdir also fails if something has appeared under this name since the check, so the folder
    // used is one made here.
    if (::mkdir(folderPath.c_str(), 0700) != 0) {
        LOG4CPLUS_ERROR(_logger, "Failed creating temp dir for signatures");
        return false;
    }

    // The list is taken once and used by both loops, so the second one judges the same rows that
    // were offered.
    const auto rows = _storage.getCurrentFilesInfo();
    for (const auto& row : rows) {
        if (row.updated)
            continue;
        const auto item = _storage.get(row.file_id);
        if (item == nullptr) {
            LOG4CPLUS_ERROR(_logger, "Failed get sig from DB for: " << logSafe(row.file_name));
            continue;
        }
        // A row without a name has no file to write, so it is passed over without an error.
        if (item->file_name.empty())
            continue;
        if (!isPlainFileName(item->file_name)) {
            LOG4CPLUS_ERROR(_logger, "Invalid signature file name: " << logSafe(item->file_name));
            continue;
        }
        // Creation is exclusive, so a second pending row with the same name does not overwrite the
        // first; it is logged and the others go on.
        if (!writeNewFile(folder + item->file_name, item->file_blob))
            LOG4CPLUS_ERROR(_logger, "Failed to dump patch to the file:" << folder << logSafe(item->file_name));
    }

    std::vector<int> ids;
    bool upgraded = false;
    {
        std::shared_lock lock(_updaterMutex);
        if (_updater != nullptr)
            upgraded = _updater->upgrade(folder, ids);
        else
            LOG4CPLUS_ERROR(_logger, "Failed to get qivapi instance");
        // An offline install changes the signatures in force: their date follows, so that
        // verdicts made under the old set are dropped and the quarantine is checked again.
        if (_updater != nullptr && !ids.empty())
            _updater->updateLastUpdatedDatetime();
    }

    // The engine reports the files already in force among those it took, so a list that is
    // not empty does not mean that a pending file went in; only a pending file's subtype does.
    bool tookPending = false;
    for (const auto& row : rows) {
        if (row.updated)
            continue;
        // The engine reports subtypes, not whole ids, so the id is cut down first: 0x1000000C is
        // looked up as 12.
        const int subtype = row.file_id & SubtypeMask;
        if (std::find(ids.begin(), ids.end(), subtype) == ids.end()) {
            LOG4CPLUS_ERROR(_logger, "Not updated signature subtype: " << subtype);
            continue;
        }
        tookPending = true;
        auto item = _storage.get(row.file_id);
        if (item == nullptr) {
            LOG4CPLUS_ERROR(_logger, "Failed get sig from DB for: " << logSafe(row.file_name));
            continue;
        }
        // The full item, content included, is written back with just this flag changed.
        item->updated = true;
        if (!_storage.push(*item))
            LOG4CPLUS_ERROR(_logger, "Failed to store signature after upgrading by QIVApi");
    }

    fs::remove_all(folderPath, error);
    if (error)
        LOG4CPLUS_ERROR(_logger, "Failed to remove sigs_dir after update (" << folder << ")");
    return upgraded || tookPending;
}

// Marks all listed rows as pending, so that the next __replace offers the named ones to the engine
// again. Nothing is handed over here. A row that cannot be read or written is logged, and the
// result is still true.
bool UpdateManager::setSigsPending()
{
    if (!_initialized) {
        LOG4CPLUS_ERROR(_logger, "Update manager is not properly initialized");
        return false;
    }
    LOG4CPLUS_INFO(_logger, "Resetting all signatures to pending for update");
    for (const auto& row : _storage.getCurrentFilesInfo()) {
        auto item = _storage.get(row.file_id);
        if (item == nullptr) {
            LOG4CPLUS_ERROR(_logger, "Failed get sig from DB for: " << row.file_id);
            continue;
        }
        item->updated = false;
        __store(*item);
    }
    return true;
}

// Drops numbers that are not a valid event type. Within a run on this thread the phase's flag lets
// the first post through and stops repeats; outside a run each call posts.
void UpdateManager::postUpdateNotification(const int phase, bool result)
{
    if (!ServiceAPI::UpdateEventType_IsValid(phase))
        return;
    if (t_run != nullptr && phase < static_cast<int>(std::size(t_run->_posted))) {
        if (t_run->_posted[phase])
            return;
        t_run->_posted[phase] = true;
    }
    // The new object starts with one reference, which AutoPtr takes over. The center calls its
    // observers on this thread before postNotification returns.
    Poco::AutoPtr<NtfUpdate> notification(new NtfUpdate(static_cast<ServiceAPI::UpdateEventType>(phase), result));
    Poco::NotificationCenter::defaultCenter().postNotification(notification);
}

// Ends a run with a reason. It shares the Finished flag with postUpdateNotification, so whichever
// of the two comes first is the run's one end and the other is dropped.
void UpdateManager::postUpdateFailure(Failure failure)
{
    if (t_run != nullptr) {
        if (t_run->_posted[Finished])
            return;
        t_run->_posted[Finished] = true;
    }
    // Preset so that Failure::Other, which only leaves the switch, keeps it.
    ServiceAPI::UpdateFailure reason = ServiceAPI::UPDATE_FAILURE_OTHER;
    switch (failure) {
    case Failure::NoSource:
        reason = ServiceAPI::UPDATE_FAILURE_NO_SOURCE;
        break;
    case Failure::Refused:
        reason = ServiceAPI::UPDATE_FAILURE_REFUSED;
        break;
    case Failure::NoSpace:
        reason = ServiceAPI::UPDATE_FAILURE_NO_SPACE;
        break;
    case Failure::Other:
        break;
    }
    Poco::AutoPtr<NtfUpdate> notification(new NtfUpdate(reason));
    Poco::NotificationCenter::defaultCenter().postNotification(notification);
}

// Not filtered by the run's flags: the callers make sure that a run sends at most one.
void UpdateManager::postUpdateEvent(bool failed)
{
    Poco::AutoPtr<NtfEvent> event(new NtfEvent("UPDATE"));
    event->addProperty(EventKeyResult, failed ? "1" : "0");
    Poco::NotificationCenter::defaultCenter().postNotification(event);
}

} // namespace Tivor::UpdateManager
