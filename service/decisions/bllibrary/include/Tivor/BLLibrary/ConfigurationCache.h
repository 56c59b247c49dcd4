#pragma once

#include "Tivor/BLLibrary/MultiValue.h"
#include "Tivor/Configuration/IConfigurationManager.h"

#include <array>
#include <map>
#include <shared_mutex>
#include <string>

namespace Tivor::Configuration {
class ConfigurationManager;
}

namespace Tivor::BLLibrary {

// Configuration values that the decision tree reads, per profile, as constant texts.
// A key is read from the configuration manager on its first use in a profile and again
// whenever the manager announces a change of it; lookups share one reader/writer lock.
class ConfigurationCache {
public:
    using CONFIG_PROFILE = Configuration::IConfigurationManager::CONFIG_PROFILE;
    static constexpr int ProfileCount = 6;

    // The process's cache over the process's configuration manager, made on first use by the
    // service's roof, which defines it. Walks read the cache their context carries.
    static ConfigurationCache& instance();

    // A cache over the given manager; it stays subscribed to the manager's changes until it
    // is destroyed, so the manager must outlive it.
    explicit ConfigurationCache(Configuration::ConfigurationManager& manager);
    ~ConfigurationCache();
    ConfigurationCache(const ConfigurationCache&) = delete;
    ConfigurationCache& operator=(const ConfigurationCache&) = delete;

    // The key's text in the profile; an unset value for a profile outside 0..5.
    MultiValue getValue(CONFIG_PROFILE profile, const std::string& key);
    // Delegate of the manager's configChanged.
    void onConfigChanged(const void* sender, const std::string& key);

private:
    MultiValue read(int profile, const std::string& key) const;

    Configuration::ConfigurationManager& _manager;
    std::array<std::map<std::string, MultiValue>, ProfileCount> _values;
    mutable std::shared_mutex _lock;
};

} // namespace Tivor::BLLibrary
