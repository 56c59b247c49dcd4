#pragma once

namespace Tivor {

// Decides what happens to an analysed sample. Stand-in: builds nothing yet.
class ActionDecisionManager {
public:
    ActionDecisionManager();
    ~ActionDecisionManager();
    ActionDecisionManager(const ActionDecisionManager&) = delete;
    ActionDecisionManager& operator=(const ActionDecisionManager&) = delete;
};

} // namespace Tivor
