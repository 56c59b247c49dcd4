#include "Tivor/Scan/ScanFileIterator.h"

#include "ScanErrorLog.h"
#include "Tivor/Base/Descriptor.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Sample/Sample.h"

#include <Poco/Glob.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

namespace Tivor {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("scan"));
}

// path equals prefix, or lies below it.
bool isAtOrBelow(const std::string& path, const std::string& prefix)
{
    if (path == prefix) {
        return true;
    }
    return !prefix.empty() && path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path[prefix.size()] == '/';
}

bool isQuarantineItem(const std::string& path)
{
    return path.rfind(Sample::QuarantinePrefix, 0) == 0;
}

// File systems whose entries are the kernel's view of itself, not files: entering them walks
// every process's view of the whole tree again (/proc/self/root) or reads devices.
const char* pseudoFileSystem(decltype(statfs::f_type) type)
{
    static const std::map<unsigned long, const char*> names = {
        {PROC_SUPER_MAGIC, "proc"},         {SYSFS_MAGIC, "sysfs"},
        {CGROUP_SUPER_MAGIC, "cgroup"},     {CGROUP2_SUPER_MAGIC, "cgroup2"},
        {DEBUGFS_MAGIC, "debugfs"},         {TRACEFS_MAGIC, "tracefs"},
        {SECURITYFS_MAGIC, "securityfs"},   {DEVPTS_SUPER_MAGIC, "devpts"},
        {PSTOREFS_MAGIC, "pstore"},         {BPF_FS_MAGIC, "bpf"},
        {SELINUX_MAGIC, "selinuxfs"},       {EFIVARFS_MAGIC, "efivarfs"},
        {BINFMTFS_MAGIC, "binfmt_misc"},    {NSFS_MAGIC, "nsfs"},
        {0x62656570UL, "configfs"},         {0x65735543UL, "fusectl"},
        {0x19800202UL, "mqueue"},
    };
    const auto found = names.find(static_cast<unsigned long>(type));
    return found == names.end() ? nullptr : found->second;
}

// Closes the directory however the walk below it ends.
class OpenDirectory {
public:
    explicit OpenDirectory(DIR* dir) : _dir(dir) {}
    ~OpenDirectory() { ::closedir(_dir); }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;
    DIR* get() const { return _dir; }

private:
    DIR* _dir;
};

} // namespace

ScanFileIterator::ScanFileIterator(int32_t scanId, const ScanConfig& config, ScanFileAccessStrategy* strategy,
                                   uint32_t maxDepth)
    : _scanId(scanId), _config(config), _maxDepth(maxDepth), _strategy(strategy),
      _errors(std::make_unique<ScanErrorLog>(logger(), scanId))
{
}

ScanFileIterator::~ScanFileIterator() = default;

bool ScanFileIterator::isExcluded(const std::string& path) const
{
    for (const auto& excluded : _config.getExcludedPaths()) {
        if (isAtOrBelow(path, excluded)) {
            return true;
        }
    }
    for (const auto& mount : _config.getExcludedNetworkMounts()) {
        if (isAtOrBelow(path, mount)) {
            return true;
        }
    }
    const auto dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    for (const auto& excluded : _config.getExcludedExtensions()) {
        if (extension == excluded) {
            return true;
        }
    }
    return false;
}

bool ScanFileIterator::isInternalExcluded(const std::string& path) const
{
    for (const auto& pattern : _config.getExcludedInternalPaths()) {
        try {
            if (Poco::Glob(pattern).match(path)) {
                return true;
            }
        } catch (const Poco::Exception&) {
            // A pattern the glob syntax rejects matches nothing.
        }
    }
    return false;
}

void ScanFileIterator::iterate()
{
    const auto log = logger();
    LOG4CPLUS_INFO(log, "Iterating...");
    try {
        for (const auto& path : _config.getPaths()) {
            LOG4CPLUS_DEBUG(log, "Scanning path " << logSafe(path));
            if (isExcluded(path) || isInternalExcluded(path)) {
                LOG4CPLUS_DEBUG(log, "Excluding path: " << logSafe(path));
                continue;
            }
            scanPath(path, 0);
        }
    } catch (const ScanInterruptException&) {
        LOG4CPLUS_INFO(log, "Scan interrupt exception caught, aborting iteration");
    }
    _errors->finish();
    LOG4CPLUS_INFO(log, "Iteration complete");
}

void ScanFileIterator::reportError(const std::string& text)
{
    if (_reportErrors)
        _errors->report(text);
}

void ScanFileIterator::announce(const std::string& path)
{
    // The engine opens what it analyses by path.
    if (path.size() >= PATH_MAX) {
        reportError("Skipped, the path is longer than PATH_MAX: " + path.substr(0, 256) + "...");
        return;
    }
    notify(this, path);
}

void ScanFileIterator::scanPath(const std::string& path, uint32_t depth)
{
    // A quarantined item is no file-system path: it is announced as it stands.
    if (isQuarantineItem(path)) {
        notify(this, path);
        return;
    }
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        const std::string text = errno == ENOENT || errno == ENOTDIR
                                     ? "Path not found: " + path
                                     : "Path cannot be read: " + path + " (" + std::strerror(errno) + ")";
        _rootFailures.push_back(text);
        reportError(text);
        return;
    }
    visit(AT_FDCWD, path, path, own, depth);
}

void ScanFileIterator::visit(int folder, const std::string& name, const std::string& path, const struct stat& own,
                             uint32_t depth)
{
    const auto log = logger();
    bool fileLink = false;
    bool directoryLink = false;
    struct stat target = own;
    if (S_ISLNK(own.st_mode)) {
        const bool resolved = ::fstatat(folder, name.c_str(), &target, 0) == 0;
        if (resolved && S_ISREG(target.st_mode)) {
            fileLink = true;
        } else if (resolved && S_ISDIR(target.st_mode)) {
            directoryLink = true;
        } else {
            LOG4CPLUS_DEBUG(log, "Link does not point to a file or directory; skipping: " << logSafe(path));
            return;
        }
        if (!_config.option("scan_symlinks")) {
            LOG4CPLUS_DEBUG(log, "Skip link: " << logSafe(path));
            return;
        }
    }
    if (fileLink || S_ISREG(own.st_mode)) {
        LOG4CPLUS_TRACE(log, "Link or regular file: " << logSafe(path));
        announce(path);
        return;
    }
    if (!directoryLink && !S_ISDIR(own.st_mode)) {
        return;
    }
    if (depth >= _maxDepth) {
        LOG4CPLUS_INFO(log, "Max directory depth " << _maxDepth << " reached, not descending into " << logSafe(path));
        return;
    }
    // A link is known by its own identity: the folder it names is then walked once more
    // under the link's path, and the loop is cut one level below, at a real folder.
    const Identity identity{own.st_dev, own.st_ino};
    if (_openDirectories.count(identity) != 0) {
        LOG4CPLUS_DEBUG(log, "Path already scanned, skipping to avoid loop: " << logSafe(path));
        return;
    }
    const Descriptor opened(
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (directoryLink ? 0 : O_NOFOLLOW)));
    if (opened.get() < 0) {
        LOG4CPLUS_WARN(log, "Can't open dir, skipping: " << logSafe(path));
        return;
    }
    // What was opened must be what was looked at: a folder swapped meanwhile is not walked.
    struct stat now {};
    if (::fstat(opened.get(), &now) != 0 || now.st_dev != target.st_dev || now.st_ino != target.st_ino) {
        LOG4CPLUS_WARN(log, "Folder changed while walked, skipping: " << logSafe(path));
        return;
    }
    struct statfs fileSystem {};
    if (::fstatfs(opened.get(), &fileSystem) == 0) {
        if (const char* pseudo = pseudoFileSystem(fileSystem.f_type)) {
            LOG4CPLUS_INFO(log, "Not entering " << logSafe(path) << ": a " << pseudo
                                                << " file system holds no files to analyse");
            return;
        }
    }
    _openDirectories.insert(identity);
    struct Forget {
        std::set<Identity>& set;
        Identity identity;
        ~Forget() { set.erase(identity); }
    } forget{_openDirectories, identity};
    walkFolder(opened.get(), path, depth);
}

void ScanFileIterator::walkFolder(int folder, const std::string& path, uint32_t depth)
{
    const auto log = logger();
    // The listing gets a descriptor of its own; `folder` stays for the entries' lookups.
    const int listed = ::dup(folder);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            ::close(listed);
        LOG4CPLUS_WARN(log, "Can't open dir, skipping: " << logSafe(path));
        return;
    }
    const OpenDirectory open(dir);
    const std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
    // A listing may return an entry renamed while it runs once more under its new name. What
    // was walked is known by identity and name here: the same file seen again after its
    // earlier name went is that rename, while a second hard link keeps both names.
    std::map<std::pair<dev_t, ino_t>, std::string> walked;
    while (const dirent* entry = ::readdir(open.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const std::string child = prefix + entry->d_name;
        if (isExcluded(child) || isInternalExcluded(child)) {
            LOG4CPLUS_DEBUG(log, "Excluding path: " << logSafe(child));
            continue;
        }
        struct stat own {};
        if (::fstatat(folder, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
            reportError("Failed to get stat of " + child + " (" + std::strerror(errno) + ")");
            continue;
        }
        const auto [earlier, first] = walked.try_emplace({own.st_dev, own.st_ino}, entry->d_name);
        if (!first) {
            struct stat before {};
            if (::fstatat(folder, earlier->second.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
                before.st_dev != own.st_dev || before.st_ino != own.st_ino) {
                LOG4CPLUS_DEBUG(log, "Renamed while walked, already seen: " << logSafe(child));
                earlier->second = entry->d_name;
                continue;
            }
        }
        visit(folder, entry->d_name, child, own, depth + 1);
    }
}

} // namespace Tivor
