/*
 * Drives the keyed limiter with made-up times, so windows pass without waiting, and then tests the
 * logging macro against the real clock. The feed helper plays the caller's part: it asks for a
 * turn, reports the text of a line it writes, and returns the summaries followed by that line.
 * Expected results are therefore whole lines in the order a log would show them.
 */
#include "Tivor/Base/KeyedLogRepeatLimiter.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tivor::KeyedLogRepeatLimiter;
using Tivor::LogRepeatLimiter;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Feeds one line of key at offset and returns what the site writes for it.
Lines feed(KeyedLogRepeatLimiter& site, const std::string& key, std::chrono::milliseconds at)
{
    const KeyedLogRepeatLimiter::Turn turn = site.next(key, KeyedLogRepeatLimiter::Clock::time_point{} + at);
    Lines written = turn.summaries;
    if (turn.write) {
        const std::string text = key + " at " + std::to_string(at.count());
        // The text has to be reported after next(), which clears the old one; the next summary
        // begins with it.
        site.opened(key, text);
        written.push_back(text);
    }
    return written;
}

TEST(KeyedLogRepeatLimiter, AFloodOfOneKeyIsHeldAndCountedWhileAnotherKeyStillShows)
{
    KeyedLogRepeatLimiter site;
    struct Step {
        const char* key;
        std::chrono::milliseconds at;
        Lines written;
    };
    // A opens at 0 and holds the lines at 10, 20 and 40, hence three repeats at 1000. B has its
    // own window from 30, so its line at 50 is held separately. By 9000 A has held nothing since
    // 1000, so no summary comes first.
    const Step steps[] = {
        {"A", 0ms, {"A at 0"}},
        {"A", 10ms, {}},
        {"A", 20ms, {}},
        {"B", 30ms, {"B at 30"}},
        {"A", 40ms, {}},
        {"B", 50ms, {}},
        {"A", 1000ms, {"A at 0 ... repeated 3 times", "A at 1000"}},
        {"B", 1100ms, {"B at 30 ... repeated 1 times", "B at 1100"}},
        // B kept firing through its second: its window doubled.
        {"B", 3000ms, {}},
        {"B", 3200ms, {"B at 1100 ... repeated 1 times", "B at 3200"}},
        {"A", 9000ms, {"A at 9000"}},
    };
    for (const Step& step : steps)
        EXPECT_EQ(feed(site, step.key, step.at), step.written) << step.key << " at " << step.at.count();
}

TEST(KeyedLogRepeatLimiter, InventedKeysShareOneLimiterBeyondTheBoundAndMakeRoomOnceTheirSecondIsOver)
{
    // A bound of three makes the fourth key the first without a site of its own.
    KeyedLogRepeatLimiter site(3);
    // Within one second: three keys have sites of their own, the rest share one.
    for (const char* key : {"k1", "k2", "k3"})
        EXPECT_EQ(feed(site, key, 0ms), Lines{std::string(key) + " at 0"}) << key;
    EXPECT_EQ(feed(site, "k2", 100ms), Lines{});
    // The shared limiter has not been used yet, so x1 opens it and is written; x2 and x3 are then
    // held there.
    EXPECT_EQ(feed(site, "x1", 200ms), Lines{"x1 at 200"});
    EXPECT_EQ(feed(site, "x2", 300ms), Lines{});
    EXPECT_EQ(feed(site, "x3", 400ms), Lines{});
    EXPECT_EQ(feed(site, "k3", 500ms), Lines{});

    // Once their second is over, a new key forgets them, telling what they held, and gets a site.
    EXPECT_EQ(feed(site, "n1", 1100ms), (Lines{"k2 at 0 ... repeated 1 times", "k3 at 0 ... repeated 1 times", "n1 at 1100"}));
    EXPECT_EQ(feed(site, "n2", 1150ms), Lines{"n2 at 1150"});
    EXPECT_EQ(feed(site, "n3", 1160ms), Lines{"n3 at 1160"});
    // Full again within the second of the shared limiter, which counts the keys that found no room.
    EXPECT_EQ(feed(site, "x4", 1250ms), (Lines{"x1 at 200 ... repeated 2 times", "x4 at 1250"}));
    // n1 still has its site from 1100 and is held by it, whatever the shared limiter does.
    EXPECT_EQ(feed(site, "n1", 1300ms), Lines{});
}

TEST(KeyedLogRepeatLimiter, StartingAfreshForgetsWhatEveryKeyHeld)
{
    KeyedLogRepeatLimiter site(1);
    EXPECT_EQ(feed(site, "A", 0ms), Lines{"A at 0"});
    EXPECT_EQ(feed(site, "A", 10ms), Lines{});
    LogRepeatLimiter::startAllAfresh();
    // The only site belongs to A. After the fresh start it counts as closed, so it is dropped
    // without a summary and B takes its place.
    EXPECT_EQ(feed(site, "B", 20ms), Lines{"B at 20"});
    // B's site is now the one within its second, so A falls to the shared limiter, which is unused
    // and lets it through.
    EXPECT_EQ(feed(site, "A", 30ms), Lines{"A at 30"});
}

class KeyedSite : public ::testing::Test {
protected:
    // Makes any limiter that outlives a test forget its open window and count.
    void SetUp() override { LogRepeatLimiter::startAllAfresh(); }

    void notify(const std::string& peer) { HX_LOG_INFO_LIMITED_BY(logger, peer, "Notify " << peer); }

    hx::test::LogCapture capture{"keyed_limiter_test"};
    log4cplus::Logger logger = log4cplus::Logger::getInstance("keyed_limiter_test");
};

TEST_F(KeyedSite, TheMacroLimitsEachKeyOfItsSite)
{
    const auto start = LogRepeatLimiter::Clock::now();
    for (int i = 0; i < 50; ++i) {
        notify("A");
        if (i == 25)
            notify("B");
    }
    // On a machine too slow for this, a second window would open and the line counts below would
    // mean nothing.
    ASSERT_LT(LogRepeatLimiter::Clock::now() - start, LogRepeatLimiter::Window) << "the burst outlasted its second";
    EXPECT_EQ(capture.lines(), (Lines{"INFO Notify A", "INFO Notify B"}));

    logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    int built = 0;
    const auto text = [&] { return ++built; };
    // Both the key and the message would raise the counter, so zero shows that neither is
    // evaluated while the level is off.
    HX_LOG_INFO_LIMITED_BY(logger, std::to_string(text()), "quiet " << text());
    EXPECT_EQ(built, 0);
}

} // namespace
