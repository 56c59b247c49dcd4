/*
 * Checks the property map of Sample through its accessors: the defaults, the placeholder for
 * absent keys, and the conversion of each value type to text.
 */
#include "Tivor/Sample/Sample.h"

#include <gtest/gtest.h>

namespace {

using Tivor::Sample;

TEST(Sample, StartsUnset)
{
    Sample sample;
    EXPECT_EQ(sample.pid, -1);
    EXPECT_EQ(sample.uid, -1);
    EXPECT_TRUE(sample.properties.empty());
    EXPECT_TRUE(sample.categories.empty());
}

TEST(Sample, AbsentKeyReadsAsNonExisted)
{
    Sample sample;
    EXPECT_EQ(sample.get(Sample::FILENAME), "<non existed>");
    EXPECT_FALSE(sample.contains(Sample::FILENAME));
    // An empty value still counts as present, so contains, not the text, tells it from an absent
    // key.
    sample.set(Sample::FILENAME, "");
    EXPECT_EQ(sample.get(Sample::FILENAME), "");
    EXPECT_TRUE(sample.contains(Sample::FILENAME));
}

TEST(Sample, SettersStoreTextAndOverwrite)
{
    Sample sample;
    sample.set(Sample::SCAN_ID, 1234);
    sample.set(Sample::POPUP, true);
    sample.set(Sample::MALWARE_IS_STORED, false);
    // Needs the const char* overload: without it a literal would convert to bool and store "true".
    sample.set(Sample::TYPE, "file");
    sample.set(Sample::TYPE, std::string("url"));
    sample.set(Sample::MALWARE_ID, -7);
    EXPECT_EQ(sample.get(Sample::SCAN_ID), "1234");
    EXPECT_EQ(sample.get(Sample::POPUP), "true");
    EXPECT_EQ(sample.get(Sample::MALWARE_IS_STORED), "false");
    EXPECT_EQ(sample.get(Sample::TYPE), "url");
    EXPECT_EQ(sample.get(Sample::MALWARE_ID), "-7");
    // Six calls leave five entries, because TYPE was set twice.
    EXPECT_EQ(sample.properties.size(), 5u);
}

} // namespace
