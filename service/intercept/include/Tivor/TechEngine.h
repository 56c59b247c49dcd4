#pragma once

namespace Tivor {

class ActionDecisionManager;

// Chooses the technologies a sample runs through. Stand-in: keeps its decision manager.
class TechEngine {
public:
    // The decision manager may be null.
    explicit TechEngine(ActionDecisionManager* decisionManager);
    ~TechEngine();
    TechEngine(const TechEngine&) = delete;
    TechEngine& operator=(const TechEngine&) = delete;

private:
    ActionDecisionManager* _decisionManager;
};

} // namespace Tivor
