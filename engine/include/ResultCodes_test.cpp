/*
 * Pins the engine's result codes: how the top two bits of a code decide success or failure, and
 * which code each system error number becomes. The last test checks the build instead, a 32-bit
 * target with a run folder defined.
 */
#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <utility>

TEST(ResultCodes, SignRuleTreatsInformationAsSuccessAndWarningsAsFailure)
{
    EXPECT_TRUE(zetSucceeded(ZET_OK));
    EXPECT_TRUE(zetSucceeded(ZET_I_ALREADY_PRESENT));
    EXPECT_FALSE(zetSucceeded(ZET_W_NO_MORE_ITEMS));
    EXPECT_FALSE(zetSucceeded(ZET_W_NOT_HANDLED));
    EXPECT_FALSE(zetSucceeded(ZET_E_FAIL));
    EXPECT_FALSE(zetSucceeded(QIVAPI_E_NO_SUCH_OBJECT));
    EXPECT_TRUE(zetFailed(ZET_E_NOT_PE_IMAGE));
    // The largest value with both top bits clear: severity 0 is no failure, whatever the lower 30
    // bits hold.
    EXPECT_FALSE(zetFailed(0x3FFFFFFFu));
}

TEST(ResultCodes, SeverityBitsOfEachGroup)
{
    EXPECT_EQ(ZET_I_ALREADY_PRESENT >> 30, 1u);
    for (ZETRESULT w : {ZET_W_BUFFER_TOO_SMALL, ZET_W_PARTIAL, ZET_W_NOT_HANDLED})
        EXPECT_EQ(w >> 30, 2u) << std::hex << w;
    for (ZETRESULT e : {ZET_E_FAIL, ZET_E_CANNOT_CREATE, ZET_E_BAD_IMAGE, QIVAPI_E_HTTP_FAILED, QIVAPI_E_WRONG_SIZE})
        EXPECT_EQ(e >> 30, 3u) << std::hex << e;
}

TEST(ResultCodes, SystemErrorTranslation)
{
    // Errors may share a code: 8 and 14 both give 0xC0000006. 122 gives a warning (0x80000001 >>
    // 30 is 2), which still counts as failure.
    const std::pair<std::uint32_t, ZETRESULT> table[] = {
        {0, ZET_OK},
        {2, 0xC000000Au},
        {5, 0xC0000008u},
        {6, 0xC0000003u},
        {8, 0xC0000006u},
        {14, 0xC0000006u},
        {87, 0xC0000002u},
        {122, 0x80000001u},
        {3, 0xC0000001u},
        {32, 0xC0000001u},
        {0xFFFFFFFFu, 0xC0000001u},
    };
    for (const auto& [error, code] : table)
        EXPECT_EQ(zetFromSystemError(error), code) << "system error " << error;
}

TEST(EngineTree, IsThirtyTwoBitWithItsRunFolderCompiledIn)
{
    EXPECT_EQ(sizeof(void*), 4u);
    EXPECT_STRNE(HX_QIVAPI_RUN_DIR, "");
}
