#pragma once

#include "Tivor/Configuration/ConfigurationManager.h"

#include <string>
#include <vector>

namespace Tivor {
using PIDVec = std::vector<int>;
class Sample;
} // namespace Tivor

namespace Tivor::Intercept {

class ActionController;

// The service's end of one interception channel: it turns what the channel reports into
// samples for the action controller and carries their verdicts back. Configuration
// changes reach the virtual handlers from the moment the input exists until it is gone.
//
// postResponse is called from whichever thread decides a sample, so every input queues
// the answer for its own channel's thread. The base class holds no lock.
class InterceptedActionInput {
public:
    // The configuration's change events reach the handlers; it must outlive the input.
    explicit InterceptedActionInput(Configuration::ConfigurationManager& configuration);
    virtual ~InterceptedActionInput();
    InterceptedActionInput(const InterceptedActionInput&) = delete;
    InterceptedActionInput& operator=(const InterceptedActionInput&) = delete;

    // After a configuration key changed.
    virtual void onConfigChanged(const std::string& key);
    // Before a key takes a new value (which the handler may still modify).
    virtual void onConfigChanging(Configuration::ConfigurationManager::ChangingArgs& change);
    // Delegate of the child-process watcher's pid-list event; hands the list to setTrustedPids.
    virtual void onTrustedPidsChanged(const void* sender, const PIDVec& pids);
    // 0 on success.
    virtual int init() = 0;
    virtual int start() = 0;
    virtual void stop() = 0;
    // verdict: 0 allow, 1 deny.
    virtual void postResponse(int eventId, int verdict, unsigned value) = 0;
    virtual void setTrustedPids(const PIDVec& pids) = 0;
    // Denies the request and sends it to uri instead (the proxy's own block page, naming the
    // blocking category, when uri is empty); false when the channel cannot redirect (only the
    // web proxy's can).
    virtual bool postRedirect(int eventId, const std::string& uri, uint16_t blockingCategory);
    // The sample's file went into the engine, or into the line where its owner's own analyses
    // hold it back (inEngine), or came out again, from the thread that moves it. A channel whose
    // other end holds the opener on a time-out tells it meanwhile that the answer is coming; the
    // others have nothing to do. Calls nest: in the line, then in the engine, counts twice.
    virtual void analysing(const Sample& /*sample*/, bool /*inEngine*/) {}

    void setActionController(ActionController* controller) { _controller = controller; }
    ActionController* actionController() const { return _controller; }

protected:
    Configuration::ConfigurationManager& configuration() const { return _configuration; }

private:
    void configChangedDelegate(const void* sender, const std::string& key);
    void configChangingDelegate(const void* sender, Configuration::ConfigurationManager::ChangingArgs& change);

    Configuration::ConfigurationManager& _configuration;
    ActionController* _controller = nullptr;
};

} // namespace Tivor::Intercept
