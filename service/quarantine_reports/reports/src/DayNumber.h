#pragma once

#include <cstdint>

namespace Tivor {

// The UTC date of a wall time (µs since 1970) as year × 10000 + month × 100 + day, the key of
// the URL statistics rows.
uint32_t dayNumber(int64_t microseconds);

// A wall time (µs since 1970) in the 100-ns ticks since 1582-10-15 that event dates use.
int64_t ticksOfMicroseconds(int64_t microseconds);

constexpr int64_t MicrosecondsPerDay = 86400LL * 1000000LL;

} // namespace Tivor
