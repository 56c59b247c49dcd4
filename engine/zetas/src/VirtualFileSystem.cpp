// The virtual-file-system family (libZetvfs): its creation, release and forwarding wrappers.
// Creation runs without the modification lock, and a second creation on an instance that has
// one is a success that changes nothing.
#include "Subsystems.h"

using namespace zetas;

namespace {

// Gives each instance one virtual file system and forwards file operations to it. Creation stores
// the subsystem in vfs_clid, registers it with the coordinator, counts it in vfs_refs and passes
// it the coordinator pointer; release undoes this when the last reference goes. The wrappers check
// the handle, then the subsystem and the pointers they need, before calling the library through
// its entry index. The enumerators are those indexes, from Open at 0 to SetConfigPtr at 17, so
// reordering them would redirect calls.
enum Entry : uint32_t {
    Open, Close, Copy, Delete, Filelength, Seek, Tell, Read, Write, Chsize, GetInfoInt, SetInfoInt,
    GetInfoString, SetInfoString, GetLastError, Free, Initialize, SetConfigPtr,
};

constexpr uint32_t kMask = 0x27;
// Used at creation to hand over the coordinator, and recognised again in VFS_SetConfigPtr so that
// a caller cannot put another pointer there.
constexpr uint32_t kCoordinatorItem = 0x10000000;

// The instance's file system when the handle is live and it has one.
void* vfsOf(void* instance)
{
    // Loses the reason for a refusal, so it serves wrappers whose result is a pointer or a count
    // and has no room for a status code.
    return checkHandle(instance) == kOk ? asSystem(instance)->vfs_clid : nullptr;
}

template <typename R, typename... A>
R call(void* vfs, Entry entry, A... args)
{
    return forward<R>(vfsFamily(), entry, vfs, args...);
}

} // namespace

// Lowers the counter with a compare-and-swap loop, so two threads releasing at once cannot both
// see themselves as last. A counter of 2 becomes 1 and gives false, 1 becomes 0 and gives true,
// and 0 stays 0 and gives false.
bool zetas::lastReferenceGone(volatile LONG* refs)
{
    for (;;) {
        const LONG current = *refs;
        if (current <= 0)
            return false;
        // The exchange returns the value it found. If that differs from current, another thread
        // changed the counter in between, nothing was written, and the loop reads again.
        if (PInterlockedCompareExchange(refs, current - 1, current) == current)
            return current == 1;
    }
}

void zetas::releaseVirtualFileSystem(AnalysisSystem* s)
{
    if (!lastReferenceGone(&s->vfs_refs))
        return;
    // Taken only by the caller that dropped the last reference; it covers the removal, the
    // destruction and the clearing of the field.
    ModifyHold hold;
    if (s->vfs_clid != nullptr) {
        // Unregistered first, so the coordinator no longer lists the family when its subsystem is
        // destroyed.
        COORD_RemoveSubSystem(s->coord_clid, kMask);
        callEntry<void>(vfsFamily(), Free, s->vfs_clid);
        // A cleared field makes the wrappers refuse and lets a later creation start afresh.
        s->vfs_clid = nullptr;
    }
}

ZETAS_C uint32_t VFS_InitializeVirtualFileSystem(void* instance, uint32_t reserved)
{
    // Answers kNotHandle for every failed check, where most wrappers here pass on the code of
    // checkHandle.
    if (checkHandle(instance) != kOk)
        return kNotHandle;
    AnalysisSystem* s = asSystem(instance);
    if (s->vfs_clid != nullptr)
        return kOk;
    const uint32_t loaded = loadFamily(vfsFamily());
    if (loaded != kOk)
        return loaded;
    void* vfs = callEntry<void*>(vfsFamily(), Initialize, reserved);
    if (vfs == nullptr)
        return kNoSubsystem;
    // Has to be stored before any failure below, because releaseVirtualFileSystem finds the
    // subsystem to destroy through this field.
    s->vfs_clid = vfs;
    const ZETRESULT r = COORD_AddSubSystem(s->coord_clid, kMask);
    // Raised even if registration failed, so that the release below has a reference to drop and
    // really destroys the subsystem.
    PInterlockedIncrement(&s->vfs_refs);
    // The coordinator is passed only if registration counted as added. A partial registration
    // keeps the subsystem but is reported as kWarnings instead of kOk.
    if (added(r) && call<uint32_t>(vfs, SetConfigPtr, kCoordinatorItem, static_cast<void*>(s->coord_clid)) == 0)
        return r == ZET_W_PARTIAL ? kWarnings : kOk;
    releaseVirtualFileSystem(s);
    return kNoSubsystem;
}

// Gives 0 whatever happens, including for a bad handle or an instance without a file system.
ZETAS_C uint32_t VFS_FreeVirtualFileSystem(void* instance, uint32_t)
{
    if (checkHandle(instance) == kOk)
        releaseVirtualFileSystem(asSystem(instance));
    return 0;
}

ZETAS_C void* VFS_Open(void* instance, const char* kind, const void* name, const void* mode)
{
    void* vfs = vfsOf(instance);
    return vfs == nullptr ? nullptr : call<void*>(vfs, Open, kind, name, mode);
}

ZETAS_C uint32_t VFS_Close(void* instance, void* file)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    void* vfs = asSystem(instance)->vfs_clid;
    // Closing nothing is a success: a null file or an absent file system gives 0, while VFS_Delete
    // gives kMissing for the same input.
    if (file == nullptr || vfs == nullptr)
        return 0;
    return call<uint32_t>(vfs, Close, file);
}

// The wrappers that refuse with 3: handle check first, then the file and the instance.
#define ZETAS_VFS_FILE_CALL(NAME, ENTRY, PARAMS, ARGS)                     \
    ZETAS_C uint32_t NAME PARAMS                                            \
    {                                                                       \
        const uint32_t check = checkHandle(instance);                       \
        if (check != kOk)                                                   \
            return check;                                                   \
        void* vfs = asSystem(instance)->vfs_clid;                           \
        if (file == nullptr || vfs == nullptr)                              \
            return kMissing;                                                \
        return call<uint32_t> ARGS;                                         \
    }

// The parameter lists must keep the names instance and file, because the macro body tests them,
// and the argument lists rely on its local vfs. In VFS_Seek the 16-bit origin is sign-extended on
// the way, so 0xFFFF reaches the library as -1.
ZETAS_VFS_FILE_CALL(VFS_Delete, Delete, (void* instance, void* file), (vfs, Delete, file))
ZETAS_VFS_FILE_CALL(VFS_Tell, Tell, (void* instance, void* file), (vfs, Tell, file))
ZETAS_VFS_FILE_CALL(VFS_ChSize, Chsize, (void* instance, void* file, uint32_t size), (vfs, Chsize, file, size))
ZETAS_VFS_FILE_CALL(VFS_Seek, Seek, (void* instance, void* file, int32_t offset, uint16_t origin),
    (vfs, Seek, file, offset, static_cast<int32_t>(static_cast<int16_t>(origin))))
ZETAS_VFS_FILE_CALL(VFS_GetInfoString, GetInfoString,
    (void* instance, void* file, uint32_t property, char* buffer, uint32_t size),
    (vfs, GetInfoString, file, property, static_cast<void*>(buffer), size))
ZETAS_VFS_FILE_CALL(VFS_SetInfoString, SetInfoString,
    (void* instance, void* file, uint32_t property, const void* text, uint32_t size),
    (vfs, SetInfoString, file, property, text, size))
ZETAS_VFS_FILE_CALL(VFS_GetInfoInt, GetInfoInt, (void* instance, void* file, uint32_t property, uint32_t* value),
    (vfs, GetInfoInt, file, property, value))
ZETAS_VFS_FILE_CALL(VFS_SetInfoInt, SetInfoInt, (void* instance, void* file, uint32_t property, uint32_t value),
    (vfs, SetInfoInt, file, property, value))

ZETAS_C uint32_t VFS_Copy(void* instance, void* target, void* source)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    void* vfs = asSystem(instance)->vfs_clid;
    if (target == nullptr || source == nullptr || vfs == nullptr)
        return kMissing;
    return call<uint32_t>(vfs, Copy, target, source);
}

ZETAS_C int32_t VFS_Filelength(void* instance, void* file)
{
    void* vfs = vfsOf(instance);
    // A refusal is -1, which stays distinct from the length 0 of an empty file.
    if (vfs == nullptr || file == nullptr)
        return -1;
    return call<int32_t>(vfs, Filelength, file);
}

ZETAS_C int32_t VFS_Read(void* instance, void* buffer, uint32_t size, uint32_t count, void* file)
{
    void* vfs = vfsOf(instance);
    // The handle, file system, buffer and file are checked, but size and count go to the library
    // as given. A refusal is -1, so it cannot be taken for a read of zero.
    if (vfs == nullptr || buffer == nullptr || file == nullptr)
        return -1;
    return call<int32_t>(vfs, Read, buffer, size, count, file);
}

ZETAS_C int32_t VFS_Write(void* instance, const void* buffer, uint32_t size, uint32_t count, void* file)
{
    void* vfs = vfsOf(instance);
    if (vfs == nullptr || buffer == nullptr || file == nullptr)
        return -1;
    return call<int32_t>(vfs, Write, buffer, size, count, file);
}

ZETAS_C uint32_t VFS_GetLastError(void* instance)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    void* vfs = asSystem(instance)->vfs_clid;
    return vfs == nullptr ? kMissing : call<uint32_t>(vfs, GetLastError);
}

ZETAS_C uint32_t VFS_SetConfigPtr(void* instance, uint32_t item, void* value)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(instance);
    if (value == nullptr || s->vfs_clid == nullptr)
        return kMissing;
    // For this item the caller's pointer is replaced by the instance's own coordinator. It must
    // still be non-null to pass the check above, though its value is then dropped.
    if (item == kCoordinatorItem)
        value = s->coord_clid;
    return call<uint32_t>(s->vfs_clid, SetConfigPtr, item, value);
}
