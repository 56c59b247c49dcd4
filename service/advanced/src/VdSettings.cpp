#include "VdSettings.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include <Poco/Delegate.h>

namespace Tivor::Verdane {

namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

void onChange(const void* /*sender*/, const std::string& key)
{
    if (VdSettings::isCachedKey(key))
        VdSettings::instance().load();
}

} // namespace

VdSettings& VdSettings::instance()
{
    // Never destroyed: the store's change event may outlive any static of this unit.
    static VdSettings* const settings = [] {
        auto* made = new VdSettings;
        made->load();
        ConfigurationManager::instance().configChanged += Poco::delegate(&onChange);
        return made;
    }();
    return *settings;
}

bool VdSettings::isCachedKey(const std::string& key)
{
    using namespace Configuration;
    return key == module_vd_enable || key == engine_cache_compute_md5_enable || key == module_vd_sendfile_enable ||
           key == engine_cache_compute_md5_maxsize || key == engine_sample_send_maxsize_kb || key == product_version ||
           key == module_vd_advanced_enabled;
}

void VdSettings::load()
{
    using namespace Configuration;
    const ConfigurationManager& store = ConfigurationManager::instance();
    moduleEnabled = store.getBool(P0, module_vd_enable, false);
    md5Enabled = store.getBool(P0, engine_cache_compute_md5_enable, false);
    sendFileEnabled = store.getBool(P0, module_vd_sendfile_enable, false);
    md5MaxSize = store.getUInt64(P0, engine_cache_compute_md5_maxsize, false);
    sendMaxSizeKb = store.getUInt64(P0, engine_sample_send_maxsize_kb, false);
    productVersion = std::make_shared<const std::string>(store.getString(P0, product_version, false));
    advancedEnabled = store.getBool(P0, module_vd_advanced_enabled, false);
}

} // namespace Tivor::Verdane
