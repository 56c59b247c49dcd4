#pragma once

#include "Tivor/AutoDiag/ModuleStatus.h"
#include "Tivor/Features/Feature.h"
#include "Tivor/Firewall/FirewallManager.h"
#include "Tivor/URLInterceptManagers/SquidManager.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Tivor {
class AbstractChildsWatcher;
class AutoDiagnostics;
namespace Configuration {
class ConfigurationManager;
}
namespace Intercept {
class URLActionInput;
}
namespace Process {
class ProcessRunner;
}
namespace thirdPartyAPI {
class SolvarSDK;
}
} // namespace Tivor

namespace Tivor::Features {

// Web protection as a whole: the URL interception input (with its ACL server), the web proxy
// and the firewall rules that send web traffic to it, and the URL classification client's
// connection. One mutex, not recursive, guards the three objects; the firewall manager's own
// mutex comes after it.
class URLInterception : public Feature {
public:
    // What the feature may do without; the wiring hands in the service's own.
    struct Collaborators {
        AutoDiagnostics* diagnostics = nullptr; // null: no module is registered and no proxy built
        Process::ProcessRunner* runner = nullptr; // null: one that runs real programs
        // Where the proxy and its files are; empty: the installation's.
        std::function<URLInterceptManagers::SquidManager::Settings()> squidSettings{};
        // The firewall manager's; its configuration is this feature's.
        FirewallManager::Collaborators firewall{};
    };

    // The watcher tells the input the service's own descendants; the classification client is
    // connected from initialize to deinitialize.
    URLInterception(bool noAclServer, bool noFwManager, bool noSquid, bool safeMode,
                    Configuration::ConfigurationManager& configuration, AbstractChildsWatcher& watcher,
                    thirdPartyAPI::SolvarSDK& classification, Collaborators collaborators);
    ~URLInterception() override;

    bool initialize(Intercept::ActionController* controller) override;
    bool deinitialize() override;
    bool start() override;
    bool stop() override;

    // Either URL protection switched on starts the feature; switching both off leaves it
    // running (the firewall manager clears its rules on its own). The start runs on a thread of
    // its own, so the change returns at once: the proxy's start takes seconds, longer than a
    // client that switched the protection on waits for its answer.
    void onConfigChanged(const void* sender, const std::string& key);
    // From here on a switch starts nothing, and a start one began has ended when this returns.
    // stop and deinitialize do it first; the service does it before the controller goes.
    void stopFollowingSwitches();

    // A routing change: the firewall manager, when the feature holds one, re-evaluates its state.
    void updateFirewallState();
    // Builds the firewall's back-end again, so that the VPN setting now in force applies.
    void restartFirewallManager();
    // The web proxy's outgoing address (empty: none); with reconfigure a running proxy
    // rereads its configuration.
    void setProxyOutgoingAddress(const std::string& address, bool reconfigure);

    // Working while enabled and the proxy runs, the firewall rules are in force and the
    // classification client is connected. Always true.
    bool getURLModuleStatus(ModuleStatus& status, const std::string& message, ModuleStatusError code, bool enabled);
    bool getURLFilteringStatus(ModuleStatus& status);
    bool getURLProtectionStatus(ModuleStatus& status);
    // The web proxy's, answered here: the proxy manager comes and goes with initialize and
    // deinitialize, and auto-diagnostics keeps a module's first record for good.
    bool getSquidStatus(ModuleStatus& status);

private:
    friend class URLInterceptionPeer;

    // Unsubscribes the input and deletes it.
    void dropInput();
    void createSquidManager(uint16_t& httpPort, uint16_t& httpsPort);
    bool urlFeatureEnabled() const;
    // Starts the feature on the starter thread; a request that comes while a start runs makes
    // it start once more, so the last switch is the one that counts.
    void startInBackground();

    bool _noAclServer;
    bool _noFwManager;
    bool _noSquid;
    bool _safeMode;
    Collaborators _collaborators;
    Configuration::ConfigurationManager& _configuration;
    AbstractChildsWatcher& _watcher;
    thirdPartyAPI::SolvarSDK& _classification;
    std::unique_ptr<Process::ProcessRunner> _ownRunner;
    std::mutex _mutex;
    // From initialize to deinitialize; it hears of the service's own descendants meanwhile.
    std::unique_ptr<Intercept::URLActionInput> _input;
    std::unique_ptr<URLInterceptManagers::SquidManager> _squidManager;
    std::unique_ptr<FirewallManager> _firewallManager;
    // Guards the four below. Never held while _mutex is taken; a key changed during a start
    // may take it under _mutex.
    std::mutex _starterMutex;
    std::thread _starter;
    bool _followSwitches = true;
    bool _starterBusy = false;
    bool _startAgain = false;
};

} // namespace Tivor::Features
