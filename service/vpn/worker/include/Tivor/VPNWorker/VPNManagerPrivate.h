/*
 * Declares a worker that turns requests from its own process and notifications from the daemon
 * into events of one state machine. The two message callbacks take an id with raw bytes, the
 * handlers work on decoded messages, and process_event matches a typed event against its rows,
 * with guards choosing between transitions and actions doing the work. State, back-off and pending
 * request belong to the worker thread. The order of use is construct, initialize, send requests,
 * terminate, destroy.
 */
#pragma once

#include "Tivor/MsgPort/RunLoop.h"
#include "Tivor/VPN/Message.h"
#include "Tivor/VPN/MessageIDs.h"
#include "Tivor/VPNWorker/VPNCollaborators.h"
#include "Tivor/VPN/VPNError.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Tivor::MsgPort {
// A declaration is enough for the unique_ptr below, but the destructor must then be defined where
// RemotePort is complete. RunLoop needs its full header because its nested Timer is named here.
class RemotePort;
} // namespace Tivor::MsgPort

namespace Tivor::VPN {

// The VPN worker: one thread whose run loop serves the daemon's notifications and the
// facade's requests, sends the daemon its requests and runs the VPN state machine, the
// request timer and the back-off. Everything but initialize, terminate, sendMessage and
// getConnectionInfo runs on the worker thread.
class VPNManagerPrivate {
public:
    using state_type = int;
    enum VPNState : state_type {
        VPN_STATE_UNINITIALIZED = 0,
        VPN_STATE_INITIALIZED = 1,
        VPN_STATE_LOGIN_IN_PROGRESS = 2,
        VPN_STATE_LOGOUT_IN_PROGRESS = 3,
        VPN_STATE_DISCONNECTED = 4,
        VPN_STATE_CONNECTING = 5,
        VPN_STATE_DISCONNECTING = 6,
        VPN_STATE_CONNECTED = 7,
    };
    // Zero means RESET, so a field of this kind must be set to NONE explicitly, as _userState is.
    enum VPNUserState : uint32_t {
        VPN_USER_STATE_RESET = 0,
        VPN_USER_STATE_RECONNECT = 1,
        VPN_USER_STATE_NONE = 2,
    };
    // These numbers are not daemon request ids: login is 3 here but 1 in DaemonRequestID, so never
    // cast one to the other.
    enum PendingRequest : int {
        PENDING_NONE = 0,
        PENDING_DISCONNECT = 2,
        PENDING_LOGIN = 3,
        PENDING_CONNECT = 4,
        PENDING_LOGOUT = 5,
    };

    struct BackoffInfo {
        bool in_progress = false;
        uint32_t num = 0;
        // There is no value for "no request": after a reset this reads DaemonConfigureRequest, the
        // same as for a real configure.
        DaemonRequestID request = DaemonConfigureRequest;
        std::vector<uint64_t> sequence;
        // Assigning a fresh object also empties sequence, and it will cover fields added later.
        void reset() { *this = BackoffInfo(); }
    };

    // The four types are unrelated to each other and carry no text, so a handler learns the cause
    // from the type alone; catching std::exception takes them all.
    struct authenticationError : std::exception {};
    struct unhandledEvent : std::exception {};
    struct managerError : std::exception {};
    struct transportError : std::exception {};

    // Events of the state machine.
    struct ev_login { static constexpr const char* name = "ev_login"; };
    // As a static member, the name can be read by a template as Event::name, without an event
    // object.
    struct ev_logout { static constexpr const char* name = "ev_logout"; };
    struct ev_connect { static constexpr const char* name = "ev_connect"; std::string country; };
    struct ev_disconnect { static constexpr const char* name = "ev_disconnect"; };
    struct ev_daemon_connected { static constexpr const char* name = "ev_daemon_connected"; };
    // Carries the raw daemon code, not a VPNError. The default 0 is what parseError classes as
    // Success.
    struct ev_daemon_disconnected { static constexpr const char* name = "ev_daemon_disconnected"; int errorCode = 0; };
    struct ev_daemon_restarted { static constexpr const char* name = "ev_daemon_restarted"; };
    struct ev_daemon_login_succeed { static constexpr const char* name = "ev_daemon_login_succeed"; };
    struct ev_daemon_login_failed { static constexpr const char* name = "ev_daemon_login_failed"; int errorCode = 0; };
    struct ev_daemon_logout_succeed { static constexpr const char* name = "ev_daemon_logout_succeed"; };
    struct ev_daemon_logout_failed { static constexpr const char* name = "ev_daemon_logout_failed"; int errorCode = 0; };
    struct ev_daemon_disconnect_failed {
        static constexpr const char* name = "ev_daemon_disconnect_failed";
        int errorCode = 0;
    };
    struct ev_connect_start_failure { static constexpr const char* name = "ev_connect_start_failure"; };

    // timeFactor scales every time-out, timer and back-off wait (tests run them faster).
    explicit VPNManagerPrivate(VPNCollaborators collaborators, double timeFactor = 1.0);
    // Does not stop the worker: call terminate first.
    ~VPNManagerPrivate();
    // Deleting the copies also suppresses the implicit moves; the mutexes and a running worker
    // need the object to stay at one address.
    VPNManagerPrivate(const VPNManagerPrivate&) = delete;
    VPNManagerPrivate& operator=(const VPNManagerPrivate&) = delete;

    // Starts the worker; returns once it serves its ports or has ended. False when no
    // thread could be started.
    bool initialize();
    // Stops the worker and waits for it. True when a running loop was stopped.
    bool terminate();
    // Sends an in-process request to the worker. Any thread.
    bool sendMessage(int32_t messageId, const Message& request, Message& reply);
    // The VPN's interface and router while the proxy's routes go through it. Any thread.
    bool getConnectionInfo(std::string& interface, std::string& router);

    // Reads _state without a lock, so it belongs on the worker thread, where events change it.
    state_type current_state() const { return _state; }

    // Copies the value of a key; a key counts as present even with an empty value.
    static bool getMapValue(const Message& message, const std::string& key, std::string& value);

    // Runs one event through the transition table (worker thread).
    template <class Event>
    void process_event(const Event& event);

private:
    friend class VPNManagerPrivatePeer;
    template <class Event>
    struct Row;
    // One table for each event type. Row is only declared in this header, so these templates can
    // be instantiated just where Row is defined.
    template <class Event>
    static const std::vector<Row<Event>>& rows();
    template <class Event>
    state_type no_transition(const Event& event);

    // Worker.
    void workerRun();
    // The optional tells no answer apart from an answer without bytes, which is how an empty
    // message is encoded.
    std::optional<std::string> inProcMessageCallback(int32_t id, const std::string& data);
    std::optional<std::string> ipcMessageCallback(int32_t id, const std::string& data);
    // ipcImmediateResponse() marks just disconnect, get-countries and get-traffic as waiting; for
    // other ids do not count on a filled reply.
    bool sendIPCMessage(DaemonRequestID id, const Message& request, Message& reply);
    bool sendIPCMessage(DaemonRequestID id);

    // In-process handlers.
    void _getStateHandler(const Message& request, Message& reply);
    void _getCountriesHandler(const Message& request, Message& reply);
    void _getTrafficHandler(const Message& request, Message& reply);
    void _loginHandler(const Message& request, Message& reply);
    void _connectHandler(const Message& request, Message& reply);
    void _disconnectHandler(const Message& request, Message& reply);
    void _getCountryHandler(const Message& request, Message& reply);
    // This handler and the next two share the common signature, but their ids are marked as not
    // waiting, so no sender is there to read the reply.
    void _configChangeHandler(const Message& request, Message& reply);
    void _STSNotifHandler(const Message& request, Message& reply);
    void _networkConnectionHandler(const Message& request, Message& reply);
    template <class Event>
    void requestEvent(const Event& event, Message& reply);

    // Daemon notification handlers.
    void _daemonGreetingHandler(const Message& message);
    void _daemonRequestHandler(const Message& message);
    void _daemonTrafficHandler(const Message& message);
    void _daemonCountriesHandler(const Message& message);
    void _daemonStateChangeHandler(const Message& message);
    void _daemonLogHandler(const Message& message);
    void applyProxyRoute();
    void removeProxyRoute();

    // Timer, errors, back-off, notifications.
    bool startTimer(double seconds);
    void stopTimer();
    void requestTimerCallback();
    // Takes the class, so an event's errorCode must go through parseError first: 708 becomes
    // TrafficExceed. A plain int does not convert to the enum and will not compile.
    void handleError(VPNError error);
    void updateBackoffInfo(DaemonRequestID request, VPNError error);
    void backoffRetry();
    bool getTraffic(int64_t& used, int64_t& limit);
    void postStateChangedNotification();
    void postConnectionErrorNotification();
    void postAuthenticationErrorNotification();
    void postTrafficExceedNotification(int64_t used, int64_t limit);
    void refreshToken();

    // Guards.
    bool is_autologin(const ev_daemon_disconnected& event) const;
    bool is_autoconnect(const ev_daemon_login_succeed& event) const;
    bool is_starting_reset(const ev_daemon_disconnected& event) const;
    bool is_reset(const ev_daemon_disconnected& event) const;
    bool is_reset(const ev_daemon_logout_succeed& event) const;

    // Actions.
    void do_configure_on_login(const ev_login& event);
    // In the do_login overloads the event type selects the function, so each way into a login can
    // have its own preparation.
    void do_login(const ev_login& event);
    void do_login(const ev_daemon_disconnected& event);
    void do_login(const ev_daemon_logout_succeed& event);
    void on_configured(const ev_daemon_disconnected& event);
    void do_reset(const ev_daemon_connected& event);
    void on_restart(const ev_daemon_restarted& event);
    void on_login_success(const ev_daemon_login_succeed& event);
    void do_autoconnect(const ev_daemon_login_succeed& event);
    void on_autoconnect_failure(const ev_connect_start_failure& event);
    void on_login_failure(const ev_daemon_login_failed& event);
    // Takes the same event type as on_login_failure, so overloading cannot separate them; the
    // table row has to name the right one.
    void on_login_start_failure(const ev_daemon_login_failed& event);
    void do_logout(const ev_logout& event);
    void on_connected(const ev_daemon_connected& event);
    void do_connect(const ev_connect& event);
    void do_logout_on_reset_start(const ev_daemon_disconnected& event);
    void do_disconnect(const ev_disconnect& event);
    // ev_daemon_disconnected feeds actions for failure, reconnecting, reset and success alike, so
    // the current state and the guards must decide what it means.
    void on_connect_failure(const ev_daemon_disconnected& event);
    void do_reconnect(const ev_daemon_disconnected& event);
    void do_logout_on_reset(const ev_daemon_disconnected& event);
    void on_logout_start_failure(const ev_daemon_logout_failed& event);
    void on_disconnect_success(const ev_daemon_disconnected& event);
    void on_disconnect_failure(const ev_daemon_disconnect_failed& event);
    void on_logout_failure(const ev_daemon_logout_failed& event);
    void startLogin();
    void configure();
    void arm(PendingRequest request, const char* timerText, const char* failureText);
    void startArmedTimer(const char* timerText, const char* failureText);
    void settle();
    void sendOrThrow(DaemonRequestID id, const Message& request, const char* failureText);

    // Copying this struct copies references, not the objects behind them, so the collaborators
    // must outlive the worker.
    VPNCollaborators _c;
    // With 0.1, a wait of 10 seconds lasts 1 second.
    double _timeFactor;
    std::unique_ptr<DaemonChannel> _ownDaemonChannel;
    // A plain pointer that owns nothing: the channel may belong to whoever wired the worker, so it
    // must not be deleted through this field.
    DaemonChannel* _daemonChannel;

    state_type _state = VPN_STATE_UNINITIALIZED;
    std::unique_ptr<MsgPort::RemotePort> _inProcPort;
    std::unique_ptr<MsgPort::RunLoop> _runLoop;
    bool _loopPublished = false;
    // Must be joined before the object is destroyed, because destroying a joinable std::thread
    // ends the process.
    std::thread _thread;
    std::mutex _mutex;
    std::mutex _startMutex;
    std::condition_variable _started;
    // A condition variable does not remember a notification and may wake without one, so the
    // waiting side needs this flag to test.
    bool _workerReady = false;
    BackoffInfo _backoff;
    bool _reset = false;
    uint32_t _userState = VPN_USER_STATE_NONE;
    std::string _lastCountry;
    // Declared after _runLoop and therefore destroyed before it, so the timer does not outlive its
    // loop.
    std::unique_ptr<MsgPort::RunLoop::Timer> _requestTimer;
    int _pendingRequest = PENDING_NONE;
    bool _trafficExceeded = false;
    bool _nearLimitPosted = false;
};

} // namespace Tivor::VPN
