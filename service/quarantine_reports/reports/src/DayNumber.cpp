#include "DayNumber.h"

#include "Tivor/Base/TimeTicks.h"

#include <ctime>

namespace Tivor {

uint32_t dayNumber(int64_t microseconds)
{
    // Floor division: a time before 1970 still belongs to the day it falls in.
    int64_t seconds = microseconds / 1000000;
    if (microseconds % 1000000 < 0)
        --seconds;
    const time_t time = static_cast<time_t>(seconds);
    struct tm utc {};
    if (::gmtime_r(&time, &utc) == nullptr)
        return 0;
    return static_cast<uint32_t>((utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday);
}

int64_t ticksOfMicroseconds(int64_t microseconds)
{
    return utcTicks(Poco::Timestamp(microseconds));
}

} // namespace Tivor
