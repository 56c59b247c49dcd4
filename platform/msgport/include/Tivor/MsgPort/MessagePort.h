#pragma once

#include "Tivor/MsgPort/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tivor::MsgPort {

// Named message ports between processes (and inside one) with the results of the platform
// ports they stand in for. A local port named N is a SOCK_SEQPACKET socket <runDir>/N,
// mode 0600, owned through an flock on <runDir>/N.lock for as long as the port lives.
// Both ends accept only peers running as root or as this process's user.

// Results of a send.
enum SendResult : int {
    Success = 0,
    SendTimeout = -1,
    ReceiveTimeout = -2,
    IsInvalid = -3,
    TransportError = -4,
    BecameInvalid = -5,
};

// Called on the owner's loop for every message; what it returns is the reply, sent only
// when the sender waits for one. nullopt leaves a socket port's sender without any answer
// (it then times out); an in-process port answers it with an empty reply.
using MessageHandler = std::function<std::optional<std::string>(int32_t messageId, const std::string& data)>;

class LocalPort {
public:
    virtual ~LocalPort() = default;
    // Stops serving; the name is free again once the object goes.
    virtual void invalidate() = 0;
    virtual const std::string& name() const = 0;

    // A socket port in runDir; nullptr when the name is owned by another port or the
    // socket cannot be made (error says why). The handler runs on `loop`; call on its thread.
    static std::unique_ptr<LocalPort> open(const std::string& runDir, const std::string& name, RunLoop& loop,
                                           MessageHandler handler, std::string* error = nullptr);
    // A port other processes cannot reach, registered by name inside this process.
    static std::unique_ptr<LocalPort> openInProcess(const std::string& name, RunLoop& loop, MessageHandler handler,
                                                    std::string* error = nullptr);
};

class RemotePort {
public:
    virtual ~RemotePort() = default;
    // False once the peer has gone; senders then make a new handle.
    virtual bool isValid() = 0;
    // Sends one message; with wantReply waits for the answer on this connection only.
    virtual int send(int32_t messageId, const std::string& data, double sendTimeout, double replyTimeout,
                     bool wantReply, std::string* reply) = 0;

    // nullptr when no port of that name is served (or its owner is not an accepted user).
    static std::unique_ptr<RemotePort> connect(const std::string& runDir, const std::string& name);
    static std::unique_ptr<RemotePort> connectInProcess(const std::string& name);
};

} // namespace Tivor::MsgPort
