// The quarantine store: archives under <data>/quarantine, rows in quarantine_metadata.db.
//
// The service runs as root and the paths it is given come from places other users can
// write, so a file is archived and removed through one descriptor opened without following
// links, and a file is restored through a folder opened without following links, into a
// fresh temporary file renamed over the destination.

#include "Tivor/Quarantine/QuarantineManager.h"

#include "QuarantineArchive.h"
#include "QuarantineLog.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QuarantineStore/DiscardInfoComparator.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/Base/WriteWhole.h"

#include <Poco/Checksum.h>
#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/NotificationCenter.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/StringTokenizer.h>
#include <Poco/Timespan.h>

#include <algorithm>
#include <random>

#include <cstdio>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Tivor {

namespace {

constexpr uint64_t SizeLimit = 5242880;
constexpr size_t HeadBytes = 2048;
constexpr size_t NameLimit = 255;
// How many names a restore tries beside existing files before it gives up.
constexpr int FreeNameTries = 100;
const std::string TableStatement =
    "CREATE TABLE IF NOT EXISTS quarantined_info(flags INTEGER NOT NULL, size INTEGER NOT NULL, crc32 INTEGER NOT "
    "NULL, md5 TEXT, fileName TEXT, entryDate BIGINT, lastClassificationDate BIGINT, originalPath TEXT, malwareType "
    "TEXT, malwareSubType TEXT, malwareId TEXT, detectionId TEXT, recommendedAction TEXT, storage TEXT, excluded "
    "INTEGER, fileAttributes TEXT, PRIMARY KEY(size, crc32, md5, originalPath));";
// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : _fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(std::exchange(other._fd, -1));
        return *this;
    }
    void reset(int fd = -1)
    {
        if (_fd >= 0)
            ::close(_fd);
        _fd = fd;
    }
    int get() const { return _fd; }
    explicit operator bool() const { return _fd >= 0; }

private:
    int _fd;
};

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder reached without following any link; -1 when a component is one or is missing.
int openFolderNoLinks(const std::string& folder)
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how));
}

bool writeAll(int fd, const std::string& bytes)
{
    return writeWhole(fd, bytes.data(), bytes.size());
}

bool readAll(int fd, std::string& bytes, uint64_t limit)
{
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(got));
        if (bytes.size() > limit)
            return false;
    }
}

// A name for a private temporary file in a folder, created O_EXCL so nothing planted is used.
Fd createTemporary(int folder, std::string& name)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = ".hxq." + std::to_string(random());
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return Fd(fd);
    }
    return Fd();
}

// Writes the bytes to a temporary file in the folder, fsyncs it and renames it over name,
// so a failure leaves whatever name held before.
bool replaceFile(int folder, const std::string& name, const std::string& bytes, const std::function<bool(int)>& prepare)
{
    std::string temporary;
    Fd fd = createTemporary(folder, temporary);
    if (!fd)
        return false;
    const bool written = writeAll(fd.get(), bytes) && (!prepare || prepare(fd.get())) && ::fsync(fd.get()) == 0 &&
                         ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    if (!written)
        ::unlinkat(folder, temporary.c_str(), 0);
    return written;
}

// The n-th name tried for a file that must not replace another: "name", "name (1)", ...
std::string candidateName(const std::string& name, int n)
{
    return n == 0 ? name : name + " (" + std::to_string(n) + ")";
}

// Writes the bytes to a new file of the folder under the first free name of candidateName,
// synced with its folder before it answers, so that whatever depends on the file being there
// (deleting its only other copy) can go ahead. Nothing there before is replaced; on failure
// nothing is left behind. prepare sets what the written file needs before it appears.
bool placeFile(int folder, const std::string& name, const std::string& bytes, std::string& placed,
               const std::function<void(int)>& prepare)
{
    std::string temporary;
    Fd fd = createTemporary(folder, temporary);
    if (!fd)
        return false;
    bool written = writeAll(fd.get(), bytes);
    if (written) {
        prepare(fd.get());
        written = ::fsync(fd.get()) == 0;
    }
    if (!written) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        errno = error;
        return false;
    }
    for (int n = 0; n < FreeNameTries; ++n) {
        const std::string candidate = candidateName(name, n);
        if (::renameat2(folder, temporary.c_str(), folder, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            placed = candidate;
            return ::fsync(folder) == 0;
        }
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    errno = error;
    return false;
}

std::string fileAttributes(const struct stat& info)
{
    return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + ":" + std::to_string(info.st_mode);
}

// Owner, group and mode of the restored file from the recorded "uid:gid:mode"; ownership
// first, because changing the owner clears the set-id bits.
bool applyAttributes(int fd, const std::string& path, const std::string& attributes)
{
    if (attributes.empty()) {
        LOG4CPLUS_ERROR(qLogger(), "Could not set file attributes " << logSafe(path) << ": There is no attrs info in db");
        return false;
    }
    Poco::StringTokenizer pieces(attributes, ":",
                                 Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
    unsigned owner = 0, group = 0, mode = 0;
    if (pieces.count() != 3) {
        LOG4CPLUS_ERROR(qLogger(), "Could not set file attributes " << logSafe(path)
                                                                    << ": Failed to parse info obtained from quarantine db");
        return false;
    }
    if (!Poco::NumberParser::tryParseUnsigned(pieces[0], owner, ',') ||
        !Poco::NumberParser::tryParseUnsigned(pieces[1], group, ',') ||
        !Poco::NumberParser::tryParseUnsigned(pieces[2], mode, ','))
        return false;
    if (::fchown(fd, owner, group) != 0 || ::fchmod(fd, mode & 07777) != 0) {
        LOG4CPLUS_ERROR(qLogger(), "Could not set file attributes " << logSafe(path));
        return false;
    }
    return true;
}

// The sample's verdict as the row keeps it.
void takeDetection(QuarantinedInfoItem& item, const Sample& sample, const Poco::DateTime& now)
{
    item.lastClassificationDate = now;
    item.malwareType = sample.get(Sample::MALWARE_TYPE);
    item.malwareSubType = sample.get(Sample::MALWARE_SUBTYPE);
    item.malwareId = sample.get(Sample::MALWARE_ID);
    item.detectionId = sample.get(Sample::DETECTION_ID);
    item.recommendedAction = sample.get(Sample::RECOMMENDED_ACTION);
}

// The key's digests of a file's content: CRC-32 of its head (0 for no content) and MD5.
void contentDigests(const std::string& content, uint32_t& crc, std::string& hash)
{
    Poco::Checksum checksum(Poco::Checksum::TYPE_CRC32);
    checksum.update(content.data(), static_cast<unsigned>(std::min(content.size(), HeadBytes)));
    crc = content.empty() ? 0 : checksum.checksum();
    Poco::MD5Engine md5;
    md5.update(content.data(), static_cast<unsigned>(content.size()));
    hash = Poco::DigestEngine::digestToHex(md5.digest());
}

std::string ticksText(const Poco::DateTime& time)
{
    return std::to_string(time.utcTime());
}

} // namespace

// The file being quarantined, held open from the first check to the removal.
struct QuarantineManager::OpenedFile {
    std::string path;
    std::string name;
    Fd folder;
    Fd file;
    struct stat info {};
    std::string content;
    // What the analysis read; none when nothing is removed.
    const Sample::FileIdentity* expected = nullptr;
};

bool QuarantinedInfoDiscard::operator<(const QuarantinedInfoDiscard& other) const
{
    if (size != other.size)
        return size < other.size;
    if (crc32 != other.crc32)
        return crc32 < other.crc32;
    if (md5 != other.md5)
        return md5 < other.md5;
    return originalPath < other.originalPath;
}

QuarantineManager::QuarantineManager(std::string dataFolder, SecretStore& secrets, Storage& storage,
                                     std::function<uint64_t(const std::string&)> dayCount, QuarantineAutomaticWork work)
    : _dataFolder(std::move(dataFolder)), _secrets(secrets), _storage(storage), _dayCount(std::move(dayCount)),
      _work(std::move(work))
{
    _timer.setPeriodicInterval(_work.periodMs);
    while (_dataFolder.size() > 1 && _dataFolder.back() == '/')
        _dataFolder.pop_back();
    _quarantineFolder = _dataFolder + "/quarantine";
    _lostAndFound = _dataFolder + "/lostandfound";
}

QuarantineManager::~QuarantineManager()
{
    if (_db != nullptr || _autoStarted)
        deinitialize();
}

bool QuarantineManager::initialize()
{
    LOG4CPLUS_INFO(qLogger(), "intialize");
    if (_db != nullptr) {
        LOG4CPLUS_WARN(qLogger(), "QuarantineManager already initialized");
        return true;
    }
    // Both folders hold malware under one key: root's alone.
    for (const std::string& folder : {_quarantineFolder, _lostAndFound}) {
        if ((::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) || ::chmod(folder.c_str(), 0700) != 0) {
            LOG4CPLUS_ERROR(qLogger(), "Failed to create quarantine folder at " << folder << ": " << std::strerror(errno));
            return false;
        }
    }
    std::string dbPath = _dataFolder + "/etc/quarantine_metadata.db";
    if (::access(dbPath.c_str(), F_OK) != 0)
        _storage.createEmptyDb(dbPath, TableStatement);
    _db = _storage.connectDb(dbPath);
    dump();
    initializeExcludeList();
    scheduleAutoValidation();
    return _db != nullptr;
}

void QuarantineManager::deinitialize()
{
    LOG4CPLUS_DEBUG(qLogger(), "Disconnecting Quarantine Manager DB");
    // Stopping also drops the delegates: work they would start could only fail on the
    // closed database.
    stopAutoValidation();
    if (_db != nullptr)
        _storage.disconnectDb(_db);
    _db = nullptr;
}

std::pair<std::string, std::string> QuarantineManager::cipherSecrets()
{
    return {_secrets.get("quarantine.archive.passphrase"), _secrets.get("quarantine.archive.salt")};
}

std::string QuarantineManager::generateZipPath(const std::string& originalPath) const
{
    Poco::MD5Engine engine;
    engine.update(originalPath);
    const std::string suffix = "_" + Poco::DigestEngine::digestToHex(engine.digest()) + ".zip";
    std::string name = lastComponent(originalPath);
    // The name part is cut so the archive's own name fits one path component, at a UTF-8
    // boundary so the cut name stays valid text.
    if (name.size() + suffix.size() > NameLimit) {
        size_t keep = NameLimit - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    return _quarantineFolder + "/" + name + suffix;
}

std::string QuarantineManager::getRestoreDst(const std::string& originalPath) const
{
    Fd folder(openFolderNoLinks(parentOf(originalPath)));
    if (folder)
        return originalPath;
    const std::string dst = _lostAndFound + "/" + lastComponent(originalPath);
    LOG4CPLUS_INFO(qLogger(), "Original path does not exist, replace with LostAndFound " << logSafe(dst));
    return dst;
}

bool QuarantineManager::writeArchive(const std::string& entryName, const std::string& content, int64_t mtime,
                                     const std::string& archivePath)
{
#ifdef HX_TEST_HOOKS
    if (failNextArchiveWrite.exchange(false)) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to write archive " << logSafe(archivePath) << ": test hook");
        return false;
    }
#endif
    const auto [passphrase, salt] = cipherSecrets();
    const std::string zip = QuarantineArchive::pack(
        entryName, QuarantineArchive::encipher(content, passphrase, salt), Poco::DateTime(Poco::Timestamp::fromEpochTime(mtime)));
    // A short temporary name, so an archive name that uses all 255 bytes still has one.
    Fd folder(::open(_quarantineFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || !replaceFile(folder.get(), lastComponent(archivePath), zip, {})) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to write archive " << logSafe(archivePath) << ": " << std::strerror(errno));
        return false;
    }
    return true;
}

bool QuarantineManager::readArchive(const std::string& originalPath, std::string& content)
{
    const std::string archive = generateZipPath(originalPath);
    LOG4CPLUS_DEBUG(qLogger(), "Archive path = " << logSafe(archive));
    Fd fd(::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string zip;
    if (!fd || !readAll(fd.get(), zip, SizeLimit * 4)) {
        LOG4CPLUS_ERROR(qLogger(), "Could not open archive");
        return false;
    }
    const auto [passphrase, salt] = cipherSecrets();
    content = QuarantineArchive::decipher(QuarantineArchive::unpack(zip, lastComponent(originalPath)), passphrase, salt);
    return true;
}

// Opens the file once, through a folder reached without following any link and without
// following a link at the name; everything about it comes from this descriptor.
static bool openForQuarantine(const std::string& path, int& error, struct stat& info, int& folderFd, int& fileFd)
{
    folderFd = openFolderNoLinks(parentOf(path));
    if (folderFd < 0) {
        error = errno;
        return false;
    }
    fileFd = ::openat(folderFd, lastComponent(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fileFd < 0) {
        error = errno;
        return false;
    }
    if (::fstat(fileFd, &info) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// Whether the opened file is the one the analysis read: same file, same size, unchanged
// since, and for a file detected whole the same content.
static bool isAnalysedFile(const struct stat& info, const Sample::FileIdentity& identity)
{
    return identity.known && static_cast<uint64_t>(info.st_dev) == identity.device &&
           static_cast<uint64_t>(info.st_ino) == identity.inode && static_cast<uint64_t>(info.st_size) == identity.size &&
           static_cast<int64_t>(info.st_ctim.tv_sec) == identity.changeSeconds &&
           static_cast<int64_t>(info.st_ctim.tv_nsec) == identity.changeNanoseconds;
}

void QuarantineManager::takeBackArchive(const std::string& archive, const std::string& previousArchive)
{
    if (previousArchive.empty()) {
        ::unlink(archive.c_str());
        return;
    }
    Fd folder(::open(_quarantineFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || !replaceFile(folder.get(), lastComponent(archive), previousArchive, {}))
        LOG4CPLUS_ERROR(qLogger(), "Failed to put back archive " << logSafe(archive));
}

bool QuarantineManager::archiveAndRemove(OpenedFile& file, bool backup, const std::string& previousArchive,
                                         const std::function<bool()>& recordRow)
{
    const std::string archive = generateZipPath(file.path);
    if (!previousArchive.empty())
        LOG4CPLUS_INFO(qLogger(), "File already in Quarantine but it will be replaced by new file " << logSafe(file.path));
    LOG4CPLUS_DEBUG(qLogger(), "Compressing file " << logSafe(file.name) << " into " << logSafe(archive));
    try {
        if (!writeArchive(file.name, file.content, file.info.st_mtime, archive))
            return false;
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to move file to quarantine " << logSafe(file.path) << ": " << e.displayText());
        return false;
    }
#ifdef HX_TEST_HOOKS
    if (afterDigestsHook)
        afterDigestsHook(file.path);
#endif
    // The row comes once its archive is in place, and before the original goes: a crash in
    // between leaves an archive without a row, never a row without its archive or a file gone
    // with neither.
    if (recordRow && !recordRow()) {
        takeBackArchive(archive, previousArchive);
        return false;
    }
    if (backup) {
        LOG4CPLUS_DEBUG(qLogger(), "Backupping file : " << logSafe(file.path));
        return true;
    }
    if (!_removeOriginals) {
        LOG4CPLUS_DEBUG(qLogger(), "Quarantined file : " << logSafe(file.path));
        return true;
    }
    // The name must still lead to the file that was read; a swapped link or file is left alone.
    struct stat now {};
    if (::fstatat(file.folder.get(), file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != file.info.st_dev || now.st_ino != file.info.st_ino) {
        LOG4CPLUS_ERROR(qLogger(), "File changed during quarantine, not removed: " << logSafe(file.path));
        takeBackArchive(archive, previousArchive);
        return false;
    }
    LOG4CPLUS_DEBUG(qLogger(), "Removing file from original location " << logSafe(file.path));
    if (::unlinkat(file.folder.get(), file.name.c_str(), 0) != 0)
        LOG4CPLUS_ERROR(qLogger(), "Failed to remove file (" << logSafe(file.path) << ")");
    return true;
}

bool QuarantineManager::readForQuarantine(OpenedFile& file, uint32_t& crc, std::string& hash, bool& changed)
{
    changed = false;
    const Sample::FileIdentity* expected = file.expected;
    const std::string& path = file.path;
    int error = 0, folderFd = -1, fileFd = -1;
    const bool opened = openForQuarantine(path, error, file.info, folderFd, fileFd);
    file.folder.reset(folderFd);
    file.file.reset(fileFd);
    if (!opened) {
        // The name no longer leads to the analysed file (a folder became a link, the file went).
        changed = expected != nullptr && expected->known;
        if (error == ELOOP)
            LOG4CPLUS_ERROR(qLogger(), "File does not exist or not a file " << logSafe(path));
        else
            LOG4CPLUS_ERROR(qLogger(), "Failed to get file size (" << logSafe(path) << ")");
        return false;
    }
    if (!S_ISREG(file.info.st_mode)) {
        changed = expected != nullptr && expected->known;
        LOG4CPLUS_ERROR(qLogger(), "File does not exist or not a file " << logSafe(path));
        return false;
    }
    if (expected != nullptr && !expected->known) {
        LOG4CPLUS_ERROR(qLogger(), "No identity of the analysed file, not quarantined: " << logSafe(path));
        return false;
    }
    if (expected != nullptr && !isAnalysedFile(file.info, *expected)) {
        changed = true;
        LOG4CPLUS_ERROR(qLogger(), "File changed before quarantine: " << logSafe(path));
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(file.info.st_size);
    if (size > SizeLimit) {
        LOG4CPLUS_WARN(qLogger(), "File " << logSafe(file.name) << " cannot be moved to quarantine. File size limit "
                                          << SizeLimit << " bytes exceeded");
        return false;
    }
    if (!readAll(file.file.get(), file.content, SizeLimit)) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to get file size (" << logSafe(path) << ")");
        return false;
    }
    contentDigests(file.content, crc, hash);
    // What was read must be what was analysed: a write while reading shows in the change time,
    // a file detected whole in its digest.
    struct stat after {};
    if (expected != nullptr &&
        (::fstat(file.file.get(), &after) != 0 || !isAnalysedFile(after, *expected) ||
         (!expected->md5.empty() && expected->md5 != hash))) {
        changed = true;
        LOG4CPLUS_ERROR(qLogger(), "File changed before quarantine: " << logSafe(path));
        return false;
    }
    if (crc == 0) {
        LOG4CPLUS_ERROR(qLogger(), "Cannot calculate checksum for file " << logSafe(file.name));
        return false;
    }
    return true;
}

bool QuarantineManager::add(Sample* sample, bool exclude, bool backup)
{
    if (sample == nullptr)
        return false;
    std::string path = sample->get(Sample::FILENAME);
    const bool reanalysis = sample->get(Sample::TYPE) == Sample::TypeQuarantine;
    if (reanalysis)
        path = path.size() > Sample::QuarantinePrefix.size() ? path.substr(Sample::QuarantinePrefix.size()) : "";
    OpenedFile file;
    file.path = path;
    file.name = lastComponent(path);
    LOG4CPLUS_DEBUG(qLogger(), "quarantine file: " << logSafe(path));
    // A row and its archive change together: the automatic work and the requests that remove
    // or restore an item wait until both are written, so none finds a row whose archive is
    // still to come.
    Poco::FastMutex::ScopedLock lock(_restoreMutex);

    // A re-analysed item lives in its archive only: its row holds what the file would tell.
    QuarantinedInfoItem item;
    const bool known = getInfo(path, item);
    uint32_t crc = 0;
    std::string hash;
    if (!(reanalysis && known)) {
        // Archiving acts as root on a path other users may change: only the analysed file
        // goes. Recording an exclusion reads the file and changes nothing.
        file.expected = exclude ? nullptr : &sample->analysed;
        bool changed = false;
        if (!readForQuarantine(file, crc, hash, changed)) {
            if (changed)
                postRefusalEvent(path, *sample);
            return false;
        }
    }
    const uint64_t size = static_cast<uint64_t>(file.info.st_size);

    const std::string& type = sample->get(Sample::MALWARE_TYPE);
    const std::string& subtype = sample->get(Sample::MALWARE_SUBTYPE);
    const std::string& detectionId = sample->get(Sample::DETECTION_ID);
    const std::string& action = sample->get(Sample::RECOMMENDED_ACTION);
    const unsigned newClass = classifyDetection(type, subtype, detectionId, action);
    const Poco::DateTime now;
    int reason = 0;

    if (known) {
        LOG4CPLUS_DEBUG(qLogger(), "Item already exists - update it only " << logSafe(path));
        const unsigned oldClass = classifyDetection(item.malwareType, item.malwareSubType, item.detectionId,
                                                    item.recommendedAction);
        takeDetection(item, *sample, now);
        if (exclude)
            excludeItem(path, 1);
        if (reanalysis) {
            // The automatic work classifies by the row, so a new verdict must reach it.
            addMetadataToDb(item);
            if (newClass == 2 && oldClass != 2)
                reason = 2;
            else if (newClass == 3 && oldClass != 3)
                reason = 4;
            else if (type == "30")
                reason = 3;
            sample->set(Sample::QUAR_DISCARD_INFO, encodeDiscardInfo(item.discard));
            sample->set(Sample::QUAR_ELEMENT_TYPE, std::to_string(newClass));
            sample->set(Sample::QUAR_REASON, std::to_string(reason));
        } else {
            if (!exclude) {
                // The file at the path is new content (a restored file changed and was detected
                // again): it is kept in the archive before the original goes.
                QuarantinedInfoItem renewed = item;
                renewed.discard = QuarantinedInfoDiscard(hash.empty() ? 3 : 7, size, crc, hash, path);
                renewed.entryDate = now;
                renewed.excluded = false;
                renewed.fileAttributes = fileAttributes(file.info);
                std::string previous;
                {
                    Fd old(::open(generateZipPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                    if (old)
                        readAll(old.get(), previous, SizeLimit * 4);
                }
                // The rows describe the new archive before the original goes: a failure in
                // between leaves the file and the earlier archive with their rows.
                bool replaced = false;
                if (!archiveAndRemove(file, backup, previous,
                                      [&] { return replaced = replaceRowsByPath(path, renewed); })) {
                    // A file swapped after the rows were replaced leaves the earlier archive:
                    // its rows come back with it.
                    if (replaced)
                        replaceRowsByPath(path, item);
                    return false;
                }
                if (item.excluded)
                    removeItemFromExcludeList(item.discard);
                item = renewed;
            }
            sample->set(Sample::QUAR_DISCARD_INFO, encodeDiscardInfo(item.discard));
            sample->set(Sample::QUAR_REASON, "1");
            sample->set(Sample::FILEPATH, item.discard.originalPath);
            sample->set(Sample::QUAR_ELEMENT_SIZE, std::to_string(item.discard.size));
            sample->set(Sample::QUAR_ELEMENT_TYPE, std::to_string(newClass));
            QuarantinedInfoItem stored;
            if (getInfo(path, stored))
                sample->set(Sample::QUAR_ID, std::to_string(stored.id));
            return true;
        }
    } else {
        item.fileName = file.name;
        item.entryDate = now;
        takeDetection(item, *sample, now);
        item.discard = QuarantinedInfoDiscard(hash.empty() ? 3 : 7, size, crc, hash, path);
        item.excluded = exclude;
        item.fileAttributes = fileAttributes(file.info);
        if (exclude)
            addToExcludeSet(item.discard);
        if (exclude ? !addMetadataToDb(item)
                    : !archiveAndRemove(file, backup, {}, [&] { return addMetadataToDb(item); })) {
            // A row written before the original turned out changed goes with its archive.
            if (!exclude)
                deleteRowsByPath(path);
            return false;
        }
        LOG4CPLUS_DEBUG(qLogger(), "Succesfuly added item");
        sample->set(Sample::QUAR_DISCARD_INFO, encodeDiscardInfo(item.discard));
        sample->set(Sample::QUAR_REASON, "1");
        sample->set(Sample::FILEPATH, path);
        sample->set(Sample::QUAR_ELEMENT_SIZE, std::to_string(size));
        sample->set(Sample::QUAR_ELEMENT_TYPE, std::to_string(newClass));
    }
    QuarantinedInfoItem stored;
    if (getInfo(path, stored)) {
        sample->set(Sample::QUAR_ID, std::to_string(stored.id));
        item = stored;
    }
    if (!backup)
        postQuarantineEvent(reason, item);
    return true;
}

bool QuarantineManager::restoreSample(Sample* sample)
{
    if (sample == nullptr)
        return false;
    std::string path = sample->get(Sample::FILENAME);
    if (sample->get(Sample::TYPE) == Sample::TypeQuarantine)
        path = path.size() > Sample::QuarantinePrefix.size() ? path.substr(Sample::QuarantinePrefix.size()) : "";
    return restore(path, false);
}

bool QuarantineManager::restore(const std::string& originalPath, bool byUser)
{
    LOG4CPLUS_INFO(qLogger(), "Restoring file to original location " << logSafe(originalPath));
    QuarantinedInfoItem item;
    if (!getInfo(originalPath, item))
        LOG4CPLUS_DEBUG(qLogger(), "can't get QuarantinedInfoItem for " << logSafe(originalPath));
    if (!restoreTo(originalPath, item))
        return false;
    postQuarantineEvent(byUser ? 8 : 7, item);
    return true;
}

bool QuarantineManager::restore(const QuarantinedInfoDiscard& discard, bool byUser)
{
    if ((discard.flags & 4) == 0) {
        LOG4CPLUS_DEBUG(qLogger(), "Can't restore item, hash is not set");
        return false;
    }
    QuarantinedInfoItem item;
    if (!getInfo(discard, item)) {
        LOG4CPLUS_DEBUG(qLogger(), "Can't get QuarantinedInfo");
        return false;
    }
    LOG4CPLUS_INFO(qLogger(), "Restoring file to original location " << logSafe(item.discard.originalPath));
    if (!restoreTo(item.discard.originalPath, item))
        return false;
    postQuarantineEvent(byUser ? 8 : 7, item);
    return true;
}

bool QuarantineManager::restoreTo(const std::string& originalPath, const QuarantinedInfoItem& item)
{
    Poco::FastMutex::ScopedLock lock(_restoreMutex);
    std::string content;
    try {
        if (!readArchive(originalPath, content))
            return false;
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(qLogger(), "Could not restore file " << logSafe(originalPath) << ": " << e.displayText());
        return false;
    }
    // A folder reached through a link counts as missing: the file goes to lost-and-found.
    const std::string name = lastComponent(originalPath);
    std::string folderPath = parentOf(originalPath);
    Fd folder(openFolderNoLinks(folderPath));
    if (!folder) {
        folderPath = _lostAndFound;
        LOG4CPLUS_INFO(qLogger(), "Original path does not exist, replace with LostAndFound "
                                      << logSafe(_lostAndFound + "/" + name));
        folder.reset(openFolderNoLinks(_lostAndFound));
    }
    std::string placed;
    const bool restored = folder && placeFile(folder.get(), name, content, placed, [&](int fd) {
        if (!applyAttributes(fd, folderPath + "/" + name, item.fileAttributes))
            ::fchmod(fd, 0600);
    });
    if (!restored) {
        LOG4CPLUS_ERROR(qLogger(), "Could not restore file " << logSafe(originalPath) << ": " << std::strerror(errno));
        return false;
    }
    if (placed != name)
        LOG4CPLUS_INFO(qLogger(), "Restored beside an existing file as " << logSafe(folderPath + "/" + placed));
    excludeItem(originalPath, 1);
    const std::string archive = generateZipPath(originalPath);
    LOG4CPLUS_DEBUG(qLogger(), "Removing archive " << logSafe(archive));
    if (::unlink(archive.c_str()) != 0)
        LOG4CPLUS_ERROR(qLogger(), "Failed to remove archive (" << logSafe(archive) << ")");
    return true;
}

bool QuarantineManager::unRestore(const std::string& originalPath)
{
    LOG4CPLUS_DEBUG(qLogger(), "Trying to unRestore " << logSafe(originalPath));
    QuarantinedInfoItem item;
    // Only a restored item is put back: any other path would have root archive and delete
    // whatever file a client names.
    if (!getInfo(originalPath, item) || !item.excluded) {
        LOG4CPLUS_DEBUG(qLogger(), "can't get QuarantinedInfoItem for " << logSafe(originalPath));
        return false;
    }
    return doUnRestore(originalPath, item);
}

bool QuarantineManager::unRestore(const QuarantinedInfoDiscard& discard)
{
    if ((discard.flags & 4) == 0) {
        LOG4CPLUS_DEBUG(qLogger(), "Can't unrestore item, hash is not set");
        return false;
    }
    QuarantinedInfoItem item;
    if (!getInfo(discard, item) || !item.excluded) {
        LOG4CPLUS_DEBUG(qLogger(), "Can't get QuarantinedInfo");
        return false;
    }
    LOG4CPLUS_DEBUG(qLogger(), "Trying to unRestore " << logSafe(item.discard.originalPath));
    return doUnRestore(item.discard.originalPath, item);
}

bool QuarantineManager::doUnRestore(const std::string& originalPath, const QuarantinedInfoItem& item)
{
    const std::string source = getRestoreDst(originalPath);
    // A restore that found the name taken placed the file beside it as "name (n)", and the row
    // keeps only the original path: a file at the name whose content is not the item's may be
    // another one, so the first of those names holding the item's content is put back, and
    // the file at the name (changed since its restore) only when none does.
    OpenedFile file;
    bool found = false;
    bool besideTheName = false;
    for (int n = 0; n < FreeNameTries; ++n) {
        OpenedFile candidate;
        candidate.path = n == 0 ? source : parentOf(source) + "/" + candidateName(lastComponent(source), n);
        candidate.name = lastComponent(candidate.path);
        int error = 0, folderFd = -1, fileFd = -1;
        const bool opened = openForQuarantine(candidate.path, error, candidate.info, folderFd, fileFd);
        candidate.folder.reset(folderFd);
        candidate.file.reset(fileFd);
        if (!opened || !S_ISREG(candidate.info.st_mode))
            continue;
        besideTheName = besideTheName || n > 0;
        if (!readAll(candidate.file.get(), candidate.content, SizeLimit)) {
            if (n > 0)
                continue;
            LOG4CPLUS_ERROR(qLogger(), "Failed to unrestore quarantine element: cannot read " << logSafe(source));
            return false;
        }
        uint32_t crc = 0;
        std::string hash;
        contentDigests(candidate.content, crc, hash);
        const bool same = candidate.content.size() == item.discard.size && crc == item.discard.crc32 &&
                          hash == item.discard.md5;
        if (n == 0 || same)
            file = std::move(candidate);
        if (same) {
            found = true;
            break;
        }
    }
    // With files beside the name, the changed copy may be any of them, and the one at the
    // name may be the user's own that made the restore go beside it: none is taken.
    if (file.file && !found && besideTheName) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to unrestore quarantine element: none of the files at "
                                       << logSafe(source) << " and beside it holds the restored content");
        return false;
    }
    if (!file.file) {
        LOG4CPLUS_WARN(qLogger(), "Failed to unrestore not existed element");
        remove(originalPath, true);
        return false;
    }
    // The archive is named after the original path, whichever folder the file is in now.
    OpenedFile archived = std::move(file);
    const std::string entryName = lastComponent(originalPath);
    const std::string archiveOf = originalPath;
    {
        Poco::FastMutex::ScopedLock lock(_restoreMutex);
        try {
            if (!writeArchive(entryName, archived.content, archived.info.st_mtime, generateZipPath(archiveOf)))
                return false;
        } catch (const Poco::Exception& e) {
            LOG4CPLUS_ERROR(qLogger(), "Failed to unrestore quarantine element: " << e.displayText());
            return false;
        }
        struct stat now {};
        if (_removeOriginals) {
            if (::fstatat(archived.folder.get(), archived.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                now.st_dev != archived.info.st_dev || now.st_ino != archived.info.st_ino) {
                LOG4CPLUS_ERROR(qLogger(), "File changed during quarantine, not removed: " << logSafe(source));
                ::unlink(generateZipPath(archiveOf).c_str());
                return false;
            }
            if (::unlinkat(archived.folder.get(), archived.name.c_str(), 0) != 0)
                LOG4CPLUS_ERROR(qLogger(), "Failed to remove file (" << logSafe(source) << ")");
        }
        uint32_t crc = 0;
        std::string hash;
        contentDigests(archived.content, crc, hash);
        const auto size = static_cast<uint64_t>(archived.content.size());
        if (size == item.discard.size && crc == item.discard.crc32 && hash == item.discard.md5) {
            if (!excludeItem(originalPath, 0))
                return false;
        } else {
            // The restored file changed before it was put back: the row must describe what the
            // archive holds now, or reading the item back cuts it to the old size.
            QuarantinedInfoItem renewed = item;
            renewed.discard = QuarantinedInfoDiscard(7, size, crc, hash, originalPath);
            renewed.excluded = false;
            renewed.fileAttributes = fileAttributes(archived.info);
            removeItemFromExcludeList(item.discard);
            if (!replaceRowsByPath(originalPath, renewed))
                return false;
        }
    }
    QuarantinedInfoItem current;
    postQuarantineEvent(1, getInfo(originalPath, current) ? current : item);
    return true;
}

bool QuarantineManager::remove(const std::string& originalPath, bool byUser)
{
    LOG4CPLUS_DEBUG(qLogger(), "remove item from quarantine " << logSafe(originalPath));
    Poco::FastMutex::ScopedLock lock(_restoreMutex);
    QuarantinedInfoItem item;
    if (!getInfo(originalPath, item))
        LOG4CPLUS_DEBUG(qLogger(), "Can't get QuarantinedInfo for removing item path: " << logSafe(originalPath));
    const bool restored = isExcluded(originalPath);
    if (restored) {
        LOG4CPLUS_DEBUG(qLogger(), "Remove item from excluded list");
        removeItemFromExcludeList(originalPath);
    }
    if (!deleteRowsByPath(originalPath))
        return false;
    postQuarantineEvent(byUser ? 8 : 7, item);
    if (restored) {
        LOG4CPLUS_DEBUG(qLogger(), "Skip remove archive for restored item");
        return true;
    }
    const std::string archive = generateZipPath(originalPath);
    if (::unlink(archive.c_str()) != 0) {
        if (errno == ENOENT) {
            LOG4CPLUS_ERROR(qLogger(), "Quarantine file does not exist " << logSafe(archive));
            return false;
        }
        LOG4CPLUS_ERROR(qLogger(), "Failed to remove archive (" << logSafe(archive) << ")");
    }
    return true;
}

bool QuarantineManager::remove(const QuarantinedInfoDiscard& discard, bool byUser)
{
    if ((discard.flags & 4) == 0) {
        LOG4CPLUS_DEBUG(qLogger(), "Can't remove item, hash is not set");
        return false;
    }
    LOG4CPLUS_DEBUG(qLogger(), "remove item from quarantine " << logSafe(discard.originalPath));
    Poco::FastMutex::ScopedLock lock(_restoreMutex);
    // Every matching row is read before they go, so no archive is left without its row.
    std::vector<QuarantinedInfoItem> rows;
    getKeyItems(discard, rows);
    QuarantinedInfoItem item;
    if (rows.empty())
        LOG4CPLUS_DEBUG(qLogger(), "Can't get QuarantinedInfo for removing item path: ");
    else
        item = rows.front();
    if (isExcluded(discard)) {
        LOG4CPLUS_DEBUG(qLogger(), "Remove item from excluded list");
        removeItemFromExcludeList(discard);
    }
    if (!deleteRowsByKey(discard))
        return false;
    postQuarantineEvent(byUser ? 8 : 7, item);
    bool result = !rows.empty();
    if (rows.empty())
        LOG4CPLUS_ERROR(qLogger(), "Quarantine file does not exist " << logSafe(generateZipPath(item.discard.originalPath)));
    for (const QuarantinedInfoItem& row : rows) {
        if (row.excluded) {
            removeItemFromExcludeList(row.discard);
            LOG4CPLUS_DEBUG(qLogger(), "Skip remove archive for restored item");
            continue;
        }
        const std::string archive = generateZipPath(row.discard.originalPath);
        LOG4CPLUS_DEBUG(qLogger(), "generateZipPath(originalPath)");
        if (::unlink(archive.c_str()) != 0) {
            LOG4CPLUS_ERROR(qLogger(), (errno == ENOENT ? "Quarantine file does not exist " : "Failed to remove archive ")
                                           << logSafe(archive));
            if (errno == ENOENT)
                result = false;
        }
    }
    return result;
}

size_t QuarantineManager::getItemAsBuffer(const std::string& originalPath, char*& buffer)
{
    buffer = nullptr;
    QuarantinedInfoItem item;
    if (!getInfo(originalPath, item)) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to get item as buffer " << logSafe(originalPath));
        return 0;
    }
    std::string content;
    try {
        if (!readArchive(originalPath, content))
            return 0;
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(qLogger(), "Could not get item as buffer " << logSafe(originalPath) << ": " << e.displayText());
        return 0;
    }
    const size_t size = std::min<size_t>(content.size(), item.discard.size);
    buffer = new (std::nothrow) char[std::max<size_t>(size, 1)];
    if (buffer == nullptr)
        return 0;
    std::copy_n(content.data(), size, buffer);
    return size;
}

void QuarantineManager::postRefusalEvent(const std::string& path, const Sample& sample)
{
    auto* event = new NtfEvent("QUARANTINE");
    event->addProperty(Sample::TYPE, Sample::TypeQuarantine);
    event->addProperty(Sample::FILEPATH, path);
    event->addProperty(Sample::KEY_EVENT_TEXT, "file changed before quarantine");
    for (const Sample::SampleKey key : {Sample::RECOMMENDED_ACTION, Sample::DETECTION_ID, Sample::MALWARE_ID,
                                        Sample::MALWARE_TYPE, Sample::MALWARE_SUBTYPE})
        if (sample.contains(key))
            event->addProperty(key, sample.get(key));
    Poco::NotificationCenter::defaultCenter().postNotification(event);
}

void QuarantineManager::postQuarantineEvent(int reason, const QuarantinedInfoItem& item)
{
    auto* event = new NtfEvent("QUARANTINE");
    event->addProperty(Sample::TYPE, Sample::TypeQuarantine);
    event->addProperty(Sample::QUAR_DISCARD_INFO, encodeDiscardInfo(item.discard));
    event->addProperty(Sample::QUAR_REASON, std::to_string(reason));
    event->addProperty(Sample::FILEPATH, item.discard.originalPath);
    event->addProperty(Sample::QUAR_ID, std::to_string(item.id));
    event->addProperty(Sample::QUAR_ELEMENT_SIZE, std::to_string(item.discard.size));
    event->addProperty(Sample::RECOMMENDED_ACTION, item.recommendedAction);
    event->addProperty(Sample::DETECTION_ID, item.detectionId);
    event->addProperty(Sample::MALWARE_ID, item.malwareId);
    event->addProperty(Sample::MALWARE_TYPE, item.malwareType);
    event->addProperty(Sample::MALWARE_SUBTYPE, item.malwareSubType);
    event->addProperty(Sample::QUAR_ELEMENT_TYPE,
                       std::to_string(classifyDetection(item.malwareType, item.malwareSubType, item.detectionId,
                                                        item.recommendedAction)));
    Poco::NotificationCenter::defaultCenter().postNotification(event);
}

std::string QuarantineManager::cutOff(const std::string& daysKey, const char* line)
{
    const uint64_t days = _dayCount ? _dayCount(daysKey) : 30;
    Poco::DateTime cut = _work.now ? _work.now() : Poco::DateTime();
    cut -= Poco::Timespan(static_cast<int>(static_cast<uint32_t>(days)), 0, 0, 0, 0);
    LOG4CPLUS_DEBUG(qLogger(), line << formatDate(cut.utcTime()));
    return ticksText(cut);
}

} // namespace Tivor
