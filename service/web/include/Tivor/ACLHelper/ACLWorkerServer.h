#pragma once

#include "Tivor/ACLHelper/ACLRequest.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tivor::Intercept {
class URLActionInput;
}

namespace Tivor::ACLHelper {

// The service's end of the web proxy's ACL helpers: it passes each request to the URL input
// (onRequest, on its loop thread) and sends the answers queued from any thread back.
// Stand-in until the web proxy is built: it opens nothing and records the answers.
class ACLWorkerServer {
public:
    struct Response {
        int exchangeId;
        ACL_RESPONSE_ACTION action;
        std::string uri;
        bool operator==(const Response& other) const = default;
    };

    explicit ACLWorkerServer(Intercept::URLActionInput* input);
    ~ACLWorkerServer();
    ACLWorkerServer(const ACLWorkerServer&) = delete;
    ACLWorkerServer& operator=(const ACLWorkerServer&) = delete;

    bool start();
    void stop();
    // Any thread.
    void enqueueResponse(int exchangeId, ACL_RESPONSE_ACTION action, const std::string& uri);
    // Sends new settings to the helpers when they changed.
    void updateConfig();

    // Processes whose requests the helpers let through unasked.
    std::set<int> trustedPids;

    // What enqueueResponse received, in order.
    std::vector<Response> responses() const;

private:
    Intercept::URLActionInput* _input;
    mutable std::mutex _mutex;
    std::vector<Response> _responses;
    // The settings last sent: the trusted pids and the configuration they were built from.
    std::set<int> _sentPids;
    std::string _sentSettings;
};

} // namespace Tivor::ACLHelper
