/*
 * libZetalloc: the engine's base library. Memory, Windows-style handles and
 * waits on POSIX, process-shared objects in the engine run folder, System V
 * mappings, reader/writer sync elements and the ordered containers.
 *
 * Everything here is exported with C linkage; engine code written against the
 * Windows interface calls these names directly.
 */
#ifndef ZETALLOC_H
#define ZETALLOC_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/time.h>
#include <sys/types.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Default visibility keeps these names in the library's dynamic symbol table even when it is built
   with -fvisibility=hidden. A declaration without this mark would then link inside the library but
   not from engine code. */
#define ZET_EXPORT __attribute__((visibility("default")))

/* As a void pointer, HANDLE gives no type checking: an event passed where a mutex or a file is
   expected compiles cleanly. The kind word at its start is the only thing that tells them apart at
   run time. */
typedef void* HANDLE;
/* Fixed 32-bit types keep the Windows widths. On 64-bit Linux an unsigned long has 64 bits, so
   using it here would change structure layouts and the wrap-around of counts. */
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef uint32_t ZETRESULT;

#define ZET_WAIT_OBJECT_0 0u
#define ZET_WAIT_TIMEOUT 258u
#define ZET_WAIT_FAILED 0xFFFFFFFFu
/* Same bits as ZET_WAIT_FAILED, but this one is a timeout argument and that one a wait result. The
   longest finite timeout is therefore 0xFFFFFFFE milliseconds, about 49.7 days. */
#define ZET_INFINITE 0xFFFFFFFFu
/* Follows the Windows convention for the exit code of a running thread. There, a thread that
   itself ends with 259 cannot be told from a running one by this value alone. */
#define ZET_STILL_ACTIVE 259u

#define ZET_ERROR_FILE_NOT_FOUND 2u
#define ZET_ERROR_FILE_EXISTS 80u
#define ZET_ERROR_BAD_ARGUMENTS 160u
#define ZET_ERROR_ALREADY_EXISTS 183u

/* Handle kinds: the first 32-bit word of every handle. */
enum {
    /* Zero is a real kind, so a record that has only been cleared already reads as a System V
       mapping. Set the kind before the handle is given to code that branches on it. */
    ZET_KIND_SHM_MAPPING = 0,
    ZET_KIND_EVENT = 1,
    ZET_KIND_MUTEX = 2,
    ZET_KIND_SEMAPHORE = 3,
    ZET_KIND_THREAD = 4,
    ZET_KIND_FILE = 5,
    ZET_KIND_FILE_MAPPING = 6
};

/* ---- Memory, debug hooks, platform queries, start-up ---------------------- */

ZET_EXPORT void* Pmalloc(size_t size);
/* Takes a third argument, tag, that calloc, PcallocX and Pcalloc_debug do not have, so these calls
   cannot be swapped by renaming alone. */
ZET_EXPORT void* Pcalloc(size_t count, size_t size, uint32_t tag);
ZET_EXPORT void* Prealloc(void* block, size_t size);
ZET_EXPORT void Pfree(void* block);
/* Takes the address of the pointer, not the block. A char** does not convert to void** implicitly
   in C, so typed pointers need a cast here, unlike with Pfree. */
ZET_EXPORT void PSafeFree(void** block);
ZET_EXPORT char* Pstrdup(const char* text);
ZET_EXPORT wchar_t* Pwcsdup(const wchar_t* text);
ZET_EXPORT void* PmallocX(size_t length);
ZET_EXPORT void* PcallocX(size_t count, size_t size);
ZET_EXPORT void PfreeX(void* block);
ZET_EXPORT uint32_t GetAllocVersion(void);

ZET_EXPORT void* Pmalloc_debug(size_t size);
ZET_EXPORT void* Pcalloc_debug(size_t count, size_t size);
ZET_EXPORT void* Prealloc_debug(void* block, size_t size);
ZET_EXPORT void Pfree_debug(void* block);
ZET_EXPORT char* Pstrdup_debug(const char* text);
ZET_EXPORT wchar_t* Pwcsdup_debug(const wchar_t* text);

ZET_EXPORT void zetDebugBreak(void);
ZET_EXPORT void zetAssert(void);
ZET_EXPORT void PDebugLoadImageSymbols(void);

/* Prints the failed condition, its function and source unit, then stops. */
ZET_EXPORT void zetAssertFailed(const char* expression, const char* function, const char* unit);
/* The condition is evaluated once and does not depend on NDEBUG, so side effects in it stay in
   release builds. With n equal to 0, ZET_ASSERT(n > 0, "list") passes "n > 0", the enclosing
   function's name and "list". The whole is a void expression, usable wherever an expression
   statement is. */
#define ZET_ASSERT(expr, unit) ((expr) ? (void)0 : zetAssertFailed(#expr, __func__, unit))

ZET_EXPORT uint32_t GetOSType(void);
ZET_EXPORT uint32_t GetOSVersion(void);
ZET_EXPORT const char* GetOSVersionString(void);
ZET_EXPORT void* GetNULLSecurityAttr(void);

ZET_EXPORT void UNIX_init(void);
ZET_EXPORT void UNIX_fini(void);
ZET_EXPORT void PSHOneTimeInit(void);
ZET_EXPORT void PSHOneTimeRelease(void);

/* ---- Named synchronisation objects in the run folder ---------------------- */

/* The shared object file; the offsets are fixed for the i386 build. */
typedef struct ZET_IPC_OBJECT {
    /* At offset 0, as in ZET_HANDLE_RECORD, so the kind can be read through a HANDLE before it is
       known which of the two structures lies behind it. Keep it first in both. */
    uint32_t kind;
    /* This mutex lies in a file shared between processes. POSIX leaves its use from a second
       process undefined unless it was initialised with the process-shared attribute, and the same
       holds for the condition variable below. */
    pthread_mutex_t mutex;
    /* Condition variables may wake without a signal, so a waiter has to hold the mutex and test
       the object's state again after each wake-up. */
    pthread_cond_t cond;
    int32_t state;
    int32_t maximum;
    int32_t references;
    int32_t creator;
    uint32_t unnamed;
    uint32_t manualReset;
    uint32_t reserved;
    /* Stored inline because a pointer would mean nothing in another process that maps the object.
       A terminated path here has at most 255 characters. */
    char path[256];
} ZET_IPC_OBJECT;

/* On i386 with glibc this is 4 for kind, 24 for the mutex, 48 for the condition variable, 7 words
   of 4 bytes and 256 for the path: 4 + 24 + 48 + 28 + 256 = 360. A field added or resized changes
   the file layout that other processes map. */
#define ZET_IPC_OBJECT_SIZE 360u

enum {
    /* These numbers are not the ZET_KIND values. Mutex is 0 here but 2 there, and file mapping is
       4 here but 6 there, while event and semaphore happen to agree. Convert between the two sets
       by name, not by cast. */
    ZET_LOCK_MUTEX = 0,
    ZET_LOCK_EVENT = 1,
    ZET_LOCK_SHM = 2,
    ZET_LOCK_SEMAPHORE = 3,
    ZET_LOCK_FILE_MAPPING = 4,
    /* One past the last value, so an array of this length has the indices 0 to 4. A new lock goes
       above this line and raises the count with it. */
    ZET_LOCK_COUNT = 5
};

/* The engine run folder compiled into this build, without a trailing '/'. */
ZET_EXPORT const char* zetRunFolder(void);
/* 0 when path is (or has been made) a private folder of the effective user, else 0xC0000024. */
ZET_EXPORT ZETRESULT checkRunFolder(const char* path);
/* The creation lock of a slot (NULL while the slot is empty). */
ZET_EXPORT HANDLE zetCreationLock(int slot);

/* The event, mutex, semaphore, wait and close calls come in three families with matching
   parameters: the _MAC suffix, the bare underscore and the P prefix. Since all of them use HANDLE,
   the compiler accepts a handle of one family in a call of another. */
ZET_EXPORT HANDLE _CreateEvent_MAC(void* security, BOOL manualReset, BOOL initialState, const char* name);
ZET_EXPORT HANDLE _OpenEvent_MAC(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT BOOL _SetEvent_MAC(HANDLE handle);
ZET_EXPORT BOOL _ResetEvent_MAC(HANDLE handle);
ZET_EXPORT HANDLE _CreateMutex_MAC(void* security, BOOL initialOwner, const char* name);
ZET_EXPORT HANDLE _OpenMutex_MAC(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT BOOL _ReleaseMutex_MAC(HANDLE handle);
ZET_EXPORT HANDLE _CreateSemaphore_MAC(void* security, LONG initialCount, LONG maximumCount, const char* name);
ZET_EXPORT HANDLE _OpenSemaphore_MAC(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT BOOL _ReleaseSemaphore_MAC(HANDLE handle, LONG releaseCount, LONG* previousCount);
ZET_EXPORT DWORD _WaitForSingleObject_MAC(HANDLE handle, DWORD milliseconds);
ZET_EXPORT DWORD _WaitForMultipleObjects_MAC(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
ZET_EXPORT BOOL _CloseHandle_MAC(HANDLE handle);
ZET_EXPORT ZETRESULT linuxipc_main(void);
ZET_EXPORT void linuxipc_free(void);

/* The maximum comes before the initial state, the reverse of _CreateSemaphore_MAC and create_sem.
   Both are 32-bit integers, so a swap compiles: a semaphore that starts at 0 with a limit of 5 is
   passed here as 5, 0. The int result is a status; the object comes back through out. */
ZET_EXPORT int createObject(const char* path, ZET_IPC_OBJECT** out, int recursive, int32_t maximum,
    int32_t initialState, uint32_t kind, uint32_t unnamed);
ZET_EXPORT int openObject(const char* path, ZET_IPC_OBJECT** out);
ZET_EXPORT int releaseObject(ZET_IPC_OBJECT* object, LONG count, LONG* previousCount);
ZET_EXPORT int destroyObject(ZET_IPC_OBJECT* object);
ZET_EXPORT int checkFileForObject(const char* path);
ZET_EXPORT int getFirstUnusedFileForObject(const char* pattern);
ZET_EXPORT int checkprocess(pid_t pid);
/* Takes a path, unlike flock, which takes an open descriptor. _funlock wants a descriptor, so the
   caller has to keep the int returned here until it unlocks. */
ZET_EXPORT int _flock(const char* path);
ZET_EXPORT void _funlock(int fd);

/* ---- System V objects and file mappings ----------------------------------- */

struct ZET_THREAD_MONITOR;
typedef struct ZET_FILE_RECORD {
    /* Where stream and fd refer to the same open file, buffered output has to be flushed before
       the descriptor is used, because stdio holds written data inside the process. */
    FILE* stream;
    int fd;
    char* path;
} ZET_FILE_RECORD;

typedef struct ZET_HANDLE_RECORD {
    /* Selects which of the fields below have a meaning. They are laid side by side and not in a
       union, so setting the fields for one kind does not overwrite those of another. */
    uint32_t kind;
    int32_t kernelId;
    /* Holds 99 characters and a terminator, far fewer than keyPath below, so a string that fits
       there need not fit here. */
    char name[100];
    uint32_t size;
    /* Upper half of a 64-bit size whose lower half is the field above: sizeHigh 1 with size 0x10
       means 4294967312 bytes. The create calls pass the halves in the opposite order, high before
       low. */
    uint32_t sizeHigh;
    uint32_t manualReset;
    /* volatile applies to the word pointed at, not to the pointer. It makes the compiler reread
       the word but gives neither atomic updates nor ordering between threads. */
    volatile uint32_t* ownerWord;
    int32_t secondId;
    /* The monitor type is incomplete at this point, so code that sees only this header can store
       and pass the pointer but not look inside. */
    struct ZET_THREAD_MONITOR* thread;
    ZET_FILE_RECORD* file;
    void* view;
    void* mapped;
    uint32_t unnamed;
    char keyPath[256];
    /* Threads: what a finished, joined or terminated thread left behind. */
    uint32_t threadEnded;
    /* Zero is an ordinary exit code and also what a cleared record holds, so read this together
       with threadEnded rather than as a sign that the thread has ended. */
    uint32_t exitCode;
} ZET_HANDLE_RECORD;

/* The high half of the size comes first. A 5 GiB mapping is sizeHigh 1 and size 0x40000000;
   swapping the two still compiles. */
ZET_EXPORT HANDLE _CreateFileMapping(
    HANDLE file, void* security, DWORD protection, DWORD sizeHigh, DWORD size, const char* name);
/* Has no high half, so a size given here stays below 4 GiB. */
ZET_EXPORT HANDLE _CreateFileMappingSHM(DWORD protection, DWORD size, const char* name);
ZET_EXPORT HANDLE _OpenFileMapping(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT HANDLE _OpenFileMappingSHM(const char* name);
/* The offset is split like the size, high half first: 0x100002000 is passed as offsetHigh 1 and
   offsetLow 0x2000. */
ZET_EXPORT void* _MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
/* Receives only the address, while munmap also needs a length. Keep the start address that the map
   call returned; a pointer into the middle of the view does not identify it in the same way. */
ZET_EXPORT BOOL _UnmapViewOfFile(const void* address);
ZET_EXPORT BOOL _FlushViewOfFile(const void* address, size_t length);
ZET_EXPORT void* _MapViewOfFileSHM(ZET_HANDLE_RECORD* record);
ZET_EXPORT BOOL _UnmapViewOfFileSHM(const void* address);

ZET_EXPORT HANDLE _CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
ZET_EXPORT HANDLE _OpenEvent(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT BOOL _SetEvent(HANDLE handle);
ZET_EXPORT BOOL _ResetEvent(HANDLE handle);
ZET_EXPORT HANDLE _CreateMutex(void* security, BOOL initialOwner, const char* name);
ZET_EXPORT HANDLE _OpenMutex(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT BOOL _ReleaseMutex(HANDLE handle);
ZET_EXPORT HANDLE _CreateSemaphore(void* security, LONG initialCount, LONG maximumCount, const char* name);
ZET_EXPORT HANDLE _OpenSemaphore(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT BOOL _ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount);
ZET_EXPORT DWORD _WaitForSingleObject(HANDLE handle, DWORD milliseconds);
ZET_EXPORT DWORD _WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
ZET_EXPORT BOOL _CloseHandle(HANDLE handle);

ZET_EXPORT int checkfile(const char* path);
ZET_EXPORT key_t my_ftok(const char* path, int project);
/* Takes a key, while isSemRefs and the reference calls below take an id. On Linux both are plain
   ints, so the compiler does not notice when one is passed for the other. */
ZET_EXPORT int checkshmemory(key_t key);
ZET_EXPORT int checksemaphore(key_t key);
ZET_EXPORT int isSemRefs(int semId);
ZET_EXPORT int add_sem_reference(int semId);
ZET_EXPORT int del_sem_reference(int semId);
/* The parameter is a semaphore id although the name speaks of shared memory, and del_shm_reference
   is alike. Passing the shared memory id would compile and address an unrelated object, or none. */
ZET_EXPORT int add_shm_reference(int semId);
ZET_EXPORT int del_shm_reference(int semId);
/* Success and identity travel separately: the return value is a status, the id goes to outId, and
   outCreated tells a new set from one that existed. Only a new set may be given its starting
   values, or counts in use elsewhere would be lost. */
ZET_EXPORT int create_sem(const char* keyFile, int project, int initial, int maximum, int* outId, int* outCreated);
ZET_EXPORT int open_sem(const char* keyFile, int project, int* outId);
ZET_EXPORT int destroy_sem(const char* keyFile, int* primaryId, int* secondaryId);
ZET_EXPORT int create_shm(const char* keyFile, int project, size_t size, int* outId, int* outCreated, int refSet);
ZET_EXPORT int open_shm(const char* keyFile, int project, int* outId, size_t* outSize, int refSet);
ZET_EXPORT int destroy_shm(const char* keyFile, int* primaryId, int* secondaryId);
ZET_EXPORT void* shm_attach(int shmId);
/* System V detaches by the exact address that shmat gave; shmdt refuses a pointer further into the
   segment. */
ZET_EXPORT int shm_detach(const void* address);
ZET_EXPORT int get_first_unused_sem(const char* pattern, int project);
/* The second argument is a count here but a semaphore's index within the set in sem_lock and
   sem_unlock. With the value 2, one means two units and the other the third semaphore. */
ZET_EXPORT int sem_release(int semId, int count);
ZET_EXPORT int Mysem_wait(int semId);
/* The semtimedop system call takes seconds and nanoseconds, with the nanoseconds below 1000000000.
   A timeout of 1500 milliseconds corresponds to 1 second and 500000000 nanoseconds. */
ZET_EXPORT int Mysemtimedop(int semId, DWORD milliseconds);
ZET_EXPORT int mtx_tmwait(ZET_HANDLE_RECORD* record, DWORD milliseconds);
ZET_EXPORT int sem_tmwait(ZET_HANDLE_RECORD* record, DWORD milliseconds);
ZET_EXPORT int sem_lock(int semId, int semNum);
/* The count is a snapshot. Another process can change it before the caller acts, so it cannot
   replace the lock operations. */
ZET_EXPORT int sem_getcount(int semId, int semNum);
ZET_EXPORT int sem_unlock(int semId, int semNum);
/* A long has 32 bits on i386, so the largest size this can report there is 2147483647 bytes. */
ZET_EXPORT long _GetFileSizeByFD(int fd);

/* ---- Windows-style interface ---------------------------------------------- */

typedef void* (*ZET_THREAD_ROUTINE)(void*);
/* A pointer to a mutex, not the mutex itself. Creating and deleting take the address of this
   pointer, while entering and leaving take its value, so the Windows form with & in all four calls
   does not carry over. A copied CRITICAL_SECTION refers to the same mutex. */
typedef pthread_mutex_t* CRITICAL_SECTION;

ZET_EXPORT HANDLE PCreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
ZET_EXPORT HANDLE POpenEvent(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT BOOL PSetEvent(HANDLE handle);
ZET_EXPORT BOOL PResetEvent(HANDLE handle);
ZET_EXPORT HANDLE PCreateMutex(void* security, BOOL initialOwner, const char* name);
ZET_EXPORT HANDLE POpenMutex(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT BOOL PReleaseMutex(HANDLE handle);
ZET_EXPORT BOOL SafeReleaseMutex(HANDLE handle);
ZET_EXPORT HANDLE PCreateSemaphore(void* security, LONG initialCount, LONG maximumCount, const char* name);
ZET_EXPORT HANDLE POpenSemaphore(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT BOOL PReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount);
ZET_EXPORT DWORD PWaitForSingleObject(HANDLE handle, DWORD milliseconds);
ZET_EXPORT DWORD PWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
ZET_EXPORT BOOL PCloseHandle(HANDLE handle);
ZET_EXPORT HANDLE PCreateFileMapping(
    HANDLE file, void* security, DWORD protection, DWORD sizeHigh, DWORD size, const char* name);
ZET_EXPORT HANDLE POpenFileMapping(DWORD access, BOOL inherit, const char* name);
ZET_EXPORT void* PMapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
ZET_EXPORT BOOL PUnmapViewOfFile(const void* address);
ZET_EXPORT BOOL PFlushViewOfFile(const void* address, size_t length);

ZET_EXPORT HANDLE PCreateFile(const char* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
    DWORD attributes, HANDLE templateFile);
/* In the Windows contract the return value is the low 32 bits and sizeHigh receives the rest, so a
   5 GiB file gives 0x40000000 with 1 in sizeHigh. Code that ignores the high half sees 1 GiB. */
ZET_EXPORT DWORD PGetFileSize(HANDLE file, DWORD* sizeHigh);
ZET_EXPORT BOOL PCopyFile(const char* source, const char* target, BOOL failIfExists);
ZET_EXPORT BOOL PMoveFile(const char* source, const char* target);
ZET_EXPORT BOOL PDeleteFile(const char* path);
ZET_EXPORT HANDLE _CreateFile(const char* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
    DWORD attributes, HANDLE templateFile);
/* Returns a stdio stream, not a HANDLE, so the result cannot go straight to the handle calls.
   Share mode, attributes and template have no parameter at this level. */
ZET_EXPORT FILE* DoCreateFile(const char* path, DWORD access, DWORD disposition);
ZET_EXPORT FILE* _fsopen(const char* path, const char* mode, DWORD shareMode);
ZET_EXPORT DWORD _GetFileSize(HANDLE file, DWORD* sizeHigh);
ZET_EXPORT BOOL _CopyFile(const char* source, const char* target, BOOL failIfExists);
ZET_EXPORT BOOL _MoveFile(const char* source, const char* target);
ZET_EXPORT BOOL _DeleteFile(const char* path);
/* Returns a ZETRESULT, unlike the BOOL of the file calls above, so its result must not be tested
   with their convention. */
ZET_EXPORT ZETRESULT Mkdir(const char* path);

ZET_EXPORT HANDLE PCreateThread(
    void* attributes, size_t stackSize, ZET_THREAD_ROUTINE routine, void* argument, DWORD flags, DWORD* threadId);
/* Ending a thread from outside can leave locks it holds unreleased and shared data half changed,
   so it suits only threads known to hold neither. */
ZET_EXPORT BOOL PTerminateThread(HANDLE thread, DWORD exitCode);
ZET_EXPORT BOOL PGetExitCodeThread(HANDLE thread, DWORD* exitCode);
ZET_EXPORT BOOL PSetThreadPriority(HANDLE thread, int priority);
ZET_EXPORT HANDLE _CreateThread(
    void* attributes, size_t stackSize, ZET_THREAD_ROUTINE routine, void* argument, DWORD flags, DWORD* threadId);
ZET_EXPORT BOOL _TerminateThread(HANDLE thread, DWORD exitCode);
ZET_EXPORT BOOL _GetExitCodeThread(HANDLE thread, DWORD* exitCode);
ZET_EXPORT BOOL _SetThreadPriority(HANDLE thread, int priority);
ZET_EXPORT DWORD _Wait4ThisThread(HANDLE thread, DWORD milliseconds);
ZET_EXPORT int timed_thread_join(ZET_HANDLE_RECORD* record, DWORD milliseconds);
/* Has the shape of ZET_THREAD_ROUTINE, but its argument is the thread monitor and not the argument
   the user passed to the create call. */
ZET_EXPORT void* timed_thread_start_routine(void* monitor);

ZET_EXPORT DWORD PGetCurrentThreadId(void);
ZET_EXPORT DWORD PGetCurrentProcessId(void);
ZET_EXPORT DWORD _GetCurrentThreadId(void);
ZET_EXPORT DWORD _GetCurrentProcessId(void);

ZET_EXPORT void PInitializeCriticalSection(CRITICAL_SECTION* section);
ZET_EXPORT void PEnterCriticalSection(CRITICAL_SECTION section);
ZET_EXPORT void PLeaveCriticalSection(CRITICAL_SECTION section);
ZET_EXPORT void PDeleteCriticalSection(CRITICAL_SECTION* section);
ZET_EXPORT void OS_InitCS(void);
ZET_EXPORT void OS_FreeCS(void);

ZET_EXPORT LONG PInterlockedIncrement(volatile LONG* target);
ZET_EXPORT LONG PInterlockedDecrement(volatile LONG* target);
ZET_EXPORT LONG PInterlockedExchange(volatile LONG* target, LONG value);
/* The new value comes before the expected one, the reverse of the C11 atomic functions. To turn 5
   into 6, pass 6 and then 5; with the order swapped, a target of 5 is left as it is. */
ZET_EXPORT LONG PInterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);

ZET_EXPORT void PSleep(DWORD milliseconds);
/* The argument is in milliseconds, as for PSleep, whatever the leading n suggests. */
ZET_EXPORT void _nsleep(DWORD milliseconds);
ZET_EXPORT struct timeval now(void);
/* Takes a start time obtained earlier from now, which returns the timeval by value, so the caller
   has no buffer to release. */
ZET_EXPORT uint64_t timeElapsed(struct timeval since);
ZET_EXPORT char* GetRealObjectName(const char* name, int scope);

/* ---- Reader/writer sync elements ------------------------------------------ */

typedef struct LLEL_STATE {
    /* A pointer to the mutex that guards the fields below. Copying an LLEL_STATE would give two
       sets of counts behind one mutex, so pass the structure by address. */
    CRITICAL_SECTION section;
    HANDLE readers;
    HANDLE writers;
    DWORD owner;
    DWORD waitingReaders;
    DWORD waitingWriters;
    LONG state;
} LLEL_STATE;

typedef struct RB_MUTEX {
    pthread_mutexattr_t attr;
    /* An initialised pthread mutex must stay at its address; POSIX does not define the behaviour
       of a copy. Move or duplicate an RB_MUTEX only before RBCreateMutex or after RBDestroyMutex. */
    pthread_mutex_t mutex;
} RB_MUTEX;

typedef struct RB_COND {
    pthread_condattr_t attr;
    pthread_cond_t cond;
} RB_COND;

typedef struct NEWL_STATE {
    int32_t readers;
    uint32_t writer;
    RB_MUTEX stateMutex;
    RB_MUTEX writerGate;
    /* Threads that wait on one condition variable at the same time have to use the same mutex, so
       keep to one mutex for the waits on this member. */
    RB_COND noReaders;
    RB_COND noWriter;
    char* name;
} NEWL_STATE;

typedef struct SYNC_ELEMENT {
    /* Decides which union member is valid and has to be read before either is touched. The local
       state lies inside the element, while the named one is reached through a pointer and has
       storage of its own. */
    uint32_t implementation; /* 0 local, 1 named */
    union {
        LLEL_STATE local;
        NEWL_STATE* named;
    } u;
} SYNC_ELEMENT, *PSYNC_ELEMENT;

/* The variable arguments are not checked by the compiler, and a float among them arrives as a
   double. NEWL_CreateSyncElement takes a finished name instead. */
ZET_EXPORT BOOL PCreateSyncElement(PSYNC_ELEMENT* element, const char* name, ...);
ZET_EXPORT BOOL PDestroySyncElement(PSYNC_ELEMENT* element);
ZET_EXPORT BOOL PAdquireSyncLite(PSYNC_ELEMENT element);
ZET_EXPORT BOOL PAdquireSyncExclusive(PSYNC_ELEMENT element);
ZET_EXPORT BOOL PReleaseSyncLite(PSYNC_ELEMENT element);
ZET_EXPORT BOOL PReleaseSyncExclusive(PSYNC_ELEMENT element);
ZET_EXPORT BOOL PSyncExclusiveToShared(PSYNC_ELEMENT element);
/* An upgrade to exclusive cannot complete while another thread still holds a share. Two holders
   that upgrade at once, each keeping its share, would wait for each other, so test the result
   before writing. */
ZET_EXPORT BOOL PSyncSharedToExclusive(PSYNC_ELEMENT element);

/* Creation and destruction work on the whole element through the address of the caller's pointer;
   the other LLEL calls take only the state in its union. The NEWL group is split the same way. */
ZET_EXPORT BOOL LLEL_CreateSyncElement(PSYNC_ELEMENT* element);
ZET_EXPORT BOOL LLEL_InitializeSyncElement(LLEL_STATE* state);
ZET_EXPORT BOOL LLEL_DestroySyncElement(PSYNC_ELEMENT* element);
ZET_EXPORT void LLEL_FinalizeSyncElement(LLEL_STATE* state);
ZET_EXPORT BOOL LLEL_AdquireSyncLite(LLEL_STATE* state);
ZET_EXPORT BOOL LLEL_ReleaseSyncLite(LLEL_STATE* state);
ZET_EXPORT BOOL LLEL_AdquireSyncExclusive(LLEL_STATE* state);
ZET_EXPORT BOOL LLEL_ReleaseSyncExclusive(LLEL_STATE* state);
ZET_EXPORT BOOL LLEL_ReleaseSync(LLEL_STATE* state);
ZET_EXPORT BOOL LLEL_SyncExclusiveToShared(LLEL_STATE* state);
ZET_EXPORT BOOL LLEL_SyncSharedToExclusive(LLEL_STATE* state);
ZET_EXPORT BOOL LLEL_WaitForSingleObject(LLEL_STATE* state, HANDLE semaphore);

ZET_EXPORT BOOL NEWL_CreateSyncElement(PSYNC_ELEMENT* element, const char* name);
ZET_EXPORT BOOL NEWL_InitializeSyncElement(NEWL_STATE* state, const char* name);
ZET_EXPORT BOOL NEWL_DestroySyncElement(PSYNC_ELEMENT* element);
ZET_EXPORT void NEWL_FinalizeSyncElement(NEWL_STATE* state);
ZET_EXPORT void DestroySyncElementInternal(NEWL_STATE* state);
ZET_EXPORT BOOL NEWL_AdquireSyncLite(NEWL_STATE* state);
ZET_EXPORT BOOL NEWL_ReleaseSyncLite(NEWL_STATE* state);
ZET_EXPORT BOOL NEWL_AdquireSyncExclusive(NEWL_STATE* state);
ZET_EXPORT BOOL NEWL_ReleaseSyncExclusive(NEWL_STATE* state);
ZET_EXPORT BOOL NEWL_SyncExclusiveToShared(NEWL_STATE* state);
ZET_EXPORT BOOL NEWL_SyncSharedToExclusive(NEWL_STATE* state);

/* The RB calls return a ZETRESULT, while the sync elements built around these types report a BOOL,
   so the two results cannot be passed through unchanged. */
ZET_EXPORT ZETRESULT RBCreateMutex(RB_MUTEX* mutex);
ZET_EXPORT ZETRESULT RBDestroyMutex(RB_MUTEX* mutex);
ZET_EXPORT ZETRESULT RBAcquireMutex(RB_MUTEX* mutex);
ZET_EXPORT ZETRESULT RBReleaseMutex(RB_MUTEX* mutex);
ZET_EXPORT ZETRESULT RBCreateCond(RB_COND* cond);
ZET_EXPORT ZETRESULT RBDestroyCond(RB_COND* cond);

/* ---- Lists, binary trees, AVL tree, dictionary ---------------------------- */

typedef struct LIST_ENTRY {
    /* The links are embedded in the listed structure, so a list holds no copies, and an entry can
       be on only one list at a time per LIST_ENTRY it contains. */
    struct LIST_ENTRY* next;
    struct LIST_ENTRY* prev;
} LIST_ENTRY, *PLIST_ENTRY;

ZET_EXPORT PLIST_ENTRY PInitializeDoubleLinkedList(PLIST_ENTRY head);
ZET_EXPORT BOOL PIsListEmpty(const LIST_ENTRY* head);
ZET_EXPORT void PInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry);
ZET_EXPORT void PInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry);
/* Gets no list head, so the entry's own links must lead to both neighbours. Calling it on an entry
   that was never inserted, or twice in a row, would write through stale links. */
ZET_EXPORT void PRemoveEntryList(PLIST_ENTRY entry);
ZET_EXPORT PLIST_ENTRY PRemoveHeadList(PLIST_ENTRY head);
ZET_EXPORT PLIST_ENTRY PRemoveTailList(PLIST_ENTRY head);

typedef struct BINARY_TREE {
    struct BINARY_TREE* parent;
    struct BINARY_TREE* left;
    struct BINARY_TREE* right;
} BINARY_TREE, *PBINARY_TREE;

/* Not the same codes as the AVL search results: right is 2 in both, but left is 1 here and 3
   there. Translate PAVL_INSERT_LEFT before passing a side to PInsertBinaryTree. */
#define PBT_LEFT 1
#define PBT_RIGHT 2

ZET_EXPORT PBINARY_TREE PInitializeBinaryTree(PBINARY_TREE node);
ZET_EXPORT BOOL PIsLeafBinaryTree(const BINARY_TREE* node);
ZET_EXPORT BOOL PIsRootBinaryTree(const BINARY_TREE* node);
ZET_EXPORT BOOL PIsLeftChildBinaryTree(const BINARY_TREE* node);
ZET_EXPORT BOOL PIsRightChildBinaryTree(const BINARY_TREE* node);
ZET_EXPORT PBINARY_TREE PGetParentBinaryTree(const BINARY_TREE* node);
ZET_EXPORT PBINARY_TREE PGetLeftChildBinaryTree(const BINARY_TREE* node);
ZET_EXPORT PBINARY_TREE PGetRightChildBinaryTree(const BINARY_TREE* node);
ZET_EXPORT PBINARY_TREE PSetParentBinaryTree(PBINARY_TREE node, PBINARY_TREE parent);
ZET_EXPORT PBINARY_TREE PSetLeftChildBinaryTree(PBINARY_TREE node, PBINARY_TREE child);
ZET_EXPORT PBINARY_TREE PSetRightChildBinaryTree(PBINARY_TREE node, PBINARY_TREE child);
ZET_EXPORT PBINARY_TREE PInsertBinaryTree(PBINARY_TREE parent, PBINARY_TREE child, int side);

#define PAVL_TREE_MARK 0x76909875u
#define PPRIVATE_BLK_MARK 0x5AE21054u
#define PAVL_IN_ORDER 1u
/* Comparison results are exactly -1, 0 or 1. A callback that returns a difference, such as 10 - 3
   = 7, yields none of the three and has to reduce it to its sign. */
#define PCOMPARE_LESS (-1)
#define PCOMPARE_EQUAL 0
#define PCOMPARE_GREATER 1
/* All four search results are nonzero, so a plain truth test would take a miss for a hit. Compare
   with PAVL_FOUND. */
#define PAVL_FOUND 1
#define PAVL_INSERT_RIGHT 2
#define PAVL_INSERT_LEFT 3
#define PAVL_EMPTY 4
/* These two are bits and can be combined as 0x3. The first goes with startKey in the search
   configuration, the second with match. */
#define PAVL_SEARCH_START_KEY 0x1u
#define PAVL_SEARCH_MATCH 0x2u

struct AVL_TREE;
/* The tree is passed along so that a callback can reach compareContext. Keep the key item first:
   exchanging the two items reverses the order and makes existing entries unreachable. */
typedef int (*PAVL_COMPARE)(struct AVL_TREE* tree, void* keyItem, void* nodeItem);
typedef int (*PAVL_MATCH)(void* item, void* context);

typedef struct AVL_NODE {
    /* Kept first so that a pointer to the links is also a pointer to the node and the binary tree
       calls can be cast back. Moving it breaks such casts. */
    BINARY_TREE links;
    /* The balance is masked with 0x7 and the in-use flag with 0x8, so changing one must preserve
       the other. PAvlNodeBalance gives the signed value. */
    uint32_t NodeInfo; /* bits 0-2 balance (-1, 0, +1), bit 3 in use */
    /* Unlike links, this is not at the start: on i386 it lies 16 bytes in, after three pointers
       and NodeInfo. That offset must be subtracted to get from a list entry back to its node. */
    LIST_ENTRY listLink;
    /* The tree stores only this pointer. Changing the parts of an item that the comparison reads
       while it is in the tree breaks the ordering, and later searches can go down the wrong side. */
    void* item;
} AVL_NODE, *PAVL_NODE;

typedef struct AVL_TREE {
    /* First in the tree, so it can be checked against PAVL_TREE_MARK before other fields are
       relied on. */
    uint32_t dwMark;
    PAVL_NODE Root;
    LIST_ENTRY UsedNodeList;
    /* Retired nodes can wait here for reuse, up to dwMaxFreeNodes. A node has a single listLink,
       so it must leave the used list before it joins this one, and both counts have to follow. */
    LIST_ENTRY FreeNodeList;
    LIST_ENTRY EnumList;
    uint32_t dwUsedNodeListCount;
    uint32_t dwFreeNodeListCount;
    uint32_t dwMaxFreeNodes;
    PAVL_COMPARE compare;
    void* compareContext;
    CRITICAL_SECTION section;
} AVL_TREE, *PAVL_TREE;

typedef struct AVL_SEARCH_CONFIG {
    /* On i386 the six 4-byte fields add up to the 24 noted here. With 8-byte pointers the
       structure takes 40, so the number belongs to the 32-bit layout. */
    uint32_t size; /* 24 */
    uint32_t flags;
    uint32_t order;
    PAVL_MATCH match;
    void* matchContext;
    void* startKey;
} AVL_SEARCH_CONFIG;

typedef struct AVL_ENUM {
    uint32_t mark;
    /* The enumeration refers to its tree without owning it. Close open enumerations before the
       tree is destroyed, or this pointer is left dangling. */
    PAVL_TREE tree;
    LIST_ENTRY link;
    PAVL_MATCH match;
    void* matchContext;
    PAVL_NODE current;
    uint32_t preAdvanced;
    uint32_t advanceResult;
} AVL_ENUM, *PAVL_ENUM;

ZET_EXPORT PAVL_TREE PCreateAvlTree(PAVL_COMPARE compare, uint32_t maxFreeNodes, void* compareContext);
ZET_EXPORT BOOL PDestroyAvlTree(PAVL_TREE tree);
ZET_EXPORT void* PInsertAvlTree(PAVL_TREE tree, void* item);
ZET_EXPORT void* PInsertAvlTreeInternal(PAVL_TREE tree, void* item);
ZET_EXPORT void* PLookupAvlTree(PAVL_TREE tree, void* keyItem);
ZET_EXPORT void* PLookupAvlTreeInternal(PAVL_TREE tree, void* keyItem);
ZET_EXPORT void* PRemoveAvlTree(PAVL_TREE tree, void* keyItem);
ZET_EXPORT void* PRemoveAvlTreeInternal(PAVL_TREE tree, void* keyItem);
ZET_EXPORT BOOL PIsEmptyAvlTree(PAVL_TREE tree);
ZET_EXPORT BOOL PIsEmptyAvlTreeInternal(PAVL_TREE tree);
/* Delivers the first item together with the handle, so start with that item and only then call
   PFindNextAvlTree. A successful search has to be ended with PFindCloseAvlTree. */
ZET_EXPORT BOOL PFindFirstAvlTree(PAVL_TREE tree, const AVL_SEARCH_CONFIG* config, PAVL_ENUM* handle, void** item);
ZET_EXPORT BOOL PFindFirstAvlTreeInternal(
    PAVL_TREE tree, const AVL_SEARCH_CONFIG* config, PAVL_ENUM* handle, void** item);
ZET_EXPORT BOOL PFindNextAvlTree(PAVL_ENUM handle, void** item);
ZET_EXPORT BOOL PFindNextAvlTreeInternal2(PAVL_ENUM handle, void** item);
ZET_EXPORT BOOL PFindCloseAvlTree(PAVL_ENUM handle);
ZET_EXPORT BOOL PFindCloseAvlTreeInternal2(PAVL_ENUM handle);
ZET_EXPORT BOOL PGetInfoAvlTree(PAVL_TREE tree, uint32_t type, void* record, uint32_t size);
ZET_EXPORT BOOL PValidateAvlTreeSearchConfiguration(const AVL_SEARCH_CONFIG* config);

/* The return code and the node belong together for insertion. In a tree holding only 5, a search
   for 7 in ascending order gives PAVL_INSERT_RIGHT with the node of 5, which PInsertAvlTreeNode
   then takes as where and parent. With PAVL_EMPTY there is no parent. */
ZET_EXPORT int PFindAvlTreeNode(PAVL_TREE tree, void* keyItem, PAVL_NODE* node);
ZET_EXPORT PAVL_NODE PCreateAvlTreeNode(PAVL_TREE tree, void* item);
ZET_EXPORT void PAvlDeleteAvlTreeNode(PAVL_TREE tree, PAVL_NODE node);
ZET_EXPORT void PPromoteAvlTreeNode(PAVL_TREE tree, PAVL_NODE node);
/* NodeInfo is meant to hold only -1, 0 and +1, so a height difference of 2 after an insertion or
   removal has to be resolved by rotation instead of being stored. */
ZET_EXPORT int PRebalanceAvlTreeNode(PAVL_TREE tree, PAVL_NODE node);
ZET_EXPORT void PInsertAvlTreeNode(PAVL_TREE tree, PAVL_NODE parent, PAVL_NODE node, int where);
ZET_EXPORT void PDeleteAvlTreeNode(PAVL_TREE tree, PAVL_NODE node);
ZET_EXPORT PAVL_NODE PFindNextByAvlTreeNode(PAVL_TREE tree, PAVL_NODE node);
/* Starts from a key rather than a node, so the caller needs no pointer to a node that may since
   have been removed. */
ZET_EXPORT PAVL_NODE PGetNextAvlTreeElement(PAVL_TREE tree, void* keyItem);
ZET_EXPORT BOOL PFindNextAvlTreeInternal(PAVL_ENUM handle, void** item);
ZET_EXPORT BOOL PFindCloseAvlTreeInternal(PAVL_ENUM handle);
ZET_EXPORT int PAvlNodeBalance(const AVL_NODE* node);

typedef int (*PDICT_COMPARE)(uint32_t key1, uint32_t key2, void* context);
typedef int (*PDICT_MATCH)(uint32_t key, void* context);

typedef struct DICTIONARY_FILTER {
    uint32_t unused;
    PDICT_MATCH match;
    void* matchContext;
} DICTIONARY_FILTER;

typedef struct DICTIONARY {
    PAVL_TREE tree;
    PDICT_COMPARE compare;
    void* compareContext;
} DICTIONARY, *PDICTIONARY;

typedef struct DICTIONARY_ENUM {
    PAVL_ENUM avlEnum;
    PDICT_MATCH match;
    void* matchContext;
} DICTIONARY_ENUM, *PDICTIONARY_ENUM;

ZET_EXPORT ZETRESULT PCreateDictionary(PDICT_COMPARE compare, void* context, PDICTIONARY* dictionary);
ZET_EXPORT ZETRESULT PDestroyDictionary(PDICTIONARY dictionary);
/* Keys and values are plain 32-bit numbers. A pointer fits only in a 32-bit build, and oldValue
   has the same width as the value it reports. */
ZET_EXPORT ZETRESULT PInsertDictionary(PDICTIONARY dictionary, uint32_t key, uint32_t value, uint32_t* oldValue);
ZET_EXPORT ZETRESULT PRemoveDictionary(PDICTIONARY dictionary, uint32_t key, uint32_t* value);
ZET_EXPORT ZETRESULT PFindDictionary(PDICTIONARY dictionary, uint32_t key, uint32_t* value);
ZET_EXPORT BOOL PIsEmptyDictionary(PDICTIONARY dictionary);
ZET_EXPORT ZETRESULT PFindFirstDictionary(
    PDICTIONARY dictionary, const DICTIONARY_FILTER* filter, PDICTIONARY_ENUM* handle, uint32_t* key, uint32_t* value);
ZET_EXPORT ZETRESULT PFindNextDictionary(PDICTIONARY_ENUM handle, uint32_t* key, uint32_t* value);
ZET_EXPORT ZETRESULT PFindCloseDictionary(PDICTIONARY_ENUM handle);
/* Adapts the dictionary's comparison of two keys to the form the tree expects. Its only way to the
   user's callback and context is through the tree argument. */
ZET_EXPORT int internalCompareFunction(PAVL_TREE tree, void* keyItem, void* nodeItem);
ZET_EXPORT int internalMatchFunction(void* item, void* context);


/* ---- Shared-memory blocks with versioned views ---------------------------- */

/* One view of a version: its mapping, the mapped address and its size. */
typedef struct PSH_VIEW_SLOT {
    /* The mapping handle and the mapped address are separate resources: unmapping the view does
       not close the handle, so releasing a slot has to deal with both. */
    HANDLE mapping;
    void* view;
    HANDLE second; /* always NULL; closed when set */
    DWORD size;
} PSH_VIEW_SLOT;

/* A process-local handle on a named block; plug-ins treat it as opaque. */
typedef struct PSH_BLOCK {
    DWORD magic; /* PSH_MAGIC while live, PSH_MAGIC_FREED once freed */
    LIST_ENTRY link;
    /* Room for 63 characters and a terminator. */
    char name[64];
    HANDLE control;
    HANDLE lock;
    LONG* controlView; /* read and written only under the block lock */
    DWORD global;
    /* An id and the slot after it describe the same version, here and in the actual pair below.
       Change them together, or PSHSlotRelease could be called with the id of one version and the
       view of another. */
    LONG pendingId;
    PSH_VIEW_SLOT pending;
    LONG actualId;
    PSH_VIEW_SLOT actual;
} PSH_BLOCK;

#define PSH_MAGIC 0x12345678u
/* Overwriting the mark makes a second use of a freed handle detectable, but only until the
   allocator gives that memory to something else. */
#define PSH_MAGIC_FREED 0xCCCCCCCCu
#define PSH_MAX_VERSIONS 64
/* 524 bytes are 131 LONG values, so indices into controlView run from 0 to 130. */
#define PSH_CONTROL_BYTES 524u

/* PrivPSHCreateControlBlock modes */
#define PSH_CREATE_ONLY 1
/* The modes are plain numbers, not bits: 3 also contains the bit of PSH_CREATE_ONLY, so a bit test
   would confuse them. Compare for equality. */
#define PSH_ATTACH_ONLY 3
#define PSH_CREATE_OR_ATTACH 4

ZET_EXPORT PSH_BLOCK* PSHmalloc(const char* name, DWORD size, DWORD global);
ZET_EXPORT PSH_BLOCK* PSHmallocfrombuffer(const char* name, const void* source, DWORD size, DWORD global);
ZET_EXPORT PSH_BLOCK* PSHmallocmapfrombuffer(const char* name, const void* source, DWORD size, DWORD global);
ZET_EXPORT PSH_BLOCK* PSHattach(const char* name, DWORD global);
ZET_EXPORT void* PSHgetbuffer(PSH_BLOCK* handle);
ZET_EXPORT int PSHhaschanged(PSH_BLOCK* handle);
ZET_EXPORT DWORD PSHgetsize(PSH_BLOCK* handle);
ZET_EXPORT const char* PSHgetname(PSH_BLOCK* handle);
ZET_EXPORT LONG PSHgetid(PSH_BLOCK* handle);
/* A block holds mappings, a lock and a list link besides its own memory, so it has to be released
   here and not with Pfree. */
ZET_EXPORT void PSHfree(PSH_BLOCK* handle);
ZET_EXPORT int PSHcanupdate(void);
ZET_EXPORT int PSHsynclost(void);
/* Returns a status and keeps the same handle, unlike realloc. A pointer fetched earlier with
   PSHgetbuffer may belong to an older version, so fetch it again after resizing. */
ZET_EXPORT int PSHrealloc(PSH_BLOCK* handle, DWORD size);
ZET_EXPORT void PSHUpdateControlBlocks(void);
ZET_EXPORT int PSHADM_Init(void);
ZET_EXPORT void PSHADM_Release(void);
ZET_EXPORT int isWindowsVista(void);

ZET_EXPORT BOOL PrivPSHValidateName(const char* name);
ZET_EXPORT PSH_BLOCK* PrivPSHCreateControlBlock(const char* name, DWORD global, int mode);
ZET_EXPORT PSH_BLOCK* PrivPSHattach(const char* name, DWORD global);
ZET_EXPORT PSH_BLOCK* PrivPSHmallocfrombuffer(const char* name, const void* source, DWORD size, DWORD global);
ZET_EXPORT LONG PrivPSHFindFreeId(PSH_BLOCK* handle);
/* 2 when the version's mapping was made now, 1 when it existed, 0 on failure. */
ZET_EXPORT int PrivPSHOpenView(PSH_BLOCK* handle, LONG id, DWORD size, PSH_VIEW_SLOT* slot);
ZET_EXPORT BOOL PrivPSHAllocateView(PSH_BLOCK* handle, DWORD size);
/* Test the result before touching controlView, which may be read and written only while the block
   lock is held. */
ZET_EXPORT BOOL PrivPSHLockControlBlock(PSH_BLOCK* handle);
/* 0 when the current version vanished, else 1. */
ZET_EXPORT BOOL PSHBlkUpdateLast(PSH_BLOCK* handle);
ZET_EXPORT void PSHBlkCloseActual(PSH_BLOCK* handle);
ZET_EXPORT void PSHBlkCloseLast(PSH_BLOCK* handle);
ZET_EXPORT void PSHSlotRelease(PSH_BLOCK* handle, LONG id, PSH_VIEW_SLOT* slot);
ZET_EXPORT BOOL PSHLSTAdd(PSH_BLOCK* handle);
/* Has the ZET_THREAD_ROUTINE shape, so it can be started directly, with the stop event's handle as
   the thread argument. */
ZET_EXPORT void* PSHControlThread(void* stopEvent);
ZET_EXPORT void* attachToSharedMem(PSH_BLOCK* handle, LONG id);


/* ---- Resource manager: named reader/writer locks in a shared region ------- */

#define RESOURCE_SCOPE_SESSION 0u
#define RESOURCE_SCOPE_GLOBAL 1u
#define RSC_MANAGER_MAGIC 0x4444u
#define RSC_OBJECT_MAGIC 0x7777u
#define RSC_REGION_MAGIC 0x5555u
#define RSC_SLOT_MAGIC 0x6666u
#define RSC_FREE_RUN_MAGIC 0x8888u
/* The 40-byte name in a slot less its terminator. */
#define RSC_MAX_NAME 39

/* One 64-byte slot of the region. */
typedef struct RSC_SLOT {
    /* Tells a live slot from the head of a free run. It must be checked before openCount and name
       are read, since both mean something else in a free run. */
    uint16_t mark;
    uint16_t zero;
    /* Links between slots are byte offsets because the region may be mapped at a different address
       in each process. */
    uint32_t openCount; /* for a free-run head: offset of the next run */
    char name[40];      /* for a free-run head: the run length as a u32 */
    uint32_t waitingReaders;
    uint32_t waitingWriters;
    /* For example, 3 means three shared holders, and -2 means one exclusive owner that has entered
       twice and needs two releases before the slot is free. */
    int32_t state; /* n > 0 shared holders, 0 free, -n exclusive (nested) */
    uint32_t owner;
} RSC_SLOT;

typedef struct RSC_MANAGER {
    DWORD magic;
    HANDLE lock;
    HANDLE mapping;
    /* A byte pointer, so adding a slot offset gives its address directly: offset 128 is region +
       128. Through an RSC_SLOT pointer the same addition would move 128 slots of 64 bytes. */
    uint8_t* region;
} RSC_MANAGER;

typedef struct RSC_OBJECT {
    uint16_t magic;
    HANDLE lock;
    HANDLE readers;
    HANDLE writers;
    RSC_MANAGER* manager;
    /* Points into the manager's mapped region, so objects have to be closed before their manager;
       afterwards the address is no longer valid. */
    RSC_SLOT* slot;
} RSC_OBJECT;

ZET_EXPORT extern const char* const g_rscScopeNames[2];

ZET_EXPORT RSC_MANAGER* ResourceManagerCreate(void* security, const char* name, DWORD scope, DWORD size);
ZET_EXPORT void ResourceManagerClose(RSC_MANAGER* manager);
ZET_EXPORT RSC_OBJECT* ResourceObjectCreate(RSC_MANAGER* manager, void* security, const char* name);
ZET_EXPORT RSC_OBJECT* ResourceObjectOpen(RSC_MANAGER* manager, DWORD access, const char* name);
ZET_EXPORT DWORD ResourceObjectClose(RSC_MANAGER* manager, RSC_OBJECT* object);
ZET_EXPORT RSC_OBJECT* ResourceObjectCreateUnsafe(RSC_MANAGER* manager, void* security, const char* name);
ZET_EXPORT RSC_OBJECT* ResourceObjectOpenUnsafe(RSC_MANAGER* manager, DWORD access, const char* name);
ZET_EXPORT DWORD ResourceObjectCloseUnsafe(RSC_MANAGER* manager, RSC_OBJECT* object);
/* A position is not a lasting name. Adding a name that sorts earlier moves the later ones up by
   one, so a remembered position can lead to another object. */
ZET_EXPORT RSC_OBJECT* ResourceObjectOpenByOrderedPos(RSC_MANAGER* manager, DWORD position);
ZET_EXPORT BOOL ResourceObjectAcquireShared(RSC_MANAGER* manager, RSC_OBJECT* object);
ZET_EXPORT BOOL ResourceObjectAcquireExclusive(RSC_MANAGER* manager, RSC_OBJECT* object);
/* One call serves both modes because the sign of the slot's state shows how it is held: positive
   for shared, negative for exclusive. */
ZET_EXPORT BOOL ResourceObjectRelease(RSC_MANAGER* manager, RSC_OBJECT* object);
ZET_EXPORT BOOL ResourceObjectExclusiveToShared(RSC_MANAGER* manager, RSC_OBJECT* object);
ZET_EXPORT BOOL ResourceObjectSharedToExclusive(RSC_MANAGER* manager, RSC_OBJECT* object);

ZET_EXPORT BOOL rscValidateManager(const RSC_MANAGER* manager);
ZET_EXPORT BOOL rscValidateObject(const RSC_OBJECT* object);
ZET_EXPORT RSC_SLOT* rscAllocateSharedObject(RSC_MANAGER* manager);
ZET_EXPORT void rscFreeSharedObject(RSC_MANAGER* manager, RSC_SLOT* slot);
/* Writes "" for an empty name, else the name with "Global\" ahead for scope 1; NULL when it does not fit. */
ZET_EXPORT char* rscInitializeName(char* out, size_t outSize, const char* name, DWORD scope);
/* 1 absent (insert at *position), 2 present at *position. */
ZET_EXPORT int rscGetOrderedInsertionPos(RSC_MANAGER* manager, const char* name, DWORD* position);
/* The position must come from rscGetOrderedInsertionPos with the result 1, and the list must not
   change in between, or the names lose the order that the search depends on. */
ZET_EXPORT void rscAddToOrderedListByPos(RSC_MANAGER* manager, DWORD position, uint32_t slotOffset);
ZET_EXPORT void rscRemoveFromOrderedListByPos(RSC_MANAGER* manager, DWORD position);
ZET_EXPORT RSC_SLOT* rscGetObjectByOrderedPosition(RSC_MANAGER* manager, DWORD position);
ZET_EXPORT DWORD rscWaitForSingleObject(HANDLE handle, DWORD milliseconds);
ZET_EXPORT HANDLE rscCreateMutex(void* security, const char* name);
ZET_EXPORT HANDLE rscOpenMutex(const char* name);
ZET_EXPORT HANDLE rscCreateSemaphore(void* security, const char* name);
ZET_EXPORT HANDLE rscOpenSemaphore(const char* name);
ZET_EXPORT HANDLE rscCreateReadersSemaphore(void* security, const char* name);
ZET_EXPORT HANDLE rscOpenReadersSemaphore(const char* name);
ZET_EXPORT HANDLE rscCreateWritersSemaphore(void* security, const char* name);
ZET_EXPORT HANDLE rscOpenWritersSemaphore(const char* name);
ZET_EXPORT HANDLE rscCreateFileMapping(void* security, const char* name, DWORD scope, DWORD size);
ZET_EXPORT HANDLE rscOpenFileMapping(const char* name, DWORD scope);

#ifdef __cplusplus
}
#endif

#endif
