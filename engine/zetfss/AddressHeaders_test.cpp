/*
 * Checks two address-header helpers with tables of input and expected text. The first cuts a
 * header value into the piece an index selects and returns text that the caller releases with
 * Pfree. The second writes a UTF-8 Q-encoded word into a buffer the caller has sized. Null
 * arguments are checked after each table.
 */
#include "zetfss.h"

#include "zetalloc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AddressHeaders, PiecesAreCutByIndex)
{
    // In these rows a piece that is not found gives an empty string, while indexes 1, 6, 7 and 8
    // give a null pointer.
    const struct {
        const char* value;
        uint32_t index;
        const char* expected; // null: no text at all
    } rows[] = {
        {"\"Ann Lee\" <ann@x.example>", 2, "Ann Lee"},
        {"\"Ann Lee\" <ann@x.example>", 9, "ann@x.example"},
        {"\"Ann Lee\" <ann@x.example>", 10, "\"Ann Lee\" <ann@x.example>"},
        {"a@x.example, b@y.example", 3, "a@x.example;b@y.example"},
        {"a@x.example, b@y.example", 4, "a@x.example;b@y.example"},
        {"a@x.example, b@y.example", 5, "a@x.example;b@y.example"},
        {"a@x.example, b@y.example", 9, "a@x.example"},
        {"<a@x>;<b@y>,c@z", 3, "a@x;b@y;c@z"},
        {"a@b@c", 3, "a@b@c"},
        {"\"Quoted\" no address", 2, "Quoted"},
        {"no address", 3, ""},
        {"no address", 9, ""},
        {"ann@x.example \"Late Name\"", 2, ""},
        // An address right after a closing bracket: the list outgrows the value.
        {"a@x>b@y>c@z", 3, "a@x;>b@y;>c@z"},
        {"a@x", 6, nullptr},
        {"a@x", 7, nullptr},
        {"a@x", 8, nullptr},
        {"a@x", 1, nullptr},
    };
    for (const auto& row : rows) {
        char* text = GetAddrHeaderMIME(row.value, row.index);
        if (row.expected == nullptr) {
            EXPECT_EQ(text, nullptr) << row.value << " " << row.index;
        } else {
            ASSERT_NE(text, nullptr) << row.value << " " << row.index;
            EXPECT_STREQ(text, row.expected) << row.value << " " << row.index;
        }
        Pfree(text);
    }
    EXPECT_EQ(GetAddrHeaderMIME(nullptr, 2), nullptr);
}

TEST(AddressHeaders, TheQEncoderWritesOneEncodedWord)
{
    // The empty row's expected text is split into two literals so that the source never holds the
    // trigraph for #.
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {"a b\t=", "=?utf-8?Q?a=20b=09=3D?="},
        {"", "=?utf-8?Q?" "?="},
        {"why?_", "=?utf-8?Q?why=3F=5F?="},
        {"\xC3\xA9t\xC3\xA9", "=?utf-8?Q?=C3=A9t=C3=A9?="},
    };
    for (const auto& row : rows) {
        // The 13 is ten bytes of prefix, two of suffix and the NUL. Each text byte can grow to
        // three, so the five-byte last row gets 28 bytes and uses 26.
        std::string output(13 + 3 * std::string(row.text).size(), '#');
        EXPECT_EQ(EscapeQuotedHeader(row.text, output.data()), 0u);
        EXPECT_STREQ(output.c_str(), row.expected);
    }
    char output[32];
    EXPECT_EQ(EscapeQuotedHeader(nullptr, output), 1u);
    EXPECT_EQ(EscapeQuotedHeader("x", nullptr), 1u);
    EXPECT_EQ(HVF_GetHeaderListMIME(), 1u);
    HVF_GetHeaderMsgMIMEPlain();
}

} // namespace
