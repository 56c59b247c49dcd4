// Named shared-memory blocks with versioned views. A publisher allocates a new
// version under the same name; readers switch to it at their next buffer request.
// A 524-byte control block per name, guarded by the block's named mutex, records
// the current version and how many handles in all processes map each version.
#include "Internal.h"
#include "zetalloc.h"
#include "zetplat.h"

#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {

using Tivor::Zetalloc::kMapAllAccess;
using Tivor::Zetalloc::kPageReadWrite;

constexpr DWORD kUpdatePassMs = 2000;
// Leaves room in the 96-byte name buffers: "Global\", 63 characters and "_CTRL" make 75.
constexpr size_t kMaxNameLength = 63;
constexpr int kAdminEntries = 2000;

// Control block words.
constexpr int kCurrentWord = 0;
constexpr int kHandlesWord = 2;
// Two parallel arrays indexed by version id: the reference count of id n is word 3 + n, and its
// size is the same index in the array that follows.
constexpr int kRefWords = 3;
constexpr int kSizeWords = 3 + PSH_MAX_VERSIONS;

// Guards the handle list, its count and the update thread's two handles. Null means the module is
// not initialised, in which case new blocks cannot be registered.
CRITICAL_SECTION g_listSection = nullptr;
LIST_ENTRY g_handles = {&g_handles, &g_handles};
DWORD g_handleCount = 0;
HANDLE g_updateThread = nullptr;
HANDLE g_stopEvent = nullptr;
void** g_adminTable = nullptr;

// Valid only while the control view is mapped, and to be used with the block's lock held, as other
// processes change the same words.
LONG& word(PSH_BLOCK* handle, int index)
{
    return handle->controlView[index];
}

// "<name><suffix>", with "Global\" ahead for global blocks.
bool derivedName(char (&out)[96], const PSH_BLOCK* handle, const char* suffix)
{
    const int n = std::snprintf(out, sizeof out, "%s%s%s", handle->global ? "Global\\" : "", handle->name, suffix);
    return n > 0 && static_cast<size_t>(n) < sizeof out;
}

// Forgets the handles without closing them, for use after they were closed or moved to another
// slot.
void clearSlot(PSH_VIEW_SLOT* slot)
{
    *slot = PSH_VIEW_SLOT {nullptr, nullptr, nullptr, 0};
}

void unlockBlock(PSH_BLOCK* handle)
{
    SafeReleaseMutex(handle->lock);
}

bool validHandle(const PSH_BLOCK* handle)
{
    return handle != nullptr && handle->magic == PSH_MAGIC;
}

// The named lock of a block. A live process (this one included) that made the
// mutex keeps others from creating it again, so they open it instead: every
// handle of one name then serialises on the same lock, in all processes.
HANDLE openBlockLock(const PSH_BLOCK* handle)
{
    char name[96];
    if (!derivedName(name, handle, "_MTX"))
        return nullptr;
    HANDLE lock = PCreateMutex(nullptr, 0, name);
    return lock != nullptr ? lock : POpenMutex(0, 0, name);
}

bool waitForLock(HANDLE lock)
{
    const DWORD result = PWaitForSingleObject(lock, ZET_INFINITE);
    return result == ZET_WAIT_OBJECT_0 || result == 0x80u;
}

// Releases a control block whose lock is held and frees the handle.
void dropControlBlock(PSH_BLOCK* handle, bool counted)
{
    if (handle->controlView != nullptr && counted)
        word(handle, kHandlesWord) -= 1;
    if (handle->control != nullptr)
        PCloseHandle(handle->control);
    if (handle->lock != nullptr) {
        unlockBlock(handle);
        PCloseHandle(handle->lock);
    }
    handle->magic = PSH_MAGIC_FREED;
    Pfree(handle);
}

// Takes the update thread and its event out of the process state; the caller
// stops them outside the list's critical section, which the thread itself takes.
void takeUpdateThread(HANDLE* thread, HANDLE* event)
{
    *thread = g_updateThread;
    *event = g_stopEvent;
    // Clearing both makes sure that just one caller gets the handles, so the thread is stopped and
    // closed once.
    g_updateThread = nullptr;
    g_stopEvent = nullptr;
}

// Stops the update thread by its event and joins it. It is never terminated: a
// forced end could leave the list's critical section held.
void stopUpdateThread(HANDLE thread, HANDLE event)
{
    // The event is closed only after the join, because the thread waits on it until it ends.
    if (event != nullptr)
        PSetEvent(event);
    if (thread != nullptr) {
        PWaitForSingleObject(thread, ZET_INFINITE);
        PCloseHandle(thread);
    }
    if (event != nullptr)
        PCloseHandle(event);
}

// Registers a new handle whose lock is held; a handle that cannot be registered
// gives its views back and is freed.
PSH_BLOCK* unlockAndRegister(PSH_BLOCK* handle)
{
    // The block lock must go before the list section is entered. The update pass takes the section
    // first and block locks inside it, so holding them in the opposite order could deadlock.
    unlockBlock(handle);
    if (PSHLSTAdd(handle))
        return handle;
    // Giving views back lowers the shared reference counts, which needs the block lock again.
    PrivPSHLockControlBlock(handle);
    PSHBlkCloseLast(handle);
    PSHBlkCloseActual(handle);
    dropControlBlock(handle, true);
    return nullptr;
}

PSH_BLOCK* createBlock(const char* name, const void* source, DWORD size, DWORD global, bool needSource)
{
    if ((needSource && source == nullptr) || size == 0)
        return nullptr;
    return PrivPSHmallocfrombuffer(name, source, size, global);
}

} // namespace

extern "C" {

// Resets the list without freeing anything, so call it only while no handle is registered.
void PSHOneTimeInit(void)
{
    if (g_listSection == nullptr)
        PInitializeCriticalSection(&g_listSection);
    g_handles.next = &g_handles;
    g_handles.prev = &g_handles;
    g_handleCount = 0;
    g_updateThread = nullptr;
    g_stopEvent = nullptr;
}

// Free all blocks first: once the section is gone, PSHfree returns without doing anything.
void PSHOneTimeRelease(void)
{
    if (g_listSection == nullptr)
        return;
    HANDLE thread = nullptr;
    HANDLE event = nullptr;
    PEnterCriticalSection(g_listSection);
    takeUpdateThread(&thread, &event);
    PLeaveCriticalSection(g_listSection);
    stopUpdateThread(thread, event);
    PDeleteCriticalSection(&g_listSection);
    g_listSection = nullptr;
}

// Accepts 1 to 63 characters. A backslash is refused because derivedName puts the "Global\" prefix
// ahead itself.
BOOL PrivPSHValidateName(const char* name)
{
    if (name == nullptr)
        return 0;
    const size_t length = std::strlen(name);
    return length >= 1 && length <= kMaxNameLength && std::strchr(name, '\\') == nullptr ? 1 : 0;
}

// On success the block's lock is still held, so the caller can finish its setup before anyone else
// sees the block, and must then release it. On failure nothing stays held.
PSH_BLOCK* PrivPSHCreateControlBlock(const char* name, DWORD global, int mode)
{
    if (!PrivPSHValidateName(name))
        return nullptr;
    auto* handle = static_cast<PSH_BLOCK*>(Pcalloc(1, sizeof(PSH_BLOCK), 0));
    if (handle == nullptr)
        return nullptr;
    std::strncpy(handle->name, name, sizeof handle->name - 1);
    handle->global = global ? 1 : 0;
    handle->pendingId = -1;
    handle->actualId = -1;
    // Taken before the control mapping is created, so another process cannot read the control
    // words before their creator has filled them.
    handle->lock = openBlockLock(handle);
    if (handle->lock == nullptr || !waitForLock(handle->lock)) {
        if (handle->lock != nullptr)
            PCloseHandle(handle->lock);
        Pfree(handle);
        return nullptr;
    }
    char controlName[96];
    if (!derivedName(controlName, handle, "_CTRL")) {
        dropControlBlock(handle, false);
        return nullptr;
    }
    handle->control = PCreateFileMapping(nullptr, nullptr, kPageReadWrite, 0, PSH_CONTROL_BYTES, controlName);
    // The last error must be read right after the creation, before another call can replace it.
    const bool existed = handle->control != nullptr && GetLastError() == ZET_ERROR_ALREADY_EXISTS;
    // Attaching goes through the same create call, so a mapping that did not exist before is
    // closed again and the attach fails.
    if (handle->control == nullptr || (mode == PSH_ATTACH_ONLY && !existed) || (mode == PSH_CREATE_ONLY && existed)) {
        dropControlBlock(handle, false);
        return nullptr;
    }
    handle->controlView = static_cast<LONG*>(PMapViewOfFile(handle->control, kMapAllAccess, 0, 0, 0));
    if (handle->controlView == nullptr) {
        dropControlBlock(handle, false);
        return nullptr;
    }
    // Only the creator fills the block; doing it again would wipe the counts of live handles. The
    // current version starts at -1, meaning none.
    if (!existed) {
        for (DWORD i = 0; i < PSH_CONTROL_BYTES / 4; ++i)
            word(handle, static_cast<int>(i)) = 0;
        word(handle, kCurrentWord) = -1;
    }
    handle->magic = PSH_MAGIC;
    // From here on the handle is counted, so later cleanup passes true to dropControlBlock.
    word(handle, kHandlesWord) += 1;
    return handle;
}

// On success the caller holds the block's lock and must end with unlockBlock.
BOOL PrivPSHLockControlBlock(PSH_BLOCK* handle)
{
    if (!validHandle(handle) || !waitForLock(handle->lock))
        return 0;
    if (handle->magic != PSH_MAGIC) {
        unlockBlock(handle);
        return 0;
    }
    return 1;
}

// An id is free when no handle refers to it, so ids are reused and do not show which version is
// newer.
LONG PrivPSHFindFreeId(PSH_BLOCK* handle)
{
    for (LONG id = 0; id < PSH_MAX_VERSIONS; ++id)
        if (word(handle, kRefWords + id) == 0)
            return id;
    return -1;
}

// Returns 0 on failure, 1 when the version's mapping already existed and 2 when this call created
// it. The slot is filled only for 1 and 2. Reference counts are left to the caller.
int PrivPSHOpenView(PSH_BLOCK* handle, LONG id, DWORD size, PSH_VIEW_SLOT* slot)
{
    char name[96];
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%ld", static_cast<long>(id));
    if (id < 0 || id >= PSH_MAX_VERSIONS || size == 0 || !derivedName(name, handle, suffix))
        return 0;
    HANDLE mapping = PCreateFileMapping(nullptr, nullptr, kPageReadWrite, 0, size, name);
    if (mapping == nullptr)
        return 0;
    // Saved before the view is mapped, since that call may change the last error.
    const bool existed = GetLastError() == ZET_ERROR_ALREADY_EXISTS;
    void* view = PMapViewOfFile(mapping, kMapAllAccess, 0, 0, 0);
    if (view == nullptr) {
        PCloseHandle(mapping);
        return 0;
    }
    *slot = PSH_VIEW_SLOT {mapping, view, nullptr, size};
    return existed ? 1 : 2;
}

// Needs the block's lock. With id -1 it only closes and clears the slot, so an unused slot may be
// passed.
void PSHSlotRelease(PSH_BLOCK* handle, LONG id, PSH_VIEW_SLOT* slot)
{
    if (slot->second != nullptr)
        PCloseHandle(slot->second);
    if (slot->mapping != nullptr)
        PCloseHandle(slot->mapping);
    clearSlot(slot);
    if (id < 0 || id >= PSH_MAX_VERSIONS)
        return;
    LONG& references = word(handle, kRefWords + id);
    if (references > 0)
        references -= 1;
    if (references == 0) {
        // A size of 0 marks the version as gone for later lookups. If it was the current one, the
        // block has no current version until the next is published.
        word(handle, kSizeWords + id) = 0;
        if (word(handle, kCurrentWord) == id)
            word(handle, kCurrentWord) = -1;
    }
}

void PSHBlkCloseActual(PSH_BLOCK* handle)
{
    PSHSlotRelease(handle, handle->actualId, &handle->actual);
    handle->actualId = -1;
}

void PSHBlkCloseLast(PSH_BLOCK* handle)
{
    PSHSlotRelease(handle, handle->pendingId, &handle->pending);
    handle->pendingId = -1;
}

// Publishes a zero-filled new version. The new view is opened before the old ones are closed, so a
// failure leaves the handle as it was.
BOOL PrivPSHAllocateView(PSH_BLOCK* handle, DWORD size)
{
    const LONG id = PrivPSHFindFreeId(handle);
    if (id < 0)
        return 0;
    PSH_VIEW_SLOT slot;
    const int opened = PrivPSHOpenView(handle, id, size, &slot);
    // Only a mapping created by this call will do; one that already existed under a free id is
    // still held somewhere and is not reused.
    if (opened != 2) {
        if (opened == 1)
            PCloseHandle(slot.mapping);
        return 0;
    }
    std::memset(slot.view, 0, size);
    // A pending version older than the one published here must not replace it
    // at the next buffer request.
    PSHBlkCloseLast(handle);
    PSHBlkCloseActual(handle);
    handle->actual = slot;
    handle->actualId = id;
    // Set after the old views are closed, because closing the last reference to the current
    // version resets this word to -1.
    word(handle, kCurrentWord) = id;
    word(handle, kSizeWords + id) = static_cast<LONG>(size);
    word(handle, kRefWords + id) = 1;
    return 1;
}

// Maps the current version as pending without touching the view in use. Returns 1 also when there
// is nothing to do. It compares only with the pending id, so a version can be both actual and
// pending, with one reference for each.
BOOL PSHBlkUpdateLast(PSH_BLOCK* handle)
{
    const LONG current = word(handle, kCurrentWord);
    if (current < 0 || current >= PSH_MAX_VERSIONS || current == handle->pendingId)
        return 1;
    const DWORD size = static_cast<DWORD>(word(handle, kSizeWords + current));
    if (size == 0)
        return 1;
    PSH_VIEW_SLOT slot;
    const int opened = PrivPSHOpenView(handle, current, size, &slot);
    if (opened == 0)
        return 0;
    if (opened == 2) {
        // The last handle on that version let it go: it is gone, not current.
        PCloseHandle(slot.mapping);
        word(handle, kSizeWords + current) = 0;
        word(handle, kCurrentWord) = -1;
        return 0;
    }
    // The old pending view is given up only now that the new one is open, so a failed open keeps
    // it.
    PSHBlkCloseLast(handle);
    handle->pending = slot;
    handle->pendingId = current;
    word(handle, kRefWords + current) += 1;
    return 1;
}

// The first registered handle starts the update thread. If that fails, the handle is taken off the
// list again and 0 tells the caller to dispose of it.
BOOL PSHLSTAdd(PSH_BLOCK* handle)
{
    if (g_listSection == nullptr)
        return 0;
    PEnterCriticalSection(g_listSection);
    PInsertHeadList(&g_handles, &handle->link);
    g_handleCount += 1;
    BOOL ok = 1;
    if (g_handleCount == 1) {
        g_stopEvent = PCreateEvent(nullptr, 0, 0, nullptr);
        g_updateThread = g_stopEvent != nullptr
            ? PCreateThread(nullptr, 0, PSHControlThread, g_stopEvent, 0, nullptr)
            : nullptr;
        if (g_updateThread == nullptr) {
            if (g_stopEvent != nullptr)
                PCloseHandle(g_stopEvent);
            g_stopEvent = nullptr;
            PRemoveEntryList(&handle->link);
            g_handleCount -= 1;
            ok = 0;
        }
    }
    PLeaveCriticalSection(g_listSection);
    return ok;
}

// The event arrives as an argument because takeUpdateThread clears the global before signalling
// it. The wait doubles as the pause between passes: a timeout runs a pass, any other result ends
// the thread.
void* PSHControlThread(void* stopEvent)
{
    pthread_setname_np(pthread_self(), "psh-update");
    while (PWaitForSingleObject(static_cast<HANDLE>(stopEvent), kUpdatePassMs) == ZET_WAIT_TIMEOUT)
        PSHUpdateControlBlocks();
    return nullptr;
}

// The section is held for the whole pass, and PSHfree unlinks handles under it, so a listed handle
// cannot be freed during its visit. A block lock held for long therefore also delays registering
// and freeing.
void PSHUpdateControlBlocks(void)
{
    if (g_listSection == nullptr)
        return;
    PEnterCriticalSection(g_listSection);
    for (LIST_ENTRY* entry = g_handles.next; entry != &g_handles; entry = entry->next) {
        // The link sits inside the handle, so subtracting its offset gives the handle's address.
        auto* handle = reinterpret_cast<PSH_BLOCK*>(reinterpret_cast<char*>(entry) - offsetof(PSH_BLOCK, link));
        if (PrivPSHLockControlBlock(handle)) {
            // The result can be ignored: the next pass tries again.
            PSHBlkUpdateLast(handle);
            unlockBlock(handle);
        }
    }
    PLeaveCriticalSection(g_listSection);
}

PSH_BLOCK* PrivPSHmallocfrombuffer(const char* name, const void* source, DWORD size, DWORD global)
{
    if (!PrivPSHValidateName(name) || size == 0)
        return nullptr;
    PSH_BLOCK* handle = PrivPSHCreateControlBlock(name, global, PSH_CREATE_OR_ATTACH);
    if (handle == nullptr)
        return nullptr;
    if (!PrivPSHAllocateView(handle, size) && !PrivPSHAllocateView(handle, size)) {
        dropControlBlock(handle, true);
        return nullptr;
    }
    // Copied while the block's lock is still held, so other handles cannot map the new version
    // before its data is complete.
    if (source != nullptr)
        std::memcpy(handle->actual.view, source, size);
    return unlockAndRegister(handle);
}

PSH_BLOCK* PSHmalloc(const char* name, DWORD size, DWORD global)
{
    return createBlock(name, nullptr, size, global, false);
}

PSH_BLOCK* PSHmallocfrombuffer(const char* name, const void* source, DWORD size, DWORD global)
{
    return createBlock(name, source, size, global, true);
}

PSH_BLOCK* PSHmallocmapfrombuffer(const char* name, const void* source, DWORD size, DWORD global)
{
    return createBlock(name, source, size, global, true);
}

// The version found becomes pending only; the first PSHgetbuffer makes it the one in use. Until
// then PSHgetsize returns 0 and PSHgetid -1. A block without a current version can be attached
// too.
PSH_BLOCK* PrivPSHattach(const char* name, DWORD global)
{
    PSH_BLOCK* handle = PrivPSHCreateControlBlock(name, global, PSH_ATTACH_ONLY);
    if (handle == nullptr)
        return nullptr;
    if (!PSHBlkUpdateLast(handle)) {
        dropControlBlock(handle, true);
        return nullptr;
    }
    return unlockAndRegister(handle);
}

PSH_BLOCK* PSHattach(const char* name, DWORD global)
{
    return PrivPSHattach(name, global);
}

// May switch versions, after which the pointer from an earlier call belongs to a version this
// handle no longer counts. Fetch the pointer again for each use.
void* PSHgetbuffer(PSH_BLOCK* handle)
{
    if (!PrivPSHLockControlBlock(handle))
        return nullptr;
    const LONG current = word(handle, kCurrentWord);
    // Looks for a new version at once instead of waiting for the next pass. If it cannot be
    // opened, the view in use stays.
    if (current != -1 && current != handle->actualId && current != handle->pendingId)
        PSHBlkUpdateLast(handle);
    if (handle->pendingId != -1 && handle->pendingId != handle->actualId) {
        PSHBlkCloseActual(handle);
        // The view moves from pending to actual together with its reference, so no count changes
        // and the pending slot is cleared without closing.
        handle->actual = handle->pending;
        handle->actualId = handle->pendingId;
        clearSlot(&handle->pending);
        handle->pendingId = -1;
    }
    void* view = handle->actual.view;
    unlockBlock(handle);
    return view;
}

// Returns -1 for an invalid handle. It never switches views, so with version 2 in use and 3
// pending it keeps returning 1 until PSHgetbuffer is called.
int PSHhaschanged(PSH_BLOCK* handle)
{
    if (!PrivPSHLockControlBlock(handle))
        return -1;
    const LONG current = word(handle, kCurrentWord);
    if (current != -1 && current != handle->pendingId && current != handle->actualId)
        PSHBlkUpdateLast(handle);
    // A pending version that the next buffer request would switch to is a change,
    // whether this call or the update thread found it.
    const LONG pending = handle->pendingId;
    const int changed
        = pending != -1 && (pending != word(handle, kCurrentWord) || pending != handle->actualId) ? 1 : 0;
    unlockBlock(handle);
    return changed;
}

// Size of the version in use, not of a newer pending one, so it matches the pointer last returned
// by PSHgetbuffer.
DWORD PSHgetsize(PSH_BLOCK* handle)
{
    if (!PrivPSHLockControlBlock(handle))
        return 0;
    const DWORD size = handle->actualId != -1 ? handle->actual.size : 0;
    unlockBlock(handle);
    return size;
}

// The pointer leads into the handle itself and ends with PSHfree. No lock is needed, as the name
// is not changed after creation.
const char* PSHgetname(PSH_BLOCK* handle)
{
    return validHandle(handle) ? handle->name : nullptr;
}

LONG PSHgetid(PSH_BLOCK* handle)
{
    if (!PrivPSHLockControlBlock(handle))
        return -1;
    const LONG id = handle->actualId;
    unlockBlock(handle);
    return id;
}

// Switches this handle to a chosen version, current or not. The block's current version stays as
// it is, so the next PSHgetbuffer goes back to it. On failure the view in use is kept.
void* attachToSharedMem(PSH_BLOCK* handle, LONG id)
{
    if (!PrivPSHLockControlBlock(handle))
        return nullptr;
    void* view = nullptr;
    const DWORD size = id >= 0 && id < PSH_MAX_VERSIONS ? static_cast<DWORD>(word(handle, kSizeWords + id)) : 0;
    PSH_VIEW_SLOT slot;
    const int opened = size != 0 ? PrivPSHOpenView(handle, id, size, &slot) : 0;
    // Having created the mapping means that the version no longer existed, so the empty one is
    // dropped.
    if (opened == 2)
        PCloseHandle(slot.mapping);
    if (opened == 1) {
        PSHBlkCloseActual(handle);
        handle->actual = slot;
        handle->actualId = id;
        word(handle, kRefWords + id) += 1;
        view = slot.view;
    }
    unlockBlock(handle);
    return view;
}

void PSHfree(PSH_BLOCK* handle)
{
    if (!validHandle(handle) || g_listSection == nullptr)
        return;
    HANDLE thread = nullptr;
    HANDLE event = nullptr;
    PEnterCriticalSection(g_listSection);
    // Unlinked first, so the update thread cannot reach the handle while it is being taken apart.
    PRemoveEntryList(&handle->link);
    g_handleCount -= 1;
    if (g_handleCount == 0)
        takeUpdateThread(&thread, &event);
    PLeaveCriticalSection(g_listSection);
    // Done outside the section, since the thread may be waiting for it to finish a pass and the
    // join would then never return.
    stopUpdateThread(thread, event);

    if (!PrivPSHLockControlBlock(handle))
        return;
    handle->magic = PSH_MAGIC_FREED;
    // Both references go back while the lock is held and the control view is still there;
    // dropControlBlock ends both.
    PSHBlkCloseLast(handle);
    PSHBlkCloseActual(handle);
    dropControlBlock(handle, true);
}

int PSHcanupdate(void)
{
    return 1;
}

int PSHsynclost(void)
{
    return 0;
}

int PSHrealloc(PSH_BLOCK*, DWORD)
{
    return 1;
}

// Returns 0 for success, also when the table already exists, and 1 when memory runs out, unlike
// the BOOL functions above.
int PSHADM_Init(void)
{
    if (g_adminTable != nullptr)
        return 0;
    g_adminTable = static_cast<void**>(Pcalloc(kAdminEntries, sizeof(void*), 0));
    return g_adminTable != nullptr ? 0 : 1;
}

// Call before PSHOneTimeRelease, since PSHfree needs the list section to free the blocks in the
// table.
void PSHADM_Release(void)
{
    if (g_adminTable == nullptr)
        return;
    for (int i = 0; i < kAdminEntries; ++i)
        if (g_adminTable[i] != nullptr)
            PSHfree(static_cast<PSH_BLOCK*>(g_adminTable[i]));
    Pfree(g_adminTable);
    g_adminTable = nullptr;
}

int isWindowsVista(void)
{
    return 0;
}

} // extern "C"
