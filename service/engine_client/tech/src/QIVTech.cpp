#include "Tivor/QIVTech/QIVTech.h"

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Intercept/InterceptedActionInput.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVCache/CloudVerdict.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Intercept/SampleEvents.h"
#include "Tivor/Proc/FileWriters.h"
#include "Tivor/Util/Platform.h"

#include <Poco/NotificationCenter.h>
#include <Poco/Timestamp.h>
#include "Tivor/Base/KeyedLogRepeatLimiter.h"
#include "Tivor/Base/LogRepeatLimiter.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <sstream>

#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace Tivor {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("qivtech");
    return instance;
}

constexpr uint32_t AbortedByCallback = 0xC000000Fu;
constexpr uint32_t NotAllDisinfected = 0xC0000011u;
constexpr uint32_t ItemMalformed = 0xC0000012u;
constexpr uint32_t ExceptionOccurred = 0xC0000014u;
constexpr uint32_t OpenRefused = 0xC0000001u;
constexpr uint32_t PreScanning = 0xF0000001u;
// The results made by the client library and the socket, never by the engine.
constexpr uint32_t ClientResultMask = 0xF0000000u;
constexpr uint32_t ClientResults = 0xD0000000u;
// The client's answer when the engine's connection broke or fell silent during a call.
constexpr uint32_t EngineLost = 0xD000000Bu;
// Flags of a report on a member the engine did not analyse, why, and the event's text. An
// encrypted member is named as such: the user can open it, where a damaged one is lost.
struct LeftOut {
    uint32_t flags;
    const char* reason;
    const char* text;
};
constexpr LeftOut MembersLeftOut[] = {
    {0x101, "not opened", "not analysed (not opened)"},
    {0x100, "too large", "not analysed (too large)"},
    {0x102, "encrypted", "encrypted, not analysed"},
    {0x103, "too deep", "not analysed (too deep)"},
};

// Reads of a file that changes while it is read, the first included.
constexpr int ReadsOfAChangingFile = 3;

constexpr int FilesAnalysedCounter = 0;
constexpr int ThreatsCounter = 1;

// The item record's path field, terminator included: a longer path cut to fit would name
// another file.
constexpr size_t ItemPathSize = sizeof(INFO_FILE::Path);

constexpr uint32_t CategoryNone = 0;
constexpr uint32_t CategoryUnclassified = 10;
constexpr uint32_t CategorySuspicious = 20;
constexpr uint32_t CategoryGoodware = 30;
constexpr uint32_t CategoryMalware = 100;
constexpr uint32_t CategoryPup = 200;

// Built before any analysis, read only afterwards.
const std::map<uint32_t, const char*> ActionNames = {
    {0, "QIVAPI_NO_ACTION"},     {1, "QIVAPI_DELETE"},          {2, "QIVAPI_DISINFECT"},
    {3, "QIVAPI_BLOCK"},         {4, "QIVAPI_SHOW_TO_USER"},    {5, "QIVAPI_REPORT"},
    {6, "QIVAPI_EXCLUDE"},       {7, "QIVAPI_CONFIRM_DELETE"},  {9, "QIVAPI_SEND_FILE"},
    {10, "QIVAPI_RESOLVE"},      {11, "QIVAPI_DELETE_NO_SHOW"},
};

double secondsSince(const Poco::Timestamp& start)
{
    return static_cast<double>(start.elapsed()) / 1e6;
}

// The sample's file is in the engine while this lives: whoever holds its opener is told that
// the answer is coming, however long the engine reads.
class InEngine {
public:
    explicit InEngine(const Sample& sample) : _sample(sample)
    {
        if (_sample.source != nullptr)
            _sample.source->analysing(_sample, true);
    }
    ~InEngine()
    {
        if (_sample.source != nullptr)
            _sample.source->analysing(_sample, false);
    }
    InEngine(const InEngine&) = delete;
    InEngine& operator=(const InEngine&) = delete;

private:
    const Sample& _sample;
};

// stat() refuses paths of PATH_MAX bytes or more; such a file is still reached one folder at
// a time, so that it can be refused by name instead of by a failing status.
int statPath(const std::string& path, struct stat& status)
{
    if (path.size() < PATH_MAX)
        return ::stat(path.c_str(), &status);
    int folder = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t at = path.find_first_not_of('/');
    while (folder >= 0 && at != std::string::npos) {
        const size_t slash = path.find('/', at);
        const std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        const size_t next = slash == std::string::npos ? std::string::npos : path.find_first_not_of('/', slash);
        if (next == std::string::npos) {
            const int result = ::fstatat(folder, part.c_str(), &status, 0);
            const int error = errno;
            ::close(folder);
            errno = error;
            return result;
        }
        const int inner = ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(folder);
        errno = error;
        folder = inner;
        at = next;
    }
    if (folder >= 0) {
        const int result = ::fstat(folder, &status);
        ::close(folder);
        return result;
    }
    return -1;
}

// The engine names a member by its container's path and one "[name]" per level of nesting (a
// member it did not open by the levels alone); a person reads it as a path under the
// container: "archive.zip/dir/member". A text of another form is kept as the engine gave it.
std::string memberPath(const std::string& file, const std::string& text)
{
    std::string levels = text.compare(0, file.size(), file) == 0 ? text.substr(file.size()) : text;
    if (levels.size() < 2 || levels.front() != '[' || levels.back() != ']')
        return text;
    levels = levels.substr(1, levels.size() - 2);
    std::string path = file;
    for (size_t at = 0;;) {
        const size_t next = levels.find("][", at);
        path += '/';
        path += levels.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos)
            return path;
        at = next + 2;
    }
}

std::string textOf(const char* text, uint32_t length)
{
    return text == nullptr ? std::string() : std::string(text, ::strnlen(text, length));
}

} // namespace

QIVTech::QIVTech(Sample* sample, QIVTechConfig* config, QIVAPI::QIVType type, const QIVTechContext& context)
    : _context(context),
      _sample(sample), _pingSample(sample->probe == 1), _path(sample->get(Sample::FILENAME)), _item(_path), _type(type)
{
    if (config != nullptr)
        _config = *config;
}

QIVTech::~QIVTech()
{
    for (QIVAPI_INFO_MALWARE* entry : _samples)
        freeEntry(entry);
}

void QIVTech::forgetReports()
{
    for (QIVAPI_INFO_MALWARE* entry : _samples)
        freeEntry(entry);
    _samples.clear();
    _sample->properties.erase(Sample::FILE_MD5);
}

void QIVTech::freeEntry(QIVAPI_INFO_MALWARE* entry)
{
    if (entry == nullptr)
        return;
    delete[] const_cast<char*>(entry->Path);
    delete entry->Malware;
    delete entry;
}

const char* QIVTech::actionName(uint32_t code)
{
    const auto found = ActionNames.find(code);
    return found == ActionNames.end() ? nullptr : found->second;
}

bool QIVTech::analyze()
{
    // Decided on the opened file itself when there is one: its name may be another file's by now.
    if (_sample->filtered(
            [this](const std::string& path) { return _context.quarantine.isExcluded(path, _sample->opened); })) {
        LOG4CPLUS_TRACE(logger(), "Skipping file scan for: " << logSafe(_path));
        _failure = TechFailure::skipped;
        return false;
    }
    LOG4CPLUS_TRACE(logger(), "Scanning file: " << logSafe(_path));
    QIVAPI_MALWARE result{};

    // A quarantined item is read from its archive: its "quarantine://" path has no file to
    // take a status of, and a verdict kept by that path would describe no file. Failing here
    // would read as clean, and the re-analysis after a signature update would put every
    // quarantined threat back.
    const bool quarantined = _sample->get(Sample::TYPE) == Sample::TypeQuarantine;
    // With the descriptor of the held open the engine reads that very file, through a name
    // only root can open, and nothing resolves the user's path for the verdict; the path stays
    // for reports, exclusions and the decisions. A disinfection writes, so it goes by the path,
    // which must still name the opened file.
    const bool heldOpen = _sample->opened >= 0;
    if (heldOpen && !_config.disinfect)
        _item = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(_sample->opened);
    struct stat before {};
    if (!quarantined && !statItem(before)) {
        LOG4CPLUS_TRACE(logger(), "Analysis failed because stat for file(" << logSafe(_path)
                                                                            << ") exited with error, errno(" << errno
                                                                            << ")");
        _failure = TechFailure::unreadable;
        return false;
    }
    // Only regular files are asked about, and a FIFO, socket or device is never handed to the
    // engine (reading one could wait for ever): anything else under the path means the path no
    // longer names the file that was opened.
    if (!quarantined && !S_ISREG(before.st_mode)) {
        LOG4CPLUS_TRACE(logger(), "Not a regular file, not analysed: " << logSafe(_path));
        _failure = TechFailure::unreadable;
        return false;
    }
    if (!quarantined && tooLarge(before))
        return false;
    // A verdict read by the path is for the opened file only when the path names that very
    // file, unchanged, before and after the read: a rename away and back, or a rewrite, moves
    // its change time.
    const bool byPath = heldOpen && _item == _path;
    struct stat named {};
    if (byPath && (statPath(_path, named) != 0 || !sameIdentity(named, before))) {
        LOG4CPLUS_WARN(logger(), "The path no longer names the opened file: " << logSafe(_path));
        _failure = TechFailure::unreadable;
        return false;
    }
    // Read through the held descriptor, the file cannot be swapped under the engine, only
    // written to: a file another process appends to (a log) is read again until it holds
    // still for a whole read, and judged on its last read when it never does.
    const int reads = heldOpen && !byPath ? ReadsOfAChangingFile : 1;
    uint32_t status = StatusFailed;
    bool unchanged = false;
    bool sameFile = false;
    for (int read = 1;; ++read) {
        status = AVCoreAnalyze();
        unchanged = !quarantined && verifyFile(before);
        struct stat after {};
        const bool stated = !quarantined && statItem(after);
        sameFile = stated && sameIdentity(before, after)
            && (!byPath || (statPath(_path, named) == 0 && sameIdentity(named, after)));
        if (sameFile || !stated || read == reads || _failure == TechFailure::unavailable || _failureReason != nullptr)
            break;
        LOG4CPLUS_DEBUG(logger(), "The opened file changed while it was read, reading it again: " << logSafe(_path));
        forgetReports();
        before = after;
        if (tooLarge(before))
            return false;
    }
    // A file made longer than the limit while the engine read it was read only in part.
    if (struct stat last {}; !quarantined && statItem(last) && tooLarge(last))
        return false;
    // A disinfection reads by the path: a verdict about a file that changed or moved while it
    // was read may be about another file.
    if (byPath && !sameFile) {
        LOG4CPLUS_WARN(logger(), "The opened file changed or moved while it was analysed: " << logSafe(_path));
        _failure = TechFailure::unreadable;
        return false;
    }
    // The writer may change the bytes after this open as after any other, and its close after
    // writing asks again: this open gets the verdict of the last read, which nothing may keep.
    if (heldOpen && !sameFile) {
        LOG4CPLUS_INFO(logger(), "The opened file was still changing when last read: " << logSafe(_path));
        _sample->unsettled = true;
    }
    // Bytes written through a descriptor held open, or through a shared mapping, move no time or
    // size: while anyone may write the file, what was read holds for this open only.
    const bool written = !quarantined && mayBeWritten(before);
    if (written) {
        // Every write a program makes on a busy machine lands here (a build's object files, a
        // growing log): each file's first line shows, a few at a time, and the rest are counted.
        static KeyedLogRepeatLimiter& notKept = *new KeyedLogRepeatLimiter(8);
        if (logger().isEnabledFor(log4cplus::INFO_LOG_LEVEL))
            notKept.log(logger(), log4cplus::INFO_LOG_LEVEL, _path,
                        HX_LOG_LIMITED_TEXT("The file is open for writing, its verdict is not kept: " << logSafe(_path)),
                        __FILE__, __LINE__, LOG4CPLUS_MACRO_FUNCTION());
        _sample->unsettled = true;
    }
    if ((status & 1) != 0)
        _failure = TechFailure::none;
    else if (_failure == TechFailure::none)
        _failure = TechFailure::unavailable;

    if (_pingSample) {
        LOG4CPLUS_WARN(logger(), "It's ping sample. Caching is skipped for (" << logSafe(_path) << ")");
        return (status & 1) != 0;
    }
    if ((status & 1) == 0)
        return false;

    const bool cloud = (status & 8) != 0;
    QIVAPISampleContainer classified;
    QIVAPISampleContainer unclassified;
    classifying(classified, unclassified);

    bool cacheUpdated = false;
    if (!classified.empty()) {
        processMalwares(&classified, &result);
        // The engine's digest describes the file only when the first detection is the file
        // itself; a container found through a member is known by its identity alone.
        const QIVAPI_INFO_MALWARE* first = classified.front();
        const bool whole = first->Path == nullptr || _path == first->Path;
        recordIdentity(sameFile, before, whole ? toHexString(first->MD5, sizeof first->MD5) : std::string());
        // A classified detection is cached even when the file changed meanwhile: the verdict
        // is about what the engine read.
        if (_config.disinfect) {
            LOG4CPLUS_TRACE(logger(), "Skip update cache for disinfect action");
        } else if (!quarantined) {
            cacheUpdated = updateCache(cloud, result, before);
        }
    } else {
        const bool isUnknown = _samples.empty() || unclassified.empty();
        bool cloudInfo = false;
        if (isUnknown) {
            result.AnalyzedWithRuvela = cloud ? 1 : 0;
            result.TechnologyId = cloud ? 128 : 0;
        } else {
            result = aggregateQIVSamples(&unclassified);
            cloudInfo = hasCloudDetections(unclassified);
            LOG4CPLUS_INFO(logger(), "Detected unclassified samples, number:" << unclassified.size());
        }
        // A container with members the engine did not open is not clean: its verdict is not kept.
        const std::vector<NotAnalysed> notAnalysed = notAnalysedMembers(unclassified);
        for (const NotAnalysed& member : notAnalysed) {
            LOG4CPLUS_WARN(logger(), "Not analysed: " << logSafe(member.path) << " (" << member.reason << ")");
            postNotAnalysedNotification(member);
        }
        const bool execPerm = ::access(_path.c_str(), X_OK) == 0;
        const bool inList = _config.isInExtensionsList && _config.isInExtensionsList(_path);
        const bool wasDisinfected = _sample->get(Sample::PERFORMED_ACTION) == "1";

        fillSampleMalwareInfo(_sample, result);
        if (result.RecommendedAction != 0)
            _sample->set(Sample::INFECTED, "1");
        recordIdentity(sameFile, before, {});
        LOG4CPLUS_TRACE(logger(), "Update cache flags for (" << logSafe(_path) << "): scanType(" << _type
                                      << ") inExtensionsList(" << inList << ") isUnknown:(" << isUnknown
                                      << ") hasCloudInfo:(" << cloudInfo << ") isDisinfect:(" << _config.disinfect
                                      << ") hasExecPerm:(" << execPerm << ") wasDisinfected:(" << wasDisinfected
                                      << ") fileNotChanged(" << unchanged << ")");
        bool allowed = false;
        if (execPerm || inList || _type == QIVAPI::QIVTYPE_PROCESS || (cloudInfo && !_config.disinfect))
            allowed = unchanged;
        else if (isUnknown)
            allowed = unchanged && (wasDisinfected || !_config.disinfect);
        else
            allowed = unchanged && wasDisinfected;
        if (allowed && result.ActionPerformed == 0 && notAnalysed.empty() && !written)
            cacheUpdated = updateCache(cloud, result, before);
    }
    // Whatever road found it, no allow kept for the file may answer for it any more.
    if (!classified.empty() || result.RecommendedAction != 0)
        _context.neighbours.fileDetected(_path);

    if (const char* name = actionName(result.RecommendedAction)) {
        // Built only for a line that is written.
        const auto line = HX_LOG_LIMITED_TEXT("Scan result for ("
                                              << logSafe(_path) << "): recommended_action(" << name << ") detType:("
                                              << result.MalwareSubType << ") category:(" << result.MalwareType
                                              << ") PerformedAction:(" << result.ActionPerformed << ") cache_type:("
                                              << cloud << ") cache_updated:(" << cacheUpdated << ")");
        // Every detection has its line; clean results come at the rate of the machine's file
        // events and are told with their count.
        if (result.RecommendedAction == 0)
            HX_LOG_INFO_LIMITED(logger(), line());
        else
            LOG4CPLUS_INFO(logger(), line());
    }
    return true;
}

bool QIVTech::tooLarge(const struct stat& status)
{
    if (_config.largestFile == 0 || static_cast<uint64_t>(status.st_size) <= _config.largestFile)
        return false;
    LOG4CPLUS_WARN(logger(), "Not analysed, larger than " << _config.largestFile << " bytes (" << status.st_size
                                                          << "): " << logSafe(_path));
    // Its length alone is the opener's to choose: such a file is refused, never let through.
    _failure = TechFailure::unreadable;
    _failureReason = "too large";
    return true;
}

uint32_t QIVTech::AVCoreAnalyze()
{
    INFO_ITEM info;
    std::memset(&info, 0, sizeof info);
    QIVAPI_ITEM item = nullptr;
    char* buffer = nullptr;
    Poco::Timestamp started;

    QIVAPI::QIVPool& pool = _context.pool;
    QIVAPI::QivapiObject* object = pool.acquireQIV(_type);
    // While the engine is being started again, a waiting open waits for it as long as the
    // kernel side still waits for the answer, rather than taking the engine-down answer at once.
    if (object == nullptr && !pool.isInitialized() && _sample->opened >= 0 && _sample->timeout > 0) {
        const Poco::Timestamp::TimeDiff left = Poco::Timestamp::TimeDiff(_sample->timeout) * 1000
            - _sample->receivedTime().elapsed();
        if (left > 0 && pool.waitInitialized(std::chrono::milliseconds(left / 1000))) {
            LOG4CPLUS_DEBUG(logger(), "The engine is back after " << secondsSince(started) << " sec");
            object = pool.acquireQIV(_type);
        }
    }
    LOG4CPLUS_TRACE(logger(), "acquireQIV Time:" << secondsSince(started) << " sec : ScanType:" << _type);
    if (object == nullptr) {
        _failure = TechFailure::unavailable;
        return StatusFailed;
    }
    LOG4CPLUS_DEBUG(logger(), "QIV object received clid = " << object->clid);

    const InEngine inEngine(*_sample);
    uint32_t status = StatusFailed;
    if (const uint32_t opened = openItem(object, &info, &item, &buffer); opened != 0) {
        LOG4CPLUS_ERROR(logger(), "Failed to open file: " << logSafe(_path));
        _failure = failureOf(opened);
    } else {
        started.update();
        configureObject(object, false);
        status = static_cast<uint32_t>(doAnalysis(object, item));
        if (status == StatusAbortedForCloud) {
            _config.useRuvela = true;
            LOG4CPLUS_INFO(logger(), "Starting rescan with Ruvela enable.");
            configureObject(object, false);
            status = static_cast<uint32_t>(doAnalysis(object, item));
        }
        if (status == StatusAnalysed && (object->cloudEnabled || _config.useRuvela))
            status = StatusCloud;
        LOG4CPLUS_TRACE(logger(), "Qivapi_AntiMalwareAnalysis Time:" << secondsSince(started) << " sec");
        configureObject(object, true);
    }
    if (item != nullptr)
        Qivapi_CloseItem(object->clid, &item);
    pool.releaseQIV(object, _type);
    delete[] buffer;
    return status;
}

uint32_t QIVTech::openItem(QIVAPI::QivapiObject* object, INFO_ITEM* info, QIVAPI_ITEM* item, char** buffer)
{
    if (_sample->get(Sample::TYPE) == Sample::TypeQuarantine) {
        LOG4CPLUS_DEBUG(logger(), "Rescanning Quarantined item: " << logSafe(_path));
        const std::string itemPath =
            _path.size() > Sample::QuarantinePrefix.size() ? _path.substr(Sample::QuarantinePrefix.size()) : "";
        Intercept::IQuarantine& quarantine = _context.quarantine;
        Intercept::QuarantineItemInfo found;
        if (!quarantine.getInfo(itemPath, found)) {
            LOG4CPLUS_ERROR(logger(), "Unable to rescan " << logSafe(_path));
            return OpenRefused;
        }
        const size_t size = quarantine.getItemAsBuffer(itemPath, *buffer);
        info->Type = QIVAPI_ITEM_BUFFER;
        info->ItemData.InfoBuffer.cbSize = sizeof(INFO_BUFFER);
        info->ItemData.InfoBuffer.Buffer = *buffer;
        info->ItemData.InfoBuffer.Size = static_cast<uint32_t>(size);
        LOG4CPLUS_TRACE(logger(), "ENTER: Qivapi_OpenItem(" << object->clid << "," << static_cast<void*>(info) << ","
                                                            << static_cast<void*>(item) << ")");
        LOG4CPLUS_TRACE(logger(), "struct INFO_ITEM: .Type=" << info->Type << ", .ItemData.InfoBuffer.cbSize="
                                                             << info->ItemData.InfoBuffer.cbSize
                                                             << ", .ItemData.InfoBuffer.Size=" << size
                                                             << ", .ItemData.InfoBuffer.Buffer="
                                                             << static_cast<void*>(*buffer));
    } else {
        LOG4CPLUS_DEBUG(logger(), "Scanning item: " << logSafe(_path));
        if (_item.size() >= ItemPathSize)
            return OpenRefused;
        const char* mode = _config.disinfect ? "r+b" : "rb";
        info->Type = QIVAPI_ITEM_FILE;
        info->ItemFormat = 0;
        info->ItemData.InfoFile.cbSize = sizeof(INFO_FILE);
        std::memcpy(info->ItemData.InfoFile.Path, _item.c_str(), _item.size() + 1);
        std::memcpy(info->ItemData.InfoFile.Mode, mode, std::strlen(mode) + 1);
        LOG4CPLUS_TRACE(logger(), "ENTER: Qivapi_OpenItem(" << object->clid << "," << static_cast<void*>(info) << ","
                                                            << static_cast<void*>(item) << ")");
        // The size shown is the buffer record's, as the trace always printed it.
        LOG4CPLUS_TRACE(logger(), "struct INFO_ITEM: .Type=" << info->Type << ", .ItemFormat=" << info->ItemFormat
                                                             << ", .ItemData.InfoBuffer.cbSize=" << sizeof(INFO_BUFFER)
                                                             << ", .ItemData.InfoFile.Path=" << logSafe(_path)
                                                             << ", .ItemData.InfoFile.Mode=" << mode);
    }
    const uint32_t result = Qivapi_OpenItem(object->clid, info, item);
    LOG4CPLUS_TRACE(logger(), "EXIT(" << result << ") Qivapi_OpenItem");
    return result;
}

uint32_t QIVTech::configureObject(QIVAPI::QivapiObject* object, bool restore)
{
    const uint32_t value = restore ? 0 : 1;
    if (_config.disinfect) {
        LOG4CPLUS_TRACE(logger(), "ENTER: Qivapi_SetConfigAnalysis(" << object->clid
                                                                     << ",QIVAPI_ANTIMALWARE_FUNCTIONALITY,"
                                                                        "QIVAPI_ANTIMALWARE_OPT_DISINFECT,"
                                                                     << value << ")");
        const uint32_t result = Qivapi_SetConfigAnalysis(object->clid, QIVAPI_ANTIMALWARE_FUNCTIONALITY,
                                                         QIVAPI_ANTIMALWARE_OPT_DISINFECT, value);
        LOG4CPLUS_TRACE(logger(), "EXIT(" << result << ") Qivapi_SetConfigAnalysis");
        if (result != 0)
            return result;
    }
    if (_config.analyzeArchives != object->analyzePacked) {
        // A scan's own archive choice holds for its samples only: the object goes back to the
        // pool with the value of its engine type.
        const bool packed = restore ? object->analyzePacked : _config.analyzeArchives;
        const uint32_t result = Qivapi_SetConfigAnalysis(object->clid, QIVAPI_ANTIMALWARE_FUNCTIONALITY,
                                                         QIVAPI_ANTIMALWARE_OPT_ANALYZE_PACKED, packed);
        LOG4CPLUS_DEBUG(logger(), "Engine object " << object->clid << " ANALYZE_PACKED=" << packed
                                                   << (restore ? " (engine type's value back)" : " (this sample)")
                                                   << " result " << result);
        if (result != 0) {
            // An object whose value could not be put back is configured anew at its next borrow.
            if (restore)
                object->configGeneration = -1;
            return result;
        }
    }
    if (!_config.useRuvela || object->cloudEnabled)
        return 0;
    if (_context.diagnostics.getConnectionStatus() == AutoDiagnostics::CONNECTED) {
        LOG4CPLUS_TRACE(logger(), "ENTER: Qivapi_SetConfigAnalysis(" << object->clid
                                                                     << ",QIVAPI_ANTIMALWARE_FUNCTIONALITY,"
                                                                        "QIVAPI_ANTIMALWARE_OPT_USE_CLOUD,"
                                                                     << value << ")");
        Qivapi_SetConfigAnalysis(object->clid, QIVAPI_ANTIMALWARE_FUNCTIONALITY, QIVAPI_ANTIMALWARE_OPT_USE_CLOUD,
                                 value);
        LOG4CPLUS_TRACE(logger(), "EXIT(0) Qivapi_SetConfigAnalysis");
        return 0;
    }
    _config.useRuvela = false;
    LOG4CPLUS_INFO(logger(), "Skipping request to enable Ruvela - not Internet connection");
    return 0;
}

int QIVTech::doAnalysis(QIVAPI::QivapiObject* object, QIVAPI_ITEM item)
{
    LOG4CPLUS_TRACE(logger(), "ENTER: Qivapi_AntiMalwareAnalysis(" << object->clid << "," << item
                                                                   << ",QIVTech::antiMalwareCallbackAnalyze,"
                                                                   << static_cast<void*>(this) << ")");
    const uint32_t code = Qivapi_AntiMalwareAnalysis(object->clid, item, &QIVTech::antiMalwareCallbackAnalyze, this);
    LOG4CPLUS_TRACE(logger(), "EXIT(" << code << ") Qivapi_AntiMalwareAnalysis");
    // An abort asked by the callback is no fault of the file.
    _failure = code == AbortedByCallback ? TechFailure::unavailable : failureOf(code);
    // The engine went away while it held the file of a waiting open: killed by that file or from
    // outside, the two cannot be told apart, and letting it through would let pass any file that
    // kills the engine. Nothing keeps the refusal, so the next open is analysed again.
    if (code == EngineLost && _sample->opened >= 0) {
        LOG4CPLUS_ERROR(logger(), "The engine stopped while analysing " << logSafe(_path));
        _failure = TechFailure::unreadable;
        _failureReason = "the engine stopped while analysing it";
        return StatusFailed;
    }
    switch (code) {
    case 0:
        return StatusAnalysed;
    case AbortedByCallback:
        return _config.useRuvela ? StatusFailed : StatusAbortedForCloud;
    case NotAllDisinfected:
        LOG4CPLUS_ERROR(logger(), "Analysis completed OK " << logSafe(_path) << "but some items cannot be disinfected");
        return StatusFailed;
    case ItemMalformed:
        LOG4CPLUS_ERROR(logger(), "Item Malformed");
        return StatusFailed;
    case ExceptionOccurred:
        LOG4CPLUS_ERROR(logger(), "EXCEPTION occurred");
        return StatusFailed;
    default:
        LOG4CPLUS_ERROR(logger(), "Generic Error " << code << " clid=" << object->clid);
        return StatusFailed;
    }
}

TechFailure QIVTech::failureOf(uint32_t code)
{
    if (code == 0)
        return TechFailure::none;
    // The client library's own results (a closed socket, a reply not in time, a handle it no
    // longer knows) say nothing about the file; every other one is the engine's answer about it.
    if ((code & ClientResultMask) == ClientResults)
        return TechFailure::unavailable;
    return TechFailure::unreadable;
}

uint32_t QIVTech::antiMalwareCallbackAnalyze(QIVAPI_CLID /*clid*/, QIVAPI_ITEM /*item*/, uint32_t functionality,
                                             void* data, void* userData)
{
    if (userData == nullptr) {
        LOG4CPLUS_ERROR(logger(), "User data is nullptr");
        return 1;
    }
    LOG4CPLUS_TRACE(logger(), "antiMalwareCallbackAnalyze");
    if (functionality == PreScanning)
        return 0;
    if (functionality != QIVAPI_ANTIMALWARE_FUNCTIONALITY) {
        LOG4CPLUS_ERROR(logger(), "QIVAPI_UNKNOWN_FUNCTIONALITY");
        return 0;
    }
    return static_cast<QIVTech*>(userData)->onReport(static_cast<const QIVAPI_INFO_MALWARE*>(data));
}

// One report, valid only during the call: an owned copy of it and its decisive record joins
// the collected reports, the file's own in front of its members'.
uint32_t QIVTech::onReport(const QIVAPI_INFO_MALWARE* report)
{
    if (report == nullptr)
        return 0;
    auto* entry = new (std::nothrow) QIVAPI_INFO_MALWARE{};
    if (entry == nullptr)
        return 0;
    std::string reportPath = textOf(report->Path, report->PathLength);
    // The engine names what it read by the name it was given; the reports name the file.
    if (_item != _path && reportPath.starts_with(_item))
        reportPath = _path + reportPath.substr(_item.size());
    if (!reportPath.empty() && report->PathLength != 0) {
        const size_t length = reportPath.size() + 1;
        auto* copy = new (std::nothrow) char[length];
        if (copy == nullptr) {
            delete entry;
            return 0;
        }
        std::memcpy(copy, reportPath.c_str(), length);
        entry->Path = copy;
        entry->PathLength = static_cast<uint32_t>(length);
    }
    if (report->NumMalware == 0 || report->Malware == nullptr) {
        LOG4CPLUS_DEBUG(logger(), "Non-malware sample; skipping malware data, continuing analysis");
        // With every item reported, an archive's members follow its own report; the verdict
        // cached for the file must carry the file's digest, not the last member's.
        if (reportPath.empty() || reportPath == _path)
            fillSampleMD5(_sample, report->MD5, sizeof report->MD5);
        freeEntry(entry);
        return 0;
    }
    std::memcpy(entry->MD5, report->MD5, sizeof entry->MD5);
    QIVAPI_MALWARE record = report->Malware[0];
    if (report->NumMalware >= 2) {
        LOG4CPLUS_INFO(logger(), "Multiple malwares(" << report->NumMalware << "): getting most dangerous malware");
        record = aggregateQIVSamples(report);
    }
    if (record.MalwareType != CategoryNone && record.MalwareType != CategoryGoodware && !_config.useRuvela
        && _context.diagnostics.getConnectionStatus() == AutoDiagnostics::CONNECTED) {
        LOG4CPLUS_ERROR(logger(), "Aborting analysis: malware was detected without ruvela.");
        fillSampleMD5(_sample, report->MD5, sizeof report->MD5);
        freeEntry(entry);
        return 1;
    }
    entry->NumMalware = 1;
    entry->Malware = new (std::nothrow) QIVAPI_MALWARE(record);
    if (entry->Malware == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to allocate memory for QIVAPI_MALWARE. Skipping malware");
        freeEntry(entry);
        return 0;
    }
    if (reportPath == _path)
        _samples.push_front(entry);
    else
        _samples.push_back(entry);
    return 0;
}

QIVAPI_MALWARE QIVTech::aggregateQIVSamples(const QIVAPI_INFO_MALWARE* report)
{
    QIVAPI_MALWARE result = report->Malware[0];
    std::ostringstream line;
    line << "Aggregating samples(" << report->NumMalware << ") ";
    for (uint32_t i = 0; i < report->NumMalware; ++i) {
        const QIVAPI_MALWARE& record = report->Malware[i];
        if (record.RecommendedAction == 2)
            result = record;
        line << "RecomendedAction[" << i << "]:" << record.RecommendedAction << " ";
    }
    LOG4CPLUS_DEBUG(logger(), line.str());
    return result;
}

QIVAPI_MALWARE QIVTech::aggregateQIVSamples(const QIVAPISampleContainer* container)
{
    QIVAPI_MALWARE result = *container->front()->Malware;
    std::ostringstream line;
    line << "Aggregating container of samples(" << container->size() << ") ";
    size_t i = 0;
    for (const QIVAPI_INFO_MALWARE* entry : *container) {
        const QIVAPI_MALWARE& record = *entry->Malware;
        if (record.RecommendedAction == 2)
            result = record;
        line << "RecomendedAction[" << i++ << "]:" << record.RecommendedAction << " ";
    }
    LOG4CPLUS_DEBUG(logger(), line.str());
    return result;
}

int QIVTech::getDetectionType(const QIVAPI_MALWARE& record)
{
    if (record.MalwareType == CategorySuspicious)
        return 1;
    if (record.MalwareType == CategoryMalware) {
        if (record.MalwareSubType == 108 || record.MalwareSubType == 112 || record.MalwareSubType == 113)
            return static_cast<int>(record.MalwareSubType);
        return 101;
    }
    if (record.MalwareType == CategoryPup && record.MalwareSubType == 112)
        return 112;
    return 0;
}

bool QIVTech::isGatedOn(int detectionType) const
{
    switch (detectionType) {
    case 1:
        return _config.detectSuspect;
    case 101:
        return _config.detectVirus;
    case 108:
        return _config.detectSpyware;
    case 112:
        return _config.detectPup;
    case 113:
        return _config.detectHackingTool;
    default:
        return false;
    }
}

void QIVTech::classifying(QIVAPISampleContainer& classified, QIVAPISampleContainer& unclassified) const
{
    for (QIVAPI_INFO_MALWARE* entry : _samples) {
        const QIVAPI_MALWARE& record = *entry->Malware;
        const int type = getDetectionType(record);
        if (type == 0) {
            if (record.MalwareType == CategoryNone || record.MalwareType == CategoryUnclassified)
                unclassified.push_back(entry);
            else
                LOG4CPLUS_WARN(logger(), "Skipping QIVSample classifying because of undefined pair of detection_type("
                                             << record.MalwareSubType << ") and category(" << record.MalwareType
                                             << ")");
        } else if (isGatedOn(type)) {
            classified.push_back(entry);
        } else {
            LOG4CPLUS_INFO(logger(), "Skipping malware classifying because of QIVConfig, detection type:("
                                         << type << "). QIVConfig: detectVirus(" << _config.detectVirus
                                         << ") detectSpyware(" << _config.detectSpyware << ") detectPup("
                                         << _config.detectPup << ") detectHackingTool(" << _config.detectHackingTool
                                         << ") detectSuspect(" << _config.detectSuspect << ")");
        }
    }
}

std::vector<QIVTech::NotAnalysed> QIVTech::notAnalysedMembers(const QIVAPISampleContainer& unclassified) const
{
    std::vector<NotAnalysed> members;
    for (const QIVAPI_INFO_MALWARE* entry : unclassified) {
        const QIVAPI_MALWARE& record = *entry->Malware;
        if (record.MalwareType != 0)
            continue;
        for (const LeftOut& leftOut : MembersLeftOut) {
            if (record.Flags != leftOut.flags)
                continue;
            const std::string text = entry->Path != nullptr ? entry->Path : "";
            members.push_back({memberPath(_path, text), leftOut.reason, leftOut.text});
        }
    }
    return members;
}

// Members left out are part of the scan's result: an event names each, with why, so that the
// container is not taken for clean by the absence of a detection.
void QIVTech::postNotAnalysedNotification(const NotAnalysed& member)
{
    auto* event = new (std::nothrow) NtfEvent(NotAnalysedEvent);
    if (event == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Can not allocate memory for NtfEvent");
        return;
    }
    try {
        Sample described(0, nullptr);
        described.set(Sample::TYPE, _sample->get(Sample::TYPE));
        described.set(Sample::FILENAME, member.path);
        described.set(Sample::FILEPATH, _path);
        described.set(Sample::KEY_EVENT_TEXT, member.text);
        for (const Sample::SampleKey key : {Sample::SCAN_ID, Sample::ONDEMAND})
            if (_sample->contains(key))
                described.set(key, _sample->get(key));
        fillSampleEvent(*event, described);
    } catch (const std::bad_alloc&) {
        LOG4CPLUS_ERROR(logger(), "Can not allocate memory for NtfEvent");
        event->release();
        return;
    }
    Poco::NotificationCenter::defaultCenter().postNotification(event);
}

bool QIVTech::hasCloudDetections(const QIVAPISampleContainer& container)
{
    for (const QIVAPI_INFO_MALWARE* entry : container)
        if (entry->Malware->TechnologyId >= 128 && entry->Malware->TechnologyId <= 255)
            return true;
    return false;
}

// The analysed file itself is a detection: whether it is a protected component and whether
// its extension is always cached.
void QIVTech::markDetectedFile()
{
    if (_context.neighbours.isProtected(_path))
        _sample->set(Sample::IS_CRITICAL, true);
    if (_config.isInExtensionsList && _config.isInExtensionsList(_path)) {
        fillProcessPath(_sample);
        _sample->set(Sample::EXTENSION_LISTED, true);
    }
}

bool QIVTech::processMalwares(QIVAPISampleContainer* classified, QIVAPI_MALWARE* result)
{
    *result = QIVAPI_MALWARE{};
    if (classified->size() == 1) {
        const QIVAPI_INFO_MALWARE* entry = classified->front();
        *result = *entry->Malware;
        markDetectedFile();
        if (entry->Path != nullptr && _path != entry->Path) {
            _sample->set(Sample::TYPE, Sample::TypeArchive);
            _sample->detectedMember = memberPath(_path, entry->Path);
        }
        _sample->set(Sample::INFECTED, "1");
        fillSampleMD5(_sample, entry->MD5, sizeof entry->MD5);
        ++_detected;
    } else {
        *result = aggregateQIVSamples(classified);
        size_t start = 0;
        const QIVAPI_INFO_MALWARE* first = classified->front();
        if (first->Path == nullptr || _path != first->Path) {
            _sample->set(Sample::TYPE, Sample::TypeArchive);
            if (first->Path != nullptr)
                _sample->detectedMember = memberPath(_path, first->Path);
        } else {
            markDetectedFile();
            ++_detected;
            start = 1;
        }
        if (result->ActionPerformed != 0) {
            const uint64_t size = static_cast<uint64_t>(Util::Platform::getFileSize(_path));
            const uint32_t crc = QuarantineManager::crc32(_path, size);
            const std::string md5 = toHexString((*classified)[start]->MD5, sizeof(QIVAPI_INFO_MALWARE::MD5));
            const QuarantinedInfoDiscard discard(md5.empty() ? 3 : 7, size, crc, md5, _path);
            const std::string discardText = QuarantineManager::encodeDiscardInfo(discard);
            for (size_t i = start; i < classified->size(); ++i) {
                const QIVAPI_INFO_MALWARE* entry = (*classified)[i];
                if (entry->Path == nullptr) {
                    LOG4CPLUS_ERROR(logger(), "Malware does not contain path. Skipping");
                    continue;
                }
                auto* member = new (std::nothrow) Sample(0, nullptr);
                if (member == nullptr || member->_qivConfig == nullptr) {
                    LOG4CPLUS_ERROR(logger(), "Failed to allocate memory for child sample");
                    delete member;
                    continue;
                }
                const QIVAPI_MALWARE& record = *entry->Malware;
                fillSampleMalwareInfo(member, record);
                if (record.RecommendedAction != 0)
                    member->set(Sample::INFECTED, "1");
                member->set(Sample::TYPE, _sample->get(Sample::TYPE));
                member->set(Sample::FILENAME, entry->Path);
                member->set(Sample::SCAN_ID, _sample->get(Sample::SCAN_ID));
                fillSampleMD5(member, entry->MD5, sizeof entry->MD5);
                member->set(Sample::QUAR_ELEMENT_TYPE,
                            std::to_string(QuarantineManager::classifyDetection(
                                std::to_string(record.MalwareType), std::to_string(record.MalwareSubType),
                                std::to_string(record.DetectionId), std::to_string(record.RecommendedAction))));
                member->set(Sample::QUAR_REASON, "1");
                member->set(Sample::QUAR_DISCARD_INFO, discardText);
                member->set(Sample::QUAR_ELEMENT_SIZE, std::to_string(size));
                member->set(Sample::FILEPATH, entry->Path);
                postMalwaresNotification(member);
                ++_detected;
                delete member;
            }
        }
        _sample->set(Sample::INFECTED, std::to_string(classified->size()));
    }
    fillSampleMalwareInfo(_sample, *result);
    return true;
}

void QIVTech::postMalwaresNotification(Sample* member)
{
    auto* event = new (std::nothrow) NtfEvent(_sample->get(Sample::TYPE));
    if (event == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Can not allocate memory for NtfEvent");
        return;
    }
    try {
        fillSampleEvent(*event, *member);
    } catch (const std::bad_alloc&) {
        LOG4CPLUS_ERROR(logger(), "Can not allocate memory for NtfEvent");
        event->release();
        return;
    }
    Poco::NotificationCenter::defaultCenter().postNotification(event);
}

void QIVTech::fillSampleMalwareInfo(Sample* sample, const QIVAPI_MALWARE& record)
{
    // A cloud verdict asks for no action and is named all the same.
    if (record.RecommendedAction != 0 || isCloudVerdict(record)) {
        sample->set(Sample::MALWARE_ID, std::to_string(record.MalwareId));
        sample->set(Sample::DETECTION_ID, std::to_string(detectionOf(record)));
    }
    sample->set(Sample::MALWARE_TYPE, std::to_string(record.MalwareType));
    sample->set(Sample::MALWARE_SUBTYPE, std::to_string(record.MalwareSubType));
    sample->set(Sample::MALWARE_IS_STORED, record.IsStored != 0);
    sample->set(Sample::MALWARE_TECHNOLOGY_ID, std::to_string(record.TechnologyId));
    sample->set(Sample::RECOMMENDED_ACTION, std::to_string(record.RecommendedAction));
    sample->set(Sample::PERFORMED_ACTION,
                std::to_string(Qivapi2ProductPerformedAction(static_cast<int>(record.ActionPerformed))));
    sample->set(Sample::ANALYZED_WITH_RUVELA, record.AnalyzedWithRuvela != 0);
}

PerformedAction QIVTech::Qivapi2ProductPerformedAction(int code)
{
    static const std::map<int, PerformedAction> table = {{0, 0}, {1, 1}, {2, 2}};
    const auto found = table.find(code);
    if (found != table.end())
        return found->second;
    LOG4CPLUS_ERROR(logger(), "Failed to convert QIVAPI PerformedAction(" << code << ") to Product PerformedAction");
    return 0;
}

std::string QIVTech::toHexString(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr)
        return {};
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    bool allZero = true;
    for (size_t i = 0; i < length; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 15];
        allZero = allZero && bytes[i] == 0;
    }
    return allZero ? std::string() : text;
}

void QIVTech::fillSampleMD5(Sample* sample, const uint8_t* digest, size_t length)
{
    const std::string text = toHexString(digest, length);
    if (text.empty())
        return;
    LOG4CPLUS_TRACE(logger(), "Retrieved MD5 for file (" << logSafe(sample->get(Sample::FILENAME)) << ") : ("
                                                         << text << ")");
    sample->set(Sample::FILE_MD5, text);
}

void QIVTech::fillProcessPath(Sample* sample)
{
    if (sample->contains(Sample::KEY_PROCESS_NAME))
        return;
    pid_t pid = sample->pid;
    if (sample->get(Sample::TYPE) == Sample::TypeProcess) {
        const std::string& ppid = sample->get(Sample::PPID);
        if (ppid.empty() || ppid == Sample::NonExisted) {
            LOG4CPLUS_ERROR(logger(), "PPID is not set");
            return;
        }
        try {
            pid = std::stoi(ppid);
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(logger(), "PPID is not set");
            return;
        }
    }
    sample->set(Sample::KEY_PROCESS_NAME, Util::Platform::getProcessPath(pid));
}

bool QIVTech::mayBeWritten(const struct stat& analysed) const
{
    if (_sample->opened >= 0)
        return Proc::writersOf(_sample->opened) != Proc::Writers::None;
    // A file named by its path is asked about through a descriptor of its own, which must be
    // the file that was read.
    const int fd = ::open(_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat opened {};
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == analysed.st_dev && opened.st_ino == analysed.st_ino;
    const bool written = !same || Proc::writersOf(fd) != Proc::Writers::None;
    ::close(fd);
    return written;
}

bool QIVTech::updateCache(bool cloud, const QIVAPI_MALWARE& record, const struct stat& before)
{
    analysisResult result;
    result.malware = &record;
    result.fileStat = &before;
    result.md5 = _sample->get(Sample::FILE_MD5);
    result.fileId = _sample->get(Sample::FILE_ID);
    result.archivesAnalyzed = _config.analyzeArchives;
    return _context.cache.insert(_path.c_str(), cloud ? 1 : 0, result);
}

bool QIVTech::sameIdentity(const struct stat& before, const struct stat& after)
{
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino && before.st_size == after.st_size &&
           before.st_ctim.tv_sec == after.st_ctim.tv_sec && before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

// A file that changed while the engine read it has no identity to hand on: nothing may act on
// it in the verdict's name.
void QIVTech::recordIdentity(bool sameFile, const struct stat& before, const std::string& md5)
{
    _sample->analysed = sameFile ? Sample::FileIdentity::of(before, md5) : Sample::FileIdentity{};
}

bool QIVTech::statItem(struct stat& status) const
{
    return _sample->opened >= 0 ? ::fstat(_sample->opened, &status) == 0 : statPath(_path, status) == 0;
}

bool QIVTech::verifyFile(const struct stat& before) const
{
    struct stat now {};
    if (!statItem(now)) {
        LOG4CPLUS_TRACE(logger(), "File verification failed because stat for file(" << logSafe(_path)
                                                                                      << ") exited with error, errno("
                                                                                      << errno << ")");
        return false;
    }
    const auto oldTime = Util::Platform::getModificationTime(before);
    const auto newTime = Util::Platform::getModificationTime(now);
    if (oldTime == newTime && before.st_size == now.st_size)
        return true;
    LOG4CPLUS_TRACE(logger(), "File was modified during analysis. Mtime old(" << oldTime << ")/new(" << newTime
                                                                             << "), size old(" << before.st_size
                                                                             << ")/new(" << now.st_size << ")");
    return false;
}

void QIVTech::updateStatCounter()
{
    LOG4CPLUS_TRACE(logger(), "QIVTech::updateStatCounter detected: " << _detected);
    Intercept::TechNeighbours& neighbours = _context.neighbours;
    neighbours.incStatCounter(FilesAnalysedCounter, 1);
    if (_detected > 0)
        neighbours.incStatCounter(ThreatsCounter, static_cast<uint64_t>(_detected));
}

} // namespace Tivor
