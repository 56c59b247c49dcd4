#include "Tivor/QuarantineManager.h"
#include "Tivor/Sample.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

using Tivor::QuarantineManager;

namespace {

TEST(QuarantineManager, ClassifyDetection)
{
    struct Case {
        const char* type;
        const char* subtype;
        const char* detection;
        const char* action;
        unsigned code;
    };
    const Case cases[] = {
        {"200", "0", "0", "0", 3},   {"1", "112", "0", "0", 3},  {"1", "1", "5", "3", 3},
        {"1", "1", "5", "10", 3},    {"1", "1", "5", "7", 3},    {"1", "1", "0", "3", 0},
        {"20", "1", "0", "3", 1},    {"20", "1", "5", "4", 1},   {"100", "1", "5", "1", 2},
        {"7", "1", "5", "1", 0},     {"", "", "", "", 0},        {"<non existed>", "<non existed>", "<non existed>", "<non existed>", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuarantineManager::classifyDetection(c.type, c.subtype, c.detection, c.action), c.code)
            << c.type << " " << c.subtype << " " << c.detection << " " << c.action;
}

TEST(QuarantineManager, Crc32)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "digits", "123456789abc");
    EXPECT_EQ(QuarantineManager::crc32(dir / "digits", 9), 0xCBF43926u);
    EXPECT_EQ(QuarantineManager::crc32(dir / "digits", 0), 0u);
    hx::test::LogCapture log("QRNTN");
    EXPECT_EQ(QuarantineManager::crc32(dir / "missing", 9), 0u);
    EXPECT_TRUE(log.contains("ERROR Cannot open file " + dir / "missing"));
}

TEST(QuarantineManager, ExclusionListAndFailingOperations)
{
    QuarantineManager& quarantine = QuarantineManager::instance();
    Tivor::Sample sample;
    sample.set(Tivor::Sample::FILENAME, "/data/excluded");
    EXPECT_FALSE(quarantine.isExcluded("/data/excluded"));
    EXPECT_FALSE(quarantine.add(&sample, false, false));
    EXPECT_FALSE(quarantine.isExcluded("/data/excluded"));
    EXPECT_TRUE(quarantine.add(&sample, true, true));
    EXPECT_TRUE(quarantine.isExcluded("/data/excluded"));
    EXPECT_FALSE(quarantine.isExcluded("/data/other"));

    Tivor::QuarantinedInfoItem item;
    EXPECT_FALSE(quarantine.getInfo("/data/excluded", item));
    EXPECT_FALSE(quarantine.restoreSample(&sample));
    char* buffer = reinterpret_cast<char*>(&item);
    EXPECT_EQ(quarantine.getItemAsBuffer("/data/excluded", buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(quarantine.encodeDiscardInfo(Tivor::QuarantinedInfoDiscard(0, 1, 2, "md5", "/p")), "");
}

} // namespace
