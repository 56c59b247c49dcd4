#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Tivor {

class ScanManager;

// What re-analyses the quarantined items after a signature update: one custom scan of their
// "quarantine://" paths, started as the quarantine's own with no task.
std::function<void(const std::vector<std::string>& paths)> quarantineRescanner(ScanManager& scans);

} // namespace Tivor
