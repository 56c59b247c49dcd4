#pragma once

#include "Tivor/Firewall/FirewallTools.h"
#include "Tivor/Firewall/IFirewall.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tivor {

class NetProbe;
class NftDriver;

// The packet-filter back-end: fills the rule templates of the data folder with the ports,
// the proxy's user id and the interfaces to leave alone, loads them into the product's own
// nftables table and removes them again, and tells whether another VPN is up.
class PfFirewall : public IFirewall {
public:
    static constexpr const char* AnchorName = "hx_firewall";
    static constexpr const char* ProxyAccount = "SquidProxy";
    static constexpr const char* RuleTemplate = "etc/firewall.pf.conf";
    static constexpr const char* VpnRuleTemplate = "etc/firewall_vpn.pf.conf";

    // The product's own VPN connection: its interface and its router.
    struct VpnConnection {
        std::string interface;
        std::string router;
    };

    // What the back-end works with; the defaults are the system's.
    struct Environment {
        FirewallTools tools{};
        // Empty: the data folder of AppDataPath. Ends with "/".
        std::string dataFolder{};
        // The user id of an account; empty: the system's user database.
        std::function<std::optional<uint32_t>(const std::string&)> accountUid{};
        // The product's VPN connection while it is up; empty: never up.
        std::function<std::optional<VpnConnection>()> ownVpn{};
    };

    // Throws std::runtime_error when the proxy's account or the template is missing.
    explicit PfFirewall(bool vpn);
    PfFirewall(bool vpn, Environment environment);
    ~PfFirewall() override;

    int32_t rulesState() override;
    void clearRules() override;
    bool applyRules() override;
    bool rebuildRules() override;
    bool checkExternalRules() override;
    bool setOption(const Poco::Any& value, FirewallOption option) override;

    // The line as it may stand in a rule: 1 to 15 letters, digits, ".", "_" or "-".
    static bool fitForRule(const std::string& interface);
    // The template's lines by protocol; false when it cannot be read.
    static bool fill_rules(const std::string& path, protocol_list_rules_t& rules);

private:
    struct Groups;
    friend class PfFirewallPeer;

    bool set_forwarding(bool enable);
    std::vector<std::string> get_interfaces_list(const std::string& prefix) const;
    bool update_excluded_interfaces();
    bool update_rules(int protocol);
    Groups compose_anchor_rules();
    bool apply_anchors_rules(const Groups& groups);
    bool vpn_interface_enabled(const std::string& name);
    bool is_system_net_interface(const std::string& prefix, const std::optional<std::string>& own);
    std::set<std::string> get_enabled_net_interfaces(const std::string& prefix) const;
    bool has_connected_vpn_service() const;
    bool enable_pf(std::string& token);

    Environment _environment;
    std::unique_ptr<NftDriver> _nft;
    std::unique_ptr<NetProbe> _net;
    bool _vpn;
    protocol_list_rules_t _ruleTemplates;
    protocol_list_rules_t _filledRules;
    std::string _pfToken;
    uint32_t _proxyUid = 0;
    std::vector<std::string> _excludedInterfaces;
};

} // namespace Tivor
