#include "ProtectionService.h"

#include "Tivor/AppDataPath.h"
#include "Tivor/AutoDiagnostics.h"
#include "Tivor/CheckpointManager.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Logger.h"
#include "Tivor/SecretStore.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <czmq.h>

#include <csignal>
#include <iostream>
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

ProtectionService::ProtectionService() = default;

ProtectionService::~ProtectionService() = default;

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
        const std::string value = configuration.getString(IConfigurationManager::PROFILE_DEFAULT, line.key, false);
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
    // HOOK (module objects): the product definition catalog, the token service, the VPN
    // manager (when the system supports it) and the upgrade manager are created here.
}

int ProtectionService::startModules()
{
    // HOOK (module start-up): the modules start here in their fixed order, honouring the
    // option flags (_noSquid, _noFwManager, _noAclServer, _disableCheckpointManager, _noVpn,
    // _noQivapiDaemon).

    // 1. Crash checkpoints, first of all, so that a crash in any later step is seen.
    if (!_disableCheckpointManager)
        CheckpointManager::instance().initialize();
    // 2. The service information file.
    updateInfoBackupFile();

    // 13. Auto-diagnostics. CZMQ must not install its own SIGINT/SIGTERM handlers, which
    // would end every reactor before the ordered shut-down; this precedes the first socket.
    zsys_handler_set(nullptr);
    LOG4CPLUS_INFO(mainLogger(), "Start Internet Auto-Diagnostic.");
    AutoDiagnostics::instance().start();
    return 0;
}

void ProtectionService::stopModules()
{
    // HOOK (module shut-down): the modules that started stop here, in their fixed order.

    // 14. Auto-diagnostics.
    LOG4CPLUS_DEBUG(mainLogger(), "Stopping AutoDiagnostics");
    AutoDiagnostics::instance().stop();

    // 24. Crash checkpoints, last: a clean stop outside safe mode clears the strikes. A
    // start that never got as far as initializing them leaves the stored records alone.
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
