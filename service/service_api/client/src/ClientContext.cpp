/*
 * Runs the client's transport on a CZMQ actor thread. The constructor binds the sending end of an
 * in-process queue, starts the worker and sends it CONNECT; the worker then loops over its command
 * pipe, the DEALER, the queue's receiving end and the socket monitor. Outgoing payloads go from
 * postMsg through the queue to the DEALER, and incoming ones go to onMessageReceived. The worker
 * alone touches the DEALER, monitor and poller, so callers share only the queue's sending end, the
 * atomic state and the locked listener list with it.
 */
#include "Tivor/ServiceAPIClient/ClientContext.h"

#include "ClientLog.h"

#include <czmq.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Tivor::ServiceAPI {

namespace {

// CZMQ must never take SIGINT or SIGTERM from the program that links this library: the GUI
// and the command tool end their own loops. It has to be said before the first socket.
void initMessaging()
{
    static std::once_flag once;
    std::call_once(once, [] { zsys_handler_set(nullptr); });
}

} // namespace

std::string ClientContext::endpointFromEnvironment()
{
    const char* value = std::getenv("HX_SERVICE_API_ENDPOINT");
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(DefaultEndpoint);
}

// The queue is bound before the worker starts, because the worker connects to that name during its
// set-up. Any failure undoes the earlier steps and leaves the state at not started with null
// pointers, so postMsg returns -1 and stopConnection has nothing left to do.
ClientContext::ClientContext(const std::string& identity, const CertificatesInfo& certificates,
                             const std::string& endpoint)
    : _certificates(certificates), _identity(identity), _endpoint(endpoint)
{
    initMessaging();
    ClientLog::debug("Creating out queue");
    _queueOut = zsock_new(ZMQ_PAIR);
    if (_queueOut == nullptr || zsock_bind(_queueOut, "%s", SendQueueEndpoint) != 0) {
        ClientLog::error("Can't create OUT queue socket");
        zsock_destroy(&_queueOut);
        return;
    }
    ClientLog::debug("Out queue created");

    ClientLog::debug("Creating worker");
    _worker = zactor_new(&ClientContext::threadRunner, this);
    // zactor_new returns once the worker has signalled, but it gives a valid actor even when that
    // signal reports failure. _workerReady tells the two apart; the worker sets it before it
    // signals, so the value read here is final.
    if (_worker == nullptr || !_workerReady.load()) {
        ClientLog::error("Failed to initialize worker");
        zactor_destroy(&_worker);
        zsock_unbind(_queueOut, "%s", SendQueueEndpoint);
        zsock_destroy(&_queueOut);
        return;
    }
    ClientLog::debug("Worker initialized successfully");
    // Set before CONNECT goes out; the other way round, this store could overwrite a CONNECTED
    // state the worker had already reported.
    _state = STATE_DISCONNECTED;
    zstr_send(_worker, "CONNECT");
}

ClientContext::~ClientContext()
{
    stopConnection();
}

void ClientContext::stopConnection()
{
    if (_queueOut != nullptr) {
        // An in-process name is only freed at once by an unbind; a client made right after
        // this one binds the same name.
        zsock_unbind(_queueOut, "%s", SendQueueEndpoint);
        zsock_destroy(&_queueOut);
    }
    // Sends "$TERM", waits for the worker to finish and nulls the pointer, so no callback runs
    // after this and a second call does nothing.
    zactor_destroy(&_worker);
}

// A listener added twice is told twice. It hears only later changes, so a caller that needs the
// present state must read connectionState() itself.
void ClientContext::addConnectionStateListener(IConnectionStateListener* listener)
{
    std::lock_guard lock(_listenersMutex);
    _listeners.push_back(listener);
}

// Waits for a round of calls in progress, since that holds the same lock; once this returns the
// worker no longer calls the listener, and it may be destroyed.
void ClientContext::removeConnectionStateListener(IConnectionStateListener* listener)
{
    std::lock_guard lock(_listenersMutex);
    std::erase(_listeners, listener);
}

// Builds two frames, an empty delimiter and then the payload: 120 bytes of data become frames of 0
// and 120 bytes. The data is copied, so msg can go right after; the caller owns the result, which
// is null on failure.
zmsg_t* ClientContext::buildMessage(const IPCMsg* msg) const
{
    zmsg_t* message = zmsg_new();
    if (message == nullptr || zmsg_addmem(message, nullptr, 0) != 0 ||
        zmsg_addmem(message, msg->data, static_cast<std::size_t>(msg->size)) != 0) {
        ClientLog::error("Failed to add data to chunk");
        zmsg_destroy(&message);
        return nullptr;
    }
    return message;
}

int ClientContext::postMsg(IPCMsg* msg)
{
    ClientLog::debug("Building 0mq message");
    zmsg_t* message = buildMessage(msg);
    // Freed before the checks, so the message is consumed on failure too and the caller must not
    // touch it again.
    delete msg;
    if (message == nullptr) {
        ClientLog::error("Failed to create ZMQ message");
        return -1;
    }
    ClientLog::debug("0mq message built");
    ClientLog::debug("Sending 0mq message to the queue");
    if (_queueOut == nullptr || zmsg_send(&message, _queueOut) != 0) {
        ClientLog::error("Failed to send message to internal queue");
        // zmsg_send takes the message and nulls the pointer only on success; after a failure it
        // still has to be destroyed here.
        zmsg_destroy(&message);
        return -1;
    }
    ClientLog::debug("0mq message enqueued");
    return 0;
}

// Entry point of the actor thread. _pipe and _terminate are used on this thread only, so they need
// no lock.
void ClientContext::threadRunner(zsock_t* pipe, void* context)
{
    auto* self = static_cast<ClientContext*>(context);
    self->_terminate = false;
    self->_pipe = pipe;
    self->workerRun();
}

// Runs before the worker reads any command, so identity, keys and options are in place when
// CONNECT arrives; they affect only connections made later. On false, the members made so far are
// left for tearDownWorker.
bool ClientContext::setUpWorker()
{
    _dealer = zsock_new(ZMQ_DEALER);
    if (_dealer == nullptr) {
        ClientLog::error("Failed to create socket");
        return false;
    }
    zsock_set_identity(_dealer, _identity.c_str());
    // Every (re)connection first greets the broker with one empty message, which registers
    // this client for notifications.
    zsock_set_probe_router(_dealer, 1);
    // A send that cannot go out at once is dropped: the worker must never sleep in a send
    // (a client that never connects has no pipe at all), and the request it carried ends by
    // its waiter's time-out.
    zsock_set_sndtimeo(_dealer, 0);

    if (_certificates.getServerKey() != nullptr && _certificates.getCertificate() != nullptr) {
        ClientLog::info("Client certificate is used");
        zcert_apply(_certificates.getCertificate(), _dealer);
        zsock_set_curve_serverkey(_dealer, _certificates.getServerKey());
    } else {
        // The broker takes only CURVE clients, and a request sent in the clear would carry
        // its data readable on the wire: a client without keys never connects.
        ClientLog::info("Plain mode");
        _plainMode = true;
    }

    // The monitor listens before the DEALER connects, so the first CONNECTED event is not lost.
    // START is answered with a signal, which zsock_wait takes off the pipe before the poller
    // starts reading events from it.
    _monitor = zactor_new(zmonitor, _dealer);
    if (_monitor == nullptr || zstr_sendx(_monitor, "LISTEN", "CONNECTED", "DISCONNECTED", nullptr) != 0 ||
        zstr_sendx(_monitor, "START", nullptr) != 0 || zsock_wait(_monitor) != 0) {
        ClientLog::error("Failed to create socket monitor");
        return false;
    }

    _queueIn = zsock_new(ZMQ_PAIR);
    if (_queueIn == nullptr || zsock_connect(_queueIn, "%s", SendQueueEndpoint) != 0) {
        ClientLog::error("Can't create INPUT queue socket");
        return false;
    }

    _poller = zpoller_new(_pipe, _dealer, _monitor, _queueIn, nullptr);
    if (_poller == nullptr) {
        ClientLog::error("Can't create poller");
        return false;
    }
    return true;
}

// The poller goes first because it refers to the sockets, and the monitor goes before the DEALER
// it watches. The destroy calls accept null, so this also cleans up after a set-up that stopped
// halfway.
void ClientContext::tearDownWorker()
{
    zpoller_destroy(&_poller);
    zactor_destroy(&_monitor);
    zsock_destroy(&_dealer);
    zsock_destroy(&_queueIn);
}

void ClientContext::workerRun()
{
    ClientLog::info("ClientContext: run");
    if (!setUpWorker()) {
        tearDownWorker();
        // The owner's start-up waits for one signal and then stops the actor; answering
        // its "$TERM" keeps that stop from waiting on a thread that already left.
        zsock_signal(_pipe, 1);
        while (char* command = zstr_recv(_pipe)) {
            const bool term = std::strcmp(command, "$TERM") == 0;
            zstr_free(&command);
            if (term) {
                break;
            }
        }
        ClientLog::info("ClientContext: end run");
        return;
    }

    ClientLog::info("Signaling successful initialization");
    _workerReady = true;
    zsock_signal(_pipe, 0);

    while (!_terminate) {
        // Any event restarts the 10 s wait, so a ping marks a fully idle period: with the last
        // event at 4 s, it goes out at 14 s. A null result means either expiry or termination,
        // which the last two branches tell apart.
        void* which = zpoller_wait(_poller, KeepAliveMs);
        if (which == _pipe) {
            handlePipe();
        } else if (which == _dealer) {
            handleDealer();
        } else if (which == _queueIn) {
            handleQueue();
        } else if (which == _monitor) {
            handleMonitor();
        } else if (zpoller_terminated(_poller)) {
            break;
        } else if (zpoller_expired(_poller)) {
            pingAlive();
        }
    }
    tearDownWorker();
    ClientLog::info("ClientContext: end run");
}

void ClientContext::handlePipe()
{
    char* command = zstr_recv(_pipe);
    // A null command means the receive was interrupted, so the loop ends as it does for "$TERM".
    if (command == nullptr) {
        _terminate = true;
        return;
    }
    ClientLog::debug("Client thread: cmd - %s", command);
    if (std::strcmp(command, "$TERM") == 0) {
        _terminate = true;
    } else if (std::strcmp(command, "CONNECT") == 0) {
        if (_plainMode) {
            // Stays disconnected.
        } else if (zsock_connect(_dealer, "%s", _endpoint.c_str()) != 0) {
            ClientLog::error("Can't connect to RPC server");
            _state = STATE_DISCONNECTED;
            emitConnectionStateChange(STATE_DISCONNECTED);
        }
    } else {
        ClientLog::warning("Client thread: invalid cmd - %s", command);
    }
    zstr_free(&command);
}

void ClientContext::handleDealer()
{
    zmsg_t* message = zmsg_recv(_dealer);
    if (message == nullptr) {
        return;
    }
    ClientLog::info("Incoming message over IPC");
    // A payload needs the delimiter and a data frame; anything shorter, such as a lone empty
    // frame, is dropped. Frames after the second are ignored.
    if (zmsg_size(message) < 2) {
        zmsg_destroy(&message);
        return;
    }
    zframe_t* delimiter = zmsg_pop(message);
    zframe_destroy(&delimiter);
    ClientLog::debug("IPC message delimiter read");
    zframe_t* data = zmsg_first(message);
    auto* msg = new IPCMsg();
    msg->size = static_cast<int>(zframe_size(data));
    // The extra byte is neither set nor counted in size, so receivers must go by size and not
    // treat data as a terminated string.
    msg->data = new char[static_cast<std::size_t>(msg->size) + 1];
    std::memcpy(msg->data, zframe_data(data), zframe_size(data));
    ClientLog::debug("IPC message data read");
    zmsg_destroy(&message);
    onMessageReceived(msg);
}

// Passes the frames on unchanged, as postMsg has already added the delimiter. By now postMsg has
// returned 0, so a failed send is logged and the message dropped without telling the caller.
void ClientContext::handleQueue()
{
    ClientLog::debug("New message in send queue");
    zmsg_t* message = zmsg_recv(_queueIn);
    if (message == nullptr) {
        ClientLog::error("Failed to read enqueued message from INPROC, canceling send");
        return;
    }
    ClientLog::debug("Message from send queue read");
    ClientLog::debug("Sending message from queue");
    if (zmsg_send(&message, _dealer) != 0) {
        ClientLog::error("Failed to send enqueued message to server");
        zmsg_destroy(&message);
        return;
    }
    ClientLog::debug("Enqueued message handled");
}

void ClientContext::handleMonitor()
{
    zmsg_t* event = zmsg_recv(_monitor);
    if (event == nullptr) {
        return;
    }
    // An event arrives as name, value and address frames. A missing one pops as null, hence the
    // fallbacks below.
    char* name = zmsg_popstr(event);
    char* value = zmsg_popstr(event);
    char* address = zmsg_popstr(event);
    ClientLog::info("Got event: %s, %s, %s", name ? name : "", value ? value : "", address ? address : "");
    if (name != nullptr && std::strcmp(name, "CONNECTED") == 0) {
        // Stored before the listeners run, so one that reads connectionState() sees the new value.
        _state = STATE_CONNECTED;
        emitConnectionStateChange(STATE_CONNECTED);
    } else if (name != nullptr && std::strcmp(name, "DISCONNECTED") == 0) {
        _state = STATE_DISCONNECTED;
        emitConnectionStateChange(STATE_DISCONNECTED);
    } else if (name != nullptr && std::strcmp(name, "$TERM") == 0) {
        _terminate = true;
    } else {
        ClientLog::info("unhandled event - %s", name ? name : "");
    }
    zstr_free(&name);
    zstr_free(&value);
    zstr_free(&address);
    zmsg_destroy(&event);
}

// Sends a single empty frame without a delimiter, unlike a request. A failure is only logged; the
// next idle period tries again.
void ClientContext::pingAlive()
{
    ClientLog::debug("Send empty \"I am alive\" message");
    if (zstr_send(_dealer, "") != 0) {
        ClientLog::error("Failed to send enqueued message to server");
    }
}

void ClientContext::emitConnectionStateChange(ConnectionState state)
{
    // Held during the calls, so a slow listener delays the worker's sending and receiving as well
    // as any thread adding or removing listeners.
    std::lock_guard lock(_listenersMutex);
    try {
        for (IConnectionStateListener* listener : _listeners) {
            listener->onConnectionStateChange(state);
        }
    } catch (...) {
        // A listener that throws costs only the rest of this event's calls.
    }
}

} // namespace Tivor::ServiceAPI
