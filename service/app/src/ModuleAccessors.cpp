// The service's one object behind each of these accessors, built here with the collaborators
// of this process, so that the modules themselves reach no other module's accessor.
//
// Function-local statics end in the reverse order of their making: each accessor asks for
// what its object uses before it makes the object, so those outlive it at exit.

#include "Tivor/Account/ZaZodizozSOAP.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Checkpoint/CheckpointManager.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/PBM/ProductBehaviorManager.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVAPI/QivdManager.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Reports/ReportManager.h"
#include "Tivor/Scan/ScanManager.h"
#include "Tivor/Scan/Scheduler.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "Tivor/Util/SystemInfo.h"
#include "Tivor/thirdPartyAPI/SolvarSDK.h"

namespace Tivor {

// Takes its collaborators before the static is made, as all accessors here do. The static is made
// on the first call, and the language lets threads that arrive meanwhile wait for it.
ScanManager& ScanManager::instance()
{
    auto& configuration = Configuration::ConfigurationManager::instance();
    auto& reports = ReportManager::instance();
    auto& diagnostics = AutoDiagnostics::instance();
    // The lambda runs in place as part of the static's initializer, so the collaborators are put
    // together once and not on each call.
    static ScanManager manager([&] {
        Collaborators collaborators;
        // Stored and called long after this function has returned. That works because the capture
        // leads to the ReportManager object itself and not to a local of this function.
        collaborators.nextScanId = [&reports] {
            return static_cast<int32_t>(reports.incStatCounter(ReportManager::ScansCounter, 1));
        };
        collaborators.configuration = &configuration;
        // Gives the scan manager one action of the diagnostics, so that it need not know the class
        // or its accessor.
        collaborators.requestShutdown = [&diagnostics] { diagnostics.requestShutdown(); };
        return collaborators;
    }());
    return manager;
}

// Asking for the scan manager also makes what that one needs. Such requests must never form a
// circle: if the scan manager came to ask for the scheduler, the two accessors would call each
// other without end.
Scheduler& Scheduler::instance()
{
    auto& configuration = Configuration::ConfigurationManager::instance();
    auto& scans = ScanManager::instance();
    auto& reports = ReportManager::instance();
    auto& secrets = SecretStore::instance();
    auto& storage = Storage::instance();
    static Scheduler scheduler([&] {
        Collaborators collaborators;
        collaborators.secrets = &secrets;
        collaborators.storage = &storage;
        collaborators.configuration = &configuration;
        collaborators.scanManager = &scans;
        // Task ids come from a counter of their own, so a scan and a scheduled task may carry the
        // same number.
        collaborators.nextTaskId = [&reports] {
            return static_cast<int32_t>(reports.incStatCounter(ReportManager::ScheduledTasksCounter, 1));
        };
        return collaborators;
    }());
    return scheduler;
}

// The update manager is asked for because the automatic work uses it, so it is made before the
// quarantine and ends after it.
QuarantineManager& QuarantineManager::instance()
{
    auto& configuration = Configuration::ConfigurationManager::instance();
    auto& storage = Storage::instance();
    auto& secrets = SecretStore::instance();
    auto& updates = UpdateManager::UpdateManager::instance();
    // The reader looks up a key in the default profile each time it is called, so the quarantine
    // gets the value of that moment and not one fixed here.
    static QuarantineManager manager(
        AppDataPath::GetAppDataPath().toString(), secrets, storage,
        [&configuration](const std::string& key) {
            return configuration.getUInt64(Configuration::IConfigurationManager::PROFILE_DEFAULT, key, false);
        },
        [&] {
            QuarantineAutomaticWork work;
            work.configuration = &configuration;
            work.updates = &updates;
            return work;
        }());
    return manager;
}

// Needs no local reference: the argument is evaluated before the cache is constructed, so the
// configuration is complete first and outlives it all the same.
BLLibrary::ConfigurationCache& BLLibrary::ConfigurationCache::instance()
{
    static ConfigurationCache cache(Configuration::ConfigurationManager::instance());
    return cache;
}

// The logger comes first and therefore ends last, so the diagnostics can still write to it while
// they are being destroyed.
AutoDiagnostics& AutoDiagnostics::instance()
{
    auto& logger = Logger::instance();
    auto& configuration = Configuration::ConfigurationManager::instance();
    static AutoDiagnostics diagnostics(configuration, logger);
    return diagnostics;
}

QIVAPI::QIVPool& QIVAPI::QIVPool::instance()
{
    // The pool stays subscribed to the configuration and the diagnostics until it ends.
    auto& configuration = Configuration::ConfigurationManager::instance();
    auto& diagnostics = AutoDiagnostics::instance();
    auto& logger = Logger::instance();
    // Paths are joined by plain concatenation, so the data path has to end in a slash for
    // "qivapi/" to become a folder inside it.
    static QIVPool pool(configuration, diagnostics, logger, AppDataPath::GetAppDataPath().toString() + "qivapi/",
                        Logger::getLoggerDir());
    return pool;
}

// The manager holds on to the pool, the diagnostics and the child watcher, so all three are made
// before it.
QivdManager& QivdManager::instance()
{
    auto& pool = QIVAPI::QIVPool::instance();
    auto& diagnostics = AutoDiagnostics::instance();
    auto& watcher = ChildsWatcher::instance();
    // The daemon's program lies under the general application path, while its ini file and its
    // stderr log lie under the data path.
    static QivdManager manager(pool, diagnostics, watcher,
                               AppDataPath::GetGeneralAppPath().toString() + "qivapi/daemon/QivapiDaemon",
                               AppDataPath::GetAppDataPath().toString() + "qivapi/qivapi-daemon.ini",
                               std::chrono::seconds(2), std::chrono::seconds(5),
                               AppDataPath::GetAppDataPath().toString() + "log/qivapi_daemon.stderr");
    return manager;
}

QIVProxy& QIVProxy::instance()
{
    // The static makes startMessaging() run once, before the proxy is constructed, however often
    // the accessor is called. The result is kept for that purpose alone. Being a plain bool, it
    // does nothing at exit.
    [[maybe_unused]] static const bool messaging = startMessaging();
    auto& configuration = Configuration::ConfigurationManager::instance();
    auto& diagnostics = AutoDiagnostics::instance();
    auto& updates = UpdateManager::UpdateManager::instance();
    auto& secrets = SecretStore::instance();
    static QIVProxy proxy(configuration, diagnostics, updates, secrets, AppDataPath::GetAppDataPath().toString());
    return proxy;
}

ZaZodizoz::ZaZodizozSOAP& ZaZodizoz::ZaZodizozSOAP::instance()
{
    auto& configuration = Configuration::ConfigurationManager::instance();
    // Hands over the function and not its result, so no id is fetched while the client is being
    // set up here.
    static ZaZodizozSOAP client(configuration, &Util::SystemInfo::getMuid);
    return client;
}

// The catalogs bring the storage and the secret store with them, so these exist as well before the
// manager does.
ProductBehaviorManager& ProductBehaviorManager::instance()
{
    auto& configuration = Configuration::ConfigurationManager::instance();
    auto& catalogs = XMLCatalog::XMLCatalogStorage::instance();
    static ProductBehaviorManager manager(configuration, catalogs);
    return manager;
}

XMLCatalog::XMLCatalogStorage& XMLCatalog::XMLCatalogStorage::instance()
{
    auto& storage = Storage::instance();
    static XMLCatalogStorage catalogs(storage);
    return catalogs;
}

// Depends on the secret store and the storage alone. The scan manager and the scheduler build on
// it, so it must not come to need either of them.
ReportManager& ReportManager::instance()
{
    auto& secrets = SecretStore::instance();
    auto& storage = Storage::instance();
    static ReportManager manager([&] {
        Options options;
        options.secrets = &secrets;
        options.storage = &storage;
        return options;
    }());
    return manager;
}

// Close to the bottom of the chain: reports, catalogs, updates, quarantine and scheduler all take
// it, and it takes nothing but the secret store.
Storage& Storage::instance()
{
    auto& secrets = SecretStore::instance();
    static Storage storage(secrets);
    return storage;
}

// The quarantine and the QIV proxy ask for this object in their own accessors, so it must not
// depend on either.
UpdateManager::UpdateManager& UpdateManager::UpdateManager::instance()
{
    auto& configuration = Configuration::ConfigurationManager::instance();
    auto& storage = Storage::instance();
    auto& secrets = SecretStore::instance();
    static UpdateManager manager(configuration, storage, secrets, Settings::installed());
    return manager;
}

CheckpointManager& CheckpointManager::instance()
{
    auto& configuration = Configuration::ConfigurationManager::instance();
    static CheckpointManager manager(configuration);
    return manager;
}

// The SDK object is given its way into offline mode as a function. The diagnostics behind that
// function are made first, so it stays valid for as long as the client lives.
thirdPartyAPI::SolvarSDK& thirdPartyAPI::SolvarSDK::instance()
{
    auto& configuration = Configuration::ConfigurationManager::instance();
    auto& checkpoints = CheckpointManager::instance();
    auto& diagnostics = AutoDiagnostics::instance();
    static SolvarSDK client(Collaborators{configuration, checkpoints, [&diagnostics] { diagnostics.startOfflineMode(); },
                                          AppDataPath::GetGeneralAppPath().toString() + "lib/libravosdk.so"});
    return client;
}

} // namespace Tivor
