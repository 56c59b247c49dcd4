#pragma once

#include <log4cplus/logger.h>

#include <cstdint>
#include <string>

namespace Tivor {

// The per-file errors of one scan: the first ones at ERROR, the rest only counted and named
// once at the end, so that a scan over a tree of unreadable files cannot rotate the history
// out of the log.
class ScanErrorLog {
public:
    static constexpr uint32_t Logged = 100;

    ScanErrorLog(log4cplus::Logger logger, int32_t scanId) : _logger(std::move(logger)), _scanId(scanId) {}

    void report(const std::string& text);
    // The count of what was not logged, once; nothing when all were.
    void finish();
    uint32_t count() const { return _count; }

private:
    log4cplus::Logger _logger;
    int32_t _scanId;
    uint32_t _count = 0;
    bool _finished = false;
};

} // namespace Tivor
