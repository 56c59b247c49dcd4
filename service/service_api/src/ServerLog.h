#pragma once

#include <log4cplus/logger.h>

namespace Tivor::ServiceAPI {

// Every line of the broker, the workers and the route table goes to the logger "server".
inline log4cplus::Logger serverLogger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("server"));
}

} // namespace Tivor::ServiceAPI
