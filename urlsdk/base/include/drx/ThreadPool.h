/*
 * Separates the work from the threads that do it: a counted request waits in the queue until a
 * worker obtains it through the pool's virtual Pop. The base class holds the workers, the limits
 * on their number and the stop event, but leaves storage of requests to its pure virtual methods.
 * The derived pool supplies that storage as a queue of eight deques with a semaphore beside it.
 * Requests, workers and threads are reference counted, while the pool itself is not.
 */
#pragma once

// A pool of base-library worker threads serving counted requests from eight
// priority levels. Level 7 always goes first; between the others the oldest
// request of each level competes by age times level. Workers are added as the
// backlog grows and only retired when maxThreads drops or the pool stops.

#include "drx/RefCount.h"
#include "drx/Sync.h"
#include "drx/Thread.h"

#include <atomic>
#include <deque>
#include <sys/time.h>

namespace drx {

class CWorkerThread;
class CThreadPoolBase;

class CRequest : public CRefCountNumber {
public:
    CRequest();
    // The result is not used.
    virtual bool Run(CWorkerThread* worker);

    int32_t GetPriority() const { return m_nPriority; }
    // Stores the value as given; bringing it into 0-7 is left to the queue's Push.
    void SetPriority(int32_t priority) { m_nPriority = priority; }
    const timeval& GetSubmitTime() const { return m_submitTime; }

protected:
    int32_t m_nPriority = 3;
    timeval m_submitTime{};
};

class CWorkerThread : public CRefCountNumber {
public:
    explicit CWorkerThread(CThreadPoolBase* pool) : m_pPool(pool) {}
    virtual bool InitInstance() { return true; }
    virtual void ExitInstance() {}
    virtual void Run();

    CThreadPoolBase* GetPool() const { return m_pPool; }
    DRXEvent& GetStopEvent() { return m_stopEvent; }
    // Returned by reference because DRXBeginThread fills a holder that its caller passes in.
    CRefCount<DRXThread>& GetThread() { return m_thread; }

private:
    // A plain pointer, so a worker does not keep its pool alive; the pool must outlive each worker
    // that may still use it.
    CThreadPoolBase* m_pPool;
    DRXEvent m_stopEvent{false, false};
    CRefCount<DRXThread> m_thread;
};

class CThreadPoolBase {
public:
    CThreadPoolBase() = default;
    // Workers carry the address of their pool, so a copy would share workers that still point to
    // the first pool.
    CThreadPoolBase(const CThreadPoolBase&) = delete;
    CThreadPoolBase& operator=(const CThreadPoolBase&) = delete;

    virtual unsigned int WorkerThreadProc(CRefCount<DRXThread> thread);
    virtual CRefCount<CWorkerThread> AllocWorkerThread();
    virtual void OnUnhandledException(const char* text);
    virtual void _AddRequest(CRefCount<CRequest> request) = 0;
    virtual void AddRequest(CRefCount<CRequest> request);
    // 1 a request, 0 a unit but no request, 2 stopping, 3 timed out.
    virtual int32_t Pop(CWorkerThread& worker, CRefCount<CRequest>& request, unsigned int timeoutMs) = 0;
    virtual bool Start();
    virtual void Stop();
    virtual ~CThreadPoolBase();
    virtual int32_t GetCount() const = 0;
    virtual void Clear() = 0;

    void SetInitialThreads(unsigned int count);
    void SetMaxThreads(unsigned int count);
    void SetThreadCreationThreshold(unsigned int count);
    bool CreateThreads(int32_t count);

    int32_t GetThreadCount();
    int32_t GetBusyCount() const { return m_nBusyCount.load(); }
    bool IsStarted();

    // Static and of the DRXThreadRoutine0 form, so that it can start a thread that receives a
    // counted holder of itself.
    static unsigned int StaticWorkerThreadProc(CRefCount<DRXThread> thread);

protected:
    friend class CWorkerThread;
    void HandleThreadsCount();
    bool CreateThread();
    CRefCount<CWorkerThread> ReleaseOneThread();
    void AddThread(const CRefCount<CWorkerThread>& worker);
    void RemoveThread(const CRefCount<CWorkerThread>& worker);

    int32_t m_nInitialThreads = 2;
    int32_t m_nMaxThreads = 10;
    int32_t m_nCreationThreshold = 5;
    std::atomic<int32_t> m_nBusyCount{0};
    bool m_bStarted = false;
    std::deque<CRefCount<CWorkerThread>> m_workers;
    int32_t m_nThreadCount = 0;
    // Mutable so that const methods can take the lock too.
    mutable DRXCriticalSection m_poolLock;
    DRXEvent m_stopEvent{false, true};
    DRXEvent m_registeredEvent{false, false};
};

class CThreadPool : public CThreadPoolBase {
public:
    class CRequestsQueue {
    public:
        virtual ~CRequestsQueue() = default;
        // A priority outside 0-7 is clamped to the nearest level.
        void Push(CRefCount<CRequest> request);
        CRefCount<CRequest> Pop();
        void Clear();
        int32_t GetCount() const { return m_nCount; }

    private:
        // A plain integer, and the queue has no lock of its own: callers on several threads must
        // serialise their access.
        int32_t m_nCount = 0;
        std::deque<CRefCount<CRequest>> m_levels[8];
        uint32_t m_nLowestLevel = 0;
    };

    CThreadPool() = default;
    // The queue and semaphore are destroyed before the base destructor runs, so no worker may
    // still be inside Pop by then.
    ~CThreadPool() override;

    void _AddRequest(CRefCount<CRequest> request) override;
    int32_t Pop(CWorkerThread& worker, CRefCount<CRequest>& request, unsigned int timeoutMs) override;
    int32_t GetCount() const override;
    void Clear() override;

private:
    CRequestsQueue m_queue;
    // Starts at 0 to match the empty queue. Taking a unit does not promise a request, hence Pop's
    // separate result 0.
    DRXSemaphore m_requestSemaphore{0, 0x7FFFFFFFFFFFFFFF};
};

} // namespace drx
