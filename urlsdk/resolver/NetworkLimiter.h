#pragma once

// How many of one library instance's threads may talk to a centre at once
// ("NetworkConcurrency"). The main object owns it; every session it makes
// sends through it. A thread that is already inside gives its unit back
// while it enters again, so nesting never deadlocks.

#include "drx/Sync.h"

#include <cstdint>
#include <memory>
#include <pthread.h>

namespace RAVOSDK {

class CNetworkLimiter {
public:
    CNetworkLimiter();
    ~CNetworkLimiter();
    CNetworkLimiter(const CNetworkLimiter&) = delete;
    CNetworkLimiter& operator=(const CNetworkLimiter&) = delete;

    // 0 lets every thread through. Set before the first request.
    void SetCount(uint32_t count);
    uint32_t GetCount() const { return m_nCount; }

    // Holds one unit for a scope; nothing when there is no limit.
    class CEntry {
    public:
        explicit CEntry(CNetworkLimiter* limiter);
        ~CEntry();
        CEntry(const CEntry&) = delete;
        CEntry& operator=(const CEntry&) = delete;

    private:
        std::unique_ptr<drx::CConcurrentLocker> m_locker;
    };

private:
    uint32_t m_nCount = 0;
    std::unique_ptr<DRXSemaphore> m_semaphore;
    pthread_key_t m_key;
};

} // namespace RAVOSDK
