/*
 * Checks the three key functions on literal keys, mainly at the edges: missing separators, a port
 * without digits and extreme levels.
 */
#include "KeyFunctions.h"

#include <gtest/gtest.h>

using namespace RAVOSDK;

TEST(KeyFunctions, Port)
{
    EXPECT_EQ(GetKeyPort("example.com:8080/a/b"), 8080);
    // The colon comes after the slash and so belongs to the path.
    EXPECT_EQ(GetKeyPort("example.com/a:99"), 80);
    EXPECT_EQ(GetKeyPort("example.com"), 80);
    EXPECT_EQ(GetKeyPort("example.com:443"), 443);
    EXPECT_EQ(GetKeyPort("h:x/"), 0);
}

TEST(KeyFunctions, Path)
{
    EXPECT_EQ(GetKeyPath("h:81/p/q"), "/p/q");
    EXPECT_EQ(GetKeyPath("h"), "");
    EXPECT_EQ(GetKeyPath("h/"), "/");
}

TEST(KeyFunctions, SubDomain)
{
    // ".b.c" gives nothing because its leading dot is not counted, which leaves one dot where
    // level 1 needs two.
    struct Case {
        uint32_t level;
        const char* key;
        const char* expected;
    } cases[] = {
        {1, "l1.l2.l3.l4/x", "l1.l2"}, {2, "l1.l2.l3.l4/x", "l1"}, {3, "l1.l2.l3.l4", ""},
        {1, "a.b", ""},                {0, "a.b.c", ""},           {1, "a.b.c:80/p.q.r", "a"},
        {1, ".b.c", ""},               {4294967295u, "a.b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetKeySubDomain(c.level, c.key), c.expected) << c.level << " " << c.key;
}
