#pragma once

namespace Tivor::Upgrade {

// Product upgrades and their microtask timer. Stand-in.
class UpgradeManager {
public:
    UpgradeManager() = default;
    ~UpgradeManager() = default;
    UpgradeManager(const UpgradeManager&) = delete;
    UpgradeManager& operator=(const UpgradeManager&) = delete;

    bool initialize();
    void uninitialize();
};

} // namespace Tivor::Upgrade
