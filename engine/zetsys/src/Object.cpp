// Value objects: a fixed header and a sparse table of values addressed by 32-bit keys. The layout
// is shared with the plug-ins, which create most objects through their data manager, so every
// word stays where the header says; only this file walks the segments.
#include "zetsys.h"

#include "ResultCodes.h"
#include "zetalloc.h"

#include <cstring>

namespace {

constexpr const char* kUnit = "Object";
// The bit arithmetic in segmentOf and slotOf is written for 32 slots, so this number cannot change
// alone.
constexpr uint32_t kSlotsPerSegment = 32;
// A value's size tells three states apart: 0 is an empty slot, this marker is a slot holding a
// list of values, and anything else is a single value of that many bytes.
constexpr uint32_t kMultiValue = 0xFFFFFFFFu;
constexpr uint32_t kInlineBytes = 16;
constexpr uint32_t kKeptFreeNodes = 32;

#define IS_VALID_OBJECT(o) ((o) != nullptr && (o)->mark == ZETFWDAT_OBJECT_MARK)
// Contract violations stop the program naming the broken condition in the words the plug-in
// authors know, whatever this file calls its variables.
#define OBJECT_ASSERT(expr, text) ((expr) ? (void)0 : zetAssertFailed(text, __func__, kUnit))
#define ASSERT_VALID(o) OBJECT_ASSERT(IS_VALID_OBJECT(o), "IS_VALID_OBJECT(pstObject)")
#define ASSERT_SAME_KEY(expr) OBJECT_ASSERT(expr, "lpValue->Key == tKey")
#define ASSERT_NO_BLKS(o) OBJECT_ASSERT((o)->NumberOfBlks == 0, "pstObject->NumberOfBlks == 0")

// The low 5 bits of a key are the slot and the next 11 the segment, so the upper 16 bits take no
// part. Key 0x030300A2 has the low half 0xA2 = 162, which gives segment 5 and slot 2. Two keys
// with the same low half share one slot, which is what ASSERT_SAME_KEY catches.
uint32_t segmentOf(uint32_t key)
{
    return (key >> 5) & 0x7FFu;
}

uint32_t slotOf(uint32_t key)
{
    return key & 31u;
}

CRITICAL_SECTION lockOf(ZETFWDAT_OBJECT* object)
{
    return static_cast<CRITICAL_SECTION>(object->lock);
}

// Holds the object's lock for a scope, so early returns release it too. The functions ending in
// Unsafe take no lock and leave that to their caller.
struct Locked {
    explicit Locked(ZETFWDAT_OBJECT* o)
        : object(o)
    {
        PEnterCriticalSection(lockOf(object));
    }
    ~Locked() { PLeaveCriticalSection(lockOf(object)); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ZETFWDAT_OBJECT* object;
};

// Meant for single values and list nodes, not for a slot marked kMultiValue: that size exceeds 16,
// and the list's words would be read as an address. The address is one 32-bit word, so heap copies
// must lie in the low 4 GiB.
const void* payloadOf(const ZETFWDAT_VALUE* value)
{
    if (value->size > kInlineBytes) {
        uint32_t address = value->u.single.data[0];
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
    }
    return value->u.single.data;
}

// Runs the value's destroy function and drops its private copy; the slot is left empty.
void destroyValue(ZETFWDAT_VALUE* value)
{
    // Destroy gets the first data word: the first four bytes of an inline value, or the address of
    // the heap copy of a longer one. It must run before the Pfree below, while that copy still
    // exists.
    if (value->u.single.Destroy != nullptr)
        value->u.single.Destroy(value->u.single.data[0]);
    if (value->size > kInlineBytes)
        Pfree(const_cast<void*>(payloadOf(value)));
    std::memset(value, 0, sizeof(*value));
}

ZETRESULT storeValue(ZETFWDAT_VALUE* target, uint32_t key, const void* value, uint32_t size,
    ZETFWDAT_DESTROY destroy, uint32_t flags)
{
    // Old contents are overwritten without being destroyed, so the target must be empty on entry.
    // When the allocation below fails it stays all zero, which reads as an empty slot.
    std::memset(target, 0, sizeof(*target));
    if (size > kInlineBytes) {
        void* copy = Pmalloc(size);
        if (copy == nullptr)
            return ZET_E_NO_MEMORY;
        if (value != nullptr)
            std::memcpy(copy, value, size);
        target->u.single.data[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(copy));
    } else if (size != 0 && value != nullptr) {
        std::memcpy(target->u.single.data, value, size);
    }
    target->u.single.Key = key;
    target->u.single.Destroy = destroy;
    target->u.single.flags = flags & ZETFWDAT_FLAG_PERSISTENT;
    target->size = size;
    return ZET_OK;
}

// size carries the buffer's capacity in and the value's length out. With a 20-byte value and *size
// of 8, nothing is copied and *size becomes 20, so the caller can retry; a null buffer asks for
// the length the same way.
ZETRESULT copyOut(const ZETFWDAT_VALUE* value, void* buffer, uint32_t* size)
{
    if (size == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (*size < value->size || (buffer == nullptr && value->size != 0)) {
        *size = value->size;
        return ZET_W_BUFFER_TOO_SMALL;
    }
    if (value->size != 0)
        std::memcpy(buffer, payloadOf(value), value->size);
    *size = value->size;
    return ZET_OK;
}

// The slot of a key, or null when its segment was never used (or lies outside the object).
// Behind the segment pointers, in the same allocation, one bit per segment tells which have a
// table: walks over an object visit those instead of testing all 2,048 pointers, which was most
// of what ending an element cost.
uint32_t* usedSegments(ZETFWDAT_OBJECT* object)
{
    // The bitmap's place depends on segmentCount, so that must be set before the first call and
    // stay unchanged for the object's life.
    return reinterpret_cast<uint32_t*>(&object->segments[object->segmentCount]);
}

size_t usedSegmentWords(uint32_t segments)
{
    return (segments + 31) / 32;
}

void markUsed(ZETFWDAT_OBJECT* object, uint32_t segment)
{
    usedSegments(object)[segment / 32] |= 1u << (segment % 32);
}

// Frees a segment's table, whatever its values hold.
void dropTable(ZETFWDAT_OBJECT* object, uint32_t segment)
{
    Pfree(object->segments[segment]);
    object->segments[segment] = nullptr;
    usedSegments(object)[segment / 32] &= ~(1u << (segment % 32));
}

// The first segment at or after `from` that has a table; segmentCount when none has.
uint32_t nextUsedSegment(ZETFWDAT_OBJECT* object, uint32_t from)
{
    const uint32_t* used = usedSegments(object);
    const size_t words = usedSegmentWords(object->segmentCount);
    for (size_t word = from / 32; word < words; ++word) {
        uint32_t bits = used[word];
        // The first word alone is masked, to hide the segments before from. With tables in
        // segments 0 and 40 and from = 1, word 0 masks to nothing and bit 8 of word 1 gives 32 + 8
        // = 40.
        if (word == from / 32)
            bits &= ~0u << (from % 32);
        if (bits != 0) {
            const uint32_t segment = static_cast<uint32_t>(word * 32) + static_cast<uint32_t>(__builtin_ctz(bits));
            return segment < object->segmentCount ? segment : object->segmentCount;
        }
    }
    return object->segmentCount;
}

// Never allocates. The slot returned may be empty or hold another key with the same low half, so
// callers test size and key themselves.
ZETFWDAT_VALUE* findSlot(ZETFWDAT_OBJECT* object, uint32_t key)
{
    uint32_t segment = segmentOf(key);
    if (segment >= object->segmentCount || object->segments[segment] == nullptr)
        return nullptr;
    return &object->segments[segment][slotOf(key)];
}

ZETRESULT slotForStore(ZETFWDAT_OBJECT* object, uint32_t key, ZETFWDAT_VALUE** slot)
{
    uint32_t segment = segmentOf(key);
    if (segment >= object->segmentCount)
        return ZET_E_INVALID_PARAMETER;
    // A table is made on first use and has to start zeroed, because size 0 is what marks a slot
    // empty. The bit is set after the allocation has worked, since ZETFWDAT_DestroyObject reads
    // the table behind a set bit without testing the pointer.
    if (object->segments[segment] == nullptr) {
        object->segments[segment] =
            static_cast<ZETFWDAT_VALUE*>(Pcalloc(kSlotsPerSegment, sizeof(ZETFWDAT_VALUE), 0));
        if (object->segments[segment] == nullptr)
            return ZET_E_NO_MEMORY;
        markUsed(object, segment);
    }
    *slot = &object->segments[segment][slotOf(key)];
    return ZET_OK;
}

ZETFWDAT_NODE* nodeOf(ZETFWDAT_LINKS* links)
{
    // The cast needs links to be the first member of a node.
    return reinterpret_cast<ZETFWDAT_NODE*>(links);
}

// Lists are circular with the head as sentinel: an empty head points to itself, so unlink and
// appendTo need no null tests. Nodes point back at the head, so a slot holding one must not be
// moved in memory.
void initList(ZETFWDAT_LINKS* head)
{
    head->next = head;
    head->prev = head;
}

void unlink(ZETFWDAT_LINKS* links)
{
    links->prev->next = links->next;
    links->next->prev = links->prev;
}

void appendTo(ZETFWDAT_LINKS* head, ZETFWDAT_LINKS* links)
{
    links->prev = head->prev;
    links->next = head;
    head->prev->next = links;
    head->prev = links;
}

// Spent nodes are kept for reuse, up to a few, because elements gain and lose values per file.
void recycleNode(ZETFWDAT_OBJECT* object, ZETFWDAT_NODE* node)
{
    if (object->freeNodeCount >= kKeptFreeNodes) {
        Pfree(node);
        return;
    }
    appendTo(&object->freeNodes, &node->links);
    ++object->freeNodeCount;
}

ZETFWDAT_NODE* takeNode(ZETFWDAT_OBJECT* object)
{
    if (object->freeNodeCount >= 1) {
        ZETFWDAT_LINKS* links = object->freeNodes.next;
        unlink(links);
        --object->freeNodeCount;
        return nodeOf(links);
    }
    return static_cast<ZETFWDAT_NODE*>(Pcalloc(1, sizeof(ZETFWDAT_NODE), 0));
}

// Nodes go back to the heap rather than to the free list, which belongs to an object this function
// is not given. The final memset removes the kMultiValue marker, leaving an empty slot.
void emptyList(ZETFWDAT_VALUE* slot)
{
    ZETFWDAT_LINKS* head = &slot->u.EnumeratedValue.list;
    while (head->next != head) {
        ZETFWDAT_LINKS* links = head->next;
        unlink(links);
        destroyValue(&nodeOf(links)->value);
        Pfree(nodeOf(links));
    }
    std::memset(slot, 0, sizeof(*slot));
}

bool persistent(const ZETFWDAT_VALUE* value)
{
    return (value->u.single.flags & ZETFWDAT_FLAG_PERSISTENT) != 0;
}

bool filterTakes(const ZETFWDAT_BLK* block, const ZETFWDAT_VALUE* value)
{
    return !(block->nonPersistentOnly && persistent(value));
}

// First node at or after `from` in a list that the filter takes; null at the list's end.
ZETFWDAT_LINKS* filterNodeFrom(const ZETFWDAT_BLK* block, ZETFWDAT_LINKS* head, ZETFWDAT_LINKS* from)
{
    for (ZETFWDAT_LINKS* links = from; links != head; links = links->next) {
        if (filterTakes(block, &nodeOf(links)->value))
            return links;
    }
    return nullptr;
}

// Positions a filter enumeration on the first value at or after (segment, slot).
bool filterSeek(ZETFWDAT_BLK* block, uint32_t segment, uint32_t slot)
{
    ZETFWDAT_OBJECT* object = block->hObject;
    // If the segment asked for has no table, the search lands in a later one and must start at its
    // slot 0. Asked for segment 5, slot 3, with 9 the next used one, it begins at segment 9, slot
    // 0.
    const uint32_t first = nextUsedSegment(object, segment);
    if (first != segment)
        slot = 0;
    for (segment = first; segment < object->segmentCount; segment = nextUsedSegment(object, segment + 1), slot = 0) {
        ZETFWDAT_VALUE* table = object->segments[segment];
        if (table == nullptr)
            continue;
        for (; slot < kSlotsPerSegment; ++slot) {
            ZETFWDAT_VALUE* value = &table[slot];
            if (value->size == 0)
                continue;
            block->segment = segment;
            block->slot = slot;
            if (value->size == kMultiValue) {
                ZETFWDAT_LINKS* head = &value->u.EnumeratedValue.list;
                ZETFWDAT_LINKS* found = filterNodeFrom(block, head, head->next);
                if (found == nullptr)
                    continue;
                block->inList = 1;
                block->listHead = head;
                block->listPosition = found;
                block->ActualEnumeratedValue = &nodeOf(found)->value;
                return true;
            }
            if (!filterTakes(block, value))
                continue;
            block->inList = 0;
            block->listHead = nullptr;
            block->listPosition = nullptr;
            block->ActualEnumeratedValue = value;
            return true;
        }
    }
    block->ActualEnumeratedValue = nullptr;
    return false;
}

bool advance(ZETFWDAT_BLK* block)
{
    if (block->inList) {
        // After ZETFWDAT_ClearCurrentValue the position may be the list head itself; its next is
        // then the first remaining node.
        ZETFWDAT_LINKS* next = block->listPosition->next;
        if (block->Filter) {
            ZETFWDAT_LINKS* found = filterNodeFrom(block, block->listHead, next);
            if (found != nullptr) {
                block->listPosition = found;
                block->ActualEnumeratedValue = &nodeOf(found)->value;
                return true;
            }
        } else if (next != block->listHead) {
            ZETFWDAT_VALUE* value = &nodeOf(next)->value;
            ASSERT_SAME_KEY(value->u.single.Key == block->Key);
            block->listPosition = next;
            block->ActualEnumeratedValue = value;
            return true;
        }
    }
    // A plain key covers one slot, so the end of its list, or its one single value, is the end of
    // the enumeration.
    if (!block->Filter) {
        block->ActualEnumeratedValue = nullptr;
        return false;
    }
    return filterSeek(block, block->segment, block->slot + 1);
}

} // namespace

extern "C" {

ZETRESULT ZETFWDAT_CreateObject(uint32_t capacity, uint32_t objectType, uint32_t dataManagerId,
    ZETFWDAT_OBJECT** object)
{
    if (object == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *object = nullptr;
    // Widened to 64 bits so that adding 31 to a capacity near the 32-bit limit cannot wrap. A
    // capacity of 100 gives 131 / 32 = 4 segments, room for 128 slots.
    uint32_t segments = static_cast<uint32_t>((static_cast<uint64_t>(capacity) + 31) / 32);
    if (segments == 0)
        segments = 1;
    size_t bytes = offsetof(ZETFWDAT_OBJECT, segments) + segments * sizeof(ZETFWDAT_VALUE*)
        + usedSegmentWords(segments) * sizeof(uint32_t);
    auto* created = static_cast<ZETFWDAT_OBJECT*>(Pcalloc(1, bytes, 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    // The mark and the segment count must be in place before the ZETFWDAT_SetValueUnsafe calls
    // below: the first is asserted there, the second bounds the key and locates the bitmap.
    created->mark = ZETFWDAT_OBJECT_MARK;
    created->dataManagerId = dataManagerId;
    created->segmentCount = segments;
    initList(&created->freeNodes);
    CRITICAL_SECTION lock = nullptr;
    PInitializeCriticalSection(&lock);
    created->lock = lock;
    created->segments[0] = static_cast<ZETFWDAT_VALUE*>(Pcalloc(kSlotsPerSegment, sizeof(ZETFWDAT_VALUE), 0));
    if (created->segments[0] != nullptr) {
        markUsed(created, 0);
        // Unlocked stores are enough because the caller does not have the object yet. Both values
        // are persistent, so ZETFWDAT_DestroyNonPersistentValues keeps them.
        ZETFWDAT_SetValueUnsafe(created, ZETFWDAT_KEY_OBJECT_TYPE, &objectType, 4, nullptr, ZETFWDAT_FLAG_PERSISTENT);
        ZETFWDAT_SetValueUnsafe(
            created, ZETFWDAT_KEY_DATAMANAGER_ID, &dataManagerId, 4, nullptr, ZETFWDAT_FLAG_PERSISTENT);
    }
    *object = created;
    return ZET_OK;
}

ZETRESULT ZETFWDAT_DestroyObject(ZETFWDAT_OBJECT* object)
{
    ASSERT_VALID(object);
    // Open enumerations point into the tables freed here, so they must be closed first. No lock is
    // taken: the caller must be the last user of the object.
    ASSERT_NO_BLKS(object);
    // Each table goes as soon as its values are gone: the walk over the segments is made once.
    for (uint32_t segment = nextUsedSegment(object, 0); segment < object->segmentCount;
         segment = nextUsedSegment(object, segment + 1)) {
        ZETFWDAT_VALUE* table = object->segments[segment];
        for (uint32_t slot = 0; slot < kSlotsPerSegment; ++slot) {
            if (table[slot].size == kMultiValue)
                emptyList(&table[slot]);
            else if (table[slot].size != 0)
                destroyValue(&table[slot]);
        }
        dropTable(object, segment);
    }
    while (object->freeNodes.next != &object->freeNodes) {
        ZETFWDAT_LINKS* links = object->freeNodes.next;
        unlink(links);
        Pfree(nodeOf(links));
    }
    object->accessPluginId = 0;
    object->mark = 0;
    CRITICAL_SECTION lock = lockOf(object);
    PDeleteCriticalSection(&lock);
    Pfree(object);
    return ZET_OK;
}

// No destroy function is run and no heap copy or list node is freed, so the values must have been
// dealt with beforehand. The object itself stays: a later store allocates a fresh table.
void ReleaseValueSegments(ZETFWDAT_OBJECT* object)
{
    // Most of an object's 2,048 segments are never used; a free per empty one cost more than
    // everything else an element's end does.
    for (uint32_t segment = nextUsedSegment(object, 0); segment < object->segmentCount;
         segment = nextUsedSegment(object, segment + 1))
        dropTable(object, segment);
}

ZETRESULT ZETFWDAT_SetValueUnsafe(ZETFWDAT_OBJECT* object, uint32_t key, const void* value, uint32_t size,
    ZETFWDAT_DESTROY destroy, uint32_t flags)
{
    ASSERT_VALID(object);
    if (ZETFWDAT_IS_FILTER_ITEM_KEY(key))
        return ZET_E_INVALID_PARAMETER;
    ZETFWDAT_VALUE* lpValue = nullptr;
    ZETRESULT result = slotForStore(object, key, &lpValue);
    if (result != ZET_OK)
        return result;
    // The old value goes before the new one is copied, so value must not point into it, and a
    // failed allocation leaves the slot empty. A key filled by ZETFWDAT_AddValue cannot be
    // overwritten here; the assertion stops the program.
    if (lpValue->size != 0) {
        OBJECT_ASSERT(lpValue->size != kMultiValue, "lpValue->Size != VALUE_ENUMERATION");
        ASSERT_SAME_KEY(lpValue->u.single.Key == key);
        destroyValue(lpValue);
    }
    return storeValue(lpValue, key, value, size, destroy, flags);
}

ZETRESULT ZETFWDAT_SetValue(ZETFWDAT_OBJECT* object, uint32_t key, const void* value, uint32_t size,
    ZETFWDAT_DESTROY destroy, uint32_t flags)
{
    ASSERT_VALID(object);
    if (ZETFWDAT_IS_FILTER_ITEM_KEY(key))
        return ZET_E_INVALID_PARAMETER;
    Locked held(object);
    return ZETFWDAT_SetValueUnsafe(object, key, value, size, destroy, flags);
}

ZETRESULT ZETFWDAT_GetValue(ZETFWDAT_OBJECT* object, uint32_t key, void* buffer, uint32_t* size)
{
    ASSERT_VALID(object);
    if (size == nullptr)
        return ZET_E_INVALID_PARAMETER;
    Locked held(object);
    // Answered from the object's counter, not from a slot; the temporary value lets copyOut apply
    // its usual size rules.
    if (key == ZETFWDAT_KEY_OPEN_ENUMERATIONS) {
        ZETFWDAT_VALUE count {};
        count.size = 4;
        count.u.single.data[0] = object->NumberOfBlks;
        return copyOut(&count, buffer, size);
    }
    ZETFWDAT_VALUE* lpValue = findSlot(object, key);
    if (lpValue == nullptr || lpValue->size == 0)
        return ZET_E_NOT_FOUND;
    OBJECT_ASSERT(lpValue->size != kMultiValue, "lpValue->Size != VALUE_ENUMERATION");
    ASSERT_SAME_KEY(lpValue->u.single.Key == key);
    // The alias must itself be stored to get this far, but the bytes come from the main product
    // identifier. If that is absent, or its slot holds a list or another key, the answer is ZET_OK
    // with length 0.
    if (key == ZETFWDAT_KEY_PRODUCT_ID_ALIAS) {
        ZETFWDAT_VALUE* main = findSlot(object, ZETFWDAT_KEY_MAIN_PRODUCT_ID);
        if (main == nullptr || main->size == kMultiValue || main->u.single.Key != ZETFWDAT_KEY_MAIN_PRODUCT_ID) {
            *size = 0;
            return ZET_OK;
        }
        return copyOut(main, buffer, size);
    }
    return copyOut(lpValue, buffer, size);
}

ZETRESULT ZETFWDAT_ClearValue(ZETFWDAT_OBJECT* object, uint32_t key)
{
    ASSERT_VALID(object);
    Locked held(object);
    ZETFWDAT_VALUE* lpValue = findSlot(object, key);
    // Absent keys, lists and a different key in the same slot are left alone, and the answer is
    // ZET_OK in each case. ZETFWDAT_GetValue would assert on the last two.
    if (lpValue != nullptr && lpValue->size != 0 && lpValue->size != kMultiValue && lpValue->u.single.Key == key)
        destroyValue(lpValue);
    return ZET_OK;
}

ZETRESULT ZETFWDAT_AddValueUnsafe(ZETFWDAT_OBJECT* object, uint32_t key, const void* value, uint32_t size,
    ZETFWDAT_DESTROY destroy, uint32_t flags)
{
    ASSERT_VALID(object);
    OBJECT_ASSERT(!ZETFWDAT_IS_FILTER_ITEM_KEY(key), "!ZETFWDAT_IS_FILTER_ITEM_KEY(tKey)");
    ZETFWDAT_VALUE* lpValue = nullptr;
    ZETRESULT result = slotForStore(object, key, &lpValue);
    if (result != ZET_OK)
        return result;
    // The first add turns an empty slot into a list head. One key cannot hold a single value and a
    // list at once: a single value already in the slot fails the assertion below.
    if (lpValue->size == 0) {
        std::memset(lpValue, 0, sizeof(*lpValue));
        lpValue->size = kMultiValue;
        lpValue->u.EnumeratedValue.Key = key;
        initList(&lpValue->u.EnumeratedValue.list);
    }
    OBJECT_ASSERT(lpValue->size == kMultiValue, "lpValue->Size == VALUE_ENUMERATION");
    ASSERT_SAME_KEY(lpValue->u.EnumeratedValue.Key == key);
    ZETFWDAT_NODE* node = takeNode(object);
    // When this was the key's first add, the slot stays behind as an empty list, which
    // ZETFWDAT_FindFirstValue reports as not found.
    if (node == nullptr)
        return ZET_E_NO_MEMORY;
    result = storeValue(&node->value, key, value, size, destroy, flags);
    if (result != ZET_OK) {
        recycleNode(object, node);
        return result;
    }
    appendTo(&lpValue->u.EnumeratedValue.list, &node->links);
    return ZET_OK;
}

ZETRESULT ZETFWDAT_AddValue(ZETFWDAT_OBJECT* object, uint32_t key, const void* value, uint32_t size,
    ZETFWDAT_DESTROY destroy, uint32_t flags)
{
    ASSERT_VALID(object);
    OBJECT_ASSERT(!ZETFWDAT_IS_FILTER_ITEM_KEY(key), "!ZETFWDAT_IS_FILTER_ITEM_KEY(tKey)");
    Locked held(object);
    return ZETFWDAT_AddValueUnsafe(object, key, value, size, destroy, flags);
}

ZETRESULT ZETFWDAT_FindFirstValue(ZETFWDAT_OBJECT* object, uint32_t key, ZETFWDAT_BLK** block)
{
    ASSERT_VALID(object);
    if (block == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *block = nullptr;
    ZETFWDAT_BLK position {};
    position.hObject = object;
    position.Key = key;
    if (ZETFWDAT_IS_FILTER_ITEM_KEY(key)) {
        position.Filter = 1;
        position.nonPersistentOnly = key != ZETFWDAT_FILTER_ALL;
        if (!filterSeek(&position, 0, 0))
            return ZET_E_NOT_FOUND;
    } else {
        ZETFWDAT_VALUE* lpValue = findSlot(object, key);
        if (lpValue == nullptr || lpValue->size == 0)
            return ZET_E_NOT_FOUND;
        position.segment = segmentOf(key);
        position.slot = slotOf(key);
        if (lpValue->size == kMultiValue) {
            ASSERT_SAME_KEY(lpValue->u.EnumeratedValue.Key == key);
            ZETFWDAT_LINKS* head = &lpValue->u.EnumeratedValue.list;
            if (head->next == head)
                return ZET_E_NOT_FOUND;
            position.inList = 1;
            position.listHead = head;
            position.listPosition = head->next;
            position.ActualEnumeratedValue = &nodeOf(head->next)->value;
        } else {
            ASSERT_SAME_KEY(lpValue->u.single.Key == key);
            position.ActualEnumeratedValue = lpValue;
        }
    }
    auto* created = static_cast<ZETFWDAT_BLK*>(Pmalloc(sizeof(ZETFWDAT_BLK)));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    *created = position;
    // ZETFWDAT_DestroyObject and ZETFWDAT_DestroyNonPersistentValues assert that this count is 0,
    // because blocks point into the tables. The caller owns the block and must hand it back
    // through ZETFWDAT_FindCloseValue.
    ++object->NumberOfBlks;
    *block = created;
    return ZET_OK;
}

ZETRESULT ZETFWDAT_FindNextValue(ZETFWDAT_BLK* block)
{
    if (block == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (block->ended)
        return ZET_E_NOT_FOUND;
    block->ended = advance(block) ? 0 : 1;
    return block->ended ? ZET_E_NOT_FOUND : ZET_OK;
}

int ZETFWDAT_FindFoundEndValue(const ZETFWDAT_BLK* block)
{
    return block == nullptr || block->ended != 0;
}

ZETRESULT ZETFWDAT_GetCurrentValue(ZETFWDAT_BLK* block, uint32_t* key, void* buffer, uint32_t* size)
{
    if (block == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (block->ended || block->ActualEnumeratedValue == nullptr)
        return ZET_E_NOT_FOUND;
    const ZETFWDAT_VALUE* value = block->ActualEnumeratedValue;
    // A filter enumeration crosses different keys, so the comparison applies to plain ones alone.
    // The key is written out before copyOut runs, so the caller learns it even when the buffer is
    // too small.
    if (!block->Filter)
        ASSERT_SAME_KEY(value->u.single.Key == block->Key);
    if (key != nullptr)
        *key = value->u.single.Key;
    return copyOut(value, buffer, size);
}

// Removes the current value and already steps to the next, so a loop must not call
// ZETFWDAT_FindNextValue as well or it would skip a value.
ZETRESULT ZETFWDAT_ClearCurrentValue(ZETFWDAT_BLK* block)
{
    if (block == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (block->ended || block->ActualEnumeratedValue == nullptr)
        return ZET_E_NOT_FOUND;
    ZETFWDAT_OBJECT* object = block->hObject;
    if (block->inList) {
        // Step back first so that the next step lands on the node that followed this one.
        ZETFWDAT_LINKS* removed = block->listPosition;
        // In a list A, B, C with B current, the position becomes A and, after the unlink, advance
        // reaches C. With A current it becomes the list head, whose next is then B.
        block->listPosition = removed->prev;
        unlink(removed);
        destroyValue(&nodeOf(removed)->value);
        recycleNode(object, nodeOf(removed));
        if (block->listHead->next == block->listHead) {
            // The key's last node is gone: the slot is free again for any use.
            auto* slot = reinterpret_cast<ZETFWDAT_VALUE*>(
                reinterpret_cast<char*>(block->listHead) - offsetof(ZETFWDAT_VALUE, u.EnumeratedValue.list));
            // This wipes the head that listHead points to, so inList has to be dropped before
            // advance runs.
            std::memset(slot, 0, sizeof(*slot));
            block->inList = 0;
        }
    } else {
        destroyValue(block->ActualEnumeratedValue);
    }
    block->ActualEnumeratedValue = nullptr;
    block->ended = advance(block) ? 0 : 1;
    return ZET_OK;
}

ZETRESULT ZETFWDAT_FindCloseValue(ZETFWDAT_BLK* block)
{
    if (block == nullptr)
        return ZET_E_INVALID_PARAMETER;
    --block->hObject->NumberOfBlks;
    Pfree(block);
    return ZET_OK;
}

ZETRESULT ZETFWDAT_CopyValues(ZETFWDAT_OBJECT* destination, ZETFWDAT_OBJECT* source, ZETFWDAT_SELECT select)
{
    ASSERT_VALID(destination);
    ASSERT_VALID(source);
    Locked sourceHeld(source);
    Locked destinationHeld(destination);
    auto offer = [&](const ZETFWDAT_VALUE* BasicValue, bool node) -> ZETRESULT {
        const void* payload = payloadOf(BasicValue);
        // A select that returns 0 skips the value; a null select takes all, including the stored
        // object type and data-manager identifier.
        if (select != nullptr && select(BasicValue->u.single.Key, payload, BasicValue->size) == 0)
            return ZET_OK;
        // The payload is duplicated byte for byte, so a resource that a destroy function releases
        // would end up in both objects. select has to turn such a value down before this point.
        OBJECT_ASSERT(BasicValue->u.single.Destroy == nullptr, "BasicValue->Destroy == NULL");
        if (node)
            return ZETFWDAT_AddValueUnsafe(destination, BasicValue->u.single.Key, payload, BasicValue->size,
                nullptr, BasicValue->u.single.flags);
        return ZETFWDAT_SetValueUnsafe(destination, BasicValue->u.single.Key, payload, BasicValue->size, nullptr,
            BasicValue->u.single.flags);
    };
    ZETRESULT result = ZET_OK;
    for (uint32_t segment = nextUsedSegment(source, 0); segment < source->segmentCount;
         segment = nextUsedSegment(source, segment + 1)) {
        ZETFWDAT_VALUE* table = source->segments[segment];
        for (uint32_t slot = 0; slot < kSlotsPerSegment; ++slot) {
            ZETFWDAT_VALUE* value = &table[slot];
            if (value->size == kMultiValue) {
                ZETFWDAT_LINKS* head = &value->u.EnumeratedValue.list;
                for (ZETFWDAT_LINKS* links = head->next; links != head; links = links->next) {
                    result = offer(&nodeOf(links)->value, true);
                    // A failure ends the copy where it stands; values already copied stay in the
                    // destination.
                    if (zetFailed(result))
                        return result;
                }
            } else if (value->size != 0) {
                result = offer(value, false);
                if (zetFailed(result))
                    return result;
            }
        }
    }
    return result;
}

ZETRESULT ZETFWDAT_DestroyNonPersistentValues(ZETFWDAT_OBJECT* object)
{
    ASSERT_VALID(object);
    ASSERT_NO_BLKS(object);
    Locked held(object);
    ZETFWDAT_BLK* block = nullptr;
    // An object with nothing to remove returns ZET_E_NOT_FOUND here, not ZET_OK, and no block has
    // been created.
    ZETRESULT first = ZETFWDAT_FindFirstValue(object, ZETFWDAT_FILTER_NON_PERSISTENT, &block);
    if (first != ZET_OK)
        return first;
    // ZETFWDAT_ClearCurrentValue advances by itself and sets ended after the last match.
    while (!block->ended)
        ZETFWDAT_ClearCurrentValue(block);
    ZETFWDAT_FindCloseValue(block);
    return first;
}

} // extern "C"
