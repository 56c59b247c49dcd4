#include "EngineTechnologies.h"

#include "Tivor/QivapiClient/QivapiClient.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/UpdateManager/UpdateManager.h"

namespace Tivor::Testing {

EngineTechnologies::EngineTechnologies()
{
    SecretStore::instance();
    Configuration::ConfigurationManager::instance();
    updates();
    AutoDiagnostics::instance();
}

bool EngineTechnologies::start(const std::string& daemonIni)
{
    QivapiClient_SetDaemonConfig(daemonIni.c_str());
    QIVAPI::QIVPool& pool = QIVAPI::QIVPool::instance();
    if (!pool.initialize()) {
        pool.deinitialize(false);
        return false;
    }
    verdictCache().initialize();
    _started = true;
    return true;
}

QIVProxy& EngineTechnologies::verdictCache()
{
    [[maybe_unused]] static const bool messaging = QIVProxy::startMessaging();
    static QIVProxy proxy(Configuration::ConfigurationManager::instance(), AutoDiagnostics::instance(),
                          updates(), SecretStore::instance(),
                          AppDataPath::GetAppDataPath().toString());
    return proxy;
}

UpdateManager::UpdateManager& EngineTechnologies::updates()
{
    static Storage storage(SecretStore::instance());
    static UpdateManager::UpdateManager manager(Configuration::ConfigurationManager::instance(), storage,
                                                SecretStore::instance(), UpdateManager::UpdateManager::Settings::installed());
    return manager;
}

QIVTechContext EngineTechnologies::context()
{
    return QIVTechContext{verdictCache(), QIVAPI::QIVPool::instance(), AutoDiagnostics::instance(),
                          Intercept::absentQuarantine(), Intercept::absentTechNeighbours()};
}

EngineTechnologies::~EngineTechnologies()
{
    if (!_started)
        return;
    // Saves the cache file.
    verdictCache().deinitialize();
    QIVAPI::QIVPool::instance().deinitialize(true);
}

} // namespace Tivor::Testing
