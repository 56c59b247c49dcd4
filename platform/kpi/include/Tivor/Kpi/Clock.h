#pragma once

#include <cstdint>
#include <functional>

namespace Tivor::Kpi {

// Microseconds of the wall clock, as the kernel's microtime gives them.
uint64_t microtime();

// Tests replace the clock; an empty function restores the real one.
void setClockHook(std::function<uint64_t()> hook);

} // namespace Tivor::Kpi
