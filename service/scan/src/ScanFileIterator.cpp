#include "Tivor/Scan/ScanFileIterator.h"

#include "Tivor/Sample/Sample.h"

#include <Poco/Glob.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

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
    : _scanId(scanId), _config(config), _maxDepth(maxDepth), _strategy(strategy)
{
}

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
            LOG4CPLUS_DEBUG(log, "Scanning path " << path);
            if (isExcluded(path) || isInternalExcluded(path)) {
                LOG4CPLUS_DEBUG(log, "Excluding path: " << path);
                continue;
            }
            scanPath(path, 0);
        }
    } catch (const ScanInterruptException&) {
        LOG4CPLUS_INFO(log, "Scan interrupt exception caught, aborting iteration");
    }
    LOG4CPLUS_INFO(log, "Iteration complete");
}

void ScanFileIterator::scanPath(const std::string& path, uint32_t depth)
{
    const auto log = logger();
    // A quarantined item is no file-system path: it is announced as it stands.
    if (isQuarantineItem(path)) {
        notify(this, path);
        return;
    }
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        LOG4CPLUS_ERROR(log, "Failed to get stat of " << path);
        return;
    }
    bool fileLink = false;
    bool directoryLink = false;
    if (S_ISLNK(own.st_mode)) {
        struct stat target {};
        const bool resolved = ::stat(path.c_str(), &target) == 0;
        if (resolved && S_ISREG(target.st_mode)) {
            fileLink = true;
        } else if (resolved && S_ISDIR(target.st_mode)) {
            directoryLink = true;
        } else {
            LOG4CPLUS_DEBUG(log, "Link does not point to a file or directory; skipping: " << path);
            return;
        }
        if (!_config.option("scan_symlinks")) {
            LOG4CPLUS_DEBUG(log, "Skip link: " << path);
            return;
        }
    }
    if (fileLink || S_ISREG(own.st_mode)) {
        LOG4CPLUS_TRACE(log, "Link or regular file: " << path);
        notify(this, path);
        return;
    }
    if (!directoryLink && !S_ISDIR(own.st_mode)) {
        return;
    }
    if (depth >= _maxDepth) {
        LOG4CPLUS_INFO(log, "Max directory depth " << _maxDepth << " reached, not descending into " << path);
        return;
    }
    const std::pair<uint64_t, int32_t> identity{own.st_ino, static_cast<int32_t>(own.st_dev)};
    if (_openDirectories.count(identity) != 0) {
        LOG4CPLUS_DEBUG(log, "Path already scanned, skipping to avoid loop: " << path);
        return;
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        LOG4CPLUS_WARN(log, "Can't open dir, skipping: " << path);
        return;
    }
    _openDirectories.insert(identity);
    struct Forget {
        std::set<std::pair<uint64_t, int32_t>>& set;
        std::pair<uint64_t, int32_t> identity;
        ~Forget() { set.erase(identity); }
    } forget{_openDirectories, identity};
    const OpenDirectory open(dir);
    const std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
    while (const dirent* entry = ::readdir(open.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const std::string child = prefix + entry->d_name;
        if (isExcluded(child) || isInternalExcluded(child)) {
            LOG4CPLUS_DEBUG(log, "Excluding path: " << child);
            continue;
        }
        scanPath(child, depth + 1);
    }
}

} // namespace Tivor
