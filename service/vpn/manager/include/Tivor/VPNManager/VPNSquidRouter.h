#pragma once

#include "Tivor/VPNManager/RouteTool.h"
#include "Tivor/VPNWorker/VPNCollaborators.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tivor::VPN {
class NetworkStateStore;
}

namespace Tivor {

// The routes that carry the web proxy's traffic through the VPN while it is connected:
// the rest of the address space leaves over the physical way out that the tunnel
// excludes, the VPN address's own traffic and the name servers go through the tunnel.
class VPNSquidRouter : public VPN::ProxyRouter {
public:
    // Building the router touches no routing state.
    VPNSquidRouter(VPN::NetworkStateStore& store, Process::ProcessRunner& runner);
    // Removes the routes while they are applied.
    ~VPNSquidRouter() override;
    VPNSquidRouter(const VPNSquidRouter&) = delete;
    VPNSquidRouter& operator=(const VPNSquidRouter&) = delete;

    void sync() override;
    bool applyRoute() override;
    void removeRoute() override;
    bool applied() override;
    std::string getIPSecInterface() override;
    std::string getRoute() override;
    // The primary interface is an "ipsec" one.
    bool isActiveVPN() const;
    void debug();

private:
    std::optional<nlohmann::json> getSystemConfig(const std::string& key);
    // The entry's value of that type, or nullptr (logged). An entry the dictionary holds only
    // at times (the excluded routes, while no tunnel runs) is missed at DEBUG: its absence is
    // the usual state, told again at every network change.
    enum class Presence { Required, AtTimes };
    static const nlohmann::json* getDictionaryValue(const nlohmann::json& dictionary, const std::string& key,
                                                    nlohmann::json::value_t type,
                                                    Presence presence = Presence::Required);
    void removeLocked();
    // Deletes the halves, the dummy gateway and the host routes of the first `dnsCount` servers.
    void deleteRoutes(size_t dnsCount);

    VPN::NetworkStateStore& _store;
    VPN::RouteTool _tool;
    bool _applied = false;
    std::string _primaryService;
    std::string _primaryInterface;
    std::string _router;
    std::string _realInterface;
    std::string _realRouter;
    std::vector<std::string> _dnsServers;
    mutable std::mutex _mutex;
};

} // namespace Tivor
