/*
 * Decides whether the firewall rules are in force and drives the back-end accordingly. Two inputs
 * arrive as callbacks, Squid's status from the notification centre and changes of certain
 * configuration keys; the public methods add direct requests. Callbacks and public methods take
 * _mutex and then call the underscore methods, which expect it held and do not lock themselves.
 * These fold the inputs into _state, a bit set where 0 allows the rules and -1 means there is no
 * back-end. Until initialize has built the back-end, updates only record what they learn.
 */
#include "Tivor/Firewall/FirewallManager.h"

#include "FirewallLog.h"

#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Firewall/PfFirewall.h"
#include "Tivor/Firewall/RouteListener.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/VPNManager/VPNManager.h"

#include <Poco/AutoPtr.h>
#include <Poco/Delegate.h>
#include <Poco/NotificationCenter.h>

#include <log4cplus/loggingmacros.h>

#include <map>

namespace Tivor {

namespace {

using Configuration::IConfigurationManager;
constexpr auto Profile = IConfigurationManager::PROFILE_DEFAULT;

enum class Reaction { Reconfigure, UpdateState };

// The keys the manager reacts to, and how.
const std::map<std::string, Reaction>& reactingKeys()
{
    static const std::map<std::string, Reaction> keys{
        {Configuration::interception_network_http_port_list, Reaction::Reconfigure},
        {Configuration::interception_network_https_port_list, Reaction::Reconfigure},
        {Configuration::interception_network_enable, Reaction::UpdateState},
        {Configuration::protection_url_filtering_enable, Reaction::UpdateState},
        {Configuration::protection_url_malware_enable, Reaction::UpdateState},
    };
    return keys;
}

// Keeps the low 16 bits of each configured number, so 8081 stays 8081 and 65616 (0x10050) becomes
// 80 (0x50). Order and repeats are kept, and an empty list yields an empty vector.
std::vector<uint16_t> portList(const Configuration::ConfigurationManager& configuration, const std::string& key)
{
    std::vector<uint16_t> ports;
    for (const auto value : configuration.getUInt64List(Profile, key, false))
        ports.push_back(static_cast<uint16_t>(value & 0xFFFF));
    return ports;
}

using ModuleStatusObserver = AdvancedObserver<FirewallManager, NtfModuleStatusEvent>;

} // namespace

// The observer and the delegate, held from construction to destruction.
class FirewallManager::Registrations {
public:
    explicit Registrations(FirewallManager& manager) : _manager(manager), _observer(manager, &FirewallManager::onModuleEvent)
    {
        Poco::NotificationCenter::defaultCenter().addObserver(_observer);
        _manager._configuration.configChanged += Poco::delegate(&_manager, &FirewallManager::onConfigChanged);
    }
    ~Registrations()
    {
        // Poco removes the delegate equal to the one given, comparing target and method, so a
        // newly made one matches the one added in the constructor.
        _manager._configuration.configChanged -= Poco::delegate(&_manager, &FirewallManager::onConfigChanged);
        Poco::NotificationCenter::defaultCenter().removeObserver(_observer);
    }
    // A copy would unsubscribe the same callbacks a second time when destroyed.
    Registrations(const Registrations&) = delete;
    Registrations& operator=(const Registrations&) = delete;

private:
    FirewallManager& _manager;
    ModuleStatusObserver _observer;
};

FirewallManager::FirewallManager(uint16_t httpsProxyPort, uint16_t httpProxyPort,
                                 Configuration::ConfigurationManager& configuration, Collaborators collaborators)
    : _collaborators(std::move(collaborators)),
      _configuration(configuration),
      _httpsProxyPort(httpsProxyPort),
      _httpProxyPort(httpProxyPort)
{
    // Fills in only a factory the caller left empty. The lambda holds its own copy of ownVpn and
    // builds a fresh environment for each back-end.
    if (!_collaborators.makeFirewall)
        _collaborators.makeFirewall = [ownVpn = _collaborators.ownVpn](bool vpn) {
            PfFirewall::Environment environment;
            environment.ownVpn = ownVpn;
            return std::make_unique<PfFirewall>(vpn, std::move(environment));
        };
    if (!_collaborators.vpnSupported)
        _collaborators.vpnSupported = [] { return VPN::VPNManager::isVPNSupported(); };
    // Comes after both defaults are in place, since a callback may run as soon as it is
    // registered.
    _registrations = std::make_unique<Registrations>(*this);
    if (_collaborators.routeListener != nullptr)
        _collaborators.routeListener->start();
}

FirewallManager::~FirewallManager()
{
    // Unsubscribes first, while the members the callbacks use still exist; left to member
    // destruction, a callback could reach a partly destroyed manager.
    _registrations.reset();
    if (_collaborators.routeListener != nullptr)
        _collaborators.routeListener->stop();
}

void FirewallManager::onModuleEvent(NtfModuleStatusEvent* notification)
{
    // AutoPtr takes over the reference handed in without adding one, and releases it on every way
    // out, the early return included.
    const Poco::AutoPtr<NtfModuleStatusEvent> held(notification);
    try {
        const auto& status = held->message.modulestatus();
        if (status.modulename() != "Squid")
            return;
        const bool running = status.state();
        LOG4CPLUS_INFO(firewallLogger(), "Updating firewall state, reason: squid state changed to: " << (running ? 1 : 0));
        const std::lock_guard lock(_mutex);
        // Stored even when no back-end exists yet, so a Squid that came up before initialize still
        // counts when initialize checks the state.
        _proxyRunning = running;
        _updateState();
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(firewallLogger(), "Caught exception(onModuleEvent): what:" << error.what());
    }
}

void FirewallManager::onConfigChanged(const void*, const std::string& key)
{
    const auto found = reactingKeys().find(key);
    if (found == reactingKeys().end())
        return;
    const std::lock_guard lock(_mutex);
    if (found->second == Reaction::Reconfigure) {
        LOG4CPLUS_DEBUG(firewallLogger(), "Reconfiguring firewall, configuration changed: " << key);
        _reconfigure();
    } else {
        LOG4CPLUS_INFO(firewallLogger(), "Updating firewall state, reason: configuration changed: " << key);
        _updateState();
    }
}

bool FirewallManager::initialize()
{
    const std::lock_guard lock(_mutex);
    // The order matters: _checkState calls the back-end that _initialize creates, and it turns
    // back at once while _state is still -1.
    if (!_initialize() || !_checkState()) {
        LOG4CPLUS_INFO(firewallLogger(), "Firewall state doesn't allow applying rules");
        return false;
    }
    if (_rulesApplied()) {
        LOG4CPLUS_DEBUG(firewallLogger(), "Skip applying firewall rules - already active.");
        return true;
    }
    LOG4CPLUS_DEBUG(firewallLogger(), "Applying firewall rules.");
    return _firewall->applyRules();
}

void FirewallManager::deinitialize()
{
    const std::lock_guard lock(_mutex);
    _deinitialize();
}

void FirewallManager::updateState()
{
    const std::lock_guard lock(_mutex);
    _updateState();
}

bool FirewallManager::rulesApplied()
{
    const std::lock_guard lock(_mutex);
    return _rulesApplied();
}

bool FirewallManager::_initialize()
{
    if (_firewall) {
        LOG4CPLUS_DEBUG(firewallLogger(), "Firewall already initialized.");
        return true;
    }
    try {
        // The VPN setting is read only where VPN is supported; elsewhere the back-end is built
        // with false whatever the setting says.
        const bool vpn = _collaborators.vpnSupported() && _configuration.getBool(Profile, Configuration::module_vpn_enable, false);
        _firewall = _collaborators.makeFirewall(vpn);
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(firewallLogger(), "Caught exception during creation of firewall, what:" << error.what());
        _firewall.reset();
    }
    // Covers both a factory that threw and one that returned null. _firewall stays empty, so a
    // later initialize tries again.
    if (!_firewall) {
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to create firewall instance");
        _state = -1;
        return false;
    }
    _state = 0;
    _reconfigure();
    LOG4CPLUS_DEBUG(firewallLogger(), "Firewall initialized");
    return true;
}

void FirewallManager::_reconfigure()
{
    if (!_firewall) {
        LOG4CPLUS_ERROR(firewallLogger(), "Failed to reconfigure - firewall not initialized.");
        return;
    }
    const std::vector<uint16_t> httpPorts = portList(_configuration, Configuration::interception_network_http_port_list);
    const std::vector<uint16_t> httpsPorts =
        portList(_configuration, Configuration::interception_network_https_port_list);
    // setOption casts to the exact type held in the Any, hence the uint16_t ports, the uint16_t
    // vectors and the int32_t flags: a plain int passed for a port would be refused.
    const struct {
        Poco::Any value;
        FirewallOption option;
        const char* name;
    } options[] = {
        {_httpProxyPort, FW_OPTION_FWD_HTTP_PORT, "FW_OPTION_FWD_HTTP_PORT"},
        {_httpsProxyPort, FW_OPTION_FWD_HTTPS_PORT, "FW_OPTION_FWD_HTTPS_PORT"},
        {httpPorts, FW_OPTION_HTTP_PORTS, "FW_OPTION_HTTP_PORTS"},
        {httpsPorts, FW_OPTION_HTTPS_PORTS, "FW_OPTION_HTTPS_PORTS"},
        {int32_t{1}, FW_OPTION_ACTIVE_HTTP, "FW_OPTION_ACTIVE_HTTP"},
        {int32_t{1}, FW_OPTION_ACTIVE_HTTPS, "FW_OPTION_ACTIVE_HTTPS"},
    };
    for (const auto& option : options) {
        if (!_firewall->setOption(option.value, option.option))
            LOG4CPLUS_ERROR(firewallLogger(), "Failed to reconfigure firewall, option(" << option.name << ")");
    }
    _firewall->rebuildRules();
}

bool FirewallManager::_checkState()
{
    if (_state == -1) {
        LOG4CPLUS_WARN(firewallLogger(), "Firewall not initialized, skipping updating state.");
        return false;
    }
    // Interception needs the network switch and at least one of the two URL protections. In the
    // result, proxy down is 1, external rules 2 and interception off 4, so a stopped Squid with
    // interception off gives 5.
    const bool interception = _configuration.getBool(Profile, Configuration::interception_network_enable, false) &&
                              (_configuration.getBool(Profile, Configuration::protection_url_filtering_enable, false) ||
                               _configuration.getBool(Profile, Configuration::protection_url_malware_enable, false));
    _state = interception ? 0 : InterceptionOff;
    if (!_proxyRunning)
        _state |= ProxyNotRunning;
    // Asked every time, whatever the other bits say: it also refreshes the excluded links.
    if (_firewall->checkExternalRules())
        _state |= ExternalRules;
    LOG4CPLUS_INFO(firewallLogger(), "Firewall state: " << _state);
    return _state == 0;
}

bool FirewallManager::_rulesApplied()
{
    LOG4CPLUS_TRACE(firewallLogger(), "Check if firewall rules are applied");
    if (!_firewall)
        return false;
    const int32_t state = _firewall->rulesState();
    LOG4CPLUS_DEBUG(firewallLogger(), "Firewall rules state(" << state << ")");
    return state != 0;
}

void FirewallManager::_updateState()
{
    // With _state at -1 this takes the else branch, where _rulesApplied is false for want of a
    // back-end, so an update does not create one. When the state allows rules, the back-end is
    // asked first and left alone if they are in force; rules removed from outside are thus applied
    // again.
    if (_checkState()) {
        if (!_initialize() || _rulesApplied())
            return;
        LOG4CPLUS_DEBUG(firewallLogger(), "Applying firewall rules.");
        _firewall->applyRules();
    } else if (_rulesApplied()) {
        LOG4CPLUS_DEBUG(firewallLogger(), "Clearing firewall rules.");
        _firewall->clearRules();
    }
}

void FirewallManager::_deinitialize()
{
    // The rules are cleared before the object that can remove them is dropped. Without a back-end
    // nothing changes and only the log line is written, so a second call is allowed.
    if (_firewall) {
        _firewall->clearRules();
        _firewall.reset();
        _state = -1;
    }
    LOG4CPLUS_DEBUG(firewallLogger(), "Firewall deinitialized");
}

} // namespace Tivor
