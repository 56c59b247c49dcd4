/*
 * Gives the quarantine code one log4cplus logger, fetched on the first call and reused afterwards.
 */
#pragma once

#include "Tivor/LogText.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor {

// The quarantine's logger.
inline log4cplus::Logger& qLogger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance("QRNTN");
    return logger;
}

} // namespace Tivor
