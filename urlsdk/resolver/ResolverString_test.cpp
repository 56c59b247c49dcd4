/*
 * Checks the resolver protocol's items, and the memory and file streams that carry them, against
 * literal bytes and by round trips. Small helpers build raw data, put it into a stream and drain
 * it again, so a mistake shared by a writer and its reader still shows. Reading consumes a stream,
 * which is why several tests end by checking what is left in it. The expected string bytes hold
 * only while rotation is switched on.
 */
#include "ResolverString.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace RAVOSDK;

namespace {

// Appends value by value, so zero bytes inside the data survive; a string built from a plain
// literal would stop at the first one.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Asks for exactly the length the stream reports, so it empties the stream and cannot run short.
std::string drain(CProtocolStream& stream)
{
    std::string out(stream.GetLength(), '\0');
    stream.Read(out.data(), out.size());
    return out;
}

void put(CProtocolStream& stream, const std::string& data)
{
    stream.Write(data.data(), data.size());
}

// Catches reqio_exception alone; another exception type escapes and fails the test. If nothing is
// thrown, the failure is recorded and a code of 0 comes back, which no caller expects.
template <class F>
reqio_exception thrown(F&& f)
{
    try {
        f();
    } catch (const reqio_exception& e) {
        return e;
    }
    ADD_FAILURE() << "no reqio_exception";
    return reqio_exception(0, "", 0, "", 0);
}

} // namespace

// Strings rotate left by one bit: 'a' is 0x61 and travels as 0xC2, while 0x80 wraps round to 0x01.
// In the encoded string a type byte follows the length; type 0 rotates the text and has no extra
// field, type 1 adds the 16-bit extra and sends the text as it is.
TEST(ResolverString, EncodingsOnTheWire)
{
    struct Case {
        const char* what;
        std::function<void(CProtocolStream&)> write;
        std::string expected;
    } cases[] = {
        {"16-bit abc", [](auto& s) { CResolverString<unsigned short>("abc").WriteToStream(s); },
         bytes({0x00, 0x03, 0xC2, 0xC4, 0xC6})},
        {"32-bit abc", [](auto& s) { CResolverString<unsigned int>("abc").WriteToStream(s); },
         bytes({0x00, 0x00, 0x00, 0x03, 0xC2, 0xC4, 0xC6})},
        {"16-bit empty", [](auto& s) { CResolverString<unsigned short>("").WriteToStream(s); }, bytes({0, 0})},
        {"encoded type 0", [](auto& s) { CResolverEncodedString("abc", 0, 0).WriteToStream(s); },
         bytes({0x00, 0x03, 0x00, 0xC2, 0xC4, 0xC6})},
        {"encoded type 1", [](auto& s) { CResolverEncodedString("abc", 1, 0x0102).WriteToStream(s); },
         bytes({0x00, 0x03, 0x01, 0x01, 0x02, 0x61, 0x62, 0x63})},
        {"uint32", [](auto& s) { WriteUInt32(s, 0x01020304); }, bytes({1, 2, 3, 4})},
        {"block", [](auto& s) { WriteBlock(s, "\x80z"); }, bytes({0, 0, 0, 2, 0x80, 'z'})},
        {"rotation of the high bit", [](auto& s) { CResolverString<unsigned short>("\x80\xff").WriteToStream(s); },
         bytes({0, 2, 0x01, 0xFF})},
    };
    for (const Case& c : cases) {
        CProtocolStream stream;
        c.write(stream);
        EXPECT_EQ(drain(stream), c.expected) << c.what;
    }
}

// Items must be read in the order they were written, since nothing in the stream marks their kind.
// The 70000 characters exceed what a 16-bit length can hold, so they exercise the wider field.
TEST(ResolverString, ReadsBackWhatItWrites)
{
    CProtocolStream stream;
    CResolverString<unsigned short>("abc\x80").WriteToStream(stream);
    CResolverString<unsigned int>(std::string(70000, 'q')).WriteToStream(stream);
    CResolverEncodedString("raw", 3, 7).WriteToStream(stream);
    WriteBlock(stream, std::string("\0\1", 2));

    CResolverString<unsigned short> s16;
    s16.ReadFromStream(stream);
    EXPECT_EQ(s16.m_sText, "abc\x80");
    CResolverString<unsigned int> s32;
    s32.ReadFromStream(stream);
    EXPECT_EQ(s32.m_sText, std::string(70000, 'q'));
    CResolverEncodedString encoded;
    encoded.ReadFromStream(stream);
    EXPECT_EQ(encoded.m_sText, "raw");
    EXPECT_EQ(encoded.m_nType, 3);
    EXPECT_EQ(encoded.m_nExtra, 7);
    EXPECT_EQ(ReadBlock(stream), std::string("\0\1", 2));
    EXPECT_EQ(stream.GetLength(), 0u);
}

// With length 0 the type byte is still read, but no extra field follows, even for a nonzero type.
// The object starts with other values to prove that the read replaces them.
TEST(ResolverString, EncodedStringWithZeroLengthKeepsItsType)
{
    CProtocolStream stream;
    put(stream, bytes({0, 0, 7}));
    CResolverEncodedString encoded("old", 1, 1);
    encoded.ReadFromStream(stream);
    EXPECT_EQ(encoded.m_sText, "");
    EXPECT_EQ(encoded.m_nType, 7);
    EXPECT_EQ(encoded.m_nExtra, 0);
    EXPECT_EQ(stream.GetLength(), 0u);
}

// A failed read still uses up the bytes that were there, hence 0 left in each case. The 0xFFFFFFFF
// length has one byte behind it and must end in 1026 like the others, not in an allocation error.
TEST(ResolverString, ShortReadsFailWith1026)
{
    struct Case {
        const char* what;
        std::string data;
        std::function<void(CProtocolStream&)> read;
        uint32_t left;
    } cases[] = {
        {"string body short", bytes({0, 5, 0xC2, 0xC4}),
         [](auto& s) { CResolverString<unsigned short>().ReadFromStream(s); }, 0},
        {"length short", bytes({0}), [](auto& s) { CResolverString<unsigned short>().ReadFromStream(s); }, 0},
        {"uint32 short", bytes({1, 2, 3}), [](auto& s) { ReadUInt32(s); }, 0},
        {"huge 32-bit length", bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
         [](auto& s) { CResolverString<unsigned int>().ReadFromStream(s); }, 0},
        {"block short", bytes({0, 0, 0, 9, 1}), [](auto& s) { ReadBlock(s); }, 0},
    };
    for (Case& c : cases) {
        CProtocolStream stream;
    put(stream, c.data);
        reqio_exception e = thrown([&] { c.read(stream); });
        EXPECT_EQ(e.m_nCode, 1026) << c.what;
        EXPECT_EQ(e.m_sMessage, "Internal I/O error occured") << c.what;
        EXPECT_EQ(stream.GetLength(), c.left) << c.what;
    }
}

// The limit is the largest 16-bit length: 65536 is refused before even the length goes out, while
// 65535 gives 2 + 65535 = 65537 bytes.
TEST(ResolverString, OversizeSixteenBitTextIsRefusedBeforeAnythingIsWritten)
{
    CProtocolStream stream;
    reqio_exception e = thrown([&] { CResolverString<unsigned short>(std::string(65536, 'x')).WriteToStream(stream); });
    EXPECT_EQ(e.m_nCode, 1026);
    EXPECT_EQ(stream.GetLength(), 0u);
    CResolverString<unsigned short>(std::string(65535, 'x')).WriteToStream(stream);
    EXPECT_EQ(stream.GetLength(), 65537u);
}

// Without a count argument, Read must deliver everything asked for or throw -1, consuming what was
// there. With a count it reports the amount, and a null buffer skips the bytes.
TEST(ProtocolStream, ExactReadAndSkipping)
{
    CProtocolStream three;
    put(three, "abc");
    char buffer[4];
    reqio_exception e = thrown([&] { three.Read(buffer, 4); });
    EXPECT_EQ(e.m_nCode, -1);
    EXPECT_EQ(e.m_sMessage, "Read from stream failed");
    EXPECT_EQ(three.GetLength(), 0u);

    CProtocolStream four;
    put(four, "wxyz");
    unsigned long count = 0;
    EXPECT_EQ(four.Read(nullptr, 2, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(drain(four), "yz");
}

TEST(ProtocolStream, GrowsPastItsInlineStorageInOrder)
{
    CProtocolStream stream;
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data += static_cast<char>(i * 7);
    stream.Write(data.data(), data.size());
    EXPECT_GE(stream.GetCapacity(), 5000u);
    EXPECT_EQ(drain(stream), data);
}

TEST(ProtocolStream, FileStreamAtTheEndReadsNothing)
{
    hx::test::TempDir folder;
    std::string path = folder / "session";
    {
        CFileProtocolStream out;
        out.OpenFile(path.c_str(), "wb");
        WriteUInt16(out, 0xBEEF);
    }
    CFileProtocolStream in;
    in.OpenFile(path.c_str(), "rb");
    EXPECT_EQ(ReadUInt16(in), 0xBEEF);
    // Starts at 99 so that the 0 checked below can only have come from Read.
    unsigned long count = 99;
    char byte = 0;
    EXPECT_EQ(in.Read(&byte, 1, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(thrown([&] { ReadUInt32(in); }).m_nCode, 1026);

    CFileProtocolStream closed;
    EXPECT_EQ(thrown([&] { WriteUInt8(closed, 1); }).m_nCode, 1026);
}
