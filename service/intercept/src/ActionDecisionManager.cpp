// Stand-in for the decision module, until it is built.

#include "Tivor/ActionDecisionManager.h"

#include "Tivor/StubLog.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <string>

namespace Tivor {

ActionDecisionManager::ActionDecisionManager()
{
    logStub("ADM", "ActionDecisionManager::ActionDecisionManager");
}

ActionDecisionManager::~ActionDecisionManager()
{
    logStub("ADM", "ActionDecisionManager::~ActionDecisionManager");
}

// The text argument goes unread and the id only reaches the error log. The result is 0 for each
// call, so a caller learns nothing about the event from it.
int ActionDecisionManager::processPostponedSample(int eventId, const std::string&)
{
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("ADM"), "Invalid context received " << eventId);
    return 0;
}

} // namespace Tivor
