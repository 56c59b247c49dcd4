#include "Tivor/Kctl/Records.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Kctl;

TEST(KctlRecords, EventRecordBytes)
{
    EventRecord r{0x01000007, 1, 501, 1234, 99, 1234, 1000, 2, "/m/a", std::nullopt, std::nullopt};
    const auto bytes = encodeEvent(r);
    ASSERT_EQ(bytes.size(), 32 + 4 + 6 + 6 + 3u);
    EXPECT_EQ(hx::test::toHex(bytes.substr(0, 32)),
              "07000001" "01000000" "f5010000" "d2040000" "63000000" "d2040000" "e8030000" "02000000");
    EXPECT_EQ(bytes.substr(32), std::string("/m/a\0(null)\0(null)\0", 19));

    const auto back = decodeEvent(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, r.id);
    EXPECT_EQ(back->uid, 501u);
    EXPECT_EQ(back->path, "/m/a");
    EXPECT_FALSE(back->secondPath);
    EXPECT_FALSE(back->owner);

    r.secondPath = "/m/old";
    const auto renamed = decodeEvent(encodeEvent(r));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->secondPath.value_or(""), "/m/old");
}

TEST(KctlRecords, MalformedPacketsAreRefused)
{
    const auto good = encodeEvent(EventRecord{1, 1, 0, 1, 1, 1, 0, 0, "/x", std::nullopt, std::nullopt});
    struct Case {
        const char* name;
        std::string packet;
    } cases[] = {
        {"shorter than the words", good.substr(0, 31)},
        {"texts without their last NUL", good.substr(0, good.size() - 1)},
        {"words only", good.substr(0, 32)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decodeEvent(c.packet)) << c.name;
    EXPECT_FALSE(decodeAnswer(std::string(11, '\0')));
    EXPECT_FALSE(decodeAnswer(std::string(13, '\0')));
    EXPECT_FALSE(decodeKernelEvent(std::string(27, '\0')));
}

TEST(KctlRecords, AnswerConfigurationAndTag)
{
    const auto answer = encodeAnswer({0x01000005, 1, 60000});
    EXPECT_EQ(hx::test::toHex(answer), "05000001" "01000000" "60ea0000");
    const auto decoded = decodeAnswer(answer);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->value, 60000u);
    EXPECT_EQ(hx::test::toHex(tagged(Tag::Configuration, encodeConfigurationU32(1, 1, 1))),
              "01000000" "01000100" "04000000" "01000000");
    EXPECT_EQ(hx::test::toHex(encodeConfiguration(3, 8192, std::string("/a\0", 3))), "00200300" "03000000" "2f6100");
}

TEST(KctlRecords, KernelEvents)
{
    EXPECT_EQ(hx::test::toHex(encodeKernelEvent(controlRegisteredEvent())),
              "1c000000010000000300000002000000000000000100000000000000");
    const auto stop = decodeKernelEvent(encodeKernelEvent(stopEvent()));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->vendor, vendorCode(ControlName));
    EXPECT_EQ(stop->code, 768u);
    EXPECT_EQ(stop->eventClass, 0u);
    // Both ends compile the same function: it must not depend on anything but the name.
    EXPECT_EQ(vendorCode("com.halvex.kext.control"), vendorCode(std::string("com.halvex.kext.control")));
    EXPECT_NE(vendorCode("com.halvex.kext.control"), vendorCode("com.halvex.kext.contro1"));
}

} // namespace
