// The library logs straight on log4cplus: a shared library carrying its own copy
// of the service's logging facade would duplicate the facade's singletons.
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::QivapiClient {

inline log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("qivapi");
    return instance;
}

} // namespace Tivor::QivapiClient
