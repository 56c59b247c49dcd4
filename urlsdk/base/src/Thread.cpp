/*
 * Starts detached threads, tracks their life through events, and delivers queued calls to them.
 * The creator and the new thread shake hands: the go event holds the thread back until its id is
 * stored, and the started event holds the creator until the thread has set its thread-local
 * pointer. Cancelling sets a flag and queues a call that throws in the target thread, waking it if
 * it sleeps in a registered wait. The exception unwinds to the thread procedure, which then sets
 * the finished event that Join waits on.
 */
#include "drx/Thread.h"

#include "drx/Exceptions.h"
#include "drx/Trace.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

pid_t DRXProcessID::s_pid = ::getpid();

namespace drx {

// Null in threads not started here and again once the routine has ended, so users test it first.
thread_local DRXThread* g_DRXThreadParent = nullptr;

namespace {

constexpr size_t kThreadStackSize = 1000000;

// Carries the start data to the new thread. Its own reference keeps the thread object alive even
// if the creator drops the holder early.
struct StartRecord {
    int kind = 0;
    CRefCount<DRXThread> thread;
    void (*routine)() = nullptr;
};

int osThreadId()
{
    return static_cast<int>(::syscall(SYS_gettid));
}

} // namespace

void CCancelThread::run()
{
    // Throws in whichever thread runs the call; a thread without a DRXThread has no thread
    // procedure here to catch it.
    if (g_DRXThreadParent) {
        DrxTrace("CCancelThread::run () - throwing CCancelThreadExcep");
        throw CCancelThreadExcep();
    }
}

DRXThread::DRXThread() = default;
DRXThread::~DRXThread() = default;

void DRXThread::SetWaitingOn(DRXSyncObject* object)
{
    // QueueAPC holds the same lock while it uses the object, so a waiter cannot withdraw it and
    // move on in the middle of WakeWaiters.
    DRXScopedLock lock(m_waitLock);
    m_pWaitingOn = object;
}

bool DRXThread::IsRunning()
{
    return m_threadId != 0 && !m_finishedEvent.IsSet();
}

void DRXThread::Cancel()
{
    m_cancelEvent.Set();
    // A thread that cancels itself does not return from here; it unwinds at once.
    if (g_DRXThreadParent == this)
        throw CCancelThreadExcep();
    if (IsRunning()) {
        CRefCount<CThreadAPC> cancel(new CCancelThread);
        QueueAPC(cancel.get());
    }
}

// Queues the call, then waits until the target starts running some queued call, finishes, or about
// one second has passed. A return is therefore no proof that this call has run.
void DRXThread::QueueAPC(CThreadAPC* apc)
{
    int32_t runCount = m_nApcRunCount.load();
    m_apcQueue.push_back(apc);
    timeval start{};
    ::gettimeofday(&start, nullptr);
    while (m_nApcRunCount.load() == runCount) {
        timeval now{};
        ::gettimeofday(&now, nullptr);
        auto elapsedMs = static_cast<unsigned long>((now.tv_sec - start.tv_sec) * 1000 +
                                                    (now.tv_usec - start.tv_usec) / 1000);
        if (elapsedMs > 1000)
            return;
        {
            // Repeated on every pass, since the target may have begun its wait only after the
            // previous wake.
            DRXScopedLock lock(m_waitLock);
            if (m_pWaitingOn)
                m_pWaitingOn->WakeWaiters();
        }
        // Serves as the 10 ms pause between wake-ups and ends early when the thread finishes.
        if (m_finishedEvent.Lock(10))
            return;
    }
}

void DRXThread::DoProcessAPC()
{
    while (m_apcQueue.GetCount() != 0) {
        // Counted before the run, so QueueAPC is let go even when the call throws, as a
        // cancellation does.
        m_nApcRunCount.fetch_add(1);
        CRefCount<CThreadAPC> apc = m_apcQueue.pop_front();
        if (apc)
            apc->run();
    }
}

void DRXThread::Join()
{
    // The threads are created detached, so pthread_join is not possible and the finished event
    // takes its place.
    m_finishedEvent.Wait();
    DrxTrace("DRXThread::Join() - finished waiting for this = 0x%x",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

bool IsCurrentThreadCancelled()
{
    DRXThread* self = g_DRXThreadParent;
    return self && self->IsCancelled();
}

void ProcessCurrentThreadAPC()
{
    if (DRXThread* self = g_DRXThreadParent)
        self->DoProcessAPC();
}

void* DRXThreadProc(void* argument)
{
    auto* record = static_cast<StartRecord*>(argument);
    DRXThread* thread = record->thread.get();
    unsigned int result = 0;
    // Waits until the creator has stored the thread id, so the routine does not run with an unset
    // one.
    thread->m_goEvent.Lock(DRX_INFINITE);
    g_DRXThreadParent = thread;
    thread->m_startedEvent.Set();
    try {
        DrxTrace("DRXThreadProc Start: Tid: %d\n", osThreadId());
        // Each kind casts the pointer back to the type it was passed in with; a kind that does not
        // match the routine would call through the wrong signature.
        switch (record->kind) {
        case 0:
            result = reinterpret_cast<DRXThreadRoutine0>(record->routine)(CRefCount<DRXThread>(thread));
            break;
        case 1:
            result = reinterpret_cast<DRXThreadRoutine1>(record->routine)(thread->m_pUserArg);
            break;
        case 2:
            result = reinterpret_cast<DRXThreadRoutine2>(record->routine)();
            break;
        default:
            break;
        }
        DrxTrace("DRXThreadProc Finish: Tid: %d\n", osThreadId());
    } catch (const CCancelThreadExcep&) {
        // A cancelled thread ends with 4294967295, the unsigned form of -1.
        result = static_cast<unsigned int>(-1);
    } catch (...) {
        g_DRXThreadParent = nullptr;
        if (!thread->m_cancelEvent.IsSet())
            DrxTrace("Unhandled Exception in DRXThreadProc\n");
        result = 0;
    }
    g_DRXThreadParent = nullptr;
    // Must come before the delete: the record may hold the last reference, and the event goes with
    // the thread object.
    thread->m_finishedEvent.Set();
    delete record; // drops the record's reference; the thread may go with it
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

void _DRXBeginThread(CRefCount<DRXThread>& holder, void (*routine)(), int kind, void* arg)
{
    auto* record = new StartRecord;
    holder = new DRXThread;
    DRXThread* thread = holder.get();
    thread->m_pUserArg = arg;
    record->routine = routine;
    record->thread = thread;
    record->kind = kind;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, kThreadStackSize);
    pthread_t id = 0;
    int error = pthread_create(&id, &attr, DRXThreadProc, record);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        // No thread was started to take over the record, so it is freed here, and the caller's
        // holder is emptied before the throw.
        delete record;
        holder.reset();
        throw DRXApiExcep(error, true);
    }
    // Both ids are written before the go event lets the thread run.
    thread->m_threadId = thread->m_attachedId = id;
    thread->m_goEvent.Set();
    thread->m_startedEvent.Lock(DRX_INFINITE);
}

void DRXBeginThread(CRefCount<DRXThread>& holder, DRXThreadRoutine1 routine, void* arg)
{
    _DRXBeginThread(holder, reinterpret_cast<void (*)()>(routine), 1, arg);
}

void DRXBeginThread(CRefCount<DRXThread>& holder, DRXThreadRoutine0 routine, void* arg)
{
    _DRXBeginThread(holder, reinterpret_cast<void (*)()>(routine), 0, arg);
}

void DRXBeginThread(CRefCount<DRXThread>& holder, DRXThreadRoutine2 routine)
{
    _DRXBeginThread(holder, reinterpret_cast<void (*)()>(routine), 2, nullptr);
}

CRefCount<DRXThread> DRXBeginThread(DRXThreadRoutine1 routine, void* arg)
{
    CRefCount<DRXThread> holder;
    DRXBeginThread(holder, routine, arg);
    return holder;
}

CRefCount<DRXThread> DRXBeginThread(DRXThreadRoutine0 routine, void* arg)
{
    CRefCount<DRXThread> holder;
    DRXBeginThread(holder, routine, arg);
    return holder;
}

CRefCount<DRXThread> DRXBeginThread(DRXThreadRoutine2 routine)
{
    CRefCount<DRXThread> holder;
    DRXBeginThread(holder, routine);
    return holder;
}

} // namespace drx
