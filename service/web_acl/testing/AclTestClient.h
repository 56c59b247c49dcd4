#pragma once

#include "Tivor/ACLChannel/IPCMessage.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _zsock_t zsock_t;

namespace Tivor::Testing {

// An ACL helper's end of the channel for tests: a real DEALER on the endpoint that sends what
// a helper sends (or any payload) and collects what the service answers.
class AclTestClient {
public:
    // An empty identity leaves ZeroMQ's own. Throws std::runtime_error when the socket
    // cannot connect.
    explicit AclTestClient(const std::string& endpoint, const std::string& identity = "");
    ~AclTestClient();
    AclTestClient(const AclTestClient&) = delete;
    AclTestClient& operator=(const AclTestClient&) = delete;

    void sendInit();
    void sendRequest(int32_t exchangeId, const ACLHelper::ACLRequest& request);
    void sendLog(const std::string& text);
    // One payload frame behind the delimiter, as it stands.
    void sendRaw(const std::string& payload);
    // Frames as they stand, without a delimiter.
    void sendFrames(const std::vector<std::string>& frames);

    // The next message, or null when none came before the deadline.
    std::unique_ptr<ACLHelper::IPCMessage> receive(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next settings or response, skipping nothing else: any other kind first fails.
    std::optional<ACLHelper::ACLWorkerSettings> settings(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::optional<ACLHelper::IPCResponse> response(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void send(const ACLHelper::IPCMessage& message);

    zsock_t* _socket = nullptr;
};

// A request record as a helper fills it from the proxy: protocol 0 HTTP, 1 HTTPS.
ACLHelper::ACLRequest aclRequest(int protocol, const std::string& uri, const std::string& sni = "-",
                                 const std::string& cn = "-", int32_t uid = -1, int32_t pid = -1);

} // namespace Tivor::Testing
