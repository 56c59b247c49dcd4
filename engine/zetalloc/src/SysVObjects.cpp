// Mappings and the System V flavour of events, mutexes and semaphores. The kernel
// keeps the per-process reference counts (SEM_UNDO), so a process that ends without
// closing gives its references back by itself.
#include "Internal.h"
#include "zetalloc.h"
#include "zetplat.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::Zetalloc {
namespace {

// Private to the engine's user: ipcs shows every set and segment to every local user.
constexpr int kIpcMode = 0600;
// Highest number tried for an unnamed object. The search includes it, so one prefix has 32767
// candidates, 0 to 32766.
constexpr int kMaxNumber = 32766;
// Counts pass through the short in sembuf, so 32767 is the largest value that survives the cast in
// create_sem and sem_release.
constexpr int32_t kSemaphoreLimit = 0x7FFF;
// With this bit set in the protection, _CreateFileMappingSHM makes just the semaphore set and
// leaves the segment to the first _MapViewOfFileSHM.
constexpr DWORD kProtectionReserve = 0x4000000;
// _OpenFileMapping compares for equality: an access value other than exactly this one gives a
// writable mapping.
constexpr DWORD kReadAccess = 4;
constexpr size_t kNameSize = 100;

// On Linux the caller of semctl has to define this union itself; the system headers do not provide
// it.
union semun {
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

// Applies one operation to one semaphore and starts again when a signal interrupts it. On failure
// errno is left as semop set it, and callers rely on that: EAGAIN after an IPC_NOWAIT call means
// the count was too low, not that the set is broken.
int semop1(int semId, unsigned short number, short delta, short flags)
{
    sembuf op = {number, delta, flags};
    int rc;
    while ((rc = semop(semId, &op, 1)) != 0 && errno == EINTR) { }
    return rc;
}

int getValue(int semId, int number)
{
    return semctl(semId, number, GETVAL);
}

// Overwrites the value whatever it was, unlike semop1, which adds or subtracts. Waiters whose
// operation becomes possible are woken.
int setValue(int semId, int number, int value)
{
    semun arg;
    arg.val = value;
    return semctl(semId, number, SETVAL, arg);
}

bool fileExists(const char* path)
{
    // lstat looks at the link itself, so a symbolic link with a missing target still counts as
    // existing.
    struct stat st;
    return lstat(path, &st) == 0;
}

// Drops this process's reference to a set; the last user removes the set and the segment.
int dropReference(int* refSetId, int* segmentId)
{
    // A negative id means no reference was ever taken, which lets the failure paths call this
    // without checking how far they got.
    if (*refSetId < 0)
        return 1;
    if (del_sem_reference(*refSetId) != 0)
        return 0;
    // The count is read after this process's own decrement. With two users the first close sees 1
    // and leaves both ids alone; the second sees 0 and goes on to remove. A set that can no longer
    // be read gives -1 and also takes the removal path.
    if (isSemRefs(*refSetId) > 0)
        return 1;
    semctl(*refSetId, 0, IPC_RMID);
    *refSetId = -1;
    // Callers pass null when the segment must outlive this call or when there is none. A segment
    // that is still attached somewhere is destroyed by the kernel after the last detach.
    if (segmentId != nullptr && *segmentId >= 0) {
        shmctl(*segmentId, IPC_RMID, nullptr);
        *segmentId = -1;
    }
    return 1;
}

bool copyName(ZET_HANDLE_RECORD* record, const char* name)
{
    // The limit includes the terminator, so the longest accepted name has 99 characters. Longer
    // names are refused, not cut, since two cut names could meet in one object.
    if (std::strlen(name) >= kNameSize)
        return false;
    std::strcpy(record->name, name);
    return true;
}

// Fills the record's key path for a named object, or for the lowest free number.
bool keyPathFor(ZET_HANDLE_RECORD* record, const char* prefix, const char* name, int project)
{
    if (name != nullptr && name[0] != '\0')
        return copyName(record, name) && runFolderPath(record->keyPath, prefix, name, ".key");
    // Builds the path once with a %d in place of the number; get_first_unused_sem then fills in
    // one candidate after another.
    char pattern[kPathSize];
    if (!runFolderPath(pattern, prefix, "%d", ".key"))
        return false;
    const int number = get_first_unused_sem(pattern, project);
    if (number < 0)
        return false;
    // Set only after a number was found. It makes freeRecord delete the key file, which no other
    // process can ask for by name.
    record->unnamed = 1;
    return runFolderPath(record->keyPath, prefix, number, ".key");
}

// For records whose key path may have been produced by keyPathFor. The test on kind relies on the
// numeric order of the kinds, so a new kind must be placed with that in mind.
void freeRecord(ZET_HANDLE_RECORD* record)
{
    if (record->unnamed && record->kind <= ZET_KIND_SEMAPHORE)
        unlink(record->keyPath);
    std::free(record);
}

// The mapping holds its own reference to the file, so callers may close fd straight afterwards.
// MAP_FAILED is turned into null, which lets callers test one value.
void* mapFile(int fd, size_t size, bool writable)
{
    void* address = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    return address == MAP_FAILED ? nullptr : address;
}

// A size of 0 maps the whole file; a writable mapping larger than the file grows it.
void* sizeAndMapFile(int fd, uint32_t& size, bool writable)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return nullptr;
    // The size is written back through the reference because the record needs the real length for
    // munmap later. Empty files cannot be mapped, and lengths beyond 32 bits do not fit the
    // record's size.
    if (size == 0) {
        if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > UINT32_MAX)
            return nullptr;
        size = static_cast<uint32_t>(st.st_size);
    } else if (static_cast<int64_t>(size) > st.st_size && writable) {
        // Writing one byte at the last offset extends the file: a 4096-byte file with size 10000
        // gets a zero at offset 9999 and becomes 10000 bytes long. The branch is limited to sizes
        // beyond the end, so no existing data is overwritten.
        const char zero = 0;
        if (pwrite(fd, &zero, 1, static_cast<off_t>(size) - 1) != 1)
            return nullptr;
    }
    return mapFile(fd, size, writable);
}

// True when the key file exists and its semaphore set still has references. A key file left behind
// by ended processes therefore does not count as a mapping in use.
bool liveFileMapping(const char* keyPath)
{
    if (!fileExists(keyPath))
        return false;
    // Project 4 gives the same key as the 0xFF04 used by _CreateFileMapping, because my_ftok keeps
    // only the low three bits.
    const key_t key = my_ftok(keyPath, 4);
    const int semId = key == -1 ? -1 : semget(key, 3, 0);
    return semId >= 0 && isSemRefs(semId) > 0;
}

bool readBackedPath(const char* keyPath, char* out, size_t size)
{
    const int fd = open(keyPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte is held back for the terminator written below.
    const ssize_t n = read(fd, out, size - 1);
    close(fd);
    if (n <= 0)
        return false;
    out[n] = '\0';
    // Keeps the first line only; strcspn returns the full length when there is no newline, so the
    // write then lands on the existing terminator.
    out[std::strcspn(out, "\n")] = '\0';
    return out[0] != '\0';
}

// Stores in the key file the path of the file behind a named mapping, so that other processes can
// open the same file by mapping name. O_TRUNC matters when a shorter path replaces a longer one.
bool writeBackedPath(const char* keyPath, const char* path)
{
    const int fd = open(keyPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The umask reduces the mode given to open, so the mode is set again explicitly.
    fchmod(fd, 0666);
    const size_t length = std::strlen(path);
    const bool ok = write(fd, path, length) == static_cast<ssize_t>(length);
    close(fd);
    return ok;
}

// Takes one unit from semaphore 0 without blocking. A count of 0 gives -1 with errno EAGAIN.
int tryTake(int semId)
{
    return semop1(semId, 0, -1, IPC_NOWAIT);
}

// The owner word lives in shared memory and is written by afterWait. Releasing the mutex does not
// clear it, so callers ask this only after tryTake has failed.
bool ownedByCaller(const ZET_HANDLE_RECORD* record)
{
    return record->kind == ZET_KIND_MUTEX && record->ownerWord != nullptr
        && *record->ownerWord == PGetCurrentThreadId();
}

// Must run after each successful wait: it records the new mutex owner and undoes the decrement for
// manual-reset events.
void afterWait(ZET_HANDLE_RECORD* record)
{
    if (record->kind == ZET_KIND_MUTEX && record->ownerWord != nullptr)
        *record->ownerWord = PGetCurrentThreadId();
    // The wait took the count from 1 to 0. A manual-reset event has to stay signalled for other
    // waiters, so it goes back to 1; an auto-reset event is left at 0.
    if (record->kind == ZET_KIND_EVENT && record->manualReset)
        setValue(record->kernelId, 0, 1);
}

// Picks the creation lock that guards a kind. _CloseHandle must use the same slot as the create
// and open functions, or a close could remove a set while another process is joining it.
int slotOfKind(uint32_t kind)
{
    switch (kind) {
    case ZET_KIND_SHM_MAPPING:
        return ZET_LOCK_SHM;
    case ZET_KIND_EVENT:
        return ZET_LOCK_EVENT;
    case ZET_KIND_MUTEX:
        return ZET_LOCK_MUTEX;
    case ZET_KIND_SEMAPHORE:
        return ZET_LOCK_SEMAPHORE;
    default:
        return ZET_LOCK_FILE_MAPPING;
    }
}

} // namespace

ZET_HANDLE_RECORD* newHandleRecord(uint32_t kind)
{
    // calloc leaves the pointers null and the flags 0, which the cleanup code depends on.
    auto* record = static_cast<ZET_HANDLE_RECORD*>(std::calloc(1, sizeof(ZET_HANDLE_RECORD)));
    if (record == nullptr)
        return nullptr;
    record->kind = kind;
    // 0 is a valid System V id, so unused ids have to be -1.
    record->kernelId = -1;
    record->secondId = -1;
    return record;
}

} // namespace Tivor::Zetalloc

using namespace Tivor::Zetalloc;

extern "C" {

// Makes sure the key file exists, because my_ftok derives the key from its inode. Returns 0 if it
// is there or was created, -1 otherwise.
int checkfile(const char* path)
{
    struct stat st;
    if (lstat(path, &st) == 0)
        return 0;
    // Only a missing file is created; other lstat errors, such as a directory that cannot be
    // searched, are reported.
    if (errno != ENOENT)
        return -1;
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    fchmod(fd, 0666);
    close(fd);
    return 0;
}

// Packs three project bits, five device bits and 24 inode bits into a key. Project 0xFF01, device
// 0x803 and inode 0x1234567 give 0x20000000, 0x03000000 and 0x234567, together 0x23234567. Only
// the low three project bits count, so 0xFF01 and 1 name the same object. Deleting and recreating
// the file can change the inode and with it the key.
key_t my_ftok(const char* path, int project)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0)
        return -1;
    const uint32_t key = ((static_cast<uint32_t>(project) & 7u) << 29)
        | ((static_cast<uint32_t>(st.st_dev) & 0x1Fu) << 24) | (static_cast<uint32_t>(st.st_ino) & 0xFFFFFFu);
    return static_cast<key_t>(key);
}

// Returns 1 for a segment in use, 0 when a stale one was found and removed, and -1 when there is
// none or it cannot be examined or removed.
int checkshmemory(key_t key)
{
    // Size 0 without IPC_CREAT finds an existing segment of whatever size.
    const int id = shmget(key, 0, 0);
    shmid_ds ds;
    if (id < 0 || shmctl(id, IPC_STAT, &ds) != 0)
        return -1;
    if (ds.shm_nattch > 0)
        return 1;
    // Nothing may be attached yet between creating and attaching, so an unattached segment is kept
    // as long as its creator is running.
    if (ds.shm_cpid == getpid() || checkprocess(ds.shm_cpid))
        return 1;
    return shmctl(id, IPC_RMID, nullptr) == 0 ? 0 : -1;
}

// Returns 1 if the set for this key is usable and -1 if not. The sets have three members: 0 is the
// count that waits act on, 1 the number of references, 2 the maximum.
int checksemaphore(key_t key)
{
    const int id = semget(key, 3, 0);
    if (id < 0)
        return -1;
    const int references = getValue(id, 1);
    if (references < 0)
        return -1;
    // No references means the earlier users are gone, perhaps leaving the count taken. It is put
    // back to 1 so that an opener does not inherit their state; create_sem then writes its own
    // values over it.
    if (references == 0 && (setValue(id, 0, 1) != 0 || setValue(id, 1, 0) != 0))
        return -1;
    return 1;
}

// Returns the reference count, or -1 when the set cannot be read, so callers compare with 0
// instead of testing for non-zero.
int isSemRefs(int semId)
{
    return getValue(semId, 1);
}

int add_sem_reference(int semId)
{
    return semop1(semId, 1, 1, SEM_UNDO);
}

// SEM_UNDO here cancels the adjustment recorded by add_sem_reference; without it the kernel would
// subtract the same reference again at process exit. IPC_NOWAIT makes a count already at 0 an
// error, not a block.
int del_sem_reference(int semId)
{
    return semop1(semId, 1, -1, SEM_UNDO | IPC_NOWAIT);
}

// Raises member 0 of a mapping's set when a segment is created or opened. Removal does not depend
// on it: dropReference looks at member 1.
int add_shm_reference(int semId)
{
    return semop1(semId, 0, 1, 0);
}

int del_shm_reference(int semId)
{
    return semop1(semId, 0, -1, IPC_NOWAIT);
}

// Creates the set for a key file or joins the existing one, then takes a reference. On success the
// caller owes one destroy_sem or destroy_shm. The callers here hold the creation lock of their
// kind throughout.
int create_sem(const char* keyFile, int project, int initial, int maximum, int* outId, int* outCreated)
{
    *outId = -1;
    *outCreated = 0;
    if (checkfile(keyFile) != 0)
        return 0;
    const key_t key = my_ftok(keyFile, project);
    if (key == -1)
        return 0;
    // IPC_EXCL tells a new set, whose members start at 0 on Linux, from one that already exists.
    int id = semget(key, 3, IPC_CREAT | IPC_EXCL | kIpcMode);
    if (id >= 0) {
        // Both members are set in one semop, which applies all operations or none. An initial
        // count of 0 becomes a wait for zero, which a fresh member meets at once.
        sembuf ops[2] = {{0, static_cast<short>(initial), IPC_NOWAIT}, {2, static_cast<short>(maximum), IPC_NOWAIT}};
        int rc;
        while ((rc = semop(id, ops, 2)) != 0 && errno == EINTR) { }
        if (rc != 0) {
            // A set without its values would look valid to the next opener, so it is removed.
            semctl(id, 0, IPC_RMID);
            return 0;
        }
    } else {
        if (errno != EEXIST || (id = semget(key, 3, 0)) < 0 || checksemaphore(key) != 1)
            return 0;
        if (setValue(id, 0, initial) != 0 || setValue(id, 2, maximum) != 0)
            return 0;
    }
    *outCreated = 1;
    if (add_sem_reference(id) != 0)
        return 0;
    *outId = id;
    return 1;
}

// Joins an existing set without creating anything: a missing key file already fails in my_ftok.
// The result is 1 for success and 0 for failure.
int open_sem(const char* keyFile, int project, int* outId)
{
    *outId = -1;
    const key_t key = my_ftok(keyFile, project);
    if (key == -1)
        return 0;
    const int id = semget(key, 3, 0);
    if (id < 0 || checksemaphore(key) != 1 || add_sem_reference(id) != 0)
        return 0;
    *outId = id;
    return 1;
}

// For objects whose set is the primary id, that is events, mutexes and semaphores. The last
// reference also removes the secondary segment, if one is passed.
int destroy_sem(const char* keyFile, int* primaryId, int* secondaryId)
{
    (void)keyFile;
    return dropReference(primaryId, secondaryId);
}

// Creates or joins the segment for a key file; outCreated tells which of the two happened. A
// refSet of -1 means the segment is not counted in a set.
int create_shm(const char* keyFile, int project, size_t size, int* outId, int* outCreated, int refSet)
{
    *outId = -1;
    *outCreated = 0;
    if (checkfile(keyFile) != 0)
        return 0;
    const key_t key = my_ftok(keyFile, project);
    if (key == -1)
        return 0;
    for (;;) {
        int id = shmget(key, size, IPC_CREAT | IPC_EXCL | kIpcMode);
        if (id >= 0) {
            *outCreated = 1;
        } else {
            if (errno != EEXIST)
                return 0;
            const int state = checkshmemory(key);
            // The stale segment has just been removed, so the exclusive create is tried again and
            // yields a fresh, zeroed segment.
            if (state == 0)
                continue;
            // A segment in use that is smaller than asked for cannot be attached: the create fails.
            if (state != 1 || (id = shmget(key, size, 0)) < 0)
                return 0;
        }
        *outId = id;
        if (refSet >= 0)
            add_shm_reference(refSet);
        return 1;
    }
}

int open_shm(const char* keyFile, int project, int* outId, size_t* outSize, int refSet)
{
    *outId = -1;
    const key_t key = my_ftok(keyFile, project);
    // This check can also remove a stale segment, in which case the open fails as if it had never
    // existed.
    if (key == -1 || checkshmemory(key) != 1)
        return 0;
    const int id = shmget(key, 0, 0);
    shmid_ds ds;
    if (id < 0 || shmctl(id, IPC_STAT, &ds) != 0)
        return 0;
    if (outSize != nullptr)
        *outSize = ds.shm_segsz;
    *outId = id;
    if (refSet >= 0)
        add_shm_reference(refSet);
    return 1;
}

// Mappings keep their ids the other way round from events: the segment is primary and the
// reference set secondary, hence the swapped arguments to dropReference.
int destroy_shm(const char* keyFile, int* primaryId, int* secondaryId)
{
    (void)keyFile;
    // Without a set there is no count to consult, so the segment is removed at once.
    if (*secondaryId < 0) {
        if (*primaryId >= 0)
            shmctl(*primaryId, IPC_RMID, nullptr);
        *primaryId = -1;
        return 1;
    }
    del_shm_reference(*secondaryId);
    return dropReference(secondaryId, primaryId);
}

void* shm_attach(int shmId)
{
    void* address = shmat(shmId, nullptr, 0);
    // shmat reports failure as -1, not null.
    return address == reinterpret_cast<void*>(-1) ? nullptr : address;
}

int shm_detach(const void* address)
{
    return address != nullptr && shmdt(address) == 0 ? 1 : 0;
}

// Finds the lowest number whose key file is missing or whose set was last used by a process that
// has ended. If 0 and 1 belong to running processes and there is no file for 2, the result is 2.
// Returns -1 when none is free.
int get_first_unused_sem(const char* pattern, int project)
{
    char path[kPathSize];
    for (int number = 0; number <= kMaxNumber; ++number) {
        if (!numberedPath(path, pattern, number))
            return -1;
        if (!fileExists(path))
            return number;
        const key_t key = my_ftok(path, project);
        const int id = key == -1 ? -1 : semget(key, 3, 0);
        // A key file without a set is passed over: nothing shows who made it.
        if (id < 0)
            continue;
        const int lastPid = semctl(id, 0, GETPID);
        if (lastPid > 0 && !checkprocess(lastPid))
            return number;
    }
    return -1;
}

// The count must be from 1 to 32767: semop treats 0 as a wait until the value is zero, and larger
// values do not fit a short.
int sem_release(int semId, int count)
{
    return semop1(semId, 0, static_cast<short>(count), 0);
}

// Blocks until member 0 is above 0, then takes one unit.
int Mysem_wait(int semId)
{
    return semop1(semId, 0, -1, 0);
}

int Mysemtimedop(int semId, DWORD milliseconds)
{
    sembuf op = {0, -1, 0};
    // Splits the time into seconds and nanoseconds: 2500 ms becomes 2 s and 500000000 ns.
    timespec timeout = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    int rc;
    while ((rc = semtimedop(semId, &op, 1, &timeout)) != 0 && errno == EINTR) { }
    if (rc == 0)
        return 0;
    // 2 stands for a timeout throughout the wait functions; _WaitForSingleObject translates it.
    return errno == EAGAIN ? 2 : -1;
}

// Polls for events and semaphores: one attempt at once, then up to 100 more, each after a
// hundredth of the time. For 500 ms that is 100 sleeps of 5000 microseconds.
int sem_tmwait(ZET_HANDLE_RECORD* record, DWORD milliseconds)
{
    if (tryTake(record->kernelId) == 0)
        return 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        usleep(static_cast<useconds_t>(milliseconds) * 10u);
        if (tryTake(record->kernelId) == 0)
            return 0;
    }
    return 2;
}

int mtx_tmwait(ZET_HANDLE_RECORD* record, DWORD milliseconds)
{
    const struct timeval start = now();
    for (;;) {
        // The take comes before the clock check, so a timeout of 0 still gets one attempt. A
        // thread that already holds the mutex succeeds without changing the count.
        if (tryTake(record->kernelId) == 0 || ownedByCaller(record))
            return 0;
        // Elapsed time is compared in microseconds. The 64-bit cast is needed because 5000000 ms
        // is already 5000000000, beyond 32 bits.
        if (timeElapsed(start) >= static_cast<uint64_t>(milliseconds) * 1000u)
            return 2;
        usleep(100);
    }
}

// Blocks until the member can be taken. There is no SEM_UNDO, so the unit stays taken until
// sem_unlock, even if the process ends.
int sem_lock(int semId, int semNum)
{
    return semop1(semId, static_cast<unsigned short>(semNum), -1, 0);
}

int sem_getcount(int semId, int semNum)
{
    return getValue(semId, semNum);
}

int sem_unlock(int semId, int semNum)
{
    return semop1(semId, static_cast<unsigned short>(semNum), 1, 0);
}

long _GetFileSizeByFD(int fd)
{
    // Descriptor 0 is treated as having no file and reports size 0. Callers have to handle 0 and
    // -1 alike as nothing to map.
    if (fd == 0)
        return 0;
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Creates a mapping backed by memory alone. The record's secondId is the reference set and
// kernelId the segment, the reverse of the event and mutex records.
HANDLE _CreateFileMappingSHM(DWORD protection, DWORD size, const char* name)
{
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_SHM_MAPPING);
    if (record == nullptr)
        return nullptr;
    record->size = size;
    if (!takeCreationLock(ZET_LOCK_SHM)) {
        std::free(record);
        return nullptr;
    }
    int setCreated = 0;
    int segmentCreated = 0;
    // The set comes first because create_shm counts the segment in it. 0xFF00 and 0 reduce to the
    // same project bits, and one key can serve both since sets and segments have separate key
    // spaces.
    bool ok = keyPathFor(record, "M_", name, 0)
        && create_sem(record->keyPath, 0xFF00, 1, 1, &record->secondId, &setCreated);
    if (ok && (protection & kProtectionReserve) == 0)
        ok = create_shm(record->keyPath, 0, size, &record->kernelId, &segmentCreated, record->secondId);
    // The segment is handed over for removal only if this call created it; an existing one belongs
    // to other users too.
    if (!ok)
        dropReference(&record->secondId, segmentCreated ? &record->kernelId : nullptr);
    releaseCreationLock(ZET_LOCK_SHM);
    if (!ok) {
        freeRecord(record);
        return nullptr;
    }
    // With a reserved mapping kernelId is still -1, so it is not reported as existing.
    const bool existed = record->kernelId >= 0 && !segmentCreated;
    SetLastError(existed ? ZET_ERROR_ALREADY_EXISTS : 0);
    return record;
}

HANDLE _OpenFileMappingSHM(const char* name)
{
    if (name == nullptr)
        return nullptr;
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_SHM_MAPPING);
    if (record == nullptr)
        return nullptr;
    if (!takeCreationLock(ZET_LOCK_SHM)) {
        std::free(record);
        return nullptr;
    }
    size_t size = 0;
    bool ok = copyName(record, name) && runFolderPath(record->keyPath, "M_", name, ".key")
        && open_sem(record->keyPath, 0, &record->secondId);
    ok = ok && open_shm(record->keyPath, 0xFF00, &record->kernelId, &size, record->secondId);
    // The segment is not passed, so a failed open never removes it here.
    if (!ok)
        dropReference(&record->secondId, nullptr);
    releaseCreationLock(ZET_LOCK_SHM);
    if (!ok) {
        std::free(record);
        return nullptr;
    }
    // The size comes from the segment itself, since the opener does not state one.
    record->size = static_cast<uint32_t>(size);
    return record;
}

void* _MapViewOfFileSHM(ZET_HANDLE_RECORD* record)
{
    if (record == nullptr)
        return nullptr;
    // The segment was postponed by the reserve bit. The creation lock keeps two processes from
    // racing on it; the later one joins the segment the first one made.
    if (record->kernelId < 0) {
        if (!takeCreationLock(ZET_LOCK_SHM))
            return nullptr;
        int created = 0;
        create_shm(record->keyPath, 0, record->size, &record->kernelId, &created, -1);
        releaseCreationLock(ZET_LOCK_SHM);
        if (record->kernelId < 0)
            return nullptr;
    }
    void* address = shm_attach(record->kernelId);
    // Remembered so that _CloseHandle can detach it.
    if (address != nullptr)
        record->view = address;
    return address;
}

BOOL _UnmapViewOfFileSHM(const void* address)
{
    return shm_detach(address);
}

// Creates a file mapping, or a memory mapping when file is null. The whole range is mapped here,
// and _MapViewOfFile just hands out the address.
HANDLE _CreateFileMapping(HANDLE file, void*, DWORD protection, DWORD, DWORD size, const char* name)
{
    if (file == nullptr)
        return _CreateFileMappingSHM(protection, size, name);
    auto* fileHandle = static_cast<ZET_HANDLE_RECORD*>(file);
    if (fileHandle->kind != ZET_KIND_FILE || fileHandle->file == nullptr)
        return nullptr;
    ZET_FILE_RECORD* fileRecord = fileHandle->file;
    // Data still in the stdio buffer is unknown to the descriptor; without the flush both the file
    // size and the mapped contents could be out of date.
    if (fileRecord->stream != nullptr)
        fflush(fileRecord->stream);
    const bool writable = protection == 0x04 || protection == 0x40;
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_FILE_MAPPING);
    if (record == nullptr)
        return nullptr;
    record->size = size;
    const bool named = name != nullptr && name[0] != '\0';
    if (named && (!copyName(record, name) || !runFolderPath(record->keyPath, "MM_", name, ".key"))) {
        std::free(record);
        return nullptr;
    }
    if (!takeCreationLock(ZET_LOCK_FILE_MAPPING)) {
        std::free(record);
        return nullptr;
    }
    bool existed = false;
    int ownFd = -1;
    // Must be decided before create_sem below, which adds a reference and would make the mapping
    // look live. The answer holds because the creation lock is kept until after create_sem.
    if (!named || !liveFileMapping(record->keyPath)) {
        record->mapped = sizeAndMapFile(fileRecord->fd, record->size, writable);
        // The path is stored only once the mapping has succeeded, so a failure does not announce a
        // file that was never mapped.
        if (record->mapped != nullptr && named && !writeBackedPath(record->keyPath, fileRecord->path)) {
            munmap(record->mapped, record->size);
            record->mapped = nullptr;
        }
        // The record gets its own descriptor, so closing the caller's file handle leaves it valid.
        if (record->mapped != nullptr)
            ownFd = fcntl(fileRecord->fd, F_DUPFD_CLOEXEC, 0);
    } else {
        // The name is already in use, so the file recorded in the key file is mapped and the one
        // passed in is not used.
        char backed[kPathSize * 16];
        const int fd = readBackedPath(record->keyPath, backed, sizeof backed)
            ? open(backed, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC)
            : -1;
        if (fd >= 0) {
            record->mapped = sizeAndMapFile(fd, record->size, writable);
            close(fd);
        }
        existed = true;
    }
    record->unnamed = named ? 0 : 1;
    bool ok = record->mapped != nullptr;
    int created = 0;
    // The key file already holds the path at this point; checkfile leaves an existing file's
    // contents alone.
    if (ok && named)
        ok = create_sem(record->keyPath, 0xFF04, 1, 1, &record->secondId, &created);
    releaseCreationLock(ZET_LOCK_FILE_MAPPING);
    if (!ok) {
        if (record->mapped != nullptr)
            munmap(record->mapped, record->size);
        if (ownFd >= 0)
            close(ownFd);
        std::free(record);
        return nullptr;
    }
    if (ownFd >= 0) {
        record->file = static_cast<ZET_FILE_RECORD*>(std::calloc(1, sizeof(ZET_FILE_RECORD)));
        if (record->file != nullptr)
            record->file->fd = ownFd;
        else
            close(ownFd);
    }
    SetLastError(existed ? ZET_ERROR_ALREADY_EXISTS : 0);
    return record;
}

HANDLE _OpenFileMapping(DWORD access, BOOL, const char* name)
{
    if (name == nullptr) {
        SetLastError(ZET_ERROR_BAD_ARGUMENTS);
        return nullptr;
    }
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_FILE_MAPPING);
    if (record == nullptr)
        return nullptr;
    if (!copyName(record, name) || !runFolderPath(record->keyPath, "MM_", name, ".key")
        || !takeCreationLock(ZET_LOCK_FILE_MAPPING)) {
        std::free(record);
        return nullptr;
    }
    // No key file means the name is not a file mapping, so it is looked up as a memory mapping.
    // This lock is released first, and the other function takes its own.
    if (!fileExists(record->keyPath)) {
        releaseCreationLock(ZET_LOCK_FILE_MAPPING);
        std::free(record);
        return _OpenFileMappingSHM(name);
    }
    const bool writable = access != kReadAccess;
    char backed[kPathSize * 16];
    const int fd = readBackedPath(record->keyPath, backed, sizeof backed)
        ? open(backed, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC)
        : -1;
    if (fd >= 0) {
        const long size = _GetFileSizeByFD(fd);
        if (size > 0) {
            record->size = static_cast<uint32_t>(size);
            record->mapped = mapFile(fd, record->size, writable);
        }
        close(fd);
    }
    bool ok = record->mapped != nullptr && open_sem(record->keyPath, 4, &record->secondId);
    releaseCreationLock(ZET_LOCK_FILE_MAPPING);
    if (!ok) {
        if (record->mapped != nullptr)
            munmap(record->mapped, record->size);
        std::free(record);
        return nullptr;
    }
    return record;
}

// File mappings give the same base address on each call; the offset and length arguments are not
// used.
void* _MapViewOfFile(HANDLE mapping, DWORD, DWORD, DWORD, size_t)
{
    auto* record = static_cast<ZET_HANDLE_RECORD*>(mapping);
    if (record == nullptr)
        return nullptr;
    if (record->kind == ZET_KIND_SHM_MAPPING)
        return _MapViewOfFileSHM(record);
    if (record->kind != ZET_KIND_FILE_MAPPING || !takeCreationLock(ZET_LOCK_FILE_MAPPING))
        return nullptr;
    void* address = record->mapped;
    releaseCreationLock(ZET_LOCK_FILE_MAPPING);
    return address;
}

// Nothing is unmapped here because the address belongs to the mapping record. _CloseHandle does
// the munmap or the detach.
BOOL _UnmapViewOfFile(const void*)
{
    return 1;
}

BOOL _FlushViewOfFile(const void* address, size_t length)
{
    if (address == nullptr)
        return 0;
    // msync needs a page-aligned start, so the address is rounded down and the length grows by the
    // same amount. With 4096-byte pages, 0x12345678 and length 100 become 0x12345000 and 1756.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const size_t span = length + (reinterpret_cast<uintptr_t>(address) - start);
    if (!takeCreationLock(ZET_LOCK_FILE_MAPPING))
        return 0;
    const int rc = msync(reinterpret_cast<void*>(start), span, MS_SYNC | MS_INVALIDATE);
    releaseCreationLock(ZET_LOCK_FILE_MAPPING);
    return rc == 0 ? 1 : 0;
}

// An event is a set whose member 0 is 1 when signalled, plus a four-byte segment holding the reset
// mode. kernelId is the set and secondId the segment.
HANDLE _CreateEvent(void*, BOOL manualReset, BOOL initialState, const char* name)
{
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_EVENT);
    if (record == nullptr)
        return nullptr;
    record->manualReset = manualReset ? 1 : 0;
    if (!takeCreationLock(ZET_LOCK_EVENT)) {
        std::free(record);
        return nullptr;
    }
    int segmentCreated = 0;
    int setCreated = 0;
    // Whether the segment had to be created decides later if the event is reported as new.
    bool ok = keyPathFor(record, "E_", name, 1)
        && create_shm(record->keyPath, 1, 4, &record->secondId, &segmentCreated, -1);
    if (ok) {
        // The creator publishes the reset mode; an opener learns it from the segment.
        auto* word = static_cast<uint32_t*>(shm_attach(record->secondId));
        ok = word != nullptr;
        if (ok) {
            if (segmentCreated)
                *word = record->manualReset;
            else
                record->manualReset = *word;
            shm_detach(word);
        }
    }
    ok = ok && create_sem(record->keyPath, 0xFF01, initialState ? 1 : 0, 1, &record->kernelId, &setCreated);
    if (!ok && segmentCreated)
        shmctl(record->secondId, IPC_RMID, nullptr);
    releaseCreationLock(ZET_LOCK_EVENT);
    if (!ok) {
        freeRecord(record);
        return nullptr;
    }
    SetLastError(segmentCreated ? 0 : ZET_ERROR_ALREADY_EXISTS);
    return record;
}

HANDLE _OpenEvent(DWORD, BOOL, const char* name)
{
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_EVENT);
    if (record == nullptr || name == nullptr) {
        std::free(record);
        return nullptr;
    }
    if (!takeCreationLock(ZET_LOCK_EVENT)) {
        std::free(record);
        return nullptr;
    }
    bool ok = copyName(record, name) && runFolderPath(record->keyPath, "E_", name, ".key")
        && open_sem(record->keyPath, 1, &record->kernelId);
    // The set was joined first, so a failure here has to give its reference back through
    // dropReference.
    ok = ok && open_shm(record->keyPath, 1, &record->secondId, nullptr, -1);
    if (ok) {
        auto* word = static_cast<uint32_t*>(shm_attach(record->secondId));
        if (word != nullptr) {
            record->manualReset = *word;
            shm_detach(word);
        }
    } else {
        dropReference(&record->kernelId, nullptr);
    }
    releaseCreationLock(ZET_LOCK_EVENT);
    if (!ok) {
        std::free(record);
        return nullptr;
    }
    return record;
}

BOOL _SetEvent(HANDLE handle)
{
    auto* record = static_cast<ZET_HANDLE_RECORD*>(handle);
    // Assigns 1 instead of adding, so setting an event twice still releases only one waiter of an
    // auto-reset event.
    return record != nullptr && setValue(record->kernelId, 0, 1) == 0 ? 1 : 0;
}

BOOL _ResetEvent(HANDLE handle)
{
    auto* record = static_cast<ZET_HANDLE_RECORD*>(handle);
    return record != nullptr && setValue(record->kernelId, 0, 0) == 0 ? 1 : 0;
}

// A mutex is a set whose member 0 is 1 while free, plus a segment with the owner's thread id.
HANDLE _CreateMutex(void*, BOOL, const char* name)
{
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_MUTEX);
    if (record == nullptr)
        return nullptr;
    if (!takeCreationLock(ZET_LOCK_MUTEX)) {
        std::free(record);
        return nullptr;
    }
    int segmentCreated = 0;
    int setCreated = 0;
    bool ok = keyPathFor(record, "T_", name, 2)
        && create_shm(record->keyPath, 2, 4, &record->secondId, &segmentCreated, -1);
    if (ok) {
        // Stays attached for the life of the handle. The attachment also keeps checkshmemory from
        // treating the segment as stale.
        record->ownerWord = static_cast<uint32_t*>(shm_attach(record->secondId));
        ok = record->ownerWord != nullptr;
    }
    ok = ok && create_sem(record->keyPath, 0xFF02, 1, 1, &record->kernelId, &setCreated);
    if (!ok) {
        // Detach before removal, so that the segment can really go away.
        if (record->ownerWord != nullptr)
            shm_detach(const_cast<uint32_t*>(record->ownerWord));
        if (segmentCreated)
            shmctl(record->secondId, IPC_RMID, nullptr);
    }
    releaseCreationLock(ZET_LOCK_MUTEX);
    if (!ok) {
        freeRecord(record);
        return nullptr;
    }
    SetLastError(segmentCreated ? 0 : ZET_ERROR_ALREADY_EXISTS);
    return record;
}

HANDLE _OpenMutex(DWORD, BOOL, const char* name)
{
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_MUTEX);
    if (record == nullptr || name == nullptr) {
        std::free(record);
        return nullptr;
    }
    if (!takeCreationLock(ZET_LOCK_MUTEX)) {
        std::free(record);
        return nullptr;
    }
    bool ok = copyName(record, name) && runFolderPath(record->keyPath, "T_", name, ".key")
        && open_sem(record->keyPath, 2, &record->kernelId);
    ok = ok && open_shm(record->keyPath, 2, &record->secondId, nullptr, -1);
    if (ok) {
        record->ownerWord = static_cast<uint32_t*>(shm_attach(record->secondId));
        ok = record->ownerWord != nullptr;
    }
    if (!ok)
        dropReference(&record->kernelId, nullptr);
    releaseCreationLock(ZET_LOCK_MUTEX);
    if (!ok) {
        std::free(record);
        return nullptr;
    }
    return record;
}

BOOL _ReleaseMutex(HANDLE handle)
{
    auto* record = static_cast<ZET_HANDLE_RECORD*>(handle);
    // Assigning 1 keeps the count from rising above 1 on repeated releases.
    return record != nullptr && setValue(record->kernelId, 0, 1) == 0 ? 1 : 0;
}

HANDLE _CreateSemaphore(void*, LONG initialCount, LONG maximumCount, const char* name)
{
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_SEMAPHORE);
    if (record == nullptr)
        return nullptr;
    if (!takeCreationLock(ZET_LOCK_SEMAPHORE)) {
        std::free(record);
        return nullptr;
    }
    int created = 0;
    // Both counts are brought into the range a semaphore member can hold: 100000 becomes 32767 and
    // -5 becomes 0.
    const bool ok = keyPathFor(record, "S_", name, 3)
        && create_sem(record->keyPath, 0xFF03, std::clamp<LONG>(initialCount, 0, kSemaphoreLimit),
            std::clamp<LONG>(maximumCount, 0, kSemaphoreLimit), &record->kernelId, &created);
    releaseCreationLock(ZET_LOCK_SEMAPHORE);
    if (!ok) {
        freeRecord(record);
        return nullptr;
    }
    SetLastError(created ? 0 : ZET_ERROR_ALREADY_EXISTS);
    return record;
}

HANDLE _OpenSemaphore(DWORD, BOOL, const char* name)
{
    ZET_HANDLE_RECORD* record = newHandleRecord(ZET_KIND_SEMAPHORE);
    if (record == nullptr || name == nullptr) {
        std::free(record);
        return nullptr;
    }
    if (!takeCreationLock(ZET_LOCK_SEMAPHORE)) {
        std::free(record);
        return nullptr;
    }
    const bool ok = copyName(record, name) && runFolderPath(record->keyPath, "S_", name, ".key")
        && open_sem(record->keyPath, 3, &record->kernelId);
    releaseCreationLock(ZET_LOCK_SEMAPHORE);
    if (!ok) {
        std::free(record);
        return nullptr;
    }
    return record;
}

BOOL _ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount)
{
    auto* record = static_cast<ZET_HANDLE_RECORD*>(handle);
    // The lock makes the check against the maximum and the release one step for all releasers.
    // Waiters do not take it, but they can only lower the count.
    if (record == nullptr || !takeCreationLock(ZET_LOCK_SEMAPHORE))
        return 0;
    const int value = getValue(record->kernelId, 0);
    const int maximum = getValue(record->kernelId, 2);
    BOOL ok = 0;
    if (value >= 0 && maximum >= 0) {
        if (previousCount != nullptr)
            *previousCount = value;
        // With value 3 and maximum 5, releasing 2 succeeds and releasing 3 is refused with nothing
        // changed. The sum is 64-bit so that a huge count cannot wrap. A count of 0 must not reach
        // sem_release, where it would wait for zero.
        if (releaseCount >= 0 && static_cast<int64_t>(value) + releaseCount <= maximum)
            ok = releaseCount == 0 || sem_release(record->kernelId, releaseCount) == 0;
    }
    releaseCreationLock(ZET_LOCK_SEMAPHORE);
    return ok;
}

// Waits on one handle. Threads go to their own function; events, mutexes and semaphores share the
// count in member 0, and other kinds fail. The range test depends on those three kinds being
// numbered next to each other.
DWORD _WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto* record = static_cast<ZET_HANDLE_RECORD*>(handle);
    if (record == nullptr)
        return ZET_WAIT_FAILED;
    if (record->kind == ZET_KIND_THREAD)
        return _Wait4ThisThread(handle, milliseconds);
    if (record->kind < ZET_KIND_EVENT || record->kind > ZET_KIND_SEMAPHORE)
        return ZET_WAIT_FAILED;
    int rc;
    if (milliseconds == ZET_INFINITE) {
        rc = tryTake(record->kernelId);
        // A thread that already holds the mutex would block on itself forever in Mysem_wait, so
        // ownership is checked first. Errors other than EAGAIN go straight to the failure result.
        if (rc != 0 && errno == EAGAIN)
            rc = ownedByCaller(record) ? 0 : Mysem_wait(record->kernelId);
    } else {
        rc = record->kind == ZET_KIND_MUTEX ? mtx_tmwait(record, milliseconds) : sem_tmwait(record, milliseconds);
    }
    if (rc == 0) {
        afterWait(record);
        return ZET_WAIT_OBJECT_0;
    }
    return rc == 2 ? ZET_WAIT_TIMEOUT : ZET_WAIT_FAILED;
}

DWORD _WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return waitForMany(count, handles, waitAll, milliseconds, _WaitForSingleObject, 50, 300);
}

// Gives back what the record holds and frees it. When 0 is returned for a failed lock or removal,
// the record is not freed.
BOOL _CloseHandle(HANDLE handle)
{
    auto* record = static_cast<ZET_HANDLE_RECORD*>(handle);
    if (record == nullptr)
        return 0;
    int ok = 1;
    switch (record->kind) {
    case ZET_KIND_SHM_MAPPING:
    case ZET_KIND_EVENT:
    case ZET_KIND_MUTEX:
    case ZET_KIND_SEMAPHORE: {
        const int slot = slotOfKind(record->kind);
        // Held across the decrement and the removal, so no process can join the set between the
        // two.
        if (!takeCreationLock(slot))
            return 0;
        if (record->kind == ZET_KIND_SHM_MAPPING) {
            if (record->view != nullptr)
                shm_detach(record->view);
            ok = destroy_shm(record->keyPath, &record->kernelId, &record->secondId);
        } else {
            if (record->ownerWord != nullptr)
                shm_detach(const_cast<uint32_t*>(record->ownerWord));
            // The segment of an event or mutex goes with the last reference to its set; a
            // semaphore has none.
            ok = destroy_sem(
                record->keyPath, &record->kernelId, record->kind == ZET_KIND_SEMAPHORE ? nullptr : &record->secondId);
        }
        releaseCreationLock(slot);
        break;
    }
    case ZET_KIND_THREAD:
        // Thread records are left entirely to closeThreadHandle, so they must not reach freeRecord
        // below.
        return closeThreadHandle(record);
    case ZET_KIND_FILE:
        if (record->file != nullptr) {
            if (record->file->stream != nullptr)
                fclose(record->file->stream);
            std::free(record->file->path);
            std::free(record->file);
        }
        break;
    case ZET_KIND_FILE_MAPPING:
        if (!takeCreationLock(ZET_LOCK_FILE_MAPPING))
            return 0;
        if (record->mapped != nullptr && munmap(record->mapped, record->size) != 0)
            ok = 0;
        // Unnamed file mappings have no set or key file to give back.
        if (ok && !record->unnamed && record->secondId >= 0) {
            del_sem_reference(record->secondId);
            if (isSemRefs(record->secondId) <= 0) {
                semctl(record->secondId, 0, IPC_RMID);
                // The last user deletes the key file too; otherwise _OpenFileMapping would find it
                // and not try the name as a memory mapping.
                unlink(record->keyPath);
            }
        }
        releaseCreationLock(ZET_LOCK_FILE_MAPPING);
        if (ok && record->file != nullptr) {
            close(record->file->fd);
            std::free(record->file);
        }
        break;
    default:
        return 0;
    }
    if (!ok)
        return 0;
    freeRecord(record);
    return 1;
}

} // extern "C"
