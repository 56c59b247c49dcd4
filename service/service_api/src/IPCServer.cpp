/*
 * Runs the broker between the service's clients and its workers on one thread of its own. Requests
 * come in on an encrypted router socket, the frontend, and go to the worker that has been ready
 * longest; answers, notifications and filter changes come back through the backend. A monitor
 * reports connections, which FrontendConnections uses to cap unfinished handshakes and to forget
 * clients that stay away. start waits until that thread has set everything up, and stop waits
 * until it has sent what is left and closed its sockets. The peers, filters, ready workers and
 * connection accounts belong to that thread while it runs; only the bound endpoint and the set-up
 * failure are shared under a mutex.
 */
#include "Tivor/ServiceAPI/IPCServer.h"

#include "AcceptedSocket.h"
#include "FrontendConnections.h"
#include "ServerLog.h"
#include "Tivor/Base/KeyedLogRepeatLimiter.h"
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/ServiceAPIPost/BackendFrames.h"

#include <service_api/service_api.pb.h>

#include <log4cplus/loggingmacros.h>
#include <log4cplus/thread/threads.h>

#include <pthread.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace Tivor::ServiceAPI {

namespace {

using Clock = FrontendConnections::Clock;

// Answers already handed to the frontend still go out after it is closed.
constexpr int FrontendLingerMs = 1000;
// How often the broker looks for clients whose grace ran out.
constexpr int ExpiryCheckMs = 1000;
// libzmq closes a connection still handshaking when its handshake interval ends, measured from
// its own start; the broker learns of the connection a little later. A connection counts as
// possibly unauthenticated for this much longer.
constexpr std::chrono::milliseconds HandshakeRoom{1000};

// A popped frame as text; identities and filter strings are opaque bytes.
std::optional<std::string> popText(zmsg_t* msg)
{
    // Popping hands the frame over to the caller, so it is copied and then destroyed here. An
    // empty frame gives an empty string, which callers can tell from a missing frame.
    zframe_t* frame = zmsg_pop(msg);
    if (frame == nullptr) {
        return std::nullopt;
    }
    // Built from pointer and size, because a frame has no terminator and may contain zero bytes.
    std::string text(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame));
    zframe_destroy(&frame);
    return text;
}

// CZMQ's actors run on threads it names itself; these wrappers give them our names.
void authenticatorActor(zsock_t* pipe, void* args)
{
    pthread_setname_np(pthread_self(), "IPC_auth");
    zauth(pipe, args);
}

void monitorActor(zsock_t* pipe, void* socket)
{
    // Linux takes thread names of at most 15 characters, which this one just reaches; a longer one
    // would be refused and the thread would keep its old name.
    pthread_setname_np(pthread_self(), "IPC_clients_mon");
    zmonitor(pipe, socket);
}

std::optional<int> parseDescriptor(std::string_view text)
{
    int fd = -1;
    // The whole text must be a number of zero or more: "17" gives 17, while "17x", "-1" and an
    // empty text give nothing. So the accounts never receive the -1 that they use for no
    // connection.
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (error != std::errc() || last != text.data() + text.size() || fd < 0) {
        return std::nullopt;
    }
    return fd;
}

// The descriptor of the connection a message came in on. libzmq adds it to the properties of
// every frame a peer sends once its handshake is done, under the name "__fd" that its
// ZMQ_SRCFD option reads; the routing identity frame is the router's own and has none.
std::optional<int> sourceDescriptor(zframe_t* frame)
{
    const char* text = frame != nullptr ? zframe_meta(frame, "__fd") : nullptr;
    // Null covers both a missing frame and a frame without the property; such a message is simply
    // not counted as a sign of life.
    return text != nullptr ? parseDescriptor(text) : std::nullopt;
}

} // namespace

ClientMsg::ClientMsg(std::string identity_, ServiceAPIClientMsg* owned)
    : identity(std::move(identity_)), message(owned)
{
}

ClientMsg::~ClientMsg() = default;

// The window of the connection accounts is the handshake interval plus HandshakeRoom: an interval
// of 5 s makes a connection count as unproven for up to 6 s.
IPCServer::IPCServer(std::string frontendEndpoint, std::string keyFolder, const FrontendLimits& limits)
    : _logger(serverLogger())
    , _frontendEndpoint(std::move(frontendEndpoint))
    , _keyFolder(std::move(keyFolder))
    , _limits(limits)
    , _connections(std::make_unique<FrontendConnections>(FrontendConnections::Limits{
          limits.maxUnauthenticated, limits.handshakeInterval + HandshakeRoom, limits.clientGrace}))
{
    initMessaging();
}

IPCServer::~IPCServer()
{
    destroy();
}

std::string IPCServer::boundEndpoint() const
{
    // The broker's thread writes the endpoint while others may ask for it. It is empty before a
    // successful bind and again after clean-up.
    std::lock_guard<std::mutex> lock(_endpointMutex);
    return _boundEndpoint;
}

ERR_TYPE IPCServer::start()
{
    LOG4CPLUS_INFO(_logger, "Starting IPC Server.");
    // A second start leaves the running server as it is and counts as success.
    if (_actor != nullptr) {
        LOG4CPLUS_WARN(_logger, "Server already started, skip start call.");
        return ERR_SUCCESS;
    }
    // Reset before the thread exists, since an earlier stop left it true and the new loop would
    // end at once.
    _terminated = false;
    // zactor_new returns only after the new thread has signalled, and run signals once setUp is
    // over. So the outcome of the set-up is known on the next lines, without any further waiting.
    _actor = zactor_new(&IPCServer::threadRunner, this);
    if (_actor == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to create server's thread.");
        return ERR_THREAD_NOT_CREATED;
    }
    std::string failure;
    {
        std::lock_guard<std::mutex> lock(_endpointMutex);
        failure = _setUpFailure;
    }
    if (!failure.empty()) {
        // No client can reach a service whose API is not served, so the log must say it.
        LOG4CPLUS_ERROR(_logger, "The service API is not served on " << logSafe(_frontendEndpoint) << ": " << failure);
        // After a failed set-up the thread is still waiting for "$TERM". Destroying the actor
        // sends it and waits for the thread to finish its clean-up.
        zactor_destroy(&_actor);
        destroy();
        return ERR_COMPONENT_FAILED;
    }
    LOG4CPLUS_INFO(_logger, "IPC Server started.");
    return ERR_SUCCESS;
}

void IPCServer::stop()
{
    LOG4CPLUS_INFO(_logger, "Stopping IPC Server.");
    // This returns once the broker's thread has ended, so the peers can be cleared below without a
    // lock.
    zactor_destroy(&_actor);
    destroy();
    _peers.clear();
    LOG4CPLUS_INFO(_logger, "IPC Server stopped.");
}

void IPCServer::destroy()
{
    LOG4CPLUS_INFO(_logger, "destroy server.");
    // The thread goes first because it uses the ready workers and the backend released below. CZMQ
    // sets the pointer to null, so destroy can run again after stop, after a failed start or from
    // the destructor.
    zactor_destroy(&_actor);
    zactor_destroy(&_monitor);
    for (zframe_t* frame : _readyWorkers) {
        zframe_destroy(&frame);
    }
    _readyWorkers.clear();
    // The backend is released here and not in cleanUp, so it is still there when the broker's
    // thread drains it at the end.
    unbindBackend(&_backend);
}

void IPCServer::threadRunner(zsock_t* pipe, void* self)
{
    pthread_setname_np(pthread_self(), "IPC_io");
    auto* server = static_cast<IPCServer*>(self);
    // The pipe is kept before run starts, since run signals the owner through it and setUp adds it
    // to the poller.
    server->_pipe = pipe;
    server->run();
}

bool IPCServer::failSetUp(const std::string& reason)
{
    LOG4CPLUS_ERROR(_logger, reason);
    // The reason is kept for start, which runs on another thread and reports it along with the
    // endpoint. The false lets a failing step end setUp in one statement.
    std::lock_guard<std::mutex> lock(_endpointMutex);
    _setUpFailure = reason;
    return false;
}

bool IPCServer::setUp()
{
    {
        std::lock_guard<std::mutex> lock(_endpointMutex);
        // Without this a server that failed once would report the old reason after a later start
        // that worked.
        _setUpFailure.clear();
    }
    // From here on a failure returns with part of the objects created; run then calls cleanUp,
    // where the CZMQ destructors accept those that are still null.
    _certificate = makeServerCertificate(_keyFolder);
    if (_certificate == nullptr) {
        return failSetUp("Cant create server certificate");
    }

    _frontend = zsock_new(ZMQ_ROUTER);
    if (_frontend == nullptr) {
        return failSetUp("Cant create frontend socket");
    }
    // Before the bind: a connection takes the options its socket has when it is accepted.
    const std::int64_t maxRequestBytes = static_cast<std::int64_t>(_limits.maxRequestBytes);
    // The option takes a 64-bit integer. libzmq drops the connection of a peer that sends a larger
    // message part, so an oversized request never gets as far as this code.
    if (zmq_setsockopt(zsock_resolve(_frontend), ZMQ_MAXMSGSIZE, &maxRequestBytes, sizeof(maxRequestBytes)) != 0) {
        return failSetUp("Cant limit the size of requests.");
    }
    // The connection window in the constructor is derived from this same limit. If libzmq allowed
    // more time than that, connections still in their handshake would drop out of the count and
    // escape the cap.
    zsock_set_handshake_ivl(_frontend, static_cast<int>(_limits.handshakeInterval.count()));
    // The monitor is running before the bind below, so the first connection is already reported.
    _monitor = zactor_new(monitorActor, _frontend);
    if (_monitor == nullptr) {
        return failSetUp("Cant create socket monitor");
    }
    zstr_sendx(_monitor, "LISTEN", "ACCEPTED", "DISCONNECTED", nullptr);
    zstr_sendx(_monitor, "START", nullptr);
    // Waits for the monitor's signal that it has started; going on earlier could lose events.
    zsock_wait(_monitor);

    // By default a router silently discards messages for an identity it does not know. With this
    // set the send fails with EHOSTUNREACH, which sendNtfMessage needs to notice that a peer is
    // gone.
    zsock_set_router_mandatory(_frontend, 1);

    // The authenticator answers libzmq's question whether a client key is accepted, so it has to
    // run before clients can connect.
    _authenticator = zactor_new(authenticatorActor, nullptr);
    if (_authenticator == nullptr) {
        return failSetUp("Cant create zauth instance");
    }
    // The certificate gives the socket its key pair, and server mode makes it demand CURVE from
    // every client. Like the size limit, both have to be set before the bind.
    zcert_apply(_certificate, _frontend);
    zsock_set_curve_server(_frontend, 1);
    // Only the provisioned client keys may complete the handshake; never "CURVE *".
    const std::string allowList = allowListFolder(_keyFolder);
    zstr_sendx(_authenticator, "CURVE", allowList.c_str(), nullptr);
    // The authenticator signals when it has handled the command, so the list of client keys is in
    // force before the endpoint opens.
    zsock_wait(_authenticator);

    _backend = bindBackend();
    if (_backend == nullptr) {
        return failSetUp("Cant bind backend socket.");
    }
    // Binding comes after every option, the monitor, the key list and the backend, because clients
    // can connect from this moment. The endpoint is passed as an argument, as zsock_bind would
    // read a percent sign in it as a format.
    if (zsock_bind(_frontend, "%s", _frontendEndpoint.c_str()) == -1) {
        // The endpoint is a configured address, never a key; the reason is libzmq's.
        return failSetUp(std::string("Cant bind frontend socket: ") + zmq_strerror(zmq_errno()));
    }
    {
        // The endpoint is asked from the socket, because it may differ from the configured text:
        // with a port given as "*", it holds the port that was really chosen.
        const char* endpoint = zsock_endpoint(_frontend);
        std::lock_guard<std::mutex> lock(_endpointMutex);
        _boundEndpoint = endpoint != nullptr ? endpoint : "";
    }
    // The frontend is left out on purpose: run adds it once a worker is ready. _frontendPolled has
    // to mirror what the poller holds.
    _poller = zpoller_new(_pipe, _monitor, _backend, nullptr);
    if (_poller == nullptr) {
        return failSetUp("Cant create poller.");
    }
    _frontendPolled = false;
    return true;
}

void IPCServer::cleanUp()
{
    // The poller goes before the sockets it watches, and the monitor before the frontend it was
    // started on. This runs on the broker's thread, which also created these objects.
    zpoller_destroy(&_poller);
    zactor_destroy(&_authenticator);
    zactor_destroy(&_monitor);
    // The connections end with the frontend; the monitor that would report it is gone.
    _connections->frontendClosed(Clock::now());
    {
        std::lock_guard<std::mutex> lock(_endpointMutex);
        _boundEndpoint.clear();
    }
    if (_frontend != nullptr) {
        // Answers already handed to the frontend still go out after it is closed.
        zsock_set_linger(_frontend, FrontendLingerMs);
    }
    zsock_destroy(&_frontend);
    zcert_destroy(&_certificate);
    // log4cplus keeps data for each thread that logs; a thread it did not start has to release
    // that itself before it ends.
    log4cplus::threadCleanup();
}

void IPCServer::run()
{
    LOG4CPLUS_INFO(_logger, "Server thread entry point...");
    const bool ready = setUp();
    // Sent after a failure too, because start is blocked in zactor_new until this signal comes.
    zsock_signal(_pipe, 0);
    if (!ready) {
        // The actor's owner consumes the start signal above and later sends "$TERM" and waits
        // for the final signal; leaving before "$TERM" would let that wait block for ever.
        for (;;) {
            char* command = zstr_recv(_pipe);
            // A null command means the receive was interrupted, and it ends the wait just as
            // "$TERM" does.
            const bool terminate = command == nullptr || std::strcmp(command, "$TERM") == 0;
            zstr_free(&command);
            if (terminate)
                break;
        }
        cleanUp();
        return;
    }

    Clock::time_point nextExpiryCheck = Clock::now() + std::chrono::milliseconds(ExpiryCheckMs);
    while (!_terminated) {
        // Requests are read only while a worker can take them; otherwise they stay queued in the
        // frontend socket. This also guarantees handleIPC a worker, because one call uses at most
        // one and the test is repeated before the next wait.
        if (!_readyWorkers.empty() && !_frontendPolled) {
            zpoller_add(_poller, _frontend);
            _frontendPolled = true;
        } else if (_readyWorkers.empty() && _frontendPolled) {
            zpoller_remove(_poller, _frontend);
            _frontendPolled = false;
        }
        // The timeout wakes the loop at least once a second, so expired clients are also forgotten
        // when there is no traffic.
        void* which = zpoller_wait(_poller, ExpiryCheckMs);
        if (which == _pipe) {
            handlePipe();
        } else if (which == _frontend) {
            handleIPC();
        } else if (which == static_cast<void*>(_monitor)) {
            handleMonitor();
        } else if (which == _backend) {
            handleOutputChannel();
        } else if (zpoller_terminated(_poller)) {
            // The wait also returns null on a plain timeout, which must not end the loop; only an
            // interrupted or terminated poller does.
            break;
        }
        // Checked against a deadline after every event, not only on a timeout, which a busy broker
        // might never reach.
        if (Clock::now() >= nextExpiryCheck) {
            forgetExpiredClients();
            nextExpiryCheck = Clock::now() + std::chrono::milliseconds(ExpiryCheckMs);
        }
    }
    cleanUp();
}

void IPCServer::handlePipe()
{
    zmsg_t* msg = zmsg_recv(_pipe);
    if (msg == nullptr) {
        return;
    }
    const std::string command = popText(msg).value_or("");
    zmsg_destroy(&msg);
    LOG4CPLUS_DEBUG_FMT(_logger, "Server thread: cmd - %s.", command.c_str());
    if (command == "$TERM") {
        // The loop ends after this pass, so the backend has to be drained now. Answers sent by it
        // are covered by the linger time that cleanUp sets.
        _terminated = true;
        // The workers have ended by now; what they posted last (answers to requests that
        // were running when the server was told to stop) still goes to the clients.
        drainBackend();
    } else {
        LOG4CPLUS_WARN_FMT(_logger, "Server thread: invalid cmd - %s.", command.c_str());
    }
}

void IPCServer::drainBackend()
{
    // handleOutputChannel blocks when there is nothing to read, so the socket is asked first. Each
    // call takes one message, and the loop ends when none is waiting.
    while ((zsock_events(_backend) & ZMQ_POLLIN) != 0) {
        handleOutputChannel();
    }
}

void IPCServer::handleIPC()
{
    zmsg_t* msg = zmsg_recv(_frontend);
    if (msg == nullptr) {
        LOG4CPLUS_ERROR(_logger, "cant read message from socket.");
        return;
    }
    // Done before the message is sorted, so that a registration proves its connection just as a
    // request does. It has to happen while the frames are still in place.
    noteSpeaker(msg);
    // The router puts the identity in front, so two frames mean that the client sent a single one:
    // that registers it for broadcasts. It is handled here and uses up no worker.
    if (zmsg_size(msg) == 2) {
        const std::string identity = popText(msg).value_or("");
        HX_LOG_INFO_LIMITED(_logger, "New peer connected: " << logSafe(identity));
        addPeerIdentity(identity);
        zmsg_destroy(&msg);
        return;
    }
    // The list is never empty here, as run polls the frontend only while a worker waits. A worker
    // gets one request for each time it reports ready, in the order of the reports.
    zframe_t* worker = _readyWorkers.front();
    _readyWorkers.pop_front();
    // The worker's identity becomes the first frame, the address for the backend, followed by the
    // client's identity and the request. The message takes over the frame.
    zmsg_prepend(msg, &worker);
    if (zmsg_send(&msg, _backend) != 0) {
        LOG4CPLUS_ERROR(_logger, "Failed to send message from frontend to backend.");
        // A send that works consumes the message and clears the pointer; only after a failure is
        // it still ours to free.
        zmsg_destroy(&msg);
    }
}

void IPCServer::handleMonitor()
{
    zmsg_t* msg = zmsg_recv(_monitor);
    if (msg == nullptr) {
        return;
    }
    // A monitor event has three text frames: its name, a value and the address. For the two
    // connection events the value is the descriptor, and for an acceptance the address is the
    // listener's endpoint.
    const std::string event = popText(msg).value_or("");
    const std::string value = popText(msg).value_or("");
    const std::string address = popText(msg).value_or("");
    zmsg_destroy(&msg);
    HX_LOG_DEBUG_LIMITED(_logger, "Got event: " << event << ", " << value << ", " << logSafe(address) << ".");
    if (event == "ACCEPTED") {
        HX_LOG_INFO_LIMITED(_logger, "new socket connection accepted, fd: " << value << ".");
        if (const std::optional<int> fd = parseDescriptor(value)) {
            // Unlimited, unlike the line above, and off unless someone traces the broker.
            LOG4CPLUS_TRACE(_logger, "Frontend connection " << *fd << " accepted.");
            onAccepted(*fd, address);
        }
    } else if (event == "DISCONNECTED") {
        HX_LOG_INFO_LIMITED(_logger, "socket connection dropped, fd: " << value << ".");
        if (const std::optional<int> fd = parseDescriptor(value)) {
            LOG4CPLUS_TRACE(_logger, "Frontend connection " << *fd << " closed.");
            // Also reported for a connection that onAccepted shut down, and this is what removes
            // its entry from the accounts.
            _connections->disconnected(*fd, Clock::now());
        }
    } else if (event == "$TERM") {
        _terminated = true;
    } else {
        LOG4CPLUS_WARN_FMT(_logger, "unhandled event - %s.", event.c_str());
    }
}

void IPCServer::onAccepted(int fd, const std::string& listenerEndpoint)
{
    // 0 stands for a connection that could not be identified, perhaps because it has already
    // closed. It is still counted until its disconnection arrives, but never chosen to go.
    const std::uint64_t socketId = acceptedSocketId(fd, listenerEndpoint).value_or(0);
    const std::optional<FrontendConnections::Eviction> eviction = _connections->accepted(fd, socketId, Clock::now());
    if (!eviction) {
        // A flood is logged twice, not once per connection. If three acceptances in a row lead to
        // an eviction, the first writes the warning below, and the next one without an eviction
        // reports the 3 and resets the counter.
        if (_evictedInARow != 0) {
            LOG4CPLUS_WARN(_logger, "Connections in their handshake are below the cap again; "
                                        << _evictedInARow << " were closed over it.");
            _evictedInARow = 0;
        }
        return;
    }
    if (_evictedInARow++ == 0) {
        LOG4CPLUS_WARN(_logger, "More than " << _limits.maxUnauthenticated
                                             << " connections in their handshake: closing the oldest.");
    }
    // The id makes sure that a descriptor reused in the meantime is left alone. libzmq still has
    // to notice the shutdown and close the connection, so its disconnection is reported
    // afterwards.
    if (!shutDownAcceptedSocket(eviction->fd, eviction->socketId)) {
        LOG4CPLUS_DEBUG(_logger, "connection on fd " << eviction->fd << " was gone before it was closed");
    }
}

void IPCServer::noteSpeaker(zmsg_t* msg)
{
    // zmsg_first and zmsg_next only move the message's cursor, so the frames stay in it for the
    // caller. The descriptor is read from the second frame, the first one that the client sent
    // itself.
    zframe_t* identity = zmsg_first(msg);
    const std::optional<int> fd = sourceDescriptor(zmsg_next(msg));
    if (identity != nullptr && fd) {
        const std::string name(reinterpret_cast<const char*>(zframe_data(identity)), zframe_size(identity));
        _connections->spoke(name, *fd, Clock::now());
    }
}

void IPCServer::forgetExpiredClients()
{
    // The accounts have dropped these identities by the time this returns, so both kinds of state
    // have to be removed here; nothing will name them again. A client that comes back later must
    // register and set its filters anew.
    const std::vector<std::string> gone = _connections->expired(Clock::now());
    for (const std::string& identity : gone) {
        _peers.erase(identity);
        _filters.forget(identity);
    }
    if (!gone.empty()) {
        LOG4CPLUS_INFO(_logger, "Forgot " << gone.size() << " clients without a connection; "
                                          << _connections->identities() << " known.");
    }
}

void IPCServer::handleOutputChannel()
{
    zmsg_t* msg = zmsg_recv(_backend);
    if (msg == nullptr) {
        return;
    }
    // A backend message starts with the worker's identity and a type; the remaining frames depend
    // on that type and are left in msg for the branches below.
    zframe_t* sender = zmsg_pop(msg);
    if (sender == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Can't get worker identity.");
        zmsg_destroy(&msg);
        return;
    }
    const std::optional<std::string> type = popText(msg);
    if (!type) {
        LOG4CPLUS_ERROR(_logger, "Can't get messageType");
        zframe_destroy(&sender);
        zmsg_destroy(&msg);
        return;
    }
    LOG4CPLUS_TRACE(_logger, "Receive on backend socket msg with type: " << *type);
    if (*type == BackendFrames::WorkerReady) {
        // The list now owns the frame. Clearing the pointer keeps the common clean-up below from
        // freeing an identity that handleIPC still needs.
        _readyWorkers.push_back(sender);
        sender = nullptr;
    } else if (*type == BackendFrames::ServerMsgNtf) {
        handleNtfMessage(msg);
    } else if (*type == BackendFrames::ServerMsgResponse) {
        LOG4CPLUS_TRACE(_logger, "Send response to client");
        // What is left after the two pops has to begin with the client's identity, since the
        // router takes the first frame as the address. After a successful send msg is null and the
        // destroy below does nothing.
        if (zmsg_send(&msg, _frontend) != 0) {
            LOG4CPLUS_ERROR(_logger, "failed to send 0mq message.");
        }
    } else if (*type == BackendFrames::ConfigFilter) {
        handleConfigMessage(msg);
    }
    zframe_destroy(&sender);
    zmsg_destroy(&msg);
}

void IPCServer::handleNtfMessage(zmsg_t* msg)
{
    const std::optional<std::string> type = popText(msg);
    if (!type) {
        LOG4CPLUS_ERROR(_logger, "Cant get msg type");
        return;
    }
    const std::optional<std::string> receiver = popText(msg);
    if (!receiver) {
        LOG4CPLUS_ERROR(_logger, "Cant get receiver");
        return;
    }
    // A copy, because sendNtfMessage removes an unreachable peer from _peers, which would
    // invalidate the iterator of a loop running over the set itself.
    const std::set<std::string> peers = _peers;
    if (receiver->empty()) {
        // The receiver frame was left out: what was read is the delimiter, so put it back.
        zmsg_pushmem(msg, "", 0);
        LOG4CPLUS_DEBUG(_logger, "Send broadcast message");
        for (const std::string& peer : peers) {
            sendNtfMessage(peer, *type, msg);
        }
    } else if ((*receiver)[0] == '!') {
        // "!abc" goes to every registered peer except abc.
        const std::string excluded = receiver->substr(1);
        LOG4CPLUS_DEBUG(_logger, "Send broadcast message except " << logSafe(excluded));
        for (const std::string& peer : peers) {
            if (peer != excluded) {
                sendNtfMessage(peer, *type, msg);
            }
        }
    } else {
        // Receivers are separated by colons: "a:b" gives "a", then "b" from index 2, and the
        // search that finds no further colon ends the loop. They need not be registered peers; the
        // filters and the router decide whether each one is reached.
        std::size_t begin = 0;
        while (true) {
            const std::size_t end = receiver->find(':', begin);
            const std::string piece = receiver->substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            LOG4CPLUS_DEBUG(_logger, "Send direct notification to " << logSafe(piece));
            sendNtfMessage(piece, *type, msg);
            if (end == std::string::npos) {
                break;
            }
            begin = end + 1;
        }
    }
}

void IPCServer::sendNtfMessage(const std::string& identity, const std::string& type, zmsg_t* msg)
{
    if (!_filters.passes(identity, type)) {
        HX_LOG_INFO_LIMITED(_logger, "Skipped sending " << logSafe(type) << " to " << logSafe(identity));
        return;
    }
    // Sending consumes a message, and the caller still needs the original for the next receiver.
    zmsg_t* copy = zmsg_dup(msg);
    if (copy == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Cant duplicate message for broadcasting, skipped.");
        return;
    }
    // Now the copy is the receiver's identity, the delimiter and the payload; the router uses the
    // first frame to pick the connection.
    zmsg_pushmem(copy, identity.data(), identity.size());
    // A client can have notifications sent to it at will; each peer's line is limited on its own,
    // so that a broadcast still shows every peer it reached.
    HX_LOG_INFO_LIMITED_BY(_logger, identity, "Notify single client: " << logSafe(identity));
    if (zmsg_send(&copy, _frontend) != 0) {
        // Taken before any logging, which may change errno.
        const int error = errno;
        if (error == EHOSTUNREACH) {
            HX_LOG_DEBUG_LIMITED(_logger, "drop unreachable peer: " << logSafe(identity));
            // Only the place among the peers is lost, so broadcasts stop. The filters stay until
            // the grace runs out, for a client that reconnects and registers again.
            removePeerIdentity(identity);
        } else {
            LOG4CPLUS_ERROR_FMT(_logger, "failed to send 0mq message (%d).", error);
        }
        zmsg_destroy(&copy);
    }
}

void IPCServer::handleConfigMessage(zmsg_t* msg)
{
    const std::optional<std::string> identity = popText(msg);
    const std::optional<std::string> actionText = popText(msg);
    if (!identity || !actionText) {
        return;
    }
    // Filters can be set for an identity that never spoke on a connection. Making it known here
    // starts a grace for it, so that its filters are dropped in the end.
    _connections->remembered(*identity, Clock::now());
    // Text that is not a number gives 0, which is passed on like any other action.
    const int action = static_cast<int>(std::strtol(actionText->c_str(), nullptr, 10));
    std::vector<std::string> filters;
    // The remaining frames are the filters, one each; with none left the action is applied to an
    // empty list.
    while (std::optional<std::string> filter = popText(msg)) {
        filters.push_back(std::move(*filter));
    }
    _filters.apply(*identity, action, filters);
}

void IPCServer::addPeerIdentity(const std::string& identity)
{
    // The peers are a set, so a client that registers again still gets each broadcast once.
    _peers.insert(identity);
}

void IPCServer::removePeerIdentity(const std::string& identity)
{
    _peers.erase(identity);
}

std::string IPCServer::shortNtfType(const std::string& typeText)
{
    // This and the comparison below only forward to NotificationFilters, the class that also
    // decides in sendNtfMessage, so the same rules apply to both.
    return NotificationFilters::shortType(typeText);
}

bool IPCServer::compareNtfTypeWithFilter(const std::string& filter, const std::string& shortType)
{
    return NotificationFilters::matches(filter, shortType);
}

} // namespace Tivor::ServiceAPI
