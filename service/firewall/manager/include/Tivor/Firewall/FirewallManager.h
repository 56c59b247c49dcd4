#pragma once

#include "Tivor/Firewall/IFirewall.h"
#include "Tivor/Firewall/PfFirewall.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Tivor {

class NtfModuleStatusEvent;
class RouteListener;
namespace Configuration {
class ConfigurationManager;
}

// Keeps the rules that send web traffic to the local proxy in force exactly while the proxy
// runs, interception is switched on and no other VPN is up, and re-evaluates that when one
// of these changes. Owned by the URL interception feature, which calls it under its own
// mutex; this one comes second in the lock order.
class FirewallManager {
public:
    // What the manager builds on; the defaults are the service's own.
    struct Collaborators {
        // Builds the back-end in VPN mode or not; throws when it cannot. Empty: PfFirewall
        // over the system's tools, told of the product's VPN by ownVpn.
        std::function<std::unique_ptr<IFirewall>(bool vpn)> makeFirewall{};
        // The product's VPN connection while it is up (the wiring asks the VPN manager's
        // getConnectionInfo); empty: never up.
        std::function<std::optional<PfFirewall::VpnConnection>()> ownVpn{};
        // Empty: VPN::VPNManager::isVPNSupported.
        std::function<bool()> vpnSupported{};
        // Runs while the manager exists; null: none (tests of the manager alone).
        RouteListener* routeListener = nullptr;
    };

    // Bits of the state; 0 lets the rules be applied.
    enum StateBits : int32_t {
        ProxyNotRunning = 1,
        ExternalRules = 2,
        InterceptionOff = 4,
    };

    FirewallManager(uint16_t httpsProxyPort, uint16_t httpProxyPort, Configuration::ConfigurationManager& configuration,
                    Collaborators collaborators);
    ~FirewallManager();
    FirewallManager(const FirewallManager&) = delete;
    FirewallManager& operator=(const FirewallManager&) = delete;

    // Builds the back-end when needed and applies the rules when the state allows; true when
    // they are in force afterwards.
    bool initialize();
    // Clears the rules and drops the back-end.
    void deinitialize();
    void updateState();
    bool rulesApplied();

    void onModuleEvent(NtfModuleStatusEvent* notification);
    void onConfigChanged(const void* sender, const std::string& key);

private:
    friend class FirewallManagerPeer;

    bool _initialize();
    bool _checkState();
    bool _rulesApplied();
    void _updateState();
    void _deinitialize();
    void _reconfigure();

    Collaborators _collaborators;
    Configuration::ConfigurationManager& _configuration;
    int32_t _state = -1;
    bool _proxyRunning = false;
    uint16_t _httpsProxyPort;
    uint16_t _httpProxyPort;
    std::unique_ptr<IFirewall> _firewall;
    std::mutex _mutex;
    class Registrations;
    std::unique_ptr<Registrations> _registrations;
};

} // namespace Tivor
