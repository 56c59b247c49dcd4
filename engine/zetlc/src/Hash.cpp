// Hashes of sets in the heap: a bucket array whose slots hold the relative addresses of the
// buckets' sets, and the HashPointer variant whose values are records in the same heap.
#include "Internal.h"

using namespace zetlc;

namespace {

DWORD bucketCount(const TADHash* hash)
{
    return GetCountArray(hash->array);
}

// Drops the handle of the attached set and leaves the set itself in the heap.
void releaseSet(TADHash* hash)
{
    DestroySet(0, &hash->set);
}

// Attaches the set of the current bucket; false for an empty or damaged bucket.
bool attachBucket(TADHash* hash)
{
    DWORD slot = 0;
    // A slot of 0 marks a bucket that has no set yet.
    if (GetArray(hash->array, hash->bucket, &slot) != ZETLC_OK || slot == 0)
        return false;
    unsigned char* serial = resolve(hash->heap, slot, 16);
    return serial != nullptr && AttachSet(hash->step, hash->heap, serial, &hash->set) == ZETLC_OK;
}

// From the current bucket upward, attaches the first set that has an element.
void attachFromCurrent(TADHash* hash)
{
    // When no later bucket has an element, the loop leaves bucket equal to the count, which is the
    // state IsEndIteratorHash recognises. Buckets that cannot be attached are passed over.
    const DWORD count = bucketCount(hash);
    for (; hash->bucket < count; ++hash->bucket) {
        if (attachBucket(hash)) {
            ResetIteratorSet(hash->set);
            if (!IsEndIteratorSet(hash->set))
                return;
            releaseSet(hash);
        }
    }
}

// On success the handle takes over the array; on failure the array is still the caller's to
// destroy.
ZETRESULT newHash(DWORD step, TADHashTest test, void* context, void* heap, TADArray* array, TADHash** out)
{
    TADHash* hash = newHandle<TADHash>();
    if (hash == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    hash->step = step;
    hash->test = test;
    hash->context = context;
    hash->heap = heap;
    hash->array = array;
    *out = hash;
    return ZETLC_OK;
}

} // namespace

extern "C" {

ZETRESULT CreateNewHash(DWORD buckets, DWORD step, TADHashTest test, void* context, void* heap, TADHash** out)
{
    if (test == nullptr || heap == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    TADArray* array = nullptr;
    ZETRESULT r = CreateNewArray(heap, buckets, &array);
    if (!ZETLC_SUCCESS(r))
        return r;
    r = newHash(step, test, context, heap, array, out);
    // The array was made just above and nothing refers to it, so its heap block goes as well as
    // its handle. AttachHash passes 0 at the same point because its array was there before.
    if (!ZETLC_SUCCESS(r))
        DestroyArray(1, &array);
    return r;
}

ZETRESULT AttachHash(DWORD step, TADHashTest test, void* context, void* heap, void* serial, TADHash** out)
{
    if (test == nullptr || heap == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    TADArray* array = nullptr;
    ZETRESULT r = AttachArray(heap, serial, &array);
    if (!ZETLC_SUCCESS(r))
        return r;
    r = newHash(step, test, context, heap, array, out);
    if (!ZETLC_SUCCESS(r))
        DestroyArray(0, &array);
    return r;
}

ZETRESULT GetSerialHash(const TADHash* hash, void** serial)
{
    if (hash == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    return GetSerialArray(hash->array, serial);
}

ZETRESULT GetSerialHeapHash(const TADHash* hash, void** heap)
{
    if (hash == nullptr || heap == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    *heap = hash->heap;
    return ZETLC_OK;
}

// Finds a key and leaves the hash positioned for the "current" calls: on a hit they act on the
// matching element. A miss keeps the key's bucket selected, so AddCurrentHash right after puts the
// value where the next search will look.
ZETRESULT SearchHash(TADHash* hash, const void* key)
{
    if (hash == nullptr || key == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    const DWORD count = bucketCount(hash);
    if (count == 0)
        return ZETLC_ERROR_BAD_STRUCTURE;
    // The first four bytes of the key pick the bucket, so a key must have at least that many: 1000
    // with 64 buckets gives bucket 40. The bucket count cannot change without moving the elements.
    const DWORD bucket = load32(static_cast<const unsigned char*>(key)) % count;
    // A set already attached for this bucket is used again, which saves checking it anew on
    // repeated searches.
    if (hash->set == nullptr || hash->bucket != bucket) {
        releaseSet(hash);
        hash->bucket = bucket;
        if (!attachBucket(hash))
            return ZETLC_ERROR_NOT_FOUND;
    }
    for (ResetIteratorSet(hash->set); !IsEndIteratorSet(hash->set); AvanceIteratorSet(hash->set)) {
        DWORD value = 0;
        GetCurrentSet(hash->set, &value);
        if (hash->test(hash, key, value, hash->context))
            return ZETLC_OK;
    }
    return ZETLC_ERROR_NOT_FOUND;
}

ZETRESULT GetCurrentHash(const TADHash* hash, DWORD* value)
{
    if (hash == nullptr || value == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (hash->set == nullptr)
        return ZETLC_ERROR_NOT_FOUND;
    return GetCurrentSet(hash->set, value);
}

// Adds to the bucket chosen by the last search or iteration, without looking for an equal key.
// Callers that want unique keys must search first and add on a miss.
ZETRESULT AddCurrentHash(TADHash* hash, DWORD value)
{
    if (hash == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    // After a finished iteration there is no current bucket, and the index would lie past the
    // array.
    if (hash->bucket >= bucketCount(hash))
        return ZETLC_ERROR_NOT_FOUND;
    if (hash->set != nullptr)
        return AddSet(hash->set, value);
    TADSet* set = nullptr;
    ZETRESULT r = CreateNewSet(hash->step, hash->heap, &set);
    if (!ZETLC_SUCCESS(r))
        return r;
    // The slot is linked before the value goes in, so a failure in either step is undone below by
    // clearing the slot and freeing the new set.
    r = SetArray(hash->array, hash->bucket, PGetRelativeAddress(hash->heap, set->serial));
    if (ZETLC_SUCCESS(r))
        r = AddSet(set, value);
    if (!ZETLC_SUCCESS(r)) {
        SetArray(hash->array, hash->bucket, 0);
        DestroySet(1, &set);
        return r;
    }
    hash->set = set;
    return ZETLC_OK;
}

ZETRESULT UpdateCurrentHash(TADHash* hash, DWORD value, DWORD* old)
{
    if (hash == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (hash->set == nullptr)
        return ZETLC_ERROR_NOT_FOUND;
    return UpdateCurrentSet(hash->set, value, old);
}

ZETRESULT RemoveCurrentHash(TADHash* hash, DWORD* value)
{
    if (hash == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (hash->set == nullptr)
        return ZETLC_ERROR_NOT_FOUND;
    const ZETRESULT r = RemoveCurrentSet(hash->set, value);
    // An empty set is not kept. The slot is cleared before the set is freed, so the array does not
    // name a freed block. The bucket index stays, and the next advance starts from it and moves
    // past the empty slot.
    if (ZETLC_SUCCESS(r) && GetCountSet(hash->set) == 0) {
        SetArray(hash->array, hash->bucket, 0);
        DestroySet(1, &hash->set);
    }
    return r;
}

// With noAdvance set, the hash stands on bucket 0 with nothing attached, and the next advance
// finds the first element. Otherwise that advance is made here.
void ResetIteratorHash(TADHash* hash, BOOL noAdvance)
{
    if (hash == nullptr)
        return;
    releaseSet(hash);
    hash->bucket = 0;
    if (!noAdvance)
        AvanceIteratorHash(hash);
}

void AvanceIteratorHash(TADHash* hash)
{
    if (hash == nullptr || IsEndIteratorHash(hash))
        return;
    // With a set attached, the step stays inside it until its elements run out, then moves to the
    // next bucket. With none, the search starts at the current bucket, which has not been visited
    // yet.
    if (hash->set != nullptr) {
        AvanceIteratorSet(hash->set);
        if (!IsEndIteratorSet(hash->set))
            return;
        releaseSet(hash);
        ++hash->bucket;
    }
    attachFromCurrent(hash);
}

// Tells when an iteration is over, not whether a search succeeded: a miss leaves the bucket in
// range, so this is still false then.
BOOL IsEndIteratorHash(const TADHash* hash)
{
    return hash == nullptr || hash->bucket >= bucketCount(hash);
}

// With freeSerial the sets and the array leave the heap too. The values are not followed, so
// records they refer to remain allocated and are the caller's concern.
void DestroyHash(BOOL freeSerial, TADHash** hash)
{
    if (hash == nullptr || *hash == nullptr)
        return;
    TADHash* h = *hash;
    releaseSet(h);
    if (freeSerial) {
        const DWORD count = bucketCount(h);
        for (h->bucket = 0; h->bucket < count; ++h->bucket) {
            // A bucket that cannot be attached is skipped, and its block stays allocated rather
            // than being freed on the word of damaged data.
            if (attachBucket(h)) {
                DestroySet(1, &h->set);
                SetArray(h->array, h->bucket, 0);
            }
        }
    }
    DestroyArray(freeSerial, &h->array);
    PFreeEx(hash);
}

/* ---- HashPointer ------------------------------------------------------------ */

BOOL HasAssociatedHash(TADHash* hash, const void* key, DWORD value, void* /*context*/)
{
    // The bridge from the value test to the record test: the stored value is turned into a pointer
    // before recordTest compares it with the key. A value that leads nowhere counts as no match.
    if (hash == nullptr || hash->recordTest == nullptr)
        return 0;
    void* record = PGetAbsoluteAddress(hash->heap, value);
    return record != nullptr && hash->recordTest(hash, key, record);
}

ZETRESULT CreateNewHashP(DWORD buckets, DWORD step, TADRecordTest test, void* heap, TADHash** out)
{
    if (test == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    const ZETRESULT r = CreateNewHash(buckets, step, HasAssociatedHash, nullptr, heap, out);
    // newHash knows nothing of record tests, so this is filled in afterwards. Until then
    // HasAssociatedHash matches nothing.
    if (ZETLC_SUCCESS(r))
        (*out)->recordTest = test;
    return r;
}

ZETRESULT AttachHashP(DWORD step, TADRecordTest test, void* heap, DWORD serial, TADHash** out)
{
    if (test == nullptr || heap == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    unsigned char* array = resolve(heap, serial, 8);
    if (array == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    const ZETRESULT r = AttachHash(step, HasAssociatedHash, nullptr, heap, array, out);
    if (ZETLC_SUCCESS(r))
        (*out)->recordTest = test;
    return r;
}

ZETRESULT GetSerialHashP(const TADHash* hash, DWORD* serial)
{
    if (hash == nullptr || serial == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    void* absolute = nullptr;
    const ZETRESULT r = GetSerialHash(hash, &absolute);
    if (ZETLC_SUCCESS(r))
        *serial = PGetRelativeAddress(hash->heap, absolute);
    return r;
}

ZETRESULT GetSerialHeapHashP(const TADHash* hash, void** heap)
{
    return GetSerialHeapHash(hash, heap);
}

ZETRESULT SearchHashP(TADHash* hash, const void* key)
{
    return SearchHash(hash, key);
}

ZETRESULT GetCurrentHashP(const TADHash* hash, void** record)
{
    if (hash == nullptr || record == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    DWORD value = 0;
    const ZETRESULT r = GetCurrentHash(hash, &value);
    if (!ZETLC_SUCCESS(r))
        return r;
    // The value is read from the heap and may not lead to a record; *record is then left
    // unchanged.
    void* absolute = PGetAbsoluteAddress(hash->heap, value);
    if (absolute == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    *record = absolute;
    return ZETLC_OK;
}

ZETRESULT AddCurrentHashP(TADHash* hash, void* record)
{
    if (hash == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    const DWORD value = PGetRelativeAddress(hash->heap, record);
    // A record with no relative address in this heap cannot be stored, since the hash keeps
    // relative addresses and not pointers.
    if (value == 0)
        return ZETLC_ERROR_BAD_ADDRESS;
    return AddCurrentHash(hash, value);
}

// Swaps the current element for another record without moving it to another bucket, so the new
// record's key must select the same one. The old record is handed back, not freed.
ZETRESULT UpdateCurrentHashP(TADHash* hash, void* record, void** old)
{
    if (hash == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    const DWORD value = PGetRelativeAddress(hash->heap, record);
    if (value == 0)
        return ZETLC_ERROR_BAD_ADDRESS;
    DWORD previous = 0;
    const ZETRESULT r = UpdateCurrentHash(hash, value, &previous);
    if (ZETLC_SUCCESS(r) && old != nullptr)
        *old = PGetAbsoluteAddress(hash->heap, previous);
    return r;
}

ZETRESULT RemoveCurrentHashP(TADHash* hash, void** record)
{
    if (hash == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    DWORD value = 0;
    const ZETRESULT r = RemoveCurrentHash(hash, &value);
    if (!ZETLC_SUCCESS(r))
        return r;
    // The element is already out of the hash at this point, so a bad address reported here does
    // not mean that it is still there. The record itself stays allocated.
    void* absolute = PGetAbsoluteAddress(hash->heap, value);
    if (absolute == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    if (record != nullptr)
        *record = absolute;
    return ZETLC_OK;
}

void ResetIteratorHashP(TADHash* hash, BOOL noAdvance)
{
    ResetIteratorHash(hash, noAdvance);
}

BOOL IsEndIteratorHashP(const TADHash* hash)
{
    return IsEndIteratorHash(hash);
}

void AvanceIteratorHashP(TADHash* hash)
{
    AvanceIteratorHash(hash);
}

void DestroyHashP(BOOL freeSerial, TADHash** hash)
{
    DestroyHash(freeSerial, hash);
}

} // extern "C"
