#pragma once

#include "Tivor/ACLHelper/ACLWorkerServer.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Intercept/InterceptedActionInput.h"

#include <map>
#include <string>

namespace Tivor::Intercept {

// The web proxy's channel: each ACL request becomes a "url" sample for the web-request task
// manager, and its verdict (allow, deny, or deny with a redirect address) goes back through
// the ACL worker server. No lock: the handler map is filled in the constructor and only read
// afterwards, and the server takes answers from any thread.
class URLActionInput : public InterceptedActionInput, public ACLHelper::ACLRequestSink {
public:
    // The ACL channel is bound at the endpoint when the input starts. The configuration gives
    // the server its settings and must outlive the input.
    explicit URLActionInput(
        Configuration::ConfigurationManager& configuration, std::string endpoint = aclChannelEndpoint());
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
    bool postRedirect(int eventId, const std::string& uri) override;
    // Called by the ACL worker server on its loop thread, for every request a helper sends.
    void onRequest(int exchangeId, const ACLHelper::ACLRequest& request) override;
    // uri: where a denied request is sent instead.
    virtual void postResponse(int eventId, int verdict, const std::string& uri);

    ACLHelper::ACLWorkerServer& server() { return _server; }

private:
    using Handler = void (URLActionInput::*)();

    void updateServerConfig();

    ACLHelper::ACLWorkerServer _server;
    std::map<std::string, Handler> configHandlers;
};

} // namespace Tivor::Intercept
