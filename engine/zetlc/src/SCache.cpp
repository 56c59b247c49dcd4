// The scan cache store's operations on entries: search, quick search, insert, update, delete.
// The store does no locking: its caller holds the folder's lock across every call and drops
// the iteration state afterwards (SCacheResetState).
#include "SCacheObject.h"

#include "zetheap.h"

#include <ctime>

using namespace zetlc;

namespace zetlc {

DWORD now(const SCACHE* s)
{
    return s->clock != nullptr ? s->clock() : static_cast<DWORD>(std::time(nullptr));
}

// An entry dies at the exact second its life ends: inserted at 1000 with a life of 60, it is alive
// at 1059 and expired at 1060.
bool isExpired(const SCACHE* s, const unsigned char* entry, DWORD at)
{
    const DWORD life = lifetime(s, entry[kEntColour]);
    if (life == SCACHE_NEVER_EXPIRES)
        return false;
    const DWORD inserted = get(entry, kEntTime);
    // Here the insertion time lies in the future. Inserted at 2000, the entry is alive at 1100, a
    // gap of 900, and expired at 1099.
    if (inserted <= at)
        return inserted + life <= at;
    // A clock set back by up to a quarter of an hour leaves entries alive.
    return inserted - at > 900;
}

// Tests for room by allocating one block and freeing it at once, so fragmentation counts and not
// just the free total. With an overhead of 20 and a configured data size of 8192, the probe is 460
// + 8192 + 141 = 8793 bytes.
bool hasRoom(const SCACHE* s)
{
    DWORD overhead = 20;
    PGetInfoHeap(s->heap, PHEAP_INFO_OVERHEAD, &overhead, sizeof overhead);
    const DWORD probeSize = 23 * overhead + get(s->header, kHdrDataSize) + 141;
    void* probe = PAllocateHeapEx(s->heap, probeSize);
    if (probe == nullptr)
        return false;
    PFreeHeapEx(s->heap, &probe);
    return true;
}

BOOL uniqueMatches(TADHash* hash, const void* key, void* record)
{
    // The record's address comes from the mapped file, so it is checked to lie wholly inside the
    // heap before its key is read.
    const DWORD relative = relativeInside(hash->heap, record, kEntrySize);
    return relative != 0 && std::memcmp(static_cast<unsigned char*>(record) + kEntKey, key, SCACHE_KEY_SIZE) == 0;
}

// Only the first word, the id, is compared; the hit count that follows it in the record plays no
// part.
BOOL quickMatches(TADHash* hash, const void* key, void* record)
{
    const DWORD relative = relativeInside(hash->heap, record, kQuickSize);
    return relative != 0 && load32(static_cast<unsigned char*>(record)) == load32(static_cast<const unsigned char*>(key));
}

} // namespace zetlc

namespace {

// The entry's data: inline up to 4 bytes, else its own block; nullptr when that does not resolve.
unsigned char* dataOf(const SCACHE* s, unsigned char* entry)
{
    const DWORD size = get(entry, kEntSize);
    if (size <= kInlineData)
        return entry + kEntData;
    return resolve(s->heap, get(entry, kEntData), size);
}

bool validColour(unsigned char colour)
{
    return colour < SCACHE_COLOURS;
}

// The unique hash stands on the entry afterwards, or on the key's bucket when it is absent.
ZETRESULT searchLive(SCACHE* s, const unsigned char* key, unsigned char** out)
{
    ZETRESULT r = SearchHashP(s->unique, key);
    if (r != ZETLC_OK)
        return r;
    void* record = nullptr;
    r = GetCurrentHashP(s->unique, &record);
    if (r != ZETLC_OK)
        return r;
    unsigned char* entry = entryAt(s, record);
    if (entry == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    if (!validColour(entry[kEntColour]))
        return ZETLC_ERROR_BAD_STRUCTURE;
    // Expired entries are removed as they are met, so a plain lookup can change the store, and the
    // caller sees the same result as for a key that was never there.
    if (isExpired(s, entry, now(s))) {
        r = deleteCurrentUnique(s, entry);
        return ZETLC_SUCCESS(r) ? ZETLC_ERROR_NOT_FOUND : r;
    }
    *out = entry;
    return ZETLC_OK;
}

// The node's address may change in the update, so the entry's link is written back from the
// variable the list was given.
ZETRESULT touch(SCACHE* s, unsigned char* entry)
{
    DWORD node = get(entry, kEntLru);
    const ZETRESULT r = UpdateDLinkP(s->lru, entry, &node);
    put(entry, kEntLru, node);
    return r;
}

// Gives up the entry's share in its quick record, which entries with the same id hold in common.
// From 3 hits it goes to 2 and the record stays; at 1 the record leaves the quick hash and is
// freed.
void decrementHits(SCACHE* s, unsigned char* entry)
{
    const DWORD relative = get(entry, kEntQuick);
    // Cleared before anything can return, so the entry no longer refers to a record that may be
    // freed below.
    put(entry, kEntQuick, 0);
    unsigned char* quick = resolve(s->heap, relative, kQuickSize);
    if (quick == nullptr)
        return;
    const DWORD hits = get(quick, 4);
    if (hits > 1) {
        put(quick, 4, hits - 1);
        return;
    }
    const DWORD id = get(quick, 0);
    void* found = nullptr;
    // The record is freed only when the hash holds this very one under its id; otherwise the hash
    // could be left pointing at freed memory.
    if (SearchHashP(s->quick, &id) == ZETLC_OK && GetCurrentHashP(s->quick, &found) == ZETLC_OK && found == quick) {
        RemoveCurrentHashP(s->quick, nullptr);
        PFreeHeapEx(s->heap, &found);
    }
}

// Joins the quick record of this id, or creates it on first use, then counts the entry and stores
// the link that decrementHits later follows.
ZETRESULT incrementHits(SCACHE* s, const DWORD* id, unsigned char* entry)
{
    unsigned char* quick = nullptr;
    ZETRESULT r = SearchHashP(s->quick, id);
    if (r == ZETLC_OK) {
        void* record = nullptr;
        r = GetCurrentHashP(s->quick, &record);
        if (r != ZETLC_OK)
            return r;
        quick = resolve(s->heap, relativeInside(s->heap, record, kQuickSize), kQuickSize);
        if (quick == nullptr)
            return ZETLC_ERROR_BAD_ADDRESS;
    } else if (r == ZETLC_ERROR_NOT_FOUND) {
        quick = static_cast<unsigned char*>(PAllocateHeapEx(s->heap, kQuickSize));
        if (quick == nullptr)
            return ZETLC_ERROR_FULL;
        put(quick, 0, *id);
        // The failed search left the quick hash on the id's bucket, and this call adds there, so
        // no other search of that hash may come between.
        r = AddCurrentHashP(s->quick, quick);
        if (r != ZETLC_OK) {
            PFreeHeapEx(s->heap, &quick);
            return r;
        }
    } else {
        return r;
    }
    put(quick, 4, get(quick, 4) + 1);
    put(entry, kEntQuick, PGetRelativeAddress(s->heap, quick));
    return ZETLC_OK;
}

// Builds an entry that is not yet in the hash or in either list; linking it is up to SCacheInsert.
// Null means the heap is full, and nothing stays allocated in that case.
unsigned char* allocateUnique(SCACHE* s, const unsigned char* key, unsigned char colour, const void* data, DWORD size)
{
    auto* entry = static_cast<unsigned char*>(PAllocateHeapEx(s->heap, kEntrySize));
    if (entry == nullptr)
        return nullptr;
    put(entry, kEntTime, now(s));
    entry[kEntColour] = colour;
    std::memcpy(entry + kEntKey, key, SCACHE_KEY_SIZE);
    put(entry, kEntSize, size);
    if (size <= kInlineData) {
        std::memcpy(entry + kEntData, data, size);
        return entry;
    }
    void* block = PAllocateHeapEx(s->heap, size);
    if (block == nullptr) {
        PFreeHeapEx(s->heap, &entry);
        return nullptr;
    }
    std::memcpy(block, data, size);
    // Blocks are stored as relative addresses because each process may map the region at a
    // different place.
    put(entry, kEntData, PGetRelativeAddress(s->heap, block));
    return entry;
}

// Replaces the entry's data; the entry is unchanged when this fails.
ZETRESULT updateUnique(SCACHE* s, unsigned char* entry, const void* data, DWORD size)
{
    const DWORD oldSize = get(entry, kEntSize);
    unsigned char* old = dataOf(s, entry);
    if (old == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    // A block of the same size is overwritten in place, which needs no allocation and so cannot
    // fail for lack of room.
    if (size > kInlineData && oldSize == size) {
        std::memcpy(old, data, size);
        return ZETLC_OK;
    }
    if (size > kInlineData) {
        // The new block is obtained before the old one is freed. That needs room for both for a
        // moment, but a full heap then leaves the old data intact.
        void* block = PAllocateHeapEx(s->heap, size);
        if (block == nullptr)
            return ZETLC_ERROR_FULL;
        std::memcpy(block, data, size);
        if (oldSize > kInlineData)
            PFreeHeapEx(s->heap, &old);
        put(entry, kEntData, PGetRelativeAddress(s->heap, block));
    } else {
        if (oldSize > kInlineData)
            PFreeHeapEx(s->heap, &old);
        // The field may still hold the old block's address, so it is zeroed before fewer than four
        // bytes are copied over it.
        std::memset(entry + kEntData, 0, kInlineData);
        std::memcpy(entry + kEntData, data, size);
    }
    put(entry, kEntSize, size);
    return ZETLC_OK;
}

} // namespace

namespace zetlc {

// An entry that has expired is removed by the search itself, so ZETLC_ERROR_NOT_FOUND can also
// mean that the entry has just gone. LiberateSpace therefore looks at whether the list's cursor
// moved.
ZETRESULT deleteByKey(SCACHE* s, const unsigned char* key)
{
    unsigned char* entry = nullptr;
    const ZETRESULT r = searchLive(s, key, &entry);
    if (r != ZETLC_OK)
        return r;
    return deleteCurrentUnique(s, entry);
}

// The unique hash must stand on this entry, as searchLive leaves it, because the removal acts on
// the hash's current position. Once that removal succeeds, the entry is taken out of both lists,
// its quick record and its colour's counter before its memory is freed. A link of 0 means the
// entry is not in that list, which lets SCacheInsert undo a half-finished insertion through here.
ZETRESULT deleteCurrentUnique(SCACHE* s, unsigned char* entry)
{
    ZETRESULT r = RemoveCurrentHashP(s->unique, nullptr);
    if (!ZETLC_SUCCESS(r))
        return r;
    DWORD node = get(entry, kEntLru);
    if (node != 0)
        RemoveDLinkP(s->lru, &node);
    put(entry, kEntLru, 0);
    node = get(entry, kEntExpiry);
    if (node != 0)
        RemoveDLinkP(s->expiry, &node);
    put(entry, kEntExpiry, 0);
    decrementHits(s, entry);
    const unsigned char colour = entry[kEntColour];
    if (validColour(colour)) {
        const DWORD counter = get(colourAt(s, colour), kColCounter);
        // The test for zero keeps a counter that is too low from wrapping round to a huge value.
        if (counter > 0)
            put(colourAt(s, colour), kColCounter, counter - 1);
    }
    if (get(entry, kEntSize) > kInlineData) {
        unsigned char* block = dataOf(s, entry);
        PFreeHeapEx(s->heap, &block);
    }
    PFreeHeapEx(s->heap, &entry);
    return ZETLC_OK;
}

} // namespace zetlc

extern "C" {

// Hands out a copy made with PMallocEx, which the caller owns, because the stored bytes may move
// or go once the folder's lock is dropped. The output parameters are written only on success.
ZETRESULT SCacheSearch(SCACHE* s, const unsigned char* key, unsigned char* colour, DWORD* size, void** data)
{
    if (s == nullptr || key == nullptr || colour == nullptr || size == nullptr || data == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    unsigned char* entry = nullptr;
    ZETRESULT r = searchLive(s, key, &entry);
    if (r != ZETLC_OK)
        return r;
    // Only colours with the touch flag move up in the LRU order when read; entries of the others
    // keep their place.
    if (get(colourAt(s, entry[kEntColour]), kColTouch) != 0) {
        r = touch(s, entry);
        if (!ZETLC_SUCCESS(r))
            return r;
    }
    const unsigned char* stored = dataOf(s, entry);
    if (stored == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    const DWORD length = get(entry, kEntSize);
    void* copy = PMallocEx(length);
    if (copy == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    std::memcpy(copy, stored, length);
    *colour = entry[kEntColour];
    *size = length;
    *data = copy;
    return ZETLC_OK;
}

// Tells only whether some entry carries this id. Expiry is not looked at, so an expired entry
// still answers until something deletes it, and different keys may share an id.
ZETRESULT SCacheQuickSearch(SCACHE* s, const DWORD* quick)
{
    if (s == nullptr || quick == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    return SearchHashP(s->quick, quick);
}

// Changes the data and colour of an entry that exists and never creates one. The insertion time is
// left alone, so the entry's life still counts from when it was inserted.
ZETRESULT SCacheUpdate(SCACHE* s, const unsigned char* key, unsigned char colour, const void* data, DWORD size,
                       DWORD mayLiberate)
{
    if (s == nullptr || key == nullptr || data == nullptr || size == 0 || !validColour(colour))
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (!hasRoom(s)) {
        if (!mayLiberate)
            return ZETLC_ERROR_FULL;
        // Room is made before the search because eviction may delete this very entry, which would
        // leave a pointer to freed memory. Not found means nothing was evicted; the update still
        // goes on, since it may need no new block.
        const ZETRESULT freed = LiberateSpace(s, 0);
        if (!ZETLC_SUCCESS(freed) && freed != ZETLC_ERROR_NOT_FOUND)
            return freed;
    }
    unsigned char* entry = nullptr;
    ZETRESULT r = searchLive(s, key, &entry);
    if (r != ZETLC_OK)
        return r;
    const unsigned char oldColour = entry[kEntColour];
    // The expiry node is taken before the data changes, so that running out of heap leaves
    // the entry, its colour and its lists as they were.
    DWORD expiryNode = 0;
    // True only when the entry goes from a colour that never expires to one that does; between two
    // expiring colours it keeps the node it has.
    const bool joins = !expires(s, oldColour) && expires(s, colour);
    if (joins) {
        r = AddDLinkP(s->expiry, entry, &expiryNode);
        if (r != ZETLC_OK)
            return r;
    }
    r = updateUnique(s, entry, data, size);
    if (r != ZETLC_OK) {
        if (joins)
            RemoveDLinkP(s->expiry, &expiryNode);
        return r;
    }
    entry[kEntColour] = colour;
    if (joins) {
        put(entry, kEntExpiry, expiryNode);
    } else if (expires(s, oldColour) && !expires(s, colour)) {
        DWORD node = get(entry, kEntExpiry);
        if (node != 0)
            RemoveDLinkP(s->expiry, &node);
        put(entry, kEntExpiry, 0);
    }
    if (get(colourAt(s, oldColour), kColTouch) != 0 || get(colourAt(s, colour), kColTouch) != 0)
        touch(s, entry);
    // The entry moves from one colour's count to the other's, since LiberateSpace works out its
    // quotas from these counters.
    if (colour != oldColour) {
        const DWORD oldCount = get(colourAt(s, oldColour), kColCounter);
        if (oldCount > 0)
            put(colourAt(s, oldColour), kColCounter, oldCount - 1);
        put(colourAt(s, colour), kColCounter, get(colourAt(s, colour), kColCounter) + 1);
    }
    return ZETLC_OK;
}

// Tries an update first, so an existing key is overwritten and its quick id stays as it was. Only
// a missing or just expired key goes on to a new entry, which is linked in a fixed order: unique
// hash, counter, LRU list, expiry list, quick record.
ZETRESULT SCacheInsert(SCACHE* s, const unsigned char* key, const DWORD* quick, unsigned char colour,
                       const void* data, DWORD size, DWORD mayLiberate)
{
    if (s == nullptr || key == nullptr || quick == nullptr || data == nullptr || size == 0 || !validColour(colour))
        return ZETLC_ERROR_INVALID_PARAMETER;
    ZETRESULT r = SCacheUpdate(s, key, colour, data, size, mayLiberate);
    if (r != ZETLC_ERROR_NOT_FOUND)
        return r;
    unsigned char* entry = allocateUnique(s, key, colour, data, size);
    if (entry == nullptr)
        return ZETLC_ERROR_FULL;
    // The update's search left the unique hash on the key's bucket.
    r = AddCurrentHashP(s->unique, entry);
    // The entry is in no structure yet, so its block and the entry itself are freed by hand; later
    // failures go through deleteCurrentUnique.
    if (r != ZETLC_OK) {
        if (size > kInlineData) {
            unsigned char* block = dataOf(s, entry);
            PFreeHeapEx(s->heap, &block);
        }
        PFreeHeapEx(s->heap, &entry);
        return r;
    }
    // Counted as soon as the entry is in the hash, because the undo below takes one off this
    // counter.
    put(colourAt(s, colour), kColCounter, get(colourAt(s, colour), kColCounter) + 1);
    DWORD node = 0;
    r = AddDLinkP(s->lru, entry, &node);
    put(entry, kEntLru, node);
    if (r == ZETLC_OK && expires(s, colour)) {
        node = 0;
        r = AddDLinkP(s->expiry, entry, &node);
        put(entry, kEntExpiry, node);
    }
    if (r == ZETLC_OK)
        r = incrementHits(s, quick, entry);
    if (r != ZETLC_OK) {
        // Leave no trace: find the entry again and undo every step taken.
        if (SearchHashP(s->unique, key) == ZETLC_OK)
            deleteCurrentUnique(s, entry);
        return r;
    }
    return ZETLC_OK;
}

ZETRESULT SCacheDelete(SCACHE* s, const unsigned char* key)
{
    if (s == nullptr || key == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    return deleteByKey(s, key);
}

// Drops the positions that searches and walks leave in both lists and both hashes. They belong to
// one locked sequence of calls, and after the lock is released another process may change or free
// what they point to.
ZETRESULT SCacheResetState(SCACHE* s)
{
    if (s == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    ResetIteratorDLinkP(s->lru, 1, 0);
    ResetIteratorDLinkP(s->expiry, 1, 0);
    ResetIteratorHashP(s->unique, 1);
    ResetIteratorHashP(s->quick, 1);
    return ZETLC_OK;
}

} // extern "C"

