#pragma once

#include "Tivor/BLLibrary/DecisionNode.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace Tivor {
class Sample;
}

namespace Tivor::BLLibrary {

class ConfigurationCache;
struct DecisionContext;

// Runs the actions that a walk reaches.
class IActions {
public:
    virtual ~IActions() = default;
    // True when the action did its work; false makes the default action due.
    virtual bool execute(const std::string& action, DecisionContext* context) = 0;
};

// The state of one walk of the tree over one sample. It owns none of its pointers.
struct DecisionContext {
    // The cache is where the walk's "cfg" operands are read; without one they read unset,
    // as they do without a sample.
    DecisionContext(Sample* sample_, IActions* actions_, DecisionNode* start, ConfigurationCache* cache_);

    Sample* sample;
    IActions* actions;
    ConfigurationCache* cache;
    // Parameters of the action node being executed.
    const std::map<std::string, std::string>* params = nullptr;
    // Nodes still to process; the back is the top.
    std::deque<DecisionNode*> stack;
    bool fireDefault = true;
    bool postponed = false;
    bool resumed = false;
    bool async = false;
    int32_t askEventId = -1;
    uint32_t filterMap = 0xFFFFFFFFu;
};

} // namespace Tivor::BLLibrary
