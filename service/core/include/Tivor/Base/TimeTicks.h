#pragma once

#include <Poco/DateTime.h>
#include <Poco/Timestamp.h>

#include <cstdint>

namespace Tivor {

// Dates in messages and reports are counted in 100-ns ticks since 1582-10-15 00:00:00 UTC,
// the start of the Gregorian calendar, which is how Poco keeps its UTC time values.
inline int64_t utcTicks(const Poco::Timestamp& time)
{
    return static_cast<int64_t>(time.utcTime());
}

inline int64_t utcTicks(const Poco::DateTime& time)
{
    return static_cast<int64_t>(time.utcTime());
}

inline int64_t utcTicksNow()
{
    return utcTicks(Poco::Timestamp());
}

} // namespace Tivor
