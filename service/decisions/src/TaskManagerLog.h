#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor {

// The task managers' logger, "tm": the managers, their state machines and schedulers.
log4cplus::Logger& tmLogger();

} // namespace Tivor
