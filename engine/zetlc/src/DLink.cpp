// Doubly linked lists in the heap (the LRU and expiry lists), and the DLinkPointer variant
// whose node data are relative addresses of records in the same heap.
#include "Internal.h"

using namespace zetlc;

namespace {

// The header is three 32-bit words (magic, first node, last node) and a node is three more (next,
// previous, data), so both take 12 bytes.
constexpr DWORD kHeaderSize = 12;
constexpr DWORD kNodeSize = 12;
enum { kFirst = 1, kLast = 2 };  // header words after the magic
enum { kNext = 0, kPrev = 1, kData = 2 };  // node words

// Relative address 0 stands for "no node", so it passes without being resolved. Any other value
// must have a whole node's worth of bytes inside the heap.
bool nullOrNode(void* heap, DWORD relative)
{
    return relative == 0 || resolve(heap, relative, kNodeSize) != nullptr;
}

unsigned char* node(void* heap, DWORD relative)
{
    return resolve(heap, relative, kNodeSize);
}

// A list read from a file could loop or fork, and a walk over it would never end: from the
// first node, each node must link back to the one before, the walk must end at the header's
// last node, and it cannot hold more nodes than the heap has room for.
bool wholeList(void* heap, const unsigned char* header)
{
    // Nodes cannot overlap, so the heap size over the node size caps the list. A 1200 byte heap
    // gives a bound of 100, and the walk fails on reaching a 101st node.
    const DWORD bound = heapSize(heap) / kNodeSize;
    DWORD previous = 0;
    DWORD at = load32(header, kFirst);
    for (DWORD count = 0; at != 0; ++count) {
        const unsigned char* current = node(heap, at);
        // The null test comes first because the back link is read from the node. On the first pass
        // previous is 0, so the first node must have no predecessor.
        if (current == nullptr || count >= bound || load32(current, kPrev) != previous)
            return false;
        previous = at;
        at = load32(current, kNext);
    }
    // For an empty list the loop does not run and previous is still 0, so a header with no first
    // node must have no last node either.
    return load32(header, kLast) == previous;
}

// Passes when the node and both its neighbours lie inside the list's heap. Membership of this
// particular list is not looked up, so the caller must hand in a node that came from it.
unsigned char* checkedNode(const TADDLink* list, const void* at)
{
    if (!IsValidNodeDLink(list, at))
        return nullptr;
    return static_cast<unsigned char*>(const_cast<void*>(at));
}

} // namespace

extern "C" {

BOOL IsSerialDLink(void* heap, const void* header)
{
    // The range test must come before the magic is read, since the header may be a pointer from
    // anywhere.
    return relativeInside(heap, header, kHeaderSize) != 0
        && load32(static_cast<const unsigned char*>(header)) == TADDLINK_MAGIC;
}

// A constant-time check of the header and the two nodes it names. The links between them are not
// followed; that full walk is done once, in AttachDLink, so the other calls can afford this test
// each time.
BOOL IsValidSerialDLink(void* heap, const void* header)
{
    if (!IsSerialDLink(heap, header))
        return 0;
    const auto* h = static_cast<const unsigned char*>(header);
    return nullOrNode(heap, load32(h, kFirst)) && nullOrNode(heap, load32(h, kLast));
}

BOOL IsDLink(const TADDLink* list)
{
    return list != nullptr && IsSerialDLink(list->heap, list->header);
}

BOOL IsValidDLink(const TADDLink* list)
{
    return list != nullptr && IsValidSerialDLink(list->heap, list->header);
}

BOOL IsSerialNodeDLink(void* heap, const void* at)
{
    return relativeInside(heap, at, kNodeSize) != 0;
}

BOOL IsValidSerialNodeDLink(void* heap, const void* at)
{
    if (!IsSerialNodeDLink(heap, at))
        return 0;
    // Once the node itself is known to be in the heap its links can be read. Callers rely on this
    // result to store through both neighbours without testing them again.
    const auto* n = static_cast<const unsigned char*>(at);
    return nullOrNode(heap, load32(n, kNext)) && nullOrNode(heap, load32(n, kPrev));
}

BOOL IsValidNodeDLink(const TADDLink* list, const void* at)
{
    return list != nullptr && IsValidSerialNodeDLink(list->heap, at);
}

ZETRESULT CreateNewDLink(void* heap, TADDLink** out)
{
    if (heap == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    auto* header = static_cast<unsigned char*>(PAllocateHeapEx(heap, kHeaderSize));
    if (header == nullptr)
        return ZETLC_ERROR_FULL;
    // Only the magic is written, so the first and last words must come as 0 from the allocator for
    // the new list to be empty and pass the checks in AttachDLink.
    store32(header, 0, TADDLINK_MAGIC);
    const ZETRESULT r = AttachDLink(heap, header, out);
    // No handle took over the header, so it goes back to the heap rather than staying allocated
    // with no owner.
    if (!ZETLC_SUCCESS(r))
        PFreeHeapEx(heap, &header);
    return r;
}

// Makes a handle for a list that already lies in the heap. The list is checked from end to end
// before the handle is allocated, and *out is written only on success. The handle points into the
// heap and copies nothing, so the heap must outlive it.
ZETRESULT AttachDLink(void* heap, void* header, TADDLink** out)
{
    if (heap == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (!IsValidSerialDLink(heap, header) || !wholeList(heap, static_cast<const unsigned char*>(header)))
        return ZETLC_ERROR_BAD_STRUCTURE;
    TADDLink* list = newHandle<TADDLink>();
    if (list == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    list->heap = heap;
    list->header = static_cast<unsigned char*>(header);
    list->cursor = node(heap, load32(list->header, kFirst));
    *out = list;
    return ZETLC_OK;
}

ZETRESULT GetSerialDLink(const TADDLink* list, void** header)
{
    if (list == nullptr || header == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    *header = list->header;
    return ZETLC_OK;
}

ZETRESULT GetSerialHeapDLink(const TADDLink* list, void** heap)
{
    if (list == nullptr || heap == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    *heap = list->heap;
    return ZETLC_OK;
}

// Appends at the tail, so the first node is the oldest. The node is allocated before any link
// changes, which leaves the list as it was when the heap is full.
ZETRESULT AddDLink(TADDLink* list, DWORD data, void** out)
{
    if (!IsValidDLink(list))
        return ZETLC_ERROR_BAD_STRUCTURE;
    auto* fresh = static_cast<unsigned char*>(PAllocateHeapEx(list->heap, kNodeSize));
    if (fresh == nullptr)
        return ZETLC_ERROR_FULL;
    const DWORD relative = PGetRelativeAddress(list->heap, fresh);
    const DWORD last = load32(list->header, kLast);
    // The next word is not stored here: a tail node needs 0 there, which the fresh block must
    // already hold.
    store32(fresh, kPrev, last);
    store32(fresh, kData, data);
    // With last at 0x40 and the new node at 0x80, node 0x40 gets next 0x80 and the header gets
    // last 0x80. In an empty list the header's first word takes the place of the missing
    // predecessor.
    if (last != 0)
        store32(node(list->heap, last), kNext, relative);
    else
        store32(list->header, kFirst, relative);
    store32(list->header, kLast, relative);
    // An empty list had nothing for the cursor to stand on, so the first node added becomes the
    // current one.
    if (last == 0)
        list->cursor = fresh;
    if (out != nullptr)
        *out = fresh;
    return ZETLC_OK;
}

ZETRESULT GetDLink(const TADDLink* list, const void* at, DWORD* data)
{
    if (data == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    const unsigned char* n = checkedNode(list, at);
    if (n == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    *data = load32(n, kData);
    return ZETLC_OK;
}

// Unlinks the node and frees it, so the caller's pointer is dead after success. What the data word
// refers to is left alone.
ZETRESULT RemoveDLink(TADDLink* list, void* at, DWORD* data)
{
    if (!IsValidDLink(list))
        return ZETLC_ERROR_BAD_STRUCTURE;
    unsigned char* n = checkedNode(list, at);
    if (n == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    // The cursor must step on while the node's links are still readable; afterwards it would point
    // into a freed block. A caller that removes the current node in a loop must therefore not
    // advance again.
    if (list->cursor == n)
        AvanceIteratorDLink(list);
    const DWORD next = load32(n, kNext);
    const DWORD prev = load32(n, kPrev);
    // Taking B out of A, B, C stores C as A's next and A as C's previous. Taking out a single node
    // stores 0 in both header words, which is the empty list.
    if (prev != 0)
        store32(node(list->heap, prev), kNext, next);
    else
        store32(list->header, kFirst, next);
    if (next != 0)
        store32(node(list->heap, next), kPrev, prev);
    else
        store32(list->header, kLast, prev);
    if (data != nullptr)
        *data = load32(n, kData);
    PFreeHeapEx(list->heap, &n);
    return ZETLC_OK;
}

// A node needs no handle of its own: its address in the heap serves as one, so attaching amounts
// to checking it and handing it back.
ZETRESULT AttachNodeDLink(const TADDLink* list, void* at, void** out)
{
    if (out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (checkedNode(list, at) == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    *out = at;
    return ZETLC_OK;
}

ZETRESULT GetSerialNodeDLink(const TADDLink* list, void* at, void** out)
{
    return AttachNodeDLink(list, at, out);
}

// Clears the caller's pointer even when the removal fails, so the returned code is the one sign
// that the node is still in the list.
ZETRESULT DestroyNodeDLink(TADDLink* list, BOOL remove, void** at)
{
    if (at == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    ZETRESULT r = ZETLC_OK;
    if (remove && *at != nullptr)
        r = RemoveDLink(list, *at, nullptr);
    *at = nullptr;
    return r;
}

// Sets the direction that later advances follow and puts the cursor on the end where that walk
// starts. With clear set the direction still changes, but there is no current node.
void ResetIteratorDLink(TADDLink* list, BOOL clear, BOOL backward)
{
    if (list == nullptr)
        return;
    list->backward = backward ? 1 : 0;
    list->cursor = nullptr;
    if (!clear && IsValidDLink(list))
        list->cursor = node(list->heap, load32(list->header, backward ? kLast : kFirst));
}

void AvanceIteratorDLink(TADDLink* list)
{
    if (list == nullptr || list->cursor == nullptr)
        return;
    // The cursor's node may have been damaged or changed since the last step, so it is checked
    // before its links are read. A bad one ends the iteration instead of leading it astray.
    if (!IsValidNodeDLink(list, list->cursor)) {
        list->cursor = nullptr;
        return;
    }
    list->cursor = node(list->heap, load32(list->cursor, list->backward ? kPrev : kNext));
}

BOOL IsEndIteratorDLink(const TADDLink* list)
{
    return list == nullptr || list->cursor == nullptr || !IsValidDLink(list);
}

ZETRESULT GetCurrentDLink(const TADDLink* list, void** at)
{
    if (at == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    // The end test also checks the header, so a damaged list reports nothing current even when the
    // cursor is set.
    if (IsEndIteratorDLink(list))
        return ZETLC_ERROR_NOT_FOUND;
    *at = list->cursor;
    return ZETLC_OK;
}

// Frees the handle in every case, and with freeSerial the nodes and header in the heap too.
// Without it the list stays in the heap and can be attached again.
void DestroyDLink(BOOL freeSerial, TADDLink** list)
{
    if (list == nullptr || *list == nullptr)
        return;
    TADDLink* l = *list;
    if (freeSerial && IsValidDLink(l)) {
        // A damaged link ends the walk (a cycle included: no list holds more nodes than fit
        // in the heap); what is left stays allocated rather than freed twice.
        DWORD budget = heapSize(l->heap) / kNodeSize;
        for (DWORD first = load32(l->header, kFirst); first != 0 && budget > 0;
             first = load32(l->header, kFirst), --budget) {
            if (RemoveDLink(l, node(l->heap, first), nullptr) != ZETLC_OK)
                break;
        }
        // Wiping the magic before the block is freed keeps a leftover address from passing
        // IsSerialDLink on the old contents.
        store32(l->header, 0, 0);
        PFreeHeapEx(l->heap, &l->header);
    }
    PFreeEx(list);
}

/* ---- DLinkPointer ----------------------------------------------------------- */

ZETRESULT CreateNewDLinkP(void* heap, TADDLink** out)
{
    return CreateNewDLink(heap, out);
}

ZETRESULT AttachDLinkP(void* heap, DWORD header, TADDLink** out)
{
    if (heap == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    // A relative address is turned into a pointer only if a whole header fits there; AttachDLink
    // then checks what it holds.
    unsigned char* h = resolve(heap, header, kHeaderSize);
    if (h == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    return AttachDLink(heap, h, out);
}

ZETRESULT GetSerialDLinkP(const TADDLink* list, DWORD* header)
{
    if (list == nullptr || header == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    *header = PGetRelativeAddress(list->heap, list->header);
    return ZETLC_OK;
}

ZETRESULT GetSerialHeapDLinkP(const TADDLink* list, void** heap)
{
    return GetSerialHeapDLink(list, heap);
}

void ResetIteratorDLinkP(TADDLink* list, BOOL clear, BOOL backward)
{
    ResetIteratorDLink(list, clear, backward);
}

BOOL IsEndIteratorDLinkP(const TADDLink* list)
{
    return IsEndIteratorDLink(list);
}

void AvanceIteratorDLinkP(TADDLink* list)
{
    AvanceIteratorDLink(list);
}

void DestroyDLinkP(BOOL freeSerial, TADDLink** list)
{
    DestroyDLink(freeSerial, list);
}

// Stores the record's relative address as the node data, which stays meaningful when the heap is
// mapped elsewhere. The node's own relative address goes to *out, in the form RemoveDLinkP and
// UpdateDLinkP take.
ZETRESULT AddDLinkP(TADDLink* list, void* record, DWORD* out)
{
    if (list == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    const DWORD relative = PGetRelativeAddress(list->heap, record);
    if (relative == 0)
        return ZETLC_ERROR_BAD_ADDRESS;
    void* fresh = nullptr;
    const ZETRESULT r = AddDLink(list, relative, &fresh);
    if (ZETLC_SUCCESS(r))
        *out = PGetRelativeAddress(list->heap, fresh);
    return r;
}

ZETRESULT GetCurrentDLinkP(const TADDLink* list, void** record)
{
    if (record == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    void* at = nullptr;
    const ZETRESULT r = GetCurrentDLink(list, &at);
    if (!ZETLC_SUCCESS(r))
        return r;
    // The data word comes from the heap, so it may not lead to a record. In that case *record is
    // left as it was.
    void* absolute = PGetAbsoluteAddress(list->heap, load32(static_cast<unsigned char*>(at), kData));
    if (absolute == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    *record = absolute;
    return ZETLC_OK;
}

ZETRESULT RemoveDLinkP(TADDLink* list, DWORD* at)
{
    // A zero address means the record has no node. Since success zeroes *at below, a second
    // removal through the same variable stops here.
    if (list == nullptr || at == nullptr || *at == 0)
        return ZETLC_ERROR_INVALID_PARAMETER;
    unsigned char* n = node(list->heap, *at);
    if (n == nullptr)
        return ZETLC_ERROR_BAD_ADDRESS;
    const ZETRESULT r = RemoveDLink(list, n, nullptr);
    if (ZETLC_SUCCESS(r))
        *at = 0;
    return r;
}

// Moves a record to the tail by dropping its node and adding a new one, so *at usually changes and
// copies of the old value are stale. If the add fails, *at remains 0 and the record is in no node
// of the list.
ZETRESULT UpdateDLinkP(TADDLink* list, void* record, DWORD* at)
{
    const ZETRESULT r = RemoveDLinkP(list, at);
    if (!ZETLC_SUCCESS(r))
        return r;
    return AddDLinkP(list, record, at);
}

} // extern "C"
