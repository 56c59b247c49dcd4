/*
 * Implements the blocking primitives: a recursive mutex, events and semaphores built on a mutex
 * and condition variable, plus a per-thread recursive lock, a hand-over locker and a spin lock. A
 * timed Lock builds one absolute deadline, records the object in the calling library thread, then
 * loops between testing the state and waiting. On each round it also runs calls queued to that
 * thread, which is how another thread can cancel a sleeper. State tests and changes happen under
 * the object's section, so a wake-up cannot slip in between a test and the sleep.
 */
#include "drx/Sync.h"

#include "drx/Exceptions.h"
#include "drx/Thread.h"
#include "drx/Trace.h"

#include <cerrno>
#include <time.h>

bool DRXSyncObject::Unlock(long)
{
    return true;
}

// Converts the relative time-out to an absolute deadline once, so a loop that wakes early and
// waits again does not extend the total time.
DRXWaitObject::DRXWaitObject(uint32_t timeout) : timeoutMs(timeout)
{
    ::gettimeofday(&start, nullptr);
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (timeout != DRX_INFINITE) {
        deadline.tv_sec += timeout / 1000;
        deadline.tv_nsec += static_cast<long>(timeout % 1000) * 1000000L;
        // pthread_cond_timedwait rejects nanoseconds of a full second or more. Both parts are
        // below one second, so one carry is enough: 1500 ms added at 600000000 ns gives 1100000000
        // ns, which becomes one more second and 100000000 ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
}

namespace {

// Condition variables measure time-outs on the monotonic clock, so a step of
// the wall clock neither stretches nor cuts a wait.
void initCondition(pthread_cond_t& cond)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
}

// The caller must hold the section; the wait gives it up while sleeping and has it again on
// return. Zero means woken, not that the awaited state holds, so callers test again.
int waitStep(pthread_cond_t& cond, drx::DRXCriticalSection& section, DRXWaitObject& wait)
{
    if (wait.timeoutMs == DRX_INFINITE)
        return pthread_cond_wait(&cond, section.native());
    return pthread_cond_timedwait(&cond, section.native(), &wait.deadline);
}

// Records the waited-on object in the calling base-library thread for the
// length of one timed Lock, and releases the section on every way out.
class TimedWaitScope {
public:
    TimedWaitScope(DRXSyncObject* object, drx::DRXCriticalSection& section)
        : m_thread(drx::g_DRXThreadParent), m_section(section)
    {
        if (m_thread)
            m_thread->SetWaitingOn(object);
        // The object is recorded before the section is taken. QueueAPC holds the thread's wait
        // lock while WakeWaiters takes this section, so recording under the section would take the
        // two locks in opposite order and could deadlock.
        m_section.Lock();
    }
    ~TimedWaitScope()
    {
        // Released before the record is cleared, for the same lock order as in the constructor.
        m_section.Unlock();
        if (m_thread)
            m_thread->SetWaitingOn(nullptr);
    }
    TimedWaitScope(const TimedWaitScope&) = delete;
    TimedWaitScope& operator=(const TimedWaitScope&) = delete;

    void processAPC()
    {
        if (m_thread)
            m_thread->DoProcessAPC();
    }

private:
    drx::DRXThread* m_thread;
    drx::DRXCriticalSection& m_section;
};

} // namespace

namespace drx {

DRXCriticalSection::DRXCriticalSection()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // A recursive mutex lets the owner lock again; each Lock then needs its own Unlock.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

DRXCriticalSection::~DRXCriticalSection()
{
    pthread_mutex_destroy(&m_mutex);
}

bool DRXCriticalSection::Lock(unsigned int)
{
    pthread_mutex_lock(&m_mutex);
    return true;
}

bool DRXCriticalSection::DoUnlock()
{
    pthread_mutex_unlock(&m_mutex);
    return true;
}

} // namespace drx

DRXEvent::DRXEvent(bool initiallySet, bool manualReset) : m_bManualReset(manualReset)
{
    initCondition(m_cond);
    if (initiallySet)
        Set();
}

DRXEvent::~DRXEvent()
{
    pthread_cond_destroy(&m_cond);
}

// A manual-reset event stays set, so all waiters may pass and all are woken. An auto-reset event
// is used up by the first waiter through, so one wake is enough.
void DRXEvent::Set()
{
    drx::DRXScopedLock lock(m_section);
    m_bSignalled = true;
    if (m_bManualReset)
        pthread_cond_broadcast(&m_cond);
    else
        pthread_cond_signal(&m_cond);
}

void DRXEvent::Reset()
{
    drx::DRXScopedLock lock(m_section);
    m_bSignalled = false;
}

bool DRXEvent::IsSet()
{
    drx::DRXScopedLock lock(m_section);
    return m_bSignalled;
}

// Leaves the signal as it is: a woken Lock runs its queued calls, finds the event still unset and
// sleeps again.
void DRXEvent::WakeWaiters()
{
    drx::DRXScopedLock lock(m_section);
    pthread_cond_broadcast(&m_cond);
}

// The state is tested before any waiting, so a time-out of 0 works as a poll. A cancelling call
// throws out of processAPC, and the scope object then unlocks and clears the record.
bool DRXEvent::Lock(unsigned int timeoutMs)
{
    DRXWaitObject wait(timeoutMs);
    TimedWaitScope scope(this, m_section);
    for (;;) {
        if (m_bSignalled) {
            if (!m_bManualReset)
                m_bSignalled = false;
            return true;
        }
        // Calls queued before this point run now rather than after the sleep; the second run below
        // serves those for which WakeWaiters broke the wait.
        scope.processAPC();
        int rc = waitStep(m_cond, m_section, wait);
        scope.processAPC();
        if (rc != 0)
            return false;
    }
}

void DRXEvent::Wait()
{
    drx::DRXScopedLock lock(m_section);
    while (!m_bSignalled) {
        drx::ProcessCurrentThreadAPC();
        if (pthread_cond_wait(&m_cond, m_section.native()) != 0)
            throw drx::DRXExcep("pthread_cond_wait(3) failed", true); // the scoped lock unlocks first
    }
}

// A single wait step without the loop: the caller holds the section and tests the state again
// after a true result.
bool DRXEvent::Wait(DRXWaitObject& wait)
{
    return waitStep(m_cond, m_section, wait) == 0;
}

DRXSemaphore::DRXSemaphore(long initialCount, long maximumCount)
    : m_nCount(static_cast<int32_t>(initialCount)), m_nMaximumCount(maximumCount)
{
    initCondition(m_cond);
}

DRXSemaphore::~DRXSemaphore()
{
    pthread_cond_destroy(&m_cond);
}

void DRXSemaphore::WakeWaiters()
{
    drx::DRXScopedLock lock(m_section);
    pthread_cond_broadcast(&m_cond);
}

bool DRXSemaphore::Unlock(long count)
{
    drx::DRXScopedLock lock(m_section);
    m_nCount = static_cast<int32_t>(static_cast<int64_t>(m_nCount) + count);
    // Surplus units are dropped: with a maximum of 3, releasing 5 from 0 leaves 3.
    if (m_nCount > m_nMaximumCount)
        m_nCount = static_cast<int32_t>(m_nMaximumCount);
    // One signal may wake just one thread, so several units need a broadcast; threads that find no
    // unit left go back to sleep.
    if (count >= 2)
        pthread_cond_broadcast(&m_cond);
    else if (count == 1)
        pthread_cond_signal(&m_cond);
    return true;
}

int32_t DRXSemaphore::GetCount()
{
    drx::DRXScopedLock lock(m_section);
    return m_nCount;
}

bool DRXSemaphore::Lock(unsigned int timeoutMs)
{
    DRXWaitObject wait(timeoutMs);
    TimedWaitScope scope(this, m_section);
    for (;;) {
        if (m_nCount > 0) {
            // Taken while the section is held, so two woken threads cannot both claim the last
            // unit.
            --m_nCount;
            return true;
        }
        scope.processAPC();
        int rc = waitStep(m_cond, m_section, wait);
        scope.processAPC();
        if (rc != 0)
            return false;
    }
}

bool DRXSemaphore::Wait(DRXWaitObject& wait)
{
    return waitStep(m_cond, m_section, wait) == 0;
}

namespace drx {

bool DRXAPCCriticalSection::Lock(unsigned int timeoutMs)
{
    pthread_t self = pthread_self();
    // Only the owner can find its own id here, so the recursion count is touched just by the
    // thread that holds the lock.
    if (m_owner.load() == self) {
        ++m_nRecursionCount;
        return true;
    }
    // A time-out merely starts another try, so timeoutMs limits one attempt and the call returns
    // once the gate is passed.
    while (!m_gate.Lock(timeoutMs)) {
    }
    m_owner.store(self);
    ++m_nRecursionCount;
    return true;
}

bool DRXAPCCriticalSection::DoUnlock()
{
    if (m_nRecursionCount == 1) {
        // Owner and count are cleared before the gate opens, because the next thread may write
        // both as soon as it does.
        m_owner.store(0);
        m_nRecursionCount = 0;
        m_gate.Set();
    } else {
        --m_nRecursionCount;
    }
    return true;
}

bool CConcurrentLocker::Lock(unsigned int)
{
    // The thread-specific slot names the innermost locker of this family. Its lock is given up
    // before the new one is taken, so the thread does not hold both while it waits.
    m_pPrevious = static_cast<CConcurrentLocker*>(pthread_getspecific(*m_pFamilyKey));
    if (m_pPrevious)
        m_pPrevious->m_pInner->DoUnlock();
    pthread_setspecific(*m_pFamilyKey, this);
    m_pInner->Lock(DRX_INFINITE);
    return true;
}

bool CConcurrentLocker::DoUnlock()
{
    // Undoes Lock in reverse: release this one, take the previous one back, restore the slot.
    // Nested lockers must therefore be unlocked innermost first.
    m_pInner->DoUnlock();
    if (m_pPrevious)
        m_pPrevious->m_pInner->Lock(DRX_INFINITE);
    pthread_setspecific(*m_pFamilyKey, m_pPrevious);
    return true;
}

CLockPtr::CLockPtr(unsigned int& word) : m_pWord(&word)
{
    std::atomic_ref<unsigned int> spin(word);
    // Spins until the word goes from 0 to 1. The weak exchange may fail although the word is 0, so
    // seeing 0 or 1 means try again, while another value is reported and ends the attempt without
    // the lock.
    for (;;) {
        unsigned int expected = 0;
        if (spin.compare_exchange_weak(expected, 1u, std::memory_order_acquire))
            break;
        if (expected != 0 && expected != 1) {
            _DrxAssert("false", "SpinLock", 25);
            return;
        }
    }
    m_bHeld = true;
}

CLockPtr::~CLockPtr()
{
    // A guard that found a corrupt word never took the lock and must not release it.
    if (m_bHeld)
        std::atomic_ref<unsigned int>(*m_pWord).store(0, std::memory_order_release);
}

} // namespace drx
