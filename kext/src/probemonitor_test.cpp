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

// Time-outs of waits the service outlasted by answering others (or answering late, or saying a
// file is still in the engine) are the slowness of those files, not a stuck service.
TEST_F(ProbeMonitor, OnlyTimeOutsWithNoAnswerSinceTheirSendingCount)
{
    struct Case {
        const char* name;
        // The answer before the waits were sent (-1: none), between sending and time-out (1) or none (0).
        int answer;
        int event;
        int on;
        // Each wait was held while the service said its file was in the engine.
        bool analysing = false;
    } cases[] = {
        {"no answer at all", 0, 0, 1},
        {"an answer before the waits were sent", -1, SD_ANSWER, 1},
        {"an answer to another wait while they waited", 1, SD_ANSWER, 0},
        {"a late answer while they waited", 1, SD_UNMATCHED_ANSWER, 0},
        {"word that another file is still in the engine while they waited", 1, SD_STILL_ANALYSING, 0},
        {"that word before the waits were sent", -1, SD_STILL_ANALYSING, 1},
        {"no answer, each held while its own file was in the engine", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        avpm_sd_stop();
        ASSERT_EQ(avpm_sd_init(), 0);
        if (c.answer < 0) {
            avpm_sd_monitor(c.event, 9, 2);
            nowMs += 1;
        }
        avpm_sd_monitor(SD_SYNC_SENT, 1, 4);
        const uint64_t sent = nowMs.load() * 1000;
        nowMs += 10;
        if (c.answer > 0)
            avpm_sd_monitor(c.event, 9, 5);
        nowMs += 990;
        for (uint32_t id = 1; id <= 4; ++id)
            avpm_sd_timed_out(id, sent, 4, c.analysing);
        nowMs += 8001;
        EXPECT_EQ(avpm_sd_active_smode(), c.on);
    }
}

} // namespace
