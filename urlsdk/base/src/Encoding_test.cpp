/*
 * Checks the digest, Base64 and gzip functions against known answers, round trips and damaged
 * input. The Encoding tests call the library directly and read results back through contentOf; the
 * EncodingProbe test sends the same kinds of input through a separate program. The bare numbers
 * are zlib codes: -3 is Z_DATA_ERROR and -5 is Z_BUF_ERROR.
 */
#include "drx/BigBuffer.h"
#include "drx/Encoding.h"

#include "ProbeSupport.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string gzip(const std::string& input)
{
    // The extra 1024 bytes leave room for the gzip header and trailer when the input is tiny or
    // barely shrinks. The resize below then cuts the text to the real length.
    std::string out(input.size() + 1024, '\0');
    unsigned long length = out.size();
    EXPECT_EQ(drx::compress_buff(reinterpret_cast<unsigned char*>(out.data()), &length,
                                 reinterpret_cast<const unsigned char*>(input.data()), input.size()),
              0);
    out.resize(length);
    return out;
}

} // namespace

using drx::test::contentOf;

TEST(Encoding, Md5AndBase64)
{
    std::string key;
    drx::MD5Hash64("abc", 3, key);
    EXPECT_EQ(key, "kAFQmDzST7DWlj99KOF/cg==");
    unsigned char digest[16];
    drx::MD5Hash("", 0, digest);
    // The MD5 of empty input is a known value; its first and last byte are enough to show that the
    // whole digest was filled.
    EXPECT_EQ(digest[0], 0xd4);
    EXPECT_EQ(digest[15], 0x7e);

    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"\xff\xfe\xfd\x01", "//79AQ=="}};
    for (const Case& c : cases) {
        // The '#' filler reveals an encoder that writes too much, even a terminating zero.
        std::string out(12, '#');
        drx::g_b64.EncodeBase64(c.in, static_cast<unsigned>(std::strlen(c.in)), out.data());
        std::string expected = c.out;
        EXPECT_EQ(out.substr(0, expected.size()), expected);
        EXPECT_EQ(out.substr(expected.size()), std::string(12 - expected.size(), '#')) << "wrote past the text";
    }
}

TEST(Encoding, CompressRoundTripAndErrors)
{
    std::string text = "hello hello hello";
    std::string packed = gzip(text);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);

    // Eight bytes cannot even hold the ten-byte gzip header, so packing must fail, and length must
    // keep its old value.
    unsigned char small[8];
    unsigned long length = sizeof small;
    EXPECT_EQ(drx::compress_buff(small, &length, reinterpret_cast<const unsigned char*>(text.data()), text.size()),
              -5);
    EXPECT_EQ(length, sizeof small);

    drx::DRXBigBuffer out(1 << 20, "/tmp", "t", "dat");
    EXPECT_EQ(drx::uncompress_buff(out, reinterpret_cast<const unsigned char*>(packed.data()), packed.size()), 0);
    EXPECT_EQ(contentOf(out), text);
    drx::DRXBigBuffer untouched(1 << 20, "/tmp", "t", "dat");
    EXPECT_EQ(drx::uncompress_buff(untouched, nullptr, 0), -3);
    EXPECT_EQ(drx::DRXZipUtils::uncompress_buffer(untouched, "x", 1), -3);
    unsigned char zlibStream[] = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};
    // The unpacker asks zlib for the gzip wrapper only, so a stream in the zlib wrapper is
    // refused.
    EXPECT_EQ(drx::uncompress_buff(untouched, zlibStream, sizeof zlibStream), -3);
    // This check has to come before the cut stream below, which may leave unpacked bytes in the
    // buffer although it fails.
    EXPECT_EQ(contentOf(untouched), "");
    // A stream cut short is a data error, not a success.
    EXPECT_EQ(drx::uncompress_buff(untouched, reinterpret_cast<const unsigned char*>(packed.data()), packed.size() - 4),
              -3);
}

TEST(Encoding, LargeStreamsArriveWhole)
{
    // A fixed seed makes the content the same on each run. Sixteen equally likely letters carry
    // four bits each, so packing can only about halve the 300000 bytes, and both input and output
    // take many 4096-byte rounds.
    std::mt19937 random(7);
    std::string content(300000, '\0');
    for (char& c : content)
        c = static_cast<char>('a' + random() % 16);
    std::string packed = gzip(content);
    ASSERT_GT(packed.size(), 4096u);
    hx::test::TempDir dir;
    drx::DRXBigBuffer out(2048, dir.path(), "vxeng", "dat");
    EXPECT_EQ(drx::uncompress_buff(out, reinterpret_cast<const unsigned char*>(packed.data()), packed.size()), 0);
    EXPECT_EQ(contentOf(out), content);
}

TEST(EncodingProbe, Md5GzipGunzip)
{
    using drx::test::runProbe;
    EXPECT_EQ(runProbe(DRXPROBE_PATH, {"md5key", "abc"}, {}).out, "kAFQmDzST7DWlj99KOF/cg==\n");
    auto packed = runProbe(DRXPROBE_PATH, {"gzip"}, {}, "hello");
    ASSERT_EQ(packed.status, 0) << packed.err;
    ASSERT_GE(packed.out.size(), 2u);
    EXPECT_EQ(packed.out.substr(0, 2), "\x1f\x8b");
    auto unpacked = runProbe(DRXPROBE_PATH, {"gunzip"}, {}, packed.out);
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, "hello");
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end.
    std::string zlibStream("\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15", 13);
    for (const std::string& bad : {zlibStream, std::string("x")}) {
        auto failed = runProbe(DRXPROBE_PATH, {"gunzip"}, {}, bad);
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.err.find("-3"), std::string::npos) << failed.err;
    }
}
