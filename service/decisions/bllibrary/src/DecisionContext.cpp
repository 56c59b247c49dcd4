/*
 * Stores the pointers a walk works with and puts the start node on its stack; a null start leaves
 * the stack empty.
 */
#include "Tivor/BLLibrary/DecisionContext.h"

namespace Tivor::BLLibrary {

DecisionContext::DecisionContext(Sample* sample_, IActions* actions_, DecisionNode* start, ConfigurationCache* cache_)
    : sample(sample_), actions(actions_), cache(cache_)
{
    if (start != nullptr)
        stack.push_back(start);
}

} // namespace Tivor::BLLibrary
