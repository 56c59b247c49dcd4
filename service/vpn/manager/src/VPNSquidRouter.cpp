/*
 * Sends general IPv4 traffic out through the physical router while DNS servers stay reachable
 * through the primary interface, by running route commands built from the system's network state.
 * sync copies that state into members, applyRoute turns them into routes and policy rules, and
 * removeRoute or the destructor takes these down again. A sync that found both interfaces and a
 * DNS server has to come first, or applyRoute returns false without running a command. One mutex
 * guards the members; removeLocked and deleteRoutes do not take it themselves and rely on their
 * caller holding it.
 */
#include "Tivor/VPNManager/VPNSquidRouter.h"

#include "Tivor/VPNManager/NetworkStateStore.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>

namespace Tivor {

namespace {

using Verb = VPN::RouteTool::Verb;
using Type = nlohmann::json::value_t;

log4cplus::Logger vpnLogger()
{
    return log4cplus::Logger::getInstance("VPN");
}

const std::string GlobalIPv4 = "State:/Network/Global/IPv4";
const std::string GlobalDNS = "State:/Network/Global/DNS";

// A found text replaces the stored one; one not found leaves it.
void readText(const nlohmann::json* value, std::string& into)
{
    // Null stands for a missing key as well as a wrong type. A pointer that is not null was
    // already checked to be a string, so the conversion does not throw.
    if (value != nullptr)
        into = value->get<std::string>();
}

} // namespace

VPNSquidRouter::VPNSquidRouter(VPN::NetworkStateStore& store, Process::ProcessRunner& runner)
    : _store(store)
    , _tool(runner)
{ }

// Routes and rules live in the system, not in this object, so those still applied are taken down
// here.
VPNSquidRouter::~VPNSquidRouter()
{
    std::lock_guard lock(_mutex);
    if (_applied)
        removeLocked();
}

// The entry comes back inside an object under the key asked for, which is why sync looks the same
// key up once more in the answer.
std::optional<nlohmann::json> VPNSquidRouter::getSystemConfig(const std::string& key)
{
    auto entries = _store.copy(key);
    if (!entries)
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to find key:" << key << " in SCStorage");
    return entries;
}

// The result points into the given dictionary and is valid only while that json lives. Null means
// no object, no such key or another type. Presence changes only the log level of a missing key; a
// wrong type is an error either way.
const nlohmann::json* VPNSquidRouter::getDictionaryValue(const nlohmann::json& dictionary, const std::string& key,
                                                         Type type, Presence presence)
{
    const auto found = dictionary.is_object() ? dictionary.find(key) : dictionary.end();
    if (!dictionary.is_object() || found == dictionary.end()) {
        if (presence == Presence::AtTimes)
            LOG4CPLUS_DEBUG(vpnLogger(), "CFDataRef with key:(" << key << ") is nullptr");
        else
            LOG4CPLUS_ERROR(vpnLogger(), "CFDataRef with key:(" << key << ") is nullptr");
        return nullptr;
    }
    if (found->type() != type) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to match type for key:" << key << ")");
        return nullptr;
    }
    return &*found;
}

// A failed IPv4 read ends the call before DNS is read. Values that are not found keep what an
// earlier call stored, so the members can stem from different reads.
void VPNSquidRouter::sync()
{
    std::lock_guard lock(_mutex);
    const auto global = getSystemConfig(GlobalIPv4);
    if (!global) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get system config for \"" << GlobalIPv4 << "\"");
        return;
    }
    if (const auto* ipv4 = getDictionaryValue(*global, GlobalIPv4, Type::object)) {
        readText(getDictionaryValue(*ipv4, "PrimaryInterface", Type::string), _primaryInterface);
        if (const auto* service = getDictionaryValue(*ipv4, "PrimaryService", Type::string)) {
            _primaryService = service->get<std::string>();
            // With the service hxvpn0 this gives State:/Network/Service/hxvpn0/IPv4.
            const std::string serviceKey = "State:/Network/Service/" + _primaryService + "/IPv4";
            if (const auto state = getSystemConfig(serviceKey)) {
                const auto* dictionary = getDictionaryValue(*state, serviceKey, Type::object);
                const auto* excluded
                    = dictionary != nullptr ? getDictionaryValue(*dictionary, "ExcludedRoutes", Type::array, Presence::AtTimes)
                                         : nullptr;
                if (excluded != nullptr && !excluded->empty() && excluded->front().is_object()) {
                    readText(getDictionaryValue(excluded->front(), "InterfaceName", Type::string), _realInterface);
                    readText(getDictionaryValue(excluded->front(), "DestinationAddress", Type::string), _realRouter);
                }
            }
        }
        readText(getDictionaryValue(*ipv4, "Router", Type::string), _router);
    }

    const auto dns = getSystemConfig(GlobalDNS);
    if (!dns) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get system config for \"" << GlobalDNS << "\"");
    } else if (const auto* dictionary = getDictionaryValue(*dns, GlobalDNS, Type::object)) {
        // While routes are applied the list stays as it was, so that removeRoute deletes
        // exactly the host routes applyRoute added.
        const auto* servers = getDictionaryValue(*dictionary, "ServerAddresses", Type::array);
        if (servers != nullptr && !_applied) {
            std::vector<std::string> read;
            for (const auto& server : *servers)
                if (server.is_string() && std::find(read.begin(), read.end(), server.get<std::string>()) == read.end())
                    read.push_back(server.get<std::string>());
            _dnsServers = std::move(read);
        }
    }
    if (!_primaryInterface.empty() && !_realInterface.empty() && !_dnsServers.empty())
        LOG4CPLUS_DEBUG(
            vpnLogger(), "VPNRouter: internal storage synchronized successfully with the current system config.");
}

// Each failing step undoes the ones before it, and _applied is set only once the last has worked.
bool VPNSquidRouter::applyRoute()
{
    std::lock_guard lock(_mutex);
    if (_primaryInterface.empty() || _realInterface.empty() || _dnsServers.empty())
        return false;
    const bool low = _tool.half(Verb::Add, false, _realRouter, _realInterface);
    const bool high = _tool.half(Verb::Add, true, _realRouter, _realInterface);
    if (!low || !high) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to add default gateway");
        if (low)
            _tool.half(Verb::Delete, false, _realRouter, _realInterface);
        if (high)
            _tool.half(Verb::Delete, true, _realRouter, _realInterface);
        return false;
    }
    if (!_tool.dummyGateway(Verb::Add, _router)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to add dummy gateway");
        _tool.half(Verb::Delete, false, _realRouter, _realInterface);
        _tool.half(Verb::Delete, true, _realRouter, _realInterface);
        return false;
    }
    for (size_t i = 0; i < _dnsServers.size(); ++i) {
        if (!_tool.dnsRoute(Verb::Add, _dnsServers[i], _primaryInterface)) {
            LOG4CPLUS_ERROR(vpnLogger(), "Failed to route dns(" << _dnsServers[i] << ") through VPN, remove routes");
            // Servers 0 to i - 1 have their route, the one at i does not: when the third of four
            // fails, i is 2 and the first two are deleted.
            deleteRoutes(i);
            return false;
        }
    }
    // The rules come last: until they are in force the new table is not consulted at all.
    if (!_tool.policyRules(Verb::Add)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to add policy rules, remove routes");
        // The result does not tell which of the rules went in, so the delete is run for all of
        // them.
        _tool.policyRules(Verb::Delete);
        deleteRoutes(_dnsServers.size());
        return false;
    }
    _applied = true;
    return true;
}

// Leaves the policy rules to the caller. Results are ignored, so that one failed delete does not
// keep the others from running. dnsCount is the number of servers, from the front of the list,
// whose routes were added.
void VPNSquidRouter::deleteRoutes(size_t dnsCount)
{
    _tool.half(Verb::Delete, false, _realRouter, _realInterface);
    _tool.half(Verb::Delete, true, _realRouter, _realInterface);
    _tool.dummyGateway(Verb::Delete, _router);
    for (size_t i = 0; i < dnsCount && i < _dnsServers.size(); ++i)
        _tool.dnsRoute(Verb::Delete, _dnsServers[i], _primaryInterface);
}

void VPNSquidRouter::removeRoute()
{
    std::lock_guard lock(_mutex);
    removeLocked();
}

// The test of _applied makes a second removal, or one after a failed applyRoute on a fresh router,
// run nothing.
void VPNSquidRouter::removeLocked()
{
    if (_primaryInterface.empty() || _realInterface.empty() || _dnsServers.empty() || !_applied)
        return;
    deleteRoutes(_dnsServers.size());
    _tool.policyRules(Verb::Delete);
    _applied = false;
}

bool VPNSquidRouter::applied()
{
    std::lock_guard lock(_mutex);
    return _applied;
}

// Gives the primary interface whatever its name, so also eth0 when no tunnel is up; isActiveVPN
// looks at the name.
std::string VPNSquidRouter::getIPSecInterface()
{
    std::lock_guard lock(_mutex);
    return _primaryInterface;
}

// This is the router of the global IPv4 entry, not the address the halves go through, which is
// _realRouter.
std::string VPNSquidRouter::getRoute()
{
    std::lock_guard lock(_mutex);
    return _router;
}

// Only the start of the name counts: ipsec0 is active, hxvpn0 and an empty name are not.
bool VPNSquidRouter::isActiveVPN() const
{
    std::lock_guard lock(_mutex);
    return _primaryInterface.starts_with("ipsec");
}

void VPNSquidRouter::debug()
{
    std::lock_guard lock(_mutex);
    LOG4CPLUS_INFO(vpnLogger(), "PrimaryInterface : " << _primaryInterface);
    LOG4CPLUS_INFO(vpnLogger(), "PrimaryService   : " << _primaryService);
    LOG4CPLUS_INFO(vpnLogger(), "Router           : " << _router);
    LOG4CPLUS_INFO(vpnLogger(), "--------------------------------------");
    LOG4CPLUS_INFO(vpnLogger(), "realInterface    : " << _realInterface);
    LOG4CPLUS_INFO(vpnLogger(), "realRouter       : " << _realRouter);
    LOG4CPLUS_INFO(vpnLogger(), "DNS size         : " << _dnsServers.size());
}

} // namespace Tivor
