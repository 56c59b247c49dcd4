/*
 * Checks a comma-separated list that keeps its items escaped in one text and decodes them on
 * reading. The tests cover parsing, appending, lookup by name or index, erasing by iterator, and
 * the two SplitLine functions, which treat empty pieces differently.
 */
#include "drx/Tokenizer.h"

#include <gtest/gtest.h>

#include <climits>

using Tokenizer = drx::DRXTokenizer<std::string, char>;

namespace {

// Collects the decoded items through the iterator, so each comparison also exercises stepping and
// the end test.
std::vector<std::string> values(const Tokenizer& t)
{
    std::vector<std::string> out;
    for (auto it = t.begin(); it != t.end(); ++it) {
        std::string v;
        it.GetValue(v);
        out.push_back(v);
    }
    return out;
}

} // namespace

TEST(Tokenizer, ItemsAndNormalisation)
{
    using V = std::vector<std::string>;
    // An empty item is stored as one blank, which sets a list with one empty item apart from an
    // empty text with none. An escaped comma stays in its item, while an escaped backslash leaves
    // the comma after it as a separator. A lone backslash at the end stays in the text but not in
    // the value.
    struct Case {
        const char* text;
        const char* normalised;
        V items;
    } cases[] = {
        {",a,,b,", " ,a, ,b, ", {"", "a", "", "b", ""}},
        {"", "", {}},
        {" ", " ", {""}},
        {"a\\,b,c", "a\\,b,c", {"a,b", "c"}},
        {"a\\\\,b", "a\\\\,b", {"a\\", "b"}},
        {"x\\n\\ry\\", "x\\n\\ry\\", {"x\n\ry"}},
        {"  p , q\t", "  p , q\t", {"p", "q"}},
    };
    for (const Case& c : cases) {
        Tokenizer t(c.text);
        EXPECT_EQ(t.GetText(), c.normalised) << c.text;
        EXPECT_EQ(values(t), c.items) << c.text;
    }
}

TEST(Tokenizer, PushBackRoundTripsAndNumbers)
{
    Tokenizer t("");
    // Comma, backslash, newline and carriage return must all be escaped, or reading the items back
    // would give other values.
    t.push_back("a,b\\c\nd\re");
    t.push_back("");
    t.push_back(std::string("k"), -12);
    t.push_back(std::string("z"), 0u);
    t.push_back(std::string("m"), INT_MIN);
    EXPECT_EQ(t.GetText(), "a\\,b\\\\c\\nd\\re, ,k=-12,z=0,m=-2147483648");
    EXPECT_EQ(values(t), (std::vector<std::string>{"a,b\\c\nd\re", "", "k=-12", "z=0", "m=-2147483648"}));
    EXPECT_EQ(t.GetTokenCount(), 5);
}

TEST(Tokenizer, GetByNameAndIndex)
{
    Tokenizer t("a=1,PORT= 80 ,abc=x\\,y,f=2.5,n=-7,last=end");
    unsigned int port = 0;
    EXPECT_TRUE(t.get("port", port));
    EXPECT_EQ(port, 80u);
    std::string s;
    EXPECT_TRUE(t.get("ab", s)); // a prefix matches the first item that begins with it
    EXPECT_EQ(s, "x,y");
    double f = 0;
    EXPECT_TRUE(t.get("f", f));
    EXPECT_DOUBLE_EQ(f, 2.5);
    int n = 0;
    EXPECT_TRUE(t.get("n", n));
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(t.get("last", s));
    EXPECT_EQ(s, "end");
    s = "keep";
    EXPECT_FALSE(t.get("zz", s));
    EXPECT_EQ(s, "keep");
    // The second item begins with a blank, and lookup by name does not skip it.
    Tokenizer spaced("a=1, port=80");
    EXPECT_FALSE(spaced.get("port", port));

    EXPECT_TRUE(t.get(1, s));
    // Lookup by index gives the whole item, with only its outer blanks removed.
    EXPECT_EQ(s, "PORT= 80");
    EXPECT_FALSE(t.get(-1, s));
    // Six items, so 5 is the last valid index.
    EXPECT_FALSE(t.get(6, s));
    Tokenizer numbers("12abc,x");
    unsigned int u = 99;
    // True means that the item exists, not that it is a number: "12abc" gives 12 and "x" gives 0.
    EXPECT_TRUE(numbers.get(0, u));
    EXPECT_EQ(u, 12u);
    EXPECT_TRUE(numbers.get(1, u));
    EXPECT_EQ(u, 0u);

    Tokenizer token(" key = v a l ");
    std::string name, value;
    token.begin().GetToken(name, value);
    // The blank before the equals sign stays in the name, while the value is trimmed at both ends.
    EXPECT_EQ(name, "key ");
    EXPECT_EQ(value, "v a l");
}

TEST(Tokenizer, Erase)
{
    Tokenizer t("a,b,c");
    auto second = t.begin();
    ++second;
    // The end iterator is not part of the erased range, and the comma next to the erased items
    // goes too.
    t.erase(second, t.end());
    EXPECT_EQ(t.GetText(), "a");
    Tokenizer all("a,b,c");
    all.erase(all.begin(), all.end());
    EXPECT_EQ(all.GetText(), "");
    Tokenizer head("a,b,c");
    auto b = head.begin();
    ++b;
    head.erase(head.begin(), b);
    EXPECT_EQ(head.GetText(), "b,c");
    EXPECT_EQ(head.GetTokenCount(), 2);
}

TEST(Tokenizer, SplitLine)
{
    using V = std::vector<std::string>;
    // The free function keeps a trailing empty piece and returns one empty piece for an empty
    // text; the member returns neither. Both decode escapes and keep blanks.
    struct Case {
        const char* text;
        char sep;
        V free;
        V member;
    } cases[] = {
        {"10-20", '-', {"10", "20"}, {"10", "20"}},
        {"", ',', {""}, {}},
        {"a,,b,", ',', {"a", "", "b", ""}, {"a", "", "b"}},
        {" a\\,b ,c\\n", ',', {" a,b ", "c\n"}, {" a,b ", "c\n"}},
    };
    for (const Case& c : cases) {
        // The existing entry shows that the free function appends and does not replace.
        V pieces{"kept"};
        drx::SplitLine(std::string(c.text), pieces, c.sep);
        V expected{"kept"};
        expected.insert(expected.end(), c.free.begin(), c.free.end());
        EXPECT_EQ(pieces, expected) << c.text;
        V member;
        Tokenizer::SplitLine(c.text, member, c.sep);
        EXPECT_EQ(member, c.member) << c.text;
    }
}
