#pragma once

#include "Tivor/Intercept/InterceptedActionInput.h"

#include <string>

namespace Tivor::Intercept {

// The web proxy's channel: its answers may also send the browser elsewhere.
class URLActionInput : public InterceptedActionInput {
public:
    using InterceptedActionInput::postResponse;
    // verdict: 0 allow, 1 deny; uri: where a denied request is sent instead.
    virtual void postResponse(int eventId, int verdict, const std::string& uri) = 0;
    bool postRedirect(int eventId, const std::string& uri) override
    {
        postResponse(eventId, 1, uri);
        return true;
    }
};

} // namespace Tivor::Intercept
