#include "DayNumber.h"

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
    // 1582-10-15 to 1970-01-01 in 100-ns ticks.
    constexpr int64_t GregorianToUnixTicks = 0x01B21DD213814000LL;
    return microseconds * 10 + GregorianToUnixTicks;
}

} // namespace Tivor
