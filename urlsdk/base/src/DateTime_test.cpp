/*
 * Pins down how date values are built, formatted and parsed, with fixed seconds since 1970 as the
 * reference. The DateTime tests call the library inside the test process, and one of them switches
 * TZ for a while and must put it back. The DateTimeProbe tests start a separate program through
 * runProbe and hand it its own TZ or locale settings, so the test process keeps its own. What they
 * compare is the probe's exit status and printed text.
 */
#include "drx/DateTime.h"

#include "ProbeSupport.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

using drx::CDateTime;
using drx::test::runProbe;

namespace {

// Takes the full year but a month counted from 0, as struct tm does. Nothing is range-checked, so
// the table below can pass month 12 or -1 on purpose. The fields not set here, such as tm_wday and
// tm_isdst, stay 0.
tm fieldsOf(int year, int month0, int day, int hour, int minute, int second)
{
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month0;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return fields;
}

} // namespace

TEST(DateTime, MkGmTimeTable)
{
    // Times before 1970 are expected as the failure value -1. The June 1969 row proves it, since
    // -1 is also the true count for 1969-12-31 23:59:59. The year 2400 row needs more than 32
    // bits.
    struct Case {
        tm fields;
        int64_t expected;
    } cases[] = {
        {fieldsOf(2000, 1, 29, 12, 0, 0), 951825600},
        {fieldsOf(1999, 12, 1, 0, 0, 0), 946684800}, // one past December is January 2000
        {fieldsOf(2000, 0, 1, 0, 0, 0), 946684800},
        {fieldsOf(1970, 0, 1, 0, 0, 0), 0},
        {fieldsOf(1969, 11, 31, 23, 59, 59), -1},
        {fieldsOf(1969, 5, 15, 8, 0, 0), -1},
        {fieldsOf(1901, 0, 1, 0, 0, 0), -1},
        {fieldsOf(2400, 1, 29, 0, 0, 0), 13574563200},
        {fieldsOf(2100, 2, 1, 0, 0, 0), 4107542400}, // 2100 is no leap year
        {fieldsOf(2001, -1, 1, 0, 0, 0), 975628800},  // a negative month borrows a year
    };
    for (const Case& c : cases)
        EXPECT_EQ(drx::_mkgmtime(&c.fields), c.expected) << c.fields.tm_year + 1900 << "-" << c.fields.tm_mon;
}

TEST(DateTime, MkGmTimeMatchesGmtimeForValidDates)
{
    // The step is 3200401 seconds, 37 days plus one hour and one second, so day, month and time of
    // day all shift from round to round. The bound is the start of 2100, which gives 1282 rounds.
    for (int64_t t = 0; t < 4102444800; t += 86400 * 37 + 3601) {
        time_t seconds = static_cast<time_t>(t);
        tm fields{};
        gmtime_r(&seconds, &fields);
        ASSERT_EQ(drx::_mkgmtime(&fields), t);
    }
}

TEST(DateTime, ConstructorsFromFieldsAndPackedForm)
{
    const char* saved = getenv("TZ");
    // The text is copied because the setenv calls below may invalidate the pointer getenv
    // returned.
    std::string savedTz = saved ? saved : "";
    // In POSIX zone text the sign is reversed: EST5 lies west of UTC, IST-5:30 east. Result 0 in
    // all four shows that the six fields are read as GMT, whatever the local zone.
    for (const char* tz : {"UTC", "EST5", "IST-5:30", "NPT-5:45"}) {
        setenv("TZ", tz, 1);
        tzset();
        EXPECT_EQ(CDateTime(1970, 1, 1, 0, 0, 0).GetTime(), 0) << tz;
    }
    // An unset TZ and an empty one are different states, hence the two branches. Without the
    // restore, later tests in this process would run in the last zone of the loop.
    if (saved)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(CDateTime(1994, 11, 6, 8, 49, 37).GetTime(), 784111777);
    // 2021-06-15 13:45:58: date (41 << 9) | (6 << 5) | 15, time (13 << 11) | (45 << 5) | 29
    unsigned short date = static_cast<unsigned short>((41 << 9) | (6 << 5) | 15);
    // Seconds are packed in units of two to fit five bits, so 58 becomes 29. The year in the date
    // word counts from 1980: 41 means 2021.
    unsigned short time = static_cast<unsigned short>((13 << 11) | (45 << 5) | 29);
    EXPECT_EQ(CDateTime(date, time).GetTime(), CDateTime(2021, 6, 15, 13, 45, 58).GetTime());
}

TEST(DateTime, FormatAndParse)
{
    EXPECT_EQ(CDateTime::FormatGMT(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(CDateTime(784111777).Format("%Y-%m-%d %H:%M:%S"), "1994-11-06 08:49:37");
    std::wstring wide;
    CDateTime(784111777).Format(L"%a %Y", wide);
    EXPECT_EQ(wide, L"Sun 1994");

    // The 7 is a marker: the check after the three rejected texts proves that a failed parse
    // leaves the output alone.
    long seconds = 7;
    EXPECT_TRUE(CDateTime::ParseGMT("Sun, 06 Nov 1994 08:49:37 GMT", seconds));
    EXPECT_EQ(seconds, 784111777);
    seconds = 7;
    EXPECT_FALSE(CDateTime::ParseGMT("Sun, 06 Nov 1994 08:49:37", seconds));
    EXPECT_FALSE(CDateTime::ParseGMT("Sun, 06 Nov 1994 08:49:37 +0100", seconds));
    EXPECT_FALSE(CDateTime::ParseGMT("", seconds));
    EXPECT_EQ(seconds, 7);
    EXPECT_EQ(CDateTime::FormatGMT(static_cast<long>(CDateTime().GetCurrentGMTTime().GetTime())),
              CDateTime::GetRFCGMTDateString());
}

TEST(DateTime, SpanFormat)
{
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit. The last two rows fix the odd cases: an
    // unknown letter such as %x stays as written, and a lone % at the end is dropped.
    struct Case {
        int64_t seconds;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {90061, "%D days %H:%M:%S", "1 days 01:01:01"},
        {59, "%H:%M:%S", "00:00:59"},
        {3 * 86400 + 7200, "%D/%H", "3/02"},
        {0, "100%% %x", "100% x"},
        {5, "end %", "end "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drx::CDateTimeSpan(c.seconds).Format(c.pattern), c.expected) << c.pattern;
}

TEST(DateTime, RfcZoneRule)
{
    // Offsets are seconds east of UTC. 19800 is 5:30 and keeps its half hour, while 20700 is 5:45
    // and is expected as the next full hour. -59 is under a minute and must give "+0000", not a
    // negative zero.
    struct Case {
        long offset;
        const char* expected;
    } cases[] = {
        {0, "+0000"},    {3600, "+0100"},   {19800, "+0530"}, {20700, "+0600"},
        {-18000, "-0500"}, {-59, "+0000"}, {-12600, "-0330"}, {46800, "+1300"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drx::RFCZoneText(c.offset), c.expected) << c.offset;
}

TEST(DateTimeProbe, GmtUnderGermanLocale)
{
    hx::test::TempDir dir;
    // Build the locale into our own folder; the system need not have it.
    const char* localedef = "/usr/bin/localedef";
    std::string target = dir / "de_DE.UTF-8";
    std::vector<std::string> argvText{localedef, "-i", "de_DE", "-f", "UTF-8", target};
    // posix_spawn wants writable char pointers closed by a null. They point into argvText, which
    // must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    char* noEnv[] = {nullptr};
    ASSERT_EQ(posix_spawn(&pid, localedef, nullptr, nullptr, argv.data(), noEnv), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit status is not tested, because localedef can report mere warnings with a nonzero
    // status and still write its output. The LC_TIME file is the proof.
    ASSERT_TRUE(hx::test::fileExists(target + "/LC_TIME")) << "localedef failed";

    std::vector<std::vector<std::string>> environments{
        {"LC_ALL=C"},
        {"LOCPATH=" + dir.path(), "LC_ALL=de_DE.UTF-8"},
    };
    for (const auto& env : environments) {
        auto gmt = runProbe(DRXPROBE_PATH, {"gmt", "0"}, env);
        EXPECT_EQ(gmt.status, 0) << gmt.err;
        EXPECT_EQ(gmt.out, "Thu, 01 Jan 1970 00:00:00 GMT\n");
        auto parsed = runProbe(DRXPROBE_PATH, {"parsegmt", "Sun, 06 Nov 1994 08:49:37 GMT"}, env);
        EXPECT_EQ(parsed.out, "784111777\n") << parsed.err;
        EXPECT_EQ(runProbe(DRXPROBE_PATH, {"parsegmt", "Sun, 06 Nov 1994 08:49:37"}, env).status, 1);
        EXPECT_EQ(runProbe(DRXPROBE_PATH, {"parsegmt", "Sun, 06 Nov 1994 08:49:37 +0100"}, env).status, 1);
    }
    // The locale really is in effect for the probe: its own strftime would say "Do".
    auto span = runProbe(DRXPROBE_PATH, {"span", "90061", "%D days %H:%M:%S"}, environments[1]);
    EXPECT_EQ(span.out, "1 days 01:01:01\n");
}

TEST(DateTimeProbe, RfcDateZones)
{
    struct Case {
        const char* tz;
        const char* suffix;
    } cases[] = {{"TZ=UTC", " +0000"}, {"TZ=IST-5:30", " +0530"}, {"TZ=NPT-5:45", " +0600"}, {"TZ=EST5", " -0500"}};
    for (const Case& c : cases) {
        auto result = runProbe(DRXPROBE_PATH, {"rfcdate"}, {c.tz});
        ASSERT_EQ(result.status, 0) << result.err;
        std::string suffix = std::string(c.suffix) + "\n";
        // Guards the subtraction below, which would wrap around if the output were shorter than
        // the suffix.
        ASSERT_GE(result.out.size(), suffix.size());
        EXPECT_EQ(result.out.substr(result.out.size() - suffix.size()), suffix) << c.tz << ": " << result.out;
    }
}

TEST(DateTime, CurrentTimeFollowsZone)
{
    CDateTime gmt, local;
    gmt.GetCurrentGMTTime();
    local.GetCurrentTime();
    time_t now = time(nullptr);
    tm fields{};
    localtime_r(&now, &fields);
    // The local value is the GMT value shifted by the zone offset, not the same instant. Two
    // seconds of tolerance cover clock ticks between the calls.
    EXPECT_NEAR(static_cast<double>(local.GetTime() - gmt.GetTime()), static_cast<double>(fields.tm_gmtoff), 2.0);
}
