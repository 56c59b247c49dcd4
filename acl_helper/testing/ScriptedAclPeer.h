#pragma once

#include "Tivor/ACLChannel/IPCMessage.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _zsock_t zsock_t;

namespace Tivor::Testing {

// The service's end of the ACL channel as a test scripts it: a bare ROUTER bound at the
// endpoint that records what helpers send and sends what the test says.
class ScriptedAclPeer {
public:
    struct Received {
        std::string identity;
        std::unique_ptr<ACLHelper::IPCMessage> message;
    };

    // Throws std::runtime_error when the endpoint cannot be bound.
    explicit ScriptedAclPeer(const std::string& endpoint);
    ~ScriptedAclPeer();
    ScriptedAclPeer(const ScriptedAclPeer&) = delete;
    ScriptedAclPeer& operator=(const ScriptedAclPeer&) = delete;

    // The next message of any helper, or nothing before the deadline.
    std::optional<Received> receive(std::chrono::milliseconds timeout);
    // Receives until one message satisfies the test (true) or the time runs out (false);
    // every log line received meanwhile is kept in logs().
    bool receiveUntil(const std::function<bool(const Received&)>& wanted, std::chrono::milliseconds timeout,
                      Received* found = nullptr);
    void send(const std::string& identity, const ACLHelper::IPCMessage& message);

    const std::vector<std::string>& logs() const { return _logs; }
    bool logged(const std::string& part) const;

private:
    zsock_t* _socket = nullptr;
    std::vector<std::string> _logs;
};

} // namespace Tivor::Testing
