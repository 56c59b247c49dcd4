// UTF-8 stepping, folding and comparison; UTF-16 and iconv conversions; code pages.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "zetalloc.h"
#include "zetutil.h"

namespace {

std::string folded(const char* text, uint32_t flags)
{
    char* result = utf8foldstrict(text, flags);
    std::string copy = result != nullptr ? result : "<none>";
    utf8freeresult(result);
    return copy;
}

TEST(Utf8, Stepping)
{
    EXPECT_EQ(utf8len("a\xC3\xB1o"), 3); // "año"
    EXPECT_EQ(utf8len(""), 0);
    EXPECT_EQ(utf8len("\x80"
                      "abc"),
        -1);
    EXPECT_EQ(utf8len("ab\xF0\x9F"), 3) << "a character cut short by the terminator ends the count";
    EXPECT_EQ(utf8charlen("\xF0\x9F\x98\x80"), 4);
    EXPECT_EQ(utf8charlen("\xBF"), -1);
    EXPECT_EQ(utf8isvalidchar("\xC3\xB1"), 1);
    EXPECT_EQ(utf8isvalidchar("\xC3"
                              "a"),
        0);
    EXPECT_EQ(utf8isvalidchar("\x80"), 0);
    EXPECT_EQ(utf8isvalidcharWithSize("\xE2\x82\xAC", 3), 1);
    EXPECT_EQ(utf8isvalidcharWithSize("\xE2\x82"
                                      "a",
                  3),
        0);
    const char* text = "\xE2\x82\xAC"
                       "x";
    EXPECT_EQ(utf8nextchar(text), text + 3);
    EXPECT_EQ(utf8nextchar(""), nullptr);
    EXPECT_EQ(utf8nextchar("\xC3"
                           "a"),
        nullptr);
}

TEST(Utf8, CopiesWholeCharactersBelowTheLimit)
{
    char target[16];
    EXPECT_EQ(utf8strncpy(target,
                  "a\xE2\x82\xAC"
                  "b",
                  4),
        1)
        << "the euro sign would reach the limit";
    EXPECT_STREQ(target, "a");
    EXPECT_EQ(utf8strncpy(target,
                  "a\xE2\x82\xAC"
                  "b",
                  5),
        4);
    EXPECT_STREQ(target, "a\xE2\x82\xAC");
    EXPECT_EQ(utf8strncpy(target,
                  "ab\xC3"
                  "cd",
                  16),
        2)
        << "stops at an invalid character";
    EXPECT_STREQ(target, "ab");
    EXPECT_EQ(utf8strncpy(target, "ab", 0), 0);
    EXPECT_EQ(utf8strncpy(nullptr, "ab", 5), 0);
}

TEST(Utf8, FoldsInPlaceWithoutChangingLengths)
{
    char text[] = "\xC3\x80"
                  "B\xC4\xB0\xC3\x9F"; // ÀBİß
    EXPECT_EQ(utf8foldstring(text), text);
    EXPECT_STREQ(text,
        "\xC3\xA0"
        "b\xC4\xB0\xC3\x9F")
        << "İ and ß have no same-length folding";
    char invalid[] = "AB\x80"
                     "CD";
    utf8foldstring(invalid);
    EXPECT_STREQ(invalid,
        "ab\x80"
        "CD")
        << "folding stops at the first invalid character";
    char deseret[] = "\xF0\x90\x90\x80"; // U+10400 folds to U+10428
    utf8foldstring(deseret);
    EXPECT_STREQ(deseret, "\xF0\x90\x90\xA8");
}

TEST(Utf8, StrictFoldingUsesFullAndTurkicEntries)
{
    EXPECT_EQ(folded("\xC4\xB0", 0), "i\xCC\x87"); // İ -> i + combining dot
    EXPECT_EQ(folded("\xC4\xB0", UTF8_FLAG_TURKIC), "i");
    EXPECT_EQ(folded("I", UTF8_FLAG_TURKIC), "\xC4\xB1") << "the Turkic entry of I comes first";
    EXPECT_EQ(folded("Stra\xC3\x9F"
                     "E",
                  0),
        "strasse");
    EXPECT_EQ(folded("", 0), "<none>");
    EXPECT_EQ(folded("ab\xFF"
                     "CD",
                  0),
        "ab");
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += "\xC3\x9F"; // grows past several 2048-byte steps
    EXPECT_EQ(folded(big.c_str(), 0), std::string(6000, 's'));
}

TEST(Utf8, JumpIndexPointsAtTheFirstEntryOfEachByte)
{
    JMPTableCheck();
    for (int t = 0; t < 4; ++t) {
        const UTF8_FOLD_TABLE& table = UTF8_Bytes[t];
        ASSERT_GT(table.count, 0u);
        for (uint32_t i = 1; i < table.count; ++i)
            ASSERT_LE(std::memcmp(table.entries[i - 1].bytes, table.entries[i].bytes, 7), 0) << t << " " << i;
        for (int b = 0; b < 256; ++b) {
            const uint32_t at = UTF8JMPBIG[t][b];
            if (at == table.count)
                continue;
            EXPECT_EQ(table.entries[at].bytes[0], b);
            if (at > 0) {
                EXPECT_LT(table.entries[at - 1].bytes[0], b);
            }
        }
    }
}

TEST(Utf8, CharacterComparison)
{
    struct Case {
        const char* a;
        const char* b;
        uint32_t flags;
        int expected;
    };
    const Case cases[] = {
        {"A", "a", 0, 0},
        {"\xC3\x91", "\xC3\xB1", 0, 0}, // Ñ ñ
        {"a", "b", 0, -1},
        {"b", "A", 0, 1},
        {"\xC3\x9F", "s", 0, 1}, // "ss" against "s": the length decides
        {"\xC3\x9F", "t", 0, -1}, // bytes first
        {"\xC3\x9F", "t", UTF8_FLAG_LENGTH_FIRST, 1}, // length first
        {"\x80", "a", 0, UTF8_CMP_INVALID},
        {"a",
            "\xC3"
            "a",
            0, UTF8_CMP_INVALID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8icmpcharacter(c.a, c.b, c.flags), c.expected) << c.a << " " << c.b;
}

TEST(Utf8, TextComparison)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"HeLLo \xC3\x91", "hello \xC3\xB1", 0},
        {"STRASSE",
            "stra\xC3\x9F"
            "e",
            -1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"a\x80", "a\x80", UTF8_CMP_INVALID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8icmp(c.a, c.b, 0), c.expected) << c.a << " " << c.b;
    EXPECT_NE(utf8icmp("STRASSE",
                  "stra\xC3\x9F"
                  "e",
                  0),
        0);
    EXPECT_EQ(utf8icmp(nullptr, "a", 0), UTF8_CMP_MISSING);
    EXPECT_EQ(utf8icmp("a", nullptr, 0), UTF8_CMP_MISSING);
}

TEST(Utf8, StricmpWrappers)
{
    EXPECT_EQ(zetstricmp("", ""), 0);
    EXPECT_EQ(zetstricmp("a", ""), 1);
    EXPECT_EQ(zetstricmp("", "a"), 1);
    EXPECT_EQ(zetstricmp(nullptr, "a"), 1);
    EXPECT_EQ(zetstricmp("\xC3\x80"
                         "BC",
                  "\xC3\xA0"
                  "bc"),
        0);
    EXPECT_EQ(zetpstricmp("abc", "abcd"), -1);
    EXPECT_LT(zetpstricmp("abc", "ABD"), 0);
    EXPECT_GT(zetpstricmp("abd", "ABC"), 0);
}

std::vector<uint16_t> toUtf16(const char* text, int length)
{
    int units = -1;
    uint16_t* wide = charconv_UTF8ToUTF16(text, length, &units);
    EXPECT_NE(wide, nullptr);
    if (wide == nullptr)
        return {};
    std::vector<uint16_t> out(wide, wide + units);
    EXPECT_EQ(wide[units], 0);
    Pfree(wide);
    return out;
}

TEST(Utf16, FromUtf8)
{
    using V = std::vector<uint16_t>;
    EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80", -1), (V {0xD83D, 0xDE00}));
    EXPECT_EQ(toUtf16("a\xC3\xB1\xE2\x82\xAC", -1), (V {'a', 0xF1, 0x20AC}));
    EXPECT_EQ(toUtf16("a\0b", 3), (V {'a', 0, 'b'})) << "a NUL inside the length";
    EXPECT_EQ(toUtf16("\x80"
                      "a",
                  -1),
        (V {'a'}))
        << "a stray continuation byte is skipped";
    EXPECT_EQ(toUtf16("\xC3"
                      "ab",
                  -1),
        (V {'b'}))
        << "a bad character is skipped whole";
    EXPECT_EQ(toUtf16("a\xE2\x82", -1), (V {'a'})) << "a character cut off at the end is dropped";
    EXPECT_EQ(toUtf16("\xF7\xBF\xBF\xBF"
                      "a",
                  -1),
        (V {'a'}))
        << "beyond U+10FFFF is dropped";
    EXPECT_EQ(toUtf16("", -1), V {});
    EXPECT_EQ(charconv_UTF8ToUTF16(nullptr, -1, nullptr), nullptr);
}

TEST(Utf16, ToUtf8)
{
    struct Case {
        std::vector<uint16_t> units;
        const char* expected; // nullptr: no result
    };
    const Case cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{'a', 0xF1, 0x20AC}, "a\xC3\xB1\xE2\x82\xAC"},
        {{0xD83D, 'x'},
            "\xED\xA0\xBD"
            "x"}, // an unpaired high surrogate stands alone
        {{'a', 0xD83D}, nullptr}, // a high surrogate at the very end fails the whole text
        {{}, ""},
    };
    for (const Case& c : cases) {
        int length = -1;
        const uint16_t none = 0;
        const uint16_t* units = c.units.empty() ? &none : c.units.data();
        char* text = charconv_UTF16ToUTF8(units, static_cast<int>(c.units.size()), &length);
        if (c.expected == nullptr) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
        Pfree(text);
    }
    const uint16_t terminated[] = {'h', 'i', 0, 'x'};
    char* text = charconv_UTF16ToUTF8(terminated, -1, nullptr);
    EXPECT_STREQ(text, "hi");
    Pfree(text);
}

TEST(Utf16, WindowsStyleWrappers)
{
    uint16_t wide[8];
    EXPECT_EQ(zetMultiByteToWideChar(65001, 0,
                  "a\xC3\xB1"
                  "c",
                  -1, nullptr, 0),
        4);
    EXPECT_EQ(zetMultiByteToWideChar(65001, 0,
                  "a\xC3\xB1"
                  "c",
                  -1, wide, 8),
        3);
    EXPECT_EQ(wide[1], 0xF1);
    EXPECT_EQ(wide[3], 0);
    EXPECT_EQ(zetMultiByteToWideChar(65001, 0, "abcdef", -1, wide, 3), 2) << "count-1 units and a zero";
    EXPECT_EQ(wide[2], 0);
    char narrow[8];
    const uint16_t source[] = {'a', 0x20AC, 0};
    EXPECT_EQ(zetWideCharToMultiByte(65001, 0, source, -1, nullptr, 0), 5);
    EXPECT_EQ(zetWideCharToMultiByte(65001, 0, source, -1, narrow, 8), 4);
    EXPECT_STREQ(narrow, "a\xE2\x82\xAC");
    EXPECT_EQ(zetMultiByteToWideChar(65001, 0, nullptr, -1, wide, 8), 0);
}

TEST(Charconv, ConvertsAndSkipsInvalidBytes)
{
    char* out = nullptr;
    size_t length = 0;
    ASSERT_EQ(charconv_convert("iso-8859-1", "utf-8", "a\xF1o", 3, &out, &length), 0);
    EXPECT_STREQ(out, "a\xC3\xB1o");
    EXPECT_EQ(length, 4u);
    charconv_FreeBuffer(&out);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(charconv_convert("utf-8", "utf-16le",
                  "a\xFF"
                  "b",
                  3, &out, &length),
        0);
    EXPECT_EQ(length, 4u) << "the invalid byte is skipped";
    charconv_FreeBuffer(&out);
    EXPECT_EQ(charconv_convert("no-such-set", "utf-8", "a", 1, &out, &length), 1);
    char notEmpty[] = "x";
    char* given = notEmpty;
    EXPECT_EQ(charconv_convert("utf-8", "utf-8", "a", 1, &given, &length), 1);
}

TEST(Charconv, LargeOutputsGrow)
{
    const std::string input(5000, '\xE9'); // each becomes two bytes
    char* out = nullptr;
    size_t length = 0;
    ASSERT_EQ(charconv_convert("iso-8859-1", "utf-8", input.data(), input.size(), &out, &length), 0);
    ASSERT_EQ(length, 10000u);
    for (size_t i = 0; i < length; i += 2)
        ASSERT_EQ(std::memcmp(out + i, "\xC3\xA9", 2), 0) << i;
    EXPECT_EQ(out[length], '\0');
    charconv_FreeBuffer(&out);
}

TEST(Charconv, StatefulTargetsAreFlushed)
{
    char* out = nullptr;
    size_t length = 0;
    ASSERT_EQ(charconv_convert("utf-8", "iso-2022-jp", "\xE3\x81\x82", 3, &out, &length), 0);
    // The escape back to ASCII comes from the flush at the end.
    EXPECT_EQ(std::string(out, length), "\x1B$B$\"\x1B(B");
    charconv_FreeBuffer(&out);
}

TEST(Charconv, AppendsToUtf8)
{
    char* text = nullptr;
    ASSERT_EQ(charconv_ToUTF8("iso-8859-1", "\xE9", 1, &text), 0);
    ASSERT_EQ(charconv_ToUTF8("windows-1252", "\x80", 1, &text), 0);
    EXPECT_STREQ(text, "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(charconv_ToUTF8("no-such-set", "a", 1, &text), 1);
    EXPECT_STREQ(text, "\xC3\xA9\xE2\x82\xAC") << "a failure keeps the text";
    charconv_FreeBuffer(&text);
}

TEST(Charconv, HandleLevelConversionSkipsBadBytes)
{
    void* handle = charconv_open("utf-8", "utf-8");
    ASSERT_NE(handle, nullptr);
    char input[] = "a\xFF\xFE"
                   "b";
    char output[16] = {};
    char* in = input;
    char* outp = output;
    size_t inLeft = 4;
    size_t outLeft = sizeof output;
    EXPECT_NE(charconv(handle, &in, &inLeft, &outp, &outLeft), static_cast<size_t>(-1));
    EXPECT_STREQ(output, "ab");
    charconv_close(handle);
    EXPECT_EQ(charconv_open("utf-8", "no-such-set"), nullptr);
}

TEST(CodePages, BothDirections)
{
    EXPECT_EQ(charconv_GetCP("UTF-8"), 65001);
    EXPECT_EQ(charconv_GetCP("Shift_JIS"), 932);
    EXPECT_EQ(charconv_GetCP("no-such-name"), -1);
    EXPECT_EQ(charconv_GetCP(nullptr), -1);
    const std::set<std::string> ascii = {"ansi_x3.4-1968", "ansi_x3.4-1986", "ascii", "cp367", "csascii", "ibm367",
        "iso-ir-6", "iso646-us", "iso_646.irv:1991", "us", "us-ascii"};
    ASSERT_NE(charconv_GetCPName(20127), nullptr);
    EXPECT_EQ(ascii.count(charconv_GetCPName(20127)), 1u);
    EXPECT_EQ(charconv_GetCPName(12345), nullptr);
    for (const CCTABLE_ROW& row : CCTABLE) {
        EXPECT_EQ(charconv_GetCP(row.name), row.codePage) << row.name;
        const char* name = charconv_GetCPName(row.codePage);
        ASSERT_NE(name, nullptr) << row.codePage;
        EXPECT_EQ(charconv_GetCP(name), row.codePage);
    }
}

} // namespace
