#pragma once

// The process-wide back-off timer: a centre that answers with non-zero
// back-off values makes the client stop sending ClassifyUrl requests for a
// while. Only the fifth value in a row starts a window, and no window lasts
// longer than five minutes, whatever the centre asks for.

#include "drx/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace RAVOSDK {

class CBackoffTimer {
public:
    // Milliseconds since 1970; the wall clock unless a test gives its own.
    using Clock = std::function<int64_t()>;

    explicit CBackoffTimer(Clock clock = WallClock);

    // True inside the back-off window; the first call after it ends the
    // window and starts a new count.
    bool ShouldBackoff();
    // A non-zero back-off value in seconds from an op result.
    void Report(uint32_t seconds);

    int32_t GetDurationMs() const { return m_nDurationMs.load(); }
    int32_t GetCount() const { return m_nCount; }

    static int64_t WallClock();

    static constexpr int64_t kMaxWindowMs = 300000;
    static constexpr int32_t kValuesBeforeWindow = 5;

private:
    Clock m_clock;
    int64_t m_nStartMs;
    drx::DRXCriticalSection m_lock;
    std::atomic<int32_t> m_nDurationMs{0};
    int32_t m_nCount = 0;
};

extern CBackoffTimer g_BackoffTimer;

} // namespace RAVOSDK
