// The resource manager: a table of named reader/writer locks kept in a shared
// region, so threads of several processes can hold one resource shared or
// exclusive by name. The manager lock serialises the table; each object's own
// named mutex serialises its lock words, and waiters sleep on its readers and
// writers semaphores.
#include "Internal.h"
#include "zetalloc.h"
#include "zetplat.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

using Tivor::Zetalloc::kMapAllAccess;
using Tivor::Zetalloc::kPageReadWrite;

constexpr DWORD kRegionUnit = 4096;
// The header words end where the index begins, so this equals kIndexOffset and both must move
// together.
constexpr uint32_t kHeaderBytes = 24;
// Distance from one slot to the next; all slot offsets and run lengths are computed in this step.
constexpr uint32_t kSlotBytes = 64;
constexpr uint32_t kIndexOffset = 24;
constexpr LONG kSemaphoreMaximum = 0x7FFF;
// Built names that do not fit here with their terminator are refused, never cut short, since a cut
// name could match another resource's.
constexpr size_t kNameBuffer = 96;

// Region header words.
constexpr uint32_t kCountAt = 4;
constexpr uint32_t kCapacityAt = 8;
constexpr uint32_t kScopeAt = 12;
// Offset of the first free run. 0 means none, which is unambiguous because offset 0 is the header.
constexpr uint32_t kFreeRunAt = 16;
constexpr uint32_t kIndexAt = 20;

// Shared data is addressed by offset from the region start, as each process may map the region at
// a different address.
uint32_t& u32(RSC_MANAGER* manager, uint32_t offset)
{
    return *reinterpret_cast<uint32_t*>(manager->region + offset);
}

RSC_SLOT* slotAt(RSC_MANAGER* manager, uint32_t offset)
{
    return reinterpret_cast<RSC_SLOT*>(manager->region + offset);
}

uint32_t offsetOf(RSC_MANAGER* manager, const RSC_SLOT* slot)
{
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(slot) - manager->region);
}

// A free slot has no name, so the name bytes of a run's first slot hold the number of slots in the
// run. Reading this on a slot in use would read its name.
uint32_t& runLength(RSC_SLOT* slot)
{
    return *reinterpret_cast<uint32_t*>(slot->name);
}

// Slots start right after an index of one 4-byte entry per slot. With a capacity of 59 that is 24
// + 4 * 59 = 260.
uint32_t firstSlotOffset(RSC_MANAGER* manager)
{
    return kHeaderBytes + 4 * u32(manager, kCapacityAt);
}

// Each entry is the region offset of a slot, and entries are kept in name order. Sorting therefore
// moves 4-byte entries and never the slots, whose addresses open handles hold.
uint32_t& indexEntry(RSC_MANAGER* manager, DWORD position)
{
    return u32(manager, kIndexOffset + 4 * position);
}

// Two wait results count as holding the lock. After any other result the caller does not own it
// and must not touch the shared words.
bool acquired(DWORD waitResult)
{
    return waitResult == ZET_WAIT_OBJECT_0 || waitResult == 0x80u;
}

// A live process (this one included) that made a named lock keeps others from
// creating it again, so they open it instead: every handle on one name then
// serialises on the same lock, in all processes.
HANDLE createOrOpenMutex(void* security, const char* name)
{
    HANDLE lock = PCreateMutex(security, 0, name);
    return lock != nullptr ? lock : POpenMutex(0x1F0001, 0, name);
}

// The semaphore starts at 0, so a waiter sleeps until a releaser adds a count for it.
HANDLE createOrOpenSemaphore(void* security, const char* name)
{
    HANDLE semaphore = PCreateSemaphore(security, 0, kSemaphoreMaximum, name);
    return semaphore != nullptr ? semaphore : POpenSemaphore(0x1F0003, 0, name);
}

// Builds the semaphore name from the resource name, for example "db" and "xxR" give "dbxxR", and
// hands it to make. A null or overlong name gives nullptr without calling make.
HANDLE suffixed(HANDLE (*make)(void*, const char*), void* security, const char* name, const char* suffix)
{
    if (name == nullptr)
        return nullptr;
    char full[kNameBuffer];
    const int n = std::snprintf(full, sizeof full, "%s%s", name, suffix);
    return n > 0 && static_cast<size_t>(n) < sizeof full ? make(security, full) : nullptr;
}

HANDLE openSuffixed(const char* name, const char* suffix)
{
    return suffixed([](void*, const char* full) { return POpenSemaphore(0x1F0003, 0, full); }, nullptr, name, suffix);
}

void closeIfSet(HANDLE handle)
{
    if (handle != nullptr)
        PCloseHandle(handle);
}

// The optional waitResult lets ResourceObjectClose report why the lock could not be taken.
bool lockManager(RSC_MANAGER* manager, DWORD* waitResult = nullptr)
{
    const DWORD result = rscWaitForSingleObject(manager->lock, ZET_INFINITE);
    if (waitResult != nullptr)
        *waitResult = result;
    return acquired(result);
}

// Also used for half-built handles, hence the null-tolerant closes. It leaves the slot and its
// open count alone, so the caller must have settled those and released the lock.
void freeObjectHandle(RSC_OBJECT* object)
{
    closeIfSet(object->readers);
    closeIfSet(object->writers);
    closeIfSet(object->lock);
    object->magic = 0;
    Pfree(object);
}

// Opens the object in slot with its lock and semaphores and counts the handle.
RSC_OBJECT* openSlot(RSC_MANAGER* manager, RSC_SLOT* slot)
{
    // The slot is null when a position lies past the end of the table; the mark rejects a slot
    // that is not in use.
    if (slot == nullptr || slot->mark != RSC_SLOT_MAGIC)
        return nullptr;
    auto* object = static_cast<RSC_OBJECT*>(Pcalloc(1, sizeof(RSC_OBJECT), 0));
    if (object == nullptr)
        return nullptr;
    // The names come from the slot, not from the caller: lookup ignores case, so the caller's
    // spelling may differ from the one the lock was made with.
    object->lock = rscOpenMutex(slot->name);
    object->readers = rscOpenReadersSemaphore(slot->name);
    object->writers = rscOpenWritersSemaphore(slot->name);
    if (object->lock == nullptr || object->readers == nullptr || object->writers == nullptr) {
        freeObjectHandle(object);
        return nullptr;
    }
    object->magic = RSC_OBJECT_MAGIC;
    object->manager = manager;
    object->slot = slot;
    // Counts handles in all processes. It is raised only once nothing can fail any more, so the
    // error path above has nothing to undo.
    slot->openCount += 1;
    return object;
}

// Must run under the manager lock: the position found by the search is used again for the
// insertion, and a table change in between would break the name order.
RSC_OBJECT* createObject(RSC_MANAGER* manager, void* security, const char* name)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length == 0 || length > RSC_MAX_NAME)
        return nullptr;
    DWORD position = 0;
    // A result of 2 means the name is already there, so the existing object is opened and the last
    // error tells the caller it was not new.
    if (rscGetOrderedInsertionPos(manager, name, &position) == 2) {
        RSC_OBJECT* existing = openSlot(manager, rscGetObjectByOrderedPosition(manager, position));
        if (existing != nullptr)
            SetLastError(ZET_ERROR_ALREADY_EXISTS);
        return existing;
    }
    if (u32(manager, kCountAt) >= u32(manager, kCapacityAt))
        return nullptr;
    auto* object = static_cast<RSC_OBJECT*>(Pcalloc(1, sizeof(RSC_OBJECT), 0));
    if (object == nullptr)
        return nullptr;
    // The lock and semaphores are made before a slot is taken, so a failure here only closes
    // handles and never has to give a slot back.
    object->lock = rscCreateMutex(security, name);
    object->readers = rscCreateReadersSemaphore(security, name);
    object->writers = rscCreateWritersSemaphore(security, name);
    RSC_SLOT* slot = object->lock != nullptr && object->readers != nullptr && object->writers != nullptr
        ? rscAllocateSharedObject(manager)
        : nullptr;
    if (slot == nullptr) {
        freeObjectHandle(object);
        return nullptr;
    }
    // The allocator does not clear slots: one that was the head of a run still carries the
    // free-run mark and its length.
    std::memset(slot, 0, sizeof *slot);
    std::memcpy(slot->name, name, length + 1);
    slot->openCount = 1;
    slot->mark = RSC_SLOT_MAGIC;
    // The slot enters the index only when its name is in place, because the binary search compares
    // names through the index.
    rscAddToOrderedListByPos(manager, position, offsetOf(manager, slot));
    object->magic = RSC_OBJECT_MAGIC;
    object->manager = manager;
    object->slot = slot;
    return object;
}

RSC_OBJECT* openObject(RSC_MANAGER* manager, const char* name)
{
    DWORD position = 0;
    if (name == nullptr || rscGetOrderedInsertionPos(manager, name, &position) != 2)
        return nullptr;
    return openSlot(manager, rscGetObjectByOrderedPosition(manager, position));
}

// Drops one handle; the last one also removes the name from the table. Needs the manager lock for
// the index and free runs. When the object's lock cannot be taken it returns 0 and the handle
// stays usable.
DWORD closeObject(RSC_MANAGER* manager, RSC_OBJECT* object)
{
    if (!acquired(rscWaitForSingleObject(object->lock, ZET_INFINITE)))
        return 0;
    object->magic = 0;
    RSC_SLOT* slot = object->slot;
    if (slot->openCount > 0)
        slot->openCount -= 1;
    if (slot->openCount == 0) {
        DWORD position = 0;
        // The position is searched afresh, since other insertions and removals may have shifted
        // it. This must come before the slot is freed, which wipes the name being searched for.
        if (rscGetOrderedInsertionPos(manager, slot->name, &position) == 2)
            rscRemoveFromOrderedListByPos(manager, position);
        rscFreeSharedObject(manager, slot);
    }
    PReleaseMutex(object->lock);
    freeObjectHandle(object);
    return 1;
}

// Runs body under the object's lock; 0 for invalid handles or a failed lock.
template <typename Body> BOOL underObjectLock(RSC_MANAGER* manager, RSC_OBJECT* object, Body body)
{
    // The handles are validated before the wait because the wait itself uses object->lock.
    if (!rscValidateManager(manager) || !rscValidateObject(object)
        || !acquired(rscWaitForSingleObject(object->lock, ZET_INFINITE)))
        return 0;
    const BOOL result = body(*object->slot);
    PReleaseMutex(object->lock);
    return result;
}

// Gives up the object lock while sleeping on a semaphore, then takes it again.
void sleepOn(RSC_OBJECT* object, HANDLE semaphore)
{
    // No wake-up is lost between the release and the wait: the caller has already counted itself
    // as waiting, and the semaphore keeps a count released before the sleeper arrives.
    PReleaseMutex(object->lock);
    rscWaitForSingleObject(semaphore, ZET_INFINITE);
    rscWaitForSingleObject(object->lock, ZET_INFINITE);
}

// State 0 is free, a positive state is the number of shared holds, and a negative one is the depth
// of the exclusive hold, so -2 is held twice by its owner. State -1 with owner 0 is reserved for a
// woken writer.
bool takeable(const RSC_SLOT& slot)
{
    return slot.state == 0 || (slot.state == -1 && slot.owner == 0);
}

void waitAsWriter(RSC_OBJECT* object, RSC_SLOT& slot)
{
    // The test is repeated after each sleep because another writer may take the reservation before
    // the woken one gets the lock back. The loser counts itself as waiting again.
    while (!takeable(slot)) {
        slot.waitingWriters += 1;
        sleepOn(object, object->writers);
    }
    slot.state = -1;
    slot.owner = PGetCurrentThreadId();
}

// Call only with waitingWriters above 0. The reservation keeps new readers out until a writer
// claims it, and the count is lowered here, not by the writer that wakes.
void wakeOneWriter(RSC_OBJECT* object, RSC_SLOT& slot)
{
    slot.state = -1;
    slot.owner = 0;
    slot.waitingWriters -= 1;
    PReleaseSemaphore(object->writers, 1, nullptr);
}

// Counts every waiting reader into the state on top of `holders`, then wakes them.
void admitReaders(RSC_OBJECT* object, RSC_SLOT& slot, int32_t holders)
{
    // Woken readers do not touch the state themselves, so it must already include them. With
    // holders 1 and three readers waiting, the state becomes 4, the waiting count 0, and the
    // semaphore is released by 3.
    const auto readers = static_cast<LONG>(slot.waitingReaders);
    slot.state = holders + readers;
    slot.waitingReaders = 0;
    if (readers > 0)
        PReleaseSemaphore(object->readers, readers, nullptr);
}

} // namespace

extern "C" {

const char* const g_rscScopeNames[2] = {"RESOURCE_SCOPE_SESSION", "RESOURCE_SCOPE_GLOBAL"};

// Adds the "Global\" prefix for the global scope only. An empty name stays empty without a prefix,
// and a result that would be cut short gives nullptr.
char* rscInitializeName(char* out, size_t outSize, const char* name, DWORD scope)
{
    if (out == nullptr || outSize == 0 || name == nullptr)
        return nullptr;
    if (name[0] == '\0') {
        out[0] = '\0';
        return out;
    }
    const int n = std::snprintf(out, outSize, "%s%s", scope == RESOURCE_SCOPE_GLOBAL ? "Global\\" : "", name);
    return n > 0 && static_cast<size_t>(n) < outSize ? out : nullptr;
}

DWORD rscWaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return PWaitForSingleObject(handle, milliseconds);
}

HANDLE rscCreateMutex(void* security, const char* name)
{
    return name != nullptr ? createOrOpenMutex(security, name) : nullptr;
}

HANDLE rscOpenMutex(const char* name)
{
    return name != nullptr ? POpenMutex(0x1F0001, 0, name) : nullptr;
}

HANDLE rscCreateSemaphore(void* security, const char* name)
{
    return name != nullptr ? createOrOpenSemaphore(security, name) : nullptr;
}

HANDLE rscOpenSemaphore(const char* name)
{
    return name != nullptr ? POpenSemaphore(0x1F0003, 0, name) : nullptr;
}

HANDLE rscCreateReadersSemaphore(void* security, const char* name)
{
    return suffixed(createOrOpenSemaphore, security, name, "xxR");
}

HANDLE rscOpenReadersSemaphore(const char* name)
{
    return openSuffixed(name, "xxR");
}

HANDLE rscCreateWritersSemaphore(void* security, const char* name)
{
    return suffixed(createOrOpenSemaphore, security, name, "xxW");
}

HANDLE rscOpenWritersSemaphore(const char* name)
{
    return openSuffixed(name, "xxW");
}

HANDLE rscCreateFileMapping(void* security, const char* name, DWORD scope, DWORD size)
{
    char full[kNameBuffer];
    if (rscInitializeName(full, sizeof full, name, scope) == nullptr)
        return nullptr;
    return PCreateFileMapping(nullptr, security, kPageReadWrite, 0, size, full);
}

HANDLE rscOpenFileMapping(const char* name, DWORD scope)
{
    char full[kNameBuffer];
    if (rscInitializeName(full, sizeof full, name, scope) == nullptr)
        return nullptr;
    return POpenFileMapping(kMapAllAccess, 0, full);
}

// The region's own magic is checked as well, so a manager whose shared table was never set up is
// refused.
BOOL rscValidateManager(const RSC_MANAGER* manager)
{
    return manager != nullptr && manager->magic == RSC_MANAGER_MAGIC && manager->lock != nullptr
            && manager->mapping != nullptr && manager->region != nullptr
            && *reinterpret_cast<const uint16_t*>(manager->region) == RSC_REGION_MAGIC
        ? 1
        : 0;
}

// The mark is read from the shared slot, so a handle is also refused while its slot is free.
BOOL rscValidateObject(const RSC_OBJECT* object)
{
    return object != nullptr && object->magic == RSC_OBJECT_MAGIC && object->lock != nullptr
            && object->readers != nullptr && object->writers != nullptr && object->manager != nullptr
            && object->slot != nullptr && object->slot->mark == RSC_SLOT_MAGIC
        ? 1
        : 0;
}

RSC_MANAGER* ResourceManagerCreate(void* security, const char* name, DWORD scope, DWORD size)
{
    if (name == nullptr)
        return nullptr;
    // Rounds up to whole units: 0 gives 4096 and 5000 gives 8192.
    const DWORD regionSize = size == 0 ? kRegionUnit : (size + kRegionUnit - 1) / kRegionUnit * kRegionUnit;
    // A size near the top of the DWORD range wraps in the rounding and comes out smaller than
    // requested, which the first test catches. The second demands room for the header, one index
    // entry and one slot.
    if (regionSize < size || regionSize < kHeaderBytes + 4 + kSlotBytes)
        return nullptr;
    char mappingName[kNameBuffer];
    const int n = std::snprintf(mappingName, sizeof mappingName, "%srscMM", name);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof mappingName)
        return nullptr;
    auto* manager = static_cast<RSC_MANAGER*>(Pcalloc(1, sizeof(RSC_MANAGER), 0));
    if (manager == nullptr)
        return nullptr;
    // On failure each later step is skipped and leaves null, so the single cleanup below covers
    // all cases.
    manager->lock = rscCreateMutex(security, name);
    manager->mapping = manager->lock != nullptr ? rscCreateFileMapping(security, mappingName, scope, regionSize) : nullptr;
    manager->region = manager->mapping != nullptr
        ? static_cast<uint8_t*>(PMapViewOfFile(manager->mapping, kMapAllAccess, 0, 0, 0))
        : nullptr;
    if (manager->region == nullptr || !lockManager(manager)) {
        closeIfSet(manager->mapping);
        closeIfSet(manager->lock);
        Pfree(manager);
        return nullptr;
    }
    // Tested under the lock, so just one creator builds the table. Later ones keep the existing
    // entries and the first creator's capacity, whatever size they asked for.
    if (*reinterpret_cast<uint16_t*>(manager->region) != RSC_REGION_MAGIC) {
        // Each object costs one index entry and one slot, 68 bytes together. A 4096-byte region
        // gives (4096 - 24) / 68 = 59 objects.
        const uint32_t capacity = (regionSize - kHeaderBytes) / (4 + kSlotBytes);
        std::memset(manager->region, 0, regionSize);
        u32(manager, kCountAt) = 0;
        u32(manager, kCapacityAt) = capacity;
        u32(manager, kScopeAt) = scope;
        u32(manager, kIndexAt) = kIndexOffset;
        // All slots start as one free run. In a run's first slot openCount is the offset of the
        // next run, so 0 ends the chain. The region magic is written last, so a setup that was cut
        // off is done again by the next creator.
        RSC_SLOT* run = slotAt(manager, firstSlotOffset(manager));
        run->mark = RSC_FREE_RUN_MAGIC;
        run->openCount = 0;
        runLength(run) = capacity;
        u32(manager, kFreeRunAt) = firstSlotOffset(manager);
        *reinterpret_cast<uint16_t*>(manager->region) = RSC_REGION_MAGIC;
    }
    PReleaseMutex(manager->lock);
    // Set last, since rscValidateManager refuses the manager until then.
    manager->magic = RSC_MANAGER_MAGIC;
    return manager;
}

// Close the objects first: their handles keep a pointer to this manager, and ResourceObjectClose
// needs it valid. The shared table is not changed.
void ResourceManagerClose(RSC_MANAGER* manager)
{
    if (!rscValidateManager(manager))
        return;
    manager->magic = 0;
    PCloseHandle(manager->lock);
    PCloseHandle(manager->mapping);
    Pfree(manager);
}

// Takes the last slot of the first run, so the run's head keeps its mark and link. With a run of
// 59 at offset 260, the length drops to 58 and the slot at 260 + 64 * 58 = 3972 is returned. The
// contents are not cleared.
RSC_SLOT* rscAllocateSharedObject(RSC_MANAGER* manager)
{
    const uint32_t head = u32(manager, kFreeRunAt);
    if (head == 0)
        return nullptr;
    RSC_SLOT* run = slotAt(manager, head);
    // The last slot of a run is its head, so the run leaves the chain and its successor becomes
    // first.
    if (runLength(run) <= 1) {
        u32(manager, kFreeRunAt) = run->openCount;
        return run;
    }
    runLength(run) -= 1;
    return slotAt(manager, head + kSlotBytes * runLength(run));
}

// The slot must already be out of the index. Wiping it also clears the in-use mark, so handles
// that still point to it fail validation.
void rscFreeSharedObject(RSC_MANAGER* manager, RSC_SLOT* slot)
{
    const uint32_t offset = offsetOf(manager, slot);
    std::memset(slot, 0, sizeof *slot);
    runLength(slot) = 1;
    // The first slot is preceded by the index, not by another slot.
    if (offset > firstSlotOffset(manager)) {
        RSC_SLOT* before = slotAt(manager, offset - kSlotBytes);
        // A run head directly in front must be a run of one, or this slot would already belong to
        // it. The two become one run, with no change to the chain.
        if (before->mark == RSC_FREE_RUN_MAGIC) {
            runLength(before) += 1;
            return;
        }
    }
    // Otherwise the slot becomes a run of one at the front of the chain. Runs are not merged
    // further, which costs nothing because slots are handed out singly.
    slot->mark = RSC_FREE_RUN_MAGIC;
    slot->openCount = u32(manager, kFreeRunAt);
    u32(manager, kFreeRunAt) = offset;
}

// Binary search that ignores case. Returns 2 with the position of the match, or 1 with the
// position where the name belongs. Among "Ant", "Cat" and "Dog", "cow" compares with "Cat", then
// "Dog", and yields 1 with position 2.
int rscGetOrderedInsertionPos(RSC_MANAGER* manager, const char* name, DWORD* position)
{
    DWORD low = 0;
    DWORD high = u32(manager, kCountAt);
    while (low < high) {
        const DWORD middle = low + (high - low) / 2;
        const int order = strcasecmp(slotAt(manager, indexEntry(manager, middle))->name, name);
        if (order == 0) {
            *position = middle;
            return 2;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    *position = low;
    return 1;
}

// The caller must have checked that count is below capacity, since one more entry would run into
// the first slot. With 5 entries and position 2, three entries (12 bytes) move up.
void rscAddToOrderedListByPos(RSC_MANAGER* manager, DWORD position, uint32_t slotOffset)
{
    const DWORD count = u32(manager, kCountAt);
    std::memmove(&indexEntry(manager, position + 1), &indexEntry(manager, position), 4 * (count - position));
    indexEntry(manager, position) = slotOffset;
    u32(manager, kCountAt) = count + 1;
}

void rscRemoveFromOrderedListByPos(RSC_MANAGER* manager, DWORD position)
{
    const DWORD count = u32(manager, kCountAt);
    if (position >= count)
        return;
    // Closes the gap, and for the last entry moves 0 bytes. memmove is needed because source and
    // destination overlap.
    std::memmove(&indexEntry(manager, position), &indexEntry(manager, position + 1), 4 * (count - position - 1));
    u32(manager, kCountAt) = count - 1;
}

RSC_SLOT* rscGetObjectByOrderedPosition(RSC_MANAGER* manager, DWORD position)
{
    return position < u32(manager, kCountAt) ? slotAt(manager, indexEntry(manager, position)) : nullptr;
}

// The Unsafe variants skip the manager lock; the caller must hold it for the whole call.
RSC_OBJECT* ResourceObjectCreateUnsafe(RSC_MANAGER* manager, void* security, const char* name)
{
    return rscValidateManager(manager) ? createObject(manager, security, name) : nullptr;
}

RSC_OBJECT* ResourceObjectCreate(RSC_MANAGER* manager, void* security, const char* name)
{
    if (!rscValidateManager(manager) || !lockManager(manager))
        return nullptr;
    RSC_OBJECT* object = createObject(manager, security, name);
    PReleaseMutex(manager->lock);
    return object;
}

RSC_OBJECT* ResourceObjectOpenUnsafe(RSC_MANAGER* manager, DWORD, const char* name)
{
    return rscValidateManager(manager) ? openObject(manager, name) : nullptr;
}

RSC_OBJECT* ResourceObjectOpen(RSC_MANAGER* manager, DWORD, const char* name)
{
    if (!rscValidateManager(manager) || !lockManager(manager))
        return nullptr;
    RSC_OBJECT* object = openObject(manager, name);
    PReleaseMutex(manager->lock);
    return object;
}

// Allows walking the table in name order until nullptr. Positions shift when other threads or
// processes add or remove names between calls.
RSC_OBJECT* ResourceObjectOpenByOrderedPos(RSC_MANAGER* manager, DWORD position)
{
    if (!rscValidateManager(manager) || !lockManager(manager))
        return nullptr;
    RSC_OBJECT* object = openSlot(manager, rscGetObjectByOrderedPosition(manager, position));
    PReleaseMutex(manager->lock);
    return object;
}

DWORD ResourceObjectCloseUnsafe(RSC_MANAGER* manager, RSC_OBJECT* object)
{
    return rscValidateManager(manager) && rscValidateObject(object) ? closeObject(manager, object) : 0;
}

// Returns 1 when closed, 0 for invalid handles or a failed object lock, and the wait result when
// the manager lock fails. The manager lock is taken before the object's lock; taking them in the
// reverse order elsewhere could deadlock.
DWORD ResourceObjectClose(RSC_MANAGER* manager, RSC_OBJECT* object)
{
    if (!rscValidateManager(manager) || !rscValidateObject(object))
        return 0;
    DWORD waitResult = 0;
    if (!lockManager(manager, &waitResult))
        return waitResult;
    const DWORD result = closeObject(manager, object);
    PReleaseMutex(manager->lock);
    return result;
}

BOOL ResourceObjectAcquireShared(RSC_MANAGER* manager, RSC_OBJECT* object)
{
    return underObjectLock(manager, object, [&](RSC_SLOT& slot) {
        // Newcomers queue behind waiting writers even while the resource is only shared, so a
        // stream of readers cannot keep a writer out.
        if (slot.waitingWriters == 0 && slot.state >= 0) {
            slot.state += 1;
        } else if (slot.state < 0 && slot.owner == PGetCurrentThreadId()) {
            // The exclusive owner asking for shared access just nests its hold one deeper, as
            // waiting for itself would never end.
            slot.state -= 1;
        } else {
            // The releaser counts this reader into the state before waking it.
            slot.waitingReaders += 1;
            sleepOn(object, object->readers);
        }
        return 1;
    });
}

BOOL ResourceObjectAcquireExclusive(RSC_MANAGER* manager, RSC_OBJECT* object)
{
    return underObjectLock(manager, object, [&](RSC_SLOT& slot) {
        // The owner nests, for example from -1 to -2, and needs one release per acquire. Everyone
        // else waits until the state is takeable.
        if (!takeable(slot) && slot.owner == PGetCurrentThreadId())
            slot.state -= 1;
        else
            waitAsWriter(object, slot);
        return 1;
    });
}

BOOL ResourceObjectRelease(RSC_MANAGER* manager, RSC_OBJECT* object)
{
    return underObjectLock(manager, object, [&](RSC_SLOT& slot) {
        if (slot.state == 0)
            return 0;
        if (slot.state < 0) {
            // A nested hold only gets shallower, for example from -2 to -1. At 0 the next writer
            // goes first, and only without writers are all waiting readers admitted together.
            slot.state += 1;
            if (slot.state == 0) {
                slot.owner = 0;
                if (slot.waitingWriters > 0)
                    wakeOneWriter(object, slot);
                else if (slot.waitingReaders > 0)
                    admitReaders(object, slot, 0);
            }
            return 1;
        }
        slot.state -= 1;
        // Readers still queued here are waiting behind that writer and are admitted by a later
        // exclusive release or conversion.
        if (slot.state == 0 && slot.waitingWriters > 0)
            wakeOneWriter(object, slot);
        return 1;
    });
}

BOOL ResourceObjectExclusiveToShared(RSC_MANAGER* manager, RSC_OBJECT* object)
{
    return underObjectLock(manager, object, [&](RSC_SLOT& slot) {
        // Only the owner converts: an exclusive hold reserved for a woken writer
        // (owner 0) or held by another thread is not the caller's to give away.
        if (slot.state >= 0 || slot.owner != PGetCurrentThreadId())
            return 0;
        slot.owner = 0;
        // The whole exclusive depth collapses into one shared hold, so one release is then enough:
        // from -3 with two readers waiting, the state becomes 3. Waiting readers enter even if
        // writers are queued.
        admitReaders(object, slot, 1);
        return 1;
    });
}

// Gives up the caller's shared hold before waiting, so two converting readers do not block each
// other. While the caller waits, another writer may run, so data read earlier must be read again.
BOOL ResourceObjectSharedToExclusive(RSC_MANAGER* manager, RSC_OBJECT* object)
{
    return underObjectLock(manager, object, [&](RSC_SLOT& slot) {
        if (slot.state <= 0)
            return 0;
        if (slot.state > 1)
            slot.state -= 1;
        else
            slot.state = 0;
        // If the caller was the only reader, the state is now 0 and it gets the exclusive hold at
        // once, ahead of queued writers.
        waitAsWriter(object, slot);
        return 1;
    });
}

} // extern "C"
