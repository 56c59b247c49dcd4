#include "Tivor/AppDataPath.h"
#include "Tivor/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <fstream>

namespace Tivor {

void updateInfoBackupFile()
{
    updateInfoBackupFile(Configuration::ConfigurationManager::instance());
}

void updateInfoBackupFile(Configuration::ConfigurationManager& configuration)
{
    constexpr auto profile = Configuration::IConfigurationManager::PROFILE_DEFAULT;
    const std::string path = AppDataPath::GetAppDataPath().toString() + "etc/hx_service.info";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("auto_diag"), "Cannot open hx_service.info file");
        return;
    }
    for (const std::string& key : {Configuration::product_version, Configuration::product_build_version})
        out << key << "=" << configuration.getString(profile, key, false) << "\n";
}

} // namespace Tivor
