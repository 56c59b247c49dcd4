#include "ScriptedAclPeer.h"

#include "Tivor/ACLChannel/IPCSerializer.h"

#include <czmq.h>

#include <mutex>
#include <stdexcept>

namespace Tivor::Testing {

using namespace ACLHelper;

ScriptedAclPeer::ScriptedAclPeer(const std::string& endpoint)
{
    static std::once_flag once;
    std::call_once(once, [] { zsys_handler_set(nullptr); });
    _socket = zsock_new(ZMQ_ROUTER);
    if (_socket == nullptr || zsock_bind(_socket, "%s", endpoint.c_str()) != 0) {
        zsock_destroy(&_socket);
        throw std::runtime_error("ScriptedAclPeer: cannot bind " + endpoint);
    }
    zsock_set_linger(_socket, 0);
}

ScriptedAclPeer::~ScriptedAclPeer()
{
    zsock_destroy(&_socket);
}

std::optional<ScriptedAclPeer::Received> ScriptedAclPeer::receive(std::chrono::milliseconds timeout)
{
    zsock_set_rcvtimeo(_socket, static_cast<int>(timeout.count()));
    zmsg_t* message = zmsg_recv(_socket);
    if (message == nullptr)
        return std::nullopt;
    Received received;
    zframe_t* frame = zmsg_pop(message);
    if (frame != nullptr)
        received.identity.assign(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame));
    zframe_destroy(&frame);
    frame = zmsg_pop(message); // delimiter
    zframe_destroy(&frame);
    frame = zmsg_pop(message);
    if (frame != nullptr)
        received.message = IPCSerializer::deserialize(frame);
    zframe_destroy(&frame);
    zmsg_destroy(&message);
    if (received.message && received.message->type() == IPCMessage::LOG)
        _logs.push_back(static_cast<const IPCLog&>(*received.message).message());
    return received;
}

bool ScriptedAclPeer::receiveUntil(const std::function<bool(const Received&)>& wanted,
                                   std::chrono::milliseconds timeout, Received* found)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        auto received = receive(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                std::chrono::milliseconds(1));
        if (!received)
            return false;
        if (received->message && wanted(*received)) {
            if (found != nullptr)
                *found = std::move(*received);
            return true;
        }
    }
    return false;
}

void ScriptedAclPeer::send(const std::string& identity, const IPCMessage& message)
{
    std::string payload;
    if (!IPCSerializer::encode(message, payload))
        throw std::runtime_error("ScriptedAclPeer: message not encoded");
    zmsg_t* out = zmsg_new();
    zmsg_addmem(out, identity.data(), identity.size());
    zmsg_addmem(out, "", 0);
    zmsg_addmem(out, payload.data(), payload.size());
    zmsg_send(&out, _socket);
}

bool ScriptedAclPeer::logged(const std::string& part) const
{
    for (const std::string& line : _logs)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace Tivor::Testing
