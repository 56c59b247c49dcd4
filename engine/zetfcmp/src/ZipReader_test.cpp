#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}
uint32_t get32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24; }
size_t dirOffset(const Bytes& z) { return get32(z, z.size() - 6); }

Bytes withComment(Bytes z, size_t n) {
    put16(z, z.size() - 2, static_cast<uint32_t>(n));
    z.insert(z.end(), n, 'c');
    return z;
}

TEST(ZipReader, WalksAndExtractsItsOwnArchives) {
    std::vector<std::pair<std::string, Bytes>> items = {
        {"one", zftest::noisy(70000, 1)}, {"empty", {}}, {"two", zftest::noisy(10, 2)}};
    for (int level : {0, 9}) {
        for (bool descriptors : {false, true}) {
            int failures = -1;
            auto got = zftest::extractAll(zftest::buildZip(items, level, descriptors), &failures);
            // An empty stored item has no data and is not reported; deflated, it has two bytes.
            auto expected = level == 0 ? decltype(items){items[0], items[2]} : items;
            EXPECT_EQ(got, expected);
            EXPECT_EQ(failures, 0);
        }
    }
}

TEST(ZipReader, CommentsUpTo32KiBAreFound) {
    Bytes z = zftest::buildZip({{"a", {'1'}}});
    struct Case {
        size_t comment;
        bool opens;
    } cases[] = {{0, true}, {1000, true}, {30000, true}, {40000, false}};
    for (const auto& c : cases) {
        Bytes data = withComment(z, c.comment);
        VFILE* f = VOpen(data.data(), static_cast<int32_t>(data.size()), "rb");
        ZipHandle* h = ZIP_open(f);
        EXPECT_EQ(h != nullptr, c.opens) << c.comment;
        ZIP_close(h);
        VClose(f);
    }
}

TEST(ZipReader, MarkerBeforeTheFirstHeader) {
    Bytes z = zftest::buildZip({{"a", {'1', '2'}}, {"b", {'3'}}});
    Bytes marked = {0x50, 0x4B, 0x30, 0x30};
    marked.insert(marked.end(), z.begin(), z.end());
    auto got = zftest::extractAll(marked);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].second, Bytes{'3'});
}

// Whatever stands before the archive (a self-extractor's program, text), and whether the
// directory's offsets count from the file's start or from the archive's, the members are found.
TEST(ZipReader, BytesOfAnyLengthBeforeTheArchive) {
    const std::vector<std::pair<std::string, Bytes>> items = {{"a", zftest::noisy(2000, 3)}, {"b", {'2'}}};
    const Bytes z = zftest::buildZip(items, 9);
    Bytes program = {'M', 'Z'};
    program.resize(65536, 0);
    const std::string text = "#!/bin/sh\nexec unpack \"$0\"\n";
    struct Case {
        const char* what;
        Bytes prefix;
    } cases[] = {{"16 bytes", Bytes(16, 'x')},
                 {"a program of 64 KiB", program},
                 {"text", Bytes(text.begin(), text.end())},
                 {"one byte short of a marker", {'P', 'K', '0'}}};
    for (const auto& c : cases) {
        for (bool adjusted : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (adjusted ? ", offsets adjusted" : ", offsets as written"));
            Bytes prefixed = c.prefix;
            prefixed.insert(prefixed.end(), z.begin(), z.end());
            if (adjusted) {
                const size_t shift = c.prefix.size();
                const size_t end = prefixed.size() - 22;
                const size_t dir = get32(prefixed, end + 16) + shift;
                put32(prefixed, end + 16, static_cast<uint32_t>(dir));
                for (size_t at = dir; at < end; at += 46 + (prefixed[at + 28] | prefixed[at + 29] << 8))
                    put32(prefixed, at + 42, static_cast<uint32_t>(get32(prefixed, at + 42) + shift));
            }
            int failures = -1;
            EXPECT_EQ(zftest::extractAll(prefixed, &failures), items);
            EXPECT_EQ(failures, 0);
            ArcFindHandle* h = nullptr;
            ASSERT_EQ(FindFirstARC(prefixed.data(), static_cast<int32_t>(prefixed.size()), &h), 0u);
            FindCloseARC(h);
        }
    }
}

// The end record is found from the end, and a comment cannot stand in for it: neither an end
// record in the comment (leading nowhere, to a directory of its own in the comment, or to the
// archive's directory with offsets of its own) nor signatures of other records there hide the
// archive's own directory.
TEST(ZipReader, TheCommentCannotHideTheEndRecord) {
    const std::vector<std::pair<std::string, Bytes>> items = {{"a", {'1'}}, {"b", zftest::noisy(500, 8)}};
    // Behind a few bytes, so that the entries are found only where the chosen directory places them.
    Bytes z(16, 'x');
    const Bytes archive = zftest::buildZip(items, 9);
    z.insert(z.end(), archive.begin(), archive.end());
    // A one-entry archive of its own, placed inside the comment, describing a harmless item.
    const Bytes decoy = zftest::buildZip({{"harmless", {'h'}}});
    auto fakeEnd = [](uint32_t entries, uint32_t size, uint32_t offset, uint32_t comment) {
        Bytes e(22, 0);
        put32(e, 0, 0x06054B50u);
        put16(e, 8, entries);
        put16(e, 10, entries);
        put32(e, 12, size);
        put32(e, 16, offset);
        put16(e, 20, comment);
        return e;
    };
    struct Case {
        const char* what;
        Bytes comment;
    } cases[] = {
        {"an end record leading nowhere", fakeEnd(3, 1000, 0x7FFFFFF0u, 0)},
        {"an end record and more text", [&] {
             Bytes c = fakeEnd(1, 46, 0, 5);
             c.insert(c.end(), 5, 't');
             return c;
         }()},
        {"a whole archive", decoy},
        {"signatures of other records", {'P', 'K', 1, 2, 'P', 'K', 3, 4, 'x'}},
        // Each agrees with the archive's own directory, counted back from where it stands, but
        // records an offset that would misplace every entry.
        {"end records taking the directory as theirs", [&] {
             const size_t end = z.size() - 22;
             const uint32_t directorySize = get32(z, end + 12);
             Bytes c;
             for (uint32_t k = 0; k < 1000; ++k) {
                 const uint32_t back = directorySize + 22 + static_cast<uint32_t>(c.size());
                 const Bytes e = fakeEnd(2, back, 7, static_cast<uint32_t>((999 - k) * 22));
                 c.insert(c.end(), e.begin(), e.end());
             }
             return c;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes commented = z;
        put16(commented, commented.size() - 2, static_cast<uint32_t>(c.comment.size()));
        commented.insert(commented.end(), c.comment.begin(), c.comment.end());
        EXPECT_EQ(zftest::extractAll(commented), items);
    }
}

// The fuzz seeds beside the reader's fuzz target, each with the member list written beside it
// (made by Python's zipfile where it reads the seed): a change in what the reader lists shows in
// every test run, not only under the fuzzer.
TEST(ZipReader, FuzzSeedsListTheMembersWrittenBesideThem) {
    const std::string dir = ZETFCMP_FUZZ_DIR "/fuzz_zip";
    const auto seeds = zftest::listedSeeds(dir, ".zip");
    ASSERT_FALSE(seeds.empty());
    for (const auto& [seed, list] : seeds) {
        SCOPED_TRACE(seed);
        std::ifstream in(list);
        std::vector<std::pair<std::string, size_t>> expected;
        std::string name;
        for (size_t size = 0; in >> name >> size;) expected.emplace_back(name, size);
        std::vector<std::pair<std::string, size_t>> listed;
        for (const auto& [member, data] : zftest::extractAll(zftest::readFile(dir + "/seeds/" + seed)))
            listed.emplace_back(member, data.size());
        EXPECT_EQ(listed, expected);
    }
}

TEST(ZipReader, DescriptorItemsTakeSizesFromTheDirectory) {
    Bytes z = zftest::buildZip({{"a", zftest::noisy(3000, 4)}, {"b", {'x'}}}, 9, true);
    // The writer rewrote the local headers; blank them as a streaming writer leaves them.
    put32(z, 14, 0);
    put32(z, 18, 0);
    put32(z, 22, 0);
    auto got = zftest::extractAll(z);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second, zftest::noisy(3000, 4));
    EXPECT_EQ(got[1].second, Bytes{'x'});
}

TEST(ZipReader, LongNamesHugeSizesAndUnknownMethods) {
    std::string longName(5000, 'n');
    Bytes z = zftest::buildZip({{longName, {'1'}}, {"big", {'2'}}, {"m12", {'3'}}});
    size_t dir = dirOffset(z);
    // Second item: a 3 GiB uncompressed size in its local header and central record.
    size_t local2 = 30 + 5000 + 1;
    put32(z, local2 + 22, 0xC0000000u);
    size_t cen2 = dir + 46 + 5000;
    put32(z, cen2 + 24, 0xC0000000u);
    size_t local3 = local2 + 30 + 3 + 1;
    put16(z, local3 + 8, 12);
    size_t cen3 = cen2 + 46 + 3;
    put16(z, cen3 + 10, 12);

    VFILE* f = VOpen(z.data(), static_cast<int32_t>(z.size()), "rb");
    ZipHandle* h = ZIP_open(f);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(ZIP_name(h)), std::string(4095, 'n'));
    ASSERT_EQ(ZIP_next(h), 0);
    EXPECT_EQ(ZIP_size(h), -1);
    ASSERT_EQ(ZIP_next(h), 0);
    EXPECT_STREQ(ZIP_name(h), "m12");
    EXPECT_EQ(ZIP_size(h), 1);
    VFILE* out = VOpen(nullptr, 0, "wb");
    EXPECT_EQ(ZIP_decompress(h, out), 1);
    EXPECT_EQ(ZIP_next(h), 1);
    VClose(out);
    ZIP_close(h);
    VClose(f);
}

TEST(ZipReader, BrokenLocalHeaderFallsBackToTheDirectory) {
    Bytes z = zftest::buildZip({{"a", {'1'}}, {"b", {'2'}}, {"c", {'3'}}});
    z[30 + 1 + 1] = 'X';  // the second local header's signature
    auto got = zftest::extractAll(z);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].first, "c");
    EXPECT_EQ(got[1].second, Bytes{'3'});
}

// Many directory entries naming one local header: the member is handed out once, however many
// entries repeat it, and so is every header a later entry points back to.
TEST(ZipReader, EntriesSharingALocalHeaderGiveOneItem) {
    Bytes z = zftest::buildZip({{"a", zftest::noisy(4096, 5)}, {"b", {'2'}}}, 9);
    const size_t dir = dirOffset(z);
    const size_t end = z.size() - 22;
    const Bytes central(z.begin() + static_cast<long>(dir), z.begin() + static_cast<long>(end));
    const Bytes first(central.begin(), central.begin() + 46 + 1);  // entry "a", one-byte name
    Bytes bomb(z.begin(), z.begin() + static_cast<long>(dir));
    Bytes directory = central;
    for (int i = 0; i < 2000; ++i) directory.insert(directory.end(), first.begin(), first.end());
    bomb.insert(bomb.end(), directory.begin(), directory.end());
    Bytes eocd(z.begin() + static_cast<long>(end), z.end());
    put16(eocd, 8, 2002);
    put16(eocd, 10, 2002);
    put32(eocd, 12, static_cast<uint32_t>(directory.size()));
    bomb.insert(bomb.end(), eocd.begin(), eocd.end());

    int failures = -1;
    auto got = zftest::extractAll(bomb, &failures);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "a");
    EXPECT_EQ(got[0].second, zftest::noisy(4096, 5));
    EXPECT_EQ(got[1].first, "b");
    EXPECT_EQ(failures, 0);
}

// The directory may list its entries in any order: each member is completed from its own entry
// (with data descriptors the sizes come only from there), whichever entry came before it.
TEST(ZipReader, EachMemberFindsItsOwnEntryWhateverTheDirectorysOrder) {
    const std::vector<std::pair<std::string, Bytes>> items = {{"a", zftest::noisy(3000, 1)}, {"b", zftest::noisy(17, 2)},
                                                              {"c", zftest::noisy(9000, 3)}, {"d", {'4'}},
                                                              {"e", zftest::noisy(600, 5)}};
    struct Case {
        const char* name;
        std::vector<size_t> order;  // the directory's records, by the item they describe
    } cases[] = {{"as written", {0, 1, 2, 3, 4}},
                 {"reversed", {4, 3, 2, 1, 0}},
                 {"rotated", {2, 3, 4, 0, 1}},
                 {"interleaved", {1, 3, 0, 4, 2}}};
    for (bool descriptors : {false, true}) {
        const Bytes z = zftest::buildZip(items, 9, descriptors);
        const size_t dir = dirOffset(z);
        const size_t end = z.size() - 22;
        std::vector<Bytes> records;
        for (size_t at = dir; at < end;) {
            const size_t length = 46 + (z[at + 28] | z[at + 29] << 8) + (z[at + 30] | z[at + 31] << 8) +
                                  (z[at + 32] | z[at + 33] << 8);
            records.emplace_back(z.begin() + static_cast<long>(at), z.begin() + static_cast<long>(at + length));
            at += length;
        }
        ASSERT_EQ(records.size(), items.size());
        for (const auto& c : cases) {
            Bytes shuffled(z.begin(), z.begin() + static_cast<long>(dir));
            for (size_t i : c.order) shuffled.insert(shuffled.end(), records[i].begin(), records[i].end());
            shuffled.insert(shuffled.end(), z.begin() + static_cast<long>(end), z.end());
            int failures = -1;
            EXPECT_EQ(zftest::extractAll(shuffled, &failures), items) << c.name << " descriptors " << descriptors;
            EXPECT_EQ(failures, 0) << c.name;
        }
    }
}

// An item whose data gives more bytes than its recorded size is not extracted: a prefix of it
// cut at the recorded size is not the item.
TEST(ZipReader, AnItemLargerThanRecordedIsRefused) {
    struct Case {
        const char* what;
        int level;
    } cases[] = {{"stored", 0}, {"deflated", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes data = zftest::noisy(3000, 7);
        Bytes z = zftest::buildZip({{"a", data}}, c.level);
        const size_t dir = dirOffset(z);
        put32(z, 22, 1000);
        put32(z, dir + 24, 1000);
        VFILE* f = VOpen(z.data(), static_cast<int32_t>(z.size()), "rb");
        ZipHandle* h = ZIP_open(f);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(ZIP_size(h), 1000);
        Bytes out(1000);
        EXPECT_EQ(ZIP_decompress2(h, out.data(), 1000), -1);
        ArcFindHandle* items = nullptr;
        ASSERT_EQ(FindFirstARC(z.data(), static_cast<int32_t>(z.size()), &items), 0u);
        EXPECT_NE(ExtractARC(items, out.data(), 1000), 0u);
        FindCloseARC(items);
        ZIP_close(h);
        VClose(f);
    }
}

TEST(ZipReader, RefusesWhatIsNoArchive) {
    Bytes dirOnly = zftest::buildZip({{"d/", {}}});
    Bytes shortOne(33, 0);
    put32(shortOne, 0, 0x04034B50u);
    for (Bytes* b : {&dirOnly, &shortOne}) {
        VFILE* f = VOpen(b->data(), static_cast<int32_t>(b->size()), "rb");
        EXPECT_EQ(ZIP_open(f), nullptr);
        VClose(f);
    }
    EXPECT_EQ(ZIP_detect("PK", 2), -1);
    EXPECT_EQ(ZIP_detect("PK\x03\x04", 4), 0);
    EXPECT_EQ(ZIP_detect("PK\x05\x06", 4), 1);
}

TEST(ZipReader, ExtractionIntoBuffers) {
    Bytes z = zftest::buildZip({{"a", zftest::noisy(1000, 9)}}, 9);
    Bytes out(1000);
    EXPECT_EQ(DecompressZIP(z.data(), static_cast<int32_t>(z.size()), nullptr, 0), 1000);
    EXPECT_EQ(DecompressZIP(z.data(), static_cast<int32_t>(z.size()), out.data(), 999), -1);
    EXPECT_EQ(DecompressZIP(z.data(), static_cast<int32_t>(z.size()), out.data(), 1000), 1000);
    EXPECT_EQ(out, zftest::noisy(1000, 9));
    EXPECT_EQ(DecompressZIP(z.data(), -1, out.data(), 1000), -2);
    EXPECT_EQ(DecompressZIP(z.data(), 0, out.data(), 1000), 0);
}

}  // namespace
