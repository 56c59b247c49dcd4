#pragma once

#include "Tivor/Scan/ScanConfig.h"

#include <Poco/BasicEvent.h>

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tivor {

class ScanErrorLog;

// How a walk may touch the files it finds; the walk keeps it without consulting it.
class ScanFileAccessStrategy {
public:
    virtual ~ScanFileAccessStrategy() = default;
    virtual bool canAccess() const = 0;
};

class ScanFileAccessIgnore : public ScanFileAccessStrategy {
public:
    bool canAccess() const override { return true; }
};

// Thrown by a subscriber to end the whole walk.
class ScanInterruptException {};

// Walks the configured paths and announces every file it accepts, one notification per file,
// on the walking thread. Only the directories on the current descent are remembered, so
// memory grows with depth, not with the tree.
//
// Below a configured path every folder is opened relative to its parent's descriptor, without
// following a link unless the scan's "scan_symlinks" option says so: a folder swapped for a
// link while the walk runs leads nowhere, and depth is not bounded by the length of a path.
// Pseudo file systems (proc, sysfs, cgroup, ...) hold no files to analyse and are not entered.
class ScanFileIterator : public Poco::BasicEvent<const std::string> {
public:
    static constexpr uint32_t NoDepthLimit = std::numeric_limits<uint32_t>::max();

    // The strategy is not owned.
    ScanFileIterator(int32_t scanId, const ScanConfig& config, ScanFileAccessStrategy* strategy,
                     uint32_t maxDepth = NoDepthLimit);
    ~ScanFileIterator();

    void iterate();
    void scanPath(const std::string& path, uint32_t depth);
    bool isExcluded(const std::string& path) const;
    bool isInternalExcluded(const std::string& path) const;

    // Per-file errors are logged (the first hundred of them) unless this walk only counts.
    void setReportErrors(bool report) { _reportErrors = report; }
    // Why configured paths were not walked: "Path not found: <path>" and the like, in order.
    const std::vector<std::string>& rootFailures() const { return _rootFailures; }

private:
    struct Identity {
        dev_t device;
        ino_t inode;
        bool operator<(const Identity& other) const
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };

    // The entry `name` of the folder `folder` (AT_FDCWD for a configured path, then `name` is
    // the whole path), of which `own` is the lstat.
    void visit(int folder, const std::string& name, const std::string& path, const struct stat& own, uint32_t depth);
    void walkFolder(int folder, const std::string& path, uint32_t depth);
    void announce(const std::string& path);
    void reportError(const std::string& text);

    int32_t _scanId;
    ScanConfig _config;
    uint32_t _maxDepth;
    std::set<Identity> _openDirectories;
    ScanFileAccessStrategy* _strategy;
    bool _reportErrors = true;
    std::unique_ptr<ScanErrorLog> _errors;
    std::vector<std::string> _rootFailures;
};

} // namespace Tivor
