#include "LocalClock.h"

#include <Poco/Timestamp.h>

namespace Tivor::LocalClock {

Poco::DateTime at(std::time_t instant)
{
    std::tm local{};
    localtime_r(&instant, &local);
    return Poco::DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
}

Poco::DateTime now()
{
    const Poco::Timestamp stamp;
    Poco::DateTime wall = at(stamp.epochTime());
    // Keep the sub-second part, so two readings a moment apart still order.
    const auto fraction = stamp.epochMicroseconds() % Poco::Timestamp::resolution();
    wall += Poco::Timespan(fraction);
    return wall;
}

} // namespace Tivor::LocalClock
