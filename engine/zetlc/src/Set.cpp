// Growable sets of u32 values in the heap (the buckets of the hashes), with lazy removal so
// that a walk can remove its current element and carry on.
#include "Internal.h"

using namespace zetlc;

namespace {

// A set's heap form is four 32-bit words: magic, count, capacity and the heap-relative address of
// the element block. The step, the cursor and the pending mark live only in the TADSet handle, so
// a set attached again gets its step from the caller.
constexpr DWORD kSerialSize = 16;
enum { kCount = 1, kCapacity = 2, kBlock = 3 };
// Keeps capacity * 4 within 32 bits: 1073741823 * 4 is 4294967292.
constexpr DWORD kMaxCapacity = 0xFFFFFFFFu / 4;

// Counts an element whose removal is still pending; GetCountSet leaves it out.
DWORD rawCount(const TADSet* set)
{
    return load32(set->serial, kCount);
}

unsigned char* elements(const TADSet* set)
{
    return resolve(set->heap, load32(set->serial, kBlock), load32(set->serial, kCapacity) * 4);
}

// Grows a full set or shrinks an empty one by the step; the set is unchanged on failure.
ZETRESULT alterSet(bool grow, TADSet* set)
{
    // With step 10 the capacity grows 1, 11, 21, and an emptied set goes back from 21 to 11 to 1.
    // Shrinking needs a capacity above the step, so it never reaches zero, which IsValidSerialSet
    // would refuse.
    const DWORD count = rawCount(set);
    const DWORD capacity = load32(set->serial, kCapacity);
    DWORD wanted = capacity;
    if (grow) {
        if (count < capacity)
            return ZETLC_OK;
        if (set->step == 0 || set->step > kMaxCapacity - capacity)
            return ZETLC_ERROR_FULL;
        wanted = capacity + set->step;
    } else {
        if (count != 0 || capacity <= set->step)
            return ZETLC_OK;
        wanted = capacity - set->step;
    }
    // The new block is taken before the old one is freed, so a failure changes nothing, but the
    // heap must hold both for a moment.
    auto* fresh = static_cast<unsigned char*>(PAllocateHeapEx(set->heap, wanted * 4));
    if (fresh == nullptr)
        return ZETLC_ERROR_FULL;
    unsigned char* old = elements(set);
    std::memcpy(fresh, old, (capacity < wanted ? capacity : wanted) * 4);
    PFreeHeapEx(set->heap, &old);
    store32(set->serial, kCapacity, wanted);
    store32(set->serial, kBlock, PGetRelativeAddress(set->heap, fresh));
    return ZETLC_OK;
}

// Carries out a pending removal; true when there was one.
bool conditionalRemove(TADSet* set)
{
    if (!set->pending)
        return false;
    set->pending = 0;
    const DWORD count = rawCount(set);
    unsigned char* block = elements(set);
    if (set->index < count) {
        // Closes the gap and keeps the order. With three elements and index 1, one element (4
        // bytes) moves down and the index then names the former third one.
        std::memmove(block + 4 * set->index, block + 4 * (set->index + 1), 4 * (count - set->index - 1));
        store32(set->serial, kCount, count - 1);
    }
    // The result is ignored because a failed shrink only leaves the larger block in place; the
    // removal stands.
    if (rawCount(set) == 0)
        alterSet(false, set);
    return true;
}

} // namespace

extern "C" {

BOOL IsSerialSet(void* heap, const void* serial)
{
    // The range check comes first, so the magic is read only from an address inside the heap.
    return relativeInside(heap, serial, kSerialSize) != 0 && load32(static_cast<const unsigned char*>(serial)) == TADSET_MAGIC;
}

BOOL IsValidSerialSet(void* heap, const void* serial)
{
    if (!IsSerialSet(heap, serial))
        return 0;
    const auto* s = static_cast<const unsigned char*>(serial);
    const DWORD capacity = load32(s, kCapacity);
    // The capacity is bounded before it is multiplied, so the size given to resolve cannot wrap.
    return capacity != 0 && capacity <= kMaxCapacity && load32(s, kCount) <= capacity
        && resolve(heap, load32(s, kBlock), capacity * 4) != nullptr;
}

BOOL IsSet(const TADSet* set)
{
    return set != nullptr && IsSerialSet(set->heap, set->serial);
}

BOOL IsValidSet(const TADSet* set)
{
    return set != nullptr && IsValidSerialSet(set->heap, set->serial);
}

ZETRESULT CreateNewSet(DWORD step, void* heap, TADSet** out)
{
    if (heap == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    auto* serial = static_cast<unsigned char*>(PAllocateHeapEx(heap, kSerialSize));
    if (serial == nullptr)
        return ZETLC_ERROR_FULL;
    void* block = PAllocateHeapEx(heap, 4);
    if (block == nullptr) {
        PFreeHeapEx(heap, &serial);
        return ZETLC_ERROR_FULL;
    }
    store32(serial, 0, TADSET_MAGIC);
    store32(serial, kCapacity, 1);
    store32(serial, kBlock, PGetRelativeAddress(heap, block));
    // AttachSet validates the serial form, so magic, capacity and block must be written before
    // this call.
    const ZETRESULT r = AttachSet(step, heap, serial, out);
    if (!ZETLC_SUCCESS(r)) {
        PFreeHeapEx(heap, &block);
        PFreeHeapEx(heap, &serial);
    }
    return r;
}

ZETRESULT AttachSet(DWORD step, void* heap, void* serial, TADSet** out)
{
    if (heap == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (!IsValidSerialSet(heap, serial))
        return ZETLC_ERROR_BAD_STRUCTURE;
    TADSet* set = newHandle<TADSet>();
    if (set == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    set->step = step;
    set->heap = heap;
    set->serial = static_cast<unsigned char*>(serial);
    *out = set;
    return ZETLC_OK;
}

ZETRESULT GetSerialSet(const TADSet* set, void** serial)
{
    if (set == nullptr || serial == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    *serial = set->serial;
    return ZETLC_OK;
}

void ResetIteratorSet(TADSet* set)
{
    if (!IsValidSet(set))
        return;
    // Must run before the index moves, or the pending removal would take element 0 instead of the
    // marked one.
    conditionalRemove(set);
    set->index = 0;
}

BOOL IsEndIteratorSet(const TADSet* set)
{
    // An invalid set reads as ended, which stops a walk over it.
    if (!IsValidSet(set))
        return 1;
    const DWORD count = rawCount(set);
    // A lone element that is pending removal counts as gone, so the set already reads as empty.
    return set->index >= count || (set->pending && count == 1);
}

void AvanceIteratorSet(TADSet* set)
{
    if (!IsValidSet(set))
        return;
    if (conditionalRemove(set))
        return; // the next element slid into the index
    if (set->index < rawCount(set))
        ++set->index;
}

DWORD GetCountSet(const TADSet* set)
{
    if (!IsValidSet(set))
        return 0;
    return rawCount(set) - (set->pending ? 1 : 0);
}

ZETRESULT GetCurrentSet(const TADSet* set, DWORD* value)
{
    if (value == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (IsEndIteratorSet(set))
        return ZETLC_ERROR_NOT_FOUND;
    *value = load32(elements(set), set->index);
    return ZETLC_OK;
}

ZETRESULT AddSet(TADSet* set, DWORD value)
{
    if (!IsValidSet(set))
        return ZETLC_ERROR_BAD_STRUCTURE;
    // A pending slot is overwritten in place: the raw count stays, nothing moves and no allocation
    // can fail. Otherwise the value is appended, without a check for duplicates.
    if (set->pending && set->index < rawCount(set)) {
        store32(elements(set), set->index, value);
        set->pending = 0;
        return ZETLC_OK;
    }
    set->pending = 0;
    const ZETRESULT r = alterSet(true, set);
    if (!ZETLC_SUCCESS(r))
        return r;
    const DWORD count = rawCount(set);
    store32(elements(set), count, value);
    store32(set->serial, kCount, count + 1);
    return ZETLC_OK;
}

ZETRESULT UpdateCurrentSet(TADSet* set, DWORD value, DWORD* old)
{
    if (!IsValidSet(set))
        return ZETLC_ERROR_BAD_STRUCTURE;
    // Tests the raw count and not IsEndIteratorSet, so a lone pending element can still be
    // replaced, which cancels its removal.
    if (set->index >= rawCount(set))
        return ZETLC_ERROR_NOT_FOUND;
    unsigned char* block = elements(set);
    if (old != nullptr)
        *old = load32(block, set->index);
    store32(block, set->index, value);
    set->pending = 0;
    return ZETLC_OK;
}

ZETRESULT RemoveCurrentSet(TADSet* set, DWORD* value)
{
    if (!IsValidSet(set))
        return ZETLC_ERROR_BAD_STRUCTURE;
    // Finishes an earlier removal first, so two calls without an advance between them remove two
    // neighbouring elements.
    conditionalRemove(set);
    if (IsEndIteratorSet(set))
        return ZETLC_ERROR_NOT_FOUND;
    if (value != nullptr)
        *value = load32(elements(set), set->index);
    set->pending = 1;
    return ZETLC_OK;
}

void DestroySet(BOOL freeSerial, TADSet** set)
{
    if (set == nullptr || *set == nullptr)
        return;
    TADSet* s = *set;
    if (IsValidSet(s)) {
        // Brings the heap form up to date even when it is kept, since the pending mark is lost
        // with the handle.
        conditionalRemove(s);
        if (freeSerial) {
            unsigned char* block = elements(s);
            PFreeHeapEx(s->heap, &block);
            // Clearing the magic makes IsSerialSet refuse the freed serial if a stale address to
            // it is used.
            store32(s->serial, 0, 0);
            PFreeHeapEx(s->heap, &s->serial);
        }
    }
    PFreeEx(set);
}

} // extern "C"
