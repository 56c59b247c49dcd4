// Heaps in caller-supplied areas. The layout is a stored format (cache files carry
// it byte for byte): every field little-endian at a fixed offset, every link a
// 32-bit offset from the heap's start.
#include <cstring>
#include <unistd.h>
#include <vector>

#include "zetheap.h"

namespace {

// Both the address and the size of a heap's area must be multiples of this; PCreateHeap enforces
// it and validHandle tests the address again.
constexpr DWORD kPage = 4096;
// Every block size is a multiple of this. The first block starts at 1056, which is 33 granules, so
// block offsets are multiples of 32 as well.
constexpr DWORD kGranule = 32;
constexpr DWORD kClasses = 128;
constexpr DWORD kSmallLimit = kClasses * kGranule; // 4096: larger free blocks go on the large list
constexpr DWORD kHeaderSize = 12;
constexpr DWORD kNodeSize = 8;
constexpr DWORD kCheckedFront = 28; // header, 0xFF, 15 guard bytes
constexpr DWORD kCheckedExtra = 44; // front, 0xFF after the caller's bytes, 15 guard bytes
constexpr DWORD kMinTailGuard = 15;
constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kGuard = 0xDD;
constexpr unsigned char kFreeFill = 0xDF;
constexpr uint16_t kFirstFlag = 0x1;
constexpr uint16_t kLastFlag = 0x2;

// Links of a circular list, held as offsets of other nodes rather than of blocks. A list ends when
// a link leads back to its head in the HeapHeader. In a free block the node lies directly behind
// the header, in bytes that belong to the caller while the block is in use.
struct ListNode {
    DWORD next;
    DWORD prev;
};

// Sits at the start of the area, and the blocks fill the rest. The size counts the whole area,
// this header included. Bit c of the bitmap is set exactly while list c has an entry, which lets
// takeFreeBlock find a fitting class without visiting empty lists. Nothing here locks, so callers
// must keep calls on one heap from overlapping.
struct HeapHeader {
    uint16_t magic;
    uint16_t flags;
    DWORD size;
    DWORD bitmap[kClasses / 32];
    ListNode classes[kClasses];
    ListNode large;
};

// The size includes this header and leads to the next block; prevSize repeats the preceding
// block's size and leads back. Any change to a block's size must therefore also update prevSize in
// its successor, unless the block carries kLastFlag. The first block has prevSize 0.
struct BlockHeader {
    uint16_t mark;
    uint16_t flags;
    DWORD size;
    DWORD prevSize;
};

// These hold the structures to the stored layout: a changed or reordered field stops the build
// instead of making existing heaps unreadable.
static_assert(sizeof(HeapHeader) == PHEAP_FIRST_BLOCK);
static_assert(offsetof(HeapHeader, bitmap) == 8);
static_assert(offsetof(HeapHeader, classes) == 24);
static_assert(offsetof(HeapHeader, large) == 1048);
static_assert(sizeof(BlockHeader) == kHeaderSize);

constexpr DWORD kLargeHead = offsetof(HeapHeader, large);
constexpr DWORD classHead(DWORD c)
{
    return offsetof(HeapHeader, classes) + c * sizeof(ListNode);
}

HeapHeader* asHeap(void* heap)
{
    return static_cast<HeapHeader*>(heap);
}
char* bytes(void* heap)
{
    return static_cast<char*>(heap);
}
BlockHeader* blockAt(void* heap, DWORD offset)
{
    return reinterpret_cast<BlockHeader*>(bytes(heap) + offset);
}
DWORD offsetOf(void* heap, const void* p)
{
    return static_cast<DWORD>(static_cast<const char*>(p) - bytes(heap));
}

bool checking(void* heap)
{
    return (asHeap(heap)->flags & PHEAP_CHECKING) != 0;
}
bool validatesAlways(void* heap)
{
    return (asHeap(heap)->flags & PHEAP_VALIDATE_ALWAYS) != 0;
}

bool validHandle(void* heap)
{
    // The alignment is tested before the magic is read, so a misaligned pointer is refused without
    // being dereferenced.
    return heap != nullptr && reinterpret_cast<uintptr_t>(heap) % kPage == 0 && asHeap(heap)->magic == PHEAP_MAGIC;
}

void fail(BOOL assertOnFailure, const char* operation)
{
    if (assertOnFailure)
        zetAssertFailed("0", operation, "hp");
}

bool validMark(const BlockHeader* b)
{
    return b->mark == PHEAP_BLOCK_USED || b->mark == PHEAP_BLOCK_FREE;
}

// The block at offset lies wholly inside the heap's block area. Blocks tile the area in
// whole granules, so an offset between two granules (a stray pointer handed to PFreeHeap)
// names no block, and its header is not read.
bool blockInside(void* heap, DWORD offset)
{
    const DWORD size = asHeap(heap)->size;
    // The arithmetic is unsigned, so an offset that wrapped below zero in a caller is huge and
    // fails the upper bound. That bound also leaves room for a whole header before one is read.
    if (offset < PHEAP_FIRST_BLOCK || offset > size - kHeaderSize || (offset - PHEAP_FIRST_BLOCK) % kGranule != 0)
        return false;
    const BlockHeader* b = blockAt(heap, offset);
    // Comparing with the space left avoids adding offset and size, a sum that a damaged size could
    // wrap.
    return b->size <= size - offset;
}

// A block's successor and predecessor, by their sizes.
DWORD nextOffset(void* heap, DWORD offset)
{
    return offset + blockAt(heap, offset)->size;
}
DWORD prevOffset(void* heap, DWORD offset)
{
    return offset - blockAt(heap, offset)->prevSize;
}

// Class c holds blocks of exactly (c + 1) * 32 bytes: 32 gives 0, 64 gives 1 and 4096 gives 127.
// The size must be at least one granule, or the subtraction wraps.
DWORD classOf(DWORD blockSize)
{
    return blockSize / kGranule - 1;
}

DWORD listFor(DWORD blockSize)
{
    // A block of 4096 still has a class of its own; the next size, 4128, goes on the large list.
    return blockSize <= kSmallLimit ? classHead(classOf(blockSize)) : kLargeHead;
}

DWORD nodeOf(DWORD blockOffset)
{
    return blockOffset + kHeaderSize;
}
DWORD blockOfNode(DWORD node)
{
    return node - kHeaderSize;
}

void link(void* heap, DWORD blockOffset)
{
    // The size picks the list, so it must be final before the block is linked. Linking also
    // overwrites the 8 bytes behind the header.
    const DWORD size = blockAt(heap, blockOffset)->size;
    HeapListHeadInsertByOffset(heap, listFor(size), nodeOf(blockOffset));
    if (size <= kSmallLimit)
        BitMapSetBit(asHeap(heap)->bitmap, kClasses, classOf(size));
}

// Unlinks a free block from the list its size names, clearing an emptied class's bit.
void unlink(void* heap, DWORD blockOffset)
{
    // The size must still be the one the block was linked under, or the wrong class would be
    // tested for emptiness. The initial block may be small and yet sit on the large list: one of
    // 3040 bytes names class 94, whose bit is already clear if that list is empty.
    const DWORD size = blockAt(heap, blockOffset)->size;
    HeapListRemoveEntryByOffset(heap, nodeOf(blockOffset));
    if (size <= kSmallLimit && IsHeapListEmptyByOffset(heap, classHead(classOf(size))))
        BitMapClearBit(asHeap(heap)->bitmap, kClasses, classOf(size));
}

// A header that disappears in a merge.
void destroyHeader(void* heap, DWORD offset, DWORD length)
{
    // A checked heap fills the vanished header because guardsIntact expects unbroken fill behind a
    // free block's node. Otherwise clearing the mark is enough for PFreeHeap to refuse a stale
    // pointer to it.
    if (checking(heap))
        std::memset(bytes(heap) + offset, kFreeFill, length);
    else
        blockAt(heap, offset)->mark = 0;
}

bool allBytes(const char* p, DWORD length, unsigned char value)
{
    for (DWORD i = 0; i < length; ++i)
        if (static_cast<unsigned char>(p[i]) != value)
            return false;
    return true;
}

// Tells whether the bytes around or inside a block are as the heap left them. The caller must have
// checked the block's size with blockInside, since the scan runs to the block's end.
bool guardsIntact(void* heap, DWORD offset)
{
    const BlockHeader* b = blockAt(heap, offset);
    const char* p = bytes(heap) + offset;
    if (b->mark == PHEAP_BLOCK_FREE)
        return allBytes(p + kHeaderSize + kNodeSize, b->size - kHeaderSize - kNodeSize, kFreeFill);
    if (static_cast<unsigned char>(p[kHeaderSize]) != kMarker
        || !allBytes(p + kHeaderSize + 1, kCheckedFront - kHeaderSize - 1, kGuard))
        return false;
    // The requested length is not stored, so the tail is scanned backwards over guard bytes to the
    // marker. Rounding makes the run vary: a request of 20 gets 64 bytes with the marker at 48 and
    // 15 guards, while a request of 1 gets the marker at 29 and 34 guards.
    DWORD run = 0;
    DWORD i = b->size;
    while (i > kCheckedFront && static_cast<unsigned char>(p[i - 1]) == kGuard) {
        --i;
        ++run;
    }
    return run >= kMinTailGuard && i > kCheckedFront && static_cast<unsigned char>(p[i - 1]) == kMarker;
}

// Checks one block against itself and both neighbours. The first flag and a prevSize of 0 must go
// together, and each neighbour's record of this boundary must agree with the block's own.
bool blockConsistent(void* heap, DWORD offset)
{
    if (!blockInside(heap, offset))
        return false;
    const BlockHeader* b = blockAt(heap, offset);
    if (!validMark(b) || ((b->flags & kFirstFlag) != 0) != (b->prevSize == 0) || b->size == 0)
        return false;
    if (checking(heap) && !guardsIntact(heap, offset))
        return false;
    if (!(b->flags & kLastFlag)) {
        const DWORD next = nextOffset(heap, offset);
        if (!blockInside(heap, next) || !validMark(blockAt(heap, next)) || blockAt(heap, next)->prevSize != b->size)
            return false;
    }
    if (!(b->flags & kFirstFlag)) {
        // Without this test the subtraction in prevOffset would wrap.
        if (b->prevSize > offset)
            return false;
        const DWORD prev = prevOffset(heap, offset);
        if (!blockInside(heap, prev) || !validMark(blockAt(heap, prev)) || blockAt(heap, prev)->size != b->prevSize)
            return false;
    }
    return true;
}

bool validateBlock(void* heap, DWORD offset, BOOL assertOnFailure, const char* operation)
{
    // A readable header with a bad mark stops in the debugger first, before the failure is
    // reported under the caller's operation name.
    if (blockInside(heap, offset) && !validMark(blockAt(heap, offset)) && assertOnFailure)
        zetDebugBreak();
    if (blockConsistent(heap, offset))
        return true;
    fail(assertOnFailure, operation);
    return false;
}

// Walks every block from the first to the last.
bool validateAll(void* heap, const char* operation)
{
    // The walk ends because validateBlock has refused a size of 0 and any block outside the heap,
    // so each step moves forward within the area.
    DWORD offset = PHEAP_FIRST_BLOCK;
    for (;;) {
        if (!validateBlock(heap, offset, 1, operation))
            return false;
        if (blockAt(heap, offset)->flags & kLastFlag)
            return true;
        offset = nextOffset(heap, offset);
    }
}

// Gives the whole block size for a request, or 0 if it cannot fit. A request of 20 needs 32 bytes
// and one of 21 needs 64; in a checked heap 20 needs 64. Zero is treated as 1, so even an empty
// request gets a block.
DWORD blockSizeFor(void* heap, DWORD n)
{
    if (n == 0)
        n = 1;
    const DWORD extra = checking(heap) ? kCheckedExtra : kHeaderSize;
    // Besides refusing hopeless requests, this keeps the sum below from wrapping for values near
    // the 32-bit limit.
    if (n > asHeap(heap)->size)
        return 0;
    return (n + extra + kGranule - 1) / kGranule * kGranule;
}

// Takes a free block of at least size bytes off its list, or returns 0.
DWORD takeFreeBlock(void* heap, DWORD size)
{
    HeapHeader* h = asHeap(heap);
    if (size <= kSmallLimit) {
        // Any block from the request's class upwards is big enough, so the first entry of the
        // class found can be taken without comparing sizes. This relies on a set bit meaning a
        // non-empty list; otherwise next would be the list head.
        const int c = BitMapFindFirstSetBit(h->bitmap, kClasses, classOf(size));
        if (c >= 0) {
            const DWORD block = blockOfNode(h->classes[c].next);
            unlink(heap, block);
            return block;
        }
    }
    // Takes the first block that fits. The size is compared for small requests too, because the
    // initial block is on this list even when it is below the small limit.
    for (DWORD node = h->large.next; node != kLargeHead;) {
        const DWORD block = blockOfNode(node);
        if (checking(heap))
            validateBlock(heap, block, 1, "PAllocateHeap");
        if (blockAt(heap, block)->size >= size) {
            unlink(heap, block);
            return block;
        }
        node = reinterpret_cast<ListNode*>(bytes(heap) + node)->next;
    }
    // Offset 0 is the heap header, so it cannot be mistaken for a block.
    return 0;
}

// The states of the granules of a heap that PCheckHeap tracks: where a free block starts, and
// whether a free list has reached it.
enum class Granule : unsigned char { None, Free, Listed };

// Walks one free list from its head: every entry must be a free block found by the block walk,
// reached once, linked back to its predecessor, and of the list's size class (any size on the
// large list, where the initial block goes whatever its size). Gives the entries, or -1.
long checkList(void* heap, DWORD head, long klass, std::vector<Granule>& granules, DWORD freeBlocks)
{
    const DWORD size = asHeap(heap)->size;
    const auto* headNode = reinterpret_cast<const ListNode*>(bytes(heap) + head);
    DWORD previous = head;
    long entries = 0;
    for (DWORD node = headNode->next; node != head; ++entries) {
        // The entry count bounds the walk if the links form a loop, and the range test comes
        // before anything is read through the node.
        if (static_cast<DWORD>(entries) >= freeBlocks || node < kHeaderSize || node > size - kNodeSize)
            return -1;
        const DWORD block = blockOfNode(node);
        // None means that no free block starts here; Listed means that this or an earlier list has
        // already reached it.
        if (block % kGranule != 0 || granules[block / kGranule] != Granule::Free)
            return -1;
        granules[block / kGranule] = Granule::Listed;
        const auto* entry = reinterpret_cast<const ListNode*>(bytes(heap) + node);
        const DWORD blockSize = blockAt(heap, block)->size;
        if (entry->prev != previous || (klass >= 0 && (blockSize > kSmallLimit || classOf(blockSize) != static_cast<DWORD>(klass))))
            return -1;
        previous = node;
        node = entry->next;
    }
    // The head's prev must name the last entry. For an empty list previous is still the head, so
    // the head must point at itself both ways.
    return headNode->prev == previous ? entries : -1;
}

} // namespace

extern "C" {

// Checks a complete heap without changing it or raising assertions. The first pass walks the
// blocks and notes where free ones start; the second compares the free lists and bitmap with those
// notes. The size comes from the header, so the caller must make sure the area really holds that
// many bytes.
BOOL PCheckHeap(void* heap)
{
    if (!validHandle(heap))
        return 0;
    const DWORD size = asHeap(heap)->size;
    if (size % kPage != 0 || size < PHEAP_FIRST_BLOCK + kGranule)
        return 0;
    // The blocks, in address order, must tile the heap exactly.
    std::vector<Granule> granules(size / kGranule, Granule::None);
    DWORD freeBlocks = 0;
    DWORD previousSize = 0;
    for (DWORD offset = PHEAP_FIRST_BLOCK;;) {
        if (!blockInside(heap, offset))
            return 0;
        const BlockHeader* b = blockAt(heap, offset);
        const bool first = offset == PHEAP_FIRST_BLOCK;
        // The minimum of one granule makes the walk advance and leaves room for the header and
        // node that guardsIntact subtracts from a free block's size.
        if (!validMark(b) || b->size < kGranule || b->size % kGranule != 0 || b->prevSize != previousSize
            || ((b->flags & kFirstFlag) != 0) != first || (checking(heap) && !guardsIntact(heap, offset)))
            return 0;
        if (b->mark == PHEAP_BLOCK_FREE) {
            granules[offset / kGranule] = Granule::Free;
            ++freeBlocks;
        }
        const DWORD next = offset + b->size;
        if (b->flags & kLastFlag) {
            // The last flag must stand on the block that ends exactly at the heap's end; a block
            // without it must end earlier.
            if (next != size)
                return 0;
            break;
        }
        if (next >= size)
            return 0;
        previousSize = b->size;
        offset = next;
    }
    // Every free block on exactly one list, and a class's bit set exactly when its list has one.
    DWORD listed = 0;
    for (DWORD c = 0; c < kClasses; ++c) {
        const long entries = checkList(heap, classHead(c), static_cast<long>(c), granules, freeBlocks);
        // Class 94, for example, is bit 30 of word 2.
        const bool bit = (asHeap(heap)->bitmap[c / 32] >> (c % 32) & 1u) != 0;
        if (entries < 0 || bit != (entries > 0))
            return 0;
        listed += static_cast<DWORD>(entries);
    }
    const long large = checkList(heap, kLargeHead, -1, granules, freeBlocks);
    if (large < 0)
        return 0;
    // No block can be counted twice, as checkList refuses one already Listed. Equal totals
    // therefore mean that each free block is on a list.
    return listed + static_cast<DWORD>(large) == freeBlocks ? 1 : 0;
}

// Steps through blocks in use: null starts at the first block, and the pointer returned is passed
// back as previous for the next, so that block must still be allocated. Null means the end as well
// as a refused argument. The usable count is what rounding left room for, not the size requested.
void* PNextBlockHeap(void* heap, const void* previous, DWORD* usable)
{
    if (!validHandle(heap) || usable == nullptr)
        return nullptr;
    const DWORD size = asHeap(heap)->size;
    const DWORD front = checking(heap) ? kCheckedFront : kHeaderSize;
    const DWORD extra = checking(heap) ? kCheckedExtra : kHeaderSize;
    DWORD offset = PHEAP_FIRST_BLOCK;
    if (previous != nullptr) {
        const char* p = static_cast<const char*>(previous);
        // The pointer is compared with the heap's range before it becomes an offset, since
        // offsetOf keeps only 32 bits.
        if (p < bytes(heap) + PHEAP_FIRST_BLOCK + front || p >= bytes(heap) + size)
            return nullptr;
        offset = offsetOf(heap, p) - front;
        if (!blockInside(heap, offset) || blockAt(heap, offset)->mark != PHEAP_BLOCK_USED
            || (blockAt(heap, offset)->flags & kLastFlag) || blockAt(heap, offset)->size < kGranule)
            return nullptr;
        offset += blockAt(heap, offset)->size;
    }
    for (;;) {
        if (!blockInside(heap, offset))
            return nullptr;
        const BlockHeader* b = blockAt(heap, offset);
        if (b->size < kGranule || b->size < extra)
            return nullptr;
        if (b->mark == PHEAP_BLOCK_USED) {
            *usable = b->size - extra;
            return bytes(heap) + offset + front;
        }
        if (b->flags & kLastFlag)
            return nullptr;
        offset += b->size;
    }
}

void heapInitialize(void* heap, DWORD flags, DWORD size)
{
    HeapHeader* h = asHeap(heap);
    // Validating on each call is of use only with guards and fill in place, so that flag turns
    // checking on. It is done before the flags are stored.
    if (flags & PHEAP_VALIDATE_ALWAYS)
        flags |= PHEAP_CHECKING;
    h->magic = PHEAP_MAGIC;
    h->flags = static_cast<uint16_t>(flags);
    h->size = size;
    BitMapInitialize(h->bitmap, kClasses);
    for (DWORD c = 0; c < kClasses; ++c)
        HeapListInitializeByOffset(heap, classHead(c));
    HeapListInitializeByOffset(heap, kLargeHead);
    BlockHeader* first = blockAt(heap, PHEAP_FIRST_BLOCK);
    first->mark = PHEAP_BLOCK_FREE;
    first->flags = kFirstFlag | kLastFlag;
    // For a 4096-byte heap this is 3040.
    first->size = size - PHEAP_FIRST_BLOCK;
    first->prevSize = 0;
    if (flags & PHEAP_CHECKING) {
        // The fill starts behind the list node, at 1076, because the links occupy the first 8
        // bytes of the free payload and guardsIntact skips them.
        const DWORD fillFrom = PHEAP_FIRST_BLOCK + kHeaderSize + kNodeSize;
        std::memset(bytes(heap) + fillFrom, kFreeFill, size - fillFrom);
    }
    // The initial block goes on the large list whatever its size.
    HeapListHeadInsertByOffset(heap, kLargeHead, nodeOf(PHEAP_FIRST_BLOCK));
}

// The heap lives entirely in the caller's area, and the returned handle is the area's own address.
// Anything already stored there is taken over without a check.
void* PCreateHeap(DWORD flags, void* area, DWORD size, DWORD reserved)
{
    if (area == nullptr || size == 0 || size % kPage != 0 || reinterpret_cast<uintptr_t>(area) % kPage != 0
        || reserved != 0 || flags > 3)
        return nullptr;
    heapInitialize(area, flags, size);
    return area;
}

// Looks at the handle only: alignment and magic. PCheckHeap is the call that examines blocks and
// lists.
BOOL PValidateHeap(void* heap, BOOL assertOnFailure)
{
    if (validHandle(heap))
        return 1;
    fail(assertOnFailure, "PValidateHeap");
    return 0;
}

// A range test only: a pointer into the heap header or the middle of a block passes. The heap
// itself is not checked, so it must already be known to be valid.
BOOL heapValidatePointer(void* heap, const void* pointer, BOOL assertOnFailure)
{
    const char* p = static_cast<const char*>(pointer);
    if (p > bytes(heap) && p < bytes(heap) + asHeap(heap)->size)
        return 1;
    fail(assertOnFailure, "heapValidatePointer");
    return 0;
}

// Expects the address of a block's header, not the pointer PAllocateHeap returned; that one lies
// 12 or 28 bytes further on and fails the granule test.
BOOL heapValidateBlock(void* heap, const void* block, BOOL assertOnFailure)
{
    if (!heapValidatePointer(heap, block, assertOnFailure))
        return 0;
    return validateBlock(heap, offsetOf(heap, block), assertOnFailure, "heapValidateBlock") ? 1 : 0;
}

// Returns null for a bad handle or when no free block is large enough. In a fresh, unchecked
// 4096-byte heap a request of 20 takes 32 bytes from the end of the 3040-byte block: the header
// lands at 4064, the caller gets offset 4076, and the remaining 3008 bytes are linked in class 93.
void* PAllocateHeap(void* heap, DWORD flags, DWORD size)
{
    if (!validHandle(heap))
        return nullptr;
    if (validatesAlways(heap))
        validateAll(heap, "PAllocateHeap");
    const DWORD s = blockSizeFor(heap, size);
    if (s == 0)
        return nullptr;
    const DWORD taken = takeFreeBlock(heap, s);
    if (taken == 0)
        return nullptr;
    BlockHeader* b = blockAt(heap, taken);
    DWORD offset = taken;
    // Both sizes are multiples of 32, so a remainder has at least 32 bytes, enough for a header
    // and node. Cutting at the end leaves the front part's header and its predecessor's view of it
    // unchanged.
    if (b->size > s) {
        // Cut the allocation from the end; the front part stays free.
        offset = taken + b->size - s;
        BlockHeader* cut = blockAt(heap, offset);
        cut->size = s;
        cut->prevSize = b->size - s;
        cut->flags = b->flags & kLastFlag;
        // The following block now borders on the cut piece. The flag has to be read before it is
        // cleared below, as the last block has no successor to update.
        if (!(b->flags & kLastFlag))
            blockAt(heap, offset + s)->prevSize = s;
        b->size -= s;
        b->flags &= static_cast<uint16_t>(~kLastFlag);
        // takeFreeBlock unlinked the block under its old size; the remainder goes on the list of
        // its new one.
        link(heap, taken);
        b = cut;
    }
    char* block = bytes(heap) + offset;
    DWORD front = kHeaderSize;
    if (checking(heap)) {
        front = kCheckedFront;
        block[kHeaderSize] = static_cast<char>(kMarker);
        std::memset(block + kHeaderSize + 1, kGuard, kCheckedFront - kHeaderSize - 1);
        // Mirrors the rounding in blockSizeFor, which counts an empty request as 1 byte and so
        // puts its marker at 29.
        const DWORD n = size == 0 ? 1 : size;
        block[kCheckedFront + n] = static_cast<char>(kMarker);
        std::memset(block + kCheckedFront + n + 1, kGuard, s - kCheckedFront - n - 1);
    }
    // Clears only the bytes requested. Without the flag the block keeps whatever it held, such as
    // fill or old data.
    if (flags & PHEAP_ZERO_MEMORY)
        std::memset(block + front, 0, size);
    b->mark = PHEAP_BLOCK_USED;
    return block + front;
}

// Releases a block and merges it with free neighbours. One step each way is enough, because each
// earlier free merged its neighbours too. After the 20-byte example, the block at 4064 joins the
// 3008 bytes before it, and the 3040-byte result moves from class 93 to class 94.
BOOL PFreeHeap(void* heap, void* pointer)
{
    if (!validHandle(heap) || pointer == nullptr)
        return 0;
    if (validatesAlways(heap))
        validateAll(heap, "PFreeHeap");
    const DWORD front = checking(heap) ? kCheckedFront : kHeaderSize;
    DWORD offset = offsetOf(heap, pointer) - front;
    if (checking(heap)) {
        validateBlock(heap, offset, 1, "PFreeHeap");
        ZET_ASSERT(blockAt(heap, offset)->mark != PHEAP_BLOCK_FREE, "hp"); // freed twice
        // Fills the whole payload, guards included. If the block merges into its predecessor,
        // these bytes become plain free space that guardsIntact expects to be filled.
        std::memset(bytes(heap) + offset + kHeaderSize, kFreeFill, blockAt(heap, offset)->size - kHeaderSize);
    } else if (!blockInside(heap, offset) || blockAt(heap, offset)->mark != PHEAP_BLOCK_USED) {
        return 0; // not a block in use: freeing it would corrupt the lists
    }
    BlockHeader* b = blockAt(heap, offset);
    bool staysOnLargeList = false;
    if (!(b->flags & kFirstFlag)) {
        const DWORD prev = prevOffset(heap, offset);
        BlockHeader* p = blockAt(heap, prev);
        if (p->mark == PHEAP_BLOCK_FREE) {
            const DWORD prevSize = p->size;
            // A small predecessor must leave its class before it grows. A large one only gets
            // larger, so it can keep its place on the large list.
            if (prevSize <= kSmallLimit)
                unlink(heap, prev);
            else
                staysOnLargeList = true;
            // The size grows first, so that nextOffset from prev then reaches the block behind the
            // merged one, whose prevSize must follow.
            p->size += b->size;
            if (b->flags & kLastFlag)
                p->flags |= kLastFlag;
            else
                blockAt(heap, nextOffset(heap, prev))->prevSize = p->size;
            destroyHeader(heap, offset, kHeaderSize);
            offset = prev;
            b = p;
        }
    }
    if (!(b->flags & kLastFlag)) {
        const DWORD next = nextOffset(heap, offset);
        BlockHeader* n = blockAt(heap, next);
        if (n->mark == PHEAP_BLOCK_FREE) {
            // Unlinked while its size and node are intact, since both are needed to take it off
            // its list.
            unlink(heap, next);
            b->size += n->size;
            if (n->flags & kLastFlag)
                b->flags |= kLastFlag;
            else
                blockAt(heap, nextOffset(heap, offset))->prevSize = b->size;
            // The absorbed block was free, so its list node has to be wiped along with its header.
            destroyHeader(heap, next, kHeaderSize + kNodeSize);
        }
    }
    // A large predecessor is still linked and marked free; linking it again would break the list.
    if (!staysOnLargeList) {
        b->mark = PHEAP_BLOCK_FREE;
        link(heap, offset);
    }
    return 1;
}

// Gives the room left after rounding, not the request: in an unchecked heap 21 bytes report 52.
// There the header is read without validation, so the pointer must come from PAllocateHeap on this
// heap and still be allocated.
DWORD PSizeHeap(void* heap, void* pointer)
{
    if (!validHandle(heap))
        return 0;
    if (!checking(heap))
        return blockAt(heap, offsetOf(heap, pointer) - kHeaderSize)->size - kHeaderSize;
    const DWORD offset = offsetOf(heap, pointer) - kCheckedFront;
    validateBlock(heap, offset, 1, "PSizeHeap");
    ZET_ASSERT(blockAt(heap, offset)->mark != PHEAP_BLOCK_FREE, "hp");
    return blockAt(heap, offset)->size - kCheckedExtra;
}

// The size argument must be that of one DWORD, and value is written only when the result is 1.
BOOL PGetInfoHeap(void* heap, DWORD type, DWORD* value, DWORD size)
{
    if (!validHandle(heap) || value == nullptr || size != sizeof(DWORD))
        return 0;
    if (type == PHEAP_INFO_SIZE) {
        *value = asHeap(heap)->size;
        return 1;
    }
    // The figure is the same for checked and unchecked heaps, although their blocks carry
    // different extras.
    if (type == PHEAP_INFO_OVERHEAD) {
        *value = 20;
        return 1;
    }
    return 0;
}

BOOL PCompactHeap(void)
{
    // There is nothing to gather here: PFreeHeap already merges neighbours, and blocks in use
    // cannot move because callers hold their addresses.
    return 0;
}

void PDestroyHeap(void* heap)
{
    if (!validHandle(heap))
        return;
    if (validatesAlways(heap))
        validateAll(heap, "PDestroyHeap");
    // Clearing the magic makes validHandle refuse the heap from now on. The area is not released;
    // it still belongs to the caller.
    asHeap(heap)->magic = 0;
}

} // extern "C"
