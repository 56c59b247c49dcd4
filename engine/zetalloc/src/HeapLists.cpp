// Offset lists and bitmaps: the building blocks of heaps that may be mapped anywhere.
#include <cstring>

#include "zetheap.h"

namespace {

// Links are offsets from the heap's base rather than addresses, so a list stays valid wherever the
// block is mapped. Lists are circular and the head is a member: an empty head links to itself,
// which spares insert and remove any end-of-list case.
struct Node {
    DWORD next;
    DWORD prev;
};

Node* at(void* base, DWORD offset)
{
    return reinterpret_cast<Node*>(static_cast<char*>(base) + offset);
}

// The pointer must lie at or above base and within DWORD range of it, because the difference is
// narrowed.
DWORD offsetOf(void* base, void* pointer)
{
    return static_cast<DWORD>(static_cast<char*>(pointer) - static_cast<char*>(base));
}

void* pointerOf(void* base, DWORD offset)
{
    return static_cast<char*>(base) + offset;
}

constexpr DWORD kWordBits = 32;

} // namespace

extern "C" {

void HeapListInitializeByOffset(void* base, DWORD head)
{
    at(base, head)->next = head;
    at(base, head)->prev = head;
}

void HeapListInitializeByPointer(void* base, void* head)
{
    HeapListInitializeByOffset(base, offsetOf(base, head));
}

BOOL IsHeapListEmptyByOffset(void* base, DWORD head)
{
    return at(base, head)->next == head;
}

BOOL IsHeapListEmptyByPointer(void* base, void* head)
{
    return IsHeapListEmptyByOffset(base, offsetOf(base, head));
}

void HeapListHeadInsertByOffset(void* base, DWORD head, DWORD entry)
{
    Node* h = at(base, head);
    Node* e = at(base, entry);
    e->next = h->next;
    e->prev = head;
    // Must run before h->next is overwritten, since it still needs the old first entry. On an
    // empty list h->next is the head, so this sets the head's own prev.
    at(base, h->next)->prev = entry;
    h->next = entry;
}

void HeapListHeadInsertByPointer(void* base, void* head, void* entry)
{
    HeapListHeadInsertByOffset(base, offsetOf(base, head), offsetOf(base, entry));
}

void HeapListTailInsertByOffset(void* base, DWORD head, DWORD entry)
{
    Node* h = at(base, head);
    Node* e = at(base, entry);
    e->next = head;
    e->prev = h->prev;
    at(base, h->prev)->next = entry;
    h->prev = entry;
}

void HeapListTailInsertByPointer(void* base, void* head, void* entry)
{
    HeapListTailInsertByOffset(base, offsetOf(base, head), offsetOf(base, entry));
}

// The entry keeps its old links after removal, so it must be inserted again before it is removed a
// second time.
DWORD HeapListRemoveEntryByOffset(void* base, DWORD entry)
{
    Node* e = at(base, entry);
    at(base, e->prev)->next = e->next;
    at(base, e->next)->prev = e->prev;
    return entry;
}

void* HeapListRemoveEntryByPointer(void* base, void* entry)
{
    return pointerOf(base, HeapListRemoveEntryByOffset(base, offsetOf(base, entry)));
}

// On an empty list the head itself comes back and the list stays as it is.
DWORD HeapListHeadRemoveByOffset(void* base, DWORD head)
{
    return HeapListRemoveEntryByOffset(base, at(base, head)->next);
}

void* HeapListHeadRemoveByPointer(void* base, void* head)
{
    return pointerOf(base, HeapListHeadRemoveByOffset(base, offsetOf(base, head)));
}

DWORD HeapListTailRemoveByOffset(void* base, DWORD head)
{
    return HeapListRemoveEntryByOffset(base, at(base, head)->prev);
}

void* HeapListTailRemoveByPointer(void* base, void* head)
{
    return pointerOf(base, HeapListTailRemoveByOffset(base, offsetOf(base, head)));
}

void BitMapInitialize(DWORD* bitmap, DWORD bits)
{
    const DWORD words = bits / kWordBits;
    std::memset(bitmap, 0, words * sizeof(DWORD));
    const DWORD rest = bits % kWordBits;
    // With 40 bits, one whole word is zeroed and rest is 8, so the low 8 bits of the second word
    // are cleared. With 32 bits, rest is 0 and the word after the map is not touched.
    if (rest != 0)
        bitmap[words] &= ~((1u << rest) - 1u); // bits beyond the count are left alone
}

void BitMapSetBit(DWORD* bitmap, DWORD bits, DWORD bit)
{
    if (bit < bits)
        bitmap[bit / kWordBits] |= 1u << (bit % kWordBits);
}

void BitMapClearBit(DWORD* bitmap, DWORD bits, DWORD bit)
{
    if (bit < bits)
        bitmap[bit / kWordBits] &= ~(1u << (bit % kWordBits));
}

// Looks at a word at a time. With 40 bits, start 5 and words 0x10 and 0x80, the first word shifted
// by 5 is 0, so bit moves to 32; the second gives 32 + 7 = 39.
int BitMapFindFirstSetBit(const DWORD* bitmap, DWORD bits, DWORD start)
{
    for (DWORD bit = start; bit < bits;) {
        const DWORD word = bitmap[bit / kWordBits] >> (bit % kWordBits);
        if (word != 0) {
            // The zero test above is required: __builtin_ctz is undefined for 0.
            const DWORD found = bit + static_cast<DWORD>(__builtin_ctz(word));
            return found < bits ? static_cast<int>(found) : -1;
        }
        bit = (bit / kWordBits + 1) * kWordBits;
    }
    return -1;
}

int BitMapFindFirstClearBit(const DWORD* bitmap, DWORD bits, DWORD start)
{
    for (DWORD bit = start; bit < bits;) {
        // Inverting before the shift matters: the zeros shifted in at the top then cannot pass for
        // clear bits.
        const DWORD word = ~bitmap[bit / kWordBits] >> (bit % kWordBits);
        if (word != 0) {
            const DWORD found = bit + static_cast<DWORD>(__builtin_ctz(word));
            return found < bits ? static_cast<int>(found) : -1;
        }
        bit = (bit / kWordBits + 1) * kWordBits;
    }
    return -1;
}

} // extern "C"
