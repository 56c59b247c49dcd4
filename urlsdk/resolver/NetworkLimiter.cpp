#include "NetworkLimiter.h"

namespace RAVOSDK {

CNetworkLimiter::CNetworkLimiter()
{
    pthread_key_create(&m_key, nullptr);
}

CNetworkLimiter::~CNetworkLimiter()
{
    pthread_key_delete(m_key);
}

void CNetworkLimiter::SetCount(uint32_t count)
{
    m_nCount = count;
    m_semaphore = count ? std::make_unique<DRXSemaphore>(static_cast<long>(count), static_cast<long>(count)) : nullptr;
}

CNetworkLimiter::CEntry::CEntry(CNetworkLimiter* limiter)
{
    if (!limiter || !limiter->m_semaphore)
        return;
    void* outer = pthread_getspecific(limiter->m_key);
    auto locker = std::make_unique<drx::CConcurrentLocker>(limiter->m_semaphore.get(), &limiter->m_key);
    try {
        locker->Lock(DRX_INFINITE);
    } catch (...) {
        // A cancel while waiting: the thread unwinds, and must not find this
        // locker, about to go, as its innermost one.
        pthread_setspecific(limiter->m_key, outer);
        throw;
    }
    m_locker = std::move(locker);
}

CNetworkLimiter::CEntry::~CEntry()
{
    if (m_locker)
        m_locker->Unlock();
}

} // namespace RAVOSDK
