// The containers of the cache heap: growth, lazy removal, bucket clean-up, list moves, the
// address bounds and serial forms that a damaged file could hold.
#include "zetlc.h"
#include "zetheap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Builds arrays, sets, hashes and linked lists inside a small private heap and checks them through
// their functions and by reading or overwriting words of their serial forms. Each container test
// makes its own Heap, creates a container in it, asks for the serial pointer where it has to look
// underneath, and destroys the container before the Heap frees the area. A test that damages a
// word puts the old value back before destroying, so that the destroy works on a sound structure.
// Searches and iterators leave a handle placed on a bucket or element, and the calls on the
// current element act there.
constexpr DWORD kHeapSize = 64 * 1024;

// Everything allocated in the heap goes with the area, so no pointer into it may be used once the
// Heap is out of scope. The size is a multiple of the 4096-byte alignment, as aligned_alloc
// expects.
struct Heap {
    void* area = std::aligned_alloc(4096, kHeapSize);
    void* heap = PCreateHeap(0, area, kHeapSize, 0);
    ~Heap() { std::free(area); }
};

// The index counts 4-byte words, so index 3 is byte offset 12. The copy goes through memcpy
// because serial forms are packed and need not be aligned for a DWORD.
DWORD word(const void* p, DWORD index)
{
    DWORD v;
    std::memcpy(&v, static_cast<const unsigned char*>(p) + 4 * index, 4);
    return v;
}

void setWord(void* p, DWORD index, DWORD v)
{
    std::memcpy(static_cast<unsigned char*>(p) + 4 * index, &v, 4);
}

TEST(ZetlcAddresses, ResolveUpToTheHeapEndAndNoFurther)
{
    Heap h;
    ASSERT_NE(h.heap, nullptr);
    auto* base = static_cast<unsigned char*>(h.heap);
    EXPECT_EQ(PGetAbsoluteAddress(h.heap, 0), nullptr);
    // The upper bound is inclusive: offset 65536 gives the address one past the last byte, 65537
    // gives null. A resolved address therefore promises no room behind it, and a reader must check
    // the length as well.
    EXPECT_EQ(PGetAbsoluteAddress(h.heap, kHeapSize), base + kHeapSize);
    EXPECT_EQ(PGetAbsoluteAddress(h.heap, kHeapSize + 1), nullptr);
    EXPECT_EQ(PGetAbsoluteAddress(h.heap, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(PGetRelativeAddress(h.heap, base + kHeapSize), kHeapSize);
    EXPECT_EQ(PGetRelativeAddress(h.heap, base + kHeapSize + 1), 0u);
    EXPECT_EQ(PGetRelativeAddress(h.heap, base - 1), 0u);
    EXPECT_EQ(PGetRelativeAddress(h.heap, nullptr), 0u);
}

TEST(ZetlcAddresses, PrimeRule)
{
    // A prime seed is returned as it is and other seeds go up to the next prime, so 9 passes over
    // 10 and gives 11. 0 and 1 both give 1.
    const std::pair<DWORD, DWORD> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {9, 11}, {27701, 27701},
                                             {27700, 27701}, {30490, 30491}};
    for (const auto& [seed, prime] : cases)
        EXPECT_EQ(CalculateNextPrimeFromSeed(seed), prime) << seed;
}

TEST(ZetlcAddresses, AllocatorsZeroFillAndClearTheVariable)
{
    Heap h;
    void* block = PAllocateHeapEx(h.heap, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(32, 0),
              std::vector<unsigned char>(static_cast<unsigned char*>(block), static_cast<unsigned char*>(block) + 32));
    // The free functions take the address of the pointer variable, which lets them set it to null.
    PFreeHeapEx(h.heap, &block);
    EXPECT_EQ(block, nullptr);
    void* own = PMallocEx(8);
    ASSERT_NE(own, nullptr);
    PFreeEx(&own);
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(PAllocateHeapEx(h.heap, kHeapSize), nullptr);
}

TEST(ZetlcArray, SlotsAndBounds)
{
    Heap h;
    TADArray* array = nullptr;
    EXPECT_EQ(CreateNewArray(h.heap, 1, &array), ZETLC_ERROR_BAD_STRUCTURE);
    ASSERT_EQ(CreateNewArray(h.heap, 5, &array), ZETLC_OK);
    EXPECT_EQ(GetCountArray(array), 5u);
    EXPECT_EQ(SetArray(array, 4, 77), ZETLC_OK);
    EXPECT_EQ(SetArray(array, 5, 77), ZETLC_ERROR_INVALID_PARAMETER);
    DWORD v = 0;
    EXPECT_EQ(GetArray(array, 4, &v), ZETLC_OK);
    EXPECT_EQ(v, 77u);
    // A count that runs past the heap makes the array invalid rather than readable.
    void* serial = nullptr;
    GetSerialArray(array, &serial);
    // Word 1 of the serial form is the slot count. 65536 slots of 4 bytes would need 262144 bytes,
    // four times the heap, so even slot 4, which really exists, can no longer be read.
    setWord(serial, 1, kHeapSize);
    EXPECT_FALSE(IsValidArray(array));
    EXPECT_EQ(GetArray(array, 4, &v), ZETLC_ERROR_INVALID_PARAMETER);
    setWord(serial, 1, 5);
    DestroyArray(1, &array);
    EXPECT_EQ(array, nullptr);
    EXPECT_FALSE(IsSerialArray(h.heap, serial));
}

TEST(ZetlcSet, GrowsByItsStep)
{
    Heap h;
    TADSet* set = nullptr;
    ASSERT_EQ(CreateNewSet(10, h.heap, &set), ZETLC_OK);
    void* serial = nullptr;
    GetSerialSet(set, &serial);
    // Pairs of element count and expected capacity. An add that finds the set full enlarges it by
    // the step of 10: the second add takes 1 to 11, the twelfth takes 11 to 21.
    const std::pair<DWORD, DWORD> capacityAfter[] = {{1, 1}, {2, 11}, {11, 11}, {12, 21}};
    DWORD added = 0;
    for (const auto& [count, capacity] : capacityAfter) {
        // The total carries over between rows, so the four rows add 1, 1, 9 and 1 elements.
        while (added < count)
            ASSERT_EQ(AddSet(set, 100 + added++), ZETLC_OK);
        EXPECT_EQ(word(serial, 2), capacity) << count;
        EXPECT_EQ(GetCountSet(set), count);
    }
    DestroySet(1, &set);
}

TEST(ZetlcSet, RemovingDuringAWalkYieldsTheFollowingElement)
{
    Heap h;
    TADSet* set = nullptr;
    ASSERT_EQ(CreateNewSet(10, h.heap, &set), ZETLC_OK);
    for (DWORD v : {1u, 2u, 3u})
        AddSet(set, v);
    ResetIteratorSet(set);
    AvanceIteratorSet(set);
    DWORD removed = 0;
    // The removal is only marked here, though the count drops to 2 at once. The next advance
    // carries it out and stays at the same index, where 3 now stands; stepping on as well would
    // skip 3.
    ASSERT_EQ(RemoveCurrentSet(set, &removed), ZETLC_OK);
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(GetCountSet(set), 2u);
    AvanceIteratorSet(set);
    DWORD current = 0;
    ASSERT_EQ(GetCurrentSet(set, &current), ZETLC_OK);
    EXPECT_EQ(current, 3u);
    std::vector<DWORD> seen;
    for (ResetIteratorSet(set); !IsEndIteratorSet(set); AvanceIteratorSet(set)) {
        GetCurrentSet(set, &current);
        seen.push_back(current);
    }
    EXPECT_EQ(seen, (std::vector<DWORD>{1, 3}));
    DestroySet(1, &set);
}

TEST(ZetlcSet, ElementBlockOutsideTheHeapIsInvalid)
{
    Heap h;
    TADSet* set = nullptr;
    ASSERT_EQ(CreateNewSet(10, h.heap, &set), ZETLC_OK);
    void* serial = nullptr;
    GetSerialSet(set, &serial);
    const DWORD block = word(serial, 3);
    // An element at offset 65534 would end at 65538, two bytes past the heap, although the offset
    // itself lies inside it.
    setWord(serial, 3, kHeapSize - 2);
    EXPECT_FALSE(IsValidSet(set));
    EXPECT_EQ(AddSet(set, 1), ZETLC_ERROR_BAD_STRUCTURE);
    setWord(serial, 3, block);
    setWord(serial, 1, 2); // count above capacity
    EXPECT_FALSE(IsValidSet(set));
    setWord(serial, 1, 0);
    DestroySet(1, &set);
}

// The hashes below store the key itself as the value, so a match is plain equality with the key's
// first word.
BOOL keyEquals(TADHash*, const void* key, DWORD value, void*)
{
    return word(key, 0) == value;
}

TEST(ZetlcHash, RemovingTheOnlyElementClearsTheBucket)
{
    Heap h;
    TADHash* hash = nullptr;
    ASSERT_EQ(CreateNewHash(7, 10, keyEquals, nullptr, h.heap, &hash), ZETLC_OK);
    // With 7 buckets both 3 and 10 leave remainder 3, so they share a bucket and only the test
    // function tells them apart. Even a failed search selects the bucket, which is why each add
    // follows a search for the same key.
    const DWORD a = 3, b = 10; // one bucket
    EXPECT_EQ(SearchHash(hash, &a), ZETLC_ERROR_NOT_FOUND);
    ASSERT_EQ(AddCurrentHash(hash, a), ZETLC_OK);
    EXPECT_EQ(SearchHash(hash, &b), ZETLC_ERROR_NOT_FOUND);
    ASSERT_EQ(AddCurrentHash(hash, b), ZETLC_OK);
    EXPECT_EQ(SearchHash(hash, &a), ZETLC_OK);
    DWORD value = 0;
    ASSERT_EQ(RemoveCurrentHash(hash, &value), ZETLC_OK);
    EXPECT_EQ(value, a);
    ASSERT_EQ(SearchHash(hash, &b), ZETLC_OK);
    ASSERT_EQ(RemoveCurrentHash(hash, &value), ZETLC_OK);
    void* serial = nullptr;
    GetSerialHash(hash, &serial);
    // The bucket slots follow two leading words, so this is bucket 3. It must be 0 once its last
    // element is gone, and the handle must not keep the dropped set.
    EXPECT_EQ(word(serial, 2 + 3), 0u);
    EXPECT_EQ(hash->set, nullptr);
    EXPECT_EQ(SearchHash(hash, &b), ZETLC_ERROR_NOT_FOUND);
    DestroyHash(1, &hash);
}

TEST(ZetlcHash, IteratesEveryBucketInOrder)
{
    Heap h;
    TADHash* hash = nullptr;
    ASSERT_EQ(CreateNewHash(5, 10, keyEquals, nullptr, h.heap, &hash), ZETLC_OK);
    for (DWORD k : {9u, 1u, 6u, 4u}) {
        SearchHash(hash, &k);
        AddCurrentHash(hash, k);
    }
    std::vector<DWORD> seen;
    for (ResetIteratorHash(hash, 0); !IsEndIteratorHash(hash); AvanceIteratorHash(hash)) {
        DWORD v = 0;
        ASSERT_EQ(GetCurrentHash(hash, &v), ZETLC_OK);
        seen.push_back(v);
    }
    // With 5 buckets, 1 and 6 fall into bucket 1 and 9 and 4 into bucket 4. The walk skips the
    // empty buckets and keeps insertion order inside each one.
    EXPECT_EQ(seen, (std::vector<DWORD>{1, 6, 9, 4}));
    DestroyHash(1, &hash);
    // Everything went back to the heap: the whole heap can be taken again.
    void* big = PAllocateHeapEx(h.heap, kHeapSize - 2048);
    EXPECT_NE(big, nullptr);
}

TEST(ZetlcDLink, MovingTheLastNodeKeepsTheOrder)
{
    Heap h;
    TADDLink* list = nullptr;
    ASSERT_EQ(CreateNewDLinkP(h.heap, &list), ZETLC_OK);
    void* records[3];
    DWORD nodes[3];
    for (int i = 0; i < 3; ++i) {
        records[i] = PAllocateHeapEx(h.heap, 8);
        ASSERT_EQ(AddDLinkP(list, records[i], &nodes[i]), ZETLC_OK);
    }
    const DWORD before = nodes[2];
    // An update moves the record's node to the tail. The node offset is passed by address so that
    // the call can change it, and callers must go on with the value it leaves there.
    ASSERT_EQ(UpdateDLinkP(list, records[2], &nodes[2]), ZETLC_OK);
    EXPECT_NE(nodes[2], 0u);
    (void)before;
    auto order = [&] {
        std::vector<void*> seen;
        for (ResetIteratorDLinkP(list, 0, 0); !IsEndIteratorDLinkP(list); AvanceIteratorDLinkP(list)) {
            void* r = nullptr;
            EXPECT_EQ(GetCurrentDLinkP(list, &r), ZETLC_OK);
            seen.push_back(r);
        }
        return seen;
    };
    EXPECT_EQ(order(), (std::vector<void*>{records[0], records[1], records[2]}));
    ASSERT_EQ(UpdateDLinkP(list, records[0], &nodes[0]), ZETLC_OK);
    EXPECT_EQ(order(), (std::vector<void*>{records[1], records[2], records[0]}));
    ASSERT_EQ(RemoveDLinkP(list, &nodes[2]), ZETLC_OK);
    EXPECT_EQ(nodes[2], 0u);
    // Offset 0 means no node, so a second removal through the cleared variable is refused.
    EXPECT_EQ(RemoveDLinkP(list, &nodes[2]), ZETLC_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(order(), (std::vector<void*>{records[1], records[0]}));
    ResetIteratorDLinkP(list, 0, 1);
    void* last = nullptr;
    GetCurrentDLinkP(list, &last);
    EXPECT_EQ(last, records[0]);
    DestroyDLinkP(1, &list);
}

TEST(ZetlcDLink, DamagedLinksAreRefused)
{
    Heap h;
    TADDLink* list = nullptr;
    ASSERT_EQ(CreateNewDLink(h.heap, &list), ZETLC_OK);
    void* node = nullptr;
    ASSERT_EQ(AddDLink(list, 5, &node), ZETLC_OK);
    void* header = nullptr;
    GetSerialDLink(list, &header);
    // Offset 65532 is inside the heap but leaves only 4 bytes, too few for a node's two link
    // words.
    setWord(node, 0, kHeapSize - 4); // next runs past the heap's end
    EXPECT_FALSE(IsValidNodeDLink(list, node));
    EXPECT_EQ(RemoveDLink(list, node, nullptr), ZETLC_ERROR_BAD_ADDRESS);
    setWord(node, 0, 0);
    // This offset still resolves to an address, the one just past the heap, so the list has to be
    // refused on the length of its first node.
    setWord(header, 1, kHeapSize);
    EXPECT_FALSE(IsValidDLink(list));
    TADDLink* other = nullptr;
    EXPECT_EQ(AttachDLink(h.heap, header, &other), ZETLC_ERROR_BAD_STRUCTURE);
    setWord(header, 1, PGetRelativeAddress(h.heap, node));
    DestroyDLink(1, &list);
}

// A list read from a file is attached only when a walk over it ends where its header says.
TEST(ZetlcDLink, LoopingOrForkedListsAreNotAttached)
{
    Heap h;
    TADDLink* list = nullptr;
    ASSERT_EQ(CreateNewDLink(h.heap, &list), ZETLC_OK);
    void* nodes[3] = {};
    for (DWORD i = 0; i < 3; ++i) {
        ASSERT_EQ(AddDLink(list, i + 1, &nodes[i]), ZETLC_OK);
    }
    void* header = nullptr;
    GetSerialDLink(list, &header);
    const DWORD first = PGetRelativeAddress(h.heap, nodes[0]);
    const DWORD second = PGetRelativeAddress(h.heap, nodes[1]);
    const DWORD third = PGetRelativeAddress(h.heap, nodes[2]);
    struct Case {
        const char* what;
        void* node;
        DWORD word;
        DWORD value;
        DWORD restore;
    };
    // The sound list runs first, second, third. Every value written here is the offset of a real
    // node or 0, so bounds checks alone would accept it; only following the links shows the
    // damage. Each row changes one word and then restores it, which keeps the rows independent.
    const Case cases[] = {
        {"last node loops to the first", nodes[2], 0, first, 0},
        {"a node links back to another", nodes[2], 1, first, second},
        {"the walk ends before the last node", nodes[1], 0, 0, third},
        {"the header's last is not the walk's end", header, 2, second, third},
    };
    TADDLink* other = nullptr;
    // Attaching the undamaged list first shows that the later refusals come from the changed word.
    // Destroying with 0 drops the handle and leaves the list in the heap.
    ASSERT_EQ(AttachDLink(h.heap, header, &other), ZETLC_OK);
    DestroyDLink(0, &other);
    for (const Case& c : cases) {
        setWord(c.node, c.word, c.value);
        EXPECT_EQ(AttachDLink(h.heap, header, &other), ZETLC_ERROR_BAD_STRUCTURE) << c.what;
        setWord(c.node, c.word, c.restore);
    }
    // The list attaches again after the four refusals, so a refused attach must leave the region
    // unchanged.
    ASSERT_EQ(AttachDLink(h.heap, header, &other), ZETLC_OK);
    DestroyDLink(0, &other);
    DestroyDLink(1, &list);
}

} // namespace
