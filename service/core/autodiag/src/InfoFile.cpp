#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Base/AtomicFile.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include <Poco/Exception.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor {

namespace {

// Others read the versions from it.
constexpr mode_t InfoFileMode = 0644;

} // namespace

void updateInfoBackupFile(Configuration::ConfigurationManager& configuration)
{
    constexpr auto profile = Configuration::IConfigurationManager::PROFILE_DEFAULT;
    const std::string path = AppDataPath::GetAppDataPath().toString() + "etc/hx_service.info";
    std::string text;
    for (const std::string& key : {Configuration::product_version, Configuration::product_build_version})
        text += key + "=" + configuration.getString(profile, key, false) + "\n";
    // Replaced whole, never written in place: a reader never sees half a file, and a symbolic
    // link put in its place is replaced instead of followed to a file of somebody else's.
    try {
        writeFileAtomically(path, text, InfoFileMode);
    } catch (const Poco::Exception&) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("auto_diag"), "Cannot open hx_service.info file");
    }
}

} // namespace Tivor
