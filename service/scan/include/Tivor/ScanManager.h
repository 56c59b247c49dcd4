#pragma once

#include <atomic>

namespace Tivor {

// The process-wide owner of the scan jobs. This cut holds no jobs yet: it answers
// hasActiveScan() for the idle shut-down.
class ScanManager {
public:
    static ScanManager& instance();

    // True when a scan job is running or paused.
    bool hasActiveScan() const;

    // Lets tests stand in for a running or paused scan.
    void setActiveScanForTest(bool active);

private:
    std::atomic<bool> _activeForTest{false};
};

} // namespace Tivor
