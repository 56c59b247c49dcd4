/*
 * Builds small archives in memory and checks their bytes at fixed offsets, along with the result
 * codes of the builder calls. Most cases go through the builder in the order it needs: initialize,
 * set options, append, ask for the size, copy, finalize. The offsets follow from the format: 30
 * bytes of local header before a name, 46 of central record before its name, and 22 of end record
 * closing an archive without a comment. The largest case also reads its archive back through the
 * extractor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

// Little-endian reads without a bounds check, so the bytes from at onward must lie inside b.
uint32_t le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// 30 + 1 + 3 for the item, 46 + 1 for its directory record and 22 for the end record make 103.
TEST(ZipWriter, OneStoredItem) {
    uint8_t in[3] = {'x', 'y', 'z'};
    VFILE* input = VOpen(in, 3, "rb");
    VFILE* output = VOpen(nullptr, 0, "wb");
    ASSERT_EQ(ZIP_compress(input, output, 0, "a"), 0);
    EXPECT_EQ(VFilelength(output), 103);
    EXPECT_EQ(ZIP_headers("a") + 3, 103);
    EXPECT_EQ(ZIP_headers(nullptr), 98);
    VClose(input);
    VClose(output);
}

// Options are set before the first append because they do not reach items already written. The
// returned bytes are exactly as long as the size query reports.
Bytes withOptions(void (*set)(ZipBuilder*), std::vector<std::string> names = {"a.txt"}) {
    ZipBuilder* b = CZIP_Initialize(0);
    set(b);
    for (const auto& n : names) CZIP_Append(b, n.c_str(), "hello", 5);
    int32_t size = 0;
    CZIP_GetBuffer(b, nullptr, &size);
    Bytes out(static_cast<size_t>(size));
    EXPECT_EQ(CZIP_GetBuffer(b, out.data(), &size), 0u);
    CZIP_Finalize(b);
    return out;
}

TEST(ZipWriter, DatesPrefixAndDescriptors) {
    Bytes dated = withOptions([](ZipBuilder* b) { CZIP_Options(b, 3, 2024, 5, 17); });
    // 44 << 9 | 5 << 5 | 17 = 0x58B1, found at offset 12 of the first local header.
    EXPECT_EQ(le16(dated, 12), 0x58B1u);
    Bytes reset = withOptions([](ZipBuilder* b) { CZIP_Options(b, 0); });
    EXPECT_EQ(le16(reset, 12), 0x2A21u);
    EXPECT_EQ(le16(reset, 8), 0u) << "option 0 stores";

    Bytes prefixed = withOptions([](ZipBuilder* b) { CZIP_Options(b, 2, "dir/"); });
    EXPECT_EQ(std::string(prefixed.begin() + 30, prefixed.begin() + 39), "dir/a.txt");
    // The directory's offset sits at 16 in the 22-byte end record, six bytes before the archive's
    // end.
    size_t dir = le32(prefixed, prefixed.size() - 6);
    EXPECT_EQ(std::string(prefixed.begin() + static_cast<long>(dir) + 46, prefixed.begin() + static_cast<long>(dir) + 55), "dir/a.txt");

    Bytes described = withOptions([](ZipBuilder* b) { CZIP_Options(b, 9, 1, 1); });
    EXPECT_EQ(le16(described, 6) & 8u, 8u);
    uint32_t csize = le32(described, 18);
    // The descriptor follows header, five-byte name and data. The compressed size can be read from
    // the header because option bit 0 is off and the header was rewritten.
    size_t desc = 30 + 5 + csize;
    EXPECT_EQ(le32(described, desc), 0x08074B50u);
    EXPECT_EQ(le32(described, desc + 12), 5u);

    Bytes unwritten = withOptions([](ZipBuilder* b) {
        CZIP_Options(b, 9, 1, 1);
        CZIP_Options(b, 9, 0, 1);
    });
    EXPECT_EQ(le32(unwritten, 14), 0u) << "the local header keeps CRC 0";
    EXPECT_EQ(le32(unwritten, 22), 0u);
}

TEST(ZipWriter, SizeQueryMatchesTheCopy) {
    ZipBuilder* b = CZIP_Initialize(0);
    Bytes one = zftest::noisy(70000, 1);
    CZIP_Append(b, "one", one.data(), static_cast<int32_t>(one.size()));
    CZIP_Append(b, "two", "2", 1);
    int32_t size = 0;
    ASSERT_EQ(CZIP_GetBuffer(b, nullptr, &size), 0u);
    // Ten filler bytes beyond the archive reveal a copy that runs too far.
    Bytes out(static_cast<size_t>(size) + 10, 0xEE);
    int32_t small = size - 1;
    EXPECT_EQ(CZIP_GetBuffer(b, out.data(), &small), 0x80000001u);
    int32_t negative = -1;
    EXPECT_EQ(CZIP_GetBuffer(b, out.data(), &negative), 0xC0000002u);
    int32_t room = size + 10;
    ASSERT_EQ(CZIP_GetBuffer(b, out.data(), &room), 0u);
    EXPECT_EQ(out[static_cast<size_t>(size)], 0xEE) << "nothing copied past the archive";
    EXPECT_EQ(le32(out, static_cast<size_t>(size) - 22), 0x06054B50u);
    CZIP_Finalize(b);
}

// The failed item leaves the write position at 0, so the small one fits in the same 200 bytes and
// its success clears the last error.
TEST(ZipWriter, FixedCapacityFillsUp) {
    ZipBuilder* b = CZIP_Initialize(200);
    Bytes big = zftest::noisy(5000, 2);
    EXPECT_EQ(CZIP_Append(b, "big", big.data(), 5000), 0xC0000001u);
    EXPECT_EQ(CZIP_GetLastError(b), 0xC0000001u);
    EXPECT_EQ(CZIP_Append(b, "small", "s", 1), 0u);
    EXPECT_EQ(CZIP_GetLastError(b), 0u);
    CZIP_Finalize(b);
}

// The end records switch to ZIP64 at 65535 items.
TEST(ZipWriter, Zip64EndRecords) {
    for (uint32_t count : {65534u, 65535u}) {
        ZipBuilder* b = CZIP_Initialize(0);
        CZIP_Options(b, 1, 0);
        // Each stored item takes 32 bytes plus 47 in the directory, so 65535 of them with 98 bytes
        // of end records come to 5177363.
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(CZIP_Append(b, "n", "d", 1), 0u);
        int32_t size = 0;
        CZIP_GetBuffer(b, nullptr, &size);
        Bytes out(static_cast<size_t>(size));
        ASSERT_EQ(CZIP_GetBuffer(b, out.data(), &size), 0u);
        CZIP_Finalize(b);
        size_t end = out.size() - 22;
        EXPECT_EQ(le32(out, end), 0x06054B50u);
        if (count == 65534u) {
            EXPECT_EQ(le16(out, end + 8), 65534u);
            continue;
        }
        EXPECT_EQ(le16(out, end + 8), 0xFFFFu);
        EXPECT_EQ(le16(out, end + 4), 0xFFFFu);
        EXPECT_EQ(le32(out, end + 12), 0xFFFFFFFFu);
        EXPECT_EQ(le32(out, end + 16), 0xFFFFFFFFu);
        // Counting back from the end record, the locator takes 20 bytes and the ZIP64 record 56
        // before it, hence 76. The record's total entry count is at 32, and the count checked
        // here, for this disk, at 24.
        EXPECT_EQ(le32(out, end - 20), 0x07064B50u);
        EXPECT_EQ(le32(out, end - 76), 0x06064B50u);
        EXPECT_EQ(le32(out, end - 76 + 24), 65535u);
        int failures = -1;
        auto items = zftest::extractAll(out, &failures);
        EXPECT_EQ(items.size(), 65535u);
        EXPECT_EQ(failures, 0);
    }
}

}  // namespace
