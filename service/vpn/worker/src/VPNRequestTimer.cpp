// The request timer, the reactions to the daemon's error classes, the back-off retries,
// the traffic figures and the VPN notifications. All of it runs on the worker thread.

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/VPNWorker/VPNManagerPrivate.h"

#include <Poco/NotificationCenter.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <charconv>
#include <sstream>

namespace Tivor::VPN {

namespace {

// Runs one timer for two jobs: limiting how long a daemon request may take, and spacing the
// retries of a request answered with Backoff. When it fires, requestTimerCallback tells the jobs
// apart by _pendingRequest: a recorded request becomes a failure event for process_event, while
// PENDING_NONE with a back-off in progress leads to backoffRetry, which sends the request's event
// again. Daemon errors reach the user through handleError, and a traffic message can itself cause
// a disconnect. The timer, _pendingRequest, _reset and _userState are shared with the state
// machine's actions, so a running timer must be stopped before another is started.
log4cplus::Logger vpnLogger()
{
    return log4cplus::Logger::getInstance("VPN");
}

constexpr auto P0 = Configuration::IConfigurationManager::PROFILE_DEFAULT;

// A signed decimal in which "," may group thousands.
bool readAmount(const Message& message, const std::string& key, int64_t& value)
{
    auto found = message.find(key);
    if (found == message.end())
        return false;
    // Commas are dropped wherever they stand, without checking the groups, so "1,024" and "10,24"
    // both read as 1024.
    std::string digits;
    for (char c : found->second)
        if (c != ',')
            digits.push_back(c);
    if (digits.empty())
        return false;
    // The whole text must be used up: "12x" is refused although value already holds 12 by then, so
    // callers must not use value after a false return. A number too large for int64_t is refused
    // as well.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
}

// Takes ownership of a freshly allocated notification. Observers run inside this call, on the
// calling thread, before it returns.
void post(Poco::Notification* notification)
{
    Poco::NotificationCenter::defaultCenter().postNotification(Poco::Notification::Ptr(notification));
}

} // namespace

using P = VPNManagerPrivate;

// Returns false without touching the current timer when one is held or there is no run loop. It
// does not look at _pendingRequest, which the caller must set to match.
bool P::startTimer(double seconds)
{
    // The handle stays set after the timer has fired, so even an expired timer blocks a new one
    // until stopTimer() releases it.
    if (_requestTimer) {
        LOG4CPLUS_ERROR(vpnLogger(), "Timer is already running");
        return false;
    }
    if (!_runLoop) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to start timer");
        return false;
    }
    LOG4CPLUS_INFO(vpnLogger(), "Started timer with timeout " << seconds);
    // The log line above gives the seconds before scaling: 60 with a _timeFactor of 0.5 waits 30.
    _requestTimer = _runLoop->startTimer(seconds * _timeFactor, 0, [this] { requestTimerCallback(); });
    return true;
}

// Can be called with no timer held. It leaves _pendingRequest and _backoff alone, so a caller that
// abandons the request has to clear those itself.
void P::stopTimer()
{
    if (!_requestTimer)
        return;
    LOG4CPLUS_INFO(vpnLogger(), "Stopping timer");
    _requestTimer.reset();
}

void P::requestTimerCallback()
{
    LOG4CPLUS_INFO(vpnLogger(), "Request timeout timer fires for request " << _pendingRequest);
    // Shared ending of the request timeouts. The event goes first because the actions it reaches
    // clear _reset, and handleError stays silent while _reset is set. The state notification goes
    // last so that it carries the state the event led to. If process_event throws, no error
    // notification is posted, but the pending request is still dropped.
    auto timedOut = [this](const char* text, auto event) {
        LOG4CPLUS_ERROR(vpnLogger(), text);
        _backoff.reset();
        try {
            process_event(event);
            handleError(Other);
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(vpnLogger(), "No VPN state machine change");
        }
        _pendingRequest = PENDING_NONE;
        postStateChangedNotification();
    };
    switch (_pendingRequest) {
    case PENDING_NONE:
        // A back-off wait has no pending request, which is why updateBackoffInfo refuses to start
        // one while a request is recorded.
        if (_backoff.in_progress)
            backoffRetry();
        else
            LOG4CPLUS_ERROR(vpnLogger(), "Error: timer fires, but no request in progress");
        return;
    case PENDING_DISCONNECT:
        timedOut("Disconnect timeout", ev_daemon_disconnect_failed{});
        return;
    case PENDING_LOGIN:
        timedOut("login timeout", ev_daemon_login_failed{});
        return;
    case PENDING_CONNECT:
        timedOut("connect timeout", ev_daemon_disconnected{});
        return;
    case PENDING_LOGOUT:
        timedOut("Logout timeout", ev_daemon_logout_failed{});
        return;
    default:
        LOG4CPLUS_ERROR(vpnLogger(), "Error: timer fires, but no request in progress");
    }
}

// Only starts the refresh: a result of 0 means it was started, not that a new token is there.
// Failures are logged and not passed to the caller.
void P::refreshToken()
{
    LOG4CPLUS_INFO(vpnLogger(), "starting sts tokens reset");
    TokenService* sts = _c.tokenService ? _c.tokenService() : nullptr;
    if (sts == nullptr) {
        LOG4CPLUS_ERROR(vpnLogger(), "sts instance is not initialized");
        return;
    }
    const int result = sts->RefreshToken();
    if (result != 0)
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to start sts reset error: " << result);
    else
        LOG4CPLUS_INFO(vpnLogger(), "Succeed to start sts refresh");
}

// Decides whether an error is worth telling the user. During a reset nothing is posted, since the
// disconnect, logout and login steps are still working towards a new connection.
void P::handleError(VPNError error)
{
    LOG4CPLUS_INFO(vpnLogger(), "Handle Error " << error << " _reset " << (_reset ? 1 : 0)
                                                << " _backoff.in_progress " << (_backoff.in_progress ? 1 : 0));
    if (_reset)
        return;
    switch (error) {
    case ServerUnavailable:
    case Other:
        postConnectionErrorNotification();
        break;
    case Backoff:
        // With a retry already scheduled the user is not bothered yet; updateBackoffInfo posts the
        // error once the sequence is used up.
        if (!_backoff.in_progress)
            postConnectionErrorNotification();
        break;
    case NoInternetConnection:
        // A reconnect or reset shown through _userState already tells the user about the
        // interruption.
        if (_userState == VPN_USER_STATE_NONE)
            postConnectionErrorNotification();
        break;
    case Success:
    case TrafficExceed:
    case Authentication:
        break;
    }
}

// Schedules the next retry of a request answered with Backoff; other results end the back-off.
// With a sequence of 5 and 30, the first Backoff waits 5 seconds, backoffRetry raises num to 1,
// the second waits 30, and the third finds num 2 equal to the size and gives up with an error
// notification.
void P::updateBackoffInfo(DaemonRequestID request, VPNError error)
{
    LOG4CPLUS_TRACE(vpnLogger(), "Updating backoff info, daemon request: " << request << " VPN errorCode: " << error);
    if (error != Backoff) {
        _backoff.reset();
        return;
    }
    LOG4CPLUS_INFO(vpnLogger(), "Backoff error");
    // The list is read only at the start of a sequence, so a configuration change during the
    // retries does not shift the index. An empty list gives up at once, as 0 >= 0.
    if (_backoff.num == 0) {
        const auto values = _c.configuration.getUInt64List(P0, Configuration::sts_backoff_sequense_seconds, false);
        _backoff.sequence.assign(values.begin(), values.end());
        std::ostringstream text;
        for (auto value : _backoff.sequence)
            text << value << " ";
        LOG4CPLUS_DEBUG(vpnLogger(), "Backoff sequence : [ " << text.str() << "] ");
    }
    if (_backoff.num >= _backoff.sequence.size()) {
        LOG4CPLUS_ERROR(vpnLogger(), "Retried all backoff sequence");
        _backoff.reset();
        postConnectionErrorNotification();
        return;
    }
    if (_pendingRequest != PENDING_NONE) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to start backoff, other request is in progress");
        _backoff.reset();
        return;
    }
    _backoff.in_progress = true;
    _backoff.request = request;
    // startTimer refuses while a handle is held, even one left from a finished request.
    stopTimer();
    const auto seconds = static_cast<double>(_backoff.sequence[_backoff.num]);
    if (!startTimer(seconds)) {
        // Left marked in progress, the back-off would refuse the facade's requests for good.
        _backoff.reset();
        postConnectionErrorNotification();
        return;
    }
    LOG4CPLUS_INFO(vpnLogger(), "Started Backoff timer with timeout: " << seconds);
}

void P::backoffRetry()
{
    // Counted before the retry, so that another Backoff answer picks the next interval instead of
    // repeating this one.
    _backoff.num += 1;
    LOG4CPLUS_INFO(vpnLogger(), "Processing backoff retry, num: " << _backoff.num << " request: " << _backoff.request);
    // The fired back-off timer is released before the retried request arms its own.
    stopTimer();
    // process_event throws when the current state has no row for the event or its action fails.
    // The sequence ends then, as no request is under way whose answer could continue it.
    auto retry = [this](auto event, const char* failure) {
        try {
            process_event(event);
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(vpnLogger(), failure);
            _backoff.reset();
        }
    };
    switch (_backoff.request) {
    case DaemonLoginRequest:
        retry(ev_login{}, "Failed to proceed backoff login retry, finalizing backoff sequence");
        break;
    case DaemonLogoutRequest:
        retry(ev_logout{}, "Failed to proceed backoff logout retry, finalizing backoff sequence");
        break;
    case DaemonConnectRequest:
        retry(ev_connect{_c.configuration.getString(P0, Configuration::module_vpn_autoconnect_country, false)},
              "Failed to proceed backoff connect retry, finalizing backoff sequence");
        break;
    case DaemonDisconnectRequest:
        retry(ev_disconnect{}, "Failed to proceed backoff disconnect retry, finalizing backoff sequence");
        break;
    default:
        LOG4CPLUS_ERROR(vpnLogger(), "Invalid backof request");
        _backoff.reset();
    }
}

// Returns false with both outputs untouched when the request fails or the limit is unreadable. An
// unreadable used amount still gives true and leaves used as the caller set it, so it should be
// initialised beforehand.
bool P::getTraffic(int64_t& used, int64_t& limit)
{
    Message reply;
    if (!sendIPCMessage(DaemonGetTrafficRequest, {}, reply)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to send DaemonGetTrafficRequest request");
        return false;
    }
    int64_t newLimit = 0;
    if (!readAmount(reply, "limit", newLimit)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get VPN traffic stats");
        return false;
    }
    limit = newLimit;
    int64_t newUsed = 0;
    // Usage is capped at the limit unless the limit is -1: 1200 used of 1000 is reported as 1000.
    if (readAmount(reply, "trafficUsed", newUsed))
        used = (limit != -1 && limit < newUsed) ? limit : newUsed;
    return true;
}

void P::_daemonTrafficHandler(const Message& message)
{
    LOG4CPLUS_INFO(vpnLogger(), "Traffic stats updated");
    const auto warning = static_cast<uint32_t>(
        _c.configuration.getUInt64(P0, Configuration::module_vpn_traffic_warning_percent, false));
    int64_t limit = 0;
    if (!readAmount(message, "limit", limit)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to parse traffic updated daemon message");
        return;
    }
    int64_t used = 0;
    // readAmount may have stored a partial number before refusing the text, so the zero is set
    // again.
    if (!readAmount(message, "trafficUsed", used))
        used = 0;
    using Type = ServiceAPI::NtfVPNTrafficStatsUpdated_EventType;
    Type type = ServiceAPI::NtfVPNTrafficStatsUpdated_EventType_TRAFFIC_STATS_UPDATED;
    // These limits have no percentage to compare, and 0 would be a divisor below. Both flags are
    // cleared so that a later real limit can warn afresh.
    if (limit == -1 || limit == 0) {
        _trafficExceeded = false;
        _nearLimitPosted = false;
    } else {
        const double percent = static_cast<double>(used) / static_cast<double>(limit) * 100.0;
        LOG4CPLUS_INFO(vpnLogger(), percent << " % of traffic used");
        // With a warning level of 80 and a limit of 1000, 799 used clears both flags, 850 gives
        // the near-limit notice and 1000 disconnects.
        if (percent < warning) {
            _trafficExceeded = false;
            _nearLimitPosted = false;
        } else if (percent < 100.0) {
            // The notice goes out once per approach and only while connected. Otherwise the flag
            // stays clear, so a later message can still deliver it.
            if (!_nearLimitPosted && _state == VPN_STATE_CONNECTED) {
                LOG4CPLUS_INFO(vpnLogger(), "Posting neer to reach traffic limit");
                _nearLimitPosted = true;
                type = ServiceAPI::NtfVPNTrafficStatsUpdated_EventType_NEAR_TO_REACH_TRAFFIC_LIMIT;
            }
            _trafficExceeded = false;
        } else {
            // Runs on first reaching the limit, and again whenever the tunnel is found connected
            // despite it. ev_disconnect has a row for CONNECTED only, so in other states the call
            // throws, and the exceeded notice is still posted.
            if (!_trafficExceeded || _state == VPN_STATE_CONNECTED) {
                try {
                    process_event(ev_disconnect{});
                } catch (const std::exception&) {
                    LOG4CPLUS_ERROR(vpnLogger(), "Failed to disconnect VPN daemon ");
                }
                LOG4CPLUS_INFO(vpnLogger(), "Posting ntf traffic exceed notification");
                type = ServiceAPI::NtfVPNTrafficStatsUpdated_EventType_TRAFFIC_LIMIT_EXCEED;
            }
            used = limit;
            _trafficExceeded = true;
            _nearLimitPosted = false;
        }
    }
    LOG4CPLUS_INFO(vpnLogger(), "Posting NtfVPNTrafficStatsUpdated notification, traffic " << used << " limit " << limit);
    post(new NtfVPNTrafficStatsUpdated(type, used, limit));
}

// Reads _state, so it must run after process_event has stored the new one. The user state is added
// only when there is one to report.
void P::postStateChangedNotification()
{
    const auto state = static_cast<uint32_t>(_state);
    if (_userState == VPN_USER_STATE_NONE) {
        LOG4CPLUS_INFO(vpnLogger(), "State changed ntf newState: " << state);
        LOG4CPLUS_INFO(vpnLogger(), "Posting NtfVPNStateChanged notification");
        post(new NtfVPNStateChanged(state));
    } else {
        LOG4CPLUS_INFO(vpnLogger(), "State changed ntf newStates: " << state << " userState: " << _userState);
        LOG4CPLUS_INFO(vpnLogger(), "Posting NtfVPNStateChanged notification");
        post(new NtfVPNStateChanged(state, _userState));
    }
}

void P::postConnectionErrorNotification()
{
    LOG4CPLUS_INFO(vpnLogger(), "Posting NtfVPNConnectionError notification: connection error");
    post(new NtfVPNConnectionError(ServiceAPI::NtfVPNConnectionError_VPNError_VPN_CONNECTION_ERROR));
}

void P::postAuthenticationErrorNotification()
{
    LOG4CPLUS_INFO(vpnLogger(), "Posting NtfVPNConnectionError notification: authentication error");
    post(new NtfVPNConnectionError(ServiceAPI::NtfVPNConnectionError_VPNError_VPN_AUTHENTICATION_ERROR));
}

// Passes both amounts on as given, without the cap that getTraffic and _daemonTrafficHandler
// apply.
void P::postTrafficExceedNotification(int64_t used, int64_t limit)
{
    LOG4CPLUS_INFO(vpnLogger(), "Posting NtfVPNTrafficStatsUpdated notification, TRAFFIC_LIMIT_EXCEED");
    post(new NtfVPNTrafficStatsUpdated(ServiceAPI::NtfVPNTrafficStatsUpdated_EventType_TRAFFIC_LIMIT_EXCEED, used,
                                       limit));
}

} // namespace Tivor::VPN
