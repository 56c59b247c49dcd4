#include "Tivor/App/ProtectionService.h"
#include "Tivor/Base/LogText.h"

#include "Tivor/QivapiClient/QivapiClient.h"

#include "Tivor/Decisions/ActionDecisionManager.h"
#include "Tivor/Decisions/Actions.h"
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Checkpoint/CheckpointManager.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Features/URLInterception.h"
#include "Tivor/Firewall/RouteListener.h"
#include "Tivor/Decisions/ActionController.h"
#include "Tivor/Base/InstanceLock.h"
#include "Tivor/Decisions/FileProcessActionInput.h"
#include "Tivor/PDC/ProductDefinitionCatalog.h"
#include "Tivor/PBM/ProductBehaviorManager.h"
#include "Tivor/QIVAPI/EngineCloudAddress.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/QIVAPI/QivdManager.h"
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Reports/ReportManager.h"
#include "Tivor/STS/SecurityTokenService.h"
#include "Tivor/ServiceAPIHandlers/EngineInstances.h"
#include "Tivor/Scan/ScanManager.h"
#include "Tivor/Scan/Scheduler.h"
#include "Tivor/ServiceAPIPost/BackendPost.h"
#include "Tivor/ServiceAPI/IPCServer.h"
#include "Tivor/ServiceAPIHandlers/ServiceAPIDispatcher.h"
#include "Tivor/ServiceAPI/ServiceAPIServer.h"
#include "Tivor/SysGuard/SysComponentGuard.h"
#include "Tivor/Util/SystemISOLocale.h"
#include "Tivor/TechEngine/EngineTechFactory.h"
#include "Tivor/TechEngine/TechEngine.h"
#include "Tivor/thirdPartyAPI/SolvarSDK.h"
#include "Tivor/QivUpdater/QivUpdater.h"
#include "Tivor/Tls/TlsClientContext.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "Tivor/Upgrade/UpgradeManager.h"
#include "Tivor/Process/ProcessRunner.h"
#include "Tivor/VPNManager/NetworkStateStore.h"
#include "Tivor/VPNManager/VPNManager.h"
#include "Tivor/VPNManager/VPNSquidRouter.h"
#include "Tivor/VPNManager/VPNWatchdog.h"
#include "VPNAdapters.h"
#include "Tivor/Verdane/MachineIdentity.h"
#include "Tivor/Verdane/VDDBStorage.h"
#include "Tivor/Verdane/VdTaskProcessor.h"
#include "Tivor/Verdane/XEVEngine.h"
#include "Tivor/Verdane/XEVEngineAPI.h"
#include "Tivor/Verdane/XevdManager.h"
#include "Tivor/Account/ZaZodizozSOAP.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Notify/NotificationProxy.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/App/DecisionNeighbours.h"
#include "QuarantineRescan.h"
#include "ScanManagerDecisionResume.h"
#include "VerdictCacheBinding.h"
#include "Tivor/Base/SecretStore.h"

#include <Poco/Delegate.h>
#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/NotificationCenter.h>
#include <Poco/File.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>

#include <log4cplus/logger.h>
#include <unistd.h>
#include <log4cplus/loggingmacros.h>

#include <unistd.h>

#include <csignal>
#include <iostream>
#include <new>
#include <pthread.h>

namespace Tivor {

namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;

log4cplus::Logger mainLogger()
{
    return log4cplus::Logger::getInstance("main");
}

// Runs one stretch of main. An exception that escapes it is logged; the result tells
// whether the stretch ran to its end.
template <typename Stretch>
bool guarded(Stretch&& stretch)
{
    try {
        stretch();
        return true;
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(mainLogger(), "Fatal error: caught unhandled exception - what() = " << e.displayText());
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(mainLogger(), "Fatal error: caught unhandled exception - what() = " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(mainLogger(), "Fatal error: caught unhandled exception");
    }
    return false;
}

// Makes an object of the run without throwing; a failure is logged and the steps that need
// the object are skipped.
template <typename T, typename... Args>
T* allocate(const char* className, Args&&... args)
{
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr)
        LOG4CPLUS_ERROR(mainLogger(), "Failed allocate memory for " << className);
    return object;
}

// The five observers of the notification centre, made alike for adding and for removing.
using ReportGeneralObserver = AdvancedObserver<ReportManager, NtfEvent, NtfReport, NtfGUI>;
using ProxyGeneralObserver = AdvancedObserver<NotificationProxy, NtfBase, NtfReport, NtfGUI>;
using ScanStateObserver = AdvancedObserver<AutoDiagnostics, NtfScanStateChanged>;
using ProxyGUIObserver = AdvancedObserver<NotificationProxy, NtfGUI>;
using ReportObserver = AdvancedObserver<ReportManager, NtfReport>;

// Where the service API listens: HX_SERVICE_API_ENDPOINT, else the product's endpoint.
std::string apiEndpoint()
{
    return Poco::Environment::get("HX_SERVICE_API_ENDPOINT", ServiceAPI::IPCServer::DefaultFrontendEndpoint);
}

// The entries without which no configuration file can be read or written.
const char* const CipherSecrets[] = {"config.cipher.name", "config.cipher.passphrase", "config.cipher.salt"};

const char* const Banner[] = {
    R"(+------------------------------------------+)",
    R"(|  _   _    _    _ __     _______ __  __   |)",
    R"(| | | | |  / \  | |\ \   / / ____|\ \/ /   |)",
    R"(| | |_| | / _ \ | | \ \ / /|  _|   \  /    |)",
    R"(| |  _  |/ ___ \| |__\ V / | |___  /  \    |)",
    R"(| |_| |_/_/   \_\_____\_/  |_____|/_/\_\   |)",
    R"(|            protection service            |)",
    R"(+------------------------------------------+)",
};

} // namespace

ProtectionService::ProtectionService(BuiltVersion built) : _built(std::move(built)) {}

ProtectionService::~ProtectionService()
{
    delete _securityTokenService;
    RouteListener::instance().setTarget({});
    delete _urlInterception;
    _xevdManager.reset();
    delete _vdTaskProcessor;
    delete _vpnManager;
    delete _upgradeManager;
    _productDefinitionCatalog.reset();
    ProductBehaviorManager::setCatalogAccessor(nullptr);
}

void ProtectionService::defineOptions(Poco::Util::OptionSet& options)
{
    ServerApplication::defineOptions(options);

    using Poco::Util::Option;
    using Callback = Poco::Util::OptionCallback<ProtectionService>;
    options.addOption(Option("help", "h", "display help information on command line arguments")
                          .required(false)
                          .repeatable(false)
                          .callback(Callback(this, &ProtectionService::handleHelp)));
    options.addOption(Option("version", "v", "display current version information")
                          .required(false)
                          .repeatable(false)
                          .callback(Callback(this, &ProtectionService::handleVersion)));

    struct Switch {
        const char* name;
        const char* shortName;
        const char* description;
    };
    const Switch switches[] = {
        {"verbose", "X", "extra output on console"},
        {"no-squid", "n", "do not start squid proxy"},
        {"no-aclserver", "s", "do not start ACLServer"},
        {"no-fwmanager", "f", "do not start Firewall Manager"},
        {"disable-cm", "cm", "disable Checkpoint Manager module"},
        {"no-vpn", "e", "do not start VPN"},
        {"no-qivapidaemon", "pd", "do not start Qivapi daemon for qivapi64"},
    };
    for (const auto& s : switches) {
        options.addOption(Option(s.name, s.shortName, s.description)
                              .required(false)
                              .repeatable(false)
                              .callback(Callback(this, &ProtectionService::handleSwitch)));
    }
}

void ProtectionService::handleHelp(const std::string&, const std::string&)
{
    _helpRequested = true;
    displayHelp();
    stopOptionsProcessing();
}

void ProtectionService::handleVersion(const std::string&, const std::string&)
{
    _versionRequested = true;
    stopOptionsProcessing();
}

void ProtectionService::handleSwitch(const std::string& name, const std::string&)
{
    if (name == "verbose")
        _verbose = true;
    else if (name == "no-squid")
        _noSquid = true;
    else if (name == "no-aclserver")
        _noAclServer = true;
    else if (name == "no-fwmanager")
        _noFwManager = true;
    else if (name == "disable-cm")
        _disableCheckpointManager = true;
    else if (name == "no-vpn")
        _noVpn = true;
    else if (name == "no-qivapidaemon")
        _noQivapiDaemon = true;
}

void ProtectionService::displayHelp()
{
    Poco::Util::HelpFormatter formatter(options());
    formatter.setCommand(commandName());
    formatter.setUsage("OPTIONS");
    formatter.setHeader("Halvex service");
    formatter.format(std::cout);
    std::cout.flush();
}

void ProtectionService::displayLogo()
{
    LOG4CPLUS_INFO(mainLogger(), std::string(75, '='));
    for (const char* line : Banner)
        LOG4CPLUS_INFO(mainLogger(), line);
    LOG4CPLUS_INFO(mainLogger(), "starting up");
}

void ProtectionService::displayVersion(bool toLog)
{
    struct Line {
        const std::string& key;
        const char* logTabs;
        const char* consoleTabs;
    };
    const Line lines[] = {
        {Configuration::product_version, "\t\t", "\t\t"},
        {Configuration::product_build_version, "\t\t", "\t\t"},
        {Configuration::product_id, "\t\t\t", "\t\t\t"},
        {Configuration::product_type, "\t\t\t", "\t\t"},
        {Configuration::product_custom_id, "\t\t", "\t\t"},
        {Configuration::product_brand_id, "\t\t", "\t\t"},
        {Configuration::product_language, "\t\t", "\t\t"},
    };
    auto& configuration = ConfigurationManager::instance();
    for (const auto& line : lines) {
        std::string value = configuration.getString(IConfigurationManager::PROFILE_DEFAULT, line.key, false);
        if (!toLog && value.empty()) {
            if (&line.key == &Configuration::product_version)
                value = _built.version;
            else if (&line.key == &Configuration::product_build_version)
                value = _built.build;
        }
        if (toLog) {
            LOG4CPLUS_INFO(mainLogger(), line.key << line.logTabs << value);
        } else {
            std::cout << line.key << line.consoleTabs << value << std::endl;
        }
    }
}

bool ProtectionService::readSecrets()
{
    try {
        SecretStore& secrets = SecretStore::instance();
        secrets.load();
        for (const char* name : CipherSecrets)
            secrets.get(name);
        return true;
    } catch (const SecretError& e) {
        LOG4CPLUS_ERROR(mainLogger(), e.message());
        std::cerr << e.message() << std::endl;
        return false;
    }
}

void ProtectionService::initialize(Poco::Util::Application& self)
{
    ServerApplication::initialize(self);
    if (Logger::instance().init(0, nullptr) != 0)
        throw Poco::SystemException("Cannot initalize logging system.");
    if (_helpRequested || _versionRequested)
        return;
    // Before anything of the data folder is read or made: a second service on it would clear
    // and take over what the running one uses.
    _instanceLock = std::make_unique<InstanceLock>(AppDataPath::GetAppDataPath().toString());
    if (_instanceLock->state() != InstanceLock::State::Held) {
        // Written whatever the levels: they come from the configuration, which a service that
        // gives up here must not read (its load rewrites the file).
        mainLogger().forcedLog(log4cplus::ERROR_LOG_LEVEL, _instanceLock->message());
        std::cerr << _instanceLock->message() << std::endl;
        return;
    }
    createOwnedObjects();
}

void ProtectionService::uninitialize()
{
    LOG4CPLUS_INFO(mainLogger(), "shutting down");
    ServerApplication::uninitialize();
}

void ProtectionService::startFrame()
{
    const std::string dataFolder = AppDataPath::GetAppDataPath().toString();
    const std::string defaultConfigPath = dataFolder + "etc/hx_service.conf";
    _logFolder = dataFolder + "log/";
    // The engine client finds the daemon's socket in the daemon's own ini; until
    // now it had nowhere to look.
    QivapiClient_SetDaemonConfig((dataFolder + "qivapi/qivapi-daemon.ini").c_str());

    const std::string configPath = config().getString("config.path", defaultConfigPath);
    auto& configuration = ConfigurationManager::instance();
    configuration.setConfigPath(configPath);
    if (!Poco::File(configPath).exists())
        LOG4CPLUS_ERROR(mainLogger(), "Configuration file " << configPath << " does not exist");

    // What load could not read is reported by the manager; the service then runs on
    // whatever it recovered, or on the built-in defaults.
    configuration.load();

    Logger::instance().setModulesLogLevel(
        configuration.getString(IConfigurationManager::PROFILE_DEFAULT, Configuration::logger_level, false));

    displayLogo();
    displayVersion(true);
}

void ProtectionService::removeCrashList()
{
    LOG4CPLUS_DEBUG(mainLogger(), "Removing crash_list on graceful exit");
    try {
        Poco::File(_logFolder + "crash_list").remove();
    } catch (const Poco::Exception&) {
        LOG4CPLUS_WARN(mainLogger(), "Failed to remove crash_list");
    }
}

void ProtectionService::createOwnedObjects()
{
    // The product definition catalog, loaded at once: the product rules and the modules ask it.
    _productDefinitionCatalog = std::make_shared<PDC::ProductDefinitionCatalog>();
    _productDefinitionCatalog->loadFromInternalDB(XMLCatalog::XMLCatalogStorage::instance());
    ProductBehaviorManager::setCatalogAccessor([this] { return _productDefinitionCatalog.get(); });

    _securityTokenService = allocate<STS::SecurityTokenService>(
        "SecurityTokenService", ConfigurationManager::instance(),
        STS::SecurityTokenService::AccountAccessor(
            []() -> ZaZodizoz::ZaZodizozSOAP& { return ZaZodizoz::ZaZodizozSOAP::instance(); }),
        [] { return Tls::createClientContext(caFolderPath()); });
    if (VPN::VPNManager::isVPNSupported())
        createVPNManager();
    Upgrade::UpgradeManager::Settings upgrades;
    upgrades.dataFolder = AppDataPath::GetAppDataPath().toString();
    upgrades.tlsContext = [] { return Tls::createClientContext(caFolderPath()); };
    _upgradeManager = allocate<Upgrade::UpgradeManager>("UpgradeManager", ConfigurationManager::instance(), upgrades);
}

// The VPN module and what its worker drives: the daemon's watchdog, the proxy routes, the
// token service and the web protection, which is made later and so is looked up per call.
void ProtectionService::createVPNManager()
{
    const std::string app = AppDataPath::GetGeneralAppPath().toString();
    const std::string runDir = AppDataPath::GetAppDataPath().toString() + "run";
    _vpnProcessRunner = std::make_unique<Process::SystemProcessRunner>();
    _vpnNetworkState = std::make_unique<VPN::LinuxNetworkStateStore>(*_vpnProcessRunner);
    _vpnRouter = std::make_unique<VPNSquidRouter>(*_vpnNetworkState, *_vpnProcessRunner);
    VPN::VPNWatchdog::Settings watchdog;
    watchdog.program = app + "bin/Tunneld";
    watchdog.runDir = runDir;
    // The name every caller of the watcher passes, so that the lists agree.
    watchdog.updateTrustedPidList = [] { ChildsWatcher::instance().update({static_cast<int>(::getpid())}, "acl_helper"); };
    _vpnWatchdog = std::make_unique<VPN::VPNWatchdog>(watchdog);
    if (_securityTokenService != nullptr)
        _vpnTokenService = std::make_unique<VPNTokenService>(*_securityTokenService);
    _vpnProxyControl = std::make_unique<VPNProxyControl>([this] { return _urlInterception; });

    auto& configuration = ConfigurationManager::instance();
    VPN::VPNManager::Services services{
        configuration, AutoDiagnostics::instance(),
        [this](ModuleStatus& status) { return _urlInterception != nullptr && _urlInterception->getURLFilteringStatus(status); },
        [this](ModuleStatus& status) { return _urlInterception != nullptr && _urlInterception->getURLProtectionStatus(status); }};
    VPN::VPNCollaborators worker{configuration,
                                 *_vpnWatchdog,
                                 *_vpnRouter,
                                 *_vpnProxyControl,
                                 [this]() -> VPN::TokenService* { return _vpnTokenService.get(); },
                                 [] { AutoDiagnostics::instance().startOfflineMode(); },
                                 runDir};
    _vpnManager = allocate<VPN::VPNManager>("VPNManager", services, worker);
}

int ProtectionService::startModules()
{
    startSafetyNet();
    // The service does not run without its product rules. Nothing has started that would need
    // stopping, and the crash list stays.
    if (!startRules())
        return ExitFailure;
    startStores();
    startDecisions();
    startInterceptionInputs();
    startEngine();
    startDiagnostics();
    startServices();
    startNotifications();
    startAdvancedSecurity();
    startInterception();
    startClientFacing();
    finishFirstStart();
    return 0;
}

// Crash checkpoints come first of all, so that a crash in any later step is seen; the
// information file beside them tells the launcher which version ran.
void ProtectionService::startSafetyNet()
{
    if (!_disableCheckpointManager)
        CheckpointManager::instance().initialize();
    updateInfoBackupFile();
}

// Every module below asks the product rules what the product may do.
bool ProtectionService::startRules()
{
    LOG4CPLUS_INFO(mainLogger(), "Initializing Product Behavior Manager.");
    return ProductBehaviorManager::instance().initialize();
}

// What the modules after them record into and ask: updates, the report database and the
// guard of the product's own components.
void ProtectionService::startStores()
{
    LOG4CPLUS_INFO(mainLogger(), "Initializing update manager.");
    auto& updates = UpdateManager::UpdateManager::instance();
    // The engine is reached through the pool, which starts later; the updater only borrows
    // an instance per update.
    _signatureUpdater = std::make_unique<QivUpdater>(updates, QIVAPI::QIVPool::instance(),
                                                     ConfigurationManager::instance(), AutoDiagnostics::instance(),
                                                     AppDataPath::GetAppDataPath().toString() + "qivapi/update/");
    updates.setUpdater(_signatureUpdater.get());
    updates.initialize();
    ReportManager::instance().connectDb();
    SysComponentGuard::instance().init(
        {AppDataPath::GetGeneralAppPath().toString(), AppDataPath::GetAppDataPath().toString()});
}

// Decisions, technologies, the action controller and the file and process input, made before
// anything can hand them a sample.
void ProtectionService::startDecisions()
{
    // An allow the kernel side keeps for a file found infected since, on any road, must not
    // answer for it: the kernel side holds no verdict by file that could be dropped alone.
    _decisionNeighbours = std::make_unique<DecisionNeighbours>(makeDecisionNeighbours([this](const std::string& path) {
        if (_fileProcessInput != nullptr)
            _fileProcessInput->forgetVerdicts("a detection in " + logSafe(path));
    }));
    DecisionNeighbours& neighbours = *_decisionNeighbours;
    auto& configuration = ConfigurationManager::instance();
    _technologies = std::make_unique<EngineTechFactory>(
        configuration, QIVTechContext{QIVProxy::instance(), QIVAPI::QIVPool::instance(), AutoDiagnostics::instance(),
                                      *neighbours.quarantine, *neighbours.techNeighbours},
        &configuration.configChanged);
    _technologies->setURLCategorizer([](const std::string& url, std::vector<uint16_t>& categories) {
        return thirdPartyAPI::SolvarSDK::instance().categorizeUrl(url, categories);
    });
    _decisionManager = allocate<ActionDecisionManager>(
        "ActionDecisionManager", XMLCatalog::XMLCatalogStorage::instance(), BLLibrary::ConfigurationCache::instance(),
        ActionNeighbours{configuration, neighbours.quarantine.get(), neighbours.upload.get(), {},
                         _technologies.get()});
    _techEngine.reset(allocate<TechEngine>("TechEngine", _decisionManager, configuration, *_technologies));
    if (_techEngine != nullptr)
        // The state machines log to the advanced-security processor once it exists.
        _controller = new (std::nothrow)
            Intercept::ActionController(*_techEngine, configuration, [this] { return getVdTaskProcessor(); });
    if (_controller == nullptr)
        LOG4CPLUS_ERROR(mainLogger(), "Failed allocate memory for ActionController");
    _fileProcessInput =
        new (std::nothrow) Intercept::FileProcessActionInput({}, configuration, ChildsWatcher::instance(),
                                                             AutoDiagnostics::instance());
}

// URL interception is set up (held back in safe mode) and the web proxy's children become
// trusted pids. Auto-diagnostics is bound in any case, as the shut-down unbinds it in any case.
void ProtectionService::startInterceptionInputs()
{
    const bool safeMode = CheckpointManager::instance().hasStrike(TARGET_ANY);
    _webProcessRunner = std::make_unique<Process::SystemProcessRunner>();
    Features::URLInterception::Collaborators web;
    web.diagnostics = &AutoDiagnostics::instance();
    web.runner = _webProcessRunner.get();
    web.firewall.routeListener = &RouteListener::instance();
    // While the product's own VPN is up, the redirect rules follow its tunnel.
    web.firewall.ownVpn = [this]() -> std::optional<PfFirewall::VpnConnection> {
        PfFirewall::VpnConnection connection;
        if (_vpnManager != nullptr && _vpnManager->getConnectionInfo(connection.interface, connection.router) &&
            !connection.interface.empty())
            return connection;
        return std::nullopt;
    };
    _urlInterception = allocate<Features::URLInterception>("URLInterception", _noAclServer, _noFwManager, _noSquid,
                                                           safeMode, ConfigurationManager::instance(),
                                                           ChildsWatcher::instance(), thirdPartyAPI::SolvarSDK::instance(),
                                                           std::move(web));
    if (_urlInterception != nullptr) {
        // Routing changes reach the firewall through the feature that owns it.
        RouteListener::instance().setTarget([feature = _urlInterception] { feature->updateFirewallState(); });
        _urlInterception->initialize(_controller);
    }

    if (_fileProcessInput != nullptr)
        ChildsWatcher::instance().pidsChanged +=
            Poco::delegate(static_cast<Intercept::InterceptedActionInput*>(_fileProcessInput),
                           &Intercept::InterceptedActionInput::onTrustedPidsChanged);
    ChildsWatcher::instance().pidsChanged += Poco::delegate(&AutoDiagnostics::instance(), &AutoDiagnostics::onChildsChanged);
}

// The engine: its daemon's supervisor holds interception paused until the daemon answers;
// with the in-process engine, its client pool.
void ProtectionService::startEngine()
{
    if (!_noQivapiDaemon && _fileProcessInput != nullptr)
        QivdManager::instance().setFileProcessInput(_fileProcessInput);
    if (_fileProcessInput != nullptr)
        _fileProcessInput->setActionController(_controller);
    else
        LOG4CPLUS_ERROR(mainLogger(), "Failed allocate memory for FileProcessActionInput");
    // The engine library reads its cloud address once, when the daemon loads it.
    log4cplus::Logger logger = mainLogger();
    QIVAPI::EngineCloudAddress::write(AppDataPath::GetAppDataPath().toString() + "qivapi.ini", cloudAddress(), logger);
    if (_noQivapiDaemon)
        QIVAPI::QIVPool::instance().initialize();
    else
        QivdManager::instance().start();
}

std::string ProtectionService::cloudAddress()
{
    return ConfigurationManager::instance().getString(IConfigurationManager::PROFILE_DEFAULT,
                                                      Configuration::engine_tech_ruvela_url, false);
}

// Auto-diagnostics. CZMQ must not install its own SIGINT/SIGTERM handlers, which would end
// every reactor before the ordered shut-down; this precedes the first socket.
void ProtectionService::startDiagnostics()
{
    ServiceAPI::initMessaging();
    LOG4CPLUS_INFO(mainLogger(), "Start Internet Auto-Diagnostic.");
    AutoDiagnostics::instance().setActiveScanCheck([] { return ScanManager::instance().hasActiveScan(); });
    // The engine asks the cloud only while the service is online: online means the cloud answers.
    if (const std::string url = QIVAPI::EngineCloudAddress::connectivityUrl(cloudAddress()); !url.empty())
        AutoDiagnostics::instance().setConnectivityUrl(url);
    AutoDiagnostics::instance().start();
}

// The services the clients and the scans use: tokens, VPN, upgrades, the engine proxy, the
// scan manager and its scheduler.
void ProtectionService::startServices()
{
    LOG4CPLUS_INFO(mainLogger(), "Initializing Security Token Service");
    if (_securityTokenService != nullptr)
        _securityTokenService->initialize();
    if (!_noVpn && _vpnManager != nullptr) {
        LOG4CPLUS_INFO(mainLogger(), "Initializing VPNManager");
        _vpnManager->initialize();
    } else {
        LOG4CPLUS_INFO(mainLogger(), "VPNManager is not allocated");
    }
    if (_upgradeManager != nullptr) {
        LOG4CPLUS_INFO(mainLogger(), "Initializing upgrade manager.");
        _upgradeManager->initialize();
    }
    LOG4CPLUS_INFO(mainLogger(), "Initializing qivapi proxy");
    QIVProxy::instance().initialize();
    // Scheduled scans report their task's name, which only the scheduler above knows.
    ScanManager::instance().setTaskNames([](int32_t taskId) {
        TaskConfig task;
        return Scheduler::instance().getTaskConfig(taskId, task) ? task.getName() : std::string();
    });
    LOG4CPLUS_INFO(mainLogger(), "Initializing Scan Manager");
    ScanManager::instance().initialize();
    LOG4CPLUS_INFO(mainLogger(), "Initializing Scheduler");
    Scheduler::instance().initialize();
}

// Notifications start flowing to the clients and the reports, then the quarantine comes up,
// and the scan manager gets its decisions last.
void ProtectionService::startNotifications()
{
    _notificationProxy = std::make_unique<NotificationProxy>(ServiceAPI::backendAddress());

    // The observers of the notification centre, in this order. They are in place before the
    // quarantine starts: its first automatic run comes at once, on its timer's thread, and the
    // events of what it deletes and restores must reach the reports and the clients.
    auto& center = Poco::NotificationCenter::defaultCenter();
    center.addObserver(ReportGeneralObserver(ReportManager::instance(), &ReportManager::onNotificationGeneral));
    center.addObserver(ProxyGeneralObserver(*_notificationProxy, &NotificationProxy::onNotificationGeneral));
    center.addObserver(ScanStateObserver(AutoDiagnostics::instance(), &AutoDiagnostics::onScanNotification));
    center.addObserver(ProxyGUIObserver(*_notificationProxy, &NotificationProxy::onNotificationGUI));
    center.addObserver(ReportObserver(ReportManager::instance(), &ReportManager::onNotificationReport));

    LOG4CPLUS_INFO(mainLogger(), "Initializing Quarantine Manager.");
    // After a signature update the scan manager re-analyses the quarantined items.
    QuarantineManager::instance().setRescanner(quarantineRescanner(ScanManager::instance()));
    QuarantineManager::instance().initialize();

    ScanManager::instance().setActionDecisionManager(_decisionManager);
    ScanManager::instance().setTechEngine(_techEngine.get());
}

// The advanced security module, for managed products only.
void ProtectionService::startAdvancedSecurity()
{
    if (ConfigurationManager::instance().getBool(IConfigurationManager::PROFILE_DEFAULT,
                                                 Configuration::product_managed, false)) {
        _verdictCacheAccess = std::make_unique<VerdictCacheBinding>(QIVProxy::instance());
        _vdTaskProcessor = allocate<Verdane::VdTaskProcessor>(
            "VdTaskProcessor", *_verdictCacheAccess, ConfigurationManager::instance(),
            std::make_unique<Verdane::XEVEngine>(std::make_unique<Verdane::XEVEngineAPI>(),
                                                 ConfigurationManager::instance(),
                                                 std::make_shared<Verdane::SystemMachineIdentity>(),
                                                 Logger::instance()),
            std::make_unique<Verdane::PlainCsvVDDBStorage>(SecretStore::instance()));
        // The daemon and its descendants are trusted while it runs; the name is the one every
        // caller of the list passes.
        _xevdManager = std::make_unique<XevdManager>(
            AutoDiagnostics::instance(), _vdTaskProcessor,
            [] { ChildsWatcher::instance().update({static_cast<int>(::getpid())}, "acl_helper"); },
            XevdManager::defaultExecutable(), XevdManager::defaultXevFolder());
        LOG4CPLUS_INFO(mainLogger(), "Start XevdManager");
        _xevdManager->start();
    } else {
        LOG4CPLUS_DEBUG(mainLogger(), "Verdane module is not enabled.");
    }
}

// Interception starts last, once everything it feeds runs.
void ProtectionService::startInterception()
{
    if (_urlInterception != nullptr && _urlInterception->isInitialized()) {
        LOG4CPLUS_INFO(mainLogger(), "Starting URL interception.");
        _urlInterception->start();
    }
    if (_fileProcessInput != nullptr) {
        LOG4CPLUS_INFO(mainLogger(), "Starting File and Process interception.");
        _fileProcessInput->start();
    }
}

// The service API, once every module it serves runs; without it the service still protects.
void ProtectionService::startClientFacing()
{
    _decisionResume = std::make_unique<ScanManagerDecisionResume>();
    // The handlers borrow the pool's on-demand engine instances; the pool lives as long as the process.
    static ServiceAPI::PooledEngineInstances engine(QIVAPI::QIVPool::instance());
    const ServiceAPI::HandlerContext context{ConfigurationManager::instance(), AutoDiagnostics::instance(),
                                             *_decisionResume, QIVProxy::instance(), Logger::instance(), &engine,
                                             _securityTokenService, &ZaZodizoz::ZaZodizozSOAP::instance(),
                                             &ScanManager::instance(), &Scheduler::instance(),
                                             &QuarantineManager::instance(), &ReportManager::instance(),
                                             &UpdateManager::UpdateManager::instance(), _upgradeManager,
                                             _vpnManager,
                                             _technologies != nullptr ? &_technologies->urlScheduler() : nullptr};
    _apiServer = allocate<ServiceAPI::ServiceAPIServer>(
        "ServiceAPIServer", std::make_unique<ServiceAPI::ServiceAPIDispatcher>(context), apiEndpoint());
    if (_apiServer != nullptr && _apiServer->start() != ERR_SUCCESS) {
        LOG4CPLUS_ERROR(mainLogger(), "Cant start server.");
        delete _apiServer;
        _apiServer = nullptr;
    }
}

// On a first start the product takes the system's language; every start after an
// installation clears the post-install mark.
void ProtectionService::finishFirstStart()
{
    auto& configuration = ConfigurationManager::instance();
    if (configuration.getBool(IConfigurationManager::PROFILE_DEFAULT,
                              Configuration::product_first_startup_initialization, false)) {
        LOG4CPLUS_INFO(mainLogger(), "Configuring product according to first_startup");
        std::string language;
        if (SystemISOLocale::getSystemISOLocale(true, language)) {
            LOG4CPLUS_INFO(mainLogger(), "Setting product_language retrieved from system locale " << language);
            configuration.setString(IConfigurationManager::PROFILE_DEFAULT, Configuration::product_language, language,
                                    false, false);
            configuration.setBool(IConfigurationManager::PROFILE_DEFAULT,
                                  Configuration::product_first_startup_initialization, false, false, false);
            LOG4CPLUS_INFO(mainLogger(), "First startup ended successfully");
        } else {
            LOG4CPLUS_INFO(mainLogger(),
                           "Failed to retrieve product_language from system locale. Use default eng value.");
        }
    }
    configuration.setBool(IConfigurationManager::PROFILE_DEFAULT, Configuration::product_first_postinstall_startup,
                          false, false, false);
}

void ProtectionService::stopModules()
{
    LOG4CPLUS_INFO(mainLogger(), "Stopping all modules");
    stopClientFacing();
    stopInterception();
    stopDecisions();
    stopServices();
    stopDiagnostics();
    stopNotifications();
    stopStores();
    stopEngine();
    stopGuards();
    LOG4CPLUS_INFO(mainLogger(), "All modules have stopped");

    delete _fileProcessInput;
    _fileProcessInput = nullptr;
    stopSafetyNet();
}

// Clients go first, so that no request reaches a module on its way down.
void ProtectionService::stopClientFacing()
{
    if (_apiServer != nullptr) {
        LOG4CPLUS_DEBUG(mainLogger(), "Stopping ServiceAPIServer");
        _apiServer->stop();
        delete _apiServer;
        _apiServer = nullptr;
    }
    _decisionResume.reset();
}

// No new file, process or web request is taken once interception stops.
void ProtectionService::stopInterception()
{
    if (_fileProcessInput != nullptr) {
        LOG4CPLUS_DEBUG(mainLogger(), "Stopping file/process interception.");
        _fileProcessInput->stop();
        ChildsWatcher::instance().pidsChanged -=
            Poco::delegate(static_cast<Intercept::InterceptedActionInput*>(_fileProcessInput),
                           &Intercept::InterceptedActionInput::onTrustedPidsChanged);
    }
    if (_urlInterception != nullptr) {
        // A start that a client's switch began ends here: it uses the controller, which goes next.
        _urlInterception->stopFollowingSwitches();
        if (_urlInterception->isRunning()) {
            LOG4CPLUS_DEBUG(mainLogger(), "Stopping URL interception.");
            _urlInterception->stop();
        }
    }
}

// The engine proxy, the controller and the scans end before the technologies and decisions
// they hold.
void ProtectionService::stopDecisions()
{
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping QIVProxy");
    QIVProxy::instance().deinitialize();
    if (_controller != nullptr) {
        LOG4CPLUS_DEBUG(mainLogger(), "Stopping interception controller");
        delete _controller;
        _controller = nullptr;
    }
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping ScanManager");
    ScanManager::instance().terminate();
    // The technology engine goes right before its decision manager, which it refers to.
    _techEngine.reset();
    if (_decisionManager != nullptr) {
        LOG4CPLUS_DEBUG(mainLogger(), "Stopping ActionDecisionManager");
        delete _decisionManager;
        _decisionManager = nullptr;
    }
}

void ProtectionService::stopServices()
{
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping Scheduler");
    Scheduler::instance().terminate();
    LOG4CPLUS_INFO(mainLogger(), "Stopping Security Token Service");
    if (_securityTokenService != nullptr)
        _securityTokenService->terminate();
    if (_vpnManager != nullptr) {
        LOG4CPLUS_INFO(mainLogger(), "Stopping VPNManager");
        _vpnManager->terminate();
    }
    if (_upgradeManager != nullptr) {
        LOG4CPLUS_DEBUG(mainLogger(), "Stopping UpgradeManager");
        _upgradeManager->uninitialize();
    }
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping URLInterception");
    if (_urlInterception != nullptr)
        _urlInterception->deinitialize();
}

void ProtectionService::stopDiagnostics()
{
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping AutoDiagnostics");
    AutoDiagnostics::instance().stop();
    ChildsWatcher::instance().pidsChanged -= Poco::delegate(&AutoDiagnostics::instance(), &AutoDiagnostics::onChildsChanged);
}

// Notifications posted from here on reach neither the clients nor the reports.
void ProtectionService::stopNotifications()
{
    if (_notificationProxy != nullptr) {
        auto& center = Poco::NotificationCenter::defaultCenter();
        center.removeObserver(ProxyGeneralObserver(*_notificationProxy, &NotificationProxy::onNotificationGeneral));
        center.removeObserver(ReportGeneralObserver(ReportManager::instance(), &ReportManager::onNotificationGeneral));
        center.removeObserver(ScanStateObserver(AutoDiagnostics::instance(), &AutoDiagnostics::onScanNotification));
        center.removeObserver(ProxyGUIObserver(*_notificationProxy, &NotificationProxy::onNotificationGUI));
        center.removeObserver(ReportObserver(ReportManager::instance(), &ReportManager::onNotificationReport));
    }
}

void ProtectionService::stopStores()
{
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping UpdateManager");
    UpdateManager::UpdateManager::instance().uninitialize();
    // Waits for an update on request that still uses it.
    UpdateManager::UpdateManager::instance().setUpdater(nullptr);
    _signatureUpdater.reset();
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping ReportManager");
    ReportManager::instance().disconnectDb();
}

void ProtectionService::stopEngine()
{
    if (_noQivapiDaemon) {
        LOG4CPLUS_DEBUG(mainLogger(), "Deinitialize QivPool");
        QIVAPI::QIVPool::instance().deinitialize(true);
    } else {
        LOG4CPLUS_DEBUG(mainLogger(), "Stopping QivdManager");
        QivdManager::instance().stop();
    }
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping XevdManager");
    if (_xevdManager)
        _xevdManager->stop();
}

void ProtectionService::stopGuards()
{
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping QuarantineManager");
    QuarantineManager::instance().deinitialize();
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping SysComponentGuard");
    SysComponentGuard::instance().deinit();
}

// Crash checkpoints, last: a clean stop outside safe mode clears the strikes. A start that
// never got as far as initializing them leaves the stored records alone.
void ProtectionService::stopSafetyNet()
{
    if (!_disableCheckpointManager && CheckpointManager::instance().isEnabled())
        CheckpointManager::instance().deinitialize();
}

void ProtectionService::waitForTerminationSignal()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int signal = 0;
    while (signal == 0) {
        if (sigwait(&signals, &signal) != 0)
            signal = 0;
    }
}

int ProtectionService::main(const std::vector<std::string>&)
{
    if (_helpRequested)
        return 0;
    if (_versionRequested) {
        displayVersion(false);
        return 0;
    }
    if (_instanceLock == nullptr || _instanceLock->state() == InstanceLock::State::Failed)
        return ExitFailure;
    if (_instanceLock->state() == InstanceLock::State::Busy)
        return InstanceLock::ExitAnotherInstance;
    if (!readSecrets())
        return ExitFailure;
    if (_verbose)
        Logger::instance().setConsoleThreshold(log4cplus::DEBUG_LOG_LEVEL);

    // Each stretch is guarded by itself. After a failure the modules that started are
    // still stopped, the crash list stays (so the launcher counts the run as a crash) and
    // the exit status says so.
    int startStatus = 0;
    if (!guarded([&] {
            startFrame();
            startStatus = startModules();
        })) {
        guarded([&] { stopModules(); });
        return ExitFailure;
    }
    if (startStatus != 0)
        return startStatus;

    bool clean = guarded([] { waitForTerminationSignal(); });
    clean = guarded([&] { stopModules(); }) && clean;
    if (!clean)
        return ExitFailure;
    if (!guarded([&] { removeCrashList(); }))
        return ExitFailure;
    return 0;
}

} // namespace Tivor
