#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zetalloc.h"
#include "zetfcmp.h"

namespace {

TEST(Checksums, KnownValues) {
    EXPECT_EQ(cmp_crc16(0, "123456789", 9), 0xBB3D);
    EXPECT_EQ(cmp_crc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(cmp_crc32(0x1234, nullptr, 9), 0x1234u);
    EXPECT_EQ(cmp_crc16(0x55, "x", 0), 0x55);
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
    EXPECT_EQ(a->capacity, 8u);
    for (v = 2; v <= 20; ++v) Array_Push(a, &v);
    EXPECT_EQ(Array_Dim(a), 20u);
    int seen = 0;
    auto visit = [](void* ctx, void* e) {
        ++*static_cast<int*>(ctx);
        return *static_cast<int*>(e) == 3 ? 1 : 0;
    };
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
    EXPECT_EQ(released, 3);
    EXPECT_EQ(*static_cast<int*>(Array_Get(a, 2)), 3);
    Array_Delete(a);
}

TEST(Containers, ByteArrays) {
    ByteArray* b = ByteArray_New(0);
    EXPECT_EQ(ByteArray_to_cstr(b), nullptr);
    ByteArray_Puts(b, "acd");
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
        return i == 2 ? 0 : 1;
    };
    EXPECT_EQ(OOcNewArr(&klass, 5, construct), nullptr);
    EXPECT_EQ(destroyed, (std::vector<uint32_t>{1, 0}));
    EXPECT_TRUE(Class_IsKindOf(InStreamPtr_Class(), &class_OOcObject));
    EXPECT_FALSE(Class_IsKindOf(nullptr, &class_OOcObject));
}

}  // namespace
