// The exported P-functions: routing on a handle's kind word, threads, files,
// critical sections, interlocked operations and sleeping.
#include "Internal.h"
#include "ResultCodes.h"
#include "zetalloc.h"
#include "zetplat.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Shared by a running thread and the record behind its handle. Exactly one side frees it: reap
// once the thread has been joined, or the thread itself when orphaned is set. Both flags change
// only under mutex, which is how the two sides agree on who that is.
struct ZET_THREAD_MONITOR {
    pthread_t thread;
    pthread_mutex_t mutex;
    uint32_t finished;
    pthread_cond_t cond;
    uint32_t unused;
    ZET_THREAD_ROUTINE routine;
    void* argument;
    uint32_t exitCode;
    // Set when the handle was closed first: the thread then frees its own monitor.
    uint32_t orphaned;
};

namespace Tivor::Zetalloc {
namespace {

constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;

// Works because each handle's object starts with a 32-bit kind word. It reads through the handle,
// so callers rule out null first.
uint32_t kindOf(HANDLE handle)
{
    return *static_cast<const uint32_t*>(handle);
}

// Relies on the numeric order of the kinds: a new kind numbered between these two would be routed
// to the _MAC functions as well.
bool isFileObjectKind(uint32_t kind)
{
    return kind >= ZET_KIND_EVENT && kind <= ZET_KIND_SEMAPHORE;
}

// Gives null for a null handle and for a handle of another kind, so the thread functions report
// failure instead of using a record that has no monitor.
ZET_HANDLE_RECORD* threadRecord(HANDLE handle)
{
    auto* record = static_cast<ZET_HANDLE_RECORD*>(handle);
    return record != nullptr && record->kind == ZET_KIND_THREAD ? record : nullptr;
}

void freeMonitor(ZET_THREAD_MONITOR* monitor)
{
    pthread_mutex_destroy(&monitor->mutex);
    pthread_cond_destroy(&monitor->cond);
    std::free(monitor);
}

// Collects a finished thread and keeps what it left in the record.
void reap(ZET_HANDLE_RECORD* record, bool haveExitCode, DWORD exitCode)
{
    ZET_THREAD_MONITOR* monitor = record->thread;
    // The thread may still be leaving its start routine after setting finished. Joining first
    // ensures it no longer touches the mutex and condition that freeMonitor destroys.
    pthread_join(monitor->thread, nullptr);
    // A cancelled thread never stored an exit code in the monitor, so the caller supplies one.
    // Otherwise the thread's own value is kept.
    record->exitCode = haveExitCode ? exitCode : monitor->exitCode;
    record->threadEnded = 1;
    // With the pointer cleared and threadEnded set, later waits are answered from the record and
    // never join a second time.
    record->thread = nullptr;
    freeMonitor(monitor);
}

// Turns access bits and a disposition into an fopen mode, with null meaning the open is refused.
// Disposition 1 needs the path to be free, 2 creates or empties, 3 needs an existing file, 4 opens
// or creates, and 5 needs an existing file too. Write-only access with 3 gives "a": the contents
// stay and writes land at the end.
const char* openMode(const char* path, DWORD access, DWORD disposition)
{
    struct stat st;
    const bool exists = stat(path, &st) == 0;
    const bool read = (access & kGenericRead) != 0;
    const bool write = (access & kGenericWrite) != 0;
    const bool readWrite = read && write;
    if (!read && !write)
        return nullptr;
    switch (disposition) {
    case 1:
        // Checked before a mode is chosen, because "w" and "w+" would empty the file that is
        // already there.
        if (exists) {
            SetLastError(ZET_ERROR_FILE_EXISTS);
            return nullptr;
        }
        return readWrite ? "w+" : write ? "w" : nullptr;
    case 2:
        return readWrite ? "w+" : write ? "w" : nullptr;
    case 3:
        if (!exists) {
            SetLastError(ZET_ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        return readWrite ? "r+b" : write ? "a" : "rb";
    case 4:
        // Neither mode fits both cases: "r+b" fails on a missing file, and "w+b" would wipe an
        // existing one.
        if (readWrite)
            return exists ? "r+b" : "w+b";
        return write ? "a" : exists ? "rb" : nullptr;
    case 5:
        if (!exists)
            return nullptr;
        return readWrite ? "w+" : write ? "w" : "r";
    default:
        return nullptr;
    }
}

void sleepFor(DWORD milliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns, which keeps the nanosecond part below one second as
    // nanosleep requires.
    timespec remaining = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left back into the same variable, so a sleep cut short by a signal
    // goes on for the rest instead of starting over.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) { }
}

} // namespace

// Never waits for a running thread: it marks the monitor orphaned and lets the thread go on. A
// finished thread is joined here, and one that was already reaped has only its record left to
// free.
BOOL closeThreadHandle(ZET_HANDLE_RECORD* record)
{
    if (ZET_THREAD_MONITOR* monitor = record->thread) {
        pthread_mutex_lock(&monitor->mutex);
        const bool finished = monitor->finished != 0;
        // Decided under the lock the thread holds while it sets finished. Either this side sees
        // finished and reaps, or the thread sees orphaned and cleans up; without the lock both or
        // neither could free the monitor.
        if (!finished)
            monitor->orphaned = 1;
        pthread_mutex_unlock(&monitor->mutex);
        if (finished)
            reap(record, false, 0);
    }
    // The record can go while the thread still runs, since the thread was given only the monitor.
    std::free(record);
    return 1;
}

} // namespace Tivor::Zetalloc

using namespace Tivor::Zetalloc;

extern "C" {

HANDLE PCreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name)
{
    return _CreateEvent_MAC(security, manualReset, initialState, name);
}
HANDLE POpenEvent(DWORD access, BOOL inherit, const char* name)
{
    return _OpenEvent_MAC(access, inherit, name);
}
BOOL PSetEvent(HANDLE handle)
{
    return _SetEvent_MAC(handle);
}
BOOL PResetEvent(HANDLE handle)
{
    return _ResetEvent_MAC(handle);
}
HANDLE PCreateMutex(void* security, BOOL initialOwner, const char* name)
{
    return _CreateMutex_MAC(security, initialOwner, name);
}
HANDLE POpenMutex(DWORD access, BOOL inherit, const char* name)
{
    return _OpenMutex_MAC(access, inherit, name);
}
BOOL PReleaseMutex(HANDLE handle)
{
    return _ReleaseMutex_MAC(handle);
}
BOOL SafeReleaseMutex(HANDLE handle)
{
    return PReleaseMutex(handle);
}
HANDLE PCreateSemaphore(void* security, LONG initialCount, LONG maximumCount, const char* name)
{
    return _CreateSemaphore_MAC(security, initialCount, maximumCount, name);
}
HANDLE POpenSemaphore(DWORD access, BOOL inherit, const char* name)
{
    return _OpenSemaphore_MAC(access, inherit, name);
}
BOOL PReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount)
{
    return _ReleaseSemaphore_MAC(handle, releaseCount, previousCount);
}

DWORD PWaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    // Must come before kindOf, which reads through the handle.
    if (handle == nullptr)
        return ZET_WAIT_FAILED;
    const uint32_t kind = kindOf(handle);
    if (isFileObjectKind(kind))
        return _WaitForSingleObject_MAC(handle, milliseconds);
    if (kind == ZET_KIND_THREAD)
        return _Wait4ThisThread(handle, milliseconds);
    // Kinds outside the event-to-semaphore range and the thread kind end up here.
    return _WaitForSingleObject(handle, milliseconds);
}

// Unlike the single wait, this looks at no kind word: the whole array goes to one function,
// whatever the handles are.
DWORD PWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return _WaitForMultipleObjects_MAC(count, handles, waitAll, milliseconds);
}

BOOL PCloseHandle(HANDLE handle)
{
    if (handle == nullptr)
        return 0;
    const uint32_t kind = kindOf(handle);
    if (isFileObjectKind(kind))
        return _CloseHandle_MAC(handle);
    // Closing a thread's handle does not stop the thread.
    if (kind == ZET_KIND_THREAD)
        return closeThreadHandle(static_cast<ZET_HANDLE_RECORD*>(handle));
    return _CloseHandle(handle);
}

HANDLE PCreateFileMapping(HANDLE file, void* security, DWORD protection, DWORD sizeHigh, DWORD size, const char* name)
{
    return _CreateFileMapping(file, security, protection, sizeHigh, size, name);
}
HANDLE POpenFileMapping(DWORD access, BOOL inherit, const char* name)
{
    return _OpenFileMapping(access, inherit, name);
}
void* PMapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes)
{
    return _MapViewOfFile(mapping, access, offsetHigh, offsetLow, bytes);
}
BOOL PUnmapViewOfFile(const void* address)
{
    return _UnmapViewOfFile(address);
}
BOOL PFlushViewOfFile(const void* address, size_t length)
{
    return _FlushViewOfFile(address, length);
}

/* Threads */

void* timed_thread_start_routine(void* argument)
{
    auto* monitor = static_cast<ZET_THREAD_MONITOR*>(argument);
    void* result = monitor->routine(monitor->argument);
    pthread_mutex_lock(&monitor->mutex);
    // Only the low 32 bits of the returned pointer survive as the exit code: a routine returning
    // (void*)7 gives 7.
    monitor->exitCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    monitor->finished = 1;
    // Wakes every waiter; each one checks finished again under the mutex.
    pthread_cond_broadcast(&monitor->cond);
    // Read in the same locked stretch that sets finished, so a close either came before and is
    // seen here, or comes later and finds the thread finished.
    const bool orphaned = monitor->orphaned != 0;
    pthread_mutex_unlock(&monitor->mutex);
    if (orphaned) {
        // The handle is gone and nobody will join, so the thread detaches itself to have its
        // resources released when it ends.
        pthread_detach(pthread_self());
        freeMonitor(monitor);
    }
    return result;
}

// The stack size and the flags are ignored, and the thread id is reported as 0. A non-null
// attributes pointer must point to a pthread_attr_t, because it goes to pthread_create as it is.
HANDLE _CreateThread(void* attributes, size_t, ZET_THREAD_ROUTINE routine, void* argument, DWORD, DWORD* threadId)
{
    if (threadId != nullptr)
        *threadId = 0;
    if (routine == nullptr)
        return nullptr;
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_THREAD);
    auto* monitor = static_cast<ZET_THREAD_MONITOR*>(std::calloc(1, sizeof(ZET_THREAD_MONITOR)));
    if (record == nullptr || monitor == nullptr) {
        // free accepts null, so one branch covers either allocation failing.
        std::free(record);
        std::free(monitor);
        return nullptr;
    }
    pthread_mutex_init(&monitor->mutex, nullptr);
    pthread_condattr_t condAttr;
    pthread_condattr_init(&condAttr);
    // Timed waits on this condition are measured on the monotonic clock, so setting the wall clock
    // does not stretch or shorten them. The deadline given to pthread_cond_timedwait has to be on
    // the same clock.
    pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
    pthread_cond_init(&monitor->cond, &condAttr);
    pthread_condattr_destroy(&condAttr);
    monitor->routine = routine;
    monitor->argument = argument;
    // The monitor is complete before pthread_create, since the new thread may read it at once.
    record->thread = monitor;
    if (pthread_create(
            &monitor->thread, static_cast<const pthread_attr_t*>(attributes), timed_thread_start_routine, monitor)
        != 0) {
        // No thread was started, so there is nothing to join and both blocks are freed directly.
        freeMonitor(monitor);
        std::free(record);
        return nullptr;
    }
    return record;
}

HANDLE PCreateThread(
    void* attributes, size_t stackSize, ZET_THREAD_ROUTINE routine, void* argument, DWORD flags, DWORD* threadId)
{
    return _CreateThread(attributes, stackSize, routine, argument, flags, threadId);
}

// Returns 0 when the thread has ended, 1 on timeout and -1 when there is no thread to wait for or
// the wait fails. The wait that first finds the thread finished also reaps it.
int timed_thread_join(ZET_HANDLE_RECORD* record, DWORD milliseconds)
{
    if (record == nullptr)
        return -1;
    ZET_THREAD_MONITOR* monitor = record->thread;
    if (monitor == nullptr)
        return record->threadEnded ? 0 : -1;
    // Fixed once before the loop, so a spurious wake-up does not extend the wait. It goes unused
    // for ZET_INFINITE.
    const timespec deadline = deadlineAfter(milliseconds);
    pthread_mutex_lock(&monitor->mutex);
    while (!monitor->finished) {
        const int rc = milliseconds == ZET_INFINITE
            ? pthread_cond_wait(&monitor->cond, &monitor->mutex)
            : pthread_cond_timedwait(&monitor->cond, &monitor->mutex, &deadline);
        // A thread that finishes just as the time runs out counts as ended: finished is tested
        // again, and the loop then leaves normally.
        if (rc == ETIMEDOUT && !monitor->finished) {
            pthread_mutex_unlock(&monitor->mutex);
            return 1;
        }
        if (rc != 0 && rc != ETIMEDOUT) {
            pthread_mutex_unlock(&monitor->mutex);
            return -1;
        }
    }
    pthread_mutex_unlock(&monitor->mutex);
    // Comes after the unlock because reap destroys this mutex.
    reap(record, false, 0);
    return 0;
}

DWORD _Wait4ThisThread(HANDLE thread, DWORD milliseconds)
{
    switch (timed_thread_join(threadRecord(thread), milliseconds)) {
    case 0:
        return ZET_WAIT_OBJECT_0;
    case 1:
        return ZET_WAIT_TIMEOUT;
    default:
        return ZET_WAIT_FAILED;
    }
}

BOOL _GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    ZET_HANDLE_RECORD* record = threadRecord(thread);
    if (record == nullptr || exitCode == nullptr)
        return 0;
    // A zero timeout makes this a poll. On a finished thread it also reaps, which is what fills
    // record->exitCode before it is read.
    switch (timed_thread_join(record, 0)) {
    case 0:
        *exitCode = record->exitCode;
        return 1;
    case 1:
        *exitCode = ZET_STILL_ACTIVE;
        return 1;
    default:
        return 0;
    }
}

BOOL PGetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    return _GetExitCodeThread(thread, exitCode);
}

// Cancels the thread if it is still running, then joins it. A thread that had already finished
// keeps its own exit code; the one passed in is recorded only for a cancelled thread. A thread
// reaped earlier gives 1 with nothing left to do.
BOOL _TerminateThread(HANDLE thread, DWORD exitCode)
{
    ZET_HANDLE_RECORD* record = threadRecord(thread);
    if (record == nullptr)
        return 0;
    if (record->thread == nullptr)
        return record->threadEnded ? 1 : 0;
    pthread_mutex_lock(&record->thread->mutex);
    const bool finished = record->thread->finished != 0;
    pthread_mutex_unlock(&record->thread->mutex);
    if (!finished)
        pthread_cancel(record->thread->thread);
    // pthread_cancel only asks, so the join in here can block until the thread reaches a
    // cancellation point or returns.
    reap(record, !finished, exitCode);
    return 1;
}

BOOL PTerminateThread(HANDLE thread, DWORD exitCode)
{
    return _TerminateThread(thread, exitCode);
}

// Priorities are accepted and ignored, and the answer is success for any handle.
BOOL _SetThreadPriority(HANDLE, int)
{
    return 1;
}
BOOL PSetThreadPriority(HANDLE thread, int priority)
{
    return _SetThreadPriority(thread, priority);
}

namespace {

// Every lock taken and every debug line asks for the thread's identifier, dozens of times per
// analysed item; a thread keeps it from its first question on. A child of fork is a new
// thread with the parent's copy, so a fork makes every thread ask again.
std::atomic<unsigned> g_forks{0};
// Starts at a value that differs from the initial count of 0, so a thread's first question reaches
// gettid.
thread_local unsigned t_knownAfterForks = ~0u;
thread_local DWORD t_threadId = 0;

// Runs in the child after a fork. Relaxed order is enough because the counter guards no other
// data.
void forgetThreadIds()
{
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

// Registers the handler during static initialisation; the constant exists for that side effect.
const int g_forgetOnFork = pthread_atfork(nullptr, nullptr, forgetThreadIds);

} // namespace

// If the parent cached its id at count 0, the child copies that cache but its count becomes 1. The
// mismatch makes it call gettid again, while the parent stays at 0 and keeps its value.
DWORD _GetCurrentThreadId(void)
{
    (void)g_forgetOnFork;
    const unsigned forks = g_forks.load(std::memory_order_relaxed);
    if (t_knownAfterForks != forks) {
        t_threadId = static_cast<DWORD>(gettid());
        t_knownAfterForks = forks;
    }
    return t_threadId;
}
DWORD _GetCurrentProcessId(void)
{
    return static_cast<DWORD>(getpid());
}
DWORD PGetCurrentThreadId(void)
{
    return _GetCurrentThreadId();
}
DWORD PGetCurrentProcessId(void)
{
    return _GetCurrentProcessId();
}

/* Files */

FILE* _fsopen(const char* path, const char* mode, DWORD shareMode)
{
    FILE* stream = fopen(path, mode);
    if (stream == nullptr || shareMode != 0)
        return stream;
    // No sharing: an exclusive lock over the current length (the whole file when empty).
    // A stream opened for reading only can hold just a read lock, which still fails
    // against another process's lock.
    const bool writable = std::strpbrk(mode, "wa+") != nullptr;
    struct stat st;
    struct flock lock = {};
    // "r+b" contains a plus and asks for a write lock, "rb" for a read lock. fcntl refuses a write
    // lock on a descriptor that is not open for writing.
    lock.l_type = writable ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = fstat(fileno(stream), &st) == 0 ? st.st_size : 0;
    // F_SETLK returns at once when another process holds a conflicting lock, so the open fails
    // instead of waiting.
    if (fcntl(fileno(stream), F_SETLK, &lock) != 0) {
        fclose(stream);
        return nullptr;
    }
    return stream;
}

// Picks the mode as _CreateFile does but takes no lock and makes no record; the caller gets the
// bare stream and has to close it.
FILE* DoCreateFile(const char* path, DWORD access, DWORD disposition)
{
    if (path == nullptr)
        return nullptr;
    const char* mode = openMode(path, access, disposition);
    return mode == nullptr ? nullptr : fopen(path, mode);
}

HANDLE _CreateFile(const char* path, DWORD access, DWORD shareMode, void*, DWORD disposition, DWORD attributes, HANDLE)
{
    if (path == nullptr)
        return nullptr;
    const char* mode = openMode(path, access, disposition);
    FILE* stream = mode == nullptr ? nullptr : _fsopen(path, mode, shareMode);
    if (stream == nullptr)
        return nullptr;
    // If the attribute cannot be set, the whole open fails and the stream is closed again.
    if ((attributes & 1u) != 0 && SetAttrib(path, 1) < 0) {
        fclose(stream);
        return nullptr;
    }
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_FILE);
    auto* file = static_cast<ZET_FILE_RECORD*>(std::calloc(1, sizeof(ZET_FILE_RECORD)));
    char* pathCopy = strdup(path);
    if (record == nullptr || file == nullptr || pathCopy == nullptr) {
        fclose(stream);
        std::free(record);
        std::free(file);
        std::free(pathCopy);
        return nullptr;
    }
    file->stream = stream;
    // This is the stream's own descriptor, not a duplicate, so closing the stream ends it too.
    file->fd = fileno(stream);
    file->path = pathCopy;
    record->file = file;
    return record;
}

HANDLE PCreateFile(const char* path, DWORD access, DWORD shareMode, void* security, DWORD disposition, DWORD attributes,
    HANDLE templateFile)
{
    return _CreateFile(path, access, shareMode, security, disposition, attributes, templateFile);
}

DWORD _GetFileSize(HANDLE file, DWORD* sizeHigh)
{
    if (file == nullptr)
        return 0xFFFFFFFFu;
    auto* record = static_cast<ZET_HANDLE_RECORD*>(file);
    if (record->file == nullptr || record->file->fd < 0)
        return 0;
    // Bytes still in the stdio buffer are not in the file yet, and fstat would leave them out of
    // the size.
    if (record->file->stream != nullptr)
        fflush(record->file->stream);
    struct stat st;
    if (fstat(record->file->fd, &st) != 0)
        return 0xFFFFFFFFu;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh != nullptr)
        *sizeHigh = static_cast<DWORD>(size >> 32);
    // The low half of the size. 5 GiB is 0x140000000, so sizeHigh receives 1 and 0x40000000 is
    // returned.
    return static_cast<DWORD>(size);
}

DWORD PGetFileSize(HANDLE file, DWORD* sizeHigh)
{
    return _GetFileSize(file, sizeHigh);
}

// Reads the whole source into memory before it opens the target. A source that cannot be read
// therefore leaves the target untouched, and memory use grows with the file.
BOOL _CopyFile(const char* source, const char* target, BOOL failIfExists)
{
    if (source == nullptr || target == nullptr)
        return 0;
    struct stat st;
    if (failIfExists && stat(target, &st) == 0)
        return 0;
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return 0;
    std::vector<char> content;
    char chunk[65536];
    ssize_t n;
    while ((n = read(in, chunk, sizeof chunk)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(in);
            return 0;
        }
        content.insert(content.end(), chunk, chunk + n);
    }
    // Taken while the source is still open; st may hold the target's data from the check above
    // until this call replaces it.
    const bool haveMode = fstat(in, &st) == 0;
    close(in);
    // A new target is readable by its owner alone while it is being filled; the source's mode is
    // applied only once the contents are written.
    const int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return 0;
    const bool written = WriteWhole(out, content.data(), content.size()) != 0;
    const bool ok = written && haveMode && fchmod(out, st.st_mode & 07777) == 0;
    // close stands first so that it runs even when an earlier step failed, and its result counts
    // because a write error may be reported only then.
    return close(out) == 0 && ok ? 1 : 0;
}

BOOL PCopyFile(const char* source, const char* target, BOOL failIfExists)
{
    return _CopyFile(source, target, failIfExists);
}

BOOL _MoveFile(const char* source, const char* target)
{
    // rename replaces an existing target and fails when the two paths lie on different file
    // systems.
    return source != nullptr && target != nullptr && rename(source, target) == 0 ? 1 : 0;
}
BOOL PMoveFile(const char* source, const char* target)
{
    return _MoveFile(source, target);
}

BOOL _DeleteFile(const char* path)
{
    return path != nullptr && unlink(path) == 0 ? 1 : 0;
}
BOOL PDeleteFile(const char* path)
{
    return _DeleteFile(path);
}

ZETRESULT Mkdir(const char* path)
{
    if (path == nullptr)
        return ZET_E_CANNOT_CREATE;
    // errno is read only after mkdir has failed. A name that already exists counts as success.
    return mkdir(path, 0700) == 0 || errno == EEXIST ? 0 : ZET_E_CANNOT_CREATE;
}

/* Critical sections */

void PInitializeCriticalSection(CRITICAL_SECTION* section)
{
    if (section == nullptr)
        return;
    auto* mutex = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
    if (mutex == nullptr) {
        *section = nullptr;
        return;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so a thread already inside may enter again; it has to leave as many times as it
    // entered.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    *section = mutex;
}

// A section is a pointer to a heap mutex, so entering and leaving take it by value, while creating
// and deleting take its address in order to change it.
void PEnterCriticalSection(CRITICAL_SECTION section)
{
    pthread_mutex_lock(section);
}

void PLeaveCriticalSection(CRITICAL_SECTION section)
{
    pthread_mutex_unlock(section);
}

void PDeleteCriticalSection(CRITICAL_SECTION* section)
{
    if (section == nullptr || *section == nullptr)
        return;
    // Nobody may hold the section or wait for it here. Clearing the pointer afterwards makes a
    // second delete do nothing.
    pthread_mutex_destroy(*section);
    std::free(*section);
    *section = nullptr;
}

/* Interlocked operations */

LONG PInterlockedIncrement(volatile LONG* target)
{
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG PInterlockedDecrement(volatile LONG* target)
{
    // Returns the new value, so of several threads dropping a count, just the one that takes it
    // from 1 to 0 sees 0.
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG PInterlockedExchange(volatile LONG* target, LONG value)
{
    // Returns the value that was replaced, not the new one.
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG PInterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand)
{
    LONG expected = comparand;
    // On a mismatch the value found is written into expected; on a match expected already equals
    // the old value. With comparand 5 and exchange 9, a target of 5 becomes 9 and 5 is returned,
    // while a target of 7 stays and 7 is returned.
    __atomic_compare_exchange_n(target, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

/* Time */

void PSleep(DWORD milliseconds)
{
    sleepFor(milliseconds);
}

void _nsleep(DWORD milliseconds)
{
    sleepFor(milliseconds);
}

struct timeval now(void)
{
    struct timeval t;
    gettimeofday(&t, nullptr);
    return t;
}

uint64_t timeElapsed(struct timeval since)
{
    const struct timeval t = now();
    // From 10 s 900000 µs to 12 s 100000 µs is 2000000 - 800000 = 1200000. now reads the wall
    // clock, so setting it back can make this negative, and the result is then 0.
    const int64_t micros = (static_cast<int64_t>(t.tv_sec) - since.tv_sec) * 1000000 + (t.tv_usec - since.tv_usec);
    return micros < 0 ? 0 : static_cast<uint64_t>(micros);
}

// Returns a zeroed heap block the caller must free. Scope 0 or 1 puts its prefix before the name:
// "abc" with scope 1 gives "Global\abc". Another scope gives an empty string.
char* GetRealObjectName(const char* name, int scope)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    // Ten spare bytes hold the longer prefix, 7 characters, and the terminator that calloc already
    // supplies.
    auto* block = static_cast<char*>(std::calloc(length + 10, 1));
    if (block == nullptr)
        return nullptr;
    const char* prefix = scope == 0 ? "Local\\" : scope == 1 ? "Global\\" : nullptr;
    if (prefix == nullptr)
        return block;
    const size_t prefixLength = std::strlen(prefix);
    // A name that already has this scope's prefix, in upper or lower case, is copied as it stands.
    // Only the chosen prefix is compared, so "Local\x" with scope 1 becomes "Global\Local\x".
    if (strncasecmp(name, prefix, prefixLength) == 0) {
        std::memcpy(block, name, length);
    } else {
        std::memcpy(block, prefix, prefixLength);
        std::memcpy(block + prefixLength, name, length);
    }
    return block;
}

} // extern "C"
