/*
 * Runs the item interface against small archives built in memory and checks both the status codes
 * and the resulting bytes. Where a test edits an archive, the changed bytes are copied out with
 * take, then read at fixed record offsets with get16 and get32 or extracted again. Two tests also
 * compare the caller's buffer with a saved copy, since edits must not reach it. The last test
 * replays stored input files and looks at no results, only that the calls return.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

uint32_t get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

// The size is asked for first because GetBufferARC refuses any size but the exact current one. The
// copy stays usable after the handle is closed.
Bytes take(ArcFindHandle* h) {
    int32_t size = 0;
    EXPECT_EQ(GetBufferSizeARC(h, &size), 0u);
    Bytes out(static_cast<size_t>(size));
    EXPECT_EQ(GetBufferARC(h, out.data(), size), 0u);
    return out;
}

TEST(ArcItems, OpeningResults) {
    Bytes z = zftest::buildZip({{"a", {'1'}}});
    Bytes zip64 = {0x50, 0x4B, 0x06, 0x06, 0, 0, 0, 0};
    // Starts as a non-null value so that the null check below proves a failed open clears the
    // handle.
    ArcFindHandle* h = reinterpret_cast<ArcFindHandle*>(1);
    EXPECT_EQ(FindFirstARC("PK\x03", 3, &h), 0x80000001u);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(FindFirstARC(zip64.data(), 8, &h), 0x80000006u);
    Bytes dirOnly = zftest::buildZip({{"d/", {}}});
    // With only a directory entry the bytes still start as an archive, but opening finds no item
    // to stand on, which gives a different code from the two cases above.
    EXPECT_EQ(FindFirstARC(dirOnly.data(), static_cast<int32_t>(dirOnly.size()), &h), 0xC0000001u);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(FindFirstARC(z.data(), static_cast<int32_t>(z.size()), &h), 0u);
    // Opening already stands on the first item, so a one-item archive has no next. The name read
    // afterwards shows that the failed step left the handle on "a".
    EXPECT_EQ(FindNextARC(h), 0xC000000Au);
    const char* name = nullptr;
    EXPECT_EQ(GetNameARC(h, &name), 0u);
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(GetNameARC(h, nullptr), 0xC0000002u);
    EXPECT_EQ(FindCloseARC(h), 0u);
}

// An encrypted item's stored bytes are the right length but no content: it is not extracted,
// and the failure says it was the encryption.
TEST(ArcItems, AnEncryptedItemIsNotExtracted) {
    for (int level : {0, 9}) {
        SCOPED_TRACE(level);
        Bytes z = zftest::buildZip({{"a", zftest::noisy(64, 3)}}, level);
        ASSERT_EQ(get32(z, 0), 0x04034B50u);
        // Byte 6 of a local header is the low byte of its flags, and bit 0 marks encryption. The
        // signature check above makes sure that the header is at offset 0.
        z[6] |= 1;
        ArcFindHandle* h = nullptr;
        ASSERT_EQ(FindFirstARC(z.data(), static_cast<int32_t>(z.size()), &h), 0u);
        Bytes out(64);
        EXPECT_EQ(ExtractARC(h, out.data(), 64), 0xC0000010u);
        // The flag is tested before the buffer is looked at, so even a null buffer, which a plain
        // item accepts, reports encryption.
        EXPECT_EQ(ExtractARC(h, nullptr, 0), 0xC0000010u);
        FindCloseARC(h);
    }
}

TEST(ArcItems, ExtractChecksTheBuffer) {
    Bytes z = zftest::buildZip({{"a", zftest::noisy(500, 5)}}, 9);
    ArcFindHandle* h = nullptr;
    ASSERT_EQ(FindFirstARC(z.data(), static_cast<int32_t>(z.size()), &h), 0u);
    uint32_t size = 0;
    GetSizeARC(h, &size);
    ASSERT_EQ(size, 500u);
    Bytes out(500);
    EXPECT_EQ(ExtractARC(h, out.data(), 499), 0xC0000001u);
    EXPECT_EQ(ExtractARC(h, nullptr, 0), 0u);
    EXPECT_EQ(ExtractARC(h, out.data(), 500), 0u);
    EXPECT_EQ(out, zftest::noisy(500, 5));
    int32_t length = 0;
    GetBufferSizeARC(h, &length);
    // The size is compared before any copying, so the 500 bytes of out are not at risk here.
    EXPECT_EQ(GetBufferARC(h, out.data(), length + 1), 0xC0000001u);
    FindCloseARC(h);
}

TEST(ArcItems, UpdateStoredItemMovesEverythingBehind) {
    Bytes original = zftest::buildZip({{"a", Bytes(20, 'a')}, {"b", Bytes(7, 'b')}});
    Bytes caller = original;
    ArcFindHandle* h = nullptr;
    ASSERT_EQ(FindFirstARC(caller.data(), static_cast<int32_t>(caller.size()), &h), 0u);
    Bytes bigger(30, 'A');
    ASSERT_EQ(UpdateARC(h, bigger.data(), 30), 0u);
    Bytes changed = take(h);
    EXPECT_EQ(caller, original) << "the caller's buffer is never written";
    // The stored item grows from 20 to 30 bytes, so the whole archive grows by 10. Offsets 18 and
    // 22 are the compressed and uncompressed sizes in the first local header, equal for stored
    // data.
    EXPECT_EQ(changed.size(), original.size() + 10);
    EXPECT_EQ(get32(changed, 18), 30u);
    EXPECT_EQ(get32(changed, 22), 30u);
    // Without a comment the end record is the last 22 bytes, and its central directory offset is
    // at 16, hence size - 6. It must move by the same 10 bytes.
    EXPECT_EQ(get32(changed, changed.size() - 6), get32(original, original.size() - 6) + 10);
    auto items = zftest::extractAll(changed);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].second, bigger);
    EXPECT_EQ(items[1].second, Bytes(7, 'b'));
    FindCloseARC(h);
}

TEST(ArcItems, RenameAndDelete) {
    Bytes z = zftest::buildZip({{"first", {'1'}}, {"second", {'2', '2'}}, {"third", {'3'}}}, 9);
    ArcFindHandle* h = nullptr;
    ASSERT_EQ(FindFirstARC(z.data(), static_cast<int32_t>(z.size()), &h), 0u);
    // The new name is five bytes longer than "first", so the step to the next item only works if
    // the handle follows the shifted data.
    ASSERT_EQ(RenameARC(h, "renamed-it"), 0u);
    ASSERT_EQ(FindNextARC(h), 0u);
    ASSERT_EQ(RenameARC(h, "SECOND"), 0u);
    auto items = zftest::extractAll(take(h));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].first, "renamed-it");
    EXPECT_EQ(items[1].first, "SECOND");
    EXPECT_EQ(items[2].second, Bytes{'3'});
    FindCloseARC(h);

    ASSERT_EQ(FindFirstARC(z.data(), static_cast<int32_t>(z.size()), &h), 0u);
    ASSERT_EQ(DeleteARC(h), 0u);
    // After a delete, the next step must reach "second" and not skip to "third".
    ASSERT_EQ(FindNextARC(h), 0u);
    const char* name = nullptr;
    GetNameARC(h, &name);
    EXPECT_STREQ(name, "second");
    Bytes after = take(h);
    // Size - 14 is offset 8 of the 22-byte end record, its count of entries on this disk.
    EXPECT_EQ(get16(after, after.size() - 14), 2u);
    items = zftest::extractAll(after);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].first, "third");
    FindCloseARC(h);
}

TEST(ArcItems, DeletingEveryItemLeavesTheEndRecord) {
    Bytes z = zftest::buildZip({{"a", {'1'}}, {"b", {'2'}}, {"c", {'3'}}});
    z[z.size() - 2] = 4;  // a 4-byte comment
    z.insert(z.end(), {'n', 'o', 't', 'e'});
    Bytes caller = z;
    ArcFindHandle* h = nullptr;
    ASSERT_EQ(FindFirstARC(caller.data(), static_cast<int32_t>(caller.size()), &h), 0u);
    // The handle opens on an item, so the delete comes before the first step; the loop ends when
    // no item follows.
    do {
        ASSERT_EQ(DeleteARC(h), 0u);
    } while (FindNextARC(h) == 0);
    int32_t size = 0;
    GetBufferSizeARC(h, &size);
    EXPECT_EQ(size, 22 + 4);
    Bytes rest = take(h);
    EXPECT_EQ(get32(rest, 0), 0x06054B50u);
    EXPECT_EQ(get16(rest, 10), 0u);
    EXPECT_EQ(caller, z);
    FindCloseARC(h);
}

// Inputs that once made the reader fail are kept and replayed here.
TEST(ArcItems, RegressionInputsReplay) {
    DIR* d = opendir(ZETFCMP_REGRESSIONS);
    ASSERT_NE(d, nullptr);
    int replayed = 0;
    while (dirent* e = readdir(d)) {
        // The suffix is searched for anywhere in the name, so "x.bin.old" is replayed too.
        if (e->d_name[0] == '.' || std::string(e->d_name).find(".bin") == std::string::npos) continue;
        Bytes input = zftest::readFile(std::string(ZETFCMP_REGRESSIONS) + "/" + e->d_name);
        zftest::extractAll(input);
        ArcFindHandle* h = nullptr;
        if (FindFirstARC(input.data(), static_cast<int32_t>(input.size()), &h) == 0) FindCloseARC(h);
        Bytes out(1 << 16);
        DecompressGZIP(input.data(), static_cast<int32_t>(input.size()), out.data(), static_cast<int32_t>(out.size()));
        ++replayed;
    }
    closedir(d);
    SUCCEED() << replayed << " inputs replayed";
}

}  // namespace
