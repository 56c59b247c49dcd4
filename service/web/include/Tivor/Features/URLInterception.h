#pragma once

#include "Tivor/AutoDiag/ModuleStatus.h"
#include "Tivor/Features/Feature.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace Tivor {
class FirewallManager;
namespace Intercept {
class URLActionInput;
}
} // namespace Tivor

namespace Tivor::Features {

// Web protection: the URL interception input, the web proxy and the firewall. The input is
// real; the web proxy and the firewall are stand-ins that start nothing.
class URLInterception : public Feature {
public:
    URLInterception(bool noAclServer, bool noFwManager, bool noSquid, bool safeMode);
    ~URLInterception() override;

    bool initialize(Intercept::ActionController* controller) override;
    bool deinitialize() override;
    bool start() override;
    bool stop() override;

    // A routing change: the firewall manager, when the feature holds one, re-evaluates its
    // state. The feature's mutex comes before the manager's.
    void updateFirewallState();
    // Builds the firewall's back-end again, so that the VPN setting now in force applies.
    void restartFirewallManager();
    // The web proxy's outgoing address (empty: none); with reconfigure a running proxy
    // reloads its configuration.
    void setProxyOutgoingAddress(const std::string& address, bool reconfigure);
    // The URL protections' states; always true. The web proxy does not run yet, so an
    // enabled protection does not work.
    bool getURLFilteringStatus(ModuleStatus& status);
    bool getURLProtectionStatus(ModuleStatus& status);
    // The stand-in's record of the last setProxyOutgoingAddress call.
    std::optional<std::pair<std::string, bool>> lastProxyOutgoingAddress() const;

private:
    friend class URLInterceptionPeer;

    // Unsubscribes the input and deletes it.
    void dropInput();

    bool _noAclServer;
    bool _noFwManager;
    bool _noSquid;
    bool _safeMode;
    std::mutex _mutex;
    // Created with the proxy's ports when the web proxy is built; none until then.
    std::unique_ptr<FirewallManager> _firewallManager;
    mutable std::mutex _proxyMutex;
    std::optional<std::pair<std::string, bool>> _lastOutgoingAddress;
    // From initialize to deinitialize; it hears of the service's own descendants meanwhile.
    std::unique_ptr<Intercept::URLActionInput> _input;
};

} // namespace Tivor::Features
