#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
