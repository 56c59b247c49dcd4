#pragma once

#include <Tivor/Base/ErrorType.h>

#include <czmq.h>
#include <log4cplus/logger.h>

#include <memory>
#include <string>
#include <vector>

// Posting to the service-API clients from anywhere in the service: responses from the workers,
// notifications from every module, filter changes from the notification route. Everything here
// reaches the broker over its in-process backend, so the modules need not know the broker.
namespace Tivor::ServiceAPI {

class ServiceAPIServerMsg;

// A message to hand to the broker's backend. For a response the destination is the client
// identity; for a notification it is the receiver specification: "" for every client, "!ID" for
// every client but ID, or identities joined by ":".
struct ServerMsg {
    ServerMsg(std::string destination, ServiceAPIServerMsg* owned);
    ~ServerMsg();
    ServerMsg(const ServerMsg&) = delete;
    ServerMsg& operator=(const ServerMsg&) = delete;

    std::string destination;
    std::unique_ptr<ServiceAPIServerMsg> message;
};

// Turns off CZMQ's own SIGINT/SIGTERM handling (which would end every loop before the service's
// ordered shut-down). Safe to call many times; the first call must precede the first socket.
void initMessaging();

// The broker's in-process backend endpoint.
std::string backendAddress();

// Binds a ROUTER on the backend for the broker (or a test standing in for it). Posting threads
// connect afresh on their next post: an in-process connection never follows an endpoint to a
// new socket. Nothing when the endpoint is taken.
zsock_t* bindBackend();
// Unbinds and closes it, so that a bind right after can take the endpoint again.
void unbindBackend(zsock_t** backend);

// Frames one message onto a socket connected to the backend.
ERR_TYPE postMsg(zsock_t* socket, const ServerMsg& msg);
ERR_TYPE postConfigFilterMsg(zsock_t* socket, const std::string& identity, int action,
                             const std::vector<std::string>& filters);

// Posts over the calling thread's own connection to the backend, opened on its first post and
// kept until the thread ends: messages from one thread arrive in the order posted, and a burst
// costs no socket per message. Failures are logged on the caller's logger.
ERR_TYPE postToBackend(const ServerMsg& msg, log4cplus::Logger& logger);
ERR_TYPE postFilterToBackend(const std::string& identity, int action,
                             const std::vector<std::string>& filters, log4cplus::Logger& logger);

} // namespace Tivor::ServiceAPI
