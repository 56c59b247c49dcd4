#pragma once

#include "Tivor/Scan/ScanConfig.h"

#include <Poco/BasicEvent.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace Tivor {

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
class ScanFileIterator : public Poco::BasicEvent<const std::string> {
public:
    static constexpr uint32_t NoDepthLimit = std::numeric_limits<uint32_t>::max();

    // The strategy is not owned.
    ScanFileIterator(int32_t scanId, const ScanConfig& config, ScanFileAccessStrategy* strategy,
                     uint32_t maxDepth = NoDepthLimit);

    void iterate();
    void scanPath(const std::string& path, uint32_t depth);
    bool isExcluded(const std::string& path) const;
    bool isInternalExcluded(const std::string& path) const;

private:
    int32_t _scanId;
    ScanConfig _config;
    uint32_t _maxDepth;
    std::set<std::pair<uint64_t, int32_t>> _openDirectories;
    ScanFileAccessStrategy* _strategy;
};

} // namespace Tivor
