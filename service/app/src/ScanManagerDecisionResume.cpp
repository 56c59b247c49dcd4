/*
 * Passes a user's answer on to the current decision manager; an answer that comes while there is
 * none is silently dropped.
 */
#include "ScanManagerDecisionResume.h"

#include "Tivor/Decisions/ActionDecisionManager.h"
#include "Tivor/Scan/ScanManager.h"

namespace Tivor {

void ScanManagerDecisionResume::processPostponedSample(uint32_t eventId, const std::string& actionId)
{
    if (ActionDecisionManager* manager = ScanManager::instance().getActionDecisionManager())
        manager->processPostponedSample(static_cast<int>(eventId), actionId);
}

} // namespace Tivor
