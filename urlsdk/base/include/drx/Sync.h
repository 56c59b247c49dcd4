#pragma once

// Locks, events and semaphores. Waits that can block for long run the waiting
// thread's queued APCs, which is how a base-library thread is cancelled.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sys/time.h>

constexpr unsigned int DRX_INFINITE = 0xFFFFFFFFu;

class DRXSyncObject {
public:
    DRXSyncObject() = default;
    DRXSyncObject(const DRXSyncObject&) = delete;
    DRXSyncObject& operator=(const DRXSyncObject&) = delete;
    virtual ~DRXSyncObject() = default;

    virtual void WakeWaiters() = 0;
    bool Lock() { return Lock(DRX_INFINITE); }
    bool Unlock() { return DoUnlock(); }
    virtual bool Lock(unsigned int timeoutMs) = 0;
    virtual bool DoUnlock() = 0;
    virtual bool Unlock(long count);
};

// The deadline record of one wait.
struct DRXWaitObject {
    timespec deadline{};
    timeval start{};
    uint32_t timeoutMs = DRX_INFINITE;

    explicit DRXWaitObject(uint32_t timeout = DRX_INFINITE);
};

namespace drx {

class DRXCriticalSection : public DRXSyncObject {
public:
    DRXCriticalSection();
    ~DRXCriticalSection() override;
    using DRXSyncObject::Lock;
    using DRXSyncObject::Unlock;
    void WakeWaiters() override {}
    bool Lock(unsigned int timeoutMs) override;
    bool DoUnlock() override;
    pthread_mutex_t* native() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

// Holds a lock (a critical section, the recursive APC one) for a scope.
class DRXScopedLock {
public:
    explicit DRXScopedLock(DRXSyncObject& section) : m_section(section) { m_section.Lock(); }
    ~DRXScopedLock() { m_section.Unlock(); }
    DRXScopedLock(const DRXScopedLock&) = delete;
    DRXScopedLock& operator=(const DRXScopedLock&) = delete;

private:
    DRXSyncObject& m_section;
};

} // namespace drx

class DRXEvent : public DRXSyncObject {
public:
    explicit DRXEvent(bool initiallySet = false, bool manualReset = false);
    ~DRXEvent() override;
    using DRXSyncObject::Lock;
    using DRXSyncObject::Unlock;

    void WakeWaiters() override;
    bool Lock(unsigned int timeoutMs) override;
    bool DoUnlock() override { return true; }
    bool Unlock(long) override { return true; }

    void Set();
    void Reset();
    bool IsSet();
    // Waits without limit and leaves the event set.
    void Wait();
    // One blocking step for a caller that holds the event's section.
    bool Wait(DRXWaitObject& wait);

private:
    drx::DRXCriticalSection m_section;
    pthread_cond_t m_cond;
    bool m_bSignalled = false;
    bool m_bManualReset;
};

class DRXManualEvent : public DRXEvent {
public:
    explicit DRXManualEvent(bool initiallySet = false) : DRXEvent(initiallySet, true) {}
};

class DRXSemaphore : public DRXSyncObject {
public:
    DRXSemaphore(long initialCount, long maximumCount);
    ~DRXSemaphore() override;
    using DRXSyncObject::Lock;
    using DRXSyncObject::Unlock;

    void WakeWaiters() override;
    bool Lock(unsigned int timeoutMs) override;
    bool DoUnlock() override { return Unlock(1L); }
    bool Unlock(long count) override;
    bool Wait(DRXWaitObject& wait);
    int32_t GetCount();

private:
    drx::DRXCriticalSection m_section;
    int32_t m_nCount;
    int64_t m_nMaximumCount;
    pthread_cond_t m_cond;
};

namespace drx {

// A recursive lock whose waiting runs the waiting thread's APCs.
class DRXAPCCriticalSection : public DRXSyncObject {
public:
    DRXAPCCriticalSection() = default;
    using DRXSyncObject::Lock;
    using DRXSyncObject::Unlock;
    void WakeWaiters() override {}
    bool Lock(unsigned int timeoutMs) override;
    bool DoUnlock() override;

private:
    DRXEvent m_gate{true, false};
    std::atomic<pthread_t> m_owner{0};
    int32_t m_nRecursionCount = 0;
};

// Limits concurrency through a shared semaphore; a thread entering a second
// locker of the same family gives its first unit back meanwhile.
class CConcurrentLocker : public DRXSyncObject {
public:
    CConcurrentLocker(DRXSyncObject* inner, pthread_key_t* familyKey) : m_pInner(inner), m_pFamilyKey(familyKey) {}
    using DRXSyncObject::Lock;
    using DRXSyncObject::Unlock;
    void WakeWaiters() override {}
    bool Lock(unsigned int timeoutMs) override;
    bool DoUnlock() override;

private:
    DRXSyncObject* m_pInner;
    pthread_key_t* m_pFamilyKey;
    CConcurrentLocker* m_pPrevious = nullptr;
};

// Scope guard of a spin-lock word (0 free, 1 taken).
class CLockPtr {
public:
    explicit CLockPtr(unsigned int& word);
    ~CLockPtr();
    CLockPtr(const CLockPtr&) = delete;
    CLockPtr& operator=(const CLockPtr&) = delete;

private:
    unsigned int* m_pWord;
    bool m_bHeld = false;
};

} // namespace drx
