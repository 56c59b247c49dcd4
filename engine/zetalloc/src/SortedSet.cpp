// Sorted sets: caller items kept in a growable array, ordered by the caller's compare.
#include <cstring>

#include "ResultCodes.h"
#include "zetheap.h"

namespace {

// PSETSetpGetInsertionPos gives one of these two answers and fills in the position either way: the
// index of the equal item, or the slot where the key would go.
constexpr int kAbsent = 1;
constexpr int kPresent = 2;

bool usable(const PSET* set)
{
    return set != nullptr && verifySet(set);
}

// The mark test turns away a set that PSETFree has already marked; PSETInsert, PSETRemove and
// PSETLookup make it before they enter the section.
bool usableLocked(const PSET* set)
{
    return usable(set) && set->mark == PSET_MARK;
}

// The caller's compare may answer any value; anything but -1 and 0 counts as 1.
int compare(const PSET* set, const void* key, const void* item)
{
    const int order = set->compare(key, item);
    // A compare that answers -5 for a smaller key would be read as greater, so "less" has to be
    // exactly -1.
    return order == -1 || order == 0 ? order : 1;
}

ZETRESULT removeUnsafe(PPSET set, const void* key)
{
    DWORD position = 0;
    if (PSETSetpGetInsertionPos(set, key, &position) != kPresent)
        return ZET_E_NOT_FOUND;
    // The pointer is saved first because closing the gap overwrites its slot.
    void* removed = set->items[position];
    PSETSetpModifyInsertionPos(set, position, -1);
    // The count drops only after the shift, which works from the old count; the item is freed
    // last, when the array no longer refers to it.
    --set->count;
    set->free(removed);
    return ZET_OK;
}

// The set owns its duplicated items, so each goes back through the caller's free before the array,
// the section and the set itself.
void freeUnsafe(PPSET set)
{
    for (DWORD i = 0; i < set->count; ++i)
        set->free(set->items[i]);
    Pfree(set->items);
    PDeleteCriticalSection(&set->section);
    Pfree(set);
}

// Copies out the item at the cursor and moves the cursor on. A delivery answers 1, which
// PSETFindFirst tests for, and the end of the array leaves the cursor where it is.
ZETRESULT deliver(PPSET set, void* target)
{
    if (set->position >= set->count)
        return ZET_W_NO_MORE_ITEMS;
    set->copy(target, set->items[set->position++]);
    return 1;
}

class SetLock {
public:
    explicit SetLock(PPSET set)
        : section_(set->section)
    {
        PEnterCriticalSection(section_);
    }
    ~SetLock() { PLeaveCriticalSection(section_); }
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;

private:
    CRITICAL_SECTION section_;
};

} // namespace

extern "C" {

BOOL verifySet(const PSET* set)
{
    // The copy callback is optional here: without it PSETSetpInsert cannot merge, and
    // PSETFindFirst and PSETFindNext refuse to run.
    return set->compare != nullptr && set->duplicate != nullptr && set->free != nullptr;
}

BOOL PSETSetpHaveToGrow(const PSET* set)
{
    return set->count == set->capacity;
}

ZETRESULT PSETSetpGrow(PPSET set)
{
    const DWORD capacity = set->capacity + PSET_GROWTH;
    // The result goes to a local first, so a failed reallocation loses neither the old pointer nor
    // the old capacity.
    void** items = static_cast<void**>(Prealloc(set->items, capacity * sizeof(void*)));
    if (items == nullptr)
        return ZET_E_NO_MEMORY; // the old array stays
    set->items = items;
    set->capacity = capacity;
    return ZET_OK;
}

// Binary search after both ends have been tested. With items 10, 20, 30, 40 and key 25, the middle
// is 1 (20, so low becomes 2), then 2 (30, so high becomes 2), and the answer is absent at
// position 2.
int PSETSetpGetInsertionPos(PPSET set, const void* key, DWORD* position)
{
    if (set->count == 0) {
        *position = 0;
        return kAbsent;
    }
    int order = compare(set, key, set->items[0]);
    if (order <= 0) {
        *position = 0;
        return order == 0 ? kPresent : kAbsent;
    }
    const DWORD last = set->count - 1;
    order = compare(set, key, set->items[last]);
    // A key above the last item goes to index count, one past the end, where an insert shifts
    // nothing.
    if (order >= 0) {
        *position = order == 0 ? last : set->count;
        return order == 0 ? kPresent : kAbsent;
    }
    // From here the key lies strictly between the first and last items; items below low are
    // smaller than the key, and the item at high is larger.
    DWORD low = 0;
    DWORD high = last;
    while (high > low) {
        const DWORD middle = (low + high) / 2;
        order = compare(set, key, set->items[middle]);
        if (order == 0) {
            *position = middle;
            return kPresent;
        }
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    *position = low;
    return compare(set, key, set->items[low]) == 0 ? kPresent : kAbsent;
}

// Opens or closes one slot and expects the count from before the change. With count 5 and position
// 2, +1 moves three pointers up and -1 moves two down. Opening needs a spare slot, which
// PSETInsertUnsafe provides.
void PSETSetpModifyInsertionPos(PPSET set, DWORD position, int direction)
{
    void** at = set->items + position;
    if (direction > 0)
        std::memmove(at + 1, at, (set->count - position) * sizeof(void*));
    else
        std::memmove(at, at + 1, (set->count - position - 1) * sizeof(void*));
}

ZETRESULT PSETSetpInsert(PPSET set, const void* item, BOOL merge)
{
    DWORD position = 0;
    if (PSETSetpGetInsertionPos(set, item, &position) == kPresent) {
        if (merge && set->copy != nullptr) {
            // The stored item keeps its address and place and only its content is replaced, so the
            // merged content must still compare equal.
            set->copy(set->items[position], item);
            return ZET_OK;
        }
        return ZET_I_ALREADY_PRESENT;
    }
    // Duplicating before the shift means a failure here leaves the array and count untouched.
    void* copy = set->duplicate(item);
    if (copy == nullptr)
        return ZET_E_NO_MEMORY;
    PSETSetpModifyInsertionPos(set, position, +1);
    set->items[position] = copy;
    ++set->count;
    return ZET_OK;
}

// Sets only the section and the mark. The compare, duplicate and free callbacks must follow
// through PSETSetConfig before the set passes verifySet.
PPSET PSETInitialize(void)
{
    auto* set = static_cast<PPSET>(Pcalloc(1, sizeof(PSET), 0));
    if (set == nullptr)
        return nullptr;
    PInitializeCriticalSection(&set->section);
    if (set->section == nullptr) {
        Pfree(set);
        return nullptr;
    }
    set->mark = PSET_MARK;
    return set;
}

ZETRESULT PSETSetConfig(PPSET set, DWORD kind, void* function)
{
    if (set == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // No verifySet test comes before this, since the set is still being configured when these
    // calls are made.
    SetLock lock(set);
    switch (kind) {
    case PSET_CONFIG_COMPARE:
        set->compare = reinterpret_cast<PSET_COMPARE>(function);
        return ZET_OK;
    case PSET_CONFIG_DUPLICATE:
        set->duplicate = reinterpret_cast<PSET_DUPLICATE>(function);
        return ZET_OK;
    case PSET_CONFIG_FREE:
        set->free = reinterpret_cast<PSET_FREE>(function);
        return ZET_OK;
    case PSET_CONFIG_COPY:
        set->copy = reinterpret_cast<PSET_COPY>(function);
        return ZET_OK;
    default:
        return ZET_W_NOT_SUPPORTED;
    }
}

ZETRESULT PSETGetConfig(PPSET set, DWORD kind, void* value, DWORD* size)
{
    if (!usable(set) || size == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (kind != PSET_CONFIG_COUNT)
        return ZET_W_NOT_SUPPORTED;
    SetLock lock(set);
    // The needed size is reported even when the buffer is too small or null, so a caller can ask
    // for the size first.
    const DWORD given = *size;
    *size = sizeof(DWORD);
    if (given < sizeof(DWORD) || value == nullptr)
        return ZET_W_BUFFER_TOO_SMALL;
    std::memcpy(value, &set->count, sizeof(DWORD));
    return ZET_OK;
}

ZETRESULT PSETInsertUnsafe(PPSET set, const void* item, BOOL merge)
{
    // Room is made before the search, so inserting an item that is already present can also grow a
    // full array.
    if (PSETSetpHaveToGrow(set) && PSETSetpGrow(set) != ZET_OK)
        return ZET_E_NO_MEMORY;
    return PSETSetpInsert(set, item, merge);
}

ZETRESULT PSETInsert(PPSET set, const void* item, BOOL merge)
{
    if (!usableLocked(set) || item == nullptr)
        return ZET_E_INVALID_PARAMETER;
    SetLock lock(set);
    return PSETInsertUnsafe(set, item, merge);
}

ZETRESULT PSETRemoveUnsafe(PPSET set, const void* key)
{
    return removeUnsafe(set, key);
}

ZETRESULT PSETRemove(PPSET set, const void* key)
{
    if (!usableLocked(set) || key == nullptr)
        return ZET_E_INVALID_PARAMETER;
    SetLock lock(set);
    return removeUnsafe(set, key);
}

ZETRESULT PSETLookupUnsafe(PPSET set, const void* key)
{
    DWORD position = 0;
    return PSETSetpGetInsertionPos(set, key, &position) == kPresent ? ZET_OK : ZET_E_NOT_FOUND;
}

ZETRESULT PSETLookup(PPSET set, const void* key)
{
    if (!usableLocked(set) || key == nullptr)
        return ZET_E_INVALID_PARAMETER;
    SetLock lock(set);
    return PSETLookupUnsafe(set, key);
}

// Starts the one enumeration a set can have, as the cursor lives in the set. An empty set ends it
// at once, and PSETFindNext then answers invalid parameter instead of no more items.
ZETRESULT PSETFindFirst(PPSET set, void* target)
{
    if (!usableLocked(set) || target == nullptr || set->copy == nullptr)
        return ZET_E_INVALID_PARAMETER;
    set->enumerating = 1;
    set->position = 0;
    const ZETRESULT r = deliver(set, target);
    if (r != 1) {
        set->enumerating = 0;
        set->position = 0;
    }
    return r;
}

ZETRESULT PSETFindNext(PPSET set, void* target)
{
    if (!usableLocked(set) || target == nullptr || set->copy == nullptr || !set->enumerating)
        return ZET_E_INVALID_PARAMETER;
    return deliver(set, target);
}

ZETRESULT PSETFindClose(PPSET set)
{
    if (set == nullptr)
        return ZET_E_INVALID_PARAMETER;
    set->enumerating = 0;
    set->position = 0;
    return ZET_OK;
}

// Needs no callbacks for an empty set, so it can release one that was never fully configured,
// which PSETFree rejects.
ZETRESULT PSETFreeUnsafe(PPSET set)
{
    if (set == nullptr)
        return ZET_E_INVALID_PARAMETER;
    freeUnsafe(set);
    return ZET_OK;
}

ZETRESULT PSETFree(PPSET set)
{
    if (!usableLocked(set))
        return ZET_E_INVALID_PARAMETER;
    // Entering the section waits for a call in progress to leave it; the mark set inside makes
    // later usableLocked tests fail.
    PEnterCriticalSection(set->section);
    set->mark = PSET_MARK_FREEING;
    PLeaveCriticalSection(set->section);
    freeUnsafe(set);
    return ZET_OK;
}

} // extern "C"
