#include "Tivor/VPNManager/NetworkStateStore.h"

#include "Tivor/Process/ProcessRunner.h"

#include <arpa/inet.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace Tivor::VPN {

namespace {

constexpr const char* IpProgram = "/usr/sbin/ip";
// `ip` answers at once; one that hangs must not hold the router's mutex for ever.
constexpr auto IpLimit = std::chrono::seconds(10);

const std::string ServicePrefix = "State:/Network/Service/";
const std::string ServiceSuffix = "/IPv4";

bool isIPv4(const std::string& text)
{
    in_addr address {};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace

LinuxNetworkStateStore::LinuxNetworkStateStore(Process::ProcessRunner& runner, std::string resolvConf)
    : _runner(runner)
    , _resolvConf(std::move(resolvConf))
{ }

std::optional<nlohmann::json> LinuxNetworkStateStore::copy(const std::string& key)
{
    std::optional<nlohmann::json> value;
    if (key == "State:/Network/Global/IPv4")
        value = globalIPv4();
    else if (key == "State:/Network/Global/DNS")
        value = globalDNS();
    else if (key.size() > ServicePrefix.size() + ServiceSuffix.size() && key.starts_with(ServicePrefix)
        && key.ends_with(ServiceSuffix))
        value = serviceIPv4(key.substr(ServicePrefix.size(), key.size() - ServicePrefix.size() - ServiceSuffix.size()));
    if (!value)
        return std::nullopt;
    return nlohmann::json {{key, *value}};
}

std::optional<nlohmann::json> LinuxNetworkStateStore::ipJson(std::vector<std::string> arguments)
{
    Process::Command command;
    command.argv = {IpProgram, "-j", "-4"};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.environment = {"LC_ALL=C"};
    command.in = Process::Redirect::null();
    command.out = Process::Redirect::capture();
    command.err = Process::Redirect::capture();
    const Process::Result result = _runner.run(command, Process::Clock::now() + IpLimit);
    if (!result.succeeded())
        return std::nullopt;
    try {
        auto parsed = nlohmann::json::parse(result.out);
        if (parsed.is_array())
            return parsed;
    } catch (const nlohmann::json::exception&) { }
    return std::nullopt;
}

std::optional<LinuxNetworkStateStore::Route> LinuxNetworkStateStore::defaultRoute()
{
    const auto routes = ipJson({"route", "show", "table", "main"});
    if (!routes)
        return std::nullopt;
    for (const auto& route : *routes) {
        if (!route.is_object() || route.value("dst", "") != "default")
            continue;
        const std::string device = route.value("dev", "");
        const std::string gateway = route.value("gateway", "");
        if (!device.empty() && isIPv4(gateway))
            return Route {device, gateway};
    }
    return std::nullopt;
}

std::optional<std::string> LinuxNetworkStateStore::vpnAddress()
{
    const auto links = ipJson({"address", "show", "dev", VPNInterface});
    if (!links)
        return std::nullopt;
    for (const auto& link : *links) {
        if (!link.is_object())
            continue;
        const auto flags = link.value("flags", nlohmann::json::array());
        if (std::find(flags.begin(), flags.end(), "UP") == flags.end())
            continue;
        for (const auto& address : link.value("addr_info", nlohmann::json::array()))
            if (address.is_object() && address.value("family", "") == "inet" && isIPv4(address.value("local", "")))
                return address.value("local", "");
    }
    return std::nullopt;
}

// While the tunnel is up it is the primary service, and its address is what the proxy binds
// to; otherwise the default route's device is.
std::optional<nlohmann::json> LinuxNetworkStateStore::globalIPv4()
{
    if (const auto address = vpnAddress())
        return nlohmann::json {
            {"PrimaryInterface", VPNInterface}, {"PrimaryService", VPNInterface}, {"Router", *address}};
    if (const auto route = defaultRoute())
        return nlohmann::json {
            {"PrimaryInterface", route->device}, {"PrimaryService", route->device}, {"Router", route->gateway}};
    return std::nullopt;
}

// The tunnel excludes the physical way out: the main table's default route.
std::optional<nlohmann::json> LinuxNetworkStateStore::serviceIPv4(const std::string& service)
{
    const auto route = defaultRoute();
    if (service == VPNInterface) {
        nlohmann::json state = nlohmann::json::object();
        if (route)
            state["ExcludedRoutes"] = nlohmann::json::array(
                {nlohmann::json {{"InterfaceName", route->device}, {"DestinationAddress", route->gateway}}});
        return state;
    }
    if (route && route->device == service)
        return nlohmann::json::object();
    return std::nullopt;
}

// The IPv4 name servers in file order; a server listed twice is one host route.
std::optional<nlohmann::json> LinuxNetworkStateStore::globalDNS()
{
    std::ifstream file(_resolvConf);
    if (!file)
        return std::nullopt;
    nlohmann::json servers = nlohmann::json::array();
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string server;
        if (!(words >> keyword >> server) || keyword != "nameserver" || !isIPv4(server))
            continue;
        if (std::find(servers.begin(), servers.end(), server) == servers.end())
            servers.push_back(server);
    }
    if (servers.empty())
        return std::nullopt;
    return nlohmann::json {{"ServerAddresses", servers}};
}

} // namespace Tivor::VPN
