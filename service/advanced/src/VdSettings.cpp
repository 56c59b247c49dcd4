/*
 * Fills the process-wide settings cache from the configuration store. VdTaskProcessor calls load
 * when it is constructed and again whenever isCachedKey recognises a changed key; readers go
 * through instance and take no lock.
 */
#include "VdSettings.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"

namespace Tivor::Verdane {

namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

} // namespace

VdSettings& VdSettings::instance()
{
    // Never destroyed: interception threads may read it while the process ends.
    static VdSettings* const settings = new VdSettings;
    return *settings;
}

bool VdSettings::isCachedKey(const std::string& key)
{
    using namespace Configuration;
    // Has to list the same keys that load reads: a key missing here would keep its old value until
    // one of the listed keys changes.
    return key == module_vd_enable || key == engine_cache_compute_md5_enable || key == module_vd_sendfile_enable ||
           key == engine_cache_compute_md5_maxsize || key == engine_sample_send_maxsize_kb || key == product_version ||
           key == module_vd_advanced_enabled;
}

void VdSettings::load(const ConfigurationManager& store)
{
    using namespace Configuration;
    moduleEnabled = store.getBool(P0, module_vd_enable, false);
    md5Enabled = store.getBool(P0, engine_cache_compute_md5_enable, false);
    sendFileEnabled = store.getBool(P0, module_vd_sendfile_enable, false);
    md5MaxSize = store.getUInt64(P0, engine_cache_compute_md5_maxsize, false);
    sendMaxSizeKb = store.getUInt64(P0, engine_sample_send_maxsize_kb, false);
    // Builds a new string and swaps the pointer, so a reader still holding the previous shared_ptr
    // keeps a valid text.
    productVersion = std::make_shared<const std::string>(store.getString(P0, product_version, false));
    advancedEnabled = store.getBool(P0, module_vd_advanced_enabled, false);
}

} // namespace Tivor::Verdane
