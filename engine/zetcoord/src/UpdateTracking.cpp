// Which layer of an instance took which signature set from which generation, and how many
// times: releasing a set calls the layer back once per hand-over it accepted.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <new>

namespace {

// Records sort by loader, then slot, then magic, and all three must agree for two keys to be the
// same record.
struct TrackingKey {
    uint32_t loader;
    uint32_t slot;
    uint32_t magic;
};

// The dictionary's key is the address of the record's own copy of its key.
struct TrackingRecord {
    // Starts at 1 and goes up with each further hand-over. A record that falls to 0 is removed at
    // once, so a stored one is never 0.
    uint32_t references;
    TrackingKey key;
};

// The inner enumeration walks the whole dictionary. Loader and slot are the filter that picks out
// the entries to report.
struct TrackingEnum {
    PDICTIONARY_ENUM inner;
    uint32_t loader;
    uint32_t slot;
};

// The dictionary takes 32-bit keys and values, so the way back through keyAt depends on addresses
// that fit in 32 bits.
uint32_t asKey(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

const TrackingKey* keyAt(uint32_t key)
{
    return reinterpret_cast<const TrackingKey*>(static_cast<uintptr_t>(key));
}

// Compares instead of subtracting, because an unsigned difference misleads as an int: 0x90000000 -
// 1 would come out negative although the first value is larger.
int compareOne(uint32_t a, uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Follows both addresses and compares what they point to, so a lookup can pass a temporary key
// that lives elsewhere than the stored one.
int compareKeys(uint32_t a, uint32_t b, void*)
{
    const TrackingKey* x = keyAt(a);
    const TrackingKey* y = keyAt(b);
    if (int c = compareOne(x->loader, y->loader))
        return c;
    if (int c = compareOne(x->slot, y->slot))
        return c;
    return compareOne(x->magic, y->magic);
}

// Any failed lookup comes back as ZET_E_NOT_FOUND, which UpdateTracking_IncrementReference takes
// as the sign to make a record. A missing dictionary has its own code, so it is not mistaken for
// that.
ZETRESULT findRecord(COORD_CLID* instance, const TrackingKey& key, TrackingRecord** record)
{
    if (instance == nullptr || key.slot >= COORD_LAYER_SLOTS)
        return ZET_E_INVALID_PARAMETER;
    if (instance->updateTracking == nullptr)
        return ZET_E_INVALID_STATE;
    uint32_t value = 0;
    if (PFindDictionary(instance->updateTracking, asKey(&key), &value) != ZET_OK)
        return ZET_E_NOT_FOUND;
    *record = reinterpret_cast<TrackingRecord*>(static_cast<uintptr_t>(value));
    return ZET_OK;
}

void removeRecord(COORD_CLID* instance, TrackingRecord* record)
{
    uint32_t removed = 0;
    // The entry has to go before the record is freed, since its key points into the record.
    PRemoveDictionary(instance->updateTracking, asKey(&record->key), &removed);
    delete record;
}

bool matches(const TrackingEnum* enumeration, uint32_t key)
{
    const TrackingKey* k = keyAt(key);
    return k->loader == enumeration->loader && k->slot == enumeration->slot;
}

// Advances from the current entry to the next one of the enumeration's loader and slot.
ZETRESULT nextMatch(TrackingEnum* enumeration, ZETRESULT r, uint32_t key, uint32_t* magic)
{
    // r is the result of the fetch that gave key, so the entry passed in is tested before the walk
    // moves on. A failed fetch of whatever kind ends the walk as ZET_W_NO_MORE_ITEMS.
    while (r == ZET_OK) {
        if (matches(enumeration, key)) {
            *magic = keyAt(key)->magic;
            return ZET_OK;
        }
        uint32_t value = 0;
        r = PFindNextDictionary(enumeration->inner, &key, &value);
    }
    return ZET_W_NO_MORE_ITEMS;
}

} // namespace

extern "C" {

// Has to run before the other calls, which answer ZET_E_INVALID_STATE while there is no
// dictionary.
ZETRESULT UpdateTracking_Initialize(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return PCreateDictionary(compareKeys, nullptr, &instance->updateTracking);
}

// Frees the records that were never released, then the dictionary. Without a dictionary it does
// nothing and succeeds, so a second call is harmless.
ZETRESULT UpdateTracking_Finalize(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (instance->updateTracking == nullptr)
        return ZET_OK;
    uint32_t key = 0;
    uint32_t value = 0;
    while (coordTakeFirst(instance->updateTracking, &key, &value))
        delete reinterpret_cast<TrackingRecord*>(static_cast<uintptr_t>(value));
    PDestroyDictionary(instance->updateTracking);
    instance->updateTracking = nullptr;
    return ZET_OK;
}

// The first hand-over makes a record with a count of 1, and later ones only count up. After two
// calls with the same key, two decrements are needed before the record goes.
ZETRESULT UpdateTracking_IncrementReference(uint32_t loader, uint32_t slot, uint32_t magic, COORD_CLID* instance)
{
    TrackingRecord* record = nullptr;
    const ZETRESULT r = findRecord(instance, {loader, slot, magic}, &record);
    if (r == ZET_OK) {
        ++record->references;
        return ZET_OK;
    }
    if (r != ZET_E_NOT_FOUND)
        return r;
    record = new (std::nothrow) TrackingRecord {1, {loader, slot, magic}};
    if (record == nullptr)
        return ZET_E_NO_MEMORY;
    const uint32_t value = asKey(record);
    uint32_t old = 0;
    const ZETRESULT inserted = PInsertDictionary(instance->updateTracking, asKey(&record->key), value, &old);
    // The dictionary did not take the record, so it still belongs to this function.
    if (inserted != ZET_OK)
        delete record;
    return inserted;
}

ZETRESULT UpdateTracking_DecrementReference(uint32_t loader, uint32_t slot, uint32_t magic, COORD_CLID* instance)
{
    TrackingRecord* record = nullptr;
    const ZETRESULT r = findRecord(instance, {loader, slot, magic}, &record);
    if (r != ZET_OK)
        return r;
    if (--record->references == 0)
        removeRecord(instance, record);
    return ZET_OK;
}

// When there is no record, count keeps its old value and the caller gets ZET_E_NOT_FOUND.
ZETRESULT UpdateTracking_GetReferences(
    COORD_CLID* instance, uint32_t loader, uint32_t slot, uint32_t magic, uint32_t* count)
{
    if (count == nullptr)
        return ZET_E_INVALID_PARAMETER;
    TrackingRecord* record = nullptr;
    const ZETRESULT r = findRecord(instance, {loader, slot, magic}, &record);
    if (r == ZET_OK)
        *count = record->references;
    return r;
}

// Drops the record whatever its count and reports how many hand-overs it stood for. The count is
// optional.
ZETRESULT UpdateTracking_ReleaseReferences(
    uint32_t loader, uint32_t slot, uint32_t magic, uint32_t* count, COORD_CLID* instance)
{
    TrackingRecord* record = nullptr;
    const ZETRESULT r = findRecord(instance, {loader, slot, magic}, &record);
    if (r != ZET_OK)
        return r;
    // Read now, because removeRecord frees the record.
    if (count != nullptr)
        *count = record->references;
    removeRecord(instance, record);
    return ZET_OK;
}

ZETRESULT UpdateTracking_FindFirst(
    COORD_CLID* instance, uint32_t loader, uint32_t slot, uint32_t* magic, void** enumeration)
{
    if (instance == nullptr || magic == nullptr || enumeration == nullptr || slot >= COORD_LAYER_SLOTS)
        return ZET_E_INVALID_PARAMETER;
    if (instance->updateTracking == nullptr)
        return ZET_E_INVALID_STATE;
    auto* walk = new (std::nothrow) TrackingEnum {nullptr, loader, slot};
    if (walk == nullptr)
        return ZET_E_NO_MEMORY;
    uint32_t key = 0;
    uint32_t value = 0;
    ZETRESULT r = PFindFirstDictionary(instance->updateTracking, nullptr, &walk->inner, &key, &value);
    if (r == ZET_OK)
        r = nextMatch(walk, r, key, magic);
    else
        r = ZET_W_NO_MORE_ITEMS;
    // The caller gets an enumeration to close only on ZET_OK; in the other cases the walk is
    // closed here.
    if (r != ZET_OK) {
        UpdateTracking_FindClose(reinterpret_cast<void**>(&walk));
        return r;
    }
    *enumeration = walk;
    return ZET_OK;
}

ZETRESULT UpdateTracking_FindNext(void* enumeration, uint32_t loader, uint32_t slot, uint32_t* magic)
{
    if (enumeration == nullptr || magic == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* walk = static_cast<TrackingEnum*>(enumeration);
    // The filter is taken anew on each call, so the values given here replace those from
    // UpdateTracking_FindFirst.
    walk->loader = loader;
    walk->slot = slot;
    uint32_t key = 0;
    uint32_t value = 0;
    // Steps past the entry reported last before looking for a match. Reaching the end does not
    // free the walk: the caller still has to call UpdateTracking_FindClose.
    const ZETRESULT r = PFindNextDictionary(walk->inner, &key, &value);
    return nextMatch(walk, r, key, magic);
}

ZETRESULT UpdateTracking_FindClose(void** enumeration)
{
    if (enumeration == nullptr || *enumeration == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* walk = static_cast<TrackingEnum*>(*enumeration);
    // The inner enumeration can still be null when UpdateTracking_FindFirst found nothing to walk.
    if (walk->inner != nullptr)
        PFindCloseDictionary(walk->inner);
    delete walk;
    *enumeration = nullptr;
    return ZET_OK;
}

} // extern "C"
