/*
 * Fetches signature updates through the engine client library and switches the engine to a
 * prepared set, posting phases to the update manager on the way. A download starts in update(),
 * which checks the folder, borrows an engine instance, sends the network settings and calls the
 * upgrade() overload taking UpdateParams. Those params carry the state of one run, and the engine
 * hands them back to the static progress callback, which feeds the firstPass and secondPass
 * events. The other upgrade() overload makes the switch under a lock of its own. The signature
 * date the engine reports is kept in memory and in the configuration, where the next construction
 * reads it.
 */
#include "Tivor/QivUpdater/QivUpdater.h"

#include "Tivor/QivUpdater/InstalledSignatures.h"

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QIVAPI/EngineProxySettings.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVAPI/QivapiObject.h"
#include "Tivor/UpdateManager/UpdateManager.h"

#include "Tivor/QivapiClient/QivapiClient.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace Tivor {

namespace {

using Profile = Configuration::IConfigurationManager::CONFIG_PROFILE;

// The constructor reads this key and updateLastUpdatedDatetime() writes it, both as 100 ns units
// since 15/10/1582.
constexpr const char* LastUpdateKey = "update.lastupdate.datetime";
// Used both by strptime to parse and by Poco to format, so a change must keep to specifiers that
// mean the same in both.
constexpr const char* DateFormat = "%d/%m/%Y %H:%M:%S";
// Not zero, yet no failure: both upgrade() overloads test for it before they treat a code as an
// error.
constexpr uint32_t NothingToUpdate = 0xD0000002u;
// The analysis system's answer for a set whose publisher's signature did not verify.
constexpr uint32_t SetRefused = 4;

// Update phases as the update manager posts them.
enum Phase : int { Searching = 0, DownloadStarted = 1, Running = 2, Finished = 3, NoEngine = 5 };

log4cplus::Logger& logger()
{
    // A static inside the function is created on first use, so no other static object can reach
    // the logger before it exists.
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("qivupdate");
    return instance;
}

void putField(char* field, size_t size, const std::string& text)
{
    // Zeroing first and copying at most size - 1 bytes leaves a terminator in every case. Longer
    // text is cut: an 8-byte field keeps "abcdefg" of "abcdefghij". The size must be at least 1,
    // or size - 1 would wrap around.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

std::string hexCode(uint32_t code)
{
    // The longest text is "0x" with eight digits and the terminator, 11 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", code);
    return text;
}

void logFileResult(const QIVAPI_UPDATE_RESULT& record, log4cplus::LogLevel level)
{
    // The level is tested before formatting, so a disabled level costs no snprintf; forcedLog
    // below then need not test it again.
    if (!logger().isEnabledFor(level))
        return;
    char line[96];
    std::snprintf(line, sizeof line, "FileId %d TypeUpdate %d Result %x", static_cast<int>(record.FileId),
                  static_cast<int>(record.TypeUpdate), static_cast<unsigned>(record.Result));
    logger().forcedLog(level, line);
}

// What the user is told about an engine's failed download.
UpdateManager::UpdateManager::Failure failureOf(uint32_t code)
{
    using Failure = UpdateManager::UpdateManager::Failure;
    // Takes the code that the download left in UpdateParams. For example 4 becomes Refused, and a
    // code without a case of its own becomes Other.
    switch (code) {
    case QIVAPI_E_HTTP_FAILED:
        return Failure::NoSource;
    case SetRefused:
        return Failure::Refused;
    case ZET_E_DISK_FULL:
        return Failure::NoSpace;
    default:
        return Failure::Other;
    }
}

// The folder of that name beside folder (which may end with "/").
std::string siblingFolder(std::string folder, const std::string& name)
{
    // The size test keeps a lone "/" from being stripped to nothing.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // With the name "sigs/", "/data/qivapi/update/" has become "/data/qivapi/update" here and
    // yields "/data/qivapi/sigs/". A folder without any slash yields the bare name, which is
    // relative to the working directory.
    const size_t slash = folder.rfind('/');
    return (slash == std::string::npos ? std::string() : folder.substr(0, slash + 1)) + name;
}

// Hands an engine instance back to the pool on every way out.
struct Borrowed {
    QIVAPI::QIVPool& pool;
    QIVAPI::QivapiObject* object;
    ~Borrowed()
    {
        // The object is null when the pool had none to give, or when upgrade() was handed an
        // instance that belongs to its caller; neither may be released here.
        if (object != nullptr)
            pool.releaseQIV(object, QIVAPI::QIVTYPE_ON_DEMAND);
    }
};

} // namespace

// The signature folder is computed from the member, because the parameter has been moved from by
// then. Members are initialized in the order the class declares them, so _downloadFolder must stay
// declared before _signatureFolder.
QivUpdater::QivUpdater(UpdateManager::UpdateManager& manager, QIVAPI::QIVPool& pool,
                       Configuration::ConfigurationManager& configuration, AutoDiagnostics& diagnostics,
                       std::string downloadFolder)
    : _manager(manager)
    , _configuration(configuration)
    , _diagnostics(diagnostics)
    , _pool(pool)
    , _downloadFolder(std::move(downloadFolder))
    , _signatureFolder(siblingFolder(_downloadFolder, "sigs/"))
    , _lastUpdate(Poco::Timestamp::fromUtcTime(static_cast<Poco::Timestamp::UtcTimeVal>(
          configuration.getUInt64(Profile::PROFILE_DEFAULT, LastUpdateKey, false))))
{
    // Creates one level only, so the parent must exist. A path that is already there is accepted
    // here whatever it is, and an error is only logged: update() checks the folder again before
    // each download.
    if (::mkdir(_downloadFolder.c_str(), 0700) != 0 && errno != EEXIST)
        LOG4CPLUS_ERROR(logger(), "Cannot create the update download folder " << _downloadFolder << ": "
                                                                               << std::strerror(errno));
}

// Returns whether the download succeeded, and reports through updated whether a file changed. The
// early exits leave updated as the caller set it.
bool QivUpdater::update(bool& updated, bool forceFullDownload)
{
    // One download at a time: they share the folder and the stored date. Locals go in reverse
    // order, so the engine instance is back in the pool before the next caller gets in.
    Poco::Mutex::ScopedLock lock(_updateMutex);
    const UpdateManager::UpdateManager::RunScope run;
    std::unique_ptr<UpdateParams> params(new (std::nothrow) UpdateParams);
    if (!params) {
        LOG4CPLUS_ERROR(logger(), "Failed to allocate update params memory");
        return false;
    }
    params->forceFullDownload = forceFullDownload;
    // The progress callback is static and finds its way back to this object through this pointer.
    params->updater = this;

    // Comes before the pool and the engine are touched, so a refused folder ends the run with the
    // single phase Finished, false.
    if (!downloadFolderIsSafe()) {
        LOG4CPLUS_ERROR(logger(), "Update download folder is not safe: " << _downloadFolder);
        _manager.postUpdateNotification(Finished, false);
        return false;
    }

    Borrowed borrowed{_pool, _pool.acquireQIV(QIVAPI::QIVTYPE_ON_DEMAND)};
    // The pool may return nothing or an instance without a clid; the requests below need both.
    if (borrowed.object == nullptr || borrowed.object->clid == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to get qivapi instance");
        _manager.postUpdateNotification(NoEngine, true);
        return false;
    }
    params->object = borrowed.object;
    LOG4CPLUS_DEBUG(logger(), "Current clid = " << borrowed.object->clid);

    // The engine keeps the network settings whatever it answers: its answer says only whether
    // its cloud connections took them, and with the cloud off it is always a failure. The
    // download uses the kept settings and goes on.
    configureDownload();
    // The end is announced only after this returns, so it follows the Running phase that upgrade()
    // posts. The engine's code comes back in params->code, which picks the failure shown to the
    // user.
    params->result = upgrade(params.get(), updated);
    if (params->result)
        _manager.postUpdateNotification(Finished, true);
    else
        _manager.postUpdateFailure(failureOf(params->code));
    return params->result;
}

// Must run before the download request, which uses the settings sent here. The result tells only
// how the engine answered, and update() does not act on it.
bool QivUpdater::configureDownload()
{
    _manager.postUpdateNotification(Searching, true);
    // With the cloud off the engine always answers so, and the download goes on: no error.
    return QIVAPI::sendEngineProxySettings(_configuration, logger(), "update", log4cplus::INFO_LOG_LEVEL);
}

// Downloads into the download folder, blocking until the engine answers. The engine's code is left
// in params for update() to translate.
bool QivUpdater::upgrade(UpdateParams* params, bool& updated)
{
    _manager.postUpdateNotification(DownloadStarted, true);
    INFO_UPDATE_QIVSIG command;
    // Clears every field that is not set below, and cbSize then tells the engine how large the
    // structure is.
    std::memset(&command, 0, sizeof command);
    command.cbSize = sizeof command;
    command.ProgressCallback = &QivUpdater::downloadProgressCallback;
    // A plain pointer: the params must outlive the engine call, and update() owns them until after
    // this method returns.
    command.CallbackArgs = params;
    command.ForceFullDownload = params->forceFullDownload ? 1 : 0;
    putField(command.DestinationPath, sizeof command.DestinationPath, _downloadFolder);
    LOG4CPLUS_DEBUG(logger(), "Upgrade destination path = " << _downloadFolder);
    LOG4CPLUS_TRACE(logger(), "struct INFO_UPDATE_QIVSIG:"
                                  << " .cbSize=" << command.cbSize << " .ProgressCallback= "
                                  << reinterpret_cast<void*>(command.ProgressCallback)
                                  << " .CallbackArgs=" << command.CallbackArgs
                                  << " .ForceFullDownload=" << command.ForceFullDownload);

    // Zeroed, so that the list is empty and can be walked and freed even if the engine fills
    // nothing in.
    QIVAPI_UPDATE_RESULT_BLOCK block{};
    const uint32_t code = Qivapi_SetConfigClid(params->object->clid, QIVAPI_CLID_UPDATE_QIVSIG, &command, &block);
    params->code = code;
    bool result = false;
    // This code is not zero, so it has to be caught before the general error branch. It is also
    // the only outcome that sets updated to false; after an error the caller's value stays.
    if (code == NothingToUpdate) {
        LOG4CPLUS_INFO(logger(), "Signatures are up to date, nothing to do");
        updated = false;
        result = true;
    } else if (code != 0) {
        LOG4CPLUS_ERROR(logger(), "Failed to download signatures with error code: " << hexCode(code));
        // The connectivity check runs again: the failure may be the network's.
        _diagnostics.startOfflineMode();
    } else {
        LOG4CPLUS_INFO(logger(), "Updated " << block.Count << " files");
        for (const QIVAPI_UPDATE_RESULT* record = block.First; record != nullptr; record = record->Next) {
            // Type 1 marks a file that was left as it was: it is logged at trace level and does
            // not count as an update. With file 1 of type 1 and file 2 of type 0, both with result
            // 0, only file 2 raises updated.
            const bool untouched = record->TypeUpdate == 1;
            logFileResult(*record, untouched ? log4cplus::TRACE_LOG_LEVEL : log4cplus::INFO_LOG_LEVEL);
            // Here updated is only raised, never lowered, so the caller starts it at false. A
            // record with an error does not turn the whole download into a failure.
            if (!untouched && record->Result == 0)
                updated = true;
        }
        result = true;
    }
    // The records belong to the engine library, so they are freed after the last read, on every
    // outcome.
    Qivapi_FreeConfigSys(&block);
    _manager.postUpdateNotification(Running, true);
    // Done whatever the outcome, since the date comes from the engine and not from this download.
    // Failing to get it does not change the result.
    updateLastUpdatedDatetime();
    return result;
}

// Returns 0 to let the engine go on and 1 to make it stop. Once aborted is set, each later call
// for the same params answers 1 without notifying anyone.
uint32_t QivUpdater::downloadProgressCallback(uint32_t total, uint32_t downloaded, void* args)
{
    auto* params = static_cast<UpdateParams*>(args);
    if (params == nullptr || params->aborted) {
        LOG4CPLUS_INFO(logger(), "Update download process was aborted");
        return 1;
    }
    // A count lower than the last one means that the engine has begun again. After 10, 50, 100 the
    // value 5 starts the second pass, and 60 stays in it because the flag is never cleared within
    // a run. An equal count changes nothing.
    if (!params->secondPass && downloaded < params->lastDownloaded)
        params->secondPass = true;
    LOG4CPLUS_DEBUG(logger(), "Update download callback called [" << params->secondPass << "] totalsize: " << total
                                                                   << " downloaded: " << downloaded);
    // The total comes first, then the bytes loaded so far.
    Progress progress{total, downloaded};
    QivUpdater& updater = *params->updater;
    // Nothing a subscriber throws may unwind through the engine client library.
    try {
        (params->secondPass ? updater.secondPass : updater.firstPass).notify(&updater, progress);
    } catch (const QivUpdateAbortException&) {
        // A subscriber throws this on purpose to stop the download, so it is logged as
        // information, while the handlers below log errors.
        LOG4CPLUS_INFO(logger(), "Update download process was aborted by event");
        params->aborted = true;
        return 1;
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(logger(), "Update progress subscriber failed: " << e.what());
        params->aborted = true;
        return 1;
    } catch (...) {
        LOG4CPLUS_ERROR(logger(), "Update progress subscriber failed: unknown exception");
        params->aborted = true;
        return 1;
    }
    // Reached only when the subscribers returned normally; the next call compares its count with
    // this one.
    params->lastDownloaded = downloaded;
    return 0;
}

// Asks the engine for the date of its signatures and stores it. On any failure both the member and
// the configuration keep their former date.
bool QivUpdater::updateLastUpdatedDatetime()
{
    QIVAPI_UPDATE_INFO info;
    std::memset(&info, 0, sizeof info);
    putField(info.DestinationPath, sizeof info.DestinationPath, _downloadFolder);
    LOG4CPLUS_TRACE(logger(), "struct QIVAPI_UPDATE_INFO(updateInfo) .DestinationPath=" << _downloadFolder);
    uint32_t size = sizeof info;
    if (Qivapi_GetConfigSystem(QIVAPI_SYSTEM_INFO_UPDATE, &info, &size) != 0) {
        LOG4CPLUS_WARN(logger(), "Failed to obtain signatures date.");
        return false;
    }
    // The length is bounded by the field, so a date that fills it without a terminator is not read
    // past its end.
    const std::string date(info.SignatureDate, strnlen(info.SignatureDate, sizeof info.SignatureDate));
    LOG4CPLUS_INFO(logger(), "Signatures last updated: " << date);
    Poco::DateTime parsed;
    if (!qivapiDateToPocoDateTime(date.c_str(), parsed))
        return false;
    _lastUpdate = parsed;
    // utcTime() counts 100 ns units since 15/10/1582, and the division drops what is below a
    // microsecond. 31/12/2019 23:59:59 gives 137971295990000000, which passes through unchanged.
    const auto value = static_cast<uint64_t>(parsed.utcTime()) / 10 * 10;
    _configuration.setUInt64(Profile::PROFILE_DEFAULT, LastUpdateKey, value, false, false);
    return true;
}

std::vector<UpdateManager::SignatureMetaData> QivUpdater::installedFiles()
{
    // Reads the "sigs/" folder beside the download folder, not the download folder itself.
    return readInstalledSignatures(_signatureFolder);
}

bool QivUpdater::loadInstalled(UpdateManager::SignatureItem& item)
{
    return loadInstalledSignature(_signatureFolder, item);
}

// Switches the engine to the signatures in folder. Accepted ids are appended to ids, which is not
// cleared first. With a null object an instance is borrowed from the pool for this call; a given
// one stays with the caller.
bool QivUpdater::upgrade(const std::string& folder, std::vector<int>& ids, QIVAPI::QivapiObject* object)
{
    INFO_UPDATE_QIVSIG command;
    std::memset(&command, 0, sizeof command);
    command.cbSize = sizeof command;
    putField(command.DestinationPath, sizeof command.DestinationPath, folder);
    LOG4CPLUS_INFO(logger(), "signatures path: " << folder);

    // Declared outside the if, so that a borrowed instance is held until the method returns and
    // not just to the end of that block.
    Borrowed borrowed{_pool, nullptr};
    if (object == nullptr) {
        borrowed.object = _pool.acquireQIV(QIVAPI::QIVTYPE_ON_DEMAND);
        if (borrowed.object == nullptr || borrowed.object->clid == nullptr) {
            LOG4CPLUS_ERROR(logger(), "Failed to get qivapi instance");
            return false;
        }
        object = borrowed.object;
        LOG4CPLUS_DEBUG(logger(), "Qivapi instance " << object->clid);
    }
    // Started only once there is an engine instance, so a failed borrow posts no Running phase.
    const UpdateManager::UpdateManager::RunScope run;
    _manager.postUpdateNotification(Running, true);

    QIVAPI_UPDATE_RESULT_BLOCK block{};
    bool result = false;
    {
        // The lock covers the engine call alone; the records are local and are read after it is
        // released.
        Poco::Mutex::ScopedLock lock(_switchMutex);
        LOG4CPLUS_TRACE(logger(), "struct INFO_UPDATE_QIVSIG: "
                                      << " .cbSize=" << command.cbSize << " .DestinationPath=" << command.DestinationPath);
        const uint32_t code = Qivapi_SetConfigClid(object->clid, QIVAPI_CLID_UPDATE_SWITCH_QIVSIG, &command, &block);
        // Having nothing to switch counts as success, as it does for a download.
        if (code != 0 && code != NothingToUpdate) {
            LOG4CPLUS_ERROR(logger(), "Failed to update QIVSIG with error: " << hexCode(code));
            _diagnostics.startOfflineMode();
        } else {
            LOG4CPLUS_INFO(logger(), "QIVSIG is Up-To-Date");
            LOG4CPLUS_INFO(logger(), "Updated " << block.Count << " files");
            result = true;
        }
    }
    for (const QIVAPI_UPDATE_RESULT* record = block.First; record != nullptr; record = record->Next) {
        logFileResult(*record, log4cplus::INFO_LOG_LEVEL);
        // Files that were already current are reported together with those just taken. A record
        // with result 0xC0000001 is logged, but its id is left out.
        if (record->Result == 0 || record->Result == NothingToUpdate)
            ids.push_back(static_cast<int>(record->FileId));
    }
    Qivapi_FreeConfigSys(&block);
    return result;
}

// True only for a real directory owned by uid 0. A missing path, a symbolic link or another owner
// gives false.
bool QivUpdater::downloadFolderIsSafe() const
{
    std::string path = _downloadFolder;
    // With its trailing "/", lstat would follow a link to the folder.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat status {};
    // lstat describes the link itself, so a link to a directory fails S_ISDIR.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == 0;
}

// Accepts exactly the DateFormat form and writes dateTime only on success, so a caller's value
// survives a bad text.
bool qivapiDateToPocoDateTime(const char* text, Poco::DateTime& dateTime)
{
    std::tm parts{};
    // A null text gives a null end, which the check below treats like a text that does not match.
    const char* end = text != nullptr ? ::strptime(text, DateFormat, &parts) : nullptr;
    // tm counts years from 1900 and months from 0: for 31/12/2019 it holds 119 and 11, which
    // become 2019 and 12.
    const int year = parts.tm_year + 1900;
    const int month = parts.tm_mon + 1;
    // The null test must come first, as *end is read next; a character left over refuses the text.
    // isValid then catches what strptime lets through, such as 31/02/2020.
    if (end == nullptr || *end != '\0'
        || !Poco::DateTime::isValid(year, month, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec)) {
        LOG4CPLUS_ERROR(logger(), "Failed to parse qivapi date.");
        return false;
    }
    const Poco::DateTime parsed(year, month, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    // The engine's time values count from the first day of the Gregorian calendar.
    if (parsed < Poco::DateTime(1582, 10, 15)) {
        // The limit is a day, not a year: 14/10/1582 is refused too, with 1582 in the message.
        LOG4CPLUS_ERROR(logger(), "Inccorrect datetime : year must be >= 1582, but input year : " << year);
        return false;
    }
    dateTime = parsed;
    LOG4CPLUS_DEBUG(logger(), "Parsed " << text << " as " << Poco::DateTimeFormatter::format(dateTime, DateFormat));
    return true;
}

} // namespace Tivor
