/*
 * Turns VPN calls into messages made of text pairs, sends them to a worker and reads its replies.
 * Requests pass through request(), which covers a missing worker and a failed send; the caller
 * then checks the reply. The constructor subscribes to configuration changes and registers the
 * status callback, so the module_vpn_enable setting can start or stop the module later.
 * Notification observers are added by initialize() and removed by terminate(), which share
 * _lifeMutex and the _initialized flag. Notices from configuration and notifications go through
 * notifyWorker(), where the reply is dropped.
 */
#include "Tivor/VPNManager/VPNManager.h"

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Platform/OsRelease.h"
#include "Tivor/Util/SystemISOLocale.h"
#include "Tivor/VPN/MessageIDs.h"
#include "Tivor/VPNWorker/VPNManagerPrivate.h"

#include <Poco/AutoPtr.h>
#include <Poco/Delegate.h>
#include <Poco/NotificationCenter.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <charconv>
#include <new>

namespace Tivor::VPN {

namespace {

log4cplus::Logger vpnLogger()
{
    return log4cplus::Logger::getInstance("VPN");
}

constexpr auto P0 = Configuration::IConfigurationManager::PROFILE_DEFAULT;

using STSObserver = AdvancedObserver<VPNManager, NtfSTSRequestComplete>;
using ConnectionObserver = AdvancedObserver<VPNManager, NtfConnectionEvent>;

// Whole-text decimal.
template <class Number> bool parseNumber(const std::string& text, Number& value)
{
    // from_chars accepts no leading blank or plus sign and reports values that don't fit the type.
    // The end check refuses trailing text: "1e3" stops at the "e". In that case value has already
    // been set to 1, so callers must not use it after a false.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The refusal of a login, connect or disconnect: an empty reply means the worker took it.
bool accepted(const Message& reply, std::string& error)
{
    if (reply.empty())
        return true;
    // Any entry is a refusal, even without an "error" key: {"other": "x"} gives CONNECTION_ERROR.
    // On acceptance error is left as it was.
    auto found = reply.find("error");
    error = found != reply.end() ? found->second : "CONNECTION_ERROR";
    return false;
}

} // namespace

// If the worker can't be allocated, _worker is null and the object still exists: requests then
// fail with a log line, and no configuration changes are followed. The nothrow form covers only
// the allocation, an exception from the worker's constructor still gets out.
VPNManager::VPNManager(Services services, VPNCollaborators worker, Send send, double timeFactor)
    : _services(std::move(services))
    , _supervisor(worker.supervisor)
    , _worker(new (std::nothrow) VPNManagerPrivate(std::move(worker), timeFactor))
    , _send(std::move(send))
{
    if (_worker) {
        // A send function passed in takes precedence over the worker's sendMessage. The default
        // one captures this, so the object has to stay at its address.
        if (!_send)
            _send = [this](int32_t id, const Message& request, Message& reply) {
                return _worker->sendMessage(id, request, reply);
            };
        _services.configuration.configChanged += Poco::delegate(this, &VPNManager::onConfigChangedEvent);
    }
    // Registered without a worker too, since getStatus asks only the supervisor, the configuration
    // and the URL callbacks.
    _services.diagnostics.registerModule("VPNModule", StatusCallback_t::make<VPNManager, &VPNManager::getStatus>(this));
}

// Poco finds the subscription by comparing target and method, so a newly built delegate removes
// the one added in the constructor. The condition mirrors the one there.
VPNManager::~VPNManager()
{
    if (_worker)
        _services.configuration.configChanged -= Poco::delegate(this, &VPNManager::onConfigChangedEvent);
}

bool VPNManager::isVPNSupported()
{
    return isVPNSupported(Platform::OsReleasePath);
}

// Version 10.12 is refused, while 10.13 and 11.0 are supported; for 11.0 the major number alone
// decides. If the version can't be read, the answer is false.
bool VPNManager::isVPNSupported(const char* osReleasePath)
{
    int major = 0;
    int minor = 0;
    bool supported = false;
    if (OSInfo::getProductVersion_OSX(major, minor, osReleasePath))
        supported = major > 10 || minor > 12;
    else
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get OS Version");
    LOG4CPLUS_INFO(vpnLogger(), "VPN is supported " << supported);
    return supported;
}

// True only if this call started the module. False also comes back when it is already running, so
// a caller that needs to tell the cases apart has to ask isInitialized.
bool VPNManager::initialize()
{
    std::lock_guard lock(_lifeMutex);
    if (!_services.configuration.getBool(P0, Configuration::module_vpn_enable, false)) {
        LOG4CPLUS_INFO(vpnLogger(), "Skip initializing VPNManager, VPN is disabled");
        return false;
    }
    if (!_worker || _initialized)
        return false;
    // The worker starts first. If that fails, neither the flag nor the observers are touched and a
    // later call can try again.
    if (!_worker->initialize())
        return false;
    _initialized.exchange(true);
    auto& center = Poco::NotificationCenter::defaultCenter();
    // The center keeps a clone of the observer, so a temporary is enough; terminate removes it by
    // comparing with an equal one.
    center.addObserver(STSObserver(*this, &VPNManager::onSTSNtf));
    center.addObserver(ConnectionObserver(*this, &VPNManager::onConnectEvent));
    return true;
}

void VPNManager::terminate()
{
    std::lock_guard lock(_lifeMutex);
    if (!_worker || !_initialized)
        return;
    // Reverse order of initialize: the flag and the observers go first, so that no new notices are
    // taken on while the worker stops.
    _initialized.exchange(false);
    auto& center = Poco::NotificationCenter::defaultCenter();
    center.removeObserver(STSObserver(*this, &VPNManager::onSTSNtf));
    center.removeObserver(ConnectionObserver(*this, &VPNManager::onConnectEvent));
    _worker->terminate();
}

// False means that nothing was delivered, and failureText is logged only for a failed send.
// Whether the reply makes sense is for the caller to check.
bool VPNManager::request(int32_t messageId, const Message& message, Message& reply, const char* failureText)
{
    // Without a worker _send may be empty, and calling an empty std::function throws.
    if (!_worker) {
        LOG4CPLUS_ERROR(vpnLogger(), "VPNManagerPrivate is not allocated");
        return false;
    }
    if (!_send(messageId, message, reply)) {
        LOG4CPLUS_ERROR(vpnLogger(), failureText);
        return false;
    }
    return true;
}

bool VPNManager::getState(uint32_t& realState, uint32_t& userState)
{
    LOG4CPLUS_INFO(vpnLogger(), "get state request");
    Message reply;
    if (!request(GetStateMessage, {}, reply, "Failed to get VPN State"))
        return false;
    std::string realText;
    std::string userText;
    uint32_t real = 0;
    uint32_t user = 0;
    // Both values are parsed into locals first, so a missing or unreadable one leaves both outputs
    // untouched.
    if (!VPNManagerPrivate::getMapValue(reply, "realState", realText)
        || !VPNManagerPrivate::getMapValue(reply, "userState", userText) || !parseNumber(realText, real)
        || !parseNumber(userText, user)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get VPN state");
        return false;
    }
    // An upper bound is enough: the type is unsigned, and parseNumber refuses a minus sign.
    if (real > VPNManagerPrivate::VPN_STATE_CONNECTED) {
        LOG4CPLUS_ERROR(vpnLogger(), "Invalid real state received " << real);
        return false;
    }
    // Stored before the user state is checked. With states 4 and 3 the call returns false, yet
    // realState is already 4; callers must go by the return value.
    realState = real;
    if (user > VPNManagerPrivate::VPN_USER_STATE_NONE) {
        LOG4CPLUS_ERROR(vpnLogger(), "Invalid user state received " << user);
        return false;
    }
    userState = user;
    LOG4CPLUS_INFO(vpnLogger(), "GetState request realState: " << real << " userState: " << user);
    return true;
}

bool VPNManager::getCoutries(std::vector<std::string>& countries)
{
    LOG4CPLUS_INFO(vpnLogger(), "get countries request");
    Message reply;
    if (!request(GetCountriesMessage, {}, reply, "Failed to get VPN countries list"))
        return false;
    std::string list;
    if (!VPNManagerPrivate::getMapValue(reply, "CountriesList", list)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get VPN countries list");
        return false;
    }
    // An empty list is a success that keeps the caller's previous entries.
    if (list.empty())
        return true;
    std::vector<std::string> pieces;
    size_t start = 0;
    // For " de,fr" the comma at 3 gives " de" and start 4; then no comma is found, the end 6 is
    // used, "fr" is added and start becomes 7, which ends the loop. Empty pieces are skipped and
    // blanks are kept. start may equal the size after a trailing comma, which find allows.
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            pieces.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    countries = std::move(pieces);
    return true;
}

// The limit is required and the used amount optional: without a readable limit both outputs stay
// as they were.
bool VPNManager::getTraffic(int64_t& used, int64_t& limit)
{
    LOG4CPLUS_INFO(vpnLogger(), "get traffic request");
    Message reply;
    if (!request(GetTrafficMessage, {}, reply, "Failed to get VPN traffic stats"))
        return false;
    std::string text;
    int64_t value = 0;
    if (!VPNManagerPrivate::getMapValue(reply, "limit", text) || !parseNumber(text, value)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get VPN traffic stats");
        return false;
    }
    limit = value;
    value = 0;
    // The second reset is needed because a failed parse can leave a partial number: "12x" would
    // leave 12 behind.
    if (!VPNManagerPrivate::getMapValue(reply, "trafficUsed", text) || !parseNumber(text, value))
        value = 0;
    used = value;
    return true;
}

bool VPNManager::login(std::string& error)
{
    LOG4CPLUS_INFO(vpnLogger(), "login request");
    Message reply;
    // The && keeps accepted from running after a failed send, so error is written only when the
    // worker itself refused. connect and disconnect work the same way.
    return request(LoginMessage, {}, reply, "Failed to start VPN login") && accepted(reply, error);
}

bool VPNManager::connect(const std::string& country, std::string& error)
{
    LOG4CPLUS_INFO(vpnLogger(), "connect request, country: " << country);
    Message reply;
    return request(ConnectMessage, {{"country", country}}, reply, "Failed to start VPN connect")
        && accepted(reply, error);
}

bool VPNManager::disconnect(std::string& error)
{
    LOG4CPLUS_INFO(vpnLogger(), "disconnect request");
    Message reply;
    return request(DisconnectMessage, {}, reply, "Failed to start VPN disconnect") && accepted(reply, error);
}

bool VPNManager::getCountry(std::string& country)
{
    LOG4CPLUS_INFO(vpnLogger(), "get country request");
    Message reply;
    if (!request(GetCountryMessage, {}, reply, "Failed to get country"))
        return false;
    if (!VPNManagerPrivate::getMapValue(reply, "Country", country)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get country");
        return false;
    }
    return true;
}

// The module works if the daemon runs and each enabled URL protection reports that it works. A
// protection that is off, or has no callback, doesn't count. The result is always true, as the
// verdict is in status; message is replaced only on failure.
bool VPNManager::getStatus(ModuleStatus& status)
{
    bool working = _supervisor.isRunning();
    auto& configuration = _services.configuration;
    const bool malware = configuration.getBool(P0, Configuration::protection_url_malware_enable, false);
    const bool filtering = configuration.getBool(P0, Configuration::protection_url_filtering_enable, false);
    ModuleStatus scratch;
    if (filtering && _services.urlFilteringStatus) {
        _services.urlFilteringStatus(scratch);
        working = working && scratch.status;
    }
    if (malware && _services.urlProtectionStatus) {
        // Starts from a fresh status, so that the filtering result can't pass for the malware one.
        scratch = ModuleStatus();
        _services.urlProtectionStatus(scratch);
        working = working && scratch.status;
    }
    status.status = working;
    status.error = MODULE_STATUS_WORKING;
    if (!working) {
        status.message = "VPN functionality has improper state.";
        status.error = MODULE_STATUS_VPN_IMPROPER;
    }
    return true;
}

// An empty interface or router counts as a failure, even if the worker reports success. The
// outputs may have been written by then.
bool VPNManager::getConnectionInfo(std::string& interface, std::string& router) const
{
    if (_worker && _worker->getConnectionInfo(interface, router) && !interface.empty() && !router.empty())
        return true;
    LOG4CPLUS_ERROR(vpnLogger(), "Failed to get connection info");
    return false;
}

// True means only that the message was sent; the reply is not looked at. Callers log a failure
// themselves, each with its own text.
bool VPNManager::notifyWorker(int32_t messageId, const Message& message)
{
    Message reply;
    return _worker && _send(messageId, message, reply);
}

void VPNManager::onConfigChangedEvent(const void*, const std::string& key)
{
    onConfigChanged(key);
}

void VPNManager::onConfigChanged(const std::string& key)
{
    if (key == Configuration::interception_network_enable || key == Configuration::product_license_zazodizoz_id) {
        LOG4CPLUS_DEBUG(vpnLogger(), "onConfigChanged key: " << key);
        if (!_initialized) {
            LOG4CPLUS_ERROR(vpnLogger(), "Skipping request because VPN is not initialized");
            return;
        }
        // Only the name of the key is sent, not its new value.
        if (!notifyWorker(ConfigChangedMessage, {{"key", key}}))
            LOG4CPLUS_ERROR(vpnLogger(), "Failed to notify VPN Mananger that config changed, transport error");
    } else if (key == Configuration::module_vpn_enable) {
        // The event carries just the key, so the value is read again here. The _initialized checks
        // below run without the lock; initialize and terminate repeat them under _lifeMutex, so a
        // change in between does no double work.
        const bool enabled = _services.configuration.getBool(P0, Configuration::module_vpn_enable, false);
        LOG4CPLUS_DEBUG(vpnLogger(), "vpn status: " << (enabled ? "enabled" : "disabled"));
        // A true while already running keeps the module running.
        if (enabled && !_initialized) {
            LOG4CPLUS_INFO(vpnLogger(), "Initializing VPNManager");
            initialize();
        } else if (!enabled && _initialized) {
            LOG4CPLUS_INFO(vpnLogger(), "Terminating VPNManager");
            terminate();
        }
    }
}

void VPNManager::onSTSNtf(NtfSTSRequestComplete* notification)
{
    // Takes over the caller's reference without adding one and releases it on every way out,
    // exceptions included.
    const Poco::AutoPtr<NtfSTSRequestComplete> held(notification);
    // Standard exceptions end here as a log line, so they don't reach the code that delivers the
    // notification.
    try {
        LOG4CPLUS_INFO(vpnLogger(), "STS request complete notification received");
        const uint64_t code = notification->message.returncode();
        if (!notifyWorker(STSNotifMessage, {{"return_code", std::to_string(code)}}))
            LOG4CPLUS_ERROR(vpnLogger(), "Failed to notify VPN Mananger that STS request performed");
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(vpnLogger(), "Caught exception(onSTSNtf): what:" << e.what());
    }
}

void VPNManager::onConnectEvent(NtfConnectionEvent* notification)
{
    const Poco::AutoPtr<NtfConnectionEvent> held(notification);
    try {
        const int status = static_cast<int>(notification->message.networkstatus());
        LOG4CPLUS_INFO(vpnLogger(), "Autodiagnostic connection event, new state " << status);
        // Only a network that came online is passed to the worker; for other states the log line
        // above is all that happens.
        if (status == ServiceAPI::NETWORK_STATUS_ONLINE && !notifyWorker(NetworkConnectedMessage, {}))
            LOG4CPLUS_ERROR(vpnLogger(), "Failed to notify VPN Mananger that network is connected");
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(vpnLogger(), "Caught exception(onConnectEvent): what:" << e.what());
    }
}

} // namespace Tivor::VPN
