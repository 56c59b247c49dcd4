/*
 * Answers the machine identifier request: it logs the call, allocates the reply and fills it from
 * Util::SystemInfo.
 */
#include "SystemInfoRequest.h"

#include <Tivor/Util/SystemInfo.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <new>

namespace Tivor::ServiceAPI {

MsgArgsMuid* SystemInfoGetMUID::doProcessing(std::string& error)
{
    const log4cplus::Logger logger = log4cplus::Logger::getInstance("HX_API");
    LOG4CPLUS_INFO(logger, "SystemInfo get muid request...");
    // With nothrow a failed allocation gives null, which becomes an error text instead of an
    // exception.
    auto* result = new (std::nothrow) MsgArgsMuid();
    if (result == nullptr) {
        error = "Failed allocate memory for MsgArgsMuid";
        LOG4CPLUS_ERROR(logger, error);
        return nullptr;
    }
    result->set_muid(Util::SystemInfo::getMuid());
    return result;
}

} // namespace Tivor::ServiceAPI
