/*
 * Feeds small INI texts to the parser and checks what ends up in which section, including odd
 * lines that are easy to misjudge. The second test covers replacement of sections across separate
 * parses.
 */
#include "drx/IniFile.h"

#include <gtest/gtest.h>

using drx::CIniFile;

TEST(IniFile, SectionsKeysAndValues)
{
    CIniFile ini;
    // "stray" comes before any section and is dropped. A ";" starts no comment, and "[s] x" is a
    // key because the line does not end in "]".
    EXPECT_TRUE(ini.ParseText("stray=1\n# comment\n\n   \t\n  [s]  \nmy key =  a b  \nX=1\nx=2\n;note\n"
                              "[s] x\na = b = c\n\"q\\\"=v\n[ 12 ]\nk=\r\nv\r\n[]\ne=1"));
    auto s = ini.GetSection("S");
    ASSERT_TRUE(s);
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"my key", "a b"}, {"x", "2"}, {"X", "2"}, {";note", ""}, {"[s] x", ""},
                 {"a", "b = c"},    {"\"q\\\"", "v"}};
    for (const Case& c : cases) {
        std::string value;
        EXPECT_TRUE(s->GetValue(c.key, value)) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    // Seven lookups above reach six entries, since "x" and "X" share one.
    EXPECT_EQ(s->GetValues().size(), 6u);
    // A repeated key takes the new value but keeps its first spelling.
    EXPECT_EQ(s->GetValues().find("x")->first, "X");
    std::string untouched = "keep";
    EXPECT_FALSE(s->GetValue("stray", untouched));
    EXPECT_EQ(untouched, "keep");
    auto twelve = ini.GetSection("12");
    ASSERT_TRUE(twelve);
    std::string v;
    // The carriage return is dropped, leaving k empty; the "v" after it is a key of its own.
    EXPECT_TRUE(twelve->GetValue("k", v));
    EXPECT_EQ(v, "");
    EXPECT_TRUE(twelve->GetValue("v", v));
    ASSERT_TRUE(ini.GetSection(""));
    EXPECT_TRUE(ini.GetSection("")->GetValue("E", v));
    EXPECT_EQ(v, "1");
    EXPECT_FALSE(ini.GetSection("missing"));
}

TEST(IniFile, LaterSectionReplacesEarlierOneButHandedOutSectionsLive)
{
    CIniFile ini;
    ini.ParseText("[A]\nx=1\n");
    auto first = ini.GetSection("a");
    ini.ParseText("[a]\ny=2\n[b\n");
    auto second = ini.GetSection("A");
    std::string v;
    EXPECT_FALSE(second->GetValue("x", v));
    EXPECT_TRUE(second->GetValue("y", v));
    EXPECT_EQ(v, "2");
    EXPECT_TRUE(second->GetValue("[b", v));
    EXPECT_TRUE(first->GetValue("x", v));
    EXPECT_EQ(ini.GetSections().size(), 1u);
    EXPECT_EQ(ini.GetSections().begin()->first, "a");
    // Carriage returns alone make one line.
    CIniFile cr;
    // Without a line feed this is the single line "[s]k=v", which is no section header and has no
    // section to go into.
    cr.ParseText("[s]\rk=v");
    EXPECT_TRUE(cr.GetSection("s]k=v") == nullptr);
    EXPECT_TRUE(cr.GetSections().empty());
}
