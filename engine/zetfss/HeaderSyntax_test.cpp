/*
 * Checks the functions that take header text apart, from string comparison up to whole header
 * records. The small readers share one habit: they copy a piece into the caller's buffer and
 * return a pointer to the first character not read, so the tests compare both the copy and the
 * rest. Larger readers give back the value of one parameter, a chain of encoded-word segments or a
 * record with a parameter list. Results that were allocated are released here with Pfree or with
 * the free function of their type.
 */
#include "zetfss.h"
#include "zetfss_mime.h"

#include "zetalloc.h"
#include "zetfcmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(HeaderSyntax, StringFunctionsFoldAsciiOnly)
{
    EXPECT_EQ(_MM_stricmp("Content-Type", "content-type"), 0);
    // These bytes are one letter in two cases in ISO-8859-1, yet they must differ, because folding
    // stops at ASCII.
    EXPECT_NE(_MM_stricmp("\xC4", "\xE4"), 0);
    EXPECT_EQ(_MM_stricmp(nullptr, "a"), -1);
    EXPECT_EQ(_MM_strnicmp("BEGIN 644", "begin", 5), 0);
    EXPECT_EQ(_MM_strnicmp_2("Content-Disposition", "content-", 8), 0);
    EXPECT_NE(_MM_strnicmp_2("Cont", "content-", 8), 0);
    EXPECT_STREQ(_MM_stristr_2("a; Name=x", "name="), "Name=x");
    EXPECT_EQ(_MM_stristr_2("abc", "x"), nullptr);
    // The copy has its own terminator after three characters and is the caller's to free.
    char* copy = _MM_strndup("abcdef", 3);
    EXPECT_STREQ(copy, "abc");
    Pfree(copy);
    EXPECT_EQ(_MM_strdup(nullptr), nullptr);
}

TEST(HeaderSyntaxDeathTest, LowerCaseFormsStopOnAnUpperCaseArgument)
{
    // This style starts the test program afresh for the death test instead of going on in a forked
    // copy, which is the sounder way when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is the one that must already be in lower case; the first may have
    // capitals, as the comparison with "content-" above shows.
    EXPECT_DEATH(_MM_strnicmp_2("Subject", "Subject", 7), "Assertion failed");
}

// ParseField returns the end of the name, before blanks and colon. A line that starts with a
// blank, a colon or a control character has no name. "NoColon" still gives 7, so a result that is
// not null does not prove that a colon follows.
TEST(HeaderSyntax, FieldNames)
{
    const struct {
        const char* line;
        int end; // -1: null
    } rows[] = {
        {"Subject: x", 7},
        {"Subject : x", 7},
        {"X-A:", 3},
        {" folded", -1},
        {":x", -1},
        {"\x01x", -1},
        {"NoColon", 7},
    };
    for (const auto& row : rows) {
        const char* end = ParseField(row.line);
        if (row.end < 0)
            EXPECT_EQ(end, nullptr) << row.line;
        else
            EXPECT_EQ(end, row.line + row.end) << row.line;
    }
    const char line[] = "content-TYPE \t: text/plain";
    // The name takes 12 characters, the space and tab two more, and the colon stands at 14. The
    // result 15 is just behind the colon, with the blank before the value still unread.
    EXPECT_EQ(ParseEntityName("Content-Type", line, 12), line + 15);
    EXPECT_EQ(ParseEntityName("Content-Typo", line, 12), nullptr);
    // Without a wanted name, whatever name the line has is accepted.
    EXPECT_EQ(ParseEntityName(nullptr, line, 0), line + 15);
    EXPECT_EQ(ParseEntityName("Content-Type", "Content", 12), nullptr);
}

TEST(HeaderSyntax, ValueReaders)
{
    char out[32];
    int malformed = 0;
    const char quoted[] = "\"a\\\"b\" rest";
    // The six characters passed are both quotes, a, the backslash with its escaped quote, and b.
    EXPECT_EQ(ParseQuote(out, quoted, sizeof out, &malformed), quoted + 6);
    EXPECT_STREQ(out, "a\"b");
    EXPECT_EQ(malformed, 0);
    // A quote that is not closed runs to the end of the text and is reported through the flag.
    EXPECT_EQ(*ParseQuote(out, "\"open", sizeof out, &malformed), '\0');
    EXPECT_EQ(malformed, 1);
    EXPECT_STREQ(ParseComment("(a (b) c)x", nullptr), "x");
    EXPECT_STREQ(ParseComment("(open (", nullptr), "");
    EXPECT_STREQ(SkipCommentWSP("  (c) \t(d)x"), "x");
    // A comment inside a token is dropped and the parts on both sides are joined. The slash does
    // not end the token here, but the semicolon does.
    EXPECT_STREQ(ParseToken(MM_SPECIALS, "te(c)xt/plain;", out, sizeof out), ";");
    EXPECT_STREQ(out, "text/plain");
    // Outside quotes a backslash and the character after it are both left out, so the escaped
    // semicolon neither ends the token nor appears in it.
    EXPECT_STREQ(ParseToken(MM_SPECIALS, "a\\;b c", out, sizeof out), " c");
    EXPECT_STREQ(out, "ab");
    EXPECT_STREQ(ParseVariable(";", "  text/plain (c) ; x", out, sizeof out), "; x");
    EXPECT_STREQ(out, "text/plain");
    // With no stop characters the text is read to its end and comments stay in it; blanks are
    // trimmed at both ends.
    EXPECT_STREQ(ParseVariable(nullptr, " a (c) b  ", out, sizeof out), "");
    EXPECT_STREQ(out, "a (c) b");
    // A long value is cut to the buffer and read to its end.
    const std::string longValue(100, 'v');
    EXPECT_EQ(*ParseValue(out, longValue.c_str(), sizeof out), '\0');
    EXPECT_EQ(std::string(out), std::string(31, 'v'));
    EXPECT_STREQ(ParseValue(out, " (c)\"q v\";", sizeof out), ";");
    EXPECT_STREQ(out, "q v");
}

// Text behind a closing quote is added to the name and counts as malformed, while text before an
// opening quote is discarded without a report: x"a b.txt" gives a b.txt. An unquoted name ends at
// a blank or semicolon, which is left for the caller.
TEST(HeaderSyntax, NamesAndBoundaries)
{
    const struct {
        const char* text;
        const char* name;
        int malformed;
        const char* rest;
    } rows[] = {
        {"\"a.txt\"", "a.txt", 0, ""},
        {"\"a.txt\"x", "a.txtx", 1, ""},
        {"a.txt; size=3", "a.txt", 0, "; size=3"},
        {" (c)a.txt (d)", "a.txt", 0, " (d)"},
        {"x\"a b.txt\"", "a b.txt", 0, ""},
        {"\"a\\\"b\"", "a\"b", 0, ""},
        {"\"open", "open", 1, ""},
    };
    for (const auto& row : rows) {
        char out[64];
        int malformed = 0;
        EXPECT_STREQ(ParseName(row.text, out, sizeof out, &malformed), row.rest) << row.text;
        EXPECT_STREQ(out, row.name) << row.text;
        EXPECT_EQ(malformed, row.malformed) << row.text;
    }
    char out[64];
    int malformed = 0;
    // Inside quotes a semicolon belongs to the boundary; outside them it ends it.
    EXPECT_STREQ(ParseBoundary("\"==b;1\"; x", out, sizeof out, &malformed), "; x");
    EXPECT_STREQ(out, "==b;1");
    EXPECT_STREQ(ParseBoundary(" b(c)x  ; y", out, sizeof out, &malformed), "; y");
    EXPECT_STREQ(out, "bx");
}

TEST(HeaderSyntax, ContentTypes)
{
    EXPECT_STREQ(parse_type("multipart", "Multipart / Mixed", 9), "Mixed");
    // The length covers the type name alone, and the name in the text must end there too, so
    // "multipartx" is no match.
    EXPECT_EQ(parse_type("multipart", "multipartx/mixed", 9), nullptr);
    EXPECT_EQ(parse_type("multipart", "multi", 9), nullptr);
    EXPECT_EQ(parse_ctype("text/plain", "text", 4, "plain", 5), 1);
    EXPECT_EQ(parse_ctype("text/plain ", "text", 4, "plain", 5), 1);
    EXPECT_EQ(parse_ctype("text/plainer", "text", 4, "plain", 5), 0);
    EXPECT_EQ(parse_ctype("text/pl", "text", 4, "plain", 5), 0);
    EXPECT_EQ(parse_ctype("multipart/alternative", "multipart", 9, "*", 1), 1);
    // A star at the end of the wanted subtype makes it a prefix: "x-*" takes x-zip but not zip.
    // Without a star the whole subtype must agree, so neither "plainer" nor "pl" passes for
    // "plain".
    EXPECT_EQ(parse_ctype("application/x-zip", "application", 11, "x-*", 3), 1);
    EXPECT_EQ(parse_ctype("application/zip", "application", 11, "x-*", 3), 0);
}

// The offset is where the name starts in the line: 10 after "begin 644 ", 15 when "<pre>" stands
// before that, and 6 when the mode is left out. A mode with nothing behind it is not taken for a
// name, and trailing blanks and line ends are removed.
TEST(HeaderSyntax, BeginLines)
{
    const struct {
        const char* line;
        int found;
        const char* name;
        int32_t offset;
    } rows[] = {
        {"begin 644 x.bin\r\n", 1, "x.bin", 10},
        {"BEGIN 644 my file.txt  \n", 1, "my file.txt", 10},
        {"<pre>begin 600 a", 1, "a", 15},
        {"begin a.txt", 1, "a.txt", 6},
        {"begin 644 \r\n", 0, "", 0},
        {"begin644 x", 0, "", 0},
        {"beginning x", 0, "", 0},
        {"begin 644x y", 0, "", 0},
    };
    for (const auto& row : rows) {
        char name[256] = {};
        int32_t offset = 0;
        EXPECT_EQ(Parse_begin_mode_filename(name, row.line, &offset), row.found) << row.line;
        if (row.found != 0) {
            EXPECT_STREQ(name, row.name) << row.line;
            EXPECT_EQ(offset, row.offset) << row.line;
        }
    }
}

// Sections are joined by their number, not by their place in the text, so b as section 1 and a as
// section 0 give "ab". Percent codes are decoded just in sections marked with a star, and a bad
// code such as %zz stays as it is. A malformed result of 1 goes with a name without a value, 2
// with sections that conflict. When section 0 comes twice the first is kept, and an identical
// repeat is no conflict.
TEST(HeaderSyntax, ParametersWithSections)
{
    const struct {
        const char* parameters;
        const char* wanted;
        const char* value; // null: absent
        const char* charset;
        int malformed;
    } rows[] = {
        {"; name*1=b; name*0=a", "name", "ab", "", 0},
        {"; filename*0*=utf-8''%41%42", "filename", "AB", "utf-8", 0},
        {"; filename*=iso-8859-1'en'caf%E9%zz", "filename", "caf\xE9%zz", "iso-8859-1", 0},
        {"; a=1; NAME=\"x y\" (c); b=2", "name", "x y", "", 0},
        {" ;name = (c) v", "name", "v", "", 0},
        {"; other=1", "name", nullptr, "", 0},
        {"; name", "name", nullptr, "", 1},
        {"; name*0=a; name*0=b", "name", "a", "", 2},
        {"; name*0=a; name*0=a", "name", "a", "", 0},
        {"; name=u; name*1=b", "name", "ub", "", 2},
        {"; name*0=a; name*1*=%42; name*2=%43", "name", "aB%43", "", 0},
        {"; junk ;;; name=v", "name", "v", "", 0},
    };
    for (const auto& row : rows) {
        // One buffer carries two strings: the value at its start and the charset at
        // MM_PARAMETER_VALUE_ROOM. It starts zeroed, so the charset half reads as empty if nothing
        // is written there.
        char output[MM_PARAMETER_VALUE_ROOM + MM_PARAMETER_CHARSET_ROOM] = {};
        int charsetFlag = 0;
        int malformed = 0;
        const char* end = ParseParameterList(row.parameters, nullptr, row.wanted, output, &charsetFlag, &malformed);
        if (row.value == nullptr) {
            EXPECT_EQ(end, nullptr) << row.parameters;
        } else {
            ASSERT_NE(end, nullptr) << row.parameters;
            EXPECT_STREQ(output, row.value) << row.parameters;
            EXPECT_STREQ(output + MM_PARAMETER_VALUE_ROOM, row.charset) << row.parameters;
            EXPECT_EQ(charsetFlag, row.charset[0] != '\0' ? 1 : 0) << row.parameters;
        }
        EXPECT_EQ(malformed, row.malformed) << row.parameters;
    }
}

TEST(HeaderSyntax, ParameterValuesAreBounded)
{
    // The sections add up to 200 times 40, or 8000 characters. The value must stop one short of
    // its room, which leaves the terminator in place and keeps it out of the charset half.
    std::string parameters;
    for (int i = 0; i < 200; ++i)
        parameters += "; name*" + std::to_string(i) + "=" + std::string(40, 'x');
    char output[MM_PARAMETER_VALUE_ROOM + MM_PARAMETER_CHARSET_ROOM] = {};
    ASSERT_NE(ParseParameterList(parameters.c_str(), ParseName, "name", output, nullptr, nullptr), nullptr);
    EXPECT_EQ(std::strlen(output), MM_PARAMETER_VALUE_ROOM - 1);
}

// A copy of one EncodedWord that outlives the chain and can be compared. Plain text has letter 0
// and an empty charset.
struct Segment {
    std::string charset;
    char letter;
    std::string text;
    bool operator==(const Segment&) const = default;
};

// Parses the text and walks the chain with Ctext_Next. The bytes are copied by their length before
// EncodedWordFreeChain releases the segments they come from.
std::vector<Segment> segmentsOf(const char* text)
{
    std::vector<Segment> out;
    EncodedWord* head = QtextParse(text);
    for (EncodedWord* s = head; s != nullptr; s = Ctext_Next(s)) {
        int32_t length = 0;
        const char* bytes = Ctext_Buffer(s, &length);
        out.push_back({Ctext_Charset(s) != nullptr ? Ctext_Charset(s) : "", s->letter,
            std::string(bytes, static_cast<size_t>(length))});
    }
    EncodedWordFreeChain(head);
    return out;
}

// White space between two neighbouring encoded words is dropped, but it is kept between a word and
// plain text. A language after the charset, as in utf-8*en, is passed over. A word with an unknown
// letter, no charset or no end stays as it was written.
TEST(HeaderSyntax, EncodedWords)
{
    const struct {
        const char* text;
        std::string decoded;
    } rows[] = {
        {"=?ISO-8859-1?Q?a_b?= =?ISO-8859-1?Q?c?=", "a bc"},
        {"x =?utf-8?B?QUJD?= y", "x ABC y"},
        {"=?utf-8?b?QU JD?=", "ABC"},
        {"=?utf-8*en?q?=41?=", "A"},
        {"=?ISO-8859-1?Z?abc?=", "=?ISO-8859-1?Z?abc?="},
        {"=??Q?abc?=", "=??Q?abc?="},
        {"=?x?Q?open", "=?x?Q?open"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& row : rows) {
        int32_t length = -1;
        char* decoded = QtextDecode_UTF(row.text, &length);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(std::string(decoded, static_cast<size_t>(length)), row.decoded) << row.text;
        Pfree(decoded);
    }
    // The gap between the two words remains in the chain as an empty plain segment, and the lower
    // case q of the second word is stored as Q.
    const std::vector<Segment> expected {
        {"", 0, "Re: "}, {"ISO-8859-1", 'Q', "a b"}, {"", 0, ""}, {"ISO-8859-1", 'Q', "c"}, {"", 0, " end"}};
    EXPECT_EQ(segmentsOf("Re: =?ISO-8859-1?Q?a_b?= =?ISO-8859-1?q?c?= end"), expected);
    EXPECT_EQ(segmentsOf("=?x?Z?y?="), (std::vector<Segment> {{"", 0, "=?x?Z?y?="}}));
}

TEST(HeaderSyntax, CtextKeepsRawAndDecodedText)
{
    Ctext text;
    CtextReset(&text);
    CtextSettext("=?ISO-8859-1?Q?caf=E9?=", &text, nullptr);
    ASSERT_EQ(CtextDecode(&text), &text);
    EXPECT_STREQ(text.decoded, "caf\xE9");
    EXPECT_STREQ(text.text, "=?ISO-8859-1?Q?caf=E9?=");
    // Appending puts ", " between the texts, takes over the new charset and discards the decoded
    // text, which no longer fits. CtextDecode must then run again.
    CtextAppend(&text, "b", "utf-8");
    EXPECT_STREQ(text.text, "=?ISO-8859-1?Q?caf=E9?=, b");
    EXPECT_STREQ(text.charset, "utf-8");
    EXPECT_EQ(text.decoded, nullptr);
    ASSERT_EQ(CtextDecode(&text), &text);
    // With a charset the text is an RFC 2231 value and is taken as it stands.
    EXPECT_STREQ(text.decoded, text.text);
    EXPECT_EQ(text.segments->letter, '*');
    // An update replaces the text instead of extending it, and the null charset clears the earlier
    // one.
    CtextUpdate("x", &text, nullptr);
    EXPECT_STREQ(text.text, "x");
    EXPECT_EQ(text.charset, nullptr);
    CtextRemove(&text);
    EXPECT_EQ(text.text, nullptr);
    EXPECT_EQ(CtextDecode(&text), nullptr);
}

// A header line read whole: its name, its value without comments and each parameter in order.
TEST(HeaderSyntax, HeaderRecords)
{
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    // A null value on a named row stands for the long line, whose value is compared with 255
    // letters below. In the last row the empty parameter ends the list, so a=1 is lost;
    // ParseParameterList above reads on past such gaps.
    const struct {
        const char* what;
        std::string line;
        bool named;
        const char* name;
        const char* value;
        Parameters parameters;
    } rows[] = {
        {"parameters in order", "Content-Type: text/plain; charset=\"us-ascii\"; format=flowed\r\n", true,
            "Content-Type", "text/plain", {{"charset", "us-ascii"}, {"format", "flowed"}}},
        {"comments and a name alone", "Content-Type : text/html (old) ; (c) flag ;x=\"a;b\"", true, "Content-Type",
            "text/html", {{"flag", "<none>"}, {"x", "a;b"}}},
        {"no parameters", "Subject: hello there", true, "Subject", "hello there", {}},
        {"no colon after the name", "Subject hello", false, nullptr, nullptr, {}},
        {"long value kept to 255 bytes", "X: " + std::string(300, 'v'), true, "X", nullptr, {}},
        {"an empty parameter ends them", "X: v; ; a=1", true, "X", "v", {}},
    };
    for (const auto& row : rows) {
        MMHeaderRecord* record = ParseHeaderMIME(row.line.c_str());
        ASSERT_NE(record, nullptr) << row.what;
        // A line that is no field still yields a record, with its members null, and that record
        // has to be freed as well.
        if (!row.named) {
            EXPECT_EQ(record->name, nullptr) << row.what;
            EXPECT_EQ(record->value, nullptr) << row.what;
            EXPECT_EQ(record->parameters, nullptr) << row.what;
            FreeHeaderMIME(record);
            continue;
        }
        EXPECT_STREQ(record->name, row.name) << row.what;
        if (row.value != nullptr)
            EXPECT_STREQ(record->value, row.value) << row.what;
        else
            EXPECT_EQ(std::string(record->value), std::string(255, 'v')) << row.what;
        Parameters found;
        // A field without parameters has a null list, not a list with a count of 0.
        if (record->parameters != nullptr) {
            EXPECT_GT(record->parameters->N, 0u) << row.what;
            // The list keeps its entries as raw data; N counts whole MMParameter pairs, not bytes.
            const auto* pairs = reinterpret_cast<const MMParameter*>(record->parameters->data);
            for (uint32_t i = 0; i < record->parameters->N; ++i)
                found.emplace_back(pairs[i].name, pairs[i].value != nullptr ? pairs[i].value : "<none>");
        }
        EXPECT_EQ(found, row.parameters) << row.what;
        FreeHeaderMIME(record);
    }
}

TEST(HeaderSyntax, AddressListsAndTextPairs)
{
    char* list = ConcatAddrList(nullptr, "a@example.org");
    // The returned list takes the place of the one passed in, so the old pointer is not used
    // again. A null address leaves the list as it is.
    list = ConcatAddrList(list, "b@example.org");
    list = ConcatAddrList(list, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list, "a@example.org; b@example.org");
    Pfree(list);

    const char* text = "x";
    int32_t length = 1;
    // The pointer refers to a string literal, so the reset may forget it but must not free it.
    XtextReset(&text, &length);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);
}

} // namespace
