#pragma once

#include <atomic>

namespace Tivor {

class ActionDecisionManager;
class TechEngine;

// The process-wide owner of the scan jobs. This cut holds no jobs yet: it answers
// hasActiveScan() for the idle shut-down and takes its part in the service's start and stop.
class ScanManager {
public:
    static ScanManager& instance();

    bool initialize();
    void terminate();
    void setActionDecisionManager(ActionDecisionManager* decisionManager);
    // The decision manager given at start-up; null before that.
    ActionDecisionManager* getActionDecisionManager() const;
    void setTechEngine(TechEngine* techEngine);

    // True when a scan job is running or paused.
    bool hasActiveScan() const;

private:
    std::atomic<ActionDecisionManager*> _decisionManager{nullptr};
    std::atomic<TechEngine*> _techEngine{nullptr};
};

} // namespace Tivor
