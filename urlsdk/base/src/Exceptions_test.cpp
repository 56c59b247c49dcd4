/*
 * Checks the texts and codes the exceptions carry, the length limit of the printf helpers, and
 * which constructors write a trace. The trace test depends on order, as it first discards older
 * output.
 */
#include "drx/Exceptions.h"
#include "drx/Format.h"

#include "ProbeSupport.h"

#include <gtest/gtest.h>

TEST(Exceptions, MessagesAndCodes)
{
    drx::DRXExcep root("plain text", false);
    EXPECT_STREQ(root.what(), "plain text");

    drx::DRXApiExcep api(111, false);
    EXPECT_STREQ(api.what(), "API Error (111)");
    EXPECT_EQ(api.GetCode(), 111);
    EXPECT_EQ(drx::DRXApiExcep::BuildErrorString(-5), "API Error (-5)");

    // Only the low 32 bits reach the text; the code keeps all of them.
    long wide = (1L << 32) + 7;
    drx::DRXApiExcep big(wide, false);
    EXPECT_STREQ(big.what(), "API Error (7)");
    EXPECT_EQ(big.GetCode(), wide);

    drx::DRXAppExcep app("disk full", 28);
    // The copy must keep both text and code, since a thrown object may be copied on its way to the
    // handler.
    drx::DRXAppExcep copy(app);
    EXPECT_STREQ(copy.what(), "disk full");
    EXPECT_EQ(copy.GetCode(), 28);
    try {
        throw drx::DRXApiExcep(4, false);
    } catch (const drx::DRXExcep& e) {
        EXPECT_STREQ(e.what(), "API Error (4)");
    }
}

TEST(Format, PrintfFormsCutLongResults)
{
    std::string text = "old";
    drx::DRXSPrintf(text, "%d-%s", 7, "x");
    EXPECT_EQ(text, "7-x");
    drx::DRXSPrintfAppend(text, "/%03d", 5);
    EXPECT_EQ(text, "7-x/005");
    std::string huge(30000, 'a');
    // One call yields at most 20479 characters. For the append form the limit applies to the new
    // piece alone, so the seven characters already there are added on top.
    EXPECT_EQ(drx::DRXSPrintf("%s", huge.c_str()).size(), 20479u);
    drx::DRXSPrintfAppend(text, "%s", huge.c_str());
    EXPECT_EQ(text.size(), 7u + 20479u);
}

TEST(Exceptions, TraceOnlyWhenAsked)
{
    drx::test::traced(""); // drop what came before
    drx::DRXExcep quiet("quiet failure", false);
    drx::DRXApiExcep quietCode(77, false);
    EXPECT_FALSE(drx::test::traced("DRXExcep: Error:"));
    // DRXAppExcep has no trace flag; it always asks its base to trace.
    drx::DRXAppExcep loud("loud failure", 5);
    EXPECT_TRUE(drx::test::traced("DRXExcep: Error: loud failure"));
    drx::DRXApiExcep tracedCode(78, true);
    EXPECT_TRUE(drx::test::traced("DRXExcep: Error: API Error (78)"));
}
