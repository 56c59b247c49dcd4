#include <gtest/gtest.h>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

TEST(BufferCompression, GzipSizesAndRoundTrip) {
    Bytes in = zftest::noisy(100000, 11);
    EXPECT_EQ(CompressGZIP(in.data(), 100000, nullptr, 0), 100038);
    EXPECT_EQ(CompressGZIP(in.data(), -1, nullptr, 0), -2);
    EXPECT_EQ(CompressGZIP(in.data(), 0, nullptr, 0), 0);
    Bytes out(100038);
    int32_t n = CompressGZIP(in.data(), 100000, out.data(), 100038);
    ASSERT_GT(n, 18);
    Bytes tight(static_cast<size_t>(n - 1));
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

    Bytes extra = out;
    extra[3] = 4;  // FEXTRA
    EXPECT_EQ(DecompressGZIP(extra.data(), n, back.data(), 1000), -1);

    Bytes badCrc = out;
    badCrc[static_cast<size_t>(n) - 8] ^= 1;
    EXPECT_EQ(DecompressGZIP(badCrc.data(), n, back.data(), 1000), -1);

    Bytes noCrc = out;
    for (int i = 0; i < 4; ++i) noCrc[static_cast<size_t>(n) - 8 + i] = 0;
    EXPECT_EQ(DecompressGZIP(noCrc.data(), n, back.data(), 1000), 1000) << "a stored CRC of 0 is not checked";
}

TEST(BufferCompression, GzipWriterFraming) {
    VFILE* out = VOpen(nullptr, 0, "wb");
    LZWriter* w = lzopengzip(out, 9, "abcde");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(lzclose(w), 0);
    Bytes got(out->data, out->data + VFilelength(out));
    Bytes head = {0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0, 0x03, 'a', 'b', 'c', 'd', 'e', 0};
    ASSERT_GE(got.size(), head.size() + 8 + 2);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 16), head);
    EXPECT_EQ(Bytes(got.end() - 8, got.end()), Bytes(8, 0));
    EXPECT_EQ(Bytes(got.begin() + 16, got.end() - 8), (Bytes{0x03, 0x00})) << "the empty final block";
    VClose(out);

    EXPECT_EQ(lzopen(nullptr, 9, nullptr), nullptr);
    VFILE* raw = VOpen(nullptr, 0, "wb");
    EXPECT_EQ(lzopen(raw, 10, nullptr), nullptr);
    LZWriter* r = lzopen(raw, 6, nullptr);
    EXPECT_EQ(lzwrite(r, "123456789", 9), 9);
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
    ASSERT_EQ(ArchiveGetBuffer(a, second.data(), size), 0u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ArchiveGetBuffer(a, first.data(), size - 1), 0x80000001u);
    EXPECT_EQ(ArchiveGetBuffer(a, first.data(), -1), 0xC0000002u);
    ASSERT_EQ(ArchiveClose(a), 0u);
    auto items = zftest::extractAll(second);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, "info.xml");
    EXPECT_EQ(items[1].second, sample);

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(ArchiveCreate(&none, 2), 0x80000006u);
    EXPECT_EQ(none, nullptr);
}

TEST(ArchiveBuilder, PrefixCopyOutlivesTheCallersText) {
    void* a = nullptr;
    ArchiveCreate(&a, 1);
    char prefix[] = "dir/";
    ArchiveOptions(a, 2, prefix);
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
