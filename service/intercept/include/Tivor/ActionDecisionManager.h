#pragma once

#include <string>

namespace Tivor {

// Decides what happens to an analysed sample. Stand-in: builds nothing yet.
class ActionDecisionManager {
public:
    ActionDecisionManager();
    ~ActionDecisionManager();
    ActionDecisionManager(const ActionDecisionManager&) = delete;
    ActionDecisionManager& operator=(const ActionDecisionManager&) = delete;

    // Resumes the decision suspended under eventId with the user's answer. The stand-in holds
    // no suspended decision, so every id is reported as unknown; the result is the action
    // performed, 0 for none.
    int processPostponedSample(int eventId, const std::string& actionId);
};

} // namespace Tivor
