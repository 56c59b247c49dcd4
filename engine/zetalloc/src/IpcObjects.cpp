// Events, mutexes and semaphores as small shared files in the engine run folder,
// so that several engine processes can signal and wait on the same object.
#include "Internal.h"
#include "ResultCodes.h"
#include "zetalloc.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef HX_QIVAPI_RUN_DIR
// Can be set at build time; processes share objects only when they were built with the same
// folder.
#define HX_QIVAPI_RUN_DIR "/var/run/qivapi"
#endif

#if defined(__i386__)
// Processes map this record straight from the file, so all of them must agree on every offset. On
// 32-bit x86 the mutex takes 24 bytes (4 to 28) and the condition variable 48 (28 to 76); the path
// gets the last 256 bytes, the same as kPathSize.
static_assert(sizeof(ZET_IPC_OBJECT) == ZET_IPC_OBJECT_SIZE, "object file is 360 bytes");
static_assert(offsetof(ZET_IPC_OBJECT, mutex) == 4);
static_assert(offsetof(ZET_IPC_OBJECT, cond) == 28);
static_assert(offsetof(ZET_IPC_OBJECT, state) == 76);
static_assert(offsetof(ZET_IPC_OBJECT, maximum) == 80);
static_assert(offsetof(ZET_IPC_OBJECT, references) == 84);
static_assert(offsetof(ZET_IPC_OBJECT, creator) == 88);
static_assert(offsetof(ZET_IPC_OBJECT, unnamed) == 92);
static_assert(offsetof(ZET_IPC_OBJECT, manualReset) == 96);
static_assert(offsetof(ZET_IPC_OBJECT, path) == 104);
#endif

namespace Tivor::Zetalloc {
namespace {

constexpr int32_t kSemaphoreLimit = 0x7FFF;
constexpr int kMaxNumber = 32766;
constexpr size_t kObjectBytes = sizeof(ZET_IPC_OBJECT);

const char* const kSlotFiles[ZET_LOCK_COUNT] = {"mtx.key", "evt.key", "shm.key", "sem.key", "mmp.key"};
// This process's mappings of the creation locks, indexed by the same slot number as kSlotFiles.
// linuxipc_main fills them and linuxipc_free empties them; while a slot is null, creating, opening
// and closing objects of its kind fails.
ZET_IPC_OBJECT* g_slots[ZET_LOCK_COUNT] = {};

int slotOfKind(uint32_t kind)
{
    switch (kind) {
    case ZET_KIND_MUTEX:
        return ZET_LOCK_MUTEX;
    case ZET_KIND_EVENT:
        return ZET_LOCK_EVENT;
    default:
        return ZET_LOCK_SEMAPHORE;
    }
}

const char* prefixOfKind(uint32_t kind)
{
    switch (kind) {
    case ZET_KIND_EVENT:
        return "E_";
    case ZET_KIND_MUTEX:
        return "T_";
    default:
        return "S_";
    }
}

// A holder that died inside the object's mutex must not block everyone else for good.
int lockObject(ZET_IPC_OBJECT* object)
{
    // The mutex is robust, so a holder's death is reported as EOWNERDEAD with the lock already
    // granted. It has to be marked consistent before it is unlocked, or it becomes unusable for
    // everyone. A result of 0 means the caller holds the lock.
    int rc = pthread_mutex_lock(&object->mutex);
    if (rc == EOWNERDEAD)
        rc = pthread_mutex_consistent(&object->mutex);
    return rc;
}

void unlockObject(ZET_IPC_OBJECT* object)
{
    pthread_mutex_unlock(&object->mutex);
}

ZET_IPC_OBJECT* mapObject(int fd)
{
    // MAP_SHARED makes writes visible to the other processes. The mapping outlives the descriptor,
    // which is why callers close fd straight afterwards.
    void* address = mmap(nullptr, kObjectBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return address == MAP_FAILED ? nullptr : static_cast<ZET_IPC_OBJECT*>(address);
}

uint64_t monotonicMicros()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

// Creates (when missing) an empty file that everybody may open, whatever the umask.
bool ensureSharedFile(const char* path)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The mode given to open is reduced by the umask; fchmod is not.
    fchmod(fd, 0666);
    close(fd);
    return true;
}

// Holds the kind's creation lock from the check for a free path until the object is complete, so
// no other process can claim the same file or open it half built. A name whose file belongs to a
// live creator gives null; the existing object is not opened instead.
HANDLE createKind(uint32_t kind, const char* name, int32_t maximum, int32_t initial, uint32_t manualReset)
{
    const int slot = slotOfKind(kind);
    if (!takeCreationLock(slot))
        return nullptr;
    char path[kPathSize];
    bool ok;
    const bool unnamed = name == nullptr || name[0] == '\0';
    if (!unnamed) {
        ok = runFolderPath(path, prefixOfKind(kind), name, ".key") && checkFileForObject(path) == 0;
    } else {
        char pattern[kPathSize];
        // Passing "%d" as the name leaves it in the path as a marker, which
        // getFirstUnusedFileForObject then replaces by each number in turn.
        ok = runFolderPath(pattern, prefixOfKind(kind), "%d", ".key");
        const int number = ok ? getFirstUnusedFileForObject(pattern) : -1;
        ok = number >= 0 && runFolderPath(path, prefixOfKind(kind), number, ".key");
    }
    ZET_IPC_OBJECT* object = nullptr;
    if (ok && createObject(path, &object, kind == ZET_KIND_MUTEX, maximum, initial, kind, unnamed ? 1 : 0))
        object->manualReset = manualReset;
    releaseCreationLock(slot);
    return object;
}

HANDLE openKind(uint32_t kind, const char* name)
{
    char path[kPathSize];
    if (name == nullptr || !runFolderPath(path, prefixOfKind(kind), name, ".key"))
        return nullptr;
    const int slot = slotOfKind(kind);
    if (!takeCreationLock(slot))
        return nullptr;
    ZET_IPC_OBJECT* object = nullptr;
    // The result can be ignored: openObject leaves object null on failure, and that null is what
    // the caller gets.
    openObject(path, &object);
    releaseCreationLock(slot);
    return object;
}

} // namespace

timespec deadlineAfter(DWORD milliseconds)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Both nanosecond parts are below one second, so one carry is enough. From 10.7 s, 1500 ms
    // gives 11 s and 1,200,000,000 ns, which becomes 12.2 s. pthread_cond_timedwait rejects a
    // tv_nsec of a full second or more.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

bool runFolderPath(char (&out)[kPathSize], const char* prefix, const char* name, const char* suffix)
{
    // Refusing '/' keeps a caller's name from leading out of the run folder.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return false;
    const int n = std::snprintf(out, kPathSize, "%s/%s%s%s", HX_QIVAPI_RUN_DIR, prefix, name, suffix);
    // snprintf returns the length it wanted to write, so a cut path shows up here as a large n.
    // The longest path accepted is 254 characters.
    return n > 0 && static_cast<size_t>(n) < kPathSize - 1;
}

bool runFolderPath(char (&out)[kPathSize], const char* prefix, int number, const char* suffix)
{
    const int n = std::snprintf(out, kPathSize, "%s/%s%d%s", HX_QIVAPI_RUN_DIR, prefix, number, suffix);
    return n > 0 && static_cast<size_t>(n) < kPathSize - 1;
}

bool numberedPath(char (&out)[kPathSize], const char* pattern, int number)
{
    const char* mark = std::strstr(pattern, "%d");
    if (mark == nullptr)
        return false;
    // The pattern is printed as data in two pieces around the marker, never used as a format, so
    // other percent signs in it stay literal. "E_%d.key" with 7 becomes "E_7.key".
    const int n
        = std::snprintf(out, kPathSize, "%.*s%d%s", static_cast<int>(mark - pattern), pattern, number, mark + 2);
    return n > 0 && static_cast<size_t>(n) < kPathSize - 1;
}

bool takeCreationLock(int slot)
{
    ZET_IPC_OBJECT* lock = g_slots[slot];
    // The lock is a semaphore object with a maximum of 1: waiting takes its single unit and
    // releaseCreationLock puts it back.
    return lock != nullptr && _WaitForSingleObject_MAC(lock, ZET_INFINITE) == ZET_WAIT_OBJECT_0;
}

void releaseCreationLock(int slot)
{
    // Calls releaseObject directly because _ReleaseSemaphore_MAC takes a creation lock itself and
    // would wait for the one being released here.
    if (g_slots[slot] != nullptr)
        releaseObject(g_slots[slot], 1, nullptr);
}

// A wait for any returns the index of the first handle acquired, so lower positions win. A wait
// for all collects the handles one by one over several rounds rather than in one atomic step. Each
// handle is polled at least once before the time-out is looked at.
DWORD waitForMany(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD (*poll)(HANDLE, DWORD),
    DWORD anyWaitMilliseconds, unsigned sleepMicros)
{
    if (count == 0 || handles == nullptr)
        return ZET_WAIT_FAILED;
    for (DWORD i = 0; i < count; ++i)
        if (handles[i] == nullptr)
            return ZET_WAIT_FAILED;
    const uint64_t start = monotonicMicros();
    auto expired = [&] {
        // Widened before multiplying: 5,000,000 ms is 5,000,000,000 microseconds, more than 32
        // bits hold.
        return milliseconds != ZET_INFINITE && monotonicMicros() - start >= static_cast<uint64_t>(milliseconds) * 1000u;
    };
    std::vector<bool> acquired(count, false);
    for (;;) {
        if (waitAll != 1) {
            const DWORD each = milliseconds == 0 ? 0 : anyWaitMilliseconds;
            for (DWORD i = 0; i < count; ++i)
                if (poll(handles[i], each) == ZET_WAIT_OBJECT_0)
                    return i;
            if (milliseconds == 0 || expired())
                return ZET_WAIT_TIMEOUT;
        } else {
            bool all = true;
            for (DWORD i = 0; i < count; ++i) {
                // A successful poll consumes a unit, so a handle that was already acquired must
                // not be polled again in later rounds.
                if (!acquired[i])
                    acquired[i] = poll(handles[i], 0) == ZET_WAIT_OBJECT_0;
                all = all && acquired[i];
            }
            if (all)
                return ZET_WAIT_OBJECT_0;
            // Units taken during a failed wait-all stay taken, as callers of this layer expect.
            if (milliseconds == 0)
                return ZET_WAIT_FAILED;
            if (expired())
                return ZET_WAIT_TIMEOUT;
        }
        usleep(sleepMicros);
    }
}

} // namespace Tivor::Zetalloc

using namespace Tivor::Zetalloc;

extern "C" {

const char* zetRunFolder(void)
{
    return HX_QIVAPI_RUN_DIR;
}

HANDLE zetCreationLock(int slot)
{
    return slot >= 0 && slot < ZET_LOCK_COUNT ? g_slots[slot] : nullptr;
}

// Creates the folder if needed and accepts it only when it is a real directory owned by the
// effective user. Returns 0 on success.
ZETRESULT checkRunFolder(const char* path)
{
    // Object and key files are world-writable; only this folder keeps other users out.
    if (path == nullptr)
        return ZET_E_CANNOT_CREATE;
    if (mkdir(path, 0700) != 0 && errno != EEXIST)
        return ZET_E_CANNOT_CREATE;
    // The checks and the mode change go through this descriptor, so they all concern the same
    // directory even if the path is renamed meanwhile. O_NOFOLLOW refuses a symbolic link in the
    // last component.
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ZET_E_CANNOT_CREATE;
    struct stat st;
    ZETRESULT result = ZET_E_CANNOT_CREATE;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
        result = 0;
        // Strips group and other rights from a folder that already existed: 0755 becomes 0700.
        if ((st.st_mode & 077) != 0 && fchmod(fd, st.st_mode & 07700) != 0)
            result = ZET_E_CANNOT_CREATE;
    }
    close(fd);
    return result;
}

int checkprocess(pid_t pid)
{
    // getpriority may return -1 as a real priority, so errno is cleared first and decides. Errors
    // other than ESRCH count as a running process.
    errno = 0;
    if (getpriority(PRIO_PROCESS, static_cast<id_t>(pid)) == -1 && errno == ESRCH)
        return 0;
    return 1;
}

// Returns 0 when the path is free for a new object, either because nothing was there or because
// the file's creator is dead and the file was unlinked. Returns 1 when it is in use or cannot be
// judged. Only the creator's life counts, not the reference count. Callers hold a lock so that the
// answer still holds when they create the file.
int checkFileForObject(const char* path)
{
    struct stat st;
    // lstat sees a dangling symbolic link as an existing entry, where stat would report ENOENT and
    // call the path free.
    if (lstat(path, &st) != 0)
        return errno == ENOENT ? 0 : 1;
    const int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 1;
    // The size is checked before mapping because touching a page beyond the end of a short file
    // raises SIGBUS.
    ZET_IPC_OBJECT* object
        = fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= kObjectBytes ? mapObject(fd) : nullptr;
    close(fd);
    if (object == nullptr)
        return 1;
    const pid_t creator = object->creator;
    munmap(object, kObjectBytes);
    if (checkprocess(creator) != 0)
        return 1;
    unlink(path);
    return 0;
}

// Tries 0 to 32766 and returns the first free number, or -1. Numbers left behind by dead creators
// are reused, since checkFileForObject removes their files on the way.
int getFirstUnusedFileForObject(const char* pattern)
{
    char path[kPathSize];
    for (int number = 0; number <= kMaxNumber; ++number) {
        if (!numberedPath(path, pattern, number))
            return -1;
        if (checkFileForObject(path) == 0)
            return number;
    }
    return -1;
}

// Builds the file, maps it and sets up the process-shared primitives. On success the caller owns a
// mapping with one reference, to be given up through destroyObject; on failure *out is null and
// the new file is removed.
int createObject(const char* path, ZET_IPC_OBJECT** out, int recursive, int32_t maximum, int32_t initialState,
    uint32_t kind, uint32_t unnamed)
{
    *out = nullptr;
    // O_EXCL makes this fail on an existing file, so a live object is never initialised a second
    // time.
    const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return 0;
    fchmod(fd, 0666);
    // ftruncate extends the empty file with zeros to the full record size, which the size checks
    // of later openers rely on.
    ZET_IPC_OBJECT* object = ftruncate(fd, static_cast<off_t>(kObjectBytes)) == 0 ? mapObject(fd) : nullptr;
    close(fd);
    if (object == nullptr) {
        unlink(path);
        return 0;
    }
    pthread_mutexattr_t mutexAttr;
    pthread_mutexattr_init(&mutexAttr);
    pthread_mutexattr_setpshared(&mutexAttr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&mutexAttr, PTHREAD_MUTEX_ROBUST);
    if (recursive)
        pthread_mutexattr_settype(&mutexAttr, PTHREAD_MUTEX_RECURSIVE);
    pthread_condattr_t condAttr;
    pthread_condattr_init(&condAttr);
    pthread_condattr_setpshared(&condAttr, PTHREAD_PROCESS_SHARED);
    // Must match deadlineAfter, which reads CLOCK_MONOTONIC; with the default realtime clock its
    // deadlines would lie far in the past.
    pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
    const bool ok
        = pthread_mutex_init(&object->mutex, &mutexAttr) == 0 && pthread_cond_init(&object->cond, &condAttr) == 0;
    pthread_mutexattr_destroy(&mutexAttr);
    pthread_condattr_destroy(&condAttr);
    if (!ok) {
        munmap(object, kObjectBytes);
        unlink(path);
        return 0;
    }
    object->kind = kind;
    object->state = initialState;
    object->maximum = maximum;
    object->references = 1;
    object->creator = getpid();
    object->unnamed = unnamed;
    object->manualReset = 0;
    object->reserved = 0;
    // destroyObject unlinks by this stored path and openObject compares it with the path it was
    // given, so both must be spelled the same way.
    std::strncpy(object->path, path, sizeof object->path - 1);
    object->path[sizeof object->path - 1] = '\0';
    *out = object;
    return 1;
}

int openObject(const char* path, ZET_IPC_OBJECT** out)
{
    *out = nullptr;
    const int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    ZET_IPC_OBJECT* object
        = fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= kObjectBytes ? mapObject(fd) : nullptr;
    close(fd);
    if (object == nullptr)
        return 0;
    // The last close unlinks the path the file names, so a file naming another path is not ours.
    if (object->kind < ZET_KIND_EVENT || object->kind > ZET_KIND_SEMAPHORE
        || strnlen(object->path, sizeof object->path) == sizeof object->path
        || std::strcmp(object->path, path) != 0 || lockObject(object) != 0) {
        munmap(object, kObjectBytes);
        return 0;
    }
    // Counted under the object's mutex, since destroyObject in another process may be lowering the
    // same number.
    object->references += 1;
    unlockObject(object);
    *out = object;
    return 1;
}

// Adds count units or none at all. With maximum 1 and state 1, releasing 1 would make 2, so it
// returns 0 and leaves both the state and *previousCount untouched.
int releaseObject(ZET_IPC_OBJECT* object, LONG count, LONG* previousCount)
{
    if (object == nullptr || count < 0 || lockObject(object) != 0)
        return 0;
    // Added in 64 bits so that a large count cannot wrap around and slip under the maximum.
    if (static_cast<int64_t>(object->state) + count > object->maximum) {
        unlockObject(object);
        return 0;
    }
    if (previousCount != nullptr)
        *previousCount = object->state;
    object->state += count;
    if (object->state != 0) {
        // One new unit can satisfy one waiter, so waking one is enough; several units may serve
        // several waiters.
        if (count <= 1)
            pthread_cond_signal(&object->cond);
        else
            pthread_cond_broadcast(&object->cond);
    }
    unlockObject(object);
    return 1;
}

// Gives up one reference and this process's mapping; the last one also removes the file. The
// pointer is invalid afterwards, even when locking failed and 0 is returned, except that null is
// simply refused.
int destroyObject(ZET_IPC_OBJECT* object)
{
    if (object == nullptr)
        return 0;
    if (lockObject(object) != 0) {
        munmap(object, kObjectBytes);
        return 0;
    }
    object->references -= 1;
    if (object->references <= 0) {
        // Unlinking only drops the name; the mapping stays usable for the unlock and the destroy
        // that follow.
        unlink(object->path);
        unlockObject(object);
        // The condition variable is not destroyed: destroying waits for every waiter to
        // leave, and a waiter in a process that was killed never does. The file is
        // removed and unmapped, which is all the cleanup a shared object needs.
        pthread_mutex_destroy(&object->mutex);
    } else {
        unlockObject(object);
    }
    munmap(object, kObjectBytes);
    return 1;
}

HANDLE _CreateEvent_MAC(void*, BOOL manualReset, BOOL initialState, const char* name)
{
    return createKind(ZET_KIND_EVENT, name, 1, initialState ? 1 : 0, manualReset ? 1u : 0u);
}

HANDLE _OpenEvent_MAC(DWORD, BOOL, const char* name)
{
    return openKind(ZET_KIND_EVENT, name);
}

// For an event, state is 1 when set and 0 when not, so setting it twice still leaves one unit.
// Every waiter is woken: with manual reset all pass, otherwise the first takes the unit and the
// rest go back to waiting.
BOOL _SetEvent_MAC(HANDLE handle)
{
    auto* object = static_cast<ZET_IPC_OBJECT*>(handle);
    if (object == nullptr || lockObject(object) != 0)
        return 0;
    object->state = 1;
    pthread_cond_broadcast(&object->cond);
    unlockObject(object);
    return 1;
}

BOOL _ResetEvent_MAC(HANDLE handle)
{
    auto* object = static_cast<ZET_IPC_OBJECT*>(handle);
    if (object == nullptr || lockObject(object) != 0)
        return 0;
    object->state = 0;
    unlockObject(object);
    return 1;
}

HANDLE _CreateMutex_MAC(void*, BOOL, const char* name)
{
    // The object's state, not its pthread mutex, says whether the mutex is owned: 1 is free, 0 is
    // taken. The pthread mutex is held only for the moment the state is read or changed.
    return createKind(ZET_KIND_MUTEX, name, 1, 1, 0);
}

HANDLE _OpenMutex_MAC(DWORD, BOOL, const char* name)
{
    return openKind(ZET_KIND_MUTEX, name);
}

BOOL _ReleaseMutex_MAC(HANDLE handle)
{
    auto* object = static_cast<ZET_IPC_OBJECT*>(handle);
    if (object == nullptr || lockObject(object) != 0)
        return 0;
    // Assigned rather than added, so repeated releases cannot pile up more than one unit.
    object->state = 1;
    pthread_cond_signal(&object->cond);
    unlockObject(object);
    return 1;
}

HANDLE _CreateSemaphore_MAC(void*, LONG initialCount, LONG maximumCount, const char* name)
{
    // Counts are capped at 0x7FFF, so a request for 40000 becomes 32767.
    const int32_t maximum = maximumCount > kSemaphoreLimit ? kSemaphoreLimit : maximumCount;
    const int32_t initial = initialCount > kSemaphoreLimit ? kSemaphoreLimit : initialCount;
    return createKind(ZET_KIND_SEMAPHORE, name, maximum, initial, 0);
}

HANDLE _OpenSemaphore_MAC(DWORD, BOOL, const char* name)
{
    return openKind(ZET_KIND_SEMAPHORE, name);
}

BOOL _ReleaseSemaphore_MAC(HANDLE handle, LONG releaseCount, LONG* previousCount)
{
    if (handle == nullptr || !takeCreationLock(ZET_LOCK_SEMAPHORE))
        return 0;
    const int ok = releaseObject(static_cast<ZET_IPC_OBJECT*>(handle), releaseCount, previousCount);
    releaseCreationLock(ZET_LOCK_SEMAPHORE);
    return ok;
}

// Takes one unit of the object, sleeping while state is 0. Events, mutexes, semaphores and the
// creation locks all pass through here.
DWORD _WaitForSingleObject_MAC(HANDLE handle, DWORD milliseconds)
{
    auto* object = static_cast<ZET_IPC_OBJECT*>(handle);
    if (object == nullptr || lockObject(object) != 0)
        return ZET_WAIT_FAILED;
    // Computed once before the loop, so wake-ups that find no unit do not lengthen the wait. For
    // an infinite wait the value is not used.
    const timespec deadline = deadlineAfter(milliseconds == ZET_INFINITE ? 0 : milliseconds);
    while (object->state == 0) {
        const int rc = milliseconds == ZET_INFINITE ? pthread_cond_wait(&object->cond, &object->mutex)
                                                    : pthread_cond_timedwait(&object->cond, &object->mutex, &deadline);
        // A wake-up does not promise a unit, because another waiter may have taken it first; the
        // loop tests state again.
        if (rc == 0)
            continue;
        if (rc == EOWNERDEAD) {
            // The wait came back holding the mutex of a dead owner, which needs the same repair as
            // in lockObject.
            pthread_mutex_consistent(&object->mutex);
            continue;
        }
        // A unit may arrive just as the time-out strikes. The mutex is held again here, so the
        // unit is taken rather than reported as a time-out.
        if (object->state != 0)
            break;
        unlockObject(object);
        return rc == ETIMEDOUT ? ZET_WAIT_TIMEOUT : ZET_WAIT_FAILED;
    }
    object->state -= 1;
    if (object->kind == ZET_KIND_EVENT && object->manualReset) {
        // A manual-reset event stays set after a wait, so the unit just taken is put back and the
        // other waiters are woken to pass too.
        object->state = 1;
        pthread_cond_broadcast(&object->cond);
    }
    unlockObject(object);
    return ZET_WAIT_OBJECT_0;
}

DWORD _WaitForMultipleObjects_MAC(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    auto poll = [](HANDLE handle, DWORD) {
        // Records begin with their kind, which allows a mixed list: the three shared kinds are
        // polled here and other handles go to _WaitForSingleObject. The entries must not be null,
        // which waitForMany checks before it polls.
        const uint32_t kind = *static_cast<const uint32_t*>(handle);
        return kind >= ZET_KIND_EVENT && kind <= ZET_KIND_SEMAPHORE ? _WaitForSingleObject_MAC(handle, 0)
                                                                    : _WaitForSingleObject(handle, 0);
    };
    // Polls with a time-out of 0 and sleeps 25 ms between rounds, so a signal may be noticed up to
    // about that much later.
    return waitForMany(count, handles, waitAll, milliseconds, poll, 0, 25000);
}

BOOL _CloseHandle_MAC(HANDLE handle)
{
    auto* object = static_cast<ZET_IPC_OBJECT*>(handle);
    if (object == nullptr || object->kind < ZET_KIND_EVENT || object->kind > ZET_KIND_SEMAPHORE)
        return 1;
    // Read before destroyObject, which unmaps the record. The creation lock keeps the count and
    // the unlink from interleaving with another process opening or creating the same path.
    const int slot = slotOfKind(object->kind);
    if (!takeCreationLock(slot))
        return 0;
    destroyObject(object);
    releaseCreationLock(slot);
    return 1;
}

// Returns a descriptor that holds an exclusive lock on the whole file (a zero l_len reaches to its
// end), or -1. The caller passes it to _funlock, where closing it drops the lock.
int _flock(const char* path)
{
    const int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd, F_SETLKW, &lock) != 0) {
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
        usleep(100);
    }
    return fd;
}

void _funlock(int fd)
{
    if (fd >= 0)
        close(fd);
}

// Prepares the run folder and fills the creation lock slots; it must succeed before objects can be
// created or opened. Slots that are already filled are kept, so another call retries only the
// empty ones. Returns 1 on success.
ZETRESULT linuxipc_main(void)
{
    if (checkRunFolder(HX_QIVAPI_RUN_DIR) != 0)
        return ZET_E_CANNOT_CREATE;
    char allLock[kPathSize];
    char rwLock[kPathSize];
    runFolderPath(allLock, "", "ipcv2amtx", ".key");
    runFolderPath(rwLock, "", "ipcv2RWmtx", ".key");
    // Has to come before _flock: closing any descriptor of a file drops the process's fcntl locks
    // on it, and ensureSharedFile closes one.
    ensureSharedFile(allLock);
    ensureSharedFile(rwLock);
    const int fd = _flock(allLock);
    bool ok = true;
    for (int slot = 0; slot < ZET_LOCK_COUNT; ++slot) {
        if (g_slots[slot] != nullptr)
            continue;
        char path[kPathSize];
        runFolderPath(path, "", kSlotFiles[slot], "");
        // Every process that loads the library must serialise on the same lock objects,
        // so a lock that a running process already made is opened, not skipped.
        if (checkFileForObject(path) == 0) {
            // Maximum 1 and initial state 1 make the semaphore a lock that starts out free.
            createObject(path, &g_slots[slot], 0, 1, 1, ZET_KIND_SEMAPHORE, 0);
        } else if (!openObject(path, &g_slots[slot])) {
            // A file that holds no lock object (cut short, overwritten, a link) serialises no
            // one: every process that met it would fail each creation. It is replaced, under
            // the folder's lock, so all processes meet the same new one.
            if (unlink(path) == 0)
                createObject(path, &g_slots[slot], 0, 1, 1, ZET_KIND_SEMAPHORE, 0);
        }
        if (g_slots[slot] == nullptr) {
            std::fprintf(stderr, "libZetalloc: the lock file %s cannot be used or replaced: %s\n", path,
                std::strerror(errno));
            ok = false;
        }
    }
    _funlock(fd);
    return ok ? 1 : ZET_E_CANNOT_CREATE;
}

void linuxipc_free(void)
{
    char allLock[kPathSize];
    char rwLock[kPathSize];
    runFolderPath(allLock, "", "ipcv2amtx", ".key");
    runFolderPath(rwLock, "", "ipcv2RWmtx", ".key");
    const int fd = _flock(allLock);
    for (auto& slot : g_slots) {
        // Drops this process's reference; the lock file itself goes only with the last one. Slots
        // that were never filled are null, which destroyObject accepts.
        destroyObject(slot);
        slot = nullptr;
    }
    _funlock(fd);
    unlink(allLock);
    unlink(rwLock);
}

} // extern "C"
