#pragma once

#include "Tivor/ACLHelper/ACLWorkerServer.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Intercept/InterceptedActionInput.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Tivor {
class Sample;
}

namespace Tivor::Intercept {

// The web proxy's channel: each ACL request becomes a "url" sample for the web-request task
// manager, and its verdict (allow, deny, or deny with a redirect address) goes back through
// the ACL worker server. No lock: the handler map is filled in the constructor and only read
// afterwards, and the server takes answers from any thread.
class URLActionInput : public InterceptedActionInput, public ACLHelper::ACLRequestSink {
public:
    // The name of a blocking category, for the proxy's own block page; empty when unknown.
    using CategoryNames = std::function<std::string(uint16_t)>;

    // The ACL channel is bound at the endpoint when the input starts. The configuration gives
    // the server its settings and must outlive the input.
    explicit URLActionInput(Configuration::ConfigurationManager& configuration,
                            std::string endpoint = aclChannelEndpoint(), CategoryNames categoryNames = {});
    ~URLActionInput() override;

    using InterceptedActionInput::postResponse;
    int init() override;
    // Starts the ACL worker server; 0 whatever it reports.
    int start() override;
    void stop() override;
    // verdict: 0 allow, 1 deny, anything else error; the value is not used.
    void postResponse(int eventId, int verdict, unsigned value) override;
    void setTrustedPids(const PIDVec& pids) override;
    void onConfigChanged(const std::string& key) override;
    bool postRedirect(int eventId, const std::string& uri, uint16_t blockingCategory) override;
    // Called by the ACL worker server on its loop thread, for every request a helper sends. A
    // request the URL queue has no room for waits, behind those already waiting, for at most
    // half the helper's time-out; then it is dropped unanswered.
    void onRequest(int exchangeId, const ACLHelper::ACLRequest& request) override;
    // Loop thread: the URL queue let a task go.
    void onWake() override;
    // uri: where a denied request is sent instead.
    virtual void postResponse(int eventId, int verdict, const std::string& uri);

    ACLHelper::ACLWorkerServer& server() { return _server; }

private:
    using Handler = void (URLActionInput::*)();

    struct Waiting {
        Sample* sample;
        std::chrono::steady_clock::time_point until;
    };

    void updateServerConfig();
    void readWaitLimit();
    // Loop thread: posts the waiting samples in their order while the queue takes them.
    void admitWaiting();
    void dropWaiting();

    // What the URL workers reach when they let a task go; it outlives the input should the
    // controller keep the listener longer.
    struct Wake {
        std::mutex lock;
        ACLHelper::ACLWorkerServer* server = nullptr;
        // Set before a post that may be refused, so a task let go after the refusal wakes
        // the loop.
        std::atomic<bool> someWait{false};
    };

    ACLHelper::ACLWorkerServer _server;
    // Loop thread only, but for the drop after the loop ended.
    std::deque<Waiting> _waiting;
    std::shared_ptr<Wake> _wake;
    std::atomic<int64_t> _waitLimitMs{0};
    std::map<std::string, Handler> configHandlers;
    const CategoryNames _categoryNames;
};

} // namespace Tivor::Intercept
