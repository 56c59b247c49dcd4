/*
 * Checks how a text of name and value pairs is cut into tokens and looked up by index or by name.
 * Most cases sit in tables that pair an input with the expected result, and outputs are filled
 * with a wrong value first, so that a call that writes nothing is noticed.
 */
#include "drx/TokenString.h"

#include <gtest/gtest.h>

using drx::CTokenString;

TEST(TokenString, NamesAndValues)
{
    // Covers both value separators, blanks around each part, and a name without a value.
    CTokenString text("ServerName = a ; Port:80 ;Trace");
    std::string name, value;
    const char* names[] = {"ServerName", "Port", "Trace"};
    const char* values[] = {"a", "80", ""};
    for (int i = 0; i < 3; ++i) {
        text.NameAt(i, name);
        text.ValueAt(i, value);
        EXPECT_EQ(name, names[i]);
        EXPECT_EQ(value, values[i]);
    }
    // An index past the last token gives an empty name.
    text.NameAt(3, name);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(text.Get("port", value));
    EXPECT_EQ(value, "80");
    CTokenString token;
    text.TokenAt(1, token);
    EXPECT_EQ(token.GetText(), "Port:80");
}

TEST(TokenString, GetTable)
{
    // The rows fix these rules: a semicolon inside quotes does not split, the first of two equal
    // names wins, case is ignored, and a name must match whole, so neither "Nam" nor "Names" finds
    // "Name". Only the first separator ends the name, so the URL keeps its colons.
    struct Case {
        const char* text;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"Key=\"a;b\";X=1", "Key", true, "a;b"},
        {"Key=\"a;b\";X=1", "x", true, "1"},
        {"Key=abc\"", "Key", true, "abc"},
        {"Key=\"\"", "Key", true, ""},
        {"A=1;a=2", "A", true, "1"},
        {"Name=1", "Nam", false, ""},
        {"Name=1", "Names", false, ""},
        {"  ", "x", false, ""},
        {"", "x", false, ""},
        {"A = x y \t; B", "a", true, "x y"},
        {"A=1;  ", "A", true, "1"},
        {"URL=http://h:80/p", "url", true, "http://h:80/p"},
    };
    for (const Case& c : cases) {
        // A failed lookup must clear this text, not leave it.
        std::string value = "stale";
        EXPECT_EQ(CTokenString(c.text).Get(c.name, value), c.found) << c.text << " / " << c.name;
        EXPECT_EQ(value, c.value) << c.text << " / " << c.name;
    }
}

TEST(TokenString, EmptyLastToken)
{
    CTokenString text("A=1;  ");
    CTokenString token("seed");
    text.TokenAt(1, token);
    // Only blanks follow the last semicolon, so the token is empty and the seed is overwritten.
    EXPECT_EQ(token.GetText(), "");
    std::string name = "seed";
    text.NameAt(1, name);
    EXPECT_EQ(name, "");
}

TEST(TokenString, BoolForms)
{
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {{"YES", true}, {"true", true}, {"0x10", true}, {"1", true}, {"010", true},
                 {"FALSE", false}, {"no", false}, {"0", false}, {"", false}, {"abc", false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so Get has to write it. Even "abc" counts
        // as found and reads as false.
        bool flag = !c.expected;
        EXPECT_TRUE(CTokenString(std::string("F=") + c.value).Get("f", flag)) << c.value;
        EXPECT_EQ(flag, c.expected) << c.value;
    }
    // Unlike the string form, a missing name leaves the bool as it was.
    bool untouched = true;
    EXPECT_FALSE(CTokenString("G=0").Get("f", untouched));
    EXPECT_TRUE(untouched);
}

TEST(TokenString, OtherSeparators)
{
    CTokenString path("/a//b/c", '/');
    std::string name;
    // Each slash splits, so the leading one and the double one give empty tokens.
    const char* expected[] = {"", "a", "", "b", "c"};
    for (int i = 0; i < 5; ++i) {
        path.NameAt(i, name);
        EXPECT_EQ(name, expected[i]) << i;
    }
    // Two tabs in a row count as one separator here, so index 1 is the quoted field. Its inner tab
    // does not split it, and the quotes stay.
    CTokenString fields("one\t\t\"two\tx\"\tthree", '\t');
    fields.NameAt(1, name);
    EXPECT_EQ(name, "\"two\tx\"");
    fields.NameAt(2, name);
    EXPECT_EQ(name, "three");
}
