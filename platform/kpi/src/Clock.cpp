/*
 * Reads the wall clock in microseconds unless a hook stands in.
 */
#include "Tivor/Kpi/Clock.h"

#include <mutex>
#include <sys/time.h>

namespace Tivor::Kpi {

namespace {
std::mutex hookMutex;
std::function<uint64_t()> clockHook;
} // namespace

uint64_t microtime()
{
    {
        // The hook runs under this lock, so calling microtime or setClockHook from it would
        // deadlock.
        std::lock_guard lock(hookMutex);
        if (clockHook)
            return clockHook();
    }
    timeval now{};
    ::gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
}

void setClockHook(std::function<uint64_t()> hook)
{
    std::lock_guard lock(hookMutex);
    clockHook = std::move(hook);
}

} // namespace Tivor::Kpi
