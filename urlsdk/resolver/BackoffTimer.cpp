#include "BackoffTimer.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace RAVOSDK {

CBackoffTimer g_BackoffTimer;

int64_t CBackoffTimer::WallClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

CBackoffTimer::CBackoffTimer(Clock clock) : m_clock(std::move(clock)), m_nStartMs(m_clock()) {}

bool CBackoffTimer::ShouldBackoff()
{
    // The common case, no window, costs one read and no lock.
    if (m_nDurationMs.load() == 0)
        return false;
    drx::DRXScopedLock lock(m_lock);
    int64_t elapsed = m_clock() - m_nStartMs;
    if (elapsed >= 0 && elapsed <= m_nDurationMs.load() && elapsed <= kMaxWindowMs)
        return true;
    m_nDurationMs.store(0);
    m_nCount = 0;
    return false;
}

void CBackoffTimer::Report(uint32_t seconds)
{
    if (seconds == 0)
        return;
    drx::DRXScopedLock lock(m_lock);
    // Every value from the fifth on restarts the window; the count stops
    // there so a long run of values never overflows it.
    if (m_nCount < kValuesBeforeWindow)
        ++m_nCount;
    if (m_nCount < kValuesBeforeWindow)
        return;
    m_nStartMs = m_clock();
    // The window is capped at five minutes when read; the stored duration
    // only has to stay positive.
    int64_t ms = static_cast<int64_t>(seconds) * 1000;
    m_nDurationMs.store(static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max())));
}

} // namespace RAVOSDK
