/*
 * Drives the weekly URL schedule through a real configuration manager and checks three things:
 * what is stored, what a scheduler reads back, and which instants fall inside a window. The
 * fixture tests call load() first, because it creates the manager that the scheduler is built on.
 * Days are numbered from 0 for Sunday, and a window is a pair of minutes counted from midnight, so
 * 540 to 1020 is 09:00 to 17:00. The window test needs a fixed time zone, so it runs in a child
 * process and reports through its exit status.
 */
#include "Tivor/URLTech/URLScheduler.h"

#include <Tivor/Base/SecretStore.h>
#include <Tivor/Configuration/ConfigurationManager.h>
#include <hx/test/TestSupport.h>
#include <service_api/service_api.pb.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/StringTokenizer.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace Tivor {
namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using ServiceAPI::MsgArgsSchedule;
using Range = URLScheduler::Range;

constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

// A configuration file on a provisioned temporary data folder, loaded by a real manager.
class URLSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is provisioned first, since both the secrets file and the configuration file
        // have paths inside it.
        hx::test::makeDataFolder(dir.path());
        secrets = std::make_unique<SecretStore>(dir / "etc/hx_secrets.json");
    }

    // Writes the JSON as the configuration file and replaces the manager with a new one that has
    // read it. A scheduler must be built after this call, because the previous manager is
    // destroyed here.
    void load(const std::string& json)
    {
        hx::test::writeConfiguration(dir.path(), json, conf());
        configuration = std::make_unique<ConfigurationManager>(*secrets);
        configuration->setConfigPath(conf());
        ASSERT_EQ(configuration->load(), ERR_SUCCESS);
    }

    std::string conf() const { return dir / "etc/hx_service.conf"; }

    // The user value of a default-profile key as the enciphered file holds it.
    std::string stored(const std::string& key) const
    {
        // Reads the file itself and not the manager, so a test sees what was really written. The
        // walk starts at the "default" object and goes down one object per dotted part:
        // "engine.url.schedule.monday.range" takes five steps before "user_value" is looked up.
        Poco::JSON::Parser parser;
        Poco::JSON::Object::Ptr node = parser.parse(hx::test::readConfiguration(dir.path(), conf()))
                                           .extract<Poco::JSON::Object::Ptr>()
                                           ->getObject("default");
        Poco::StringTokenizer parts(key, ".");
        for (const std::string& part : parts) {
            // A part that is missing, or is not an object, gives a null pointer, which has to be
            // caught before the next step down.
            if (!node) {
                return "<absent>";
            }
            node = node->getObject(part);
        }
        // The "<absent>" marker keeps a key that was never written apart from one stored as an
        // empty string, a difference the tests rely on.
        return node && node->has("user_value") ? node->getValue<std::string>("user_value") : "<absent>";
    }

    // Members are destroyed in reverse order: the manager goes before the secret store it was
    // given, and the folder goes last.
    hx::test::TempDir dir;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> configuration;
};

// Appends one day record to the message. An empty range list still adds the record, which names
// the day but gives it no windows. The returned pointer belongs to the message and must not
// outlive it.
MsgArgsSchedule::BaseSchedule* addDay(MsgArgsSchedule& schedule, int day, std::initializer_list<Range> ranges)
{
    auto* entry = schedule.add_schedule();
    entry->set_dayofweek(static_cast<ServiceAPI::MsgArgsSchedule_eDayOfWeek>(day));
    for (const Range& range : ranges) {
        auto* out = entry->add_range();
        out->set_start(range.first);
        out->set_end(range.second);
    }
    return entry;
}

// Collects the pairs of each record for the day, in message order. A day without a record and a
// day whose record has no ranges both give an empty vector.
std::vector<Range> rangesOf(const MsgArgsSchedule& schedule, int day)
{
    std::vector<Range> out;
    for (const auto& entry : schedule.schedule()) {
        if (entry.dayofweek() == day) {
            for (const auto& range : entry.range()) {
                out.emplace_back(range.start(), range.end());
            }
        }
    }
    return out;
}

TEST_F(URLSchedulerTest, SetScheduleStoresEveryDayAndANewSchedulerReadsItBack)
{
    // Wednesday starts with a stored window, so the empty Wednesday record set later has something
    // to overwrite.
    load(R"({"default":{"engine":{"url":{"schedule":{"wednesday":{"range":{"user_value":"[60,120]"}}}}}}})");
    URLScheduler scheduler(*configuration);
    ASSERT_EQ(rangesOf([&] { MsgArgsSchedule s; scheduler.getSchedule(s); return s; }(), 3),
              (std::vector<Range>{{60, 120}}));

    MsgArgsSchedule schedule;
    schedule.set_enable(true);
    addDay(schedule, 1, {{540, 1020}});
    addDay(schedule, 3, {});
    // Kept as given: unsorted, and a pair whose end lies before its start.
    addDay(schedule, 5, {{1320, 1439}, {600, 500}});
    ASSERT_TRUE(scheduler.setSchedule(schedule));

    EXPECT_EQ(stored("engine.url.schedule.enable"), "true");
    EXPECT_EQ(stored("engine.url.schedule.monday.range"), "[540,1020]");
    // The earlier "[60,120]" is replaced by an empty value; the key itself stays in the file.
    EXPECT_EQ(stored("engine.url.schedule.wednesday.range"), "");
    EXPECT_EQ(stored("engine.url.schedule.friday.range"), "[1320,1439,600,500]");
    // A day the record does not name has no windows either, and is stored so.
    EXPECT_EQ(stored("engine.url.schedule.sunday.range"), "");

    MsgArgsSchedule answered;
    ASSERT_TRUE(scheduler.getSchedule(answered));
    EXPECT_TRUE(scheduler.isEnabled());
    EXPECT_TRUE(answered.enable());
    // Three days were given, yet the answer has one record for each weekday, placed so that its
    // index equals its day number.
    ASSERT_EQ(answered.schedule_size(), 7);
    for (int day = 0; day < 7; ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(answered.schedule(day).dayofweek(), day);
        EXPECT_EQ(rangesOf(answered, day), rangesOf(schedule, day));
    }

    // As after a restart of the service.
    ASSERT_EQ(configuration->save(true), ERR_SUCCESS);
    // The first scheduler was built on the manager dropped here and is not used again. What
    // follows can come only from the saved file.
    configuration.reset();
    configuration = std::make_unique<ConfigurationManager>(*secrets);
    configuration->setConfigPath(conf());
    ASSERT_EQ(configuration->load(), ERR_SUCCESS);
    URLScheduler restarted(*configuration);
    MsgArgsSchedule reread;
    ASSERT_TRUE(restarted.getSchedule(reread));
    EXPECT_TRUE(reread.enable());
    EXPECT_TRUE(rangesOf(reread, 3).empty());
    EXPECT_EQ(rangesOf(reread, 1), (std::vector<Range>{{540, 1020}}));
    EXPECT_EQ(rangesOf(reread, 5), (std::vector<Range>{{1320, 1439}, {600, 500}}));
}

// The stored list is flat, and two neighbouring numbers make one window. A last number without a
// partner is dropped: [540,1020,1200] gives only 540 to 1020, and [1200] gives nothing.
TEST_F(URLSchedulerTest, ConstructionPairsTheStoredNumbersAndReadsOnlyOnce)
{
    load(R"({"default":{"engine":{"url":{"schedule":{"enable":{"user_value":true},
             "monday":{"range":{"user_value":"[540,1020,1200]"}},
             "tuesday":{"range":{"user_value":"[1200]"}},
             "saturday":{"range":{"user_value":"[0,120,1320,1439]"}}}}}}})");
    URLScheduler scheduler(*configuration);
    MsgArgsSchedule schedule;
    ASSERT_TRUE(scheduler.getSchedule(schedule));
    EXPECT_TRUE(scheduler.isEnabled());
    EXPECT_EQ(rangesOf(schedule, 1), (std::vector<Range>{{540, 1020}}));
    EXPECT_TRUE(rangesOf(schedule, 2).empty());
    EXPECT_EQ(rangesOf(schedule, 6), (std::vector<Range>{{0, 120}, {1320, 1439}}));

    // Edits of the keys after construction reach the object only through setSchedule.
    ASSERT_TRUE(configuration->setBool(P0, "engine.url.schedule.enable", false, false, false));
    // This would read as the window 0 to 1 if the scheduler looked at the key again; the check
    // below still expects 540 to 1020.
    ASSERT_TRUE(configuration->setUInt64List(P0, "engine.url.schedule.monday.range", {0, 1}, false, false));
    MsgArgsSchedule after;
    ASSERT_TRUE(scheduler.getSchedule(after));
    EXPECT_TRUE(scheduler.isEnabled());
    EXPECT_EQ(rangesOf(after, 1), (std::vector<Range>{{540, 1020}}));
}

TEST_F(URLSchedulerTest, WithoutStoredValuesTheScheduleIsOffAndEmpty)
{
    load(R"({"default":{}})");
    URLScheduler scheduler(*configuration);
    EXPECT_FALSE(scheduler.isEnabled());
    MsgArgsSchedule schedule;
    ASSERT_TRUE(scheduler.getSchedule(schedule));
    EXPECT_FALSE(schedule.enable());
    for (int day = 0; day < 7; ++day) {
        EXPECT_TRUE(rangesOf(schedule, day).empty()) << day;
    }
}

// The rows that disagree with the windows, in local time; run where TZ is UTC.
int windowFailures()
{
    ConfigurationManager configuration{SecretStore::instance()};  // in memory only
    URLScheduler scheduler(configuration);
    MsgArgsSchedule schedule;
    schedule.set_enable(true);
    // 03:00 on Sunday is minute 180, found only if the search goes on past the later window listed
    // first.
    addDay(schedule, 0, {{800, 900}, {100, 200}});  // unsorted
    addDay(schedule, 1, {{540, 1020}});
    addDay(schedule, 3, {});
    addDay(schedule, 4, {{600, 500}});  // end before start: nothing
    addDay(schedule, 5, {{1320, 1439}});
    addDay(schedule, 6, {{0, 120}});
    scheduler.setSchedule(schedule);

    // 13 December 2026 is a Sunday.
    auto at = [](int day, int hour, int minute, int second) {
        // Builds an instant from a day number, 0 to 6, which maps to 13 to 19 December and so
        // stays within the month. timegm reads the fields as UTC, so they agree with local time
        // only where TZ is UTC.
        std::tm tm{};
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = 13 + day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        return timegm(&tm);
    };
    struct Row {
        const char* what;
        std::time_t time;
        bool inside;
    };
    // The rows sit on the edges of the windows. 17:00:59 is still minute 1020 and inside, while
    // 17:01 is minute 1021 and outside. Thursday 08:30 is minute 510, between 500 and 600, so it
    // would be accepted if the reversed pair were swapped into order.
    const Row rows[] = {
        {"Monday 09:00", at(1, 9, 0, 0), true},
        {"Monday 17:00:59", at(1, 17, 0, 59), true},
        {"Monday 08:59:59", at(1, 8, 59, 59), false},
        {"Monday 17:01", at(1, 17, 1, 0), false},
        {"Tuesday 10:00, no windows of its own", at(2, 10, 0, 0), false},
        {"Wednesday, emptied", at(3, 12, 0, 0), false},
        {"Thursday 08:30 in a reversed pair", at(4, 8, 30, 0), false},
        {"Thursday 10:00 in a reversed pair", at(4, 10, 0, 0), false},
        {"Sunday 03:00 in the second window", at(0, 3, 0, 0), true},
        {"Sunday 11:00 between the windows", at(0, 11, 0, 0), false},
        {"Sunday 15:00 at the first window's end", at(0, 15, 0, 0), true},
        {"Friday 23:59:59", at(5, 23, 59, 59), true},
        {"Saturday 00:00 after the night", at(6, 0, 0, 0), true},
        {"Saturday 02:00", at(6, 2, 0, 0), true},
        {"Saturday 02:01", at(6, 2, 1, 0), false},
    };
    int failures = 0;
    for (const Row& row : rows) {
        // A wrong answer in either direction counts. Each one is named on stderr, because the
        // parent process sees only the exit status.
        if (scheduler.checkInterval(row.time) != row.inside) {
            std::fprintf(stderr, "failed: %s\n", row.what);
            ++failures;
        }
    }
    return failures;
}

// Local time is fixed to UTC in a child, so this process's time zone stays as it was.
TEST(URLSchedulerDeathTest, WindowsHoldTheirMinutesBothIncludedOnTheirOwnWeekday)
{
    // In this style the child starts the test program afresh and does not continue from a plain
    // fork, so it does not inherit the state of other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with the number of failed rows, so status 0 means that all of them agreed.
    EXPECT_EXIT(
        {
            setenv("TZ", "UTC", 1);
            tzset();
            std::exit(windowFailures());
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Tivor
