/*
 * Carries out one reporting pass for a sample: it finds the digests of the process and the file,
 * hands the file to the engine if it qualifies, and logs the records the flags ask for. Digests
 * come first, since without both the pass ends with nothing sent. Sending comes before logging,
 * because record 1 reports the send status left behind by it. The records are lines of fields
 * joined by semicolons, so position carries the meaning and free text has to be escaped.
 */
#include "Tivor/Verdane/VDTech.h"

#include "VdSettings.h"

#include "Tivor/Base/Descriptor.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Util/HashLib.h"
#include "Tivor/Util/Platform.h"
#include "Tivor/Util/SystemInfo.h"
#include "Tivor/Verdane/XEVEngine.h"

#include "service_api/service_api.pb.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/MD5Engine.h>
#include <Poco/Timestamp.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Tivor::Verdane {

namespace {

log4cplus::Logger& vdLogger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("vd_tech");
    return instance;
}

// These values go into the fourth field of record 1, unless the sample has a filter reason.
constexpr int SendStatusUnavailable = 2;
constexpr int SendStatusTooLarge = 5;
constexpr int SendStatusSent = 11;
constexpr int SendStatusExcluded = 13;

constexpr int ProfileOnExec = 1;
constexpr int LastLocalTechnology = 127;

// Applied in this order; "%" comes before the texts whose replacements bring one in.
const std::array<std::pair<std::string, std::string>, 4>& escapeTable()
{
    static const std::array<std::pair<std::string, std::string>, 4> table{{
        {"\n", " "},
        {"%", "%25"},
        {";", "%3B"},
        {"=", "%3D"},
    }};
    return table;
}

std::string dateOf(const Poco::Timestamp& time)
{
    // Poco formats a Timestamp in UTC. %F gives six digits of microseconds, and the literal 0
    // makes them seven, as in 22:13:20.0000000.
    return Poco::DateTimeFormatter::format(time, "%m/%d/%Y %H:%M:%S.%F0");
}

std::string now()
{
    return dateOf(Poco::Timestamp());
}

std::string dateOfSeconds(int64_t seconds)
{
    return dateOf(Poco::Timestamp::fromEpochTime(static_cast<std::time_t>(seconds)));
}

// Nothing is escaped here, so a caller must pass free text through _escapeText first. Empty fields
// keep their separators, so the positions after them do not move.
std::string joined(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0)
            line += ';';
        line += fields[i];
    }
    return line;
}

// Gives an empty name for a negative id, a failed lookup or an id without an entry.
std::string userName(int uid)
{
    if (uid < 0)
        return {};
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown id can return 0 and still leave found null, so both are tested.
    if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    // pw_name points into the local buffer; building the returned string copies it before the
    // buffer goes.
    return found->pw_name;
}

// The result is 0 to 15, or -1 for any other character, which callers must test before they
// combine digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes four bytes, lowest first, whatever the byte order of the machine: 258 becomes 2, 1, 0, 0.
// The caller provides the room.
void putLittleEndian(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::string text(int value)
{
    return std::to_string(value);
}

// A write may take only part of the data, so the loop goes on from where it stopped and repeats a
// call that a signal interrupted. A result of 0 counts as failure, which keeps the loop from
// running forever.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

using VDTech = VdTaskProcessor::VDTech;

// Sample and engine are used through the given pointers and must outlive this object. The spool
// folder has to end with a slash, because spoolCopy appends the file name directly.
VDTech::VDTech(const VDTaskSample* sample, XEVEngine* engine, VerdictCacheAccess& cache, std::string spoolFolder)
    : _sample(sample), _engine(engine), _cache(cache), _spoolFolder(std::move(spoolFolder))
{
}

bool VDTech::processTask()
{
    if (_engine == nullptr || !_engine->isInitialized()) {
        LOG4CPLUS_WARN(vdLogger(), "Skip processing verdane task, engine is not initialized.");
        return false;
    }
    if (!_fillUpSampleData()) {
        LOG4CPLUS_WARN(vdLogger(), "Skip processing verdane task, sample data is not available.");
        return false;
    }
    // Record 4 is logged for a failed attempt too, with its last field telling the two apart; a
    // file that does not qualify gets no record 4.
    if (_sendFileNeeded()) {
        _sendFile();
        _logSendFile();
    }
    // Only a missing record 50 turns this into false. A failed send does not, and the records
    // after record 50 go out either way.
    bool result = true;
    if ((_sample->logFlags & VdTaskProcessor::FlagAdvancedEvent) != 0) {
        if (_sample->actionCategory == 1)
            _logQuarantined();
        result = _logElementBlocked();
        _logActuation();
    }
    if ((_sample->logFlags & VdTaskProcessor::FlagSampleToLog) != 0)
        _logInterceptedOp();
    return result;
}

// Collects what the records need. Both digests are required, the process's first; the times of the
// cache entry may be zero here and are checked only by _logElementBlocked.
bool VDTech::_fillUpSampleData()
{
    if (!_sample->processPath.empty())
        _processMd5 = _searchAndUpdateCache(_sample->processPath).md5;
    if (_processMd5.empty()) {
        LOG4CPLUS_TRACE(vdLogger(), "MD5 is not available for process (" << logSafe(_sample->processPath) << ")");
        return false;
    }
    _fileMd5 = _sample->fileMd5;
    // Looked up even when the sample brings its own digest, since the creation, update and
    // modification times come only from the entry. The sample's digest still takes precedence.
    const VerdictCacheEntry entry = _searchAndUpdateCache(_sample->fileName);
    _cacheCreationTime = entry.creationTime;
    _cacheUpdateTime = entry.updateTime;
    if (_fileMd5.empty())
        _fileMd5 = entry.md5;
    if (_fileMd5.empty()) {
        LOG4CPLUS_TRACE(vdLogger(), "MD5 is not available");
        return false;
    }
    // _sendFileNeeded compares this with the file's present modification time to see whether the
    // digest is out of date.
    _fileDataTime = static_cast<int64_t>(entry.mtime);
    return true;
}

// Returns the cache entry for a path, with a computed digest where one is needed and permitted. A
// valid entry that has a digest is returned as it is. A valid entry without one is completed and
// written back, while for an entry that is not valid the new digest is only returned.
VerdictCacheEntry VDTech::_searchAndUpdateCache(const std::string& path)
{
    VerdictCacheEntry entry;
    const uint32_t answer = _cache.lookup(path, 0, entry);
    // An entry that was found still counts as invalid if any one of the three other bits is set.
    const bool valid = (answer & VerdictCacheAccess::Found) != 0 &&
                       (answer & (VerdictCacheAccess::NotActive | VerdictCacheAccess::NoFileStatus |
                                  VerdictCacheAccess::Modified)) == 0;
    // When hashing is not permitted for the path, the caller gets whatever the lookup left in the
    // entry.
    if (!_isMD5Enabled(path))
        return entry;
    if (valid && entry.md5.empty()) {
        int64_t modified = 0;
        entry.md5 = Util::calculateFileHash_MD5(path, modified);
        // The time changes only together with the digest, so that the pair describes the same
        // state of the file.
        if (!entry.md5.empty())
            entry.mtime = static_cast<uint64_t>(modified);
        if (_cache.insert(path, entry.type, entry))
            LOG4CPLUS_TRACE(
                vdLogger(), "Updated cache entry for file(" << logSafe(path) << ") with md5(" << entry.md5 << ")");
        else
            LOG4CPLUS_ERROR(
                vdLogger(), "Cache insertion failed, file(" << logSafe(path) << ") type(" << entry.type << ")");
    } else if (!valid) {
        int64_t modified = 0;
        entry.md5 = Util::calculateFileHash_MD5(path, modified);
        if (!entry.md5.empty())
            entry.mtime = static_cast<uint64_t>(modified);
        LOG4CPLUS_TRACE(vdLogger(),
            "Cache entry for file(" << logSafe(path) << ") invalid, calculated new md5(" << entry.md5 << ")");
    }
    return entry;
}

// Tells whether the path may be hashed. The cheap check of the setting comes first, then those
// that need the file's status; a path that cannot be examined is refused.
bool VDTech::_isMD5Enabled(const std::string& path)
{
    const VdSettings& settings = VdSettings::instance();
    if (!settings.md5Enabled) {
        LOG4CPLUS_TRACE(vdLogger(), "Skip calculating MD5, disabled in configuration.");
        return false;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // Saved at once, because the logging calls may change errno.
        const int error = errno;
        LOG4CPLUS_TRACE(
            vdLogger(), "Skip calculating MD5, stat failed for file(" << logSafe(path) << "), errno(" << error << ") ");
        return false;
    }
    // A FIFO or a device would hold the module's only worker for as long as its writer likes.
    if (!S_ISREG(status.st_mode)) {
        LOG4CPLUS_TRACE(vdLogger(), "Skip calculating MD5, not a regular file(" << logSafe(path) << ")");
        return false;
    }
    const uint64_t limit = settings.md5MaxSize;
    // The limit is in bytes and inclusive: a file of exactly that size is still hashed.
    if (static_cast<uint64_t>(status.st_size) > limit) {
        LOG4CPLUS_TRACE(vdLogger(), "Skip calculating MD5, file size(" << status.st_size << ") above limit(" << limit
                                                                       << ") ");
        return false;
    }
    return true;
}

// Decides whether the file goes to the engine. Some refusals leave a status for record 1, and the
// rest keep the one already there. The checks on the sample's values run before those that touch
// the file.
bool VDTech::_sendFileNeeded()
{
    const VdSettings& settings = VdSettings::instance();
    if (!settings.sendFileEnabled)
        return false;
    if (_sample->fileId < 2 || _sample->fileId > 4)
        return false;
    // Any detection other than absent or 0 keeps the file back; only type 30 with subtype 31 and a
    // technology up to 127 is reported as excluded.
    if (_sample->malwareType != -1 && _sample->malwareType != 0) {
        if (_sample->malwareType == 30 && _sample->malwareSubtype == 31 && _sample->technologyId <= LastLocalTechnology)
            _sendStatus = SendStatusExcluded;
        return false;
    }
    struct stat status {};
    if (::stat(_sample->fileName.c_str(), &status) != 0) {
        const int error = errno;
        LOG4CPLUS_WARN(vdLogger(),
            "Skip sendFile, stat failed for file(" << logSafe(_sample->fileName) << "), errno(" << error << ") ");
        _sendStatus = SendStatusUnavailable;
        return false;
    }
    const int64_t modified = Util::Platform::getModificationTime(status);
    // Equal times pass. Both values must be in the same unit, which holds as long as the hashing
    // code and getModificationTime agree.
    if (_fileDataTime < modified) {
        LOG4CPLUS_WARN(vdLogger(), "Skip sendFile, file was modified (data time " << _fileDataTime << ") (update time "
                                                                                  << modified << ") ");
        _sendStatus = SendStatusUnavailable;
        return false;
    }
    const uint64_t limit = settings.sendMaxSizeKb;
    // The division drops the remainder, so with a limit of 10 a file of 11263 bytes passes and one
    // of 11264 does not.
    if (static_cast<uint64_t>(status.st_size) / 1024 > limit) {
        LOG4CPLUS_WARN(vdLogger(), "Skip sendFile, file size(" << status.st_size << ")b above limit(" << limit << ")kb ");
        _sendStatus = SendStatusTooLarge;
        return false;
    }
    // Calling an empty std::function would throw, so its presence is tested first. The list is
    // asked last, only about files that would otherwise go out.
    if (_sample->isHashSent && _sample->isHashSent(_fileMd5)) {
        LOG4CPLUS_INFO(vdLogger(), "File " << _fileMd5 << " was sent to XEV already. Skip sending again.");
        return false;
    }
    return true;
}

// The engine runs as root and reads what it is given: handing it the user's path would let
// the file's owner swap in a link to any file between the checks and the read.
std::string VDTech::spoolCopy(std::string& digest) const
{
    // O_NOFOLLOW makes the open fail if the last part of the path is a link, and O_NONBLOCK keeps
    // a FIFO from blocking it. The status is then taken from the open descriptor, so the type
    // checked is that of the very file being read.
    Descriptor source(::open(_sample->fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (source.get() < 0 || ::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    ::mkdir(_spoolFolder.c_str(), 0700);
    // The result of mkdir is not looked at, since the folder usually exists; if it could not be
    // made, mkstemp fails next.
    std::string path = _spoolFolder + "sample-XXXXXX";
    // mkstemp writes the name it chose over the six X characters, so from here path is the real
    // name of a newly created file.
    Descriptor target(::mkstemp(path.data()));
    if (target.get() < 0)
        return {};
    Poco::MD5Engine md5;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Nothing half written stays in the folder: the copy is removed before the empty result
        // reports the failure.
        if (got < 0 || (got > 0 && !writeAll(target.get(), buffer.data(), static_cast<size_t>(got)))) {
            ::unlink(path.c_str());
            return {};
        }
        if (got == 0)
            break;
        // The digest covers the bytes as they are written, so it describes the copy even if the
        // source changes in the meantime.
        md5.update(buffer.data(), static_cast<unsigned>(got));
    }
    digest = Poco::DigestEngine::digestToHex(md5.digest());
    // The caller now owns the file and has to delete it; digest is set only on this path.
    return path;
}

// Sends the spooled copy if its digest still matches, then deletes it. A failed copy, a changed
// file and a refusal by the engine all end in the same status, 2.
bool VDTech::_sendFile()
{
    LOG4CPLUS_INFO(vdLogger(), "Sending file to verdane: " << logSafe(_sample->fileName));
    std::string digest;
    const std::string copy = spoolCopy(digest);
    // Only the content that was checked and digested goes out.
    bool sent = false;
    if (!copy.empty()) {
        // Case is ignored because _fileMd5 may come from the sample or the cache, while
        // digestToHex writes lower case.
        if (::strcasecmp(digest.c_str(), _fileMd5.c_str()) == 0)
            sent = _engine->sendFile(copy);
        ::unlink(copy.c_str());
    }
    if (!sent) {
        LOG4CPLUS_ERROR(vdLogger(), "Sending file failed: " << logSafe(_sample->fileName));
        _sendStatus = SendStatusUnavailable;
        return false;
    }
    LOG4CPLUS_TRACE(vdLogger(), "File sent succesfuly.");
    _sendStatus = SendStatusSent;
    return true;
}

// Passes one finished line to the engine. The answer is true in every case, so a caller learns
// nothing here about whether the line was accepted.
bool VDTech::send(const std::string& line, int level, const char* what) const
{
    if (vdLogger().isEnabledFor(log4cplus::TRACE_LOG_LEVEL))
        LOG4CPLUS_TRACE(vdLogger(), what << logSafe(_sample->fileName) << " log event: " << logSafe(line));
    _engine->log(line, static_cast<XEVEngine::XEV_LOGGER_LEVEL>(level));
    return true;
}

// The only record logged at level 1; the others use level 0.
bool VDTech::_logSendFile()
{
    return send(sendFileRecord(), XEVEngine::XEV_LOG_LEVEL_1, "Send log (type 4) for exec sample ");
}

bool VDTech::_logQuarantined()
{
    return send(quarantinedRecord(), XEVEngine::XEV_LOG_LEVEL_0, "Send log (type 40) for quaratined sample ");
}

bool VDTech::_logElementBlocked()
{
    // Zero marks a time the cache could not supply, which would otherwise be printed as a date in
    // 1970.
    if (_cacheCreationTime == 0 || _cacheUpdateTime == 0) {
        LOG4CPLUS_ERROR(vdLogger(), "Sample cache data is not available");
        return false;
    }
    return send(elementBlockedRecord(), XEVEngine::XEV_LOG_LEVEL_0, "Send log (type 50) for sample ");
}

bool VDTech::_logActuation()
{
    return send(actuationRecord(), XEVEngine::XEV_LOG_LEVEL_0, "Send log (type 99) for exec sample ");
}

bool VDTech::_logInterceptedOp()
{
    return send(interceptedOpRecord(), XEVEngine::XEV_LOG_LEVEL_0, "Send log (type 1) for exec sample ");
}

std::string VDTech::sendFileRecord() const
{
    // The last field is 0 after a successful hand-over and 1 after a failed one.
    return joined({"4", now(), "30", _fileMd5, "", _sendStatus == SendStatusSent ? "0" : "1"});
}

std::string VDTech::quarantinedRecord() const
{
    return joined({"40", now(), _fileMd5, _getDiscardInfoString(), text(_getDetectionSource()), text(_getDetectionId())});
}

std::string VDTech::elementBlockedRecord() const
{
    const int source = _getDetectionSource();
    // The tenth field singles out source 2, which _getDetectionSource gives for a technology id
    // above 127.
    return joined({"50", now(), _processMd5, _escapeText(_sample->processPath), _fileMd5,
                   _escapeText(_sample->fileName), text(_getMalwareCategory()), text(source), text(_getDetectionId()),
                   source == 2 ? "1" : "0", dateOfSeconds(_cacheCreationTime), dateOfSeconds(_cacheUpdateTime), "0",
                   "6", "0"});
}

std::string VDTech::actuationRecord() const
{
    // Holding the shared pointer keeps this version text alive while the record is built, even if
    // the settings replace it meanwhile.
    const std::shared_ptr<const std::string> version = VdSettings::instance().productVersion.load();
    return joined({"99",
                   now(),
                   "0",
                   "0",
                   "0",
                   "0",
                   *version,
                   _processMd5,
                   "0",
                   _escapeText(_sample->processPath),
                   "0",
                   _fileMd5,
                   "0",
                   _escapeText(_sample->fileName),
                   "0",
                   "0",
                   _escapeText(_sample->eventText),
                   text(_getDetectionSource()),
                   text(_getDetectionId()),
                   text(_getActionCode()),
                   "0",
                   "",
                   Util::SystemInfo::getHostName(),
                   "",
                   userName(_sample->uid),
                   text(_sample->targetKind),
                   "",
                   "",
                   "",
                   "",
                   "",
                   text(_sample->quarantineElementSize),
                   text(_getMalwareCategory())});
}

std::string VDTech::interceptedOpRecord() const
{
    // Under this profile the ninth field is the parent's id and the twelfth the process's own.
    // Otherwise the ninth is the process's id and the twelfth is empty.
    const bool exec = _sample->profile == ProfileOnExec;
    // In the fourth field a filter reason, when the sample has one, takes the place of the send
    // status.
    return joined({"1",
                   text(_sample->eventKind),
                   "0",
                   text(_sample->filterReason != -1 ? _sample->filterReason : _sendStatus),
                   now(),
                   "0",
                   _processMd5,
                   _escapeText(_sample->processPath),
                   text(exec ? _sample->ppid : _sample->pid),
                   _fileMd5,
                   _escapeText(_sample->fileName),
                   exec ? text(_sample->pid) : "",
                   "0",
                   "0",
                   "0",
                   "",
                   "",
                   _escapeText(_sample->eventText),
                   "",
                   "",
                   "",
                   text(_getMalwareCategory()),
                   text(_getActionCode()),
                   "0",
                   "",
                   "",
                   text(_getDetectionSource()),
                   text(_getDetectionId()),
                   "",
                   userName(_sample->uid),
                   "",
                   "",
                   ""});
}

// Puts "3|" before the text, or "[ESC]3|" if anything was replaced. "50%;" first becomes "50%25;"
// and then "50%25%3B".
std::string VDTech::_escapeText(const std::string& original)
{
    if (original.empty())
        return {};
    std::string result = original;
    bool replaced = false;
    for (const auto& [from, to] : escapeTable()) {
        // The search goes on behind the inserted text. Otherwise the percent sign in "%25" would
        // be found again without end.
        for (size_t at = result.find(from); at != std::string::npos; at = result.find(from, at + to.size())) {
            result.replace(at, from.size(), to);
            replaced = true;
        }
    }
    return (replaced ? "[ESC]3|" : "3|") + result;
}

// Unpacks the sample's Base64 message and packs it into 28 bytes, again in Base64: flags, size and
// checksum at offsets 0, 4 and 8, and 16 digest bytes from offset 12. Returns an empty string if
// the message cannot be read.
std::string VDTech::_getDiscardInfoString() const
{
    ServiceAPI::QuarantineItemDiscardInfo info;
    bool parsed = false;
    try {
        std::istringstream encoded(_sample->discardInfo);
        Poco::Base64Decoder decoder(encoded);
        // The iterators read the stream's buffer directly, so whitespace bytes are kept and an
        // exception from the decoder reaches the handler below.
        const std::string bytes((std::istreambuf_iterator<char>(decoder)), std::istreambuf_iterator<char>());
        parsed = info.ParseFromString(bytes);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed) {
        LOG4CPLUS_ERROR(vdLogger(), "Error of parsing DiscardInfo message for file: " << logSafe(_sample->fileName));
        return {};
    }
    std::array<unsigned char, 28> layout{};
    putLittleEndian(layout.data(), info.flags());
    // Only the low 32 bits fit, so 4294967297 is stored as 1.
    putLittleEndian(layout.data() + 4, static_cast<uint32_t>(info.size()));
    putLittleEndian(layout.data() + 8, info.crc32());
    const std::string& hash = info.hash();
    if (hash.size() == 32) {
        // Decoded into a separate array, so a hash with a bad character further on leaves the
        // layout's digest bytes entirely zero.
        std::array<unsigned char, 16> digest{};
        bool valid = true;
        for (size_t i = 0; i < 16 && valid; ++i) {
            const int high = hexDigit(hash[2 * i]);
            const int low = hexDigit(hash[2 * i + 1]);
            valid = high >= 0 && low >= 0;
            digest[i] = static_cast<unsigned char>(high * 16 + low);
        }
        if (valid)
            std::copy(digest.begin(), digest.end(), layout.begin() + 12);
    }
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    // A line break within the output would split the record, so Poco's wrapping is switched off.
    encoder.rdbuf()->setLineLength(0);
    encoder.write(reinterpret_cast<const char*>(layout.data()), layout.size());
    // 28 bytes make nine full groups and one padded group, 40 characters; the padded one is
    // written only on closing.
    encoder.close();
    return out.str();
}

// The subtype is looked at only for type 30. An absent type is -1 and falls to the default.
int VDTech::_getMalwareCategory() const
{
    switch (_sample->malwareType) {
    case 30:
        switch (_sample->malwareSubtype) {
        case 31:
            return 1;
        case 32:
            return 5;
        case 33:
            return 7;
        case 34:
            return 8;
        default:
            return 0;
        }
    case 20:
        return 3;
    case 100:
        return 2;
    case 200:
        return 6;
    default:
        return 0;
    }
}

// Uses the action as the sample gives it, where actionCategory has merged 1, 2, 4 and 5 into one
// value.
int VDTech::_getActionCode() const
{
    switch (_sample->actionResult) {
    case 1:
        return 5;
    case 2:
        return 6;
    case 3:
        return 7;
    case 4:
        return 10;
    case 5:
        return 1;
    default:
        return 0;
    }
}

int VDTech::_getDetectionSource() const
{
    if (_sample->cacheHit)
        return 1;
    // Has to come before the comparison below, because -1 is also no greater than 127.
    if (_sample->technologyId == -1)
        return 0;
    return _sample->technologyId <= LastLocalTechnology ? 9 : 2;
}

int VDTech::_getDetectionId() const
{
    // Turns the marker for an absent field into 0, so the records do not show -1.
    return _sample->detectionId == -1 ? 0 : _sample->detectionId;
}

} // namespace Tivor::Verdane
