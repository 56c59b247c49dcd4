#pragma once

// Base-library threads: a counted object around a detached POSIX thread with
// start and finish events, a cancel request and a queue of asynchronous
// procedure calls (APCs) that runs whenever the thread waits.

#include "drx/MTLinkedList.h"
#include "drx/RefCount.h"
#include "drx/Sync.h"

#include <atomic>
#include <pthread.h>
#include <sys/types.h>

// The process id, read once when the library is loaded.
class DRXProcessID {
public:
    static pid_t s_pid;
};

namespace drx {

class CThreadAPC : public CRefCountNumber, public DRXListLink {
public:
    virtual void run() = 0;
};

// Raised inside a thread to unwind it when it is cancelled.
class CCancelThreadExcep {};

class CCancelThread : public CThreadAPC {
public:
    void run() override;
};

class DRXThread;
// The calling thread's DRXThread; null on other threads.
extern thread_local DRXThread* g_DRXThreadParent;

class DRXThread : public CRefCountNumber {
public:
    DRXThread();
    ~DRXThread() override;

    // Asks the thread to stop. On the calling thread's own object it throws
    // CCancelThreadExcep at once.
    void Cancel();
    bool IsRunning();
    bool IsCancelled() { return m_cancelEvent.IsSet(); }
    // Posts an APC and waits up to about a second until the thread takes one.
    void QueueAPC(CThreadAPC* apc);
    // Runs the APCs queued to this thread; only on the thread itself.
    void DoProcessAPC();
    void Join();
    void Attach(pthread_t id) { m_attachedId = id; }

    void* GetUserArg() const { return m_pUserArg; }
    pthread_t GetThreadId() const { return m_threadId; }
    DRXEvent& GetFinishedEvent() { return m_finishedEvent; }

    // Records the object a timed Lock waits on, so that QueueAPC can wake it.
    void SetWaitingOn(DRXSyncObject* object);

private:
    friend void _DRXBeginThread(CRefCount<DRXThread>&, void (*)(), int, void*);
    friend void* DRXThreadProc(void*);

    CMTLinkedList<CThreadAPC> m_apcQueue;
    std::atomic<int32_t> m_nApcRunCount{0};
    pthread_t m_attachedId = 0;
    DRXManualEvent m_goEvent;
    DRXSyncObject* m_pWaitingOn = nullptr;
    DRXCriticalSection m_waitLock;
    pthread_t m_threadId = 0;
    DRXEvent m_cancelEvent{false, true};
    DRXEvent m_startedEvent{false, true};
    DRXEvent m_finishedEvent{false, true};
    void* m_pUserArg = nullptr;
};

// True when the calling thread is a base-library thread whose cancel was requested.
bool IsCurrentThreadCancelled();
// Runs the calling thread's APCs when it is a base-library thread.
void ProcessCurrentThreadAPC();

using DRXThreadRoutine1 = unsigned int (*)(void*);
using DRXThreadRoutine0 = unsigned int (*)(CRefCount<DRXThread>);
using DRXThreadRoutine2 = unsigned int (*)();

// kind 0: routine gets a holder of the thread; 1: the argument; 2: nothing.
// Returns once the thread runs; throws DRXApiExcep when it cannot be created.
void _DRXBeginThread(CRefCount<DRXThread>& holder, void (*routine)(), int kind, void* arg);

void DRXBeginThread(CRefCount<DRXThread>& holder, DRXThreadRoutine1 routine, void* arg);
void DRXBeginThread(CRefCount<DRXThread>& holder, DRXThreadRoutine0 routine, void* arg);
void DRXBeginThread(CRefCount<DRXThread>& holder, DRXThreadRoutine2 routine);
CRefCount<DRXThread> DRXBeginThread(DRXThreadRoutine1 routine, void* arg);
CRefCount<DRXThread> DRXBeginThread(DRXThreadRoutine0 routine, void* arg);
CRefCount<DRXThread> DRXBeginThread(DRXThreadRoutine2 routine);

} // namespace drx
