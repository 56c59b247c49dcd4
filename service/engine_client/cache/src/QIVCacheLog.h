#pragma once
// The verdict cache's one logger, shared by the store, its file and the service.

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor {

// A reference: copying a logger touches its shared reference count, which every analysing
// thread would then fight over on each lookup.
inline const log4cplus::Logger& cacheLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance("qivproxy");
    return logger;
}

// What a sample property reads as when it is absent.
inline constexpr const char* AbsentPropertyText = "<non existed>";

} // namespace Tivor
