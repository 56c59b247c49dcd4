// The VPN state machine: an ordered table of rows per event type, its guards and actions.
// A row's target is stored only after its action returned, so an action that throws leaves
// the state as it was (what it did before the throw stays done).

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/VPNWorker/VPNManagerPrivate.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::VPN {

namespace {
// Moves the VPN connection through login, connect, disconnect and logout. An event given to
// process_event picks a row by the current state and guard; its action typically sends a daemon
// request, records it in _pendingRequest and arms the timer, and a later daemon event or timeout
// completes the step. A reset chains these steps by itself: disconnect, logout, login and connect,
// with _reset carrying the intent from row to row until on_connected or a failure action clears
// it. Actions report failure by throwing, and the failure events have rows for the states in which
// that leaves the machine.
log4cplus::Logger vpnLogger()
{
    return log4cplus::Logger::getInstance("VPN");
}
constexpr auto P0 = Configuration::IConfigurationManager::PROFILE_DEFAULT;
} // namespace

using P = VPNManagerPrivate;

// One transition for one event type. A null guard matches unconditionally; action must be set, as
// process_event calls it without a check.
template <class Event>
struct VPNManagerPrivate::Row {
    state_type from;
    bool (VPNManagerPrivate::*guard)(const Event&) const;
    void (VPNManagerPrivate::*action)(const Event&);
    state_type to;
};

// Takes the first row that fits, so the order within a table matters. Throws when none fits, and
// passes on whatever the action throws; callers have to be ready for both.
template <class Event>
void VPNManagerPrivate::process_event(const Event& event)
{
    for (const auto& row : rows<Event>()) {
        if (row.from != _state || (row.guard != nullptr && !(this->*row.guard)(event)))
            continue;
        (this->*row.action)(event);
        _state = row.to;
        return;
    }
    no_transition(event);
}

// Does not return normally, despite its return type. The throw tells the caller that the event has
// no meaning in the current state, which stays unchanged.
template <class Event>
VPNManagerPrivate::state_type VPNManagerPrivate::no_transition(const Event&)
{
    LOG4CPLUS_INFO(vpnLogger(), "no state transition for this event: " << Event::name << " state: " << _state);
    throw unhandledEvent();
}

// Before the daemon is configured, a login only sends the configuration and the state stays
// UNINITIALIZED. The login itself follows when ev_daemon_disconnected arrives and is_autologin
// agrees.
template <>
const std::vector<P::Row<P::ev_login>>& P::rows()
{
    static const std::vector<Row<ev_login>> table = {
        {VPN_STATE_UNINITIALIZED, nullptr, &P::do_configure_on_login, VPN_STATE_UNINITIALIZED},
        {VPN_STATE_INITIALIZED, nullptr, &P::do_login, VPN_STATE_LOGIN_IN_PROGRESS},
    };
    return table;
}

// A logout is accepted only when disconnected; from CONNECTED the tunnel has to be taken down
// first.
template <>
const std::vector<P::Row<P::ev_logout>>& P::rows()
{
    static const std::vector<Row<ev_logout>> table = {
        {VPN_STATE_DISCONNECTED, nullptr, &P::do_logout, VPN_STATE_LOGOUT_IN_PROGRESS},
    };
    return table;
}

// A back-off retry of a connect also depends on this row: the failed attempt must have brought the
// state back to DISCONNECTED, otherwise the retry throws and the sequence ends.
template <>
const std::vector<P::Row<P::ev_connect>>& P::rows()
{
    static const std::vector<Row<ev_connect>> table = {
        {VPN_STATE_DISCONNECTED, nullptr, &P::do_connect, VPN_STATE_CONNECTING},
    };
    return table;
}

// A connection still being set up cannot be cancelled with this event, as CONNECTING has no row.
template <>
const std::vector<P::Row<P::ev_disconnect>>& P::rows()
{
    static const std::vector<Row<ev_disconnect>> table = {
        {VPN_STATE_CONNECTED, nullptr, &P::do_disconnect, VPN_STATE_DISCONNECTING},
    };
    return table;
}

// A tunnel reported up before login has finished does not belong to a session set up here, so
// do_reset takes it down and starts the reset chain. A second report while CONNECTED has no row
// and throws.
template <>
const std::vector<P::Row<P::ev_daemon_connected>>& P::rows()
{
    static const std::vector<Row<ev_daemon_connected>> table = {
        {VPN_STATE_UNINITIALIZED, nullptr, &P::do_reset, VPN_STATE_DISCONNECTING},
        {VPN_STATE_LOGIN_IN_PROGRESS, nullptr, &P::do_reset, VPN_STATE_DISCONNECTING},
        {VPN_STATE_DISCONNECTED, nullptr, &P::on_connected, VPN_STATE_CONNECTED},
        {VPN_STATE_CONNECTING, nullptr, &P::on_connected, VPN_STATE_CONNECTED},
    };
    return table;
}

// Guarded rows must stand before the unguarded row of the same state, which would otherwise always
// win. In CONNECTING, for instance, an Authentication error starts a reset through logout, and
// other errors end in DISCONNECTED.
template <>
const std::vector<P::Row<P::ev_daemon_disconnected>>& P::rows()
{
    using E = ev_daemon_disconnected;
    static const std::vector<Row<E>> table = {
        {VPN_STATE_UNINITIALIZED, &P::is_autologin, &P::do_login, VPN_STATE_LOGIN_IN_PROGRESS},
        {VPN_STATE_UNINITIALIZED, nullptr, &P::on_configured, VPN_STATE_INITIALIZED},
        {VPN_STATE_DISCONNECTED, nullptr, &P::on_connect_failure, VPN_STATE_DISCONNECTED},
        {VPN_STATE_CONNECTING, &P::is_starting_reset, &P::do_logout_on_reset_start, VPN_STATE_LOGOUT_IN_PROGRESS},
        {VPN_STATE_CONNECTING, nullptr, &P::on_connect_failure, VPN_STATE_DISCONNECTED},
        {VPN_STATE_CONNECTED, nullptr, &P::do_reconnect, VPN_STATE_CONNECTING},
        {VPN_STATE_DISCONNECTING, static_cast<bool (P::*)(const E&) const>(&P::is_reset), &P::do_logout_on_reset,
         VPN_STATE_LOGOUT_IN_PROGRESS},
        {VPN_STATE_DISCONNECTING, nullptr, &P::on_disconnect_success, VPN_STATE_DISCONNECTED},
    };
    return table;
}

// A failed or timed-out disconnect returns to CONNECTED, from where ev_disconnect can be tried
// again.
template <>
const std::vector<P::Row<P::ev_daemon_disconnect_failed>>& P::rows()
{
    static const std::vector<Row<ev_daemon_disconnect_failed>> table = {
        {VPN_STATE_DISCONNECTING, nullptr, &P::on_disconnect_failure, VPN_STATE_CONNECTED},
    };
    return table;
}

// A successful login goes straight on to CONNECTING if is_autoconnect agrees, and rests in
// DISCONNECTED if not. INITIALIZED has the same pair, so a login reported with none in progress is
// accepted too.
template <>
const std::vector<P::Row<P::ev_daemon_login_succeed>>& P::rows()
{
    static const std::vector<Row<ev_daemon_login_succeed>> table = {
        {VPN_STATE_INITIALIZED, &P::is_autoconnect, &P::do_autoconnect, VPN_STATE_CONNECTING},
        {VPN_STATE_INITIALIZED, nullptr, &P::on_login_success, VPN_STATE_DISCONNECTED},
        {VPN_STATE_LOGIN_IN_PROGRESS, &P::is_autoconnect, &P::do_autoconnect, VPN_STATE_CONNECTING},
        {VPN_STATE_LOGIN_IN_PROGRESS, nullptr, &P::on_login_success, VPN_STATE_DISCONNECTED},
    };
    return table;
}

// The LOGOUT_IN_PROGRESS row serves a reset whose logout succeeded but whose do_login threw: the
// state was not advanced, so the failure has to be handled from there.
template <>
const std::vector<P::Row<P::ev_daemon_login_failed>>& P::rows()
{
    static const std::vector<Row<ev_daemon_login_failed>> table = {
        {VPN_STATE_LOGIN_IN_PROGRESS, nullptr, &P::on_login_failure, VPN_STATE_INITIALIZED},
        {VPN_STATE_LOGOUT_IN_PROGRESS, nullptr, &P::on_login_start_failure, VPN_STATE_INITIALIZED},
    };
    return table;
}

template <>
const std::vector<P::Row<P::ev_daemon_logout_succeed>>& P::rows()
{
    using E = ev_daemon_logout_succeed;
    static const std::vector<Row<E>> table = {
        {VPN_STATE_LOGOUT_IN_PROGRESS, static_cast<bool (P::*)(const E&) const>(&P::is_reset), &P::do_login,
         VPN_STATE_LOGIN_IN_PROGRESS},
    };
    return table;
}

// The first two rows serve a logout that could not be started during a reset.
// do_logout_on_reset_start throws in CONNECTING and do_logout_on_reset in DISCONNECTING, and the
// state is still the old one then.
template <>
const std::vector<P::Row<P::ev_daemon_logout_failed>>& P::rows()
{
    static const std::vector<Row<ev_daemon_logout_failed>> table = {
        {VPN_STATE_CONNECTING, nullptr, &P::on_logout_start_failure, VPN_STATE_DISCONNECTED},
        {VPN_STATE_DISCONNECTING, nullptr, &P::on_logout_start_failure, VPN_STATE_DISCONNECTED},
        {VPN_STATE_LOGOUT_IN_PROGRESS, nullptr, &P::on_logout_failure, VPN_STATE_DISCONNECTED},
    };
    return table;
}

// A restarted daemon has to be configured again, whatever was going on. UNINITIALIZED has no row,
// so the event throws there.
template <>
const std::vector<P::Row<P::ev_daemon_restarted>>& P::rows()
{
    static const std::vector<Row<ev_daemon_restarted>> table = {
        {VPN_STATE_INITIALIZED, nullptr, &P::on_restart, VPN_STATE_UNINITIALIZED},
        {VPN_STATE_LOGIN_IN_PROGRESS, nullptr, &P::on_restart, VPN_STATE_UNINITIALIZED},
        {VPN_STATE_DISCONNECTED, nullptr, &P::on_restart, VPN_STATE_UNINITIALIZED},
        {VPN_STATE_CONNECTING, nullptr, &P::on_restart, VPN_STATE_UNINITIALIZED},
        {VPN_STATE_CONNECTED, nullptr, &P::on_restart, VPN_STATE_UNINITIALIZED},
        {VPN_STATE_DISCONNECTING, nullptr, &P::on_restart, VPN_STATE_UNINITIALIZED},
        {VPN_STATE_LOGOUT_IN_PROGRESS, nullptr, &P::on_restart, VPN_STATE_UNINITIALIZED},
    };
    return table;
}

// Serves do_autoconnect throwing after a login: the state is still LOGIN_IN_PROGRESS, though the
// login itself succeeded, hence DISCONNECTED as the target.
template <>
const std::vector<P::Row<P::ev_connect_start_failure>>& P::rows()
{
    static const std::vector<Row<ev_connect_start_failure>> table = {
        {VPN_STATE_LOGIN_IN_PROGRESS, nullptr, &P::on_autoconnect_failure, VPN_STATE_DISCONNECTED},
    };
    return table;
}

// The body of process_event is in this source file, so an event type sent from another one needs
// its instantiation here to link. These lines follow the rows() specialisations, which must be
// declared before an instantiation uses them.
template void P::process_event(const ev_login&);
template void P::process_event(const ev_logout&);
template void P::process_event(const ev_connect&);
template void P::process_event(const ev_disconnect&);
template void P::process_event(const ev_daemon_connected&);
template void P::process_event(const ev_daemon_disconnected&);
template void P::process_event(const ev_daemon_restarted&);
template void P::process_event(const ev_daemon_login_succeed&);
template void P::process_event(const ev_daemon_login_failed&);
template void P::process_event(const ev_daemon_logout_succeed&);
template void P::process_event(const ev_daemon_logout_failed&);
template void P::process_event(const ev_daemon_disconnect_failed&);
template void P::process_event(const ev_connect_start_failure&);

// Guards.

bool P::is_autologin(const ev_daemon_disconnected&) const
{
    // Autoconnect needs a login first, and a reset has to log in again, so neither waits for a
    // look at the token state.
    if (_c.configuration.getBool(P0, Configuration::module_vpn_autoconnect_enabled, false) || _reset)
        return true;
    // With autoconnect off, a valid token is enough to log in. Without a token service the answer
    // is no, and the machine waits in INITIALIZED for ev_login.
    TokenService* sts = _c.tokenService ? _c.tokenService() : nullptr;
    return sts != nullptr && sts->getState() == TokenService::ValidToken;
}

// Besides the setting, a reset or an interrupted reconnect asks for the tunnel back.
// do_autoconnect checks the setting again to choose the country.
bool P::is_autoconnect(const ev_daemon_login_succeed&) const
{
    return _c.configuration.getBool(P0, Configuration::module_vpn_autoconnect_enabled, false) || _reset ||
           _userState == VPN_USER_STATE_RECONNECT;
}

// Looks only at the error carried by the event, not at _reset, which the chosen action sets
// afterwards.
bool P::is_starting_reset(const ev_daemon_disconnected& event) const
{
    if (event.errorCode != Authentication)
        return false;
    LOG4CPLUS_ERROR(vpnLogger(), "Authentication error trying to start reset");
    return true;
}

bool P::is_reset(const ev_daemon_disconnected&) const
{
    return _reset;
}

bool P::is_reset(const ev_daemon_logout_succeed&) const
{
    return _reset;
}

// Helpers of the actions.

void P::startArmedTimer(const char* timerText, const char* failureText)
{
    if (!startTimer(60.0)) {
        LOG4CPLUS_ERROR(vpnLogger(), failureText);
        _pendingRequest = PENDING_NONE;
        throw managerError();
    }
    LOG4CPLUS_INFO(vpnLogger(), timerText);
}

// The old timer goes first because startTimer refuses while one is held. The request is recorded
// before the new timer starts, since requestTimerCallback reads it to choose the failure event.
void P::arm(PendingRequest request, const char* timerText, const char* failureText)
{
    stopTimer();
    _pendingRequest = request;
    startArmedTimer(timerText, failureText);
}

// Common end of a finished or failed operation. It also drops a running reset or reconnect, so
// actions that continue one must not call it. _backoff is left alone.
void P::settle()
{
    stopTimer();
    _reset = false;
    _userState = VPN_USER_STATE_NONE;
    _pendingRequest = PENDING_NONE;
}

// Success means only that the message got through. The reply is discarded, and the result of the
// request is expected as a separate daemon event.
void P::sendOrThrow(DaemonRequestID id, const Message& request, const char* failureText)
{
    Message reply;
    if (!sendIPCMessage(id, request, reply)) {
        LOG4CPLUS_ERROR(vpnLogger(), failureText);
        throw transportError();
    }
}

// Returning normally does not mean a login request was sent. With no stored token it only starts a
// token refresh, and the caller arms the login timer all the same, so a login that never follows
// ends as a login timeout.
void P::startLogin()
{
    const std::string token = _c.configuration.getString(P0, Configuration::sts_access_token, false);
    if (token.empty()) {
        TokenService* sts = _c.tokenService ? _c.tokenService() : nullptr;
        if (sts == nullptr) {
            LOG4CPLUS_ERROR(vpnLogger(), "sts instance is not initialized");
            throw authenticationError();
        }
        const int result = sts->RefreshToken();
        if (result != 0) {
            LOG4CPLUS_ERROR(vpnLogger(), "Failed to start sts reset error: " << result);
            // Posted only when the refresh is refused; a missing token service throws without a
            // notification.
            postAuthenticationErrorNotification();
            throw authenticationError();
        }
        LOG4CPLUS_INFO(vpnLogger(), "Succeed to start sts refresh");
        return;
    }
    // The token itself never reaches the log.
    LOG4CPLUS_INFO(vpnLogger(), "Starting VPN login with the stored access token");
    Message reply;
    if (!sendIPCMessage(DaemonLoginRequest, {{"access_token", token}}, reply)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to start login");
        throw transportError();
    }
    LOG4CPLUS_INFO(vpnLogger(), "Successfully sent login request");
}

void P::configure()
{
    // The refresh settings are cut to 32 bits before being written as text, so they must stay
    // below 4294967296.
    Message request = {
        {"countriesCacheTTL", "600"},
        {"trafficCacheTTL",
         std::to_string(static_cast<uint32_t>(
             _c.configuration.getUInt64(P0, Configuration::module_vpn_limited_refresh_seconds, false)))},
        {"unlimitedTrafficCacheTTl",
         std::to_string(static_cast<uint32_t>(
             _c.configuration.getUInt64(P0, Configuration::module_vpn_unlimited_refresh_seconds, false)))},
    };
    const std::string protocol = _c.configuration.getString(P0, Configuration::module_vpn_protocol, false);
    // The key is left out, not sent empty, when no protocol is configured.
    if (!protocol.empty())
        request["protocol"] = protocol;
    LOG4CPLUS_INFO(vpnLogger(), "Sending DaemonConfigureRequest to VPN daemon");
    sendOrThrow(DaemonConfigureRequest, request, "Failed to configure Tunneld");
}

// Both arguments must be string literals, because they are joined with the text at compile time.
#define HX_VPN_ACTION(action, event) LOG4CPLUS_INFO(vpnLogger(), "StateMachine: " action "(" event ")")

// Actions.

void P::do_configure_on_login(const ev_login&)
{
    HX_VPN_ACTION("do_configure_on_login", "ev_login");
    // Sent before the timer is armed, so a failed send throws with no new login pending.
    configure();
    // A request already recorded keeps its own timer and its own timeout event.
    if (_pendingRequest == PENDING_NONE)
        arm(PENDING_LOGIN, "Starting request timer for Login", "Failed to start timer for login");
}

void P::do_login(const ev_login&)
{
    HX_VPN_ACTION("do_login", "ev_login");
    // Stopped before startLogin, so that an old timer cannot fire later if the login cannot be
    // started and arm() is never reached.
    stopTimer();
    startLogin();
    arm(PENDING_LOGIN, "Starting request timer for login", "Failed to start timer for login");
}

void P::do_login(const ev_daemon_disconnected&)
{
    HX_VPN_ACTION("do_login", "ev_daemon_disconnected");
    // The old timer is not stopped first: if startLogin throws, a timer armed by
    // do_configure_on_login goes on limiting the pending login. arm() replaces it on success.
    startLogin();
    arm(PENDING_LOGIN, "Starting request timer for Login", "Failed to start timer for login");
}

// The login step of a reset. _reset stays set, so is_autoconnect will go on to connect once the
// login succeeds.
void P::do_login(const ev_daemon_logout_succeed&)
{
    HX_VPN_ACTION("login", "ev_daemon_logout_succeed");
    stopTimer();
    startLogin();
    arm(PENDING_LOGIN, "Starting request timer for Login", "Failed to start timer for login");
}

// The move to INITIALIZED is the whole effect.
void P::on_configured(const ev_daemon_disconnected&)
{
    HX_VPN_ACTION("on_configured", "ev_daemon_disconnected");
}

// Starts a reset by taking the tunnel down. The flags are set last, so a failed send or timer
// leaves no half-started reset that would silence handleError. From here is_reset leads the next
// ev_daemon_disconnected to the logout.
void P::do_reset(const ev_daemon_connected&)
{
    HX_VPN_ACTION("do_reset", "ev_daemon_connected");
    sendOrThrow(DaemonDisconnectRequest, {}, "Failed to start disconnect");
    arm(PENDING_DISCONNECT, "Starting request timer for disconnect", "Failed to start timer for disconnect");
    _reset = true;
    _userState = VPN_USER_STATE_RESET;
}

// Leaves _userState as it is, unlike settle(). An interrupted reconnect therefore survives the
// restart, and is_autoconnect connects again after the next login.
void P::on_restart(const ev_daemon_restarted&)
{
    HX_VPN_ACTION("on_restart", "ev_daemon_restarted");
    stopTimer();
    _reset = false;
    _pendingRequest = PENDING_NONE;
}

// Reached only after is_autoconnect has declined, so _reset is already false and needs no
// clearing.
void P::on_login_success(const ev_daemon_login_succeed&)
{
    HX_VPN_ACTION("on_login_success", "ev_daemon_login_succeed");
    stopTimer();
    _pendingRequest = PENDING_NONE;
}

void P::do_autoconnect(const ev_daemon_login_succeed&)
{
    HX_VPN_ACTION("do_autoconnect", "ev_daemon_login_succeed");
    // The login is over, but its timer runs on until arm() replaces it. If the send fails,
    // on_autoconnect_failure stops it through settle().
    _pendingRequest = PENDING_NONE;
    std::string country;
    // The configured country wins even during a reset. With autoconnect off, a _lastCountry of
    // "de" is used again, and an empty one becomes "any".
    if (_c.configuration.getBool(P0, Configuration::module_vpn_autoconnect_enabled, false))
        country = _c.configuration.getString(P0, Configuration::module_vpn_autoconnect_country, false);
    else
        country = _lastCountry.empty() ? "any" : _lastCountry;
    sendOrThrow(DaemonConnectRequest, {{"country", country}}, "Failed to start connect");
    if (_pendingRequest == PENDING_NONE)
        arm(PENDING_CONNECT, "Starting request timer for connect", "Failed to start timer for connect");
}

// Tells the user itself, because no connect request is pending whose timeout could do so.
void P::on_autoconnect_failure(const ev_connect_start_failure&)
{
    HX_VPN_ACTION("on_autoconnect_failure", "ev_connect_start_failure");
    settle();
    postConnectionErrorNotification();
}

// Giving up on the login also ends a reset, so handleError may report again afterwards.
void P::on_login_failure(const ev_daemon_login_failed&)
{
    HX_VPN_ACTION("on_login_failure", "ev_daemon_login_failed");
    settle();
}

void P::on_login_start_failure(const ev_daemon_login_failed&)
{
    HX_VPN_ACTION("on_login_start_failure", "ev_daemon_login_failed");
    settle();
}

// A failed send throws before arm(), so no logout is recorded as pending and the state stays
// DISCONNECTED.
void P::do_logout(const ev_logout&)
{
    HX_VPN_ACTION("do_logout", "ev_logout");
    sendOrThrow(DaemonLogoutRequest, {}, "Failed to start logout");
    arm(PENDING_LOGOUT, "Starting request timer for logout", "Failed to start timer for logout");
}

// Ends a reset or reconnect as well as a plain connect, since settle() clears both flags.
void P::on_connected(const ev_daemon_connected&)
{
    HX_VPN_ACTION("on_connected", "ev_daemon_connected");
    settle();
}

void P::do_connect(const ev_connect& event)
{
    HX_VPN_ACTION("do_connect", "ev_connect");
    sendOrThrow(DaemonConnectRequest, {{"country", event.country}}, "Failed to start connect");
    arm(PENDING_CONNECT, "Starting request timer for connect", "Failed to start timer for connect");
}

// Enters the reset chain at the logout, as there is no tunnel to take down. If the send fails, the
// flags and the connect timer are untouched. If only the timer fails, the flags are already set,
// and on_logout_start_failure clears them.
void P::do_logout_on_reset_start(const ev_daemon_disconnected&)
{
    HX_VPN_ACTION("do_logout_on_reset_start", "ev_daemon_disconnected");
    sendOrThrow(DaemonLogoutRequest, {}, "Failed to start logout");
    stopTimer();
    _reset = true;
    _userState = VPN_USER_STATE_RESET;
    _pendingRequest = PENDING_LOGOUT;
    startArmedTimer("Starting request timer for logout", "Failed to start timer for logout");
}

void P::do_disconnect(const ev_disconnect&)
{
    HX_VPN_ACTION("do_disconnect", "ev_disconnect");
    sendOrThrow(DaemonDisconnectRequest, {}, "Failed to start disconnect");
    arm(PENDING_DISCONNECT, "Starting request timer for disconnect", "Failed to start timer for disconnect");
}

// Also runs when already DISCONNECTED, so it must bear being repeated.
void P::on_connect_failure(const ev_daemon_disconnected& event)
{
    HX_VPN_ACTION("on_connect_failure", "ev_daemon_disconnected");
    stopTimer();
    _reset = false;
    // Without internet a reconnect is only suspended: RECONNECT is kept, so is_autoconnect tries
    // again after a later login, and handleError posts nothing for NoInternetConnection. Other
    // errors end the reconnect.
    if (_userState == VPN_USER_STATE_RECONNECT && (event.errorCode == Success || event.errorCode == NoInternetConnection)) {
        LOG4CPLUS_INFO(vpnLogger(), "No internet connection error on reconnect");
        if (_c.startOfflineMode)
            _c.startOfflineMode();
    } else {
        _userState = VPN_USER_STATE_NONE;
    }
    _pendingRequest = PENDING_NONE;
}

// Answers an unexpected loss of the tunnel by connecting to _lastCountry again. _reset and
// RECONNECT are set only after the send, so a failed one leaves the state CONNECTED with nothing
// pending. While _reset is set, handleError stays quiet.
void P::do_reconnect(const ev_daemon_disconnected&)
{
    HX_VPN_ACTION("do_reconnect", "ev_daemon_disconnected");
    stopTimer();
    _pendingRequest = PENDING_NONE;
    sendOrThrow(DaemonConnectRequest, {{"country", _lastCountry}}, "Failed to start connect");
    _pendingRequest = PENDING_CONNECT;
    _reset = true;
    _userState = VPN_USER_STATE_RECONNECT;
    startArmedTimer("Starting request timer for connect", "Failed to start timer for connect");
}

// Second step of the reset begun by do_reset, which has already set _reset and _userState. If the
// send fails, the state stays DISCONNECTING, where ev_daemon_logout_failed has a row.
void P::do_logout_on_reset(const ev_daemon_disconnected&)
{
    HX_VPN_ACTION("do_logout_on_reset", "ev_daemon_disconnected");
    stopTimer();
    sendOrThrow(DaemonLogoutRequest, {}, "Failed to start logout");
    _pendingRequest = PENDING_LOGOUT;
    startArmedTimer("Starting request timer for logout", "Failed to start timer for logout");
}

// Abandons the reset: with _reset cleared, no later event carries the chain on.
void P::on_logout_start_failure(const ev_daemon_logout_failed&)
{
    HX_VPN_ACTION("on_logout_start_failure", "ev_daemon_logout_failed");
    settle();
}

// Reached only for a plain disconnect, as the row guarded by is_reset comes first.
void P::on_disconnect_success(const ev_daemon_disconnected&)
{
    HX_VPN_ACTION("on_disconnect_success", "ev_daemon_disconnected");
    settle();
}

// Clearing _reset matters here: the state returns to CONNECTED, and a flag left set would turn the
// next plain disconnect into a reset.
void P::on_disconnect_failure(const ev_daemon_disconnect_failed&)
{
    HX_VPN_ACTION("on_disconnect_failure", "ev_daemon_disconnect_failed");
    settle();
}

// Also the end of a logout timeout, which sends the same event.
void P::on_logout_failure(const ev_daemon_logout_failed&)
{
    HX_VPN_ACTION("on_logout_failure", "ev_daemon_logout_failed");
    settle();
}

} // namespace Tivor::VPN
