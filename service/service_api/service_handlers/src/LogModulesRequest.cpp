/*
 * Applies a client's log level list to the running service's logger, or reports the levels now in
 * force. Setting changes the logger first and then stores the text the logger reports back, not
 * the text the client sent. Reading returns that same report, so both handlers share the logger
 * held by the request context.
 */
#include "LogModulesRequest.h"


#include <Tivor/Configuration/ConfigurationKeys.h>
#include <Tivor/Base/Logger.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <new>

namespace Tivor::ServiceAPI {

namespace {

log4cplus::Logger apiLogger()
{
    return log4cplus::Logger::getInstance("HX_API");
}

} // namespace

void LogModulesSetRequest::doProcessing(const MsgArgsLogLevels& args, std::string& error)
{
    Logger& logger = context().logger;
    // A refused list ends the request here, before the store, so the saved level setting keeps its
    // old value.
    if (!logger.setModulesLogLevel(args.logconfigurationstring())) {
        error = "Failed to set modules log level";
        return;
    }
    LOG4CPLUS_INFO(apiLogger(), logger.getModulesLogLevel());
    // Applied either way; a refused store only means the next start uses the old levels.
    context().configuration.setString(Configuration::IConfigurationManager::PROFILE_DEFAULT,
                                          Configuration::logger_level, logger.getModulesLogLevel(), false, false);
}

MsgArgsLogLevels* LogModulesGetRequest::doProcessing(std::string&)
{
    auto* result = new (std::nothrow) MsgArgsLogLevels();
    if (result == nullptr) {
        LOG4CPLUS_ERROR(apiLogger(), "Can't allocate memory for MsgArgsLogLevels. Attention:GUI will be work incorrectly");
        return nullptr;
    }
    result->set_logconfigurationstring(context().logger.getModulesLogLevel());
    return result;
}

} // namespace Tivor::ServiceAPI
