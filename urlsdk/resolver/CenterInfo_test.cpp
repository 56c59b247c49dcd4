// A centre's ping history: the window and its average.

#include "CenterInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace RAVOSDK {
namespace {

TEST(CenterInfo, AverageOverTheWindow)
{
    struct {
        uint32_t window;
        std::vector<uint32_t> values;
        uint32_t average;
    } cases[] = {
        {1, {10, 20, 30, 40}, 40},  // the last value only
        {3, {10, 20, 30, 40}, 30},  // 20, 30, 40
        {3, {10, 21}, 15},          // integer division
        {0, {7, 9}, 9},             // a zero window still keeps the last value
        {2, {0xFFFFFFF0u, 0x20}, 8}, // the sum wraps as unsigned 32 bits
    };
    for (const auto& c : cases) {
        CCenterInfo::CCenterPingInfoHolder holder(c.window);
        for (uint32_t value : c.values)
            holder.UpdateLastPing(value);
        EXPECT_EQ(c.average, holder.GetAveragePingLatency()) << c.window;
    }
}

TEST(CenterInfo, CentresOrderByAverage)
{
    CCenterInfo fast("a", 1), slow("b", 1);
    fast.m_PingInfo.UpdateLastPing(100);
    slow.m_PingInfo.UpdateLastPing(151);
    EXPECT_TRUE(CCenterInfo::PingCmp_t()(fast, slow));
    EXPECT_FALSE(CCenterInfo::PingCmp_t()(slow, fast));
    slow.m_PingInfo.UpdateLastPing(100);
    EXPECT_FALSE(CCenterInfo::PingCmp_t()(fast, slow));
}

} // namespace
} // namespace RAVOSDK
