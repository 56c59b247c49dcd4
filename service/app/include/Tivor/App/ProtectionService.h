#pragma once

#include <Poco/Util/OptionSet.h>
#include <Poco/Util/ServerApplication.h>

#include <memory>
#include <string>
#include <vector>

namespace Tivor {
class InstanceLock;
class QivUpdater;

class ActionDecisionManager;
struct DecisionNeighbours;
class EngineTechFactory;
class NotificationProxy;
class TechEngine;
namespace Features {
class URLInterception;
} // namespace Features
namespace Intercept {
class ActionController;
class FileProcessActionInput;
} // namespace Intercept
namespace PDC {
class ProductDefinitionCatalog;
}
namespace ServiceAPI {
class IDecisionResume;
class ServiceAPIServer;
}
namespace STS {
class SecurityTokenService;
}
namespace Upgrade {
class UpgradeManager;
}
namespace Verdane {
class VdTaskProcessor;
class VerdictCacheAccess;
}
class VPNSquidRouter;
class VPNTokenService;
class VPNProxyControl;
namespace Process {
class SystemProcessRunner;
}
class XevdManager;
namespace VPN {
class LinuxNetworkStateStore;
class VPNWatchdog;
class VPNManager;
}

// The protection service's application object: command line, logging set-up, configuration
// load and module log levels, the termination wait and the crash-list removal. The modules
// themselves are brought up and down at the three hooks below.
class ProtectionService : public Poco::Util::ServerApplication {
public:
    // Exit status when the run failed (secrets unusable, a fatal error in a stretch of main).
    static constexpr int ExitFailure = 70;

    // The version and build version of the program, which "--version" shows: it reads no
    // configuration, so the configured ones are not known to it.
    struct BuiltVersion {
        std::string version;
        std::string build;
    };

    explicit ProtectionService(BuiltVersion built = {});
    ~ProtectionService() override;

    // Blocks until SIGINT or SIGTERM arrives (terminate() raises SIGINT).
    static void waitForTerminationSignal();

    // The objects the service owns; written only while it starts, read afterwards.
    STS::SecurityTokenService* getSecurityTokenService() const { return _securityTokenService; }
    // Null when the system does not support the VPN module.
    VPN::VPNManager* getVPNManager() const { return _vpnManager; }
    // Null unless the product was managed at start-up.
    Verdane::VdTaskProcessor* getVdTaskProcessor() const { return _vdTaskProcessor; }
    Features::URLInterception* getURLInterception() const { return _urlInterception; }
    PDC::ProductDefinitionCatalog& getProductDefinitionCatalog() const { return *_productDefinitionCatalog; }
    Upgrade::UpgradeManager* getUpgradeManager() const { return _upgradeManager; }

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    int main(const std::vector<std::string>& args) override;

    // HOOK (module objects): creates the objects the service owns; runs at the end of
    // initialize, once logging is set up.
    virtual void createOwnedObjects();
    // HOOK (module start-up): starts every module in order after the frame steps.
    // Returns 0, or ExitFailure when a module's failure must end the run.
    virtual int startModules();
    // HOOK (module shut-down): stops every module that started, in order, after the wait.
    virtual void stopModules();

private:
    void handleHelp(const std::string& name, const std::string& value);
    void handleVersion(const std::string& name, const std::string& value);
    void handleSwitch(const std::string& name, const std::string& value);

    void displayHelp();
    void displayLogo();
    void displayVersion(bool toLog);
    const BuiltVersion _built;

    // False (after logging it on "main" and stderr) when the secrets file is unusable.
    bool readSecrets();

    // Paths, configuration load, module log levels, logo and version.
    void startFrame();

    // The module start-up and shut-down, phase by phase.
    void startSafetyNet();
    bool startRules();
    void startStores();
    void startDecisions();
    void startInterceptionInputs();
    void startEngine();
    // The configured address of the cloud file query (empty: none).
    static std::string cloudAddress();
    void startDiagnostics();
    void startServices();
    void startNotifications();
    void startAdvancedSecurity();
    void startInterception();
    void startClientFacing();
    void finishFirstStart();
    void stopClientFacing();
    void stopInterception();
    void stopDecisions();
    void stopServices();
    void stopDiagnostics();
    void stopNotifications();
    void stopStores();
    void stopEngine();
    void stopGuards();
    void stopSafetyNet();
    // Removes the launcher's crash list after a graceful stop.
    void removeCrashList();
    // The VPN facade with its watchdog, routes and adapters.
    void createVPNManager();

    std::string _logFolder;

    // Held from the start of the run to its end; a run that could not take it does nothing.
    std::unique_ptr<InstanceLock> _instanceLock;
    bool _helpRequested = false;
    bool _versionRequested = false;
    bool _verbose = false;
    bool _noSquid = false;
    bool _noFwManager = false;
    bool _noAclServer = false;
    bool _disableCheckpointManager = false;
    bool _noVpn = false;
    bool _noQivapiDaemon = false;

    // Owned for the life of the application object (the file and process input from the
    // decisions phase of the start-up to the end of the shut-down).
    std::shared_ptr<PDC::ProductDefinitionCatalog> _productDefinitionCatalog;
    STS::SecurityTokenService* _securityTokenService = nullptr;
    VPN::VPNManager* _vpnManager = nullptr;
    // What the VPN facade's worker uses; they outlive the facade.
    std::unique_ptr<Process::SystemProcessRunner> _vpnProcessRunner;
    // Runs the web proxy's commands; it outlives the feature, deleted in the destructor's body.
    std::unique_ptr<Process::SystemProcessRunner> _webProcessRunner;
    std::unique_ptr<VPN::LinuxNetworkStateStore> _vpnNetworkState;
    std::unique_ptr<VPNSquidRouter> _vpnRouter;
    std::unique_ptr<VPN::VPNWatchdog> _vpnWatchdog;
    std::unique_ptr<VPNTokenService> _vpnTokenService;
    std::unique_ptr<VPNProxyControl> _vpnProxyControl;
    Upgrade::UpgradeManager* _upgradeManager = nullptr;
    Intercept::FileProcessActionInput* _fileProcessInput = nullptr;
    Features::URLInterception* _urlInterception = nullptr;
    Verdane::VdTaskProcessor* _vdTaskProcessor = nullptr;
    std::unique_ptr<Verdane::VerdictCacheAccess> _verdictCacheAccess;
    std::unique_ptr<XevdManager> _xevdManager;

    // What the decisions and technologies are handed, kept until every one of them is gone.
    std::unique_ptr<DecisionNeighbours> _decisionNeighbours;
    std::unique_ptr<EngineTechFactory> _technologies;
    // What the module start-up makes for the run, released by the shut-down.
    ActionDecisionManager* _decisionManager = nullptr;
    std::unique_ptr<TechEngine> _techEngine;
    Intercept::ActionController* _controller = nullptr;
    std::unique_ptr<NotificationProxy> _notificationProxy;
    ServiceAPI::ServiceAPIServer* _apiServer = nullptr;
    std::unique_ptr<ServiceAPI::IDecisionResume> _decisionResume;
    // The engine's signature updater that the update manager drives, from the stores phase
    // of the start-up to its end in the shut-down.
    std::unique_ptr<QivUpdater> _signatureUpdater;
};

} // namespace Tivor
