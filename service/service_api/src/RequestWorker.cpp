/*
 * Runs a worker thread that reports itself ready to a backend socket, waits for a request, has it
 * handled and posts the answer. start creates a CZMQ actor whose thread enters run; its loop hands
 * pipe commands to handlePipe and client messages to handleRequest. handleRequest unpacks the
 * frames and passes a ClientMsg to onMsgReceived, which RequestWorker implements by asking the
 * dispatcher for a handler. The socket and poller are created, used and destroyed on the worker
 * thread, and a worker handles one request at a time.
 */
#include "Tivor/ServiceAPI/RequestWorker.h"

#include "ServerLog.h"
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/ServiceAPIPost/BackendFrames.h"
#include "Tivor/ServiceAPI/RequestDispatcher.h"

#include <service_api/service_api.pb.h>

#include <log4cplus/loggingmacros.h>
#include <log4cplus/thread/threads.h>

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>

namespace Tivor::ServiceAPI {

namespace {

// Longest time, in milliseconds, that closing the socket lets unsent messages wait for delivery.
constexpr int WorkerLingerMs = 1000;
constexpr const char* InternalError = "internal error, failed to get response msg.";

} // namespace

AbstractRequestWorker::AbstractRequestWorker() : _logger(serverLogger())
{
    initMessaging();
}

AbstractRequestWorker::~AbstractRequestWorker() = default;

// Returns false if the worker already has an actor. The address and the flag are written before
// zactor_new because the new thread reads both.
bool AbstractRequestWorker::start(const std::string& backendAddress)
{
    if (_actor != nullptr) {
        return false;
    }
    _backendAddress = backendAddress;
    // terminate leaves this flag set through handlePipe, so without the reset a restarted worker
    // would leave its loop at once.
    _terminated = false;
    _actor = zactor_new(&AbstractRequestWorker::threadRunner, this);
    if (_actor == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to create worker's actor.");
        return false;
    }
    return true;
}

void AbstractRequestWorker::terminate()
{
    // zactor_destroy sends "$TERM", waits for the thread to end and sets _actor to null. A handler
    // still running is therefore waited for, a second call does nothing, and start can be used
    // again.
    zactor_destroy(&_actor);
}

void AbstractRequestWorker::threadRunner(zsock_t* pipe, void* self)
{
    pthread_setname_np(pthread_self(), "IPC_actor");
    auto* worker = static_cast<AbstractRequestWorker*>(self);
    worker->_pipe = pipe;
    worker->run();
}

// Must be called on the worker thread while run holds the socket open, as onMsgReceived does; a
// ZeroMQ socket is not to be shared between threads.
ERR_TYPE AbstractRequestWorker::postResponse(const ServerMsg& msg)
{
    return ServiceAPI::postMsg(_socket, msg);
}

void AbstractRequestWorker::run()
{
    // The pipe's address names this worker in the log lines and, as decimal text, in the socket
    // identity. Pipes that exist at the same time have different addresses, so their workers do
    // too.
    const void* pipe = _pipe;
    LOG4CPLUS_INFO_FMT(_logger, "New ServiceAPI worker entry point %p...", pipe);
    _socket = zsock_new(ZMQ_DEALER);
    if (_socket == nullptr) {
        LOG4CPLUS_ERROR_FMT(_logger, "worker(%p): can't create worker socket", pipe);
        log4cplus::threadCleanup();
        return;
    }
    // An answer posted just before the thread ends must still reach the broker.
    zsock_set_linger(_socket, WorkerLingerMs);
    // The identity has to be set before the connect, because ZeroMQ applies it only to connections
    // made afterwards.
    zsock_set_identity(_socket, std::to_string(reinterpret_cast<unsigned long>(pipe)).c_str());
    if (zsock_connect(_socket, "%s", _backendAddress.c_str()) != 0) {
        LOG4CPLUS_ERROR_FMT(_logger, "worker(%p): can't connect worker to backend", pipe);
        zsock_destroy(&_socket);
        log4cplus::threadCleanup();
        return;
    }
    _poller = zpoller_new(_pipe, _socket, nullptr);
    if (_poller == nullptr) {
        LOG4CPLUS_ERROR_FMT(_logger, "worker(%p): can't create poller.", pipe);
        zsock_destroy(&_socket);
        log4cplus::threadCleanup();
        return;
    }
    // zactor_new in start blocks until this signal, so on this path start returns only once the
    // socket is connected and the poller exists.
    zsock_signal(_pipe, 0);
    zframe_t* ready = zframe_new(BackendFrames::WorkerReady, std::strlen(BackendFrames::WorkerReady));

    while (!_terminated) {
        // Sent on each pass, so the backend hears after each handled request that this worker is
        // free again. ZFRAME_REUSE keeps the frame alive for the next pass; without it the send
        // would destroy the frame.
        if (zframe_send(&ready, _socket, ZFRAME_REUSE) != 0) {
            LOG4CPLUS_ERROR(_logger, "Failed send ready signal to backend");
        }
        // -1 waits without a time limit; the thread wakes for a command, a message or an
        // interruption.
        void* which = zpoller_wait(_poller, -1);
        if (which == _pipe) {
            handlePipe();
        } else if (which == _socket) {
            handleRequest();
        } else if (zpoller_terminated(_poller)) {
            break;
        }
    }

    // The poller goes before the socket it refers to. The pipe is left alone because it belongs to
    // the actor. threadCleanup frees log4cplus's data for this thread, so it comes after the last
    // log call.
    zpoller_destroy(&_poller);
    zframe_destroy(&ready);
    zsock_destroy(&_socket);
    log4cplus::threadCleanup();
}

void AbstractRequestWorker::handlePipe()
{
    const void* pipe = _pipe;
    char* command = zstr_recv(_pipe);
    if (command == nullptr) {
        return;
    }
    LOG4CPLUS_DEBUG_FMT(_logger, "worker(%p): cmd - %s.", pipe, command);
    // zactor_destroy sends this text. The flag is tested at the top of the loop in run, so no
    // further ready frame goes out after it.
    if (std::string(command) == "$TERM") {
        _terminated = true;
    } else {
        LOG4CPLUS_WARN_FMT(_logger, "worker(%p): invalid cmd - %s.", pipe, command);
    }
    zstr_free(&command);
}

// Expects the frames client identity, delimiter, body, in this order; further frames are dropped
// with the message. A message that can't be used is skipped without an answer to the client.
void AbstractRequestWorker::handleRequest()
{
    const void* pipe = _pipe;
    zmsg_t* msg = zmsg_recv(_socket);
    if (msg == nullptr) {
        LOG4CPLUS_ERROR_FMT(_logger, "worker(%p): cant read message from socket.", pipe);
        return;
    }
    zframe_t* identityFrame = zmsg_pop(msg);
    if (identityFrame == nullptr) {
        zmsg_destroy(&msg);
        return;
    }
    // Built with an explicit length because an identity may contain zero bytes, and copied before
    // the frame is destroyed.
    const std::string identity(reinterpret_cast<const char*>(zframe_data(identityFrame)), zframe_size(identityFrame));
    zframe_destroy(&identityFrame);
    LOG4CPLUS_DEBUG_FMT(_logger, "worker(%p): received msg from client %s", pipe, logSafe(identity).c_str());

    // The delimiter's content is not checked. If it is missing, zmsg_pop gives null, which
    // zframe_destroy accepts, and body is then null as well and counts as not parsed.
    zframe_t* delimiter = zmsg_pop(msg);
    zframe_destroy(&delimiter);
    zframe_t* body = zmsg_pop(msg);
    zmsg_destroy(&msg);

    auto request = std::make_unique<ServiceAPIClientMsg>();
    // The parser counts bytes in an int: a longer frame is refused rather than cut to a wrong
    // length (the frontend lets no such frame in, but the worker does not rely on it).
    const std::size_t bodySize = body != nullptr ? zframe_size(body) : 0;
    // The order matters: null and size are tested before the cast to int, so the parser never sees
    // a cut length.
    const bool parsed = body != nullptr && bodySize <= static_cast<std::size_t>(std::numeric_limits<int>::max())
        && request->ParseFromArray(zframe_data(body), static_cast<int>(bodySize));
    zframe_destroy(&body);
    if (!parsed) {
        HX_LOG_ERROR_LIMITED(_logger, "worker(" << pipe << "): can't parse client request, msg skipped.");
        return;
    }
    // The receiver takes ownership of the message; RequestWorker puts it in a unique_ptr at once.
    onMsgReceived(new ClientMsg(identity, request.release()));
}

// The dispatcher is borrowed and must outlive the worker thread.
RequestWorker::RequestWorker(const RequestDispatcher* dispatcher) : _dispatcher(dispatcher) {}

// Runs the handler on the worker thread and posts one answer, unless even the error message can't
// be created.
void RequestWorker::onMsgReceived(ClientMsg* msg)
{
    std::unique_ptr<ClientMsg> holder(msg);
    const ServiceAPIClientMsg& request = *holder->message;
    LOG4CPLUS_DEBUG(_logger, "Dispatching request(" << request.id() << ") " << logSafe(request.service()) << "."
                                                    << logSafe(request.operation()) << " from "
                                                    << logSafe(holder->identity));

    // Null means that there is no answer yet. An exception or a null result from the handler
    // leaves it so, and the block after the try then answers with InternalError.
    ServiceAPIServerMsg* response = nullptr;
    try {
        std::unique_ptr<AbstractServerRequest> handler(
            _dispatcher->createServerRequest(request.service(), request.operation(), holder->identity));
        if (!handler) {
            HX_LOG_ERROR_LIMITED(_logger, "Server handler not found.");
            // An unknown route gets its own error text here and so does not reach the
            // InternalError fallback.
            response = RequestDispatcher::createErrorResponse(request, "request is not supported.");
        } else {
            response = handler->process(request);
            if (response != nullptr) {
                LOG4CPLUS_TRACE(_logger, "Received response for request(" << request.id() << ") "
                                    << logSafe(request.service()) << "." << logSafe(request.operation()) << " from "
                                    << logSafe(holder->identity));
            } else {
                HX_LOG_ERROR_LIMITED(_logger, "Something is wrong, NULL response from handler.");
            }
        }
    } catch (const std::exception& e) {
        // A handler that lets an exception out must not end the worker or the service.
        LOG4CPLUS_ERROR(_logger, "Handler of " << logSafe(request.service()) << "." << logSafe(request.operation())
                                               << " failed with an exception: " << logSafe(e.what()));
    } catch (...) {
        LOG4CPLUS_ERROR(_logger, "Handler of " << logSafe(request.service()) << "." << logSafe(request.operation())
                                               << " failed with an unknown exception.");
    }
    if (response == nullptr) {
        // Building the error message can itself throw, for example when memory runs out, and this
        // call stands outside the first try.
        try {
            response = RequestDispatcher::createErrorResponse(request, InternalError);
        } catch (...) {
            response = nullptr;
        }
        if (response == nullptr) {
            LOG4CPLUS_ERROR(_logger, "Cant allocate and send error message.");
            return;
        }
    }
    // The identity taken from the first frame goes back with the answer, to name the client it is
    // for.
    ServerMsg answer(holder->identity, response);
    postResponse(answer);
}

} // namespace Tivor::ServiceAPI
