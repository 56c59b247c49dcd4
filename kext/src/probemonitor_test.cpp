#include "kext/configuration.h"
#include "kext/probemonitor.h"

#include "Tivor/Kpi/Clock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class ProbeMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tivor::Kpi::setClockHook([this] { return nowMs.load() * 1000; });
        ASSERT_EQ(avpm_cfg_init(), 0);
        ASSERT_EQ(avpm_sd_init(), 0);
    }
    void TearDown() override
    {
        avpm_sd_stop();
        avpm_cfg_stop();
        Tivor::Kpi::setClockHook(nullptr);
    }
    void timeouts(int count)
    {
        avpm_sd_monitor(SD_SYNC_SENT, 1, 1);
        for (int i = 0; i < count; ++i)
            avpm_sd_monitor(SD_TIMEOUT, 1, 1);
    }
    std::atomic<uint64_t> nowMs{1000000};
};

TEST_F(ProbeMonitor, SwitchesOnOnlyPastBothThresholds)
{
    struct Case {
        const char* name;
        int timeouts;
        uint64_t after;
        int on;
    } cases[] = {
        {"three time-outs are not enough, however long ago", 3, 60000, 0},
        {"four time-outs inside the watching period", 4, 8000, 0},
        {"four time-outs and the period over", 4, 8001, 1},
    };
    for (const auto& c : cases) {
        avpm_sd_stop();
        ASSERT_EQ(avpm_sd_init(), 0);
        timeouts(c.timeouts);
        nowMs += c.after;
        EXPECT_EQ(avpm_sd_active_smode(), c.on) << c.name;
    }
}

TEST_F(ProbeMonitor, ProbeAnsweredLateKeepsTheModeANewProbeAfterItsValidity)
{
    timeouts(4);
    nowMs += 8001;
    ASSERT_EQ(avpm_sd_active_smode(), 1);
    EXPECT_EQ(avpm_sd_active_probe(), 0) << "no probe sent yet";
    avpm_sd_update_probe(42, 1000);
    EXPECT_EQ(avpm_sd_active_probe(), 1);

    nowMs += 1500;
    avpm_sd_monitor(SD_UNMATCHED_ANSWER, 42, 0);
    EXPECT_EQ(avpm_sd_active_smode(), 1) << "a probe answered after its time-out ended the mode";

    nowMs += 3500; // 5000 ms after the probe: still its validity
    EXPECT_EQ(avpm_sd_active_probe(), 1);
    nowMs += 1;
    EXPECT_EQ(avpm_sd_active_probe(), 0) << "the next request must become a new probe";

    avpm_sd_update_probe(43, 1000);
    nowMs += 100;
    avpm_sd_monitor(SD_UNMATCHED_ANSWER, 99, 0);
    EXPECT_EQ(avpm_sd_active_smode(), 1) << "an answer to another id ended the mode";
    avpm_sd_monitor(SD_UNMATCHED_ANSWER, 43, 0);
    EXPECT_EQ(avpm_sd_active_smode(), 0);
}

TEST_F(ProbeMonitor, AnyWaitedAnswerEndsTheModeAndResetsTheCount)
{
    timeouts(4);
    nowMs += 8001;
    ASSERT_EQ(avpm_sd_active_smode(), 1);
    avpm_sd_monitor(SD_ANSWER, 5, 1);
    EXPECT_EQ(avpm_sd_active_smode(), 0);
    // The count started again: three new time-outs do not switch it back on.
    timeouts(3);
    nowMs += 9000;
    EXPECT_EQ(avpm_sd_active_smode(), 0);
}

} // namespace
