#pragma once

#include "Tivor/ServiceAPIHandlers/HandlerContext.h"

namespace Tivor {

// The user's answers go to the decision manager that the scan manager holds at the time of
// the answer: it is set during start-up and cleared on the way down.
class ScanManagerDecisionResume final : public ServiceAPI::IDecisionResume {
public:
    void processPostponedSample(uint32_t eventId, const std::string& actionId) override;
};

} // namespace Tivor
