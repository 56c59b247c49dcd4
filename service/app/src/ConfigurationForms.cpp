// The argument-less forms of the modules' configuration readers, over this process's
// configuration manager: the modules read the configuration they are handed, and only the
// roof knows which one the process has.

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Util/SystemInfo.h"
#include "Tivor/Verdane/XEVEngine.h"

namespace Tivor {

void updateInfoBackupFile()
{
    updateInfoBackupFile(Configuration::ConfigurationManager::instance());
}

bool Util::SystemInfo::checkCountryID()
{
    return checkCountryID(Configuration::ConfigurationManager::instance());
}

std::string Util::SystemInfo::httpRequestGetCountryID()
{
    return httpRequestGetCountryID(Configuration::ConfigurationManager::instance());
}

std::string Verdane::XEVEngine::getClientId()
{
    return getClientId(Configuration::ConfigurationManager::instance());
}

std::string Verdane::XEVEngine::getProxyAddress()
{
    return getProxyAddress(Configuration::ConfigurationManager::instance());
}

} // namespace Tivor
