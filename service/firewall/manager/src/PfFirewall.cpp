/*
 * Redirects this host's outgoing web traffic to a local proxy by filling text templates and
 * loading the result into one nftables table. Construction resolves the proxy's uid and reads the
 * templates; once ports are set, rebuildRules() fills them, and applyRules() groups the filled
 * rules, makes the table and loads them. The table handle in _pfToken ties the later calls
 * together: rulesState() compares it with the live table and clearRules() deletes by it.
 * checkExternalRules() reloads the rules when the excluded links change and looks for other VPNs.
 */
#include "Tivor/Firewall/PfFirewall.h"

#include "FirewallLog.h"
#include "NetProbe.h"
#include "NftDriver.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Base/LogText.h"

#include <log4cplus/loggingmacros.h>

#include <cctype>
#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace Tivor {

struct PfFirewall::Groups : NftDriver::Groups {
    bool empty() const { return nat.empty() && rdr.empty() && pass.empty(); }
};

namespace {

std::optional<uint32_t> systemAccountUid(const std::string& name)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return found->pw_uid;
}

// The search resumes behind the inserted value, so a value that contains its own placeholder is
// not expanded again and the loop ends. The placeholder must not be empty.
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

PfFirewall::PfFirewall(bool vpn) : PfFirewall(vpn, Environment{}) {}

PfFirewall::PfFirewall(bool vpn, Environment environment)
    : _environment(std::move(environment)),
      _nft(std::make_unique<NftDriver>(_environment.tools)),
      _net(std::make_unique<NetProbe>(_environment.tools)),
      _vpn(vpn)
{
    // update_rules() writes this uid into the rules in place of PROXY_UID, so construction fails
    // rather than go on without one.
    const auto uid = _environment.accountUid ? _environment.accountUid(ProxyAccount) : systemAccountUid(ProxyAccount);
    if (!uid)
        throw std::runtime_error(std::string("Failed to retrive proxy uid from anchor:") + AnchorName);
    _proxyUid = *uid;

    const std::string dataFolder =
        _environment.dataFolder.empty() ? AppDataPath::GetAppDataPath().toString() : _environment.dataFolder;
    // The parts are joined without a separator, so a dataFolder given by the environment must end
    // in a slash.
    const std::string path = dataFolder + (_vpn ? VpnRuleTemplate : RuleTemplate);
    LOG4CPLUS_DEBUG(firewallLogger(), "Use pf configuring file " << path);

    if (!set_forwarding(!_vpn))
        throw std::runtime_error("Failed to change forwarding status");
    if (!fill_rules(path, _ruleTemplates))
        throw std::runtime_error("Failed to fill firewall rules");
}

PfFirewall::~PfFirewall() = default;

bool PfFirewall::setOption(const Poco::Any& value, FirewallOption option)
{
    return IFirewall::setOption(value, option);
}

bool PfFirewall::set_forwarding(bool)
{
    // The redirect hooks the output path of this host and needs no forwarding; switching
    // forwarding on would make the host a router.
    LOG4CPLUS_DEBUG(firewallLogger(), "IP forwarding left unchanged");
    return true;
}

// Appends to rules, index 0 for HTTP and 1 for HTTPS. It fails only when the file cannot be
// opened: a line with neither port placeholder is logged and left out, and a file without a single
// rule still succeeds.
bool PfFirewall::fill_rules(const std::string& path, protocol_list_rules_t& rules)
{
    std::ifstream file(path);
    if (!file.is_open()) {
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to open file(\"" << logSafe(path) << "\") with firewall rules");
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        LOG4CPLUS_TRACE(firewallLogger(), "Rule(\"" << logSafe(line) << "\") from(\"" << logSafe(path) << "\")");
        if (contains(line, "HTTP_PORT"))
            rules[0].push_back(line);
        else if (contains(line, "HTTPS_PORT"))
            rules[1].push_back(line);
        else
            LOG4CPLUS_ERROR(firewallLogger(),
                            "Unsupported firewall rule(\"" << logSafe(line) << "\") from(\"" << logSafe(path) << "\"");
    }
    return true;
}

// Fifteen characters is the longest link name Linux allows. Quotes, commas, braces and spaces are
// refused because update_rules() puts the name between quotes inside a list, where they would
// change the rule's meaning.
bool PfFirewall::fitForRule(const std::string& interface)
{
    if (interface.empty() || interface.size() > 15)
        return false;
    for (const char c : interface) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

std::vector<std::string> PfFirewall::get_interfaces_list(const std::string& prefix) const
{
    auto links = _net->links(prefix);
    if (!links) {
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to read interfaces list");
        return {};
    }
    return *links;
}

// Lists tunnels first, then ppp links, then "lo": links lo, tun3, ppp0 and eth0 give tun3, ppp0,
// lo. The comparison depends on order. The new list is stored before true is returned, so a second
// call without a change returns false.
bool PfFirewall::update_excluded_interfaces()
{
    std::vector<std::string> interfaces = get_interfaces_list("utun");
    for (auto& name : get_interfaces_list("ppp"))
        interfaces.push_back(std::move(name));
    interfaces.emplace_back("lo");
    if (interfaces == _excludedInterfaces)
        return false;
    _excludedInterfaces = std::move(interfaces);
    return true;
}

// Appends to _filledRules, so the caller has to clear the slot first. Without a port, or with the
// forward port still at -1, nothing is filled; a protocol without template lines still returns
// true.
bool PfFirewall::update_rules(int protocol)
{
    const auto index = static_cast<size_t>(protocol);
    if (ports[index].empty() || forwardPorts[index] == -1)
        return false;
    // The names come from the system and land inside rule text: only plain names pass.
    std::string excluded;
    for (const auto& name : _excludedInterfaces) {
        if (!fitForRule(name)) {
            LOG4CPLUS_WARN(firewallLogger(), "Skipping interface name unfit for a rule: " << logSafe(name));
            continue;
        }
        excluded += (excluded.empty() ? "\"" : ", \"") + name + "\"";
    }
    const std::string port = std::to_string(ports[index].front());
    const std::string forwardPort = std::to_string(forwardPorts[index]);
    const std::string uid = std::to_string(_proxyUid);
    for (const auto& line : _ruleTemplates[index]) {
        std::string rule = line;
        replaceAll(rule, protocol == 0 ? "HTTP_PORT" : "HTTPS_PORT", port);
        // Each protocol replaces its own names only. FORWARD_PORT_HTTP is the beginning of
        // FORWARD_PORT_HTTPS, so using it on an HTTPS rule with port 3128 would leave "3128S".
        replaceAll(rule, protocol == 0 ? "FORWARD_PORT_HTTP" : "FORWARD_PORT_HTTPS", forwardPort);
        replaceAll(rule, "PROXY_UID", uid);
        replaceAll(rule, "EXCLUDED_INTS", excluded);
        _filledRules[index].push_back(rule);
        LOG4CPLUS_TRACE(firewallLogger(), "Updating rule, origin:" << logSafe(line) << " new:" << logSafe(rule));
    }
    return true;
}

// Clears both slots before filling them, so rules of an earlier call do not pile up. The result is
// that of HTTPS, the last pass: with only HTTP set up, its rules are filled and the call returns
// false.
bool PfFirewall::rebuildRules()
{
    update_excluded_interfaces();
    bool filled = false;
    for (int protocol = 0; protocol < 2; ++protocol) {
        _filledRules[static_cast<size_t>(protocol)].clear();
        filled = update_rules(protocol);
    }
    return filled;
}

// Takes only protocols whose bit is set in activeProtocols: 1 is HTTP, 2 is HTTPS, 3 both. The
// first keyword found in the order rdr, nat, pass decides the group, so "80 rdr pass" lands in
// rdr; a line with none of them is dropped.
PfFirewall::Groups PfFirewall::compose_anchor_rules()
{
    const bool foreignVpn = vpn_interface_enabled("utun") || vpn_interface_enabled("ppp");
    Groups groups;
    for (size_t protocol = 0; protocol < 2; ++protocol) {
        if ((activeProtocols & (1u << protocol)) == 0)
            continue;
        for (const auto& line : _filledRules[protocol]) {
            if (contains(line, "rdr"))
                groups.rdr += line + "\n";
            else if (contains(line, "nat"))
                groups.nat += line + "\n";
            else if (contains(line, "pass"))
                groups.pass += line + "\n";
        }
    }
    if (foreignVpn)
        groups.pass.clear();
    return groups;
}

bool PfFirewall::apply_anchors_rules(const Groups& groups)
{
    if (!_nft->load(groups)) {
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to apply anchor rules");
        return false;
    }
    return true;
}

// Tunnels are decided by is_system_net_interface(), other families by the route devices here. The
// own interface is asked for only in VPN mode; otherwise own stays empty, compares unequal to any
// device, and a route over that interface counts as foreign.
bool PfFirewall::vpn_interface_enabled(const std::string& name)
{
    std::optional<std::string> own;
    if (_vpn && _environment.ownVpn) {
        if (const auto connection = _environment.ownVpn()) {
            own = connection->interface;
            LOG4CPLUS_TRACE(firewallLogger(),
                            "Tivor Caprel use interface " << own.value() << "  " << connection->router);
        }
    }
    if (name == "utun")
        return !is_system_net_interface(name, own);
    const auto devices = _net->routeDevices();
    if (!devices) {
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to get routing rules");
        return false;
    }
    for (const auto& device : *devices) {
        if (NetProbe::inFamily(device, name) && device != own)
            return true;
    }
    return false;
}

// True when no tunnel but the own one has a route, which the caller negates. With own tun1, routes
// over tun1 and wg0 give false because of wg0.
bool PfFirewall::is_system_net_interface(const std::string& prefix, const std::optional<std::string>& own)
{
    // A tunnel is the system's own only with the system marker, which no Linux link
    // carries: every tunnel examined is another product's, and one of them is enough.
    bool system = true;
    for (const auto& interface : get_enabled_net_interfaces(prefix)) {
        if (interface == own)
            continue;
        LOG4CPLUS_TRACE(firewallLogger(), "Network interface: " << interface << " is system:" << 0);
        system = false;
    }
    return system;
}

std::set<std::string> PfFirewall::get_enabled_net_interfaces(const std::string& prefix) const
{
    LOG4CPLUS_TRACE(firewallLogger(), "Finding enabled network interfaces with prefix: " << prefix);
    std::set<std::string> interfaces;
    if (const auto devices = _net->routeDevices()) {
        for (const auto& device : *devices) {
            if (NetProbe::inFamily(device, prefix))
                interfaces.insert(device);
        }
    }
    return interfaces;
}

// Without a connection service the answer is false and nothing is queried or logged. Lines are
// compared whole, so "vpn:activating" does not count.
bool PfFirewall::has_connected_vpn_service() const
{
    if (!_net->hasConnectionService())
        return false;
    const auto connections = _net->activeConnections();
    if (!connections) {
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to get available network connection services");
        return false;
    }
    for (const auto& line : *connections) {
        if (line == "vpn:activated" || line == "wireguard:activated")
            return true;
    }
    return false;
}

bool PfFirewall::enable_pf(std::string& token)
{
    const auto handle = _nft->enable();
    if (!handle)
        return false;
    token = *handle;
    return true;
}

bool PfFirewall::applyRules()
{
    const Groups groups = compose_anchor_rules();
    if (groups.empty())
        return false;
    // The handle is stored before the load. After a failed load clearRules() can therefore still
    // delete the table, and rulesState() already reports the active protocols.
    if (!enable_pf(_pfToken)) {
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to applyRules, can not enable pf");
        return false;
    }
    return apply_anchors_rules(groups);
}

// Gives the activeProtocols bits while the table still has the stored handle, else 0: with 7
// stored and 8 listed, the table has been made anew and no longer counts as this object's.
int32_t PfFirewall::rulesState()
{
    if (_pfToken.empty() || activeProtocols == 0)
        return 0;
    const auto handle = _nft->handle();
    return handle && *handle == _pfToken ? static_cast<int32_t>(activeProtocols) : 0;
}

void PfFirewall::clearRules()
{
    // Both commands run before either result is looked at, so a failed flush does not keep the
    // table from being deleted.
    const bool flushed = _nft->flush();
    const bool removed = _nft->remove(_pfToken);
    if (!flushed)
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to clear firewall rules");
    if (!removed)
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to remove pf token:" << _pfToken);
    // Redirected connections keep their mapping until they close; nothing to flush there.
    _pfToken.clear();
}

bool PfFirewall::checkExternalRules()
{
    // rulesState() comes first: the list is compared and stored here only while rules are in
    // force, so a change is not used up when there is nothing to reload. A failed reload also
    // makes the method return true, with or without another VPN.
    if (rulesState() != 0 && update_excluded_interfaces()) {
        LOG4CPLUS_TRACE(firewallLogger(), "Detected excluded interfaces list change, rules would be updated");
        rebuildRules();
        const Groups groups = compose_anchor_rules();
        if (!groups.empty() && !apply_anchors_rules(groups)) {
            LOG4CPLUS_ERROR(firewallLogger(), "Failed to update anchor for new excluded interfaces list");
            return true;
        }
    }
    return has_connected_vpn_service() || vpn_interface_enabled("ipsec");
}

} // namespace Tivor
