#include "AclTestClient.h"

#include "Tivor/ACLChannel/IPCSerializer.h"

#include <czmq.h>

#include <mutex>
#include <stdexcept>

namespace Tivor::Testing {

using namespace ACLHelper;

AclTestClient::AclTestClient(const std::string& endpoint, const std::string& identity)
{
    static std::once_flag once;
    std::call_once(once, [] { zsys_handler_set(nullptr); });
    _socket = zsock_new(ZMQ_DEALER);
    if (_socket == nullptr)
        throw std::runtime_error("AclTestClient: no socket");
    if (!identity.empty())
        zsock_set_identity(_socket, identity.c_str());
    // What is still queued when the test ends is not worth waiting for.
    zsock_set_linger(_socket, 0);
    if (zsock_connect(_socket, "%s", endpoint.c_str()) != 0) {
        zsock_destroy(&_socket);
        throw std::runtime_error("AclTestClient: cannot connect to " + endpoint);
    }
}

AclTestClient::~AclTestClient()
{
    zsock_destroy(&_socket);
}

void AclTestClient::send(const IPCMessage& message)
{
    std::string payload;
    if (!IPCSerializer::encode(message, payload))
        throw std::runtime_error("AclTestClient: message not encoded");
    sendRaw(payload);
}

void AclTestClient::sendInit()
{
    send(IPCInit());
}

void AclTestClient::sendRequest(int32_t exchangeId, const ACLRequest& request)
{
    send(IPCRequest(exchangeId, request));
}

void AclTestClient::sendLog(const std::string& text)
{
    send(IPCLog(text));
}

void AclTestClient::sendRaw(const std::string& payload)
{
    sendFrames({"", payload});
}

void AclTestClient::sendFrames(const std::vector<std::string>& frames)
{
    zmsg_t* message = zmsg_new();
    for (const std::string& frame : frames)
        zmsg_addmem(message, frame.data(), frame.size());
    if (zmsg_send(&message, _socket) != 0) {
        zmsg_destroy(&message);
        throw std::runtime_error("AclTestClient: send failed");
    }
}

std::unique_ptr<IPCMessage> AclTestClient::receive(std::chrono::milliseconds timeout)
{
    zsock_set_rcvtimeo(_socket, static_cast<int>(timeout.count()));
    zmsg_t* message = zmsg_recv(_socket);
    if (message == nullptr)
        return nullptr;
    std::unique_ptr<IPCMessage> decoded;
    // The service sends the delimiter and the payload.
    zframe_t* delimiter = zmsg_first(message);
    zframe_t* payload = zmsg_next(message);
    if (delimiter != nullptr && payload != nullptr)
        decoded = IPCSerializer::deserialize(payload);
    zmsg_destroy(&message);
    return decoded;
}

std::optional<ACLWorkerSettings> AclTestClient::settings(std::chrono::milliseconds timeout)
{
    const auto message = receive(timeout);
    if (!message || message->type() != IPCMessage::SETTINGS)
        return std::nullopt;
    return static_cast<const IPCSettings&>(*message).settings();
}

std::optional<IPCResponse> AclTestClient::response(std::chrono::milliseconds timeout)
{
    const auto message = receive(timeout);
    if (!message || message->type() != IPCMessage::RESPONSE)
        return std::nullopt;
    return static_cast<const IPCResponse&>(*message);
}

ACLRequest aclRequest(int protocol, const std::string& uri, const std::string& sni, const std::string& cn,
                      int32_t uid, int32_t pid)
{
    ACLRequest request;
    request.protocol = protocol;
    request.uri = uri;
    request.sni = sni;
    request.certificateCN = cn;
    request.uid = uid;
    request.pid = pid;
    return request;
}

} // namespace Tivor::Testing
