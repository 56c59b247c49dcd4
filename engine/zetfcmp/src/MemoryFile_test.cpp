/*
 * Pins down the rules that callers of memory files and range moves rely on: how much a fixed
 * buffer accepts, which modes open, when a caller's buffer stays untouched, where seeks stop and
 * how files change length. Each test opens its files with VOpen, checks return codes and lengths,
 * in places looks straight into the data, and closes with VClose. The range test moves bytes forth
 * and back, so the starting bytes serve as the reference.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zetfcmp.h"

namespace {

TEST(MemoryFile, FixedCallerBufferTakesWhatFits) {
    uint8_t buffer[100];
    uint8_t data[150] = {};
    VFILE* f = VOpen(buffer, 100, "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(VWrite(data, 1, 150, f), 100);
    EXPECT_EQ(VFilelength(f), 100);
    VClose(f);
}

TEST(MemoryFile, OpeningModes) {
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* mode;
        void* buffer;
        int32_t size;
        bool opens;
        int32_t length;
    } cases[] = {
        {"rb", buffer, 8, true, 8},     {"rb", buffer, -1, false, 0}, {"r+b", buffer, 8, true, 8},
        {"wb", buffer, 8, true, 0},     {"wb", nullptr, 0, true, 0},  {"wb", nullptr, 16, true, 0},
        {"ab", buffer, 8, false, 0},    {"wb", buffer, -3, false, 0},
    };
    for (const auto& c : cases) {
        VFILE* f = VOpen(c.buffer, c.size, c.mode);
        EXPECT_EQ(f != nullptr, c.opens) << c.mode << " " << c.size;
        if (f) {
            EXPECT_EQ(VFilelength(f), c.length) << c.mode;
        }
        // Refused openings arrive here as null, which VClose accepts.
        VClose(f);
    }
}

TEST(MemoryFile, ReadWriteCopyLeavesTheCallersBufferAlone) {
    uint8_t buffer[4] = {1, 2, 3, 4};
    VFILE* f = VOpen(buffer, 4, "r+b");
    ASSERT_EQ(VSeek(f, 2, 0), 0);
    const uint8_t more[4] = {9, 9, 9, 9};
    // Two bytes overwrite and two append, so the length becomes 2 + 4 = 6. The write goes to a
    // private copy, which is why buffer[2] and buffer[3] still read 3 and 4.
    EXPECT_EQ(VWrite(more, 1, 4, f), 4);
    EXPECT_EQ(VFilelength(f), 6);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(f->data[5], 9);
    VClose(f);
}

TEST(MemoryFile, SeekStopsAtTheEnd) {
    uint8_t buffer[10] = {};
    VFILE* f = VOpen(buffer, 10, "rb");
    EXPECT_EQ(VSeek(f, 10, 0), 0);
    EXPECT_EQ(VSeek(f, 11, 0), -1);
    EXPECT_EQ(VTell(f), 10);
    // From position 10 this would reach -1.
    EXPECT_EQ(VSeek(f, -11, 1), -1);
    EXPECT_EQ(VSeek(f, 0, 7), -1);
    VClose(f);
}

TEST(MemoryFile, ChsizeExtendsWithZeroesAndTruncates) {
    VFILE* f = VOpen(nullptr, 0, "wb");
    const uint8_t data[3] = {7, 7, 7};
    VWrite(data, 1, 3, f);
    EXPECT_EQ(VChsize(f, 2), -1) << "the position lies beyond the new size";
    VSeek(f, 0, 0);
    // The new size exceeds the first 1024 bytes of capacity, so old content has to survive a
    // reallocation.
    EXPECT_EQ(VChsize(f, 5000), 0);
    EXPECT_EQ(VFilelength(f), 5000);
    EXPECT_EQ(f->data[2], 7);
    EXPECT_EQ(f->data[4999], 0);
    EXPECT_EQ(VChsize(f, 1), 0);
    EXPECT_EQ(VFilelength(f), 1);
    VClose(f);

    uint8_t fixed[4];
    VFILE* g = VOpen(fixed, 4, "wb");
    EXPECT_EQ(VChsize(g, 4), 0);
    EXPECT_EQ(VChsize(g, 5), -1) << "a fixed file cannot hold the new length";
    VClose(g);
}

TEST(MemoryFile, RangeMovesSurviveOverlap) {
    VFILE* f = VOpen(nullptr, 0, "wb");
    uint8_t data[5000];
    // Multiplying by 7 modulo 256 repeats only after 256 bytes, so data displaced by 10 can't
    // match by chance.
    for (int i = 0; i < 5000; ++i) data[i] = static_cast<uint8_t>(i * 7);
    VWrite(data, 1, 5000, f);
    ASSERT_EQ(CMP_MoveData(f, 100, 3000, 10), 0);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(f->data[110 + i], data[100 + i]) << i;
    ASSERT_EQ(CMP_MoveData(f, 110, 3000, -10), 0);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(f->data[100 + i], data[100 + i]) << i;
    uint8_t before[5000];
    // A fresh snapshot is needed because the first move overwrote bytes 3100 to 3109 and the move
    // back does not restore them.
    std::memcpy(before, f->data, 5000);
    ASSERT_EQ(CMP_ShiftData(f, 1000, 10), 0);
    EXPECT_EQ(VFilelength(f), 5010);
    EXPECT_EQ(0, std::memcmp(f->data + 1010, before + 1000, 4000));
    ASSERT_EQ(CMP_ShiftData(f, 1010, -10), 0);
    EXPECT_EQ(VFilelength(f), 5000);
    EXPECT_EQ(0, std::memcmp(f->data, before, 5000));
    EXPECT_EQ(CMP_ShiftData(f, 6000, 10), 9);
    VClose(f);
}

}  // namespace
