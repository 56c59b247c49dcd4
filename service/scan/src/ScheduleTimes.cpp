/*
 * Works out when a scheduled task comes round and whether it is due, by plain arithmetic on
 * wall-clock values. Small helpers build one base occurrence close to now, and nearest() and
 * last() keep it or shift it by a whole period, so that nearest is at or after now and last
 * strictly before it. readyToRun() takes both and compares now and the task's last run with a span
 * around each. Nothing is stored between calls and no time zone is applied, so now and the last
 * run must come from the same clock.
 */
#include "ScheduleTimes.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Timespan.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::ScheduleTimes {

namespace {

using Poco::DateTime;
using Poco::Timespan;

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("scheduler"));
}

// Bound on the monthly search: 12 * 8 + 1 = 97 months at most. A day from 1 to 31 turns up far
// sooner, so this only guarantees that the loop ends.
constexpr int YearsSearched = 8;

struct Clock {
    int hour;
    int minute;
};

Clock clockOf(const TaskConfig& task)
{
    // Whole hours and minutes are cut out of the microseconds: 10:00:42 is 36,042,000,000, which
    // gives hour 10 and minute 600 % 60 = 0.
    const Timespan::TimeDiff micros = task.getTimeOfDay().totalMicroseconds();
    return {static_cast<int>((micros / Timespan::HOURS) % 24), static_cast<int>((micros / Timespan::MINUTES) % 60)};
}

DateTime at(int year, int month, int day, Clock clock)
{
    return DateTime(year, month, day, clock.hour, clock.minute);
}

DateTime todayAt(const DateTime& now, Clock clock)
{
    return at(now.year(), now.month(), now.day(), clock);
}

int positiveMod(int value, int modulus)
{
    // In C++ the remainder of a negative value is negative or zero. Monday (1) seen from Wednesday
    // (3) is -2, which becomes 5 days ahead.
    return ((value % modulus) + modulus) % modulus;
}

// Month arithmetic on (year, month) pairs, month 1-12.
void stepMonth(int& year, int& month, int step)
{
    // Counting months from year 0 carries over the year's end: January 2026 less one is 24311, so
    // year 2025, month 12.
    const int index = year * 12 + (month - 1) + step;
    year = index / 12;
    month = index % 12 + 1;
}

// Day D of the first month, from now's month on in the given direction, that has a day D and
// passes the test.
template <typename Accept>
std::optional<DateTime> monthly(const DateTime& now, int day, Clock clock, int direction, Accept accept)
{
    if (day < 1 || day > 31) {
        return std::nullopt;
    }
    int year = now.year();
    int month = now.month();
    for (int i = 0; i <= 12 * YearsSearched; ++i, stepMonth(year, month, direction)) {
        // Short months are skipped, not clamped to their last day; building a DateTime with a day
        // the month lacks would be invalid.
        if (DateTime::daysOfMonth(year, month) < day) {
            continue;
        }
        const DateTime candidate = at(year, month, day, clock);
        if (accept(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The first weekday D of the year, at the task's time.
DateTime yearly(int year, int day, Clock clock)
{
    // Poco counts weekdays from Sunday = 0. 1 January 2026 is a Thursday (4), so Monday (1) lies
    // positiveMod(-3, 7) = 4 days on, 5 January.
    const DateTime first = at(year, 1, 1, clock);
    return first + Timespan(positiveMod(day - first.dayOfWeek(), 7), 0, 0, 0, 0);
}

// The occurrence of an hourly task in now's hour.
DateTime thisHour(const DateTime& now, Clock clock)
{
    return DateTime(now.year(), now.month(), now.day(), now.hour(), clock.minute);
}

DateTime weekBase(const TaskConfig& task, const DateTime& now, Clock clock)
{
    // Lands 0 to 6 days ahead of today, so it is in the past only when today is the task's weekday
    // and its time has gone by.
    return todayAt(now, clock) + Timespan(positiveMod(task.getDay() - now.dayOfWeek(), 7), 0, 0, 0, 0);
}

std::string format(const DateTime& time)
{
    return Poco::DateTimeFormatter::format(time, "%Y.%m.%d %H:%M:%s");
}

} // namespace

std::optional<DateTime> nearest(const TaskConfig& task, const DateTime& now)
{
    const Clock clock = clockOf(task);
    const Timespan day(1, 0, 0, 0, 0);
    switch (task.getFrequency()) {
    case ServiceAPI::FREQUENCY_WEEKLY: {
        const DateTime base = weekBase(task, now, clock);
        return base >= now ? base : base + Timespan(7, 0, 0, 0, 0);
    }
    case ServiceAPI::FREQUENCY_MONTHLY:
        return monthly(now, task.getDay(), clock, 1, [&](const DateTime& c) { return c >= now; });
    case ServiceAPI::FREQUENCY_YEARLY: {
        const DateTime base = yearly(now.year(), task.getDay(), clock);
        return base >= now ? base : yearly(now.year() + 1, task.getDay(), clock);
    }
    case ServiceAPI::FREQUENCY_HOURLY: {
        const DateTime base = thisHour(now, clock);
        return base >= now ? base : base + Timespan(0, 1, 0, 0, 0);
    }
    default: {
        // Daily, and a one-time task, which waits for its time of day like a daily one.
        const DateTime base = todayAt(now, clock);
        return base >= now ? base : base + day;
    }
    }
}

std::optional<DateTime> last(const TaskConfig& task, const DateTime& now)
{
    const Clock clock = clockOf(task);
    const Timespan day(1, 0, 0, 0, 0);
    switch (task.getFrequency()) {
    case ServiceAPI::FREQUENCY_WEEKLY: {
        const DateTime base = weekBase(task, now, clock);
        return base < now ? base : base - Timespan(7, 0, 0, 0, 0);
    }
    case ServiceAPI::FREQUENCY_MONTHLY:
        return monthly(now, task.getDay(), clock, -1, [&](const DateTime& c) { return c < now; });
    case ServiceAPI::FREQUENCY_YEARLY: {
        const DateTime base = yearly(now.year(), task.getDay(), clock);
        return base < now ? base : yearly(now.year() - 1, task.getDay(), clock);
    }
    case ServiceAPI::FREQUENCY_HOURLY: {
        const DateTime base = thisHour(now, clock);
        return base < now ? base : base - Timespan(0, 1, 0, 0, 0);
    }
    default: {
        const DateTime base = todayAt(now, clock);
        return base < now ? base : base - day;
    }
    }
}

bool readyToRun(const TaskConfig& task, const DateTime& now)
{
    const std::optional<DateTime> nearestTime = nearest(task, now);
    const std::optional<DateTime> lastTime = last(task, now);
    if (!nearestTime || !lastTime) {
        return false;
    }
    const DateTime& n = *nearestTime;
    const DateTime& l = *lastTime;
    const DateTime& r = task.getLastRun();
    const Timespan margin(0, 0, 0, 30, 0);
    const Timespan window(task.getWindow() * Timespan::SECONDS);
    // The catch-up span closes 30 seconds before the window does: 10:00 with a window of 3600
    // seconds ends at 10:59:30.
    const DateTime lastRight = l + window - margin;
    const DateTime nearestLeft = n - margin;
    const DateTime nearestRight = n + window;

    const auto log = logger();
    if (log.isEnabledFor(log4cplus::TRACE_LOG_LEVEL)) {
        LOG4CPLUS_TRACE(log, "Current DateTime          - " << format(now));
        LOG4CPLUS_TRACE(log, "LastRun DateTime          - " << format(r));
        LOG4CPLUS_TRACE(log, "LastScheduledDateTime     - " << format(l));
        LOG4CPLUS_TRACE(log, "NearestScheduledDateTime  - " << format(n));
        LOG4CPLUS_TRACE(log, "lastLeftBorder            - " << format(l));
        LOG4CPLUS_TRACE(log, "lastRightBorder           - " << format(lastRight));
        LOG4CPLUS_TRACE(log, "nearestLeftBorder         - " << format(nearestLeft));
        LOG4CPLUS_TRACE(log, "nearestRightBorder        - " << format(nearestRight));
    }

    // A start up to 30 seconds early belongs to the nearest occurrence, which must not start again
    // while it is still ahead or just striking.
    if (nearestLeft <= r && r <= nearestRight) {
        LOG4CPLUS_TRACE(log, "Task already run");
        return false;
    }
    // A last occurrence that has run falls through to the nearest one, because with a long window
    // both spans can hold now.
    if (l <= r && r <= lastRight) {
        LOG4CPLUS_TRACE(log, "Task run last time");
    } else if (l <= now && now < lastRight) {
        LOG4CPLUS_TRACE(log, "Task still available to run");
        return true;
    } else {
        LOG4CPLUS_TRACE(log, "Last run skipped, not available anymore");
    }
    if (nearestLeft <= now && now <= nearestRight) {
        LOG4CPLUS_TRACE(log, "Task ready to run");
        return true;
    }
    LOG4CPLUS_TRACE(log, "Task not ready to run");
    return false;
}

} // namespace Tivor::ScheduleTimes
