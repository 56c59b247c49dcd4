/*
 * Walks one sample through the process-wide quarantine: its path counts as excluded only after
 * add() is called with exclude set, while info, restore and buffer requests report failure.
 */
#include "Tivor/QuarantineManager.h"
#include "Tivor/Sample.h"

#include <gtest/gtest.h>

using Tivor::QuarantineManager;

namespace {

TEST(QuarantineManager, ExclusionListAndFailingOperations)
{
    QuarantineManager& quarantine = QuarantineManager::instance();
    Tivor::Sample sample;
    sample.set(Tivor::Sample::FILENAME, "/data/excluded");
    // Relies on nothing else in this process having added the path earlier, since the singleton
    // keeps its list between tests.
    EXPECT_FALSE(quarantine.isExcluded("/data/excluded"));
    EXPECT_FALSE(quarantine.add(&sample, false, false));
    EXPECT_FALSE(quarantine.isExcluded("/data/excluded"));
    EXPECT_TRUE(quarantine.add(&sample, true, true));
    EXPECT_TRUE(quarantine.isExcluded("/data/excluded"));
    EXPECT_FALSE(quarantine.isExcluded("/data/other"));

    Tivor::QuarantinedInfoItem item;
    EXPECT_FALSE(quarantine.getInfo("/data/excluded", item));
    EXPECT_FALSE(quarantine.restoreSample(&sample));
    // Starts from a non-null pointer, so the null check below proves that the call cleared it.
    char* buffer = reinterpret_cast<char*>(&item);
    EXPECT_EQ(quarantine.getItemAsBuffer("/data/excluded", buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
}

} // namespace
