/*
 * Checks the checksums, byte-order helpers, string joining, containers and class runtime against
 * values worked out by hand. Container tests count callbacks through a context pointer or static
 * variables, because a lambda with captures cannot become a plain function pointer. Those statics
 * are reset at the start of each test, so a repeated run does not see old results.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zetalloc.h"
#include "zetfcmp.h"

namespace {

TEST(Checksums, KnownValues) {
    EXPECT_EQ(cmp_crc16(0, "123456789", 9), 0xBB3D);
    EXPECT_EQ(cmp_crc32(0, "123456789", 9), 0xCBF43926u);
    // A null buffer leaves the running CRC as it is, even with a nonzero count.
    EXPECT_EQ(cmp_crc32(0x1234, nullptr, 9), 0x1234u);
    EXPECT_EQ(cmp_crc16(0x55, "x", 0), 0x55);
}

// Reads at every alignment, up to the buffer's last byte: each value is read where it lies and the
// pointer ends right behind it.
TEST(ByteOrder, ReadingBigEndianAdvancesThePointer) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0xFF, 0xFE, 0x80};
    for (size_t at = 0; at + 4 <= sizeof bytes; ++at) {
        SCOPED_TRACE(at);
        // A copy of exactly the bytes read, so that a read past them is one past an allocation.
        std::vector<uint8_t> tail(bytes + at, bytes + at + 4);
        const uint8_t* p = tail.data();
        const uint32_t wide = static_cast<uint32_t>(tail[0]) << 24 | tail[1] << 16 | tail[2] << 8 | tail[3];
        EXPECT_EQ(pp_read_be32(&p), wide);
        EXPECT_EQ(p, tail.data() + 4);
        // Starts in the middle so that the two-byte read ends exactly at the end of the
        // allocation.
        p = tail.data() + 2;
        EXPECT_EQ(pp_read_be16(&p), static_cast<uint32_t>(tail[2] << 8 | tail[3]));
        EXPECT_EQ(p, tail.data() + 4);
    }
    const uint8_t sequence[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    const uint8_t* p = sequence;
    // Mixed widths in a row show that each read starts where the previous one stopped.
    EXPECT_EQ(pp_read_be16(&p), 0x1234u);
    EXPECT_EQ(pp_read_be32(&p), 0x56789ABCu);
    EXPECT_EQ(p, sequence + sizeof sequence);
}

// The comparators order by unsigned value in their byte order, whichever byte differs, at any
// alignment, and sort records with qsort.
TEST(ByteOrder, ComparatorsOrderUnsignedValues) {
    struct Row {
        uint32_t a, b;
        int expected;
    };
    const Row rows[] = {
        {0, 0, 0},
        {1, 2, -1},
        {2, 1, 1},
        {0x00000100, 0x000000FF, 1},   // the low byte alone would say less
        {0x01000000, 0x00FFFFFF, 1},   // the high byte decides
        {0x80000000, 0x7FFFFFFF, 1},   // unsigned, not signed
        {0xFFFFFFFF, 0xFFFFFFFF, 0},
        {0x12345678, 0x12345679, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.a << " " << row.b);
        // Each pair takes 8 bytes, so the largest shift of 3 ends at byte 11 of 12.
        for (size_t shift = 0; shift < 4; ++shift) {
            uint8_t le[12] = {}, be[12] = {};
            for (int i = 0; i < 4; ++i) {
                // Writes the little-endian form by hand, lowest byte first, independently of the
                // code under test.
                le[shift + i] = static_cast<uint8_t>(row.a >> (8 * i));
                le[shift + 4 + i] = static_cast<uint8_t>(row.b >> (8 * i));
            }
            set_be32(be + shift, row.a);
            set_be32(be + shift + 4, row.b);
            EXPECT_EQ(compare_le32(le + shift, le + shift + 4), row.expected);
            EXPECT_EQ(compare_be32(be + shift, be + shift + 4), row.expected);
        }
    }
    uint8_t records[4 * 4];
    // The values differ in different bytes, so comparing a single byte position would give a wrong
    // order.
    const uint32_t values[] = {0x00000200, 0x00010000, 0x000000FF, 0x00000201};
    for (int i = 0; i < 4; ++i) set_be32(records + 4 * i, values[i]);
    std::qsort(records, 4, 4, compare_be32);
    const uint32_t sorted[] = {0x000000FF, 0x00000200, 0x00000201, 0x00010000};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(get_be32(records + 4 * i), sorted[i]) << i;
}

TEST(Checksums, Pstrcat3) {
    char* s = Pstrcat3(nullptr, "a", nullptr);
    EXPECT_STREQ(s, "a");
    Pfree(s);
    s = Pstrcat3("dir/", "a", ".txt");
    EXPECT_STREQ(s, "dir/a.txt");
    Pfree(s);
}

TEST(Containers, PushGrowsFromZeroAndMapStops) {
    Array* a = Array_New(0, sizeof(int), nullptr);
    int v = 1;
    ASSERT_NE(Array_Push(a, &v), nullptr);
    // Growth adds a quarter of the old capacity plus 8, so the first push gives 0 + 0 + 8 = 8. The
    // later pushes go through 18 to 30, covering moves of the storage.
    EXPECT_EQ(a->capacity, 8u);
    for (v = 2; v <= 20; ++v) Array_Push(a, &v);
    EXPECT_EQ(Array_Dim(a), 20u);
    int seen = 0;
    auto visit = [](void* ctx, void* e) {
        ++*static_cast<int*>(ctx);
        return *static_cast<int*>(e) == 3 ? 1 : 0;
    };
    // The visitor returns 1 at the value 3, so the map ends after three calls and the other 17
    // elements are not visited.
    EXPECT_EQ(Array_Map(a, visit, &seen), 1);
    EXPECT_EQ(seen, 3);
    Array_Delete(a);
}

TEST(Containers, UniqueReleasesTheDroppedElements) {
    static int released = 0;
    released = 0;
    Array* a = Array_New(0, sizeof(int), [](void*) { ++released; });
    for (int v : {1, 1, 2, 2, 2, 3}) Array_Push(a, &v);
    auto cmp = [](const void* x, const void* y) { return *static_cast<const int*>(x) - *static_cast<const int*>(y); };
    EXPECT_EQ(Array_Unique(a, cmp), 3u);
    // Of six elements, three distinct ones stay and three duplicates are released. This must be
    // read before Array_Delete, which releases the survivors too.
    EXPECT_EQ(released, 3);
    EXPECT_EQ(*static_cast<int*>(Array_Get(a, 2)), 3);
    Array_Delete(a);
}

TEST(Containers, ByteArrays) {
    ByteArray* b = ByteArray_New(0);
    // An empty array gives null rather than an empty string.
    EXPECT_EQ(ByteArray_to_cstr(b), nullptr);
    ByteArray_Puts(b, "acd");
    // Inserting at 1 turns acd into abcd, and erasing index 3 then leaves abc.
    ByteArray_Insert(b, 1, 'b');
    ByteArray_Erase(b, 3);
    char* s = ByteArray_to_cstr(b);
    EXPECT_STREQ(s, "abc");
    Pfree(s);
    ByteArray_Delete(b);
}

TEST(ClassRuntime, FailedArrayConstructionUndoesTheBuiltElements) {
    static std::vector<uint32_t> destroyed;
    static OOcClass klass = {};
    destroyed.clear();
    OOcClassSetup(&klass, [](OOcClass* k) {
        k->dtor = [](void* self) { destroyed.push_back(static_cast<uint32_t*>(self)[1]); };
        class_OOcObject_Ctor(k);
    }, 8);
    auto construct = [](OOcClass* k, void* e, uint32_t i) {
        static_cast<OOcClass**>(e)[0] = k;
        static_cast<uint32_t*>(e)[1] = i;
        // Returning 0 reports failure at index 2, after elements 0 and 1 were built.
        return i == 2 ? 0 : 1;
    };
    EXPECT_EQ(OOcNewArr(&klass, 5, construct), nullptr);
    // Built elements are destroyed last to first. The one whose construction failed gets no
    // destructor call, and indices 3 and 4 are not reached.
    EXPECT_EQ(destroyed, (std::vector<uint32_t>{1, 0}));
    EXPECT_TRUE(Class_IsKindOf(InStreamPtr_Class(), &class_OOcObject));
    EXPECT_FALSE(Class_IsKindOf(nullptr, &class_OOcObject));
}

}  // namespace
