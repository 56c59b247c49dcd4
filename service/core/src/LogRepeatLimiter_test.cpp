/*
 * Tests the limiter first with invented times, which makes window edges exact, and then through
 * the logging macros with the real clock. In the first part the test itself does what a logging
 * site does: it calls next() and, when told to write, reports the line through opened(). The
 * second part checks the lines that reach the log, and that a disabled level costs no message
 * building.
 */
#include "Tivor/Base/LogRepeatLimiter.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Tivor::LogRepeatLimiter;
using namespace std::chrono_literals;

TEST(LogRepeatLimiter, HoldsTheRepeatsOfASecondAndCountsThemBeforeTheNextLine)
{
    struct Step {
        std::chrono::milliseconds at;
        bool write;
        const char* summary;
    };
    // The line at 999 is still held and the one at 1000 is written, so a window excludes its end.
    // The window is then two seconds, which holds 1200. At 5000 four seconds have passed, exactly
    // twice the window and thus too late to double it again. At 7000 nothing had been held, so the
    // summary is empty.
    const Step steps[] = {
        {0ms, true, ""},
        {100ms, false, ""},
        {500ms, false, ""},
        {999ms, false, ""},
        {1000ms, true, "line at 0 ... repeated 3 times"},
        {1200ms, false, ""},
        {5000ms, true, "line at 1000 ... repeated 1 times"},
        {7000ms, true, ""},
        {7001ms, false, ""},
    };
    LogRepeatLimiter site;
    const LogRepeatLimiter::Clock::time_point start{};
    for (const Step& step : steps) {
        const LogRepeatLimiter::Turn turn = site.next(start + step.at);
        EXPECT_EQ(turn.write, step.write) << step.at.count();
        EXPECT_EQ(turn.summary, step.summary) << step.at.count();
        if (turn.write)
            site.opened("line at " + std::to_string(step.at.count()));
    }
}

TEST(LogRepeatLimiter, ASiteThatKeepsFiringIsToldAtGrowingIntervalsAndStartsAgainAfterASilence)
{
    // A line every 10 ms for ten minutes, as a busy machine gives a queue that stays full.
    LogRepeatLimiter site;
    // The clock's zero point serves as the start, as only differences between times matter.
    const LogRepeatLimiter::Clock::time_point start{};
    std::vector<std::chrono::milliseconds> written;
    unsigned long counted = 0;
    auto at = 0ms;
    for (; at < 600s; at += 10ms) {
        const LogRepeatLimiter::Turn turn = site.next(start + at);
        if (!turn.write)
            continue;
        written.push_back(at);
        // Takes the number after "repeated ", which is nine characters long. The added one stands
        // for the written line that opened the window: the first window gives 99 held plus 1, the
        // 100 lines from 0 to 990 ms.
        if (!turn.summary.empty())
            counted += std::stoul(turn.summary.substr(turn.summary.find("repeated ") + 9)) + 1;
        site.opened("busy");
    }
    // 1, 2, 4 … 64 s, then every 64 s: a handful of lines, and every held line counted.
    const std::vector<std::chrono::milliseconds> expected{0ms,    1000ms, 3000ms,  7000ms,  15000ms, 31000ms,
                                                          63000ms, 127000ms, 191000ms, 255000ms, 319000ms,
                                                          383000ms, 447000ms, 511000ms, 575000ms};
    EXPECT_EQ(written, expected);
    // The summaries cover the 57500 lines before 575000 ms, and the one added on both sides is the
    // line written at that moment. The lines held after it have not been told yet.
    EXPECT_EQ(counted + 1, static_cast<unsigned long>(575000 / 10) + 1);

    // Silent for longer than twice the window: the next burst is told within a second again.
    at += 200s;
    // The loop ended at 600 s, so this is 800 s, 225 s after the last written line. That is beyond
    // twice the 64 s window, so the window returns to one second even though lines were held.
    EXPECT_TRUE(site.next(start + at).write);
    site.opened("again");
    EXPECT_FALSE(site.next(start + at + 500ms).write);
    const LogRepeatLimiter::Turn second = site.next(start + at + 1000ms);
    // Exactly one second after "again", which would still be held if the long window had stayed.
    EXPECT_TRUE(second.write);
    EXPECT_EQ(second.summary, "again ... repeated 1 times");
}

TEST(LogRepeatLimiter, StartingAfreshForgetsWhatWasHeld)
{
    LogRepeatLimiter site;
    const LogRepeatLimiter::Clock::time_point start{};
    ASSERT_TRUE(site.next(start).write);
    site.opened("first");
    ASSERT_FALSE(site.next(start + 10ms).write);
    LogRepeatLimiter::startAllAfresh();
    // Only 20 ms after the first line, well within its window, so it is the reset alone that lets
    // this one through.
    const LogRepeatLimiter::Turn turn = site.next(start + 20ms);
    EXPECT_TRUE(turn.write);
    // The line held at 10 ms is forgotten and never reported.
    EXPECT_EQ(turn.summary, "");
}

class LimitedSites : public ::testing::Test {
protected:
    // Keeps a window opened by one test from swallowing the first lines of the next.
    void SetUp() override { LogRepeatLimiter::startAllAfresh(); }

    // Two places in the code: each has a limiter of its own.
    void unknownRoute(int i) { HX_LOG_ERROR_LIMITED(logger, "Request handler not found: R" << i); }
    // Called in the middle of the other site's burst, to show that the two don't hold each other's
    // lines.
    void peer(const std::string& name) { HX_LOG_INFO_LIMITED(logger, "New peer connected: " << name); }

    hx::test::LogCapture capture{"limiter_test"};
    log4cplus::Logger logger = log4cplus::Logger::getInstance("limiter_test");
};

TEST_F(LimitedSites, ABurstWritesOneLineAndItsCountWhenTheSiteLogsAgain)
{
    const auto start = LogRepeatLimiter::Clock::now();
    for (int i = 0; i < 100; ++i) {
        unknownRoute(i);
        if (i == 50)
            peer("A");
    }
    const auto burst = LogRepeatLimiter::Clock::now() - start;
    // A slow run would open a second window and spoil the expected count, so it is reported as
    // such here.
    ASSERT_LT(burst, LogRepeatLimiter::Window) << "the burst outlasted the window it is meant to fill";
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ERROR Request handler not found: R0", "INFO New peer connected: A"}));

    // The second is over once the clock says so; the site's next line brings the count.
    while (LogRepeatLimiter::Clock::now() - start <= LogRepeatLimiter::Window)
        std::this_thread::sleep_for(10ms);
    // Of the hundred lines R0 to R99 the first was written and 99 were held. This call writes the
    // summary, with R0's text, before its own line.
    unknownRoute(100);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ERROR Request handler not found: R0", "INFO New peer connected: A",
                                                         "ERROR Request handler not found: R0 ... repeated 99 times",
                                                         "ERROR Request handler not found: R100"}));
}

TEST_F(LimitedSites, NothingIsBuiltOrCountedWhileTheLevelIsOff)
{
    int built = 0;
    // Counts how often the message is put together, since the macro is given the call as part of
    // its text.
    const auto text = [&] { return ++built; };
    logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    for (int i = 0; i < 3; ++i)
        HX_LOG_INFO_LIMITED(logger, "quiet " << text());
    EXPECT_EQ(built, 0);
    logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    HX_LOG_INFO_LIMITED(logger, "loud " << text());
    // One call for the one line written, so the three quiet ones never ran the expression.
    EXPECT_EQ(built, 1);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"INFO loud 1"});
}

} // namespace
