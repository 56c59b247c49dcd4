/*
 * Edits small archives in memory through ZIP_update, ZIP_rename and ZIP_delete, then checks the
 * resulting bytes. Opened ties a memory file to an archive handle standing on the first item, so a
 * test edits that item at once or calls ZIP_next first. Fixed offsets into the bytes check single
 * header fields, while extracting all items shows that the offsets behind the edit still lead to
 * the right data.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

uint32_t get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct Opened {
    Bytes bytes;
    VFILE* file;
    ZipHandle* zip;
    explicit Opened(Bytes b) : bytes(std::move(b)) {
        file = VOpen(bytes.data(), static_cast<int32_t>(bytes.size()), "r+b");
        zip = ZIP_open(file);
    }
    // The handle keeps a pointer to the file, so it is closed first.
    ~Opened() {
        ZIP_close(zip);
        VClose(file);
    }
    // Reads the file's present data and length, since an edit may change both.
    Bytes now() const { return Bytes(file->data, file->data + VFilelength(file)); }
    int update(const Bytes& content) {
        VFILE* c = VOpen(const_cast<uint8_t*>(content.data()), static_cast<int32_t>(content.size()), "rb");
        int rc = ZIP_update(zip, c);
        VClose(c);
        return rc;
    }
};

TEST(ZipEdit, UnknownMethodIsReplacedByDeflate) {
    Bytes z = zftest::buildZip({{"m", {'1', '2'}}, {"n", {'3'}}});
    put16(z, 8, 12);
    // The end record's directory offset stands 6 bytes before the end when there is no comment;
    // the method is at 10 in a directory record and at 8 in a local header.
    put16(z, get32(z, z.size() - 6) + 10, 12);
    Opened o(z);
    ASSERT_NE(o.zip, nullptr);
    Bytes content = zftest::noisy(5000, 3);
    ASSERT_EQ(o.update(content), 0);
    Bytes after = o.now();
    EXPECT_EQ(get16(after, 8), 8u);
    EXPECT_EQ(get16(after, 6) & 6u, 2u);
    auto items = zftest::extractAll(after);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].second, content);
    EXPECT_EQ(items[1].second, Bytes{'3'});
}

TEST(ZipEdit, DescriptorIsRewrittenAfterTheNewData) {
    Opened o(zftest::buildZip({{"a", Bytes(100, 'a')}, {"b", {'b'}}}, 9, true));
    Bytes content(300, 'z');
    ASSERT_EQ(o.update(content), 0);
    Bytes after = o.now();
    uint32_t csize = get32(after, 18);
    EXPECT_EQ(get32(after, 30 + 1 + csize), 0x08074B50u);
    // The uncompressed size follows signature, crc and compressed size, 4 bytes each.
    EXPECT_EQ(get32(after, 30 + 1 + csize + 12), 300u);
    auto items = zftest::extractAll(after);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].second, content);
    EXPECT_EQ(items[1].second, Bytes{'b'});
}

TEST(ZipEdit, RenameOfTheSameLengthWritesOnlyTheNames) {
    Bytes z = zftest::buildZip({{"abc", {'1'}}, {"def", {'2'}}});
    Opened o(z);
    ASSERT_EQ(ZIP_rename(o.zip, "xyz"), 0);
    Bytes after = o.now();
    ASSERT_EQ(after.size(), z.size());
    size_t differing = 0;
    for (size_t i = 0; i < z.size(); ++i) differing += z[i] != after[i];
    // Three letters differ in the local header and three in the directory.
    EXPECT_EQ(differing, 6u);
    EXPECT_STREQ(ZIP_name(o.zip), "xyz");
    EXPECT_EQ(ZIP_rename(o.zip, std::string(70000, 'x').c_str()), 1);
}

TEST(ZipEdit, DeleteTheLastItemEndsTheWalk) {
    Opened o(zftest::buildZip({{"a", {'1'}}, {"b", {'2'}}}));
    ASSERT_EQ(ZIP_next(o.zip), 0);
    ASSERT_EQ(ZIP_delete(o.zip), 0);
    // The directory now stands where the item was, so no local header is read there, and no
    // unvisited entry is left.
    EXPECT_EQ(ZIP_next(o.zip), 1);
    auto items = zftest::extractAll(o.now());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, "a");
}

}  // namespace
