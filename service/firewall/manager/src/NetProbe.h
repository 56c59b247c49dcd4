#pragma once

#include "Tivor/Firewall/FirewallTools.h"

#include <optional>
#include <string>
#include <vector>

namespace Tivor {

// What the back-end asks of the network: links, IPv4 routes and active VPN connections.
// Interface families go by the names the back-end was written with: "utun" stands for tun,
// tap and WireGuard links, "ppp" for ppp, "ipsec" for ipsec, xfrm and vti links.
class NetProbe {
public:
    explicit NetProbe(FirewallTools tools) : _tools(std::move(tools)) {}

    // True when the interface belongs to the family.
    static bool inFamily(const std::string& interface, const std::string& family);

    // Names of the links of the family, in the kernel's order; none when ip failed.
    std::optional<std::vector<std::string>> links(const std::string& family) const;
    // Devices of the IPv4 routes of every table, with repeats; none when ip failed.
    std::optional<std::vector<std::string>> routeDevices() const;
    // Whether nmcli is there to ask.
    bool hasConnectionService() const;
    // NetworkManager's active connections as "TYPE:STATE" lines; none when nmcli failed.
    std::optional<std::vector<std::string>> activeConnections() const;

    // The values of one text field of each object of ip's JSON array; none when the text
    // is no such array.
    static std::optional<std::vector<std::string>> fieldOfEach(const std::string& json, const std::string& field);

private:
    FirewallTools _tools;
};

} // namespace Tivor
