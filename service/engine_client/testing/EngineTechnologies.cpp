/*
 * Builds the process-wide objects on first use as function-local statics, and runs the pool and
 * the cache over them. An accessor obtains what its object depends on before that object is
 * constructed, so C++ destroys them in reverse, dependents first. start() brings up the pool and
 * then the cache; the destructor stops them only after a complete start.
 */
#include "EngineTechnologies.h"

#include "Tivor/QivapiClient/QivapiClient.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/UpdateManager/UpdateManager.h"

namespace Tivor::Testing {

// The returned references are dropped: the calls matter for their order, which puts the update
// manager before the diagnostics. The pool and the cache are left for start().
EngineTechnologies::EngineTechnologies()
{
    SecretStore::instance();
    Configuration::ConfigurationManager::instance();
    updates();
    diagnostics();
}

EngineTechnologies::EngineTechnologies(QIVAPI::QIVPool& pool, QIVProxy& cache) : _pool(&pool), _cache(&cache) {}

bool EngineTechnologies::start(const std::string& daemonIni)
{
    QivapiClient_SetDaemonConfig(daemonIni.c_str());
    if (_pool == nullptr)
        _pool = &pool();
    // On failure _started stays false, so the destructor does not stop the pool a second time.
    if (!_pool->initialize()) {
        _pool->deinitialize(false);
        return false;
    }
    if (_cache == nullptr)
        _cache = &verdictCache();
    _cache->initialize();
    _started = true;
    return true;
}

QIVAPI::QIVPool& EngineTechnologies::pool()
{
    // The pool stays subscribed to the configuration and the diagnostics until it ends.
    auto& configuration = Configuration::ConfigurationManager::instance();
    // Qualified because the local reference hides the function of the same name.
    auto& diagnostics = EngineTechnologies::diagnostics();
    auto& logger = Logger::instance();
    static QIVAPI::QIVPool pool(configuration, diagnostics, logger,
                                AppDataPath::GetAppDataPath().toString() + "qivapi/", Logger::getLoggerDir());
    return pool;
}

AutoDiagnostics& EngineTechnologies::diagnostics()
{
    auto& logger = Logger::instance();
    auto& configuration = Configuration::ConfigurationManager::instance();
    static AutoDiagnostics diagnostics(configuration, logger);
    return diagnostics;
}

QIVProxy& EngineTechnologies::verdictCache()
{
    // A static's initializer runs once, so messaging starts a single time, ahead of the proxy's
    // construction.
    [[maybe_unused]] static const bool messaging = QIVProxy::startMessaging();
    static QIVProxy proxy(Configuration::ConfigurationManager::instance(), diagnostics(),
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
    // Braces evaluate left to right, so the cache is made before the pool; a pool or cache handed
    // to the constructor is not used here.
    return QIVTechContext{verdictCache(), pool(), diagnostics(),
                          Intercept::absentQuarantine(), Intercept::absentTechNeighbours()};
}

EngineTechnologies::~EngineTechnologies()
{
    if (!_started)
        return;
    // Saves the cache file.
    _cache->deinitialize();
    _pool->deinitialize(true);
}

} // namespace Tivor::Testing
