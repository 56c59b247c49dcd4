// Reader/writer sync elements: the local implementation (no name) over two
// semaphores, and the named one over process-private pthread objects.
#include "Internal.h"
#include "ResultCodes.h"
#include "zetalloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace Tivor::Zetalloc {
namespace {

constexpr DWORD kWaitAbandoned = 0x80u;

// Serialises creation and destruction of named elements across processes.
class RunFolderFileLock {
public:
    // fd_ stays -1 when no path can be built, or when the file is optional and absent; the
    // destructor then passes -1 to _funlock.
    explicit RunFolderFileLock(const char* leaf, bool onlyWhenPresent = false)
    {
        char path[kPathSize];
        if (!runFolderPath(path, "", leaf, ".key"))
            return;
        struct stat st;
        if (onlyWhenPresent && stat(path, &st) != 0)
            return;
        fd_ = _flock(path);
    }
    ~RunFolderFileLock() { _funlock(fd_); }
    RunFolderFileLock(const RunFolderFileLock&) = delete;
    RunFolderFileLock& operator=(const RunFolderFileLock&) = delete;

private:
    int fd_ = -1;
};

// The state word is changed without the critical section only while it is not
// negative: shared holds come and go by compare-and-swap, so readers do not queue
// on one mutex. A negative state (exclusive, or reserved for a woken writer) and
// both waiting counts change only inside the critical section, so everything
// that involves a writer or a sleeper is decided there, as before.
std::atomic_ref<LONG> stateOf(LLEL_STATE* s)
{
    return std::atomic_ref<LONG>(s->state);
}
std::atomic_ref<DWORD> waitingWritersOf(LLEL_STATE* s)
{
    return std::atomic_ref<DWORD>(s->waitingWriters);
}

bool shareWithoutLock(LLEL_STATE* s)
{
    auto state = stateOf(s);
    LONG v = state.load(std::memory_order_relaxed);
    // A failed exchange reloads v, so the sign is tested again before each try. Waiting writers
    // are not looked at: with one waiting, a state of 2 still goes to 3.
    while (v >= 0)
        if (state.compare_exchange_weak(v, v + 1))
            return true;
    return false;
}

// Hands the element to one waiting writer; the writer finds it reserved (-1, no owner).
void reserveForWriter(LLEL_STATE* s)
{
    stateOf(s).store(-1);
    s->owner = 0;
    // The releaser takes the writer off the count, so a woken writer must not do so again.
    waitingWritersOf(s).fetch_sub(1);
    // The semaphore is posted last, when the reservation is already in place for the writer it
    // wakes.
    PReleaseSemaphore(s->writers, 1, nullptr);
}

// Turns a negative state into shared holds for all sleeping readers plus those the caller keeps:
// three waiting and one kept give 4. The plain store is enough because lock-free paths leave a
// negative state alone.
void admitReaders(LLEL_STATE* s, LONG alreadyHolding)
{
    const LONG waiting = static_cast<LONG>(s->waitingReaders);
    // The holds are counted before the wake-up, so a reader that wakes and releases at once finds
    // its own hold in the state.
    stateOf(s).store(waiting + alreadyHolding);
    s->waitingReaders = 0;
    if (waiting > 0)
        PReleaseSemaphore(s->readers, waiting, nullptr);
}

// In the critical section: takes a free element, or one reserved for a woken writer.
bool takeForWriter(LLEL_STATE* s, DWORD me)
{
    auto state = stateOf(s);
    LONG v = state.load();
    // The reservation names no writer, so one that arrives first may take it; the woken writer
    // then fails here and counts itself again in waitAsWriter.
    const bool reserved = v == -1 && s->owner == 0;
    // The exchange can lose to a reader that arrives without the lock, and the caller then has to
    // wait.
    if (!reserved && !(v == 0 && state.compare_exchange_strong(v, -1)))
        return false;
    s->owner = me;
    return true;
}

void waitAsWriter(LLEL_STATE* s, DWORD me)
{
    while (!takeForWriter(s, me)) {
        // Counted before the last look: a reader that empties the element after that
        // look sees the count and hands the element over.
        waitingWritersOf(s).fetch_add(1);
        if (takeForWriter(s, me)) {
            waitingWritersOf(s).fetch_sub(1);
            return;
        }
        // The wait result is not used: the loop looks at the state again, and a wake-up alone
        // grants nothing.
        LLEL_WaitForSingleObject(s, s->writers);
    }
}

// The paths through the critical section stay out of line, so the lock-free ones
// need no registers saved and no address of their own data.
#define ZET_SYNC_SLOW_PATH __attribute__((noinline, cold))

// Reached when the lock-free attempt met a negative state. That may have changed by the time the
// section is entered, so the state is read afresh.
ZET_SYNC_SLOW_PATH BOOL shareLocked(LLEL_STATE* s)
{
    PEnterCriticalSection(s->section);
    auto state = stateOf(s);
    for (LONG v = state.load();; v = state.load()) {
        if (v >= 0) {
            if (state.compare_exchange_strong(v, v + 1))
                break;
        } else if (s->owner == PGetCurrentThreadId()) {
            // The exclusive owner asking for a shared hold nests one level deeper, from -1 to -2,
            // because waiting for itself would never end.
            state.store(v - 1);
            break;
        } else {
            // The releaser counts this reader into the state before waking it.
            s->waitingReaders += 1;
            LLEL_WaitForSingleObject(s, s->readers);
            break;
        }
    }
    PLeaveCriticalSection(s->section);
    return 1;
}

// A reader's release emptied the element while a writer was counting itself in.
ZET_SYNC_SLOW_PATH void handOverIfEmpty(LLEL_STATE* s)
{
    PEnterCriticalSection(s->section);
    LONG empty = 0;
    // The exchange succeeds only from 0, so nothing is handed over if a reader or writer has taken
    // the element meanwhile.
    if (waitingWritersOf(s).load() > 0 && stateOf(s).compare_exchange_strong(empty, -1))
        reserveForWriter(s);
    PLeaveCriticalSection(s->section);
}

// One release, shared or exclusive, decided in the critical section.
BOOL releaseDecided(LLEL_STATE* s)
{
    auto state = stateOf(s);
    for (;;) {
        LONG v = state.load();
        if (v < 0) {
            if (v < -1) {
                // Undoes one nested level, as from -3 to -2; the owner stays until the last one.
                state.store(v + 1);
            } else {
                s->owner = 0;
                // Writers go before sleeping readers here; readers are admitted together only when
                // no writer is counted.
                if (waitingWritersOf(s).load() > 0)
                    reserveForWriter(s);
                else if (s->waitingReaders > 0)
                    admitReaders(s, 0);
                else
                    state.store(0);
            }
            return 1;
        }
        // Nothing is held, so the release is refused and the state cannot drop below zero.
        if (v == 0)
            return 0;
        if (v == 1 && waitingWritersOf(s).load() > 0) {
            // Going straight from 1 to -1 leaves no moment at 0 in which a new reader could slip
            // in ahead of the writer.
            if (state.compare_exchange_strong(v, -1)) {
                reserveForWriter(s);
                return 1;
            }
        } else if (state.compare_exchange_strong(v, v - 1)) {
            return 1;
        }
    }
}

ZET_SYNC_SLOW_PATH BOOL releaseLocked(LLEL_STATE* s)
{
    PEnterCriticalSection(s->section);
    const BOOL result = releaseDecided(s);
    PLeaveCriticalSection(s->section);
    return result;
}

} // namespace
} // namespace Tivor::Zetalloc

using namespace Tivor::Zetalloc;

extern "C" {

/* Local implementation */

BOOL LLEL_InitializeSyncElement(LLEL_STATE* s)
{
    // Zeroed handles let LLEL_FinalizeSyncElement tell which semaphores were made when a later
    // step fails.
    std::memset(s, 0, sizeof *s);
    PInitializeCriticalSection(&s->section);
    // Both semaphores start at 0, so a sleeper waits until a releaser posts for it.
    s->readers = PCreateSemaphore(nullptr, 0, 0x7FFF, nullptr);
    s->writers = PCreateSemaphore(nullptr, 0, 0x7FFF, nullptr);
    if (s->section == nullptr || s->readers == nullptr || s->writers == nullptr) {
        LLEL_FinalizeSyncElement(s);
        return 0;
    }
    return 1;
}

// No thread may hold or wait for the element by now, as its section and semaphores go away.
void LLEL_FinalizeSyncElement(LLEL_STATE* s)
{
    PDeleteCriticalSection(&s->section);
    if (s->readers != nullptr)
        PCloseHandle(s->readers);
    if (s->writers != nullptr)
        PCloseHandle(s->writers);
    s->readers = nullptr;
    s->writers = nullptr;
}

// The local state lies inside the element, so one allocation covers both. The caller's pointer is
// written only on success.
BOOL LLEL_CreateSyncElement(PSYNC_ELEMENT* element)
{
    auto* e = static_cast<SYNC_ELEMENT*>(std::calloc(1, sizeof(SYNC_ELEMENT)));
    if (e == nullptr)
        return 0;
    e->implementation = 0;
    if (!LLEL_InitializeSyncElement(&e->u.local)) {
        std::free(e);
        return 0;
    }
    *element = e;
    return 1;
}

BOOL LLEL_DestroySyncElement(PSYNC_ELEMENT* element)
{
    LLEL_FinalizeSyncElement(&(*element)->u.local);
    std::free(*element);
    *element = nullptr;
    return 1;
}

// Called with the section held, and returns with it held again. The caller counts itself as
// waiting beforehand; a post that comes between leaving the section and the wait is kept by the
// semaphore.
BOOL LLEL_WaitForSingleObject(LLEL_STATE* s, HANDLE semaphore)
{
    PLeaveCriticalSection(s->section);
    const DWORD rc = PWaitForSingleObject(semaphore, ZET_INFINITE);
    PEnterCriticalSection(s->section);
    return rc != ZET_WAIT_FAILED && rc != kWaitAbandoned;
}

BOOL LLEL_AdquireSyncLite(LLEL_STATE* s)
{
    return shareWithoutLock(s) ? 1 : shareLocked(s);
}

BOOL LLEL_AdquireSyncExclusive(LLEL_STATE* s)
{
    PEnterCriticalSection(s->section);
    const DWORD me = PGetCurrentThreadId();
    const LONG v = stateOf(s).load();
    // The owner nests without waiting. A thread with only a shared hold must use
    // LLEL_SyncSharedToExclusive instead, since waitAsWriter would wait for that very hold to go.
    if (v < 0 && s->owner == me)
        stateOf(s).store(v - 1);
    else
        waitAsWriter(s, me);
    PLeaveCriticalSection(s->section);
    return 1;
}

// Releases a shared or an exclusive hold, as the state's sign tells which. Shared releases mostly
// finish without the section; a negative state, a counted writer or a lost exchange goes to
// releaseLocked.
BOOL LLEL_ReleaseSync(LLEL_STATE* s)
{
    auto state = stateOf(s);
    LONG v = state.load(std::memory_order_relaxed);
    // Another shared hold remains after this, so no writer can be due and the count need not be
    // read.
    while (v > 1)
        if (state.compare_exchange_weak(v, v - 1))
            return 1;
    if (v == 1 && waitingWritersOf(s).load() == 0 && state.compare_exchange_strong(v, 0)) {
        // A writer may have counted itself after the first look. It counts and then reads the
        // state, while this path empties the state and then reads the count, so at least one of
        // them sees the other.
        if (waitingWritersOf(s).load() > 0)
            handOverIfEmpty(s);
        return 1;
    }
    return releaseLocked(s);
}

BOOL LLEL_ReleaseSyncLite(LLEL_STATE* s)
{
    return LLEL_ReleaseSync(s);
}

BOOL LLEL_ReleaseSyncExclusive(LLEL_STATE* s)
{
    return LLEL_ReleaseSync(s);
}

BOOL LLEL_SyncExclusiveToShared(LLEL_STATE* s)
{
    PEnterCriticalSection(s->section);
    const LONG v = stateOf(s).load();
    if (v != -1 && (v >= 0 || s->owner != PGetCurrentThreadId())) {
        PLeaveCriticalSection(s->section);
        return 0;
    }
    // The element never becomes free on the way, so no writer gets in between. Nested levels
    // collapse into one shared hold: -3 with two readers waiting becomes 3. Writers still counted
    // are served when the shared holds end.
    s->owner = 0;
    admitReaders(s, 1);
    PLeaveCriticalSection(s->section);
    return 1;
}

// Upgrades one shared hold. With other holders present it gives its own up and queues, so another
// writer may run first and what was read before must be read again, even though the result is 1.
BOOL LLEL_SyncSharedToExclusive(LLEL_STATE* s)
{
    PEnterCriticalSection(s->section);
    const DWORD me = PGetCurrentThreadId();
    auto state = stateOf(s);
    BOOL result = 1;
    for (LONG v = state.load();; v = state.load()) {
        if (v <= 0) {
            result = 0;
            break;
        }
        // The caller is the sole holder, so it converts in place, ahead of any writer already
        // waiting.
        if (v == 1) {
            if (!state.compare_exchange_strong(v, -1))
                continue;
            s->owner = me;
            break;
        }
        // At least one hold remains after this exchange, so it cannot empty the element and owes
        // no hand-over.
        if (state.compare_exchange_strong(v, v - 1)) {
            waitAsWriter(s, me);
            break;
        }
    }
    PLeaveCriticalSection(s->section);
    return result;
}

/* Pthread wrappers */

ZETRESULT RBCreateMutex(RB_MUTEX* m)
{
    if (m == nullptr)
        return 0;
    if (pthread_mutexattr_init(&m->attr) != 0)
        return ZET_E_INVALID_STATE;
    if (pthread_mutex_init(&m->mutex, &m->attr) != 0) {
        // The attribute object was already made, so it has to be undone when the mutex fails.
        pthread_mutexattr_destroy(&m->attr);
        return ZET_E_INVALID_STATE;
    }
    return 0;
}

ZETRESULT RBCreateCond(RB_COND* c)
{
    if (c == nullptr)
        return ZET_E_INVALID_STATE;
    if (pthread_condattr_init(&c->attr) != 0)
        return ZET_E_INVALID_STATE;
    if (pthread_cond_init(&c->cond, &c->attr) != 0) {
        pthread_condattr_destroy(&c->attr);
        return ZET_E_INVALID_STATE;
    }
    return 0;
}

ZETRESULT RBAcquireMutex(RB_MUTEX* m)
{
    return m != nullptr && pthread_mutex_lock(&m->mutex) == 0 ? 0 : ZET_E_INVALID_STATE;
}

ZETRESULT RBReleaseMutex(RB_MUTEX* m)
{
    return m != nullptr && pthread_mutex_unlock(&m->mutex) == 0 ? 0 : ZET_E_INVALID_STATE;
}

ZETRESULT RBDestroyMutex(RB_MUTEX* m)
{
    if (m == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // This file differs from the one NEWL_CreateSyncElement and NEWL_DestroySyncElement hold when
    // they get here, so the two locks nest.
    RunFolderFileLock lock("ipcv2RWMTXmtx", true);
    pthread_mutex_destroy(&m->mutex);
    pthread_mutexattr_destroy(&m->attr);
    return 0;
}

ZETRESULT RBDestroyCond(RB_COND* c)
{
    if (c == nullptr)
        return ZET_E_INVALID_PARAMETER;
    RunFolderFileLock lock("ipcv2RWMTXmtx", true);
    pthread_cond_destroy(&c->cond);
    pthread_condattr_destroy(&c->attr);
    return 0;
}

/* Named implementation */

BOOL NEWL_InitializeSyncElement(NEWL_STATE* s, const char* name)
{
    std::memset(s, 0, sizeof *s);
    s->name = strdup(name);
    if (s->name == nullptr)
        return 0;
    // Counts the objects built so far, so that a failure undoes just those, in reverse. If
    // noReaders fails, made is 2 and both mutexes go; if noWriter fails, it is 3 and noReaders
    // goes too.
    int made = 0;
    if (RBCreateMutex(&s->stateMutex) == 0)
        made = 1;
    if (made == 1 && RBCreateMutex(&s->writerGate) == 0)
        made = 2;
    if (made == 2 && RBCreateCond(&s->noReaders) == 0)
        made = 3;
    if (made == 3 && RBCreateCond(&s->noWriter) == 0)
        return 1;
    if (made >= 3)
        RBDestroyCond(&s->noReaders);
    if (made >= 2)
        RBDestroyMutex(&s->writerGate);
    if (made >= 1)
        RBDestroyMutex(&s->stateMutex);
    std::free(s->name);
    s->name = nullptr;
    return 0;
}

void DestroySyncElementInternal(NEWL_STATE* s)
{
    RBDestroyMutex(&s->stateMutex);
    RBDestroyMutex(&s->writerGate);
    RBDestroyCond(&s->noReaders);
    RBDestroyCond(&s->noWriter);
    std::free(s->name);
    s->name = nullptr;
}

void NEWL_FinalizeSyncElement(NEWL_STATE* s)
{
    DestroySyncElementInternal(s);
}

// The name is copied but not looked up: two calls with the same name give two independent
// elements.
BOOL NEWL_CreateSyncElement(PSYNC_ELEMENT* element, const char* name)
{
    RunFolderFileLock lock("ipcv2RWmtx");
    auto* e = static_cast<SYNC_ELEMENT*>(std::calloc(1, sizeof(SYNC_ELEMENT)));
    auto* s = static_cast<NEWL_STATE*>(std::calloc(1, sizeof(NEWL_STATE)));
    // When initialisation fails it has released its own parts, so only the two blocks remain; free
    // accepts a null one.
    if (e == nullptr || s == nullptr || !NEWL_InitializeSyncElement(s, name)) {
        std::free(e);
        std::free(s);
        return 0;
    }
    e->implementation = 1;
    e->u.named = s;
    *element = e;
    return 1;
}

BOOL NEWL_DestroySyncElement(PSYNC_ELEMENT* element)
{
    RunFolderFileLock lock("ipcv2RWmtx");
    NEWL_FinalizeSyncElement((*element)->u.named);
    std::free((*element)->u.named);
    std::free(*element);
    *element = nullptr;
    return 1;
}

BOOL NEWL_AdquireSyncLite(NEWL_STATE* s)
{
    RBAcquireMutex(&s->stateMutex);
    // The flag is set as soon as a writer arrives, even while it waits for readers to drain, so
    // later readers queue behind it. The loop covers wake-ups that find a writer again.
    while (s->writer)
        pthread_cond_wait(&s->noWriter.cond, &s->stateMutex.mutex);
    s->readers += 1;
    RBReleaseMutex(&s->stateMutex);
    return 1;
}

BOOL NEWL_ReleaseSyncLite(NEWL_STATE* s)
{
    RBAcquireMutex(&s->stateMutex);
    s->readers -= 1;
    // One signal is enough, because writerGate lets only one writer at a time wait for noReaders.
    if (s->readers == 0)
        pthread_cond_signal(&s->noReaders.cond);
    RBReleaseMutex(&s->stateMutex);
    return 1;
}

// The gate stays locked until NEWL_ReleaseSyncExclusive, which the same thread must call. Unlike
// the local element, this one does not nest.
BOOL NEWL_AdquireSyncExclusive(NEWL_STATE* s)
{
    RBAcquireMutex(&s->writerGate);
    RBAcquireMutex(&s->stateMutex);
    s->writer = 1;
    while (s->readers > 0)
        pthread_cond_wait(&s->noReaders.cond, &s->stateMutex.mutex);
    RBReleaseMutex(&s->stateMutex);
    return 1;
}

BOOL NEWL_ReleaseSyncExclusive(NEWL_STATE* s)
{
    RBAcquireMutex(&s->stateMutex);
    s->writer = 0;
    // A writer that gets the gate now still has to wait for stateMutex, as do the woken readers,
    // so either may go first.
    RBReleaseMutex(&s->writerGate);
    pthread_cond_broadcast(&s->noWriter.cond);
    RBReleaseMutex(&s->stateMutex);
    return 1;
}

// Unlike the local version, this lets go completely in between, so another writer may change the
// data before the shared hold is back.
BOOL NEWL_SyncExclusiveToShared(NEWL_STATE* s)
{
    NEWL_ReleaseSyncExclusive(s);
    return NEWL_AdquireSyncLite(s);
}

// The shared hold must go first, or the wait for readers to reach 0 would include the caller's
// own.
BOOL NEWL_SyncSharedToExclusive(NEWL_STATE* s)
{
    NEWL_ReleaseSyncLite(s);
    return NEWL_AdquireSyncExclusive(s);
}

/* Facade */

BOOL PCreateSyncElement(PSYNC_ELEMENT* element, const char* name, ...)
{
    if (element == nullptr)
        return 0;
    *element = nullptr;
    return name == nullptr ? LLEL_CreateSyncElement(element) : NEWL_CreateSyncElement(element, name);
}

BOOL PDestroySyncElement(PSYNC_ELEMENT* lock)
{
    if (lock == nullptr)
        return 0;
    ZET_ASSERT(*lock != NULL, "locks");
    // Tested apart from the assertion, so a null element gives 0 even where the assertion does not
    // stop the program.
    if (*lock == nullptr)
        return 0;
    switch ((*lock)->implementation) {
    case 0:
        return LLEL_DestroySyncElement(lock);
    case 1:
        return NEWL_DestroySyncElement(lock);
    default:
        return 0;
    }
}

// Forms the whole body of each call below: it returns on every path, with 0 for a null lock or an
// unknown implementation. The local state is passed by address and the named one as the stored
// pointer.
#define ZET_SYNC_DISPATCH(localCall, namedCall)                                                                        \
    ZET_ASSERT(lock != NULL, "locks");                                                                                 \
    if (lock == nullptr)                                                                                               \
        return 0;                                                                                                      \
    switch (lock->implementation) {                                                                                    \
    case 0:                                                                                                            \
        return localCall(&lock->u.local);                                                                              \
    case 1:                                                                                                            \
        return namedCall(lock->u.named);                                                                               \
    default:                                                                                                           \
        return 0;                                                                                                      \
    }

BOOL PAdquireSyncLite(PSYNC_ELEMENT lock) {ZET_SYNC_DISPATCH(LLEL_AdquireSyncLite, NEWL_AdquireSyncLite)} BOOL
    PAdquireSyncExclusive(PSYNC_ELEMENT lock) {
        ZET_SYNC_DISPATCH(LLEL_AdquireSyncExclusive, NEWL_AdquireSyncExclusive)} BOOL
    PReleaseSyncLite(PSYNC_ELEMENT lock) {ZET_SYNC_DISPATCH(LLEL_ReleaseSyncLite, NEWL_ReleaseSyncLite)} BOOL
    PReleaseSyncExclusive(PSYNC_ELEMENT lock) {ZET_SYNC_DISPATCH(
        LLEL_ReleaseSyncExclusive, NEWL_ReleaseSyncExclusive)} BOOL PSyncExclusiveToShared(PSYNC_ELEMENT lock) {
        ZET_SYNC_DISPATCH(LLEL_SyncExclusiveToShared, NEWL_SyncExclusiveToShared)} BOOL
    PSyncSharedToExclusive(PSYNC_ELEMENT lock)
{
    // With either implementation another writer may run before the exclusive hold arrives, so
    // callers must check again what they read under the shared one.
    ZET_SYNC_DISPATCH(LLEL_SyncSharedToExclusive, NEWL_SyncSharedToExclusive)
}

} // extern "C"
