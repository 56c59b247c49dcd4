#pragma once

#include "Tivor/Base/LogText.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor {

// The quarantine's logger.
inline log4cplus::Logger& qLogger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance("QRNTN");
    return logger;
}

// A stored date (UTC ticks) as the log prints it.
inline std::string formatDate(int64_t ticks)
{
    return Poco::DateTimeFormatter::format(Poco::DateTime(Poco::Timestamp::fromUtcTime(ticks)), "%Y/%o/%d %H:%M:%s");
}

} // namespace Tivor
