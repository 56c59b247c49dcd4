/*
 * Turns configuration keys into constant texts for condition operands and keeps them in one map
 * per profile. A lookup tries the map under the shared lock, then fills it under the exclusive
 * one; a change notice from the manager rewrites entries that were already read. The subscription
 * that the constructor makes and the destructor drops keeps those entries current.
 */
#include "Tivor/BLLibrary/ConfigurationCache.h"

#include "TreeLog.h"

#include "Tivor/Configuration/ConfigurationManager.h"

#include <Poco/Delegate.h>

#include <mutex>

namespace Tivor::BLLibrary {

ConfigurationCache::ConfigurationCache(Configuration::ConfigurationManager& manager) : _manager(manager)
{
    _manager.configChanged += Poco::delegate(this, &ConfigurationCache::onConfigChanged);
}

ConfigurationCache::~ConfigurationCache()
{
    // Poco matches delegates by target and method, so a newly made one removes the one added in
    // the constructor.
    _manager.configChanged -= Poco::delegate(this, &ConfigurationCache::onConfigChanged);
}

MultiValue ConfigurationCache::read(int profile, const std::string& key) const
{
    // The value is a text even for a numeric setting, so a condition has to compare it with a
    // STRING constant.
    return MultiValue(_manager.getString(static_cast<CONFIG_PROFILE>(profile), key, false), MV_CONSTANT, MV_STRING);
}

MultiValue ConfigurationCache::getValue(CONFIG_PROFILE profile, const std::string& key)
{
    if (profile < 0 || profile >= ProfileCount)
        return MultiValue();
    auto& values = _values[static_cast<size_t>(profile)];
    {
        std::shared_lock reader(_lock);
        const auto found = values.find(key);
        if (found != values.end()) {
            LOG4CPLUS_TRACE(treeLogger(), "Using cached value for " << key << ":" << found->second);
            return found->second;
        }
    }
    std::unique_lock writer(_lock);
    // Read under the writer lock, so a change announced meanwhile cannot be overwritten
    // by an older text.
    const auto found = values.find(key);
    // Another thread may have filled the entry between the two locks.
    if (found != values.end())
        return found->second;
    MultiValue value = read(profile, key);
    values.emplace(key, value);
    LOG4CPLUS_TRACE(treeLogger(), "Cache miss " << key << ":" << value);
    return value;
}

void ConfigurationCache::onConfigChanged(const void* /*sender*/, const std::string& key)
{
    for (int profile = 0; profile < ProfileCount; ++profile) {
        auto& values = _values[static_cast<size_t>(profile)];
        {
            std::shared_lock reader(_lock);
            // A key not yet read in this profile is left out; its first use will read the new
            // text. The shared lock ends with this block, since a shared_mutex cannot be upgraded.
            if (values.find(key) == values.end())
                continue;
        }
        LOG4CPLUS_TRACE(treeLogger(), "Cached value changed " << key);
        std::unique_lock writer(_lock);
        MultiValue value = read(profile, key);
        values[key] = value;
        LOG4CPLUS_TRACE(treeLogger(), "Value cached " << key << ":" << value);
    }
}

} // namespace Tivor::BLLibrary
