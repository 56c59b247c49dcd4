/*
 * Exercises gzip compression and decompression on memory buffers, the gzip stream writer and the
 * archive builder. The buffer tests mostly ask for a size with a null output, allocate, call again
 * with real storage, then compare contents and probe buffers that are too small. gzipMember
 * rebuilds the library's own output with optional header fields, and joined strings such members
 * together for the multi-member and trailing-data cases. Content handed out by GZIP_inflate is
 * released with Pfree, and writers, files and archives are closed by the test that opened them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestSupport.h"
#include "zetalloc.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

TEST(BufferCompression, GzipSizesAndRoundTrip) {
    Bytes in = zftest::noisy(100000, 11);
    // A null output asks how much to allocate; the real call then reports the length used, which
    // is why out is resized below. A negative input length gives -2 and an empty input gives 0.
    EXPECT_EQ(CompressGZIP(in.data(), 100000, nullptr, 0), 100038);
    EXPECT_EQ(CompressGZIP(in.data(), -1, nullptr, 0), -2);
    EXPECT_EQ(CompressGZIP(in.data(), 0, nullptr, 0), 0);
    Bytes out(100038);
    int32_t n = CompressGZIP(in.data(), 100000, out.data(), 100038);
    // A 10-byte header and an 8-byte trailer already make 18 bytes, so real output must be longer.
    // Stopping here otherwise also keeps n - 1 from going negative as a vector size.
    ASSERT_GT(n, 18);
    Bytes tight(static_cast<size_t>(n - 1));
    // One byte less than the result needs is refused with -1 rather than filled with a truncated
    // member.
    EXPECT_EQ(CompressGZIP(in.data(), 100000, tight.data(), n - 1), -1);
    out.resize(static_cast<size_t>(n));
    EXPECT_EQ(DecompressGZIP(out.data(), n, nullptr, 0), 100000);
    Bytes back(100000);
    EXPECT_EQ(DecompressGZIP(out.data(), n, back.data(), 100000), 100000);
    EXPECT_EQ(back, in);
    EXPECT_EQ(DecompressGZIP(out.data(), n, back.data(), 99999), -1);
}

TEST(BufferCompression, GzipHeaderFlagsAndCrc) {
    Bytes in = zftest::noisy(1000, 12);
    Bytes out(2000);
    int32_t n = CompressGZIP(in.data(), 1000, out.data(), 2000);
    out.resize(static_cast<size_t>(n));
    Bytes back(1000);

    Bytes reserved = out;
    reserved[3] = 0x20;  // a flag bit the format reserves: a header this reader cannot know
    EXPECT_EQ(DecompressGZIP(reserved.data(), n, back.data(), 1000), -1);

    Bytes badCrc = out;
    // The last 8 bytes are the CRC-32 and then the content length, both little-endian, so n - 8 is
    // the lowest CRC byte.
    badCrc[static_cast<size_t>(n) - 8] ^= 1;
    EXPECT_EQ(DecompressGZIP(badCrc.data(), n, back.data(), 1000), -1);

    Bytes noCrc = out;
    // Only the CRC is cleared; the length in the last four bytes stays correct, so the zero CRC is
    // the one thing under test.
    for (int i = 0; i < 4; ++i) noCrc[static_cast<size_t>(n) - 8 + i] = 0;
    EXPECT_EQ(DecompressGZIP(noCrc.data(), n, back.data(), 1000), 1000) << "a stored CRC of 0 is not checked";
}

// A member of the given content with the header fields the flags ask for (FHCRC over the header
// as written, or a wrong one), as RFC 1952 lays them out.
Bytes gzipMember(const Bytes& content, uint8_t flags, bool badHeaderCrc = false) {
    Bytes deflated(static_cast<size_t>(CompressGZIP(content.data(), static_cast<int32_t>(content.size()), nullptr, 0)));
    const int32_t n = CompressGZIP(content.data(), static_cast<int32_t>(content.size()), deflated.data(),
                                   static_cast<int32_t>(deflated.size()));
    deflated.resize(static_cast<size_t>(n));
    // Keeps the 10 fixed header bytes. Optional fields must follow in the format's order: extra,
    // name, comment, header CRC.
    Bytes m(deflated.begin(), deflated.begin() + 10);
    m[3] = flags;
    // The extra length of 6 covers one subfield: two id bytes, a two-byte length of 2, and two
    // data bytes.
    if (flags & 4) m.insert(m.end(), {6, 0, 'A', 'B', 2, 0, 'x', 'y'});
    if (flags & 8) m.insert(m.end(), {'n', 'a', 'm', 'e', 0});
    if (flags & 16) m.insert(m.end(), {'a', ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't', 0});
    if (flags & 2) {
        // The header CRC is the low 16 bits of a CRC-32 over all header bytes before it, so this
        // step has to come after the other fields and after the flag byte is set. Flipping bit 0
        // guarantees a mismatch.
        const uint32_t crc = cmp_crc32(0, m.data(), static_cast<uint32_t>(m.size())) ^ (badHeaderCrc ? 1u : 0u);
        m.insert(m.end(), {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)});
    }
    // Skipping 10 bytes relies on CompressGZIP writing a header without optional fields; otherwise
    // they would land in the deflate data.
    m.insert(m.end(), deflated.begin() + 10, deflated.end());
    return m;
}

Bytes joined(std::initializer_list<Bytes> pieces) {
    Bytes all;
    for (const Bytes& p : pieces) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The content of every member, read to the end of its deflate stream and checked against its
// own trailer, however the header is laid out and whatever follows.
TEST(BufferCompression, GzipMembersAsTheFormatAllowsThem) {
    const Bytes a = zftest::noisy(3000, 21), b = zftest::noisy(700, 22);
    const Bytes ab = joined({a, b});
    const Bytes whole = gzipMember(a, 0);
    // Drops three of the four length bytes: the deflate data and the CRC are whole, and just the
    // trailer is incomplete.
    const Bytes cut(whole.begin(), whole.end() - 3);
    struct Case {
        const char* what;
        Bytes input;
        Bytes content;  // empty: not readable
        int32_t trailing;
    } cases[] = {
        {"FEXTRA", gzipMember(a, 4), a, 0},
        {"FNAME and FCOMMENT", gzipMember(a, 8 | 16), a, 0},
        {"FHCRC", gzipMember(a, 2), a, 0},
        {"every field", gzipMember(a, 2 | 4 | 8 | 16), a, 0},
        {"a wrong header CRC", gzipMember(a, 2, true), {}, 0},
        {"two members", joined({gzipMember(a, 0), gzipMember(b, 8)}), ab, 0},
        {"zeros after the member", joined({gzipMember(a, 0), Bytes(1024, 0)}), a, 0},
        {"other bytes after the member", joined({gzipMember(a, 0), Bytes(100, 'j')}), a, 1},
        {"a member cut short", cut, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t size = static_cast<int32_t>(c.input.size());
        void* content = nullptr;
        // Starting from -1, which no successful call should report, exposes an output that was
        // left unwritten.
        int32_t length = -1, trailing = -1;
        const int r = GZIP_inflate(c.input.data(), size, 1 << 20, &content, &length, &trailing);
        // An unreadable input must give 1 and leave no content to free, so the release further
        // down is skipped.
        if (c.content.empty()) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(content, nullptr);
            EXPECT_EQ(DecompressGZIP(c.input.data(), size, nullptr, 0), -1);
            continue;
        }
        ASSERT_EQ(r, 0);
        const auto* bytes = static_cast<const uint8_t*>(content);
        EXPECT_EQ(Bytes(bytes, bytes + length), c.content);
        EXPECT_EQ(trailing, c.trailing);
        Pfree(content);
        // The size query decodes all members, so two members of 3000 and 700 bytes give 3700.
        // Foreign bytes after a member do not make it fail.
        EXPECT_EQ(DecompressGZIP(c.input.data(), size, nullptr, 0), static_cast<int32_t>(c.content.size()));
        Bytes back(c.content.size());
        EXPECT_EQ(DecompressGZIP(c.input.data(), size, back.data(), static_cast<int32_t>(back.size())),
                  static_cast<int32_t>(back.size()));
        EXPECT_EQ(back, c.content);
    }
}

// The trailer's length bounds nothing: content beyond the caller's limit is refused as such,
// however little the trailer claims.
TEST(BufferCompression, GzipContentBeyondTheLimitIsTooLarge) {
    Bytes m = gzipMember(Bytes(100000, 'z'), 0);
    for (int i = 1; i <= 4; ++i) m[m.size() - static_cast<size_t>(i)] = 0;  // ISIZE 0
    void* content = nullptr;
    int32_t length = 0, trailing = 0;
    // Result 2 marks content over the limit, apart from 1 for unreadable input; DecompressGZIP
    // reports -1 in both cases.
    EXPECT_EQ(GZIP_inflate(m.data(), static_cast<int32_t>(m.size()), 4096, &content, &length, &trailing), 2);
    EXPECT_EQ(content, nullptr);
    Bytes small(4096);
    EXPECT_EQ(DecompressGZIP(m.data(), static_cast<int32_t>(m.size()), small.data(), 4096), -1);
}

// The GZIP fuzz seeds with the content length and trailing-data flag written beside each.
TEST(BufferCompression, FuzzSeedsGiveTheContentWrittenBesideThem) {
    const std::string dir = ZETFCMP_FUZZ_DIR "/fuzz_inflate";
    const auto seeds = zftest::listedSeeds(dir, ".gz");
    // Without this, an empty seed list would let the loop below pass without testing anything.
    ASSERT_FALSE(seeds.empty());
    for (const auto& [seed, list] : seeds) {
        SCOPED_TRACE(seed);
        std::ifstream in(list);
        int32_t expectedLength = -1, expectedTrailing = -1;
        in >> expectedLength >> expectedTrailing;
        const Bytes input = zftest::readFile(dir + "/seeds/" + seed);
        void* content = nullptr;
        int32_t length = -1, trailing = -1;
        ASSERT_EQ(GZIP_inflate(input.data(), static_cast<int32_t>(input.size()), 1 << 20, &content, &length, &trailing), 0);
        Pfree(content);
        EXPECT_EQ(length, expectedLength);
        EXPECT_EQ(trailing, expectedTrailing);
    }
}

TEST(BufferCompression, GzipWriterFraming) {
    VFILE* out = VOpen(nullptr, 0, "wb");
    LZWriter* w = lzopengzip(out, 9, "abcde");
    ASSERT_NE(w, nullptr);
    // Closing the writer finishes the deflate stream and the trailer, so the bytes are taken only
    // afterwards. The VFILE stays open and is closed separately.
    ASSERT_EQ(lzclose(w), 0);
    Bytes got(out->data, out->data + VFilelength(out));
    // Magic 1F 8B, method 8, flag 8 for a name, four zero time bytes, no extra flags and system 3,
    // then the zero-terminated name: 10 + 6 = 16 bytes.
    Bytes head = {0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0, 0x03, 'a', 'b', 'c', 'd', 'e', 0};
    ASSERT_GE(got.size(), head.size() + 8 + 2);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 16), head);
    // With no input written, both the CRC-32 and the length are 0.
    EXPECT_EQ(Bytes(got.end() - 8, got.end()), Bytes(8, 0));
    // One final bit, two bits for the fixed code and a 7-bit end-of-block code make 10 bits,
    // padded to two bytes.
    EXPECT_EQ(Bytes(got.begin() + 16, got.end() - 8), (Bytes{0x03, 0x00})) << "the empty final block";
    VClose(out);

    EXPECT_EQ(lzopen(nullptr, 9, nullptr), nullptr);
    VFILE* raw = VOpen(nullptr, 0, "wb");
    // Level 10 lies past the highest accepted level 9. The refusal leaves the file usable for the
    // next open.
    EXPECT_EQ(lzopen(raw, 10, nullptr), nullptr);
    LZWriter* r = lzopen(raw, 6, nullptr);
    EXPECT_EQ(lzwrite(r, "123456789", 9), 9);
    // The CRC covers the plain bytes passed in, not the compressed ones; this is the standard
    // CRC-32 check value for these nine digits.
    EXPECT_EQ(lzgetcrc(r), 0xCBF43926u);
    EXPECT_EQ(lzclose(r), 0);
    VClose(raw);
}

TEST(ArchiveBuilder, SamplePacket) {
    void* a = nullptr;
    ASSERT_EQ(ArchiveCreate(&a, 1), 0u);
    ASSERT_EQ(ArchiveOptions(a, 1, 9), 0u);
    const char xml[] = "<report/>";
    Bytes sample = zftest::noisy(40000, 13);
    ASSERT_EQ(ArchiveAddFile(a, "info.xml", xml, sizeof xml - 1), 0u);
    ASSERT_EQ(ArchiveAddFile(a, "0123456789abcdef0123456789abcdef.smp", sample.data(), 40000), 0u);
    int32_t size = 0;
    ASSERT_EQ(ArchiveGetBufferSize(a, &size), 0u);
    Bytes first(static_cast<size_t>(size)), second(static_cast<size_t>(size));
    ASSERT_EQ(ArchiveGetBuffer(a, first.data(), size), 0u);
    // Fetching the archive a second time must give identical bytes, so reading it out neither
    // consumes nor alters it.
    ASSERT_EQ(ArchiveGetBuffer(a, second.data(), size), 0u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ArchiveGetBuffer(a, first.data(), size - 1), 0x80000001u);
    EXPECT_EQ(ArchiveGetBuffer(a, first.data(), -1), 0xC0000002u);
    ASSERT_EQ(ArchiveClose(a), 0u);
    auto items = zftest::extractAll(second);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, "info.xml");
    EXPECT_EQ(items[1].second, sample);

    // A non-null start value proves that a refused creation clears the handle instead of leaving
    // it alone.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(ArchiveCreate(&none, 2), 0x80000006u);
    EXPECT_EQ(none, nullptr);
}

TEST(ArchiveBuilder, PrefixCopyOutlivesTheCallersText) {
    void* a = nullptr;
    ArchiveCreate(&a, 1);
    char prefix[] = "dir/";
    ArchiveOptions(a, 2, prefix);
    // Changed after the option is set but before a file is added: a builder that kept the pointer
    // would name the entry Xir/a.txt.
    prefix[0] = 'X';
    ArchiveAddFile(a, "a.txt", "x", 1);
    int32_t size = 0;
    ArchiveGetBufferSize(a, &size);
    Bytes out(static_cast<size_t>(size));
    ArchiveGetBuffer(a, out.data(), size);
    ArchiveClose(a);
    EXPECT_EQ(zftest::extractAll(out).at(0).first, "dir/a.txt");
}

}  // namespace
