// Heaps in caller areas: the stored layout byte for byte, sizes, merging, checking mode.
#include "zetheap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// A page-aligned area that a heap can be formatted in.
class Area {
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so areas are requested in
    // whole 4096-byte pages.
    explicit Area(size_t size)
        : size_(size)
        , bytes_(static_cast<unsigned char*>(std::aligned_alloc(4096, size)))
    {
        // The non-zero fill makes a heap prove that it writes its own fields and clears memory
        // when asked, rather than profiting from fresh zero pages.
        std::memset(bytes_, 0xAA, size_);
    }
    ~Area() { std::free(bytes_); }
    // Copying would leave two objects freeing the same bytes.
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;
    unsigned char* data() const { return bytes_; }
    DWORD size() const { return static_cast<DWORD>(size_); }
    std::vector<unsigned char> at(size_t offset, size_t length) const
    {
        return std::vector<unsigned char>(bytes_ + offset, bytes_ + offset + length);
    }

private:
    size_t size_;
    unsigned char* bytes_;
};

using Bytes = std::vector<unsigned char>;

// Reads byte by byte, low byte first, so the stored layout is checked without needing an aligned
// address.
uint16_t u16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
DWORD u32(const unsigned char* p)
{
    // The top byte is widened to DWORD before the shift, because a promoted int could be shifted
    // into its sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Walks every block, validating each; answers the free blocks' sizes in order.
std::vector<DWORD> walk(void* heap)
{
    // Follows the sizes from the first block to the one whose flags carry 2, the mark of the last
    // block. Along the way it checks that no two free blocks are neighbours, and at the end that
    // the sizes fill the heap after its header exactly.
    std::vector<DWORD> freeSizes;
    auto* base = static_cast<unsigned char*>(heap);
    DWORD offset = PHEAP_FIRST_BLOCK;
    DWORD total = 0;
    bool previousFree = false;
    for (;;) {
        const unsigned char* block = base + offset;
        EXPECT_TRUE(heapValidateBlock(heap, block, 0)) << "block at " << offset;
        const bool isFree = u16(block) == PHEAP_BLOCK_FREE;
        EXPECT_FALSE(isFree && previousFree) << "neighbouring free blocks at " << offset;
        if (isFree)
            freeSizes.push_back(u32(block + 4));
        previousFree = isFree;
        total += u32(block + 4);
        if (u16(block + 2) & 2)
            break;
        // The next block starts where this one ends; there is no separate table of blocks.
        offset += u32(block + 4);
    }
    EXPECT_EQ(total, u32(base + 4) - PHEAP_FIRST_BLOCK);
    return freeSizes;
}

TEST(Heap, FormatAndFirstAllocationByteForByte)
{
    Area area(4096);
    void* heap = PCreateHeap(0, area.data(), 4096, 0);
    ASSERT_EQ(heap, area.data());
    // The header opens with the mark 0xFEED, then the flags, then the heap size 0x1000, each with
    // its low byte first.
    EXPECT_EQ(area.at(0, 8), (Bytes {0xED, 0xFE, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}));
    // A block header is 12 bytes: mark, flags, own size and size of the block before it. Here the
    // single free block is both first (1) and last (2), hence flags 3, and its size is 4096 - 1056
    // = 3040, or 0x0BE0.
    EXPECT_EQ(area.at(1056, 12), (Bytes {0x0D, 0xF0, 0x03, 0x00, 0xE0, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Lists refer to a free block by its link node, which lies just after the 12-byte header: 1056
    // + 12 = 1068.
    EXPECT_EQ(u32(area.data() + 1048), 1068u) << "the initial block is on the large list";

    void* p = PAllocateHeap(heap, 0, 1);
    // The allocation is cut from the upper end of the free block. One byte plus 12 of header
    // rounds up to 32, so the block starts at 4064 and the caller's bytes at 4076.
    EXPECT_EQ(p, area.data() + 4076);
    // The remainder is 3040 - 32 = 3008, or 0x0BC0. It keeps the first flag but loses the last
    // flag to the new block.
    EXPECT_EQ(area.at(1056, 12), (Bytes {0x0D, 0xF0, 0x01, 0x00, 0xC0, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(area.at(4064, 12), (Bytes {0xFE, 0xC0, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0xC0, 0x0B, 0x00, 0x00}));
    // A class number is size / 32 - 1, so 3008 gives 93. The bitmap starts at byte 8, and bit 93
    // is bit 5 of byte 8 + 11 = 19, which is 0x20.
    EXPECT_EQ(area.data()[19], 0x20) << "class 93 in the bitmap";
    EXPECT_EQ(u32(area.data() + 24 + 8 * 93), 1068u) << "class 93 lists the free block's node";
    // An empty list has a head that points to its own offset.
    EXPECT_EQ(u32(area.data() + 1048), 1048u) << "the large list is empty again";
    EXPECT_EQ(PSizeHeap(heap, p), 20u);
    walk(heap);
}

TEST(Heap, BlockSizes)
{
    struct Case {
        DWORD flags;
        DWORD request;
        DWORD usable;
    };
    // Blocks grow in steps of 32 bytes around an overhead of 12, or 44 when checking. A request of
    // 20 gives 32 or 64, and 21 gives 33 rounded to 64, or 65 rounded to 96. The usable size is
    // whatever remains after the overhead, not the size requested.
    const Case cases[] = {{0, 0, 20}, {0, 1, 20}, {0, 20, 20}, {0, 21, 52}, {1, 1, 20}, {1, 20, 20}, {1, 21, 52}};
    for (const Case& c : cases) {
        Area area(8192);
        void* heap = PCreateHeap(c.flags, area.data(), area.size(), 0);
        void* p = PAllocateHeap(heap, 0, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(PSizeHeap(heap, p), c.usable) << c.flags << " " << c.request;
        // The distance from the caller's pointer back to the block header is 12 bytes, or 28 in a
        // checking heap, which puts 16 guard bytes in front of the caller's area.
        const DWORD blockSize = u32(static_cast<unsigned char*>(p) - (c.flags ? 28 : 12) + 4);
        EXPECT_EQ(blockSize, c.usable + (c.flags ? 44u : 12u));
    }
}

TEST(Heap, CreationRefusesBadAreas)
{
    Area area(3 * 4096);
    // The size must be a whole number of pages and the area must start on a page boundary; 6000
    // and the offset of 16 each break one of these.
    EXPECT_EQ(PCreateHeap(0, area.data(), 6000, 0), nullptr);
    EXPECT_EQ(PCreateHeap(0, area.data(), 0, 0), nullptr);
    EXPECT_EQ(PCreateHeap(0, nullptr, 4096, 0), nullptr);
    EXPECT_EQ(PCreateHeap(0, area.data() + 16, 4096, 0), nullptr);
    EXPECT_EQ(PCreateHeap(4, area.data(), 4096, 0), nullptr);
    EXPECT_EQ(PCreateHeap(0, area.data(), 4096, 1), nullptr);
    // None of the refused creations may have turned the area into a heap.
    EXPECT_EQ(PValidateHeap(area.data(), 0), 0);
    ASSERT_NE(PCreateHeap(2, area.data(), 8192, 0), nullptr);
    EXPECT_EQ(u16(area.data() + 2), 3u) << "validating every call implies checking";
    EXPECT_EQ(PValidateHeap(area.data(), 0), 1);
    EXPECT_EQ(PValidateHeap(area.data() + 1, 0), 0);
    DWORD value = 0;
    EXPECT_TRUE(PGetInfoHeap(area.data(), PHEAP_INFO_SIZE, &value, 4));
    EXPECT_EQ(value, 8192u);
    EXPECT_TRUE(PGetInfoHeap(area.data(), PHEAP_INFO_OVERHEAD, &value, 4));
    EXPECT_EQ(value, 20u);
    // The buffer length must match the value exactly; even a larger one is refused.
    EXPECT_FALSE(PGetInfoHeap(area.data(), PHEAP_INFO_SIZE, &value, 8));
    EXPECT_FALSE(PGetInfoHeap(area.data(), 3, &value, 4));
    PDestroyHeap(area.data());
    // Destroying clears the heap's mark, and later calls on the area recognise that and answer
    // null or 0.
    EXPECT_EQ(u16(area.data()), 0u);
    EXPECT_EQ(PAllocateHeap(area.data(), 0, 8), nullptr);
    EXPECT_EQ(PSizeHeap(area.data(), area.data() + 2000), 0u);
}

TEST(Heap, NeighboursMergeInEitherOrder)
{
    // Allocations come from the top downwards, so a lies highest, b below it and c next to the big
    // free block. Freeing a first makes b merge upwards, while freeing b first makes a merge
    // downwards.
    for (int order = 0; order < 2; ++order) {
        for (DWORD flags : {0u, 1u}) {
            Area area(4096);
            void* heap = PCreateHeap(flags, area.data(), 4096, 0);
            void* a = PAllocateHeap(heap, 0, 100);
            void* b = PAllocateHeap(heap, 0, 100);
            void* c = PAllocateHeap(heap, 0, 100); // keeps a and b away from the big free block
            ASSERT_NE(c, nullptr);
            PFreeHeap(heap, order == 0 ? a : b);
            PFreeHeap(heap, order == 0 ? b : a);
            const std::vector<DWORD> freeSizes = walk(heap);
            // 100 + 12 rounds up to 128, and 100 + 44 rounds up to 160.
            const DWORD blockSize = flags ? 160u : 128u;
            ASSERT_EQ(freeSizes.size(), 2u);
            // Index 0 is the big free block at the lower address; index 1 is the merged pair above
            // c.
            EXPECT_EQ(freeSizes[1], 2 * blockSize) << "order " << order << " flags " << flags;
            PFreeHeap(heap, c);
            // Freeing c joins everything back into the original 4096 - 1056 bytes. The braces
            // build a vector with one element of that value, not one of that length.
            EXPECT_EQ(walk(heap), std::vector<DWORD> {3040u});
        }
    }
}

TEST(Heap, SmallClassesLargeListAndExhaustion)
{
    Area area(64 * 1024);
    void* heap = PCreateHeap(0, area.data(), area.size(), 0);
    void* big = PAllocateHeap(heap, 0, 10000);
    ASSERT_NE(big, nullptr);
    void* small = PAllocateHeap(heap, PHEAP_ZERO_MEMORY, 300);
    ASSERT_NE(small, nullptr);
    // The area was filled with 0xAA, so zeros here can come only from the flag.
    EXPECT_EQ(std::memcmp(small, std::vector<char>(300, 0).data(), 300), 0);
    // The small block lies directly below the big one and keeps it apart from the rest, so a free
    // block of 10016 bytes results.
    PFreeHeap(heap, big);
    // A freed block of more than 4096 bytes serves later requests from the large list.
    void* again = PAllocateHeap(heap, 0, 6000);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PAllocateHeap(heap, 0, 64 * 1024), nullptr);
    std::vector<void*> blocks;
    // Each request takes 1024 bytes with its header, and the loop runs until no free block is
    // large enough.
    while (void* p = PAllocateHeap(heap, 0, 1000))
        blocks.push_back(p);
    EXPECT_GT(blocks.size(), 40u);
    walk(heap);
    for (void* p : blocks)
        PFreeHeap(heap, p);
    PFreeHeap(heap, again);
    PFreeHeap(heap, small);
    EXPECT_EQ(walk(heap), std::vector<DWORD> {area.size() - PHEAP_FIRST_BLOCK});
}

TEST(Heap, OffsetsOnlySoTheAreaMayMove)
{
    Area first(8192);
    void* heap = PCreateHeap(1, first.data(), first.size(), 0);
    // The heap's own links are offsets from its start, so a byte copy at another address is a
    // working heap. Only the caller's pointers need translating, by keeping their distance from
    // the base.
    auto* p = static_cast<char*>(PAllocateHeap(heap, 0, 40));
    std::strcpy(p, "kept");
    const size_t offset = static_cast<size_t>(p - static_cast<char*>(heap));
    Area second(8192);
    std::memcpy(second.data(), first.data(), first.size());
    char* moved = reinterpret_cast<char*>(second.data()) + offset;
    EXPECT_STREQ(moved, "kept");
    // 40 + 44 rounds up to 96, which leaves 52 usable bytes.
    EXPECT_EQ(PSizeHeap(second.data(), moved), 52u);
    PFreeHeap(second.data(), moved);
    EXPECT_EQ(walk(second.data()), std::vector<DWORD> {8192u - PHEAP_FIRST_BLOCK});
}

TEST(Heap, CheckedChurnStaysConsistent)
{
    Area area(256 * 1024);
    void* heap = PCreateHeap(1, area.data(), area.size(), 0);
    std::mt19937 random(12345);
    std::map<unsigned char*, DWORD> live;
    for (int step = 0; step < 10000; ++step) {
        // With nothing live an allocation is forced, which also keeps the modulo below from
        // dividing by zero. Otherwise about two steps in three allocate, so the heap fills up over
        // time.
        if (live.empty() || random() % 3 != 0) {
            // Half the sizes stay under 64 and half range up to 5999, so the small classes and the
            // large list both take part.
            const DWORD size = random() % 2 ? random() % 64 : random() % 6000;
            auto* p = static_cast<unsigned char*>(PAllocateHeap(heap, 0, size));
            // Running out of room is an expected outcome here, not a failure.
            if (p == nullptr)
                continue;
            // Writing every requested byte makes a block that overlaps its neighbour's header or
            // guards show up in the next walk.
            std::memset(p, static_cast<int>(step & 0xFF), size);
            live[p] = size;
        } else {
            auto it = live.begin();
            std::advance(it, static_cast<long>(random() % live.size()));
            PFreeHeap(heap, it->first);
            live.erase(it);
        }
        if (step % 10 == 0) {
            walk(heap);
            // Stops at the first bad step, so the report names the step near the cause instead of
            // thousands of follow-up failures.
            if (::testing::Test::HasFailure())
                FAIL() << "step " << step;
        }
        for (const auto& [p, size] : live)
            ASSERT_GE(PSizeHeap(heap, p), size);
    }
    for (const auto& [p, size] : live)
        PFreeHeap(heap, p);
    EXPECT_EQ(walk(heap), std::vector<DWORD> {area.size() - PHEAP_FIRST_BLOCK});
}

TEST(Heap, ValidatingEveryCall)
{
    Area area(16 * 1024);
    void* heap = PCreateHeap(3, area.data(), area.size(), 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back(PAllocateHeap(heap, 0, static_cast<DWORD>(i * 37)));
    // Freeing every other block first leaves free blocks separated by used ones. The second pass
    // then has to merge each remaining block with free neighbours on both sides.
    for (size_t i = 0; i < blocks.size(); i += 2)
        PFreeHeap(heap, blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        PFreeHeap(heap, blocks[i]);
    EXPECT_EQ(walk(heap), std::vector<DWORD> {area.size() - PHEAP_FIRST_BLOCK});
    PDestroyHeap(heap);
}

TEST(Heap, UncheckedFreeOfSomethingNotInUseChangesNothing)
{
    Area area(4096);
    void* heap = PCreateHeap(0, area.data(), 4096, 0);
    void* p = PAllocateHeap(heap, 0, 10);
    PFreeHeap(heap, p);
    // A full snapshot is compared after the second free, so the refusal must leave every byte of
    // the area alone, not merely return false.
    const Bytes before = area.at(0, 4096);
    EXPECT_FALSE(PFreeHeap(heap, p));
    EXPECT_EQ(area.at(0, 4096), before);
}

// A pointer into the middle of a block names none, even where the caller's bytes there look
// like the header of a block in use, and whatever its alignment.
TEST(Heap, UncheckedFreeOfAPointerBetweenBlocksChangesNothing)
{
    // Offset 40 puts the imitation header on a four-byte boundary and offset 3 on an odd address,
    // which is why its fields are written with memcpy.
    for (const DWORD into : {40u, 3u}) {
        Area area(4096);
        void* heap = PCreateHeap(0, area.data(), 4096, 0);
        auto* p = static_cast<unsigned char*>(PAllocateHeap(heap, 0, 200));
        const uint16_t mark = PHEAP_BLOCK_USED;
        const uint16_t flags = 0;
        const DWORD size = 32;
        std::memcpy(p + into, &mark, 2);
        std::memcpy(p + into + 2, &flags, 2);
        std::memcpy(p + into + 4, &size, 4);
        std::memcpy(p + into + 8, &size, 4);
        const Bytes before = area.at(0, 4096);
        // In an unchecked heap the caller's pointer lies 12 bytes past a header, so adding 12
        // makes the imitation look like the block being freed.
        EXPECT_FALSE(PFreeHeap(heap, p + into + 12)) << into;
        EXPECT_EQ(area.at(0, 4096), before) << into;
        EXPECT_TRUE(PCheckHeap(heap)) << into;
    }
}

// The walk names the blocks in use in address order with their usable bytes, skips the free
// ones, and stops at a pointer that names no block in use; in either mode.
TEST(Heap, TheWalkNamesEachBlockInUseOnce)
{
    for (const DWORD flags : {0u, static_cast<DWORD>(PHEAP_CHECKING)}) {
        SCOPED_TRACE(flags);
        Area area(8192);
        void* heap = PCreateHeap(flags, area.data(), 8192, 0);
        std::vector<void*> blocks;
        for (const DWORD size : {10u, 100u, 33u, 500u})
            blocks.push_back(PAllocateHeap(heap, 0, size));
        PFreeHeap(heap, blocks[1]);
        std::map<void*, DWORD> walked;
        DWORD usable = 0;
        void* previous = nullptr;
        // Null starts the walk, and passing the previous answer moves it on. Null comes back after
        // the last block in use.
        for (void* at = PNextBlockHeap(heap, nullptr, &usable); at != nullptr; at = PNextBlockHeap(heap, at, &usable)) {
            EXPECT_GT(at, previous);
            previous = at;
            walked[at] = usable;
        }
        ASSERT_EQ(walked.size(), 3u);
        for (const size_t i : {0u, 2u, 3u}) {
            ASSERT_EQ(walked.count(blocks[i]), 1u) << i;
            EXPECT_EQ(walked[blocks[i]], PSizeHeap(heap, blocks[i])) << i;
        }
        // The freed block is still a block, but not one in use, so the walk cannot go on from it.
        EXPECT_EQ(PNextBlockHeap(heap, blocks[1], &usable), nullptr);
        EXPECT_EQ(PNextBlockHeap(heap, static_cast<char*>(blocks[0]) + 4, &usable), nullptr);
    }
}

using HeapDeathTest = ::testing::Test;

TEST(HeapDeathTest, WritingPastTheCallersBytesIsCaught)
{
    // In this style the child starts the test program afresh and runs this test again up to the
    // death statement, so the setup above that statement runs in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Area area(4096);
    void* heap = PCreateHeap(1, area.data(), 4096, 0);
    auto* p = static_cast<unsigned char*>(PAllocateHeap(heap, 0, 10));
    // The header lies 28 bytes before the caller's pointer in a checking heap.
    EXPECT_TRUE(heapValidateBlock(heap, p - 28, 0));
    p[10] = 0x00; // one byte past the caller's area: the 0xFF marker
    EXPECT_FALSE(heapValidateBlock(heap, p - 28, 0));
    // The guard is tested when the block is freed, and the process ends with a message naming the
    // function.
    EXPECT_DEATH(PFreeHeap(heap, p), "PFreeHeap");
}

TEST(HeapDeathTest, FreeingTwiceIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Area area(4096);
    void* heap = PCreateHeap(1, area.data(), 4096, 0);
    // Neighbours in use on both sides keep the freed block whole, with its header.
    void* after = PAllocateHeap(heap, 0, 10);
    // Later allocations lie lower, so the block allocated first follows this one in memory and the
    // next one precedes it.
    void* p = PAllocateHeap(heap, 0, 10);
    void* before = PAllocateHeap(heap, 0, 10);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(before, nullptr);
    PFreeHeap(heap, p);
    EXPECT_DEATH(PFreeHeap(heap, p), "hp");
}

void write(unsigned char* p, DWORD value)
{
    std::memcpy(p, &value, sizeof value);
}

// A heap read from a file is checked whole before its lists are walked: every kind of damage
// that would send an allocation or a free outside the blocks is refused.
TEST(Heap, CheckRefusesDamagedStructure)
{
    constexpr DWORD kSize = 16 * 1024;
    constexpr DWORD kClassHead3 = 24 + 3 * 8; // the list of free 128-byte blocks
    constexpr DWORD kLargeHead = 1048;
    struct Case {
        const char* what;
        void (*damage)(unsigned char* heap, DWORD freed, DWORD used);
        BOOL accepted;
    };
    // Each damage function gets the offsets of a freed block and of one in use. Free 128-byte
    // blocks belong to class 3, whose bitmap bit is 0x08 in byte 8, so zeroing the byte hides a
    // filled list, while 0x20 announces the empty class 5. Links lie 12 and 16 bytes into a free
    // block, its size at 4 and the size of the block before it at 8. The undamaged case shows that
    // the setup itself is accepted.
    const Case cases[] = {
        {"as built", [](unsigned char*, DWORD, DWORD) {}, 1},
        {"list entry inside a used block",
            [](unsigned char* h, DWORD, DWORD used) { write(h + kClassHead3, used + 12 + 32); }, 0},
        {"entry's back link", [](unsigned char* h, DWORD freed, DWORD) { write(h + freed + 16, 8); }, 0},
        {"entry linked to itself",
            [](unsigned char* h, DWORD freed, DWORD) { write(h + freed + 12, freed + 12); }, 0},
        {"free block on no list",
            [](unsigned char* h, DWORD, DWORD) {
                // A head that points to itself in both directions is a well-formed empty list, so
                // the fault shows only when free blocks are matched against the lists.
                write(h + kClassHead3, kClassHead3);
                write(h + kClassHead3 + 4, kClassHead3);
            },
            0},
        {"class bit of a filled list cleared", [](unsigned char* h, DWORD, DWORD) { h[8] = 0; }, 0},
        {"class bit of an empty list set", [](unsigned char* h, DWORD, DWORD) { h[8] |= 0x20; }, 0},
        {"block size off the granule", [](unsigned char* h, DWORD, DWORD used) { write(h + used + 4, 100); }, 0},
        {"neighbour's size disagrees", [](unsigned char* h, DWORD, DWORD used) { write(h + used + 8, 64); }, 0},
        {"large list into the header", [](unsigned char* h, DWORD, DWORD) { write(h + kLargeHead, 4); }, 0},
        {"heap size not whole pages", [](unsigned char* h, DWORD, DWORD) { write(h + 4, kSize - 32); }, 0},
    };
    for (const Case& c : cases) {
        Area area(kSize);
        void* heap = PCreateHeap(0, area.data(), kSize, 0);
        auto* base = static_cast<unsigned char*>(heap);
        auto* a = static_cast<unsigned char*>(PAllocateHeap(heap, 0, 100));
        auto* b = static_cast<unsigned char*>(PAllocateHeap(heap, 0, 100));
        ASSERT_NE(PAllocateHeap(heap, 0, 100), nullptr);
        // The second block, still in use, lies between this one and the big free block, so it
        // stays a separate 128-byte block on the class 3 list.
        PFreeHeap(heap, a);
        // Subtracting 12 turns each caller offset into the offset of its block header.
        c.damage(base, static_cast<DWORD>(a - base) - 12, static_cast<DWORD>(b - base) - 12);
        EXPECT_EQ(PCheckHeap(heap), c.accepted) << c.what;
    }
    // A checking heap's guards are part of its structure.
    Area area(kSize);
    void* heap = PCreateHeap(PHEAP_CHECKING, area.data(), kSize, 0);
    auto* p = static_cast<char*>(PAllocateHeap(heap, 0, 40));
    EXPECT_TRUE(PCheckHeap(heap));
    // The first byte past the 40 requested is already a guard byte, although the block has room
    // for 52.
    p[40] = 0;
    EXPECT_FALSE(PCheckHeap(heap));
}

TEST(HeapLists, OffsetListsAndPointers)
{
    // The array serves as a tiny heap: element i lies at byte offset 4 * i, and a node takes two
    // elements, next and then previous. The head at element 2 is therefore offset 8, and the
    // offset and pointer forms can be mixed on one list.
    std::vector<DWORD> base(64, 0);
    void* b = base.data();
    auto* head = &base[2];
    HeapListInitializeByPointer(b, head);
    EXPECT_TRUE(IsHeapListEmptyByOffset(b, 8));
    HeapListTailInsertByOffset(b, 8, 16);
    HeapListHeadInsertByPointer(b, head, &base[6]);
    HeapListTailInsertByPointer(b, head, &base[8]);
    // After the three inserts the order is 24, 16, 32, so the head's next is 24 and its previous
    // is 32.
    EXPECT_EQ(base[2], 24u) << "head insert put 24 first";
    EXPECT_EQ(base[3], 32u);
    EXPECT_EQ(HeapListHeadRemoveByOffset(b, 8), 24u);
    EXPECT_EQ(HeapListTailRemoveByPointer(b, head), &base[8]);
    EXPECT_FALSE(IsHeapListEmptyByPointer(b, head));
    EXPECT_EQ(HeapListRemoveEntryByOffset(b, 16), 16u);
    EXPECT_TRUE(IsHeapListEmptyByOffset(b, 8));
    EXPECT_EQ(HeapListHeadRemoveByPointer(b, head), head) << "an empty list answers its head";
    HeapListHeadInsertByOffset(b, 8, 40);
    EXPECT_EQ(HeapListRemoveEntryByPointer(b, &base[10]), &base[10]);
    // Removing from the tail of an empty list likewise answers the head, here as offset 8.
    EXPECT_EQ(HeapListTailRemoveByOffset(b, 8), 8u);
}

TEST(HeapLists, Bitmaps)
{
    DWORD bitmap[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // 40 bits cover the first word and the low 8 bits of the second.
    BitMapInitialize(bitmap, 40);
    EXPECT_EQ(bitmap[0], 0u);
    EXPECT_EQ(bitmap[1], 0xFFFFFF00u) << "bits beyond the count stay";
    EXPECT_EQ(bitmap[2], 0xFFFFFFFFu);
    // Set bits remain in the second word beyond position 39, and the search must not report them.
    EXPECT_EQ(BitMapFindFirstSetBit(bitmap, 40, 0), -1);
    BitMapSetBit(bitmap, 40, 5);
    BitMapSetBit(bitmap, 40, 33);
    BitMapSetBit(bitmap, 40, 45); // out of range: nothing
    // Bit 33 is bit 1 of the second word, hence 0x02.
    EXPECT_EQ(bitmap[1], 0xFFFFFF02u);
    EXPECT_EQ(BitMapFindFirstSetBit(bitmap, 40, 0), 5);
    // The start position is included in the search, so starting at 6 passes over bit 5, while
    // starting at 5 would find it.
    EXPECT_EQ(BitMapFindFirstSetBit(bitmap, 40, 6), 33);
    EXPECT_EQ(BitMapFindFirstSetBit(bitmap, 40, 34), -1);
    EXPECT_EQ(BitMapFindFirstClearBit(bitmap, 40, 5), 6);
    BitMapClearBit(bitmap, 40, 5);
    EXPECT_EQ(BitMapFindFirstClearBit(bitmap, 40, 0), 0);
    DWORD full[2] = {0xFFFFFFFF, 0x000000FF};
    EXPECT_EQ(BitMapFindFirstClearBit(full, 40, 0), -1);
    // The same words hold a clear bit once the count reaches 41, because bit 40 is the first one
    // above 0xFF in the second word.
    EXPECT_EQ(BitMapFindFirstClearBit(full, 41, 0), 40);
}

} // namespace
