/*
 * Checks the line classifier, the decoders and the tables for base64, UU, XX and BinHex text.
 * MMValidData tells which encodings a line could belong to, and MMDecodeLine turns its groups into
 * bytes through one of the translation tables. For BinHex the file builds its own headers: header
 * lays out the bytes with a CRC from bitwiseCrc, and binhexText writes them as characters for
 * ParseHeaderBinhex to read back. Results are compared by length, because decoded data may contain
 * zero bytes.
 */
#include "zetfss.h"
#include "zetfss_mime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string repeat(char c, size_t n)
{
    return std::string(n, c);
}

TEST(MimeEncodings, LineClasses)
{
    // M stands for 45 bytes, which take 15 groups or 60 characters. The rows allow one character
    // beyond that but not two.
    const std::string uuFull = "M" + repeat('A', 60);
    const std::string b64Long = repeat('Q', 56) + "    X";
    const std::string binhex64 = repeat('!', 64);
    // One stray character after whole base64 groups is tolerated and two blanks are not, though
    // after padding two blanks pass. A short BinHex line needs its closing colon: 39 characters
    // without one fail, 10 with one pass.
    const struct {
        std::string line;
        uint32_t classes;
        uint32_t expected;
    } rows[] = {
        {"QUJD", MM_CLASS_B64, MM_CLASS_B64},
        {"QUI=", MM_CLASS_B64, MM_CLASS_B64},
        {"QQ==", MM_CLASS_B64, MM_CLASS_B64},
        {"QUI= \t", MM_CLASS_B64, MM_CLASS_B64},
        {"QQ==\t ", MM_CLASS_B64, MM_CLASS_B64},
        {"QUJD!", MM_CLASS_B64, MM_CLASS_B64},
        {"QUJD ", MM_CLASS_B64, MM_CLASS_B64},
        {"QUJD  ", MM_CLASS_B64, 0},
        {"QU!D", MM_CLASS_B64, 0},
        {"QUJD\r\n", MM_CLASS_B64, MM_CLASS_B64},
        {"Q=x=y", MM_CLASS_B64, 0},
        {"Q=x=", MM_CLASS_B64, MM_CLASS_B64},
        {b64Long, MM_CLASS_B64, MM_CLASS_B64},
        {"", 0, 0},
        {"\r\n", 0, 0},
        {uuFull, MM_CLASS_UU, MM_CLASS_UU},
        {uuFull + "A", MM_CLASS_UU, MM_CLASS_UU},
        {uuFull + "AA", MM_CLASS_UU, 0},
        // One byte: "!" and a group; its two padding characters may be left out, not one.
        {"!0```", MM_CLASS_UU, MM_CLASS_UU},
        {"!0`", MM_CLASS_UU, MM_CLASS_UU},
        {"!0``", MM_CLASS_UU, 0},
        {"!0", MM_CLASS_UU, 0},
        {"`", MM_CLASS_UU, MM_CLASS_UU},
        {"h" + repeat('-', 60), MM_CLASS_XX, MM_CLASS_XX},
        {"h" + repeat('-', 60) + "   ", MM_CLASS_XX, MM_CLASS_XX},
        {"h" + repeat('-', 60) + "!", MM_CLASS_XX, 0},
        {binhex64, MM_CLASS_BINHEX, MM_CLASS_BINHEX},
        {repeat('!', 39), MM_CLASS_BINHEX, 0},
        {repeat('!', 10) + ":", MM_CLASS_BINHEX, MM_CLASS_BINHEX},
        {repeat('!', 60) + ":  ", MM_CLASS_BINHEX, MM_CLASS_BINHEX},
        {repeat('!', 10) + ": ", MM_CLASS_BINHEX, 0},
        {repeat('!', 40) + "~", MM_CLASS_BINHEX, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MMValidData(row.classes, row.line.c_str(), nullptr, nullptr), row.expected) << "[" << row.line << "]";
}

// A marker of 0 demands a colon at the start of the line, and -1 does not. The position of the
// closing colon is written back: one colon and 20 characters come before it, hence 21. If there is
// none the marker keeps its value.
TEST(MimeEncodings, BinHexMarkerAsksForTheLeadingColonAndReportsTheClosingOne)
{
    int32_t marker = 0;
    const std::string line = ":" + repeat('!', 20) + ":";
    EXPECT_EQ(MMValidData(MM_CLASS_BINHEX, line.c_str(), nullptr, &marker), MM_CLASS_BINHEX);
    EXPECT_EQ(marker, 21);
    marker = 0;
    EXPECT_EQ(MMValidData(MM_CLASS_BINHEX, repeat('!', 50).c_str(), nullptr, &marker), 0u);
    marker = -1;
    EXPECT_EQ(MMValidData(MM_CLASS_BINHEX, repeat('!', 50).c_str(), nullptr, &marker), MM_CLASS_BINHEX);
    EXPECT_EQ(marker, -1);
    // With a marker a line starting with a grave accent or a space is not UU.
    marker = -1;
    EXPECT_EQ(MMValidData(MM_CLASS_UU, "`", nullptr, &marker), 0u);
}

TEST(MimeEncodings, CallersAlphabetIsATableClassOfItsOwn)
{
    const std::string line = "h" + repeat('-', 60);
    EXPECT_EQ(MMValidData(MM_CLASS_TABLE, line.c_str(), XXtable, nullptr), MM_CLASS_TABLE);
    EXPECT_EQ(MMValidData(MM_CLASS_TABLE, line.c_str(), nullptr, nullptr), 0u);
    // Class 0 asks for every class at once, so the same line is reported under the caller's table
    // and as XX.
    EXPECT_EQ(MMValidData(0, line.c_str(), XXtable, nullptr) & (MM_CLASS_TABLE | MM_CLASS_XX),
        MM_CLASS_TABLE | MM_CLASS_XX);
}

TEST(MimeEncodings, TablesAreInverse)
{
    const struct {
        const char* table;
        const unsigned char* xlat;
    } pairs[] = {{B64table, B64xlat}, {UUtable, UUxlat}, {XXtable, XXxlat}, {BHtable, BHxlat}};
    for (const auto& pair : pairs) {
        int inAlphabet = 0;
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(pair.xlat[static_cast<unsigned char>(pair.table[i])], i) << pair.table;
        for (int c = 0; c < 256; ++c)
            inAlphabet += pair.xlat[c] != 0xFF;
        // UU reads 66 characters for its 64 values, so two values have a second spelling. The
        // space counts as 0 and the tilde as 62.
        EXPECT_EQ(inAlphabet, pair.xlat == UUxlat ? 66 : 64);
    }
    EXPECT_EQ(UUxlat[' '], 0);
    EXPECT_EQ(UUxlat['~'], 62);
    // UUxlen gives the length of the whole line, with the length character: 45 bytes make 1 + 60
    // and one byte makes 1 + 4.
    EXPECT_EQ(UUxlen[45], 61);
    EXPECT_EQ(UUxlen[1], 5);
    EXPECT_EQ(UUxlen[0], 1);
}

// The result of one decode call. The leftover stays -1 if it was not asked for, and the text holds
// the characters kept for the next call.
struct Decoded {
    std::string bytes;
    int32_t leftover;
    std::string text;
};

Decoded decode(const std::string& input, bool askLeftover, const unsigned char* xlat)
{
    // The decoder moves unfinished groups to the front of its input, so it gets a writable copy
    // with zero bytes behind it.
    std::vector<char> text(input.begin(), input.end());
    text.resize(input.size() + 4, '\0');
    unsigned char out[256];
    int32_t leftover = -1;
    const int32_t n = MMDecodeLine(text.data(), askLeftover ? &leftover : nullptr, out, xlat);
    return {std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), leftover,
        std::string(text.data(), askLeftover && leftover > 0 ? static_cast<size_t>(leftover) : 0)};
}

// Padding ends its group but not the line, so "QQ==QUJD" gives A and then ABC. Without a leftover
// pointer the part group QU is decoded to the one byte it holds. With the pointer it is kept back,
// to be joined with the next line. A character outside the alphabet stops the decoding.
TEST(MimeEncodings, GroupDecoder)
{
    const struct {
        const char* text;
        bool leftover;
        const unsigned char* xlat;
        std::string bytes;
        int32_t kept;
        const char* keptText;
    } rows[] = {
        {"QUJD", false, B64xlat, "ABC", -1, ""},
        {"QUI=", false, B64xlat, "AB", -1, ""},
        {"QQ==", false, B64xlat, "A", -1, ""},
        {"QQ==QUJD", false, B64xlat, "AABC", -1, ""},
        {"QUI=QUJD", false, B64xlat, "ABABC", -1, ""},
        {"QUJDQU", false, B64xlat, "ABCA", -1, ""},
        {"QUJDQU", true, B64xlat, "ABC", 2, "QU"},
        {"QUJDQUI=", true, B64xlat, "ABCAB", 0, ""},
        {"QUJDQUI", true, B64xlat, "ABC", 3, "QUI"},
        {"Q!JD", false, B64xlat, "", -1, ""},
        {"04)#", false, UUxlat, "ABC", -1, ""},
        {"", true, B64xlat, "", 0, ""},
    };
    for (const auto& row : rows) {
        const Decoded got = decode(row.text, row.leftover, row.xlat);
        EXPECT_EQ(got.bytes, row.bytes) << row.text;
        if (row.leftover) {
            EXPECT_EQ(got.leftover, row.kept) << row.text;
            EXPECT_EQ(got.text, row.keptText) << row.text;
        }
    }
}

// An underscore becomes a space and both cases of hexadecimal digits are read. A code that is cut
// short or invalid is copied unchanged.
TEST(MimeEncodings, QDecoderAndWhiteSpaceCollapse)
{
    const struct {
        const char* text;
        const char* stop;
        std::string expected;
    } rows[] = {
        {"a_b=41=4a=4A", nullptr, "a bAJJ"},
        {"=4", nullptr, "=4"},
        {"=G1x", nullptr, "=G1x"},
        {"ab?=cd", "?=", "ab"},
        {"=00z", nullptr, std::string("\0z", 2)},
    };
    for (const auto& row : rows) {
        char out[64];
        const int32_t n = Decode_Q(row.text, out, row.stop);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), row.expected) << row.text;
    }
    char text[] = "QU J\tD?= x y";
    // The result is the length before the stop string. Blanks behind the stop string are not
    // touched.
    EXPECT_EQ(MMCollapseWS(text, "?="), 4);
    EXPECT_STREQ(text, "QUJD?= x y");
}

TEST(MimeEncodings, WriterSize)
{
    // The 46 bytes fill one line and start another, and the size allows for one line more, which
    // makes three. Each of them adds a length character and two bytes of line end to the 16
    // groups. No data at all still counts as one line end.
    EXPECT_EQ(Size_of_B64_UUE_XXE(46, 1, 45, "\r\n"), (2u + 1u) * 3u + 16u * 4u);
    EXPECT_EQ(Size_of_B64_UUE_XXE(57, 0, 57, "\n"), 2u * 1u + 19u * 4u);
    EXPECT_EQ(Size_of_B64_UUE_XXE(0, 0, 57, "\r\n"), 2u);
}

// Works out the CRC bit by bit, highest bit first and from zero, so that the expected value does
// not come from the code under test. The cast drops the bit shifted out of the 16.
uint16_t bitwiseCrc(const std::vector<unsigned char>& bytes)
{
    uint16_t crc = 0;
    for (unsigned char byte : bytes) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Writes bytes as BinHex characters between colons, six bits at a time. No run-length coding is
// applied, so the bytes should not include 0x90, which BHdecomp takes as a repeat mark.
std::string binhexText(std::vector<unsigned char> bytes)
{
    std::string text = ":";
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        bits = bits << 8 | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += BHtable[(bits >> count) & 0x3F];
        }
    }
    // Two or four bits can be left; they are moved up and filled with zeros. A header of 29 bytes
    // has 232 bits, which gives 38 characters and four bits for one more.
    if (count > 0)
        text += BHtable[(bits << (6 - count)) & 0x3F];
    return text + ":";
}

// Builds a header: name length, name, a zero byte, two four-letter codes, two zero bytes, both
// sizes with the high byte first, and the CRC. The length has one byte, so a name may have at most
// 255 characters.
std::vector<unsigned char> header(const std::string& name, uint32_t data, uint32_t resource, int flipBit)
{
    // Built from the name, then its length put before it: GCC 12 sees an insert into a vector
    // made from one byte as a copy out of bounds.
    std::vector<unsigned char> bytes(name.begin(), name.end());
    bytes.insert(bytes.begin(), static_cast<unsigned char>(name.size()));
    bytes.push_back(0);
    for (const char* four : {"TEXT", "ABCD"})
        bytes.insert(bytes.end(), four, four + 4);
    bytes.push_back(0);
    bytes.push_back(0);
    for (uint32_t value : {data, resource})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
    // The CRC covers what has been written so far and must be taken before its own two bytes are
    // added. A flipBit of 1 changes its lowest bit, and 0 leaves it right.
    const uint16_t crc = static_cast<uint16_t>(bitwiseCrc(bytes) ^ flipBit);
    bytes.push_back(static_cast<unsigned char>(crc >> 8));
    bytes.push_back(static_cast<unsigned char>(crc));
    return bytes;
}

TEST(MimeEncodings, BinHexHeaderNeedsItsCrc)
{
    char name[64] = {};
    uint32_t data = 0;
    uint32_t resource = 0;
    const std::string good = binhexText(header("doc.txt", 1234, 56, 0));
    // The seven letters of the name make a header of 29 bytes, and the result leaves out the two
    // of the CRC.
    EXPECT_EQ(ParseHeaderBinhex(good.c_str(), name, &data, &resource), 27);
    EXPECT_STREQ(name, "doc.txt");
    EXPECT_EQ(data, 1234u);
    EXPECT_EQ(resource, 56u);
    const std::string bad = binhexText(header("doc.txt", 1234, 56, 1));
    EXPECT_EQ(ParseHeaderBinhex(bad.c_str(), name, &data, &resource), -1);
    EXPECT_EQ(ParseHeaderBinhex(":!!!!:", name, &data, &resource), -1);
    EXPECT_EQ(ParseHeaderBinhex("no colon", name, &data, &resource), -1);
}

// The input is split straight after the mark, so the state must remember both the mark and the
// last byte. The count 4 includes the a already written, which leaves three to add. A count of 0
// stands for the byte 0x90 itself.
TEST(MimeEncodings, RunLengthStateCarriesOver)
{
    BHState state {0, 0};
    unsigned char out[16];
    const unsigned char first[] = {'a', 0x90};
    const unsigned char second[] = {4, 0x90, 0, 'b'};
    int32_t n = BHdecomp(&state, first, 2, out, 16);
    n += BHdecomp(&state, second, 4, out + n, 16 - n);
    // The literal is split because "\x90b" would be read as one longer hexadecimal escape.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), "aaaa\x90" "b");
}

TEST(MimeEncodings, BinHexCommentIsPassedOver)
{
    const char text[] = "\r\n(This file must be converted with BinHex 4.0)\r\n\r\n:abc";
    EXPECT_STREQ(SkipCommentBinhex(text), ":abc");
    const char other[] = "\n(This file must be converted with BinHex)\n:abc";
    // Without the "4.0" the sentence is not recognised; just the line end before it is skipped.
    EXPECT_STREQ(SkipCommentBinhex(other), other + 1);
}

} // namespace
