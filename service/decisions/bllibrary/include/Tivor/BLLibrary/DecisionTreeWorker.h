#pragma once

#include "Tivor/BLLibrary/DecisionContext.h"

namespace Tivor::BLLibrary {

// Walks a context's stack until it is empty or an action postpones the walk.
class DecisionTreeWorker {
public:
    DecisionTreeWorker() = default;
    bool run(DecisionContext* context);
};

} // namespace Tivor::BLLibrary
