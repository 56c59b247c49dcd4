/*
 * Hands the user's answer, an event id and an action id, to the context's decisionResume and
 * leaves the error text untouched.
 */
#include "ActionDecisionManagerRequest.h"


#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::ServiceAPI {

void ADMAskSuspiciousRequest::doProcessing(const MsgArgsADMAskResponse& args, std::string&)
{
    LOG4CPLUS_INFO(log4cplus::Logger::getInstance("ADM"), "ADM resume sample processing request...");
    context().decisionResume.processPostponedSample(args.eventid(), args.actionid());
}

} // namespace Tivor::ServiceAPI
