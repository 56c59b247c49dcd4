/*
 * Checks the coordinator's two kinds of stream: a file held in memory and a stdio file on disk.
 * The memory tests look at the buffer, length and capacity directly to pin down growth, partial
 * reads, seeking and sizes too large to serve. The disk tests work in a temporary folder and show
 * where the results differ, above all that a short read is a warning on disk but plain success in
 * memory.
 */
#include "zetcoord.h"

#include "CoordTestSupport.h"
#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace coord_test;

namespace {

// Closes the memory file at the end of each test. The constructor uses EXPECT because gtest's
// ASSERT macros return from the function and cannot be used in a constructor.
struct MemFile {
    COORD_MEMFILE* file = nullptr;
    explicit MemFile(uint64_t capacity) { EXPECT_EQ(COORD_PLATMEM_Open(capacity, &file), ZET_OK); }
    ~MemFile() { COORD_PLATMEM_Close(file); }
};

// After 4 bytes, 16 more need 20 in all, which is 10 beyond the capacity of 10. Twice that need is
// added: 10 + 2 * 10 = 30.
TEST(MemoryFile, GrowsByTwiceTheNeedForItsFirstGrowths)
{
    MemFile m(10);
    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint64_t written = 0;
    EXPECT_EQ(COORD_PLATMEM_Write(data, 4, 1, m.file, &written), ZET_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(COORD_PLATMEM_Write(data, 1, 16, m.file, &written), ZET_OK);
    EXPECT_EQ(written, 16u);
    EXPECT_EQ(m.file->capacity, 30u);
    EXPECT_EQ(m.file->length, 20u);
    EXPECT_EQ(std::memcmp(m.file->buffer + 4, data, 16), 0);
}

TEST(MemoryFile, GrowthTurnsGeometricAfterFourGrowths)
{
    MemFile m(8);
    const uint8_t byte = 7;
    // Each write passes the end by one byte: capacities 10, 12, 14, 16, then doubling.
    for (uint64_t expected : {10u, 12u, 14u, 16u, 32u}) {
        // Seeking to the capacity, which may lie past the written length, makes the next byte
        // exactly one too many, so each pass forces one growth.
        COORD_PLATMEM_Seek(m.file, static_cast<int64_t>(m.file->capacity), SEEK_SET);
        EXPECT_EQ(COORD_PLATMEM_Write(&byte, 1, 1, m.file, nullptr), ZET_OK);
        EXPECT_EQ(m.file->capacity, expected);
    }
}

// Ten bytes hold two whole elements of 4. The two bytes left over are still copied and the
// position still moves to 10, but the count leaves them out.
TEST(MemoryFile, ReadCountsOnlyWholeElements)
{
    MemFile m(16);
    const char text[] = "0123456789";
    COORD_PLATMEM_Write(text, 1, 10, m.file, nullptr);
    COORD_PLATMEM_Seek(m.file, 0, SEEK_SET);
    char buffer[12] = {};
    uint64_t read = 0;
    EXPECT_EQ(COORD_PLATMEM_Read(buffer, 4, 3, m.file, &read), ZET_OK);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    uint64_t position = 0;
    COORD_PLATMEM_Tell(m.file, &position);
    EXPECT_EQ(position, 10u);
    // At the end of the data a read succeeds with a count of 0.
    EXPECT_EQ(COORD_PLATMEM_Read(buffer, 1, 1, m.file, &read), ZET_OK);
    EXPECT_EQ(read, 0u);
}

// A size above the length changes nothing. Cutting the file to 0 leaves the position at 6, now
// past the end.
TEST(MemoryFile, ChsizeOnlyShortens)
{
    MemFile m(16);
    COORD_PLATMEM_Write("abcdef", 1, 6, m.file, nullptr);
    uint64_t length = 0;
    EXPECT_EQ(COORD_PLATMEM_Chsize(m.file, 100), ZET_OK);
    COORD_PLATMEM_Filelength(m.file, &length);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(COORD_PLATMEM_Chsize(m.file, 0), ZET_OK);
    COORD_PLATMEM_Filelength(m.file, &length);
    EXPECT_EQ(length, 0u);
    uint64_t position = 0;
    COORD_PLATMEM_Tell(m.file, &position);
    EXPECT_EQ(position, 6u);
}

// SEEK_END counts from the length of 8, and 4 beyond it is allowed. The unknown origin 9 reports
// success and leaves the position where it was.
TEST(MemoryFile, SeekOrigins)
{
    MemFile m(16);
    COORD_PLATMEM_Write("abcdefgh", 1, 8, m.file, nullptr);
    struct Case {
        int64_t offset;
        uint32_t origin;
        uint64_t expected;
    };
    // Starting from position 8 each time.
    const Case cases[] = {{2, SEEK_SET, 2}, {-3, SEEK_CUR, 5}, {-1, SEEK_END, 7}, {4, SEEK_END, 12}, {1, 9, 8}};
    for (const Case& c : cases) {
        COORD_PLATMEM_Seek(m.file, 8, SEEK_SET);
        EXPECT_EQ(COORD_PLATMEM_Seek(m.file, c.offset, c.origin), ZET_OK);
        uint64_t position = 0;
        COORD_PLATMEM_Tell(m.file, &position);
        EXPECT_EQ(position, c.expected) << c.offset << " origin " << c.origin;
    }
}

// An element size of ~0 reads as -1 when signed. The count starts at 9 to show that the call
// really sets it to 0.
TEST(MemoryFile, NegativeSizesWriteNothing)
{
    MemFile m(16);
    uint64_t written = 9;
    EXPECT_EQ(COORD_PLATMEM_Write("ab", ~0ull, 1, m.file, &written), ZET_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(m.file->length, 0u);
}

TEST(MemoryFile, AWriteWhoseCapacityWouldPassFourGigabytesStopsAtTheCapacity)
{
    MemFile m(16);
    COORD_PLATMEM_Seek(m.file, 12, SEEK_SET);
    const uint8_t data[8] = {};
    uint64_t written = 0;
    // 8 elements of 2^31 bytes: a wrapped 32-bit capacity would be smaller than the write.
    EXPECT_EQ(COORD_PLATMEM_Write(data, 1ull << 31, 8, m.file, &written), ZET_OK);
    // The buffer did not grow, and the 4 bytes left after position 12 are less than one element,
    // so none is counted.
    EXPECT_EQ(m.file->capacity, 16u);
    EXPECT_EQ(written, 0u);
}

// A capacity of 0 is refused just like a null pointer.
TEST(MemoryFile, NullArguments)
{
    COORD_MEMFILE* file = nullptr;
    EXPECT_EQ(COORD_PLATMEM_Open(0, &file), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_PLATMEM_Open(4, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_PLATMEM_Close(nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_PLATMEM_Tell(nullptr, nullptr), ZET_E_INVALID_PARAMETER);
}

TEST(DiskStream, OpenOfAMissingFileIsAnInvalidHandle)
{
    TempDir dir;
    COORD_DISK_STREAM* stream = nullptr;
    EXPECT_EQ(COORD_BASDISK_Open((dir.path + "/missing").c_str(), "rb", &stream), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(COORD_BASDISK_Open(nullptr, "rb", &stream), ZET_E_INVALID_PARAMETER);
}

// The low word 0xFFFFFFEC is -20, so from the end of 100 bytes the position becomes 80; the high
// word 0x12345678 is ignored. 0xFFFFFFF0 is -16, which from the start would lie before the file,
// so that seek fails.
TEST(DiskStream, SeekTakesTheLowWordAsASignedOffset)
{
    TempDir dir;
    const std::string path = dir.path + "/f";
    writeBytes(path, Bytes(100, 0));
    COORD_DISK_STREAM* stream = nullptr;
    ASSERT_EQ(COORD_BASDISK_Open(path.c_str(), "rb", &stream), ZET_OK);
    EXPECT_EQ(COORD_BASDISK_Seek(stream, 0x12345678FFFFFFECull, SEEK_END), ZET_OK);
    EXPECT_EQ(std::ftell(stream->file), 80);
    EXPECT_EQ(COORD_BASDISK_Seek(stream, 0xFFFFFFF0ull, SEEK_SET), ZET_E_FAIL);
    uint64_t length = 0;
    EXPECT_EQ(COORD_BASDISK_Filelength(stream, &length), ZET_OK);
    EXPECT_EQ(length, 100u);
    COORD_BASDISK_Close(stream);
}

TEST(DiskStream, ShortTransfersAreWarnings)
{
    TempDir dir;
    const std::string path = dir.path + "/f";
    COORD_DISK_STREAM* stream = nullptr;
    ASSERT_EQ(COORD_BASDISK_Open(path.c_str(), "wb+", &stream), ZET_OK);
    uint64_t count = 0;
    EXPECT_EQ(COORD_BASDISK_Write("0123456789", 1, 10, stream, &count), ZET_OK);
    EXPECT_EQ(count, 10u);
    // Needed for more than going back to the start: C requires a reposition or flush between
    // writing and reading on one update stream.
    COORD_BASDISK_Seek(stream, 0, SEEK_SET);
    char buffer[12];
    EXPECT_EQ(COORD_BASDISK_Read(buffer, 4, 3, stream, &count), ZET_W_SHORT_READ);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(COORD_BASDISK_Read(nullptr, 1, 1, stream, &count), ZET_E_INVALID_PARAMETER);
    COORD_BASDISK_Close(stream);
}

} // namespace
