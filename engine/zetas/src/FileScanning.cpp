// The file-scanning family (libZetfss). It is wired to the instance's coordinator and virtual
// file system, so it can only be created after the virtual file system.
#include "Subsystems.h"

#include <cstdarg>

using namespace zetas;

namespace {

// These are slots in the family's bound entries and must keep the order of the library's name
// list: FindFirstDir is 2, MIMERead 11 and SetConfigPtr 16.
enum Entry : uint32_t {
    Initialize, Free, FindFirstDir, FindNextDir, FindCloseDir, FindFirstPacked, FindNextPacked, FindClosePacked,
    FindFirstMIME, FindNextMIME, FindCloseMIME, MIMERead, SetConfigInt, GetLastError, MIMEReplace,
    MIMEInsertAlertEx, SetConfigPtr,
};

constexpr uint32_t kCoordinatorItem = 1;
constexpr uint32_t kVfsItem = 2;
constexpr uint32_t kContainerKind = 200;

template <typename R, typename... A>
R call(void* fss, Entry entry, A... args)
{
    return forward<R>(fssFamily(), entry, fss, args...);
}

// The file scanning of a live instance, or null.
void* fssOf(void* instance)
{
    // The walk calls return pointers and have no room for a result code, so a bad handle and a
    // missing subsystem both come out as null.
    return checkHandle(instance) == kOk ? asSystem(instance)->fss_clid : nullptr;
}

// For use inside the creation, where the modify lock is already held: it frees the instance,
// clears the slot and gives back the one reference without locking again.
void freeDirectly(AnalysisSystem* s)
{
    callEntry<void>(fssFamily(), Free, s->fss_clid);
    s->fss_clid = nullptr;
    lastReferenceGone(&s->fss_refs);
}

// A walk's first entry; none leaves the caller's walk slot cleared.
void* firstOf(void* instance, Entry entry, void* from, void** walk, void* a)
{
    // Shared by the packed and MIME walks; entry picks which. A refusal in these checks returns
    // before the library is called and does not touch the caller's walk slot.
    void* fss = fssOf(instance);
    if (fss == nullptr || from == nullptr || walk == nullptr)
        return nullptr;
    void* found = call<void*>(fss, entry, from, walk, a);
    // With the slot cleared, a later next call on it returns null and a close call answers 3, so
    // neither reaches the library with a walk that never began.
    if (found == nullptr)
        *walk = nullptr;
    return found;
}

} // namespace

void zetas::releaseFileScanning(AnalysisSystem* s)
{
    // Earlier references only lower the count. The call that gives up the last one takes the lock
    // and frees the instance, and the null test covers a slot that is already empty.
    if (!lastReferenceGone(&s->fss_refs))
        return;
    ModifyHold hold;
    if (s->fss_clid != nullptr) {
        callEntry<void>(fssFamily(), Free, s->fss_clid);
        s->fss_clid = nullptr;
    }
}

ZETAS_C uint32_t FSS_InitializeFileScanningSubsystem(void* instance, uint32_t argument, uint32_t)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(instance);
    // Both an existing file scanning and a missing virtual file system answer 3.
    if (s->fss_clid != nullptr || s->vfs_clid == nullptr)
        return kMissing;
    const uint32_t loaded = loadFamily(fssFamily());
    if (loaded != kOk)
        return loaded;
    ModifyHold hold;
    // Only bit 0 of the flags given to AS_InitializeAnalysisSystem is passed on, added to the
    // caller's argument: argument 4 with flags 3 gives 5.
    void* fss = callEntry<void*>(fssFamily(), Initialize, 0u, argument | (s->init_flags & 1u));
    if (fss == nullptr)
        return kNoSubsystem;
    s->fss_clid = fss;
    PInterlockedIncrement(&s->fss_refs);
    // The first look at vfs_clid was made before the lock was taken, so it is repeated under it
    // before the pointer is handed to the library.
    if (s->coord_clid == nullptr || s->vfs_clid == nullptr) {
        freeDirectly(s);
        return kNoSubsystem;
    }
    // The coordinator goes first, then the virtual file system. The first non-zero result ends the
    // wiring, frees the new instance and is returned as the library gave it.
    uint32_t r = call<uint32_t>(fss, SetConfigPtr, kCoordinatorItem, static_cast<void*>(s->coord_clid), 0u);
    if (r == 0)
        r = call<uint32_t>(fss, SetConfigPtr, kVfsItem, s->vfs_clid, 0u);
    if (r != 0)
        freeDirectly(s);
    return r;
}

ZETAS_C uint32_t FSS_FreeFileScanningSubsystem(void* instance, uint32_t, uint32_t)
{
    if (checkHandle(instance) == kOk)
        releaseFileScanning(asSystem(instance));
    return 0;
}

ZETAS_C void* FSS_FindFirstDir(void* instance, const char* path, void** walk, uint32_t a, uint32_t b, uint32_t c,
    uint32_t d, uint32_t e)
{
    void* fss = fssOf(instance);
    if (fss == nullptr || path == nullptr || walk == nullptr)
        return nullptr;
    // Written out rather than sent through firstOf, which carries one extra argument where this
    // entry takes five. The slot is cleared in the same way when nothing is found.
    void* found = call<void*>(fss, FindFirstDir, path, walk, a, b, c, d, e);
    if (found == nullptr)
        *walk = nullptr;
    return found;
}

ZETAS_C void* FSS_FindFirstPacked(void* instance, void* file, void** walk, FSSWalkStatus* status)
{
    return firstOf(instance, FindFirstPacked, file, walk, status);
}

ZETAS_C void* FSS_FindFirstMIME(void* instance, void* file, void** walk, FSSWalkStatus* status)
{
    // The same tests as in firstOf, made early so that a refused call does not change the file's
    // container setting below.
    if (fssOf(instance) == nullptr || file == nullptr || walk == nullptr)
        return nullptr;
    // The message is read as a mail container from here on; a file system that refuses starts no walk.
    if (VFS_SetInfoInt(instance, file, kContainerKind, 1) != 0)
        return nullptr;
    // The container setting is not undone when the walk finds nothing.
    return firstOf(instance, FindFirstMIME, file, walk, status);
}

ZETAS_C void* FSS_FindNextDir(void* instance, void* walk, void* a)
{
    void* fss = fssOf(instance);
    // Null covers a bad handle, a missing subsystem and a null walk as well as a null from the
    // library, so it does not say by itself why the walk stopped.
    return fss == nullptr || walk == nullptr ? nullptr : call<void*>(fss, FindNextDir, walk, a);
}

ZETAS_C void* FSS_FindNextPacked(void* instance, void* walk, FSSWalkStatus* status)
{
    void* fss = fssOf(instance);
    return fss == nullptr || walk == nullptr ? nullptr : call<void*>(fss, FindNextPacked, walk, status);
}

ZETAS_C void* FSS_FindNextMIME(void* instance, void* walk, FSSWalkStatus* status)
{
    void* fss = fssOf(instance);
    return fss == nullptr || walk == nullptr ? nullptr : call<void*>(fss, FindNextMIME, walk, status);
}

// Close calls: their result carries nothing, only the refusal does.
#define ZETAS_FSS_CLOSE(NAME, ENTRY)                               \
    ZETAS_C uint32_t NAME(void* instance, void* walk)              \
    {                                                              \
        const uint32_t check = checkHandle(instance);              \
        if (check != kOk)                                          \
            return check;                                          \
        void* fss = asSystem(instance)->fss_clid;                  \
        if (fss == nullptr || walk == nullptr)                     \
            return kMissing;                                       \
        call<void>(fss, ENTRY, walk);                              \
        return kOk;                                                \
    }

// Each expansion is a full exported function. Unlike the next calls, these can tell a bad handle
// (11 or 13) from a missing subsystem or null walk (3).
ZETAS_FSS_CLOSE(FSS_FindCloseDir, FindCloseDir)
ZETAS_FSS_CLOSE(FSS_FindClosePacked, FindClosePacked)
ZETAS_FSS_CLOSE(FSS_FindCloseMIME, FindCloseMIME)

ZETAS_C uint32_t FSS_MIMERead(void* instance, void* file, uint32_t item, void* buffer, uint32_t size)
{
    ZETAS_FORWARD_CHECKS(fss_clid, fss, file != nullptr && buffer != nullptr && size != 0);
    return call<uint32_t>(fss, MIMERead, file, item, buffer, size);
}

ZETAS_C uint32_t FSS_MIMEInsertAlertEx(
    void* instance, void* file, uint32_t a, uint32_t b, uint32_t c, uint32_t d, const char* format, ...)
{
    // The checks may return early, so they stand before va_start; after it, the only way out
    // passes va_end.
    ZETAS_FORWARD_CHECKS(fss_clid, fss, file != nullptr);
    va_list list;
    va_start(list, format);
    // The library's entry receives the va_list itself, not the separate arguments. They must match
    // what it reads through format, as nothing here checks them.
    const uint32_t r = call<uint32_t>(fss, MIMEInsertAlertEx, file, a, b, c, d, format, list);
    va_end(list);
    return r;
}

ZETAS_C uint32_t FSS_MIMEReplace(void* instance, void* file, uint32_t a, ...)
{
    ZETAS_FORWARD_CHECKS(fss_clid, fss, file != nullptr);
    va_list list;
    va_start(list, a);
    // The arguments after a are handed over as one va_list, so their number and types are a matter
    // between the caller and the library.
    const uint32_t r = call<uint32_t>(fss, MIMEReplace, file, a, list);
    va_end(list);
    return r;
}

ZETAS_C uint32_t FSS_SetConfigInt(void* instance, uint32_t item, uint32_t value)
{
    ZETAS_FORWARD_CHECKS(fss_clid, fss, true);
    return call<uint32_t>(fss, SetConfigInt, item, value);
}

ZETAS_C uint32_t FSS_SetConfigPtr(void* instance, uint32_t item, void* value, uint32_t a)
{
    // A null value is refused even for the two items whose value is replaced below. For those, any
    // non-null pointer will do: item 2 always sends the record's vfs_clid and item 1 its
    // coord_clid.
    ZETAS_FORWARD_CHECKS(fss_clid, fss, value != nullptr);
    AnalysisSystem* s = asSystem(instance);
    if (item == kVfsItem)
        value = s->vfs_clid;
    else if (item == kCoordinatorItem)
        value = s->coord_clid;
    return call<uint32_t>(fss, SetConfigPtr, item, value, a);
}

ZETAS_C uint32_t FSS_GetLastError(void* instance)
{
    // A refusal by the checks comes back through the same return value as the library's last
    // error.
    ZETAS_FORWARD_CHECKS(fss_clid, fss, true);
    return call<uint32_t>(fss, GetLastError);
}
