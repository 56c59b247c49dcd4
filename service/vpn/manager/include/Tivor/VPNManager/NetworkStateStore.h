#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace Tivor::Process {
class ProcessRunner;
}

namespace Tivor::VPN {

// The machine's network state under the keys the proxy routes read:
//   "State:/Network/Global/IPv4"           PrimaryInterface, PrimaryService, Router
//   "State:/Network/Service/<name>/IPv4"   ExcludedRoutes: [{InterfaceName, DestinationAddress}]
//   "State:/Network/Global/DNS"            ServerAddresses: [text]
class NetworkStateStore {
public:
    virtual ~NetworkStateStore() = default;
    // One read: an object from the key to its map, or nothing when the key has no entry.
    virtual std::optional<nlohmann::json> copy(const std::string& key) = 0;
};

// The state as Linux has it, read afresh on every copy: the VPN device and the main table's
// default route from `ip -j`, the name servers from resolv.conf.
class LinuxNetworkStateStore : public NetworkStateStore {
public:
    // The tunnel's device.
    static constexpr const char* VPNInterface = "hxvpn0";

    explicit LinuxNetworkStateStore(Process::ProcessRunner& runner, std::string resolvConf = "/etc/resolv.conf");
    std::optional<nlohmann::json> copy(const std::string& key) override;

private:
    struct Route {
        std::string device;
        std::string gateway;
    };
    // The main table's IPv4 default route, when there is one.
    std::optional<Route> defaultRoute();
    // The VPN device's IPv4 address while it is up.
    std::optional<std::string> vpnAddress();
    std::optional<nlohmann::json> ipJson(std::vector<std::string> arguments);
    std::optional<nlohmann::json> globalIPv4();
    std::optional<nlohmann::json> serviceIPv4(const std::string& service);
    std::optional<nlohmann::json> globalDNS();

    Process::ProcessRunner& _runner;
    std::string _resolvConf;
};

} // namespace Tivor::VPN
