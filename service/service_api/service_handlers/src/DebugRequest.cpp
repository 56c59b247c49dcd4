/*
 * Answers the debug crash request by logging a warning and returning with the error untouched.
 */
#include "DebugRequest.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::ServiceAPI {

void CauseServiceCrash::doProcessing(std::string&)
{
    LOG4CPLUS_WARN(log4cplus::Logger::getInstance("HX_API"), "Now hx_service will expectedly crash!!!");
}

} // namespace Tivor::ServiceAPI
