#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor {

// The decisions' logger, "ADM": the manager and its actions.
log4cplus::Logger& admLogger();

} // namespace Tivor
