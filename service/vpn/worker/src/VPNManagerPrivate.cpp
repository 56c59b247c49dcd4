// The VPN worker: its thread and ports, the facade's requests and the daemon's
// notifications, each turned into state-machine events.

#include "Tivor/VPNWorker/VPNManagerPrivate.h"

#include "Tivor/VPNWorker/PortDaemonChannel.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/MsgPort/MessagePort.h"
#include "Tivor/Notify/Notifications.h"

#include <Poco/NotificationCenter.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <charconv>

namespace Tivor::VPN {

namespace {

// Looked up by name on each call; log4cplus returns the same logger for the same name, so no
// logger has to be kept here.
log4cplus::Logger vpnLogger()
{
    return log4cplus::Logger::getInstance("VPN");
}

constexpr auto P0 = Configuration::IConfigurationManager::PROFILE_DEFAULT;

// Whole-text decimal; throws std::invalid_argument otherwise (the dispatcher logs it).
template <class Number>
Number toNumber(const std::string& text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so the end check is what rejects
    // trailing text: "12x" yields 12 but ends one character short and throws. Empty text, a
    // leading space and a value too large for Number come back as errors and throw as well.
    if (error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("not a number: " + text);
    return value;
}

// Falls back to the number itself, so an id without a name can still be logged.
std::string nameOf(const std::map<int32_t, std::string>& names, int32_t id)
{
    auto found = names.find(id);
    return found != names.end() ? found->second : std::to_string(id);
}

} // namespace

using P = VPNManagerPrivate;

// A missing key leaves value as it was, and a key with empty text counts as found, so callers that
// need real text must test for empty themselves.
bool P::getMapValue(const Message& message, const std::string& key, std::string& value)
{
    auto found = message.find(key);
    if (found == message.end())
        return false;
    value = found->second;
    return true;
}

// The channel is read from _c, not from the parameter, which has been moved from by then; _c must
// therefore stay declared before _daemonChannel in the class.
P::VPNManagerPrivate(VPNCollaborators collaborators, double timeFactor)
    : _c(std::move(collaborators)), _timeFactor(timeFactor), _daemonChannel(_c.daemonChannel),
      _runLoop(std::make_unique<MsgPort::RunLoop>())
{
    // A channel handed in by the collaborators is used but not owned. Otherwise the worker makes
    // its own, with both timeouts scaled by the factor: 0.5 turns 2.0 into 1.0.
    if (_daemonChannel == nullptr) {
        _ownDaemonChannel = std::make_unique<PortDaemonChannel>(_c.runDir, 2.0 * timeFactor, 2.0 * timeFactor);
        _daemonChannel = _ownDaemonChannel.get();
    }
}

P::~VPNManagerPrivate()
{
    // Destroying a joinable std::thread ends the process, hence the join. It doesn't stop the
    // loop, so terminate() has to come first or this waits until the loop ends by itself.
    if (_thread.joinable())
        _thread.join();
}

// Start and stop.

bool P::initialize()
{
    LOG4CPLUS_INFO(vpnLogger(), "Starting VPNManager");
    _c.proxy.restartFirewallManager();
    // Held for the whole call, so that starting, terminate() and the sending part of sendMessage()
    // exclude one another.
    std::lock_guard lock(_mutex);
    // A worker that ended early because its ports couldn't be opened leaves a finished but
    // joinable thread behind, and assigning a new thread over it would end the process.
    if (_thread.joinable())
        _thread.join();
    {
        std::lock_guard held(_startMutex);
        // Has to be cleared before the thread exists; a true left from an earlier run would let
        // the wait below return at once.
        _workerReady = false;
    }
    try {
        _thread = std::thread([this] { workerRun(); });
    } catch (const std::system_error&) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to start VPNManager thread");
        return false;
    }
    // Returns once the worker serves its ports or has ended, so that a terminate right
    // after this never waits for a loop that is still being made.
    std::unique_lock wait(_startMutex);
    // The predicate covers both a worker that announces itself before the wait begins and a
    // spurious wake-up.
    _started.wait(wait, [this] { return _workerReady; });
    // True means that the thread was started and has announced itself. A worker that failed to
    // open its ports announces itself too, so it also leads here.
    return true;
}

// Stops the loop, joins the worker and then undoes the proxy route. The result tells whether a
// published loop was stopped: a second call in a row returns false, yet still runs the clean-up.
bool P::terminate()
{
    LOG4CPLUS_INFO(vpnLogger(), "Terminating VPNManager thread");
    std::lock_guard lock(_mutex);
    bool stopped = false;
    {
        // _startMutex guards the flag that the worker sets in announce. Clearing the flag here
        // keeps a later call from stopping the same loop again.
        std::lock_guard held(_startMutex);
        if (_loopPublished) {
            LOG4CPLUS_INFO(vpnLogger(), "Stopping VPN Manager runLoop");
            _runLoop->stop();
            _loopPublished = false;
            stopped = true;
        }
    }
    if (_thread.joinable()) {
        LOG4CPLUS_INFO(vpnLogger(), "Waiting for VPNManager thread finish");
        _thread.join();
    }
    // Dropped while _mutex is held, so no sendMessage() is using it. The next sendMessage()
    // connects again by name, which finds the port of a newly started worker.
    _inProcPort.reset();
    // Looked at after the join, when the worker can no longer apply or remove a route at the same
    // time.
    if (_c.router.applied()) {
        // Reconfigured, so that a running proxy stops binding to the vanished VPN address.
        _c.proxy.setProxyOutgoingAddress("", true);
        _c.router.removeRoute();
    }
    _c.proxy.restartFirewallManager();
    return stopped;
}

// Body of the worker thread. It opens both ports on the loop, starts the daemon, serves until the
// loop is stopped, and then takes things down in the opposite order: daemon first, ports last.
void P::workerRun()
{
    auto& loop = *_runLoop;
    std::string error;
    auto servicePort = MsgPort::LocalPort::open(
        _c.runDir, ServicePortName, loop,
        [this](int32_t id, const std::string& data) { return ipcMessageCallback(id, data); }, &error);
    // The in-process port is tried only once the service port is open, so error holds the message
    // of whichever failed first.
    std::unique_ptr<MsgPort::LocalPort> inProcPort;
    if (servicePort)
        inProcPort = MsgPort::LocalPort::openInProcess(
            InProcPortName, loop, [this](int32_t id, const std::string& data) { return inProcMessageCallback(id, data); },
            &error);
    // Every way out of the start phase must call this, since initialize() blocks until
    // _workerReady is set. Both flags change under one lock, so a woken initialize() never sees
    // one without the other.
    auto announce = [this](bool published) {
        std::lock_guard held(_startMutex);
        _loopPublished = published;
        _workerReady = true;
        _started.notify_all();
    };
    if (!servicePort || !inProcPort) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to start RunLoop: messagePorts not created (" << error << ")");
        // Passing false still wakes initialize(), but leaves terminate() with no loop to stop; it
        // then just joins this thread.
        announce(false);
        return;
    }
    LOG4CPLUS_INFO(vpnLogger(), "VPN thread is started");
    // The loop is published only after the daemon is started, so terminate finds both.
    _c.supervisor.start();
    LOG4CPLUS_INFO(vpnLogger(), "VPN Daemon is started");
    announce(true);

    loop.run();

    LOG4CPLUS_INFO(vpnLogger(), "VPNManager run loop is stopped");
    // Tested before the disconnect request and the stop below, while _state still shows what the
    // user had when the loop ended.
    if (_state == VPN_STATE_CONNECTING || _state == VPN_STATE_CONNECTED) {
        LOG4CPLUS_INFO(vpnLogger(), "Notify user that VPN is terminated");
        postConnectionErrorNotification();
    }
    // Must go out while the daemon still runs, so it comes before the supervisor's stop. Its
    // result is ignored because the daemon is stopped either way.
    sendIPCMessage(DaemonDisconnectRequest);
    _c.supervisor.stop();
    LOG4CPLUS_INFO(vpnLogger(), "VPN daemon is stopped");
    _requestTimer.reset();
    inProcPort->invalidate();
    servicePort->invalidate();
}

// In-process requests.

bool P::sendMessage(int32_t messageId, const Message& request, Message& reply)
{
    // The table serves two ends: an id that isn't in it is refused, and its value says whether the
    // caller waits for an answer. The request then travels over the in-process port to
    // inProcMessageCallback().
    const auto& waits = inProcWaitForResponse();
    auto found = waits.find(messageId);
    if (found == waits.end()) {
        LOG4CPLUS_ERROR(vpnLogger(), "Tried to send message with unknown messageID " << messageId);
        return false;
    }
    const std::string name = nameOf(inProcMessageNames(), messageId);
    const bool wait = found->second;
    LOG4CPLUS_TRACE(vpnLogger(), "Sending message to VPN thread, message: " << name << " waitForResponse " << wait);
    std::string data;
    if (!serializeMessage(request, data)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to serialize message to send, message " << name);
        return false;
    }
    std::string answer;
    {
        // The lock spans connecting and sending, so requests go out one at a time and terminate()
        // can't drop the port in the middle of one. Serializing and parsing need no shared state
        // and stay outside it.
        std::lock_guard lock(_mutex);
        if (!_inProcPort || !_inProcPort->isValid())
            _inProcPort = MsgPort::RemotePort::connectInProcess(InProcPortName);
        if (!_inProcPort) {
            LOG4CPLUS_ERROR(vpnLogger(),
                            "Failed to enqueue request: VPN Manager thread probably not running, message: " << name);
            return false;
        }
        const int result = _inProcPort->send(messageId, data, 3.0 * _timeFactor, 3.0 * _timeFactor, wait, &answer);
        if (result != MsgPort::Success) {
            LOG4CPLUS_ERROR(vpnLogger(), "Failed to enqueue message: " << name << ", error: " << result);
            return false;
        }
    }
    // Reached only after a successful send; on the failures above, reply keeps what the caller
    // passed in. For a message that doesn't wait, true with an empty reply means it was sent, not
    // that its handler succeeded.
    reply.clear();
    if (wait && !parseMessage(answer, reply)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to parse response, of message: " << name);
        return false;
    }
    return true;
}

std::optional<std::string> P::inProcMessageCallback(int32_t id, const std::string& data)
{
    LOG4CPLUS_TRACE(vpnLogger(), "In process message callback " << id);
    using Handler = void (P::*)(const Message&, Message&);
    // A new in-process message needs an entry here as well as in the table that sendMessage()
    // consults; missing from that one it is refused before sending, missing from this one it ends
    // in the catch below.
    static const std::map<int32_t, Handler> handlers = {
        {GetStateMessage, &P::_getStateHandler},
        {GetCountriesMessage, &P::_getCountriesHandler},
        {GetTrafficMessage, &P::_getTrafficHandler},
        {LoginMessage, &P::_loginHandler},
        {ConnectMessage, &P::_connectHandler},
        {DisconnectMessage, &P::_disconnectHandler},
        {GetCountryMessage, &P::_getCountryHandler},
        {ConfigChangedMessage, &P::_configChangeHandler},
        {STSNotifMessage, &P::_STSNotifHandler},
        {NetworkConnectedMessage, &P::_networkConnectionHandler},
    };
    Message request;
    Message reply;
    // Empty data is a request without arguments, not a failure. When parsing does fail, the error
    // put in reply also serves as the flag that skips the handler below.
    if (!data.empty() && !parseMessage(data, request)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to parse messsage, message not handled: " << id);
        reply["error"] = "CONNECTION_ERROR";
    }
    if (reply.empty()) {
        auto found = handlers.find(id);
        // An unknown id and a handler that throws end in the same catch and log line, for example
        // a return_code that toNumber() rejects. Nothing escapes into the run loop, and whatever
        // the handler had already put in reply is still sent.
        try {
            if (found == handlers.end())
                throw std::out_of_range("no handler");
            (this->*found->second)(request, reply);
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(vpnLogger(), "Message with invalid messageID received: " << id);
        }
    }
    std::string answer;
    if (!serializeMessage(reply, answer)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to serialize response message");
        answer.clear();
    }
    return answer;
}

void P::_getStateHandler(const Message&, Message& reply)
{
    LOG4CPLUS_INFO(vpnLogger(), "GetState Message received");
    // A Message holds text, so both states travel as the decimal form of their enum values.
    reply["realState"] = std::to_string(_state);
    reply["userState"] = std::to_string(_userState);
}

void P::_getCountriesHandler(const Message&, Message& reply)
{
    LOG4CPLUS_INFO(vpnLogger(), "Sending DaemonGetCountriesRequest to VPN daemon");
    // The daemon's answer is parsed straight into the caller's reply. It is cleared on failure so
    // that the error doesn't stand beside leftovers of a partly parsed answer.
    if (!sendIPCMessage(DaemonGetCountriesRequest, {}, reply)) {
        reply.clear();
        reply["error"] = "Failed to connect daemon";
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get Countries list: message not sent");
        return;
    }
    std::string list;
    if (getMapValue(reply, "CountriesList", list)) {
        LOG4CPLUS_INFO(vpnLogger(), "Countries List: " << list);
    } else {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get Countries list");
        // Here the daemon did answer, but without a list: the caller gets an empty reply and no
        // "error" key, which tells this case from a request that failed.
        reply.clear();
    }
}

void P::_getTrafficHandler(const Message&, Message& reply)
{
    LOG4CPLUS_INFO(vpnLogger(), "Sending DaemonGetTrafficRequest to VPN daemon");
    if (!sendIPCMessage(DaemonGetTrafficRequest, {}, reply)) {
        reply.clear();
        reply["error"] = "Failed to connect VPN Daemon";
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get traffic: message not sent");
        return;
    }
    // A missing limit is logged and nothing more; the daemon's answer goes back to the caller as
    // it came.
    std::string value;
    if (getMapValue(reply, "limit", value))
        LOG4CPLUS_INFO(vpnLogger(), "limit: " << value);
    else
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get traffic/limit info");
    if (getMapValue(reply, "trafficUsed", value))
        LOG4CPLUS_INFO(vpnLogger(), "trafficUsed: " << value);
}

// Shared by login, connect and disconnect: raises the event in the state machine and turns an
// exception into an "error" entry. The reply arrives empty, so one that is still empty afterwards
// means the event was accepted. While a backoff is in progress the event isn't raised at all.
template <class Event>
void P::requestEvent(const Event& event, Message& reply)
{
    if (_backoff.in_progress) {
        LOG4CPLUS_ERROR(vpnLogger(), "Can't perform daemon request, backoff is in progress");
        reply["error"] = "CONNECTION_ERROR";
        return;
    }
    try {
        process_event(event);
    } catch (const authenticationError&) {
        // Only a login reports an authentication failure as such; the same exception during
        // connect or disconnect is answered as a connection error.
        if constexpr (std::is_same_v<Event, ev_login>) {
            LOG4CPLUS_ERROR(vpnLogger(), "VPN authentication error");
            reply["error"] = "AUTHENTICATION_ERROR";
        } else {
            LOG4CPLUS_ERROR(vpnLogger(), "No VPN state machine change");
            reply["error"] = "CONNECTION_ERROR";
        }
    } catch (const std::exception&) {
        LOG4CPLUS_ERROR(vpnLogger(), "No VPN state machine change");
        reply["error"] = "CONNECTION_ERROR";
    }
}

void P::_loginHandler(const Message&, Message& reply)
{
    LOG4CPLUS_INFO(vpnLogger(), "Login handler");
    requestEvent(ev_login{}, reply);
}

void P::_connectHandler(const Message& request, Message& reply)
{
    LOG4CPLUS_INFO(vpnLogger(), "Connect handler");
    // During a backoff requestEvent() does no more than fill in the error, so a default event will
    // do and no country is logged as being connected to.
    if (_backoff.in_progress) {
        requestEvent(ev_connect{}, reply);
        return;
    }
    std::string country;
    // A missing country and an empty one are treated alike: both a request without the key and one
    // with "" connect to "any".
    if (!getMapValue(request, "country", country) || country.empty())
        country = "any";
    LOG4CPLUS_INFO(vpnLogger(), "Connecting to country " << country);
    requestEvent(ev_connect{country}, reply);
}

void P::_disconnectHandler(const Message&, Message& reply)
{
    LOG4CPLUS_INFO(vpnLogger(), "Disconnect handler");
    requestEvent(ev_disconnect{}, reply);
}

void P::_getCountryHandler(const Message&, Message& reply)
{
    LOG4CPLUS_INFO(vpnLogger(), "Sending DaemonGetCountryRequest to VPN daemon");
    // Answered from _lastCountry without asking the daemon. _daemonRequestHandler() stores it when
    // a connect request succeeds and names a country.
    if (!_lastCountry.empty()) {
        reply["Country"] = _lastCountry;
        LOG4CPLUS_INFO(vpnLogger(), "getCountry response: " << _lastCountry);
    } else {
        reply["error"] = "No connected country";
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get country");
    }
}

// The proxy is given the route's address only once the route is in place; when applyRoute() fails,
// its outgoing address stays as it was. Callers first check that interception is enabled and the
// state is connected, and remove a route applied earlier.
void P::applyProxyRoute()
{
    _c.router.sync();
    if (_c.router.applyRoute())
        _c.proxy.setProxyOutgoingAddress(_c.router.getRoute(), true);
    else
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to apply squid routes");
}

// Undoes applyProxyRoute() in the opposite order: the proxy lets go of the address before the
// route behind it disappears. terminate() keeps the same order.
void P::removeProxyRoute()
{
    _c.proxy.setProxyOutgoingAddress("", true);
    _c.router.removeRoute();
}

void P::_configChangeHandler(const Message& request, Message&)
{
    LOG4CPLUS_INFO(vpnLogger(), "Config changed message received");
    std::string key;
    // The message is used for its key alone; the new value is read from the configuration. Keys
    // other than the two tested below are ignored.
    if (!getMapValue(request, "key", key)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Invalid onConfigChanged message received");
        return;
    }
    if (key == Configuration::product_license_zazodizoz_id) {
        LOG4CPLUS_INFO(vpnLogger(), "ZaZodizoz ID changed, invalidating cache");
        if (sendIPCMessage(DaemonInvalidateCacheRequest))
            LOG4CPLUS_INFO(vpnLogger(), "Traffic cache invalidated");
        else
            LOG4CPLUS_ERROR(vpnLogger(), "Failed to send message to invalidate countries cache");
    } else if (key == Configuration::interception_network_enable) {
        const bool enabled = _c.configuration.getBool(P0, Configuration::interception_network_enable, false);
        LOG4CPLUS_INFO(vpnLogger(), "interception.network.enable changed " << (enabled ? 1 : 0)
                                                                           << ", call VPNRouter to revert rules");
        // Enabling interception while not connected does nothing here: _daemonStateChangeHandler()
        // reads the setting itself and applies the route when the daemon reports "Connected".
        if (enabled && _state == VPN_STATE_CONNECTED) {
            LOG4CPLUS_INFO(vpnLogger(), "Interception enabled, setting route");
            if (_c.router.applied()) {
                LOG4CPLUS_INFO(vpnLogger(), "Removing old squid routes");
                _c.router.removeRoute();
            }
            applyProxyRoute();
        } else if (!enabled && _c.router.applied()) {
            // Unlike the replacement above, no new address follows, so the proxy's outgoing
            // address has to be cleared too.
            LOG4CPLUS_INFO(vpnLogger(), "Interception disabled, remove route");
            removeProxyRoute();
        }
    }
}

void P::_STSNotifHandler(const Message& request, Message&)
{
    LOG4CPLUS_INFO(vpnLogger(), "STS notification received");
    const std::string token = _c.configuration.getString(P0, Configuration::sts_access_token, false);
    std::string text;
    if (!getMapValue(request, "return_code", text)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Invalid sts notif message received, no return code");
        return;
    }
    // Text that isn't a whole number throws here, before anything has been done, and is caught in
    // inProcMessageCallback().
    const auto code = toNumber<uint64_t>(text);
    // Codes fall into three groups: 1 is recoverable, 2 and 11 mean a new token, and the rest, 0
    // included, ask the user to log in. With code 2 in the initialized state, for example, a login
    // is started and the handler returns.
    if (code == 1) {
        LOG4CPLUS_INFO(vpnLogger(), "sts recovarable error");
    } else if (code == 2 || code == 11) {
        LOG4CPLUS_INFO(vpnLogger(), "sts access token updated");
        if (_state == VPN_STATE_INITIALIZED) {
            try {
                process_event(ev_login{});
            } catch (const std::exception&) {
                LOG4CPLUS_INFO(vpnLogger(), "No state machine changes");
            }
            return;
        }
    } else {
        LOG4CPLUS_ERROR(vpnLogger(), "STS login needed");
        postAuthenticationErrorNotification();
    }
    // Without a login in progress, the notification has nothing more to do.
    if (_state != VPN_STATE_LOGIN_IN_PROGRESS)
        return;
    try {
        if (!token.empty()) {
            Message reply;
            if (!sendIPCMessage(DaemonLoginRequest, {{"access_token", token}}, reply)) {
                LOG4CPLUS_ERROR(vpnLogger(), "Failed to start login");
                return;
            }
            LOG4CPLUS_INFO(vpnLogger(), "Successfully sent login request");
        }
        process_event(ev_daemon_login_failed{});
    } catch (const std::exception&) {
        LOG4CPLUS_INFO(vpnLogger(), "No state machine changes");
    }
}

void P::_networkConnectionHandler(const Message&, Message&)
{
    LOG4CPLUS_INFO(vpnLogger(), "Autodiagnostic network connected event received");
    // Restarting the daemon would break a tunnel that is up or being set up, so those two states
    // are left alone and the others get a fresh daemon.
    if (_state != VPN_STATE_CONNECTING && _state != VPN_STATE_CONNECTED) {
        LOG4CPLUS_INFO(vpnLogger(), "Internet connection established, resetting Tunneld, state " << _state);
        _c.supervisor.restart();
    } else {
        LOG4CPLUS_INFO(vpnLogger(), "Internet connection established, but shouldn't reset VPNManager, state " << _state);
    }
}

// Daemon requests and notifications.

bool P::sendIPCMessage(DaemonRequestID id)
{
    // For callers that need just success or failure. If the request is one that waits, the answer
    // is still awaited and parsed, then dropped, so a malformed answer makes this return false.
    Message reply;
    return sendIPCMessage(id, {}, reply);
}

bool P::sendIPCMessage(DaemonRequestID id, const Message& request, Message& reply)
{
    // As in sendMessage(), the table both admits the id and says whether to wait. For a request
    // that doesn't wait, true means it was sent; the outcome of login, logout, connect and
    // disconnect is reported by DaemonRequestHandledNtf and dealt with in _daemonRequestHandler().
    const auto& waits = ipcImmediateResponse();
    auto found = waits.find(id);
    if (found == waits.end()) {
        LOG4CPLUS_ERROR(vpnLogger(), "Unknown messageID " << id);
        return false;
    }
    const std::string name = nameOf(ipcMessageNames(), id);
    const bool wait = found->second;
    LOG4CPLUS_TRACE(vpnLogger(), "Sending IPC message to VPN daemon, msgID " << name << " waitForresponse " << wait);
    if (!_daemonChannel->connect()) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to establish IPC connection with VPN Daemon, msgID: " << name);
        return false;
    }
    std::string data;
    if (!serializeMessage(request, data)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to serialize message for request: " << name);
        return false;
    }
    std::string answer;
    const int result = _daemonChannel->send(id, data, wait, answer);
    if (result != 0) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to send IPC message: " << name << " , error: " << result);
        return false;
    }
    // Failures before this point leave reply untouched and a failed parse may leave it partly
    // filled, so handlers clear it before adding their own error.
    reply.clear();
    if (wait && !parseMessage(answer, reply)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to parse response");
        return false;
    }
    return true;
}

std::optional<std::string> P::ipcMessageCallback(int32_t id, const std::string& data)
{
    LOG4CPLUS_TRACE(vpnLogger(), "IPC message callback " << id);
    using Handler = void (P::*)(const Message&);
    static const std::map<int32_t, Handler> handlers = {
        {DaemonGreetingNtf, &P::_daemonGreetingHandler},
        {DaemonRequestHandledNtf, &P::_daemonRequestHandler},
        {DaemonTrafficStatsUpdatedNtf, &P::_daemonTrafficHandler},
        {DaemonCountriesListUpdatedNtf, &P::_daemonCountriesHandler},
        {DaemonStateChangedNtf, &P::_daemonStateChangeHandler},
        {DaemonLogNtf, &P::_daemonLogHandler},
    };
    Message message;
    // Unlike the in-process callback, a failed parse doesn't stop the dispatch. Handlers run with
    // whatever message holds and must check for the keys they need.
    if (!data.empty() && !parseMessage(data, message))
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to parse messsage");
    // "Log" is left out because _daemonLogHandler() writes it; otherwise a daemon log line would
    // appear twice.
    for (const auto& [key, value] : message)
        if (key != "Log")
            LOG4CPLUS_INFO(vpnLogger(), logSafe(key) << "->" << logSafe(value));
    auto found = handlers.find(id);
    // An ErrorCode such as "abc" makes toNumber() throw and ends here too, so this log line
    // doesn't always mean an unknown id.
    try {
        if (found == handlers.end())
            throw std::out_of_range("no handler");
        (this->*found->second)(message);
    } catch (const std::exception&) {
        LOG4CPLUS_ERROR(vpnLogger(), "Message with invalid messageID received from daemon: " << id);
    }
    return std::string();
}

void P::_daemonGreetingHandler(const Message& message)
{
    LOG4CPLUS_INFO(vpnLogger(), "Received greeting message from VPN daemon");
    std::string state;
    if (!getMapValue(message, "State", state)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Invalid greeting message received from daemon, no state received");
        return;
    }
    LOG4CPLUS_INFO(vpnLogger(), "Greeting message from daemon, daemon state: " << state);
    // The two events have separate try blocks because an event without a transition in the current
    // state throws, and the login must be attempted even when the restart event was refused.
    if (state == "undefined") {
        try {
            process_event(ev_daemon_restarted{});
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(vpnLogger(), "No state handler for this event");
        }
        try {
            process_event(ev_login{});
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(vpnLogger(), "No state handler for this event");
        }
    } else if (state == "Disconnected") {
        try {
            process_event(ev_daemon_disconnected{});
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(vpnLogger(), "No state handler for this event");
        }
    } else if (state == "Connected") {
        try {
            process_event(ev_daemon_connected{});
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(vpnLogger(), "No state handler for this event");
        }
    }
    // Posted for whatever state text the daemon sent, even when no event was raised or accepted;
    // only a greeting without "State" skips it.
    postStateChangedNotification();
}

void P::_daemonRequestHandler(const Message& message)
{
    // Works in stages: read the request and its error code, act on the error itself, raise the
    // event that matches the request, and last restart the daemon or record a backoff. Both
    // numbers are parsed before the first side effect, so a malformed message changes nothing.
    LOG4CPLUS_INFO(vpnLogger(), "Received DaemonRequestHandledNtf from Tunneld");
    std::string requestText;
    std::string codeText;
    if (!getMapValue(message, "Request", requestText) || !getMapValue(message, "ErrorCode", codeText)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Invalid message received from Daemon");
        return;
    }
    const int request = toNumber<int>(requestText);
    const int code = toNumber<int>(codeText);
    const VPNError e = parseError(code);
    LOG4CPLUS_INFO(vpnLogger(), "VPNError Error: " << e);
    if (e == Authentication)
        refreshToken();
    if (e == TrafficExceed) {
        int64_t used = 0;
        int64_t limit = 0;
        if (!getTraffic(used, limit)) {
            LOG4CPLUS_WARN(vpnLogger(), "Failed to get Traffic: message not sent");
            // getTraffic() may have filled one of the two before failing; both are zeroed so the
            // notification doesn't mix a real figure with a missing one.
            used = limit = 0;
        }
        postTrafficExceedNotification(used, limit);
    }
    // Other results are recorded before the event is raised, Backoff only at the very end, once
    // the state machine has handled the failed request.
    if (e != Backoff)
        updateBackoffInfo(static_cast<DaemonRequestID>(request), e);

    auto noChange = [] { LOG4CPLUS_ERROR(vpnLogger(), "No VPN state machine change"); };
    // Raises the event; on success handleError follows. Returns false when it threw.
    auto raise = [&](auto event, bool thenHandle) {
        try {
            process_event(event);
        } catch (const std::exception&) {
            noChange();
            return false;
        }
        // Kept outside the try, so that an exception from handleError() isn't mistaken for a
        // refused event; it goes up to ipcMessageCallback().
        if (thenHandle)
            handleError(e);
        return true;
    };
    switch (request) {
    case DaemonLoginRequest:
        if (e == Success) {
            // unhandledEvent means the current state has no transition for the event, so it is
            // just logged. Another exception means that the work started by the event failed, and
            // a failure event is raised in its place. The specific catch has to stay first. The
            // branches below follow the same pattern.
            try {
                process_event(ev_daemon_login_succeed{});
            } catch (const unhandledEvent&) {
                noChange();
            } catch (const std::exception&) {
                LOG4CPLUS_ERROR(vpnLogger(), "Starting request failure");
                raise(ev_connect_start_failure{}, false);
            }
        } else {
            raise(ev_daemon_login_failed{e}, true);
        }
        postStateChangedNotification();
        break;
    case DaemonLogoutRequest:
        if (e == Success) {
            try {
                process_event(ev_daemon_logout_succeed{});
            } catch (const unhandledEvent&) {
                noChange();
            } catch (const std::exception&) {
                LOG4CPLUS_ERROR(vpnLogger(), "Starting request failure");
                raise(ev_daemon_login_failed{}, true);
            }
        } else {
            raise(ev_daemon_logout_failed{e}, true);
        }
        postStateChangedNotification();
        break;
    case DaemonConnectRequest:
        if (e == Success) {
            // Success raises no event and posts nothing; it just remembers the country for
            // _getCountryHandler(). The move to connected comes from the "Connected" report in
            // _daemonStateChangeHandler().
            std::string country;
            if (getMapValue(message, "country", country) && !country.empty()) {
                _lastCountry = country;
                LOG4CPLUS_INFO(vpnLogger(), "Connection succeed, country: " << country);
            } else {
                LOG4CPLUS_ERROR(vpnLogger(), "Connection succeed message without country received");
            }
        } else {
            try {
                // A failed connect is raised as a disconnect that carries the error, which lets
                // the state machine tell it from a plain one.
                process_event(ev_daemon_disconnected{e});
                handleError(e);
            } catch (const unhandledEvent&) {
                noChange();
            } catch (const std::exception&) {
                LOG4CPLUS_ERROR(vpnLogger(), "Starting request failure");
                raise(ev_daemon_logout_failed{}, true);
            }
            postStateChangedNotification();
        }
        break;
    case DaemonDisconnectRequest:
        if (e == Success) {
            try {
                // A "Disconnected" state report raises the same event, so whichever of the two
                // comes second may find no transition and is then just logged.
                process_event(ev_daemon_disconnected{});
            } catch (const unhandledEvent&) {
                noChange();
            } catch (const std::exception&) {
                LOG4CPLUS_ERROR(vpnLogger(), "Starting request failure");
                raise(ev_daemon_logout_failed{}, false);
            }
        } else {
            raise(ev_daemon_disconnect_failed{e}, true);
        }
        postStateChangedNotification();
        break;
    default:
        LOG4CPLUS_ERROR(vpnLogger(), "Unhandled DaemonRequestHandledNtf: " << requestText);
        // Returns instead of breaking, so an unknown request doesn't reach the restart and backoff
        // steps after the switch.
        return;
    }
    // Done after the switch, so the state machine has seen the failure before the daemon is
    // restarted.
    if (e == ServerUnavailable) {
        LOG4CPLUS_INFO(vpnLogger(), "Resetting VPN Daemon");
        _c.supervisor.restart();
    } else if (e == Backoff) {
        updateBackoffInfo(static_cast<DaemonRequestID>(request), Backoff);
    }
}

void P::_daemonCountriesHandler(const Message& message)
{
    LOG4CPLUS_INFO(vpnLogger(), "List of countries updated");
    std::string list;
    if (!getMapValue(message, "CountriesList", list)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get VPN countries list");
        return;
    }
    std::vector<std::string> countries;
    size_t start = 0;
    // "de,fr" gives two entries and "de,,fr" three, the middle one empty. For "de," the start
    // moves to 3, the size of the text, so the loop ends with just "de"; empty text gives no
    // entries and nothing is posted.
    while (start < list.size()) {
        const auto comma = list.find(',', start);
        if (comma == std::string::npos) {
            countries.push_back(list.substr(start));
            break;
        }
        countries.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    if (countries.empty()) {
        LOG4CPLUS_ERROR(vpnLogger(), "Countries list is empty");
        return;
    }
    LOG4CPLUS_INFO(vpnLogger(), "Posting NtfVPNCountriesListUpdated notification");
    // Ptr takes over the new notification and releases it. Poco calls the observers on this
    // thread, so a slow observer holds up the worker.
    Poco::NotificationCenter::defaultCenter().postNotification(
        Poco::Notification::Ptr(new NtfVPNCountriesListUpdated(countries)));
}

void P::_daemonStateChangeHandler(const Message& message)
{
    LOG4CPLUS_INFO(vpnLogger(), "VPN Daemon state changed");
    const bool interception = _c.configuration.getBool(P0, Configuration::interception_network_enable, false);
    std::string state;
    if (!getMapValue(message, "NewState", state)) {
        LOG4CPLUS_ERROR(vpnLogger(), "Invalid message received from Daemon");
        return;
    }
    if (state == "Connected") {
        try {
            process_event(ev_daemon_connected{});
            // The state is tested again because an accepted event need not have led to connected.
            // A route from an earlier connection is removed first, so that applyProxyRoute() sets
            // it up afresh for this one.
            if (_state == VPN_STATE_CONNECTED && interception) {
                if (_c.router.applied()) {
                    LOG4CPLUS_TRACE(vpnLogger(), "Removing old squid routes");
                    _c.router.removeRoute();
                }
                applyProxyRoute();
            }
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(vpnLogger(), "No VPN state machine change");
        }
    } else if (state == "Disconnected") {
        try {
            process_event(ev_daemon_disconnected{});
            if (_c.router.applied())
                removeProxyRoute();
        } catch (const std::exception&) {
            LOG4CPLUS_ERROR(vpnLogger(), "No VPN state machine change");
        }
    } else {
        // Other state texts raise no event and, unlike in the greeting handler, post no
        // notification.
        return;
    }
    postStateChangedNotification();
}

void P::_daemonLogHandler(const Message& message)
{
    std::string line;
    // The text comes from another process, so it passes through logSafe() before it is written; a
    // message without "Log" is ignored.
    if (getMapValue(message, "Log", line))
        LOG4CPLUS_INFO(vpnLogger(), "Daemon Log: " << logSafe(line));
}

bool P::getConnectionInfo(std::string& interface, std::string& router)
{
    // Synchronizes the router before reading it. Both outputs are written even when the result is
    // false; true means that neither is empty, so callers should not use a single filled value
    // after false.
    _c.router.sync();
    interface = _c.router.getIPSecInterface();
    router = _c.router.getRoute();
    return !interface.empty() && !router.empty();
}

} // namespace Tivor::VPN
