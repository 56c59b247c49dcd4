#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <string>

namespace Tivor {

// Stand-ins for modules that are not built yet say so once per call, at INFO on their
// module's logger: "<Class>::<op> (stub)".
inline void logStub(const char* logger, const char* classAndOperation)
{
    LOG4CPLUS_INFO(log4cplus::Logger::getInstance(logger), classAndOperation << " (stub)");
}

} // namespace Tivor
