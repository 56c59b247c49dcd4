/*
 * Turns a list of paths into one started scan; the callback holds the ScanManager by reference, so
 * the manager must outlive it.
 */
#include "QuarantineRescan.h"

#include "Tivor/Scan/ScanConfig.h"
#include "Tivor/Scan/ScanManager.h"

namespace Tivor {

std::function<void(const std::vector<std::string>& paths)> quarantineRescanner(ScanManager& scans)
{
    return [&scans](const std::vector<std::string>& paths) {
        const ScanConfig config(paths, {}, {}, {}, ScanConfig::OriginQuarantine, 2, "", {});
        scans.startScan(config, "QuarantineManager", -1);
    };
}

} // namespace Tivor
