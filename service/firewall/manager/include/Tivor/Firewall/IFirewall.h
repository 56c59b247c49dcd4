#pragma once

#include <Poco/Any.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Tivor {

// Option codes of IFirewall::setOption; one call sets one option.
enum FirewallOption : int {
    FW_OPTION_FWD_HTTP_PORT = 2,   // uint16_t: the proxy's HTTP listening port
    FW_OPTION_FWD_HTTPS_PORT = 4,  // uint16_t: the proxy's HTTPS listening port
    FW_OPTION_HTTP_PORTS = 8,      // std::vector<uint16_t>: ports whose HTTP traffic is redirected
    FW_OPTION_HTTPS_PORTS = 16,    // std::vector<uint16_t>: ports whose HTTPS traffic is redirected
    FW_OPTION_ACTIVE_HTTP = 32,    // int32_t n: ors n into the active-protocol mask
    FW_OPTION_ACTIVE_HTTPS = 64,   // int32_t n: ors 2·n into the active-protocol mask
};

// Rule lines per protocol: index 0 HTTP, index 1 HTTPS.
using protocol_list_rules_t = std::array<std::vector<std::string>, 2>;

// The packet-filter back-end the firewall manager drives. Every call comes under the
// manager's mutex.
class IFirewall {
public:
    virtual ~IFirewall() = default;

    // The active-protocol mask while the product's rules are in force, else 0.
    virtual int32_t rulesState() = 0;
    // Removes the product's rules and its reference on the packet filter.
    virtual void clearRules() = 0;
    // True when the filled rules were loaded.
    virtual bool applyRules() = 0;
    // Refreshes the excluded interfaces and fills the templates again; the HTTPS result.
    virtual bool rebuildRules() = 0;
    // True when another VPN is active, or reloading after an interface change failed.
    virtual bool checkExternalRules() = 0;
    // False for an unknown code or a value of the wrong type; nothing changes then.
    virtual bool setOption(const Poco::Any& value, FirewallOption option);

protected:
    std::array<std::vector<uint16_t>, 2> ports{};
    // -1: not set.
    std::array<int32_t, 2> forwardPorts{-1, -1};
    // Bit 0 HTTP, bit 1 HTTPS; only ever gains bits.
    uint32_t activeProtocols = 0;
};

} // namespace Tivor
