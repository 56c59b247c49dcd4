/*
 * Runs queued requests on a set of worker threads that grows with demand and shrinks to a limit.
 * Adding a request puts it in a priority queue, releases one semaphore unit and recomputes the
 * thread count; workers loop in Pop, which waits for a unit and then takes the best request. The
 * pool lock guards the queue, the worker list and the thread count. A new worker registers itself
 * while its creator holds that lock, and threads are joined only after the lock is released.
 * Stopping combines stop events, seen by Pop, with cancellation, which breaks a wait.
 */
#include "drx/ThreadPool.h"

#include "drx/Exceptions.h"
#include "drx/Trace.h"

#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace drx {

namespace {

int osThreadId()
{
    return static_cast<int>(::syscall(SYS_gettid));
}

uint32_t elapsedMs(const timeval& since)
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // The differences are signed, so the microsecond part may be negative: from 10.9 s to 12.1 s
    // gives 2000 - 800 = 1200 ms.
    return static_cast<uint32_t>(static_cast<int32_t>(now.tv_sec - since.tv_sec) * 1000 +
                                 static_cast<int32_t>(now.tv_usec - since.tv_usec) / 1000);
}

} // namespace

// The age used for scheduling counts from construction, not from the moment of queueing.
CRequest::CRequest()
{
    ::gettimeofday(&m_submitTime, nullptr);
}

bool CRequest::Run(CWorkerThread*)
{
    return true;
}

// Serves requests until Pop reports a stop. A failing request is reported and the loop goes on;
// only cancellation leaves by exception.
void CWorkerThread::Run()
{
    DrxTrace("CWorkerThread::Run () Begin: Tid: %d\n", osThreadId());
    for (;;) {
        CRefCount<CRequest> request;
        int32_t result = m_pPool->Pop(*this, request, DRX_INFINITE);
        if (result == 2)
            break;
        if (result != 1 || !request)
            continue;
        // HandleThreadsCount adds this to the queue length, so every way out of the request must
        // lower it once, or the pool would see demand that is not there.
        ++m_pPool->m_nBusyCount;
        try {
            request->Run(this);
            --m_pPool->m_nBusyCount;
        } catch (const DRXExcep& e) {
            --m_pPool->m_nBusyCount;
            DrxTrace("CWorkerThread::Run () Exception: Tid: %d, Error: %s", osThreadId(), e.what());
            m_pPool->OnUnhandledException(e.what());
        } catch (const char* text) {
            --m_pPool->m_nBusyCount;
            DrxTrace("CWorkerThread::Run () Exception: Tid: %d, Error: %s", osThreadId(), text ? text : "");
            m_pPool->OnUnhandledException(text ? text : "");
        } catch (const CCancelThreadExcep&) {
            --m_pPool->m_nBusyCount;
            throw;
        } catch (...) {
            --m_pPool->m_nBusyCount;
            // In a cancelled thread even an unknown exception is passed on, so the thread ends
            // instead of fetching more work.
            if (IsCurrentThreadCancelled())
                throw;
            DrxTrace("CWorkerThread::Run () Unhandled Exception: Tid: %d", osThreadId());
            m_pPool->OnUnhandledException("");
        }
    }
    DrxTrace("CWorkerThread::Run () Quit: Tid: %d\n", osThreadId());
}

CThreadPoolBase::~CThreadPoolBase()
{
    // Virtual calls no longer reach the derived pool here, so a derived class whose members the
    // workers use has to stop them in its own destructor.
    CThreadPoolBase::Stop();
}

unsigned int CThreadPoolBase::StaticWorkerThreadProc(CRefCount<DRXThread> thread)
{
    // CreateThread passes the pool as the user argument.
    auto* pool = static_cast<CThreadPoolBase*>(thread->GetUserArg());
    return pool->WorkerThreadProc(thread);
}

unsigned int CThreadPoolBase::WorkerThreadProc(CRefCount<DRXThread> thread)
{
    DrxTrace("CThreadPoolBase ThreadID: %d\n", osThreadId());
    CRefCount<CWorkerThread> worker = AllocWorkerThread();
    worker->GetThread() = thread;
    // The creating thread holds the pool lock while it waits for registration.
    AddThread(worker);
    // Set only after the worker is in the list, because the creator then goes on to rely on the
    // new thread count.
    m_registeredEvent.Set();
    try {
        if (worker->InitInstance()) {
            worker->Run();
            worker->ExitInstance();
        }
    } catch (const CCancelThreadExcep&) {
        throw;
    } catch (...) {
        if (IsCurrentThreadCancelled())
            throw;
    }
    RemoveThread(worker);
    return 0;
}

CRefCount<CWorkerThread> CThreadPoolBase::AllocWorkerThread()
{
    return CRefCount<CWorkerThread>(new CWorkerThread(this));
}

void CThreadPoolBase::OnUnhandledException(const char* text)
{
    DrxTrace("CThreadPoolBase::OnUnhandledException %s", text ? text : "");
}

void CThreadPoolBase::AddRequest(CRefCount<CRequest> request)
{
    if (!request)
        return;
    // Queued before the count is recomputed, so the demand includes this request. In a pool not
    // yet started it stays queued.
    _AddRequest(request);
    if (IsStarted())
        HandleThreadsCount();
}

bool CThreadPoolBase::IsStarted()
{
    DRXScopedLock lock(m_poolLock);
    return m_bStarted;
}

int32_t CThreadPoolBase::GetThreadCount()
{
    DRXScopedLock lock(m_poolLock);
    return m_nThreadCount;
}

bool CThreadPoolBase::Start()
{
    {
        DRXScopedLock lock(m_poolLock);
        if (m_bStarted)
            return false;
        m_bStarted = true;
        m_stopEvent.Reset();
    }
    // Creates the initial threads and any needed for requests queued before the start.
    HandleThreadsCount();
    return true;
}

void CThreadPoolBase::Stop()
{
    // Set first, so that workers that return to Pop leave their loop while this thread is still
    // collecting the list.
    m_stopEvent.Set();
    std::deque<CRefCount<CWorkerThread>> workers;
    {
        DRXScopedLock lock(m_poolLock);
        m_bStarted = false;
        // Works on a copy, because workers take the pool lock in Pop and RemoveThread; joining
        // them while holding it would deadlock.
        workers = m_workers;
    }
    for (auto& worker : workers) {
        CRefCount<DRXThread> thread = worker->GetThread();
        if (!thread)
            continue;
        thread->Cancel();
        thread->Join();
    }
    DRXScopedLock lock(m_poolLock);
    m_workers.clear();
    m_nThreadCount = 0;
}

void CThreadPoolBase::SetInitialThreads(unsigned int count)
{
    {
        DRXScopedLock lock(m_poolLock);
        m_nInitialThreads = static_cast<int32_t>(count);
    }
    if (IsStarted())
        HandleThreadsCount();
}

void CThreadPoolBase::SetMaxThreads(unsigned int count)
{
    {
        DRXScopedLock lock(m_poolLock);
        m_nMaxThreads = static_cast<int32_t>(count);
    }
    if (IsStarted())
        HandleThreadsCount();
}

void CThreadPoolBase::SetThreadCreationThreshold(unsigned int count)
{
    {
        DRXScopedLock lock(m_poolLock);
        m_nCreationThreshold = static_cast<int32_t>(count);
    }
    if (IsStarted())
        HandleThreadsCount();
}

bool CThreadPoolBase::CreateThreads(int32_t count)
{
    if (count > 0) {
        DrxTrace("CThreadPoolBase::CreateThreads (%d)\n", count);
        for (int32_t i = 0; i < count; ++i)
            CreateThread();
    }
    return true;
}

void CThreadPoolBase::HandleThreadsCount()
{
    std::vector<CRefCount<CWorkerThread>> released;
    {
        // The lock must be recursive: GetCount and ReleaseOneThread take it again from here.
        DRXScopedLock lock(m_poolLock);
        int32_t queued = GetCount();
        // Work beyond the present threads. With 3 busy, 4 queued and 4 threads it is 3; a
        // threshold of 1 leaves 2 extra threads.
        int32_t demand = m_nBusyCount.load() + queued - m_nThreadCount;
        int32_t extra = 0;
        // The second case covers a pool without initial threads: one request at threshold 1 gives
        // no extra, and with no worker it would otherwise wait forever.
        if (demand - m_nCreationThreshold > 0)
            extra = demand - m_nCreationThreshold;
        else if (queued > 0 && m_nThreadCount == 0 && m_nInitialThreads == 0)
            extra = 1;
        // The larger of the shortfall to the initial count and the extra, capped by the maximum.
        // With 4 threads, initial 2, maximum 5 and extra 2 this is min(1, max(-2, 2)) = 1.
        int32_t toCreate = std::min(m_nMaxThreads - m_nThreadCount, std::max(m_nInitialThreads - m_nThreadCount, extra));
        if (toCreate > 0) {
            DrxTrace("CThreadPoolBase::CreateThreads (%d)\n", toCreate);
            for (int32_t i = 0; i < toCreate; ++i)
                CreateThread();
        } else if (m_nThreadCount > m_nMaxThreads) {
            for (int32_t i = m_nThreadCount - m_nMaxThreads; i > 0; --i) {
                CRefCount<CWorkerThread> worker = ReleaseOneThread();
                if (!worker)
                    break;
                released.push_back(worker);
            }
        }
    }
    // Joined outside the lock, which an ending worker may still need.
    for (auto& worker : released) {
        CRefCount<DRXThread> thread = worker->GetThread();
        DrxTrace("CThreadPoolBase::HandleThreadsCount () Stopping Thread: %x",
                 static_cast<unsigned>(thread->GetThreadId()));
        thread->Cancel();
        thread->Join();
    }
}

bool CThreadPoolBase::CreateThread()
{
    try {
        // Reset before the thread starts; a reset afterwards could erase its signal and leave this
        // thread waiting.
        m_registeredEvent.Reset();
        CRefCount<DRXThread> thread;
        DRXBeginThread(thread, &CThreadPoolBase::StaticWorkerThreadProc, this);
        m_registeredEvent.Lock(DRX_INFINITE);
    } catch (const CCancelThreadExcep&) {
        throw;
    } catch (...) {
        if (IsCurrentThreadCancelled())
            throw;
        // Other failures to start a thread are reported as false, while a cancellation of the
        // calling thread goes through.
        return false;
    }
    return true;
}

CRefCount<CWorkerThread> CThreadPoolBase::ReleaseOneThread()
{
    DRXScopedLock lock(m_poolLock);
    if (m_nThreadCount <= 0 || m_workers.empty())
        return CRefCount<CWorkerThread>();
    // New workers join at the back, so the oldest one leaves first. It is off the list and the
    // count before it has actually ended, and the caller has to join it.
    CRefCount<CWorkerThread> worker = m_workers.front();
    m_workers.pop_front();
    --m_nThreadCount;
    worker->GetStopEvent().Set();
    worker->GetThread()->Cancel();
    return worker;
}

void CThreadPoolBase::AddThread(const CRefCount<CWorkerThread>& worker)
{
    m_workers.push_back(worker);
    ++m_nThreadCount;
}

void CThreadPoolBase::RemoveThread(const CRefCount<CWorkerThread>& worker)
{
    DRXScopedLock lock(m_poolLock);
    auto it = std::find(m_workers.begin(), m_workers.end(), worker);
    // Normal for a worker that ReleaseOneThread has already taken off the list; the count must not
    // drop twice.
    if (it == m_workers.end())
        return;
    // Cancelling our own thread unwinds it here; the entry stays until Stop
    // empties the list.
    worker->GetThread()->Cancel();
    m_workers.erase(it);
    --m_nThreadCount;
}

void CThreadPool::CRequestsQueue::Push(CRefCount<CRequest> request)
{
    // Priorities outside the range go to the nearest level: 9 becomes 7 and -2 becomes 0.
    int32_t level = std::clamp(request->GetPriority(), 0, 7);
    // Keeps the invariant that no level below this bound holds a request, which Pop needs to start
    // its search there.
    m_nLowestLevel = std::min(m_nLowestLevel, static_cast<uint32_t>(level));
    m_levels[level].push_back(request);
    ++m_nCount;
}

// Level 7 goes first. Among the others the heads compete by age times level, so waiting raises a
// request: 300 ms at level 2 scores 600 and beats 100 ms at level 5 with 500. Level 0 scores 0 and
// yields to any positive score.
CRefCount<CRequest> CThreadPool::CRequestsQueue::Pop()
{
    if (!m_levels[7].empty()) {
        CRefCount<CRequest> request = m_levels[7].front();
        m_levels[7].pop_front();
        --m_nCount;
        return request;
    }
    if (m_nLowestLevel > 6)
        return CRefCount<CRequest>();
    int best = -1;
    uint32_t bestScore = 0;
    for (uint32_t i = m_nLowestLevel; i <= 6; ++i) {
        if (m_levels[i].empty()) {
            // The bound moves only past an empty level that it points at, so it cannot skip a
            // filled one; Push lowers it again.
            if (i == m_nLowestLevel)
                m_nLowestLevel = i + 1;
            continue;
        }
        const CRefCount<CRequest>& candidate = m_levels[i].front();
        uint32_t score = elapsedMs(candidate->GetSubmitTime()) * static_cast<uint32_t>(i);
        // The strict comparison gives a tie to the lower level.
        if (best < 0 || score > bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    if (best < 0)
        return CRefCount<CRequest>();
    CRefCount<CRequest> request = m_levels[best].front();
    m_levels[best].pop_front();
    --m_nCount;
    return request;
}

void CThreadPool::CRequestsQueue::Clear()
{
    for (auto& level : m_levels)
        level.clear();
    m_nCount = 0;
}

CThreadPool::~CThreadPool()
{
    // Stops the workers while the queue and the semaphore, which they use through Pop, still
    // exist.
    Stop();
}

void CThreadPool::_AddRequest(CRefCount<CRequest> request)
{
    if (!request)
        return;
    {
        DRXScopedLock lock(m_poolLock);
        m_queue.Push(request);
    }
    // Released after the push, so a worker woken by this unit finds the request, and outside the
    // pool lock, which that worker needs next.
    m_requestSemaphore.Unlock(1L);
}

// Returns 1 with a request, 0 when a unit was taken but the queue was empty, 2 on a stop of the
// pool or this worker, and 3 once the time has run out.
int32_t CThreadPool::Pop(CWorkerThread& worker, CRefCount<CRequest>& request, unsigned int timeoutMs)
{
    timeval start{};
    ::gettimeofday(&start, nullptr);
    for (;;) {
        if (elapsedMs(start) >= timeoutMs)
            return 3;
        if (m_stopEvent.IsSet() || worker.GetStopEvent().IsSet())
            return 2;
        // Waiting in slices of two seconds has the stop events and the time limit checked again
        // even if nothing wakes the worker.
        if (m_requestSemaphore.Lock(2000))
            break;
    }
    DRXScopedLock lock(m_poolLock);
    request = m_queue.Pop();
    return request ? 1 : 0;
}

int32_t CThreadPool::GetCount() const
{
    DRXScopedLock lock(m_poolLock);
    return m_queue.GetCount();
}

void CThreadPool::Clear()
{
    DRXScopedLock lock(m_poolLock);
    // Semaphore units already released stay, so workers may wake to an empty queue; Pop then
    // returns 0 and their loop goes on.
    m_queue.Clear();
}

} // namespace drx
