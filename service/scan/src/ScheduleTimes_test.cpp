/*
 * Checks the occurrence arithmetic and the due decision against fixed dates, then the behaviour
 * around daylight saving changes. Two table-driven tests build their tasks with taskOf() and pass
 * now in explicitly, so they do not depend on the machine's clock. The third converts real UTC
 * instants through LocalClock, which needs a time zone of its own and therefore a child process.
 * Expected dates were chosen where the calendar is awkward: short months, the year's end, and
 * moments exactly on an occurrence.
 */
#include "ScheduleTimes.h"

#include "LocalClock.h"

#include <Poco/DateTimeFormatter.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace Tivor {
namespace {

using Poco::DateTime;
using ServiceAPI::SchedulerTaskFrequency;

// Builds a task from a message, the same form a real one is configured in. Window and last run are
// set only when given; otherwise the field stays unset and TaskConfig decides what it means. The
// day is a weekday counted from Sunday = 0 for weekly and yearly tasks, a day of the month for
// monthly ones, and is not read for the rest.
TaskConfig taskOf(SchedulerTaskFrequency frequency, int day, int hour, int minute,
                  std::optional<int64_t> window = std::nullopt, std::optional<DateTime> lastRun = std::nullopt)
{
    ServiceAPI::SchedulerTaskConfig config;
    config.set_taskname("t");
    config.set_enabled(true);
    config.set_frequency(frequency);
    config.set_day(day);
    // Seconds are dropped: only the hour and the minute count.
    config.set_timespan((hour * 3600LL + minute * 60LL + 42) * 1000000LL);
    if (window) {
        config.set_validwindowtime(*window);
    }
    if (lastRun) {
        config.set_lastruntime(lastRun->utcTime());
    }
    ServiceAPI::SchedulerTaskOptions options;
    options.set_tasktype(ServiceAPI::SCHEDULER_SCAN);
    return TaskConfig(7, config, options);
}

// Turning a missing time into a word lets one string column hold both dates and the no-occurrence
// case, and makes a failed comparison readable.
std::string text(const std::optional<DateTime>& time)
{
    return time ? Poco::DateTimeFormatter::format(*time, "%Y-%m-%d %H:%M:%S") : "never";
}

TEST(ScheduleTimes, NearestAndLastOccurrencePerFrequency)
{
    struct Case {
        const char* what;
        SchedulerTaskFrequency frequency;
        int day;
        int hour;
        int minute;
        DateTime now;
        const char* nearest;
        const char* last;
    };
    using namespace ServiceAPI;
    // Each row gives both neighbours of now, so a wrong choice between "at" and "before" shows up.
    // At 10:00 sharp the daily task has today as its nearest and yesterday as its last. For day 31
    // in September the search passes over the 30-day month in both directions, reaching 31 October
    // and 31 August.
    const Case cases[] = {
        {"daily added after its time", FREQUENCY_DAILY, 0, 10, 0, DateTime(2026, 12, 16, 12, 0), "2026-12-17 10:00:00",
         "2026-12-16 10:00:00"},
        {"daily before its time", FREQUENCY_DAILY, 0, 10, 0, DateTime(2026, 12, 16, 9, 0), "2026-12-16 10:00:00",
         "2026-12-15 10:00:00"},
        {"daily at its very time", FREQUENCY_DAILY, 0, 10, 0, DateTime(2026, 12, 16, 10, 0), "2026-12-16 10:00:00",
         "2026-12-15 10:00:00"},
        // 16 December 2026 is a Wednesday.
        {"weekly Monday on a Wednesday", FREQUENCY_WEEKLY, 1, 10, 0, DateTime(2026, 12, 16, 12, 0),
         "2026-12-21 10:00:00", "2026-12-14 10:00:00"},
        {"weekly Sunday on a Sunday after its time", FREQUENCY_WEEKLY, 0, 10, 0, DateTime(2026, 12, 20, 12, 0),
         "2026-12-27 10:00:00", "2026-12-20 10:00:00"},
        {"weekly Wednesday on a Wednesday before its time", FREQUENCY_WEEKLY, 3, 10, 0, DateTime(2026, 12, 16, 9, 0),
         "2026-12-16 10:00:00", "2026-12-09 10:00:00"},
        {"monthly 31 in September", FREQUENCY_MONTHLY, 31, 10, 0, DateTime(2026, 9, 15, 12, 0),
         "2026-10-31 10:00:00", "2026-08-31 10:00:00"},
        {"monthly 31 right after the January run", FREQUENCY_MONTHLY, 31, 10, 0, DateTime(2026, 1, 31, 10, 1),
         "2026-03-31 10:00:00", "2026-01-31 10:00:00"},
        {"monthly 31 on 3 March", FREQUENCY_MONTHLY, 31, 10, 0, DateTime(2026, 3, 3, 10, 0), "2026-03-31 10:00:00",
         "2026-01-31 10:00:00"},
        {"monthly 29 in a common February", FREQUENCY_MONTHLY, 29, 10, 0, DateTime(2027, 2, 10, 10, 0),
         "2027-03-29 10:00:00", "2027-01-29 10:00:00"},
        {"monthly 15 across the year's end", FREQUENCY_MONTHLY, 15, 10, 0, DateTime(2026, 12, 16, 10, 0),
         "2027-01-15 10:00:00", "2026-12-15 10:00:00"},
        {"monthly day 0", FREQUENCY_MONTHLY, 0, 10, 0, DateTime(2026, 12, 16, 10, 0), "never", "never"},
        {"monthly day 32", FREQUENCY_MONTHLY, 32, 10, 0, DateTime(2026, 12, 16, 10, 0), "never", "never"},
        {"hourly at :15 at 10:20", FREQUENCY_HOURLY, 0, 0, 15, DateTime(2026, 12, 16, 10, 20), "2026-12-16 11:15:00",
         "2026-12-16 10:15:00"},
        {"hourly at :15 at 10:10", FREQUENCY_HOURLY, 0, 0, 15, DateTime(2026, 12, 16, 10, 10), "2026-12-16 10:15:00",
         "2026-12-16 09:15:00"},
        {"hourly across midnight", FREQUENCY_HOURLY, 0, 0, 15, DateTime(2026, 12, 31, 23, 20), "2027-01-01 00:15:00",
         "2026-12-31 23:15:00"},
        // 1 January 2026 is a Thursday, 1 January 2027 a Friday: the first Monday of each.
        {"yearly first Monday, passed", FREQUENCY_YEARLY, 1, 10, 0, DateTime(2026, 12, 16, 10, 0),
         "2027-01-04 10:00:00", "2026-01-05 10:00:00"},
        {"yearly first Monday, to come", FREQUENCY_YEARLY, 1, 10, 0, DateTime(2026, 1, 2, 10, 0),
         "2026-01-05 10:00:00", "2025-01-06 10:00:00"},
        {"once, like daily", FREQUENCY_ONCE, 0, 10, 0, DateTime(2026, 12, 16, 12, 0), "2026-12-17 10:00:00",
         "2026-12-16 10:00:00"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the expectations below are the same lines for
        // each of them.
        SCOPED_TRACE(c.what);
        const TaskConfig task = taskOf(c.frequency, c.day, c.hour, c.minute);
        EXPECT_EQ(text(ScheduleTimes::nearest(task, c.now)), c.nearest);
        EXPECT_EQ(text(ScheduleTimes::last(task, c.now)), c.last);
    }
}

TEST(ScheduleTimes, DueOnlyInsideTheWindowAndOncePerOccurrence)
{
    // The task is held ready-made here, because the last run and the window decide the result as
    // much as the frequency does.
    struct Case {
        const char* what;
        TaskConfig task;
        DateTime now;
        bool due;
    };
    using namespace ServiceAPI;
    // The rows follow the branches of readyToRun(). A task added at 12:00 has that as its last
    // run, so its 10:00 counts as done and it waits for the next day. With the last run on the
    // 15th, the 10:00 of the 16th was missed: at 15:00 it is caught up under the default window,
    // but a window of 3600 seconds closed at 10:59:30. At 09:59:31 the task is due because the
    // nearest span opens at 09:59:30.
    const Case cases[] = {
        {"added at 12:00 after its 10:00", taskOf(FREQUENCY_DAILY, 0, 10, 0, {}, DateTime(2026, 12, 16, 12, 0)),
         DateTime(2026, 12, 16, 12, 0, 1), false},
        {"the next day at 10:00", taskOf(FREQUENCY_DAILY, 0, 10, 0, {}, DateTime(2026, 12, 16, 12, 0)),
         DateTime(2026, 12, 17, 10, 0), true},
        {"30 s early counts", taskOf(FREQUENCY_DAILY, 0, 10, 0, {}, DateTime(2026, 12, 16, 12, 0)),
         DateTime(2026, 12, 17, 9, 59, 31), true},
        {"just run", taskOf(FREQUENCY_DAILY, 0, 10, 0, {}, DateTime(2026, 12, 17, 10, 0, 1)),
         DateTime(2026, 12, 17, 10, 0, 5), false},
        {"missed while off, back at 15:00", taskOf(FREQUENCY_DAILY, 0, 10, 0, {}, DateTime(2026, 12, 15, 10, 0)),
         DateTime(2026, 12, 16, 15, 0), true},
        {"missed, window of an hour closed", taskOf(FREQUENCY_DAILY, 0, 10, 0, 3600, DateTime(2026, 12, 15, 10, 0)),
         DateTime(2026, 12, 16, 15, 0), false},
        {"monthly 31 not due on 3 March", taskOf(FREQUENCY_MONTHLY, 31, 10, 0, {}, DateTime(2026, 1, 31, 10, 0)),
         DateTime(2026, 3, 3, 10, 0), false},
        {"monthly 31 due on 31 March", taskOf(FREQUENCY_MONTHLY, 31, 10, 0, {}, DateTime(2026, 1, 31, 10, 0)),
         DateTime(2026, 3, 31, 10, 0), true},
        {"hourly at the next hour's :15", taskOf(FREQUENCY_HOURLY, 0, 0, 15, {}, DateTime(2026, 12, 16, 10, 15)),
         DateTime(2026, 12, 16, 11, 15), true},
        {"hourly in between", taskOf(FREQUENCY_HOURLY, 0, 0, 15, {}, DateTime(2026, 12, 16, 10, 15)),
         DateTime(2026, 12, 16, 11, 0), false},
        {"invalid monthly day", taskOf(FREQUENCY_MONTHLY, 40, 10, 0, {}, DateTime(2026, 1, 1, 10, 0)),
         DateTime(2026, 12, 16, 10, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScheduleTimes::readyToRun(c.task, c.now), c.due);
    }
}

// The wall clock as Madrid sees it: a task at 02:30 still runs once on the day that hour is
// skipped, and only once on the day it comes twice. TZ is set in a child, so this process's
// time zone stays as it was.
TEST(ScheduleTimesDeathTest, DaylightSavingChangesInMadrid)
{
    // The process already runs threads: the child is a fresh run of this binary, not a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations that fail inside the child would not reach this process, so the child reports
    // through its exit code, and the parent accepts nothing but 0. In spring, 02:30 is already
    // past when the wall shows 03:30, and the last run is from the day before, so the occurrence
    // counts as missed and is caught up. In autumn both instants read 02:30; once the first is
    // stored as the last run, it lies inside the nearest occurrence's span and the second is
    // refused.
    EXPECT_EXIT(
        {
            setenv("TZ", "Europe/Madrid", 1);
            tzset();
            auto utc = [](int month, int day, int hour, int minute) {
                // timegm() reads the fields as UTC whatever TZ says, so the instants are exact
                // even where the local hour is skipped or doubled. Years count from 1900 and
                // months from 0. For example, 00:59 UTC on 29 March is 01:59 in Madrid, and 01:00
                // UTC is 03:00.
                std::tm tm{};
                tm.tm_year = 2026 - 1900;
                tm.tm_mon = month - 1;
                tm.tm_mday = day;
                tm.tm_hour = hour;
                tm.tm_min = minute;
                return timegm(&tm);
            };
            int failures = 0;
            auto check = [&](bool ok, const char* what) {
                // Goes on after a failure, so one run of the child lists each broken expectation
                // on stderr instead of stopping at the first.
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            // Spring forward on 29 March 2026: 02:00 CET is 03:00 CEST.
            check(LocalClock::at(utc(3, 29, 0, 59)) == DateTime(2026, 3, 29, 1, 59), "01:59 before the change");
            check(LocalClock::at(utc(3, 29, 1, 0)) == DateTime(2026, 3, 29, 3, 0), "03:00 right after");
            const TaskConfig spring = taskOf(ServiceAPI::FREQUENCY_DAILY, 0, 2, 30, {}, DateTime(2026, 3, 28, 2, 30));
            // Its timer, armed for 02:30, wakes at 03:30 on the wall.
            const DateTime wokeUp = LocalClock::at(utc(3, 29, 1, 30));
            check(ScheduleTimes::readyToRun(spring, wokeUp), "the skipped 02:30 is caught up");
            check(text(ScheduleTimes::nearest(spring, wokeUp)) == "2026-03-30 02:30:00", "then tomorrow");
            // Fall back on 25 October 2026: 03:00 CEST is 02:00 CET, 02:30 comes twice.
            const DateTime first = LocalClock::at(utc(10, 25, 0, 30));
            const DateTime second = LocalClock::at(utc(10, 25, 1, 30));
            check(first == DateTime(2026, 10, 25, 2, 30) && second == first, "02:30 twice");
            const TaskConfig autumn = taskOf(ServiceAPI::FREQUENCY_DAILY, 0, 2, 30, {}, DateTime(2026, 10, 24, 2, 30));
            check(ScheduleTimes::readyToRun(autumn, first), "due at the first 02:30");
            TaskConfig ran = autumn;
            ran.setLastRun(first);
            check(!ScheduleTimes::readyToRun(ran, second), "not again at the second");
            std::exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Tivor
