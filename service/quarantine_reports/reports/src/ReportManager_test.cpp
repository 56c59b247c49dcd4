// The report database in-process, on real SQLCipher files in temporary data folders, driven by
// a clock of the test's own.
#include "Tivor/Reports/ReportManager.h"
#include "Tivor/Storage/Storage.h"

#include "DayNumber.h"

#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/SQLCipherFile.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <service_api/service_api.pb.h>

#include <Poco/AutoPtr.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <future>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace Tivor {

// How many stores wait behind the commit in progress, and whether one is in progress.
class ReportManagerPeer {
public:
    // Takes _pendingMutex, so the size is a consistent snapshot. A store that the commit in
    // progress has already taken is not counted, which lets a test tell a running commit from the
    // stores queued behind it.
    static size_t waiting(ReportManager& manager)
    {
        std::lock_guard lock(manager._pendingMutex);
        return manager._pending.size();
    }
    static bool committing(ReportManager& manager)
    {
        std::lock_guard lock(manager._pendingMutex);
        return manager._committing;
    }
};

} // namespace Tivor

namespace {

using namespace hx::test;
using Tivor::ReportManager;
using Tivor::ReportRange;
using Tivor::URLCounters;

// Times in this file are microseconds held in int64_t. A day is 86400000000 of them, which no
// longer fits 32 bits.
constexpr int64_t Second = 1000000;
constexpr int64_t Hour = 3600 * Second;
constexpr int64_t Day = 24 * Hour;
// 2026-03-20 12:00:00 UTC
constexpr int64_t March20Noon = 1774008000LL * Second;

// A data folder with its secrets, the report manager over it and the clock it reads.
class Reports {
public:
    // Creates the folder and its secrets before the manager that reads them. The database is not
    // opened here: each test calls connectDb() itself, so it can install a log capture first.
    Reports()
    {
        makeDataFolder(data());
        open();
    }

    std::string data() const { return _dir / "data"; }
    std::string database() const { return data() + "/" + ReportManager::RelativePath; }
    std::string key() const
    {
        // Builds a new SecretStore on each call, so the answer follows the secrets file as it is
        // now. A test that rewrites the file has to fetch the old key beforehand.
        return Tivor::SecretStore(data() + "/" + Tivor::SecretStore::RelativePath).get(ReportManager::KeySecretName);
    }
    ReportManager& manager() { return *_manager; }
    void setTime(int64_t microseconds) { _now = microseconds; }
    void advance(int64_t microseconds) { _now += microseconds; }
    int64_t now() const { return _now; }

    // A new manager over the same folder, as a restarted service would have.
    void open()
    {
        // The old manager is destroyed before the new one is built, so two of them never hold the
        // same database. The fresh one starts unconnected and needs its own connectDb().
        _manager.reset();
        // The clock callback captures this and reads _now on each call, so setTime() and advance()
        // take effect at once, without any sleeping. It also ties the manager to this object's
        // address.
        _manager = std::make_unique<ReportManager>(ReportManager::Options{data(), [this] { return _now.load(); }, nullptr, &_storage});
    }

    // The CLI's answer to the script, after keying with the folder's key.
    std::string sql(const std::string& script) const
    {
        // The CLI runs as a separate process with its own connection, so it sees what has been
        // committed to the file and not what the manager still holds in memory.
        const ChildResult result = runSqlcipher(database(), "PRAGMA key='" + key() + "';\n" + script + "\n");
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
        return result.out;
    }

    // Stores an event of that name, date (µs since 1970) and scan; returns its sequence number.
    int32_t put(const std::string& name, int64_t date, int32_t scanId,
                const std::vector<std::pair<int32_t, std::string>>& properties = {})
    {
        Poco::AutoPtr<Tivor::NtfEvent> event(new Tivor::NtfEvent(name));
        // The message keeps its date in ticks, not microseconds: ten ticks to the microsecond plus
        // a fixed offset. March20Noon, 1774008000000000, becomes 139933008000000000.
        event->message.set_date(Tivor::ticksOfMicroseconds(date));
        // -1 stands for "no scan": the field is left unset, and the row then carries -1 in
        // scan_id.
        if (scanId != -1)
            event->setScanId(scanId);
        for (const auto& [key, value] : properties)
            event->addProperty(key, value);
        // putEventToDb() borrows the event, and the AutoPtr releases it at the end. This differs
        // from onNotificationGeneral(), which takes over a reference.
        EXPECT_TRUE(_manager->putEventToDb(event.get())) << name;
        return event->id;
    }

private:
    // Members are destroyed in reverse order, so the manager goes first, while the storage object,
    // the clock and the folder it uses still exist. Keep _manager last.
    TempDir _dir;
    // Atomic because the manager may read the clock from several threads in the concurrent tests.
    std::atomic<int64_t> _now{March20Noon};
    // The database's key comes from the folder's secrets; this only switches SQLite's mode.
    Tivor::Storage _storage{""};
    std::unique_ptr<ReportManager> _manager;
};

// Turns a stored blob back into its message. A blob that does not parse fails the test but still
// returns the message, so the caller's own checks run on whatever was filled in.
Tivor::ServiceAPI::NtfEvent parse(const Tivor::SerializedEventPtr& blob)
{
    Tivor::ServiceAPI::NtfEvent event;
    EXPECT_TRUE(event.ParseFromString(*blob));
    return event;
}

// Checks the new file from three sides: the manager's log, the raw bytes and mode on disk, and the
// CLI with and without the key.
TEST(ReportManager, CreatesAnEncryptedPrivateFileWithItsTables)
{
    Reports reports;
    LogCapture log("db");
    ASSERT_TRUE(reports.manager().connectDb());
    // Connecting twice is allowed and succeeds without creating the tables again, hence the single
    // log line below.
    EXPECT_TRUE(reports.manager().connectDb());
    EXPECT_EQ(log.count("Creating events table in the DB"), 1u);

    struct stat status {};
    ASSERT_EQ(::stat(reports.database().c_str(), &status), 0);
    // The mask 07777 keeps the set-id and sticky bits along with the permissions, so a stray
    // special bit would fail the check too.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // rfind() with position 0 tests the prefix alone. An unencrypted SQLite file begins with this
    // text, so its absence shows that even the first page is encrypted.
    EXPECT_NE(readFile(reports.database()).rfind("SQLite format 3", 0), 0u);
    const std::string tables = reports.sql(".tables");
    for (const char* table : {"hx_url_statistics", "tivor_notifications", "tivor_statistics"})
        EXPECT_NE(tables.find(table), std::string::npos) << tables;
    const ChildResult keyless = runSqlcipher(reports.database(), ".tables\n");
    // Both streams are joined because the refusal may appear on either one.
    EXPECT_NE((keyless.out + keyless.err).find("file is encrypted or is not a database"), std::string::npos)
        << keyless.out << keyless.err;
    EXPECT_TRUE(reports.manager().disconnectDb());
}

// Counter ids run from 0 to 3. An id outside that range yields -1 for reads and increments alike,
// while a valid counter with no row reads 0.
TEST(ReportManager, CountersPersistScansAndTasksAtOnce)
{
    Reports reports;
    ReportManager& manager = reports.manager();
    ASSERT_TRUE(manager.connectDb());
    for (int counter = 0; counter < 4; ++counter)
        EXPECT_EQ(manager.getStatCounter(counter), 0) << counter;
    EXPECT_EQ(manager.getStatCounter(4), -1);
    EXPECT_EQ(manager.getStatCounter(-1), -1);
    EXPECT_EQ(manager.incStatCounter(4, 1), -1);

    EXPECT_EQ(manager.incStatCounter(2, 1), 1);
    // The row is already visible to another process while the manager is still connected, so this
    // counter does not wait for disconnectDb().
    EXPECT_EQ(reports.sql("SELECT * FROM tivor_statistics WHERE counter_id=2;"), "2|1\n");
    ASSERT_TRUE(manager.disconnectDb());

    // A later run (another process) goes on from the stored value.
    const ChildResult next = runChild({programPath("hx_report_counter"), reports.data(), "2"});
    ASSERT_TRUE(next.exited && next.exitCode == 0) << next.err;
    EXPECT_EQ(next.out, "2\n");
    EXPECT_EQ(reports.sql("SELECT counter_value FROM tivor_statistics WHERE counter_id=2;"), "2\n");
}

// Counters 0 and 1 change in memory at once but reach the table only when more than five seconds
// have passed since the last write, when counter 2 is raised, or at disconnect. The test compares
// returned values with rows at each step of the clock.
TEST(ReportManager, FileAndThreatCountersAreWrittenAtMostEveryFiveSeconds)
{
    Reports reports;
    ReportManager& manager = reports.manager();
    ASSERT_TRUE(manager.connectDb());
    const std::string rows = "SELECT * FROM tivor_statistics ORDER BY counter_id;";

    EXPECT_EQ(manager.incStatCounter(0, 1), 1);
    EXPECT_EQ(manager.incStatCounter(2, 1), 1); // writes every counter and restarts the clock
    // Counters 1 and 3 have no rows yet, as nothing has raised them.
    EXPECT_EQ(reports.sql(rows), "0|1\n2|1\n");

    reports.advance(Second);
    EXPECT_EQ(manager.incStatCounter(0, 1), 2);
    reports.advance(4 * Second); // exactly 5 s after the write: not more than 5 s
    // 1 s + 4 s makes exactly 5 s, so nothing is written: memory holds 5 for counter 0 while its
    // row still says 1.
    EXPECT_EQ(manager.incStatCounter(0, 3), 5);
    EXPECT_EQ(manager.incStatCounter(1, 1), 1);
    EXPECT_EQ(reports.sql(rows), "0|1\n2|1\n");

    // One microsecond past the limit is enough: the next increment writes the pending value of
    // counter 1 along with counter 0.
    reports.advance(1);
    EXPECT_EQ(manager.incStatCounter(0, 1), 6);
    EXPECT_EQ(reports.sql(rows), "0|6\n1|1\n2|1\n");

    reports.advance(Second);
    EXPECT_EQ(manager.incStatCounter(1, 2), 3);
    EXPECT_EQ(reports.sql(rows), "0|6\n1|1\n2|1\n");
    // Counter 1 was raised to 3 only a second after the last write, so its row still says 1.
    // Disconnecting flushes it; otherwise those two would be lost on a restart.
    ASSERT_TRUE(manager.disconnectDb());
    EXPECT_EQ(reports.sql(rows), "0|6\n1|3\n2|1\n");

    reports.open();
    ASSERT_TRUE(reports.manager().connectDb());
    EXPECT_EQ(reports.manager().getStatCounter(0), 6);
    EXPECT_EQ(reports.manager().getStatCounter(1), 3);
    EXPECT_EQ(reports.manager().getStatCounter(3), 0);
}

TEST(ReportManager, StoresTheEventAsItsServiceApiMessage)
{
    Reports reports;
    ASSERT_TRUE(reports.manager().connectDb());
    const int32_t id = reports.put("PROTECTION_AV", reports.now(), -1, {{503316480, "false"}});
    reports.put("scan", reports.now(), 12);
    // The id column orders rows by insertion, while notification_id is the event's own sequence
    // number. Two events made one after the other differ by one in it.
    EXPECT_EQ(reports.sql("SELECT notification_id, notification_type, notification_date, scan_id FROM "
                          "tivor_notifications ORDER BY id;"),
              std::to_string(id) + "|PROTECTION_AV|" + std::to_string(March20Noon * 10 + 122192928000000000LL) +
                  "|-1\n" + std::to_string(id + 1) + "|scan|" +
                  std::to_string(March20Noon * 10 + 122192928000000000LL) + "|12\n");

    std::vector<Tivor::SerializedEventPtr> events;
    // The widest range sets no bound on row ids. In the call below, scan id -1 and limit 0
    // likewise mean "any scan" and "no limit".
    ReportRange range{INT32_MIN, INT32_MAX};
    ASSERT_TRUE(reports.manager().getEvents(events, Tivor::TIMESPAN_ANY, range, {"PROTECTION_AV"}, -1, 0));
    ASSERT_EQ(events.size(), 1u);
    const auto event = parse(events[0]);
    EXPECT_EQ(event.name(), "PROTECTION_AV");
    ASSERT_EQ(event.properties_size(), 1);
    EXPECT_EQ(event.properties(0).key(), 503316480);
    EXPECT_EQ(event.properties(0).value(), "false");
}

// Results come newest first by date, not by row id. The range is both input and output: it admits
// row ids from its first value up to but excluding its second, and comes back holding the row ids
// of the oldest and newest events returned. When nothing matches it is left as it was.
TEST(ReportManager, EventQueries)
{
    Reports reports;
    ASSERT_TRUE(reports.manager().connectDb());
    const int64_t now = reports.now();
    struct Stored {
        const char* name;
        int64_t age;
        int32_t scanId;
    };
    // Row ids 1..8 in this order; dates deliberately out of id order.
    const Stored stored[] = {
        {"a", 10 * Day, 7},       // 1
        {"b", 3 * Day, 7},        // 2
        {"c", 2 * Day, 7},        // 3
        {"a", 23 * Hour, 8},      // 4
        {"b", 2 * Hour, 7},       // 5
        {"a", 1 * Hour, 7},       // 6
        {"a", 5 * Day, 7},        // 7
        {"a", 31 * Day, -1},      // 8
        {"a", 1 * Day, 7},        // 9: exactly one day old, outside the last 24 hours
    };
    // A returned blob carries the event's sequence number, not its row id, so this map translates
    // back to the row numbers used in the table of cases.
    std::map<int32_t, int> rowOfSequence;
    for (size_t i = 0; i < std::size(stored); ++i)
        rowOfSequence[reports.put(stored[i].name, now - stored[i].age, stored[i].scanId)] = static_cast<int>(i + 1);

    struct Case {
        const char* label;
        Tivor::REPORT_TIMESPAN timespan;
        std::vector<std::string> names;
        int32_t scanId;
        uint32_t limit;
        ReportRange range;
        // Expected rows in returned order. For "two names, scan 7, 7 days", rows 6, 5, 9, 2 and 7
        // are 1 hour, 2 hours, 1 day, 3 days and 5 days old; row 1 is too old, row 3 has another
        // name and row 4 another scan.
        std::vector<int> rows;
        // The ids of the last and first rows above, not the smallest and largest: "any time" ends
        // with row 8 and begins with row 6, giving {8, 6}. Passing the first id back as the upper
        // bound yields older pages, as "next older page" does with 6.
        ReportRange returned;
    };
    const ReportRange all{INT32_MIN, INT32_MAX};
    const Case cases[] = {
        {"two names, scan 7, 7 days", Tivor::TIMESPAN_7_DAYS, {"a", "b"}, 7, 20, all, {6, 5, 9, 2, 7}, {7, 6}},
        {"last 24 hours", Tivor::TIMESPAN_24_HOURS, {}, -1, 0, all, {6, 5, 4}, {4, 6}},
        {"last 30 days", Tivor::TIMESPAN_30_DAYS, {"a"}, -1, 0, all, {6, 4, 9, 7, 1}, {1, 6}},
        {"any time", Tivor::TIMESPAN_ANY, {"a"}, -1, 0, all, {6, 4, 9, 7, 1, 8}, {8, 6}},
        {"newest", Tivor::TIMESPAN_ANY, {}, -1, 1, all, {6}, {6, 6}},
        {"next older page", Tivor::TIMESPAN_ANY, {}, -1, 1, {INT32_MIN, 6}, {5}, {5, 5}},
        {"id bounds", Tivor::TIMESPAN_ANY, {}, -1, 0, {3, 6}, {5, 4, 3}, {3, 5}},
        {"scan 8", Tivor::TIMESPAN_ANY, {}, 8, 0, all, {4}, {4, 4}},
        {"no match", Tivor::TIMESPAN_ANY, {"d"}, -1, 0, {2, 9}, {}, {2, 9}},
        {"a name is a value, never SQL", Tivor::TIMESPAN_ANY, {"a' OR '1'='1"}, -1, 0, all, {}, all},
    };
    for (const Case& c : cases) {
        std::vector<Tivor::SerializedEventPtr> events;
        // getEvents() overwrites the range, so each case works on a copy.
        ReportRange range = c.range;
        ASSERT_TRUE(reports.manager().getEvents(events, c.timespan, range, c.names, c.scanId, c.limit)) << c.label;
        std::vector<int> rows;
        for (const auto& blob : events)
            rows.push_back(rowOfSequence[parse(blob).id()]);
        EXPECT_EQ(rows, c.rows) << c.label;
        EXPECT_EQ(range, c.returned) << c.label;
    }
}

// Each event counts once under its name and once under a category. Type "20" wins over subtype
// "5", but type "100" gives way to its subtype "112". A missing type also falls back to the
// subtype, and an event with neither counts under the empty string.
TEST(ReportManager, EventCountsPerMalwareCategory)
{
    Reports reports;
    ASSERT_TRUE(reports.manager().connectDb());
    constexpr int32_t Type = 0x5E000012;
    constexpr int32_t Subtype = 0x5E000013;
    const int64_t now = reports.now();
    reports.put("e", now, -1, {{Type, "20"}, {Subtype, "5"}});
    reports.put("e", now, -1, {{Type, "100"}, {Subtype, "112"}});
    reports.put("e", now, -1, {{Subtype, "9"}});
    reports.put("e", now, -1);
    reports.put("e", now, -1, {{Type, "PhisFraud"}, {Subtype, "3"}});
    reports.put("f", now - 2 * Day, -1, {{Type, "MaliciousUrl"}});
    // A row whose blob is no valid message: the lone byte ff starts a varint that never ends. It
    // must be skipped with a warning and left out of the total, so "e" counts 5 and not 6.
    reports.sql("INSERT INTO tivor_notifications (notification_id, notification_type, notification_date, "
                "notification_ntf, scan_id) VALUES (99, 'e', " +
                std::to_string(Tivor::ticksOfMicroseconds(now)) + ", X'ff', -1);");

    LogCapture log("db");
    Tivor::EventsCount count;
    ASSERT_TRUE(reports.manager().getEventsCount(count, Tivor::TIMESPAN_ANY, {}));
    EXPECT_EQ(log.count("WARN Failed to parse an event from database; skipping"), 1u);
    // Checked before the lookups below, since operator[] would add a missing name and hide its
    // absence.
    ASSERT_EQ(count.size(), 2u);
    EXPECT_EQ(count["e"].total, 5u);
    const std::map<std::string, uint32_t> e = {{"20", 1}, {"112", 1}, {"9", 1}, {"", 1}, {"PhisFraud", 1}};
    EXPECT_EQ(count["e"].categories, e);
    EXPECT_EQ(count["f"].total, 1u);
    EXPECT_EQ(count["f"].categories, (std::map<std::string, uint32_t>{{"MaliciousUrl", 1}}));

    Tivor::EventsCount recent;
    ASSERT_TRUE(reports.manager().getEventsCount(recent, Tivor::TIMESPAN_24_HOURS, {"f"}));
    // The one "f" event is two days old. A name without matching events gets no entry at all,
    // rather than a zero.
    EXPECT_TRUE(recent.empty());

    EXPECT_TRUE(reports.manager().clearEventsInDb());
    EXPECT_EQ(reports.sql("SELECT count(*) FROM tivor_notifications;"), "0\n");
}

// 2026-03-20 + days, at noon.
int64_t noonOf(int days)
{
    // noonOf(10) is 2026-03-30 and noonOf(13) is 2026-04-02, across the month's end, so day
    // numbers jump from 20260331 to 20260401.
    return March20Noon + days * Day;
}

// URL counts are kept per day and as a running total, which is stored under day number 1. Each
// category holds a pair: increments made with true, then those made with false. The clock moves
// across four dates so that each timespan takes in a different set of days.
TEST(ReportManager, UrlStatisticsOverDays)
{
    Reports reports;
    ReportManager& manager = reports.manager();
    ASSERT_TRUE(manager.connectDb());
    manager.incUrlStatCounter(9, true); // 2026-03-20, outside the last 7 days at the end
    reports.setTime(noonOf(10));        // 2026-03-30
    manager.incUrlStatCounter(5, true);
    manager.incUrlStatCounter(5, true);
    manager.incUrlStatCounter(5, false);
    manager.incUrlStatCounter(7, true);
    // One second past midnight, so the next increment is the first of a new day and forces the
    // previous day's counts to be stored.
    reports.setTime(noonOf(11) - 12 * Hour + Second); // 2026-03-31 00:00:01
    manager.incUrlStatCounter(5, true);
    // The new day first stored the day before (then, the 5 s being long past, today and the total).
    EXPECT_EQ(reports.sql("SELECT day FROM hx_url_statistics ORDER BY day;"), "1\n20260320\n20260330\n20260331\n");
    reports.setTime(noonOf(13)); // 2026-04-02
    manager.incUrlStatCounter(7, false);

    using Categories = std::map<uint32_t, std::pair<uint32_t, uint32_t>>;
    // The call just above is the sole one made on 2026-04-02, and it passed false, so category 7
    // has 0 and 1.
    const Categories today = {{7, {0, 1}}};
    struct Case {
        const char* label;
        Tivor::REPORT_TIMESPAN timespan;
        Tivor::URL_AGREGATION aggregation;
        ReportRange range;
        // Expected order matters. By day, today comes first and the stored days follow in
        // ascending order. With 7 or 30 days the days merge into one entry under today's number:
        // category 5 gets 2 + 1 from March 30 and 31, making {3, 1}.
        std::vector<std::pair<uint32_t, Categories>> expected;
        // Today alone and the running total leave the range as passed. The other cases report the
        // first and last day covered; "by day" without bounds starts at 1, the total's number,
        // although the total is not listed. Bounds do not hold back today, and the upper one is
        // excluded, so March 31 drops out.
        ReportRange returned;
    };
    const ReportRange all{0, INT32_MAX};
    const Case cases[] = {
        {"today", Tivor::TIMESPAN_24_HOURS, Tivor::AGREGATION_BY_DAY, all, {{20260402, today}}, all},
        {"total", Tivor::TIMESPAN_ANY, Tivor::AGREGATION_TOTAL, all,
         {{1, {{5, {3, 1}}, {7, {1, 1}}, {9, {1, 0}}}}}, all},
        {"by day",
         Tivor::TIMESPAN_ANY,
         Tivor::AGREGATION_BY_DAY,
         all,
         {{20260402, today},
          {20260320, {{9, {1, 0}}}},
          {20260330, {{5, {2, 1}}, {7, {1, 0}}}},
          {20260331, {{5, {1, 0}}}}},
         {1, 20260402}},
        {"by day within bounds", Tivor::TIMESPAN_ANY, Tivor::AGREGATION_BY_DAY, {20260321, 20260331},
         {{20260402, today}, {20260330, {{5, {2, 1}}, {7, {1, 0}}}}}, {20260330, 20260402}},
        {"7 days", Tivor::TIMESPAN_7_DAYS, Tivor::AGREGATION_BY_DAY, all,
         {{20260402, {{5, {3, 1}}, {7, {1, 1}}}}}, {20260330, 20260402}},
        {"30 days", Tivor::TIMESPAN_30_DAYS, Tivor::AGREGATION_TOTAL, all,
         {{20260402, {{5, {3, 1}}, {7, {1, 1}}, {9, {1, 0}}}}}, {20260320, 20260402}},
    };
    for (const Case& c : cases) {
        std::vector<URLCounters> statistics;
        ReportRange range = c.range;
        ASSERT_TRUE(manager.getUrlStatistics(c.timespan, c.aggregation, range, statistics)) << c.label;
        // A vector of pairs and not a map, so that the order of the days is compared as well.
        std::vector<std::pair<uint32_t, Categories>> got;
        for (const URLCounters& counters : statistics)
            got.emplace_back(counters.day, counters.categories);
        EXPECT_EQ(got, c.expected) << c.label;
        EXPECT_EQ(range, c.returned) << c.label;
    }

    // The reset has to clear the counts in memory as well as the rows. The queries that follow
    // would otherwise still report today's categories and the total.
    EXPECT_TRUE(manager.resetUrlStatCounter(0, 0));
    EXPECT_EQ(reports.sql("SELECT count(*) FROM hx_url_statistics;"), "0\n");
    for (const auto& [timespan, aggregation, day] :
         {std::tuple{Tivor::TIMESPAN_24_HOURS, Tivor::AGREGATION_BY_DAY, 20260402u},
          std::tuple{Tivor::TIMESPAN_ANY, Tivor::AGREGATION_TOTAL, 1u}}) {
        std::vector<URLCounters> statistics;
        ReportRange range = all;
        ASSERT_TRUE(manager.getUrlStatistics(timespan, aggregation, range, statistics));
        // With no counts left, today and the total still come back as one entry each, with no
        // categories, so a caller can rely on finding that entry.
        ASSERT_EQ(statistics.size(), 1u);
        EXPECT_EQ(statistics[0].day, day);
        EXPECT_TRUE(statistics[0].categories.empty()) << day;
    }
}

// One increment with false before the restart and one with true after it must add up to {1, 1}. A
// manager that began from zero would show {1, 0}, in both today's entry and the total.
TEST(ReportManager, UrlCountersOfTodayAndTheTotalSurviveARestart)
{
    Reports reports;
    ASSERT_TRUE(reports.manager().connectDb());
    reports.manager().incUrlStatCounter(4, false);
    ASSERT_TRUE(reports.manager().disconnectDb());
    reports.open();
    ASSERT_TRUE(reports.manager().connectDb());
    reports.manager().incUrlStatCounter(4, true);
    for (const auto aggregation : {Tivor::AGREGATION_BY_DAY, Tivor::AGREGATION_TOTAL}) {
        std::vector<URLCounters> statistics;
        ReportRange range{0, INT32_MAX};
        const auto timespan = aggregation == Tivor::AGREGATION_TOTAL ? Tivor::TIMESPAN_ANY : Tivor::TIMESPAN_24_HOURS;
        ASSERT_TRUE(reports.manager().getUrlStatistics(timespan, aggregation, range, statistics));
        ASSERT_EQ(statistics.size(), 1u);
        EXPECT_EQ(statistics[0].categories, (std::map<uint32_t, std::pair<uint32_t, uint32_t>>{{4, {1, 1}}}));
    }
}

TEST(ReportManager, ObserversStoreEventsAndReportsButNotGuiEvents)
{
    Reports reports;
    ReportManager& manager = reports.manager();
    ASSERT_TRUE(manager.connectDb());
    using General = Tivor::AdvancedObserver<ReportManager, Tivor::NtfEvent, Tivor::NtfReport, Tivor::NtfGUI>;
    using Report = Tivor::AdvancedObserver<ReportManager, Tivor::NtfReport>;
    // Declared after reports, so it is destroyed before the manager that its observers point to.
    Poco::NotificationCenter center;
    center.addObserver(General(manager, &ReportManager::onNotificationGeneral));
    center.addObserver(Report(manager, &ReportManager::onNotificationReport));

    center.postNotification(new Tivor::NtfGUI("gui"));
    center.postNotification(new Tivor::NtfReport("report"));
    center.postNotification(new Tivor::NtfEvent("event"));
    // postNotification() delivers in the calling thread, so the rows exist by now. The report
    // appears once although two observers are registered, and the GUI event not at all.
    EXPECT_EQ(reports.sql("SELECT notification_type FROM tivor_notifications ORDER BY id;"), "report\nevent\n");

    LogCapture log("db");
    manager.onNotificationGeneral(nullptr);
    EXPECT_TRUE(log.contains("WARN Got NULL pointer"));
    // Poco removes the registered observer that equals the one given, so a newly built one with
    // the same target and method will do.
    center.removeObserver(General(manager, &ReportManager::onNotificationGeneral));
    center.removeObserver(Report(manager, &ReportManager::onNotificationReport));
}

// A Reports query in the middle of its read does not hold up the event a decision stores
// meanwhile, nor make it fail once the busy wait is over.
TEST(ReportManager, AnEventIsStoredAtOnceWhileAReaderHoldsItsRead)
{
    Reports reports;
    ASSERT_TRUE(reports.manager().connectDb());
    reports.put("before", reports.now(), -1);
    // The handle keeps the logger for its statement trace: it must outlive the handle.
    const log4cplus::Logger logger = log4cplus::Logger::getInstance("test");
    sqlite3* reader = Tivor::SQLCipherFile::openKeyed(reports.database(), reports.key(), logger);
    ASSERT_NE(reader, nullptr);
    // BEGIN alone takes no lock in SQLite; it is the SELECT that starts the read. The transaction
    // then keeps it open after the statement has finished, until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tivor_notifications;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    reports.put("during", reports.now(), -1);
    // The reader is still in its transaction here. A commit that had to wait for readers to leave,
    // as in SQLite's rollback-journal mode, would sit out its busy wait and fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(reader);
    EXPECT_EQ(reports.sql("SELECT notification_type FROM tivor_notifications ORDER BY id;"), "before\nduring\n");
    EXPECT_TRUE(reports.manager().disconnectDb());
}

// Swaps the key in the secrets file, reopens, and calls each kind of operation. All of them must
// be refused or kept in memory, and the file must stay the same byte for byte.
TEST(ReportManager, AWrongKeyLeavesTheFileAlone)
{
    Reports reports;
    ASSERT_TRUE(reports.manager().connectDb());
    reports.put("kept", reports.now(), -1);
    ASSERT_TRUE(reports.manager().disconnectDb());
    // Read after the disconnect, when the manager has no more writes of its own to make.
    const std::string before = readFile(reports.database());

    const std::string secrets = reports.data() + "/" + Tivor::SecretStore::RelativePath;
    std::string text = readFile(secrets);
    const std::string right = reports.key();
    // Works only while the key stands in the secrets file exactly as get() returns it; otherwise
    // find() yields npos and replace() throws.
    text.replace(text.find(right), right.size(), "WrongKey00");
    writeFile(secrets, text, 0600);

    reports.open();
    LogCapture log("db");
    EXPECT_FALSE(reports.manager().connectDb());
    EXPECT_TRUE(log.contains("ERROR Failed to set secure_key for data base"));

    // Events and counts are still taken; the writes fail without reaching a handle.
    Poco::AutoPtr<Tivor::NtfEvent> event(new Tivor::NtfEvent("lost"));
    // onNotificationGeneral() releases the reference it is given. This extra one is for it, so
    // that the AutoPtr still owns the event when its id is read below.
    event->duplicate();
    reports.manager().onNotificationGeneral(event.get());
    EXPECT_TRUE(log.contains("ERROR Failed to put notification event " + std::to_string(event->id) + " to the DB"));
    EXPECT_TRUE(log.contains("Failed to build sql request with error: database is not open"));
    // The count goes on in memory even though its write fails, so the caller gets 1 and not -1.
    EXPECT_EQ(reports.manager().incStatCounter(2, 1), 1);
    std::vector<Tivor::SerializedEventPtr> events;
    ReportRange range{INT32_MIN, INT32_MAX};
    // Queries report failure rather than an empty result, so a caller can tell "no events" from
    // "no database".
    EXPECT_FALSE(reports.manager().getEvents(events, Tivor::TIMESPAN_ANY, range, {}, -1, 0));
    EXPECT_FALSE(reports.manager().clearEventsInDb());
    EXPECT_FALSE(reports.manager().resetUrlStatCounter(0, 0));
    reports.manager().disconnectDb();
    EXPECT_EQ(readFile(reports.database()), before);
}

// The same calls after an orderly close. The event is logged as lost and is not kept for later:
// after reconnecting, the table is still empty.
TEST(ReportManager, AClosedDatabaseTakesEventsWithoutCrashing)
{
    Reports reports;
    ASSERT_TRUE(reports.manager().connectDb());
    ASSERT_TRUE(reports.manager().disconnectDb());
    LogCapture log("db");
    Poco::AutoPtr<Tivor::NtfEvent> event(new Tivor::NtfEvent("late"));
    event->duplicate();
    reports.manager().onNotificationGeneral(event.get());
    EXPECT_TRUE(log.contains("Failed to put notification event " + std::to_string(event->id) + " to the DB"));
    EXPECT_EQ(reports.manager().incStatCounter(3, 1), 1);
    reports.manager().incUrlStatCounter(1, true);
    EXPECT_TRUE(reports.manager().connectDb());
    EXPECT_EQ(reports.sql("SELECT count(*) FROM tivor_notifications;"), "0\n");
}

TEST(ReportManager, NoLogLineHoldsTheKey)
{
    Reports reports;
    // Both captures start before connectDb(), as the key is used while the database is being
    // opened.
    LogCapture db("db");
    LogCapture storage("storage");
    ReportManager& manager = reports.manager();
    ASSERT_TRUE(manager.connectDb());
    reports.put("event", reports.now(), 3, {{1, "value"}});
    manager.incStatCounter(2, 1);
    manager.incUrlStatCounter(1, true);
    std::vector<Tivor::SerializedEventPtr> events;
    ReportRange range{INT32_MIN, INT32_MAX};
    manager.getEvents(events, Tivor::TIMESPAN_7_DAYS, range, {"event"}, 3, 5);
    ASSERT_TRUE(manager.disconnectDb());
    // Shows that the statement trace did reach the captured log. Without it, the search for the
    // key below could pass on a log with nothing in it.
    EXPECT_TRUE(db.contains("DEBUG SQLITE3: "));
    const std::string key = reports.key();
    for (const LogCapture* log : {&db, &storage})
        for (const std::string& line : log->lines())
            EXPECT_EQ(line.find(key), std::string::npos) << line;
}

// Eight threads store and count while another queries, and the database is closed in their midst.
// Counts must be exact, and each event must end up either as a row or as a logged loss.
TEST(ReportManager, ConcurrentEventsCountsQueriesAndAClose)
{
    Reports reports;
    ReportManager& manager = reports.manager();
    ASSERT_TRUE(manager.connectDb());
    constexpr int Threads = 8;
    constexpr int PerThread = 20;
    std::atomic<int> posted{0};
    std::atomic<bool> done{false};
    LogCapture log("db");

    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < PerThread; ++i) {
                // The handler takes over the new event's single reference, so nothing is released
                // here.
                manager.onNotificationGeneral(new Tivor::NtfEvent("busy"));
                manager.incStatCounter(0, 1);
                manager.incStatCounter(2, 1);
                manager.incUrlStatCounter(static_cast<uint32_t>(i % 3), i % 2 == 0);
                ++posted;
            }
        });
    std::thread reader([&] {
        while (!done) {
            std::vector<Tivor::SerializedEventPtr> events;
            ReportRange range{INT32_MIN, INT32_MAX};
            // Results are ignored, because queries fail once the database is closed. The loop is
            // there to overlap with the writers and the close.
            manager.getEvents(events, Tivor::TIMESPAN_ANY, range, {"busy"}, -1, 10);
            Tivor::EventsCount count;
            manager.getEventsCount(count, Tivor::TIMESPAN_24_HOURS, {});
            std::vector<URLCounters> statistics;
            ReportRange days{0, INT32_MAX};
            manager.getUrlStatistics(Tivor::TIMESPAN_ANY, Tivor::AGREGATION_BY_DAY, days, statistics);
        }
    });
    // Waits until 80 of the 160 rounds are done, so that the close falls in the middle of the
    // work, with some events already stored.
    while (posted < Threads * PerThread / 2)
        std::this_thread::yield();
    // EXPECT and not ASSERT: returning here would destroy threads not yet joined, which ends the
    // process.
    EXPECT_TRUE(manager.disconnectDb());
    for (auto& worker : workers)
        worker.join();
    // Set after the workers are joined, so the reader runs through their whole life, then stops.
    done = true;
    reader.join();

    // Counting goes on in memory after the close, so all 160 increments are there although some
    // could not be written.
    EXPECT_EQ(manager.getStatCounter(0), Threads * PerThread);
    EXPECT_EQ(manager.getStatCounter(2), Threads * PerThread);

    reports.open();
    ASSERT_TRUE(reports.manager().connectDb());
    std::vector<Tivor::SerializedEventPtr> events;
    ReportRange range{INT32_MIN, INT32_MAX};
    ASSERT_TRUE(reports.manager().getEvents(events, Tivor::TIMESPAN_ANY, range, {}, -1, 0));
    for (const auto& blob : events)
        EXPECT_EQ(parse(blob).name(), "busy");
    // Every event was either stored or reported lost.
    EXPECT_EQ(events.size() + log.count("Failed to put notification event "), size_t{Threads * PerThread});
    // Without this, the sum above would also hold if every event had been lost.
    EXPECT_GT(events.size(), 0u);
}

// A second connection to the report file, as another process would hold it.
class SecondConnection {
public:
    explicit SecondConnection(Reports& reports)
        : _db(Tivor::SQLCipherFile::openKeyed(reports.database(), reports.key(), logger()))
    {
        EXPECT_NE(_db, nullptr);
    }
    // Closing also rolls back a transaction left open, so a test that stops early does not leave
    // the file locked.
    ~SecondConnection() { sqlite3_close_v2(_db); }
    // ASSERT leaves exec() but not the calling test, which goes on with the failure recorded.
    void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

private:
    // The connection traces its statements to this logger for as long as it is open.
    static const log4cplus::Logger& logger()
    {
        // A function-local static, so it outlives the connections that hold on to it.
        static const log4cplus::Logger test = log4cplus::Logger::getInstance("test");
        return test;
    }
    sqlite3* _db;
};

// Any event whose name starts with "refused" fails its insert, as a full disk would.
void refuseEventsNamedRefused(Reports& reports)
{
    // The temporary connection closes at the end of this statement, but the trigger is part of the
    // schema and so acts on the manager's inserts too. RAISE(ABORT) undoes the failing insert and
    // leaves the surrounding transaction open, for the manager to deal with.
    SecondConnection(reports).exec("CREATE TRIGGER refuse BEFORE INSERT ON tivor_notifications "
                                   "WHEN NEW.notification_type LIKE 'refused%' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
}

std::set<std::string> storedNames(Reports& reports)
{
    // A set, so equal names collapse into one: tests that compare its size with a count must give
    // each event its own name.
    std::set<std::string> names;
    std::istringstream lines(reports.sql("SELECT notification_type FROM tivor_notifications;"));
    for (std::string line; std::getline(lines, line);)
        names.insert(line);
    return names;
}

bool store(ReportManager& manager, const std::string& name)
{
    Poco::AutoPtr<Tivor::NtfEvent> event(new Tivor::NtfEvent(name));
    // The result is the manager's answer for this one event, which the tests below compare with
    // what the file holds.
    return manager.putEventToDb(event.get());
}

// Polls until the condition holds or about four seconds have passed, and checks it at least once.
// Used to wait for a state of the manager's queue that no call announces.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(ReportManager, EventsStoredAtOnceFromManyThreadsAreAllThereAfterARestart)
{
    Reports reports;
    ASSERT_TRUE(reports.manager().connectDb());
    constexpr int Threads = 8;
    constexpr int PerThread = 25;
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i)
                if (!store(reports.manager(), "t" + std::to_string(t) + "-" + std::to_string(i)))
                    ++failed;
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(failed, 0);

    // Reopens without a disconnect first, so the events have to be in the file by the time their
    // stores returned or the old manager was destroyed.
    reports.open();
    ASSERT_TRUE(reports.manager().connectDb());
    std::vector<Tivor::SerializedEventPtr> events;
    ReportRange range{INT32_MIN, INT32_MAX};
    ASSERT_TRUE(reports.manager().getEvents(events, Tivor::TIMESPAN_ANY, range, {}, -1, 0));
    std::set<std::string> names;
    for (const auto& event : events)
        names.insert(parse(event).name());
    // The count and the names together show that 200 events arrived with none missing and none
    // stored twice; either check alone could miss one of these.
    EXPECT_EQ(events.size(), size_t{Threads * PerThread});
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerThread; ++i)
            EXPECT_TRUE(names.count("t" + std::to_string(t) + "-" + std::to_string(i))) << t << "-" << i;
}

// Stores that arrive while a commit is held up go together in the next one: when it fails,
// each of them is told so, and the store after it is not caught in what it left behind.
TEST(ReportManager, EveryStoreOfAFailedCommitIsToldItFailed)
{
    Reports reports;
    ReportManager& manager = reports.manager();
    ASSERT_TRUE(manager.connectDb());
    refuseEventsNamedRefused(reports);
    SecondConnection writer(reports);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so the manager's next commit has to wait
    // until the COMMIT below.
    writer.exec("BEGIN IMMEDIATE;");

    auto first = std::async(std::launch::async, [&] { return store(manager, "first"); });
    // Waits until "first" has left the queue and its commit is under way. If it were still queued,
    // the next two could join it and share its result.
    ASSERT_TRUE(eventually([&] { return Tivor::ReportManagerPeer::committing(manager) &&
                                        Tivor::ReportManagerPeer::waiting(manager) == 0; }));
    auto refused = std::async(std::launch::async, [&] { return store(manager, "refused"); });
    auto kept = std::async(std::launch::async, [&] { return store(manager, "kept"); });
    // With both queued behind the blocked commit, they are sure to go into the same one, whichever
    // thread came first.
    ASSERT_TRUE(eventually([&] { return Tivor::ReportManagerPeer::waiting(manager) == 2; }));
    writer.exec("COMMIT;");

    EXPECT_TRUE(first.get());
    EXPECT_FALSE(refused.get());
    // "kept" is a valid event, but it shares its commit with "refused" and is rolled back with it,
    // so it must be told false.
    EXPECT_FALSE(kept.get());
    // Succeeds only if the failed commit was fully rolled back, leaving no open transaction and no
    // events queued.
    EXPECT_TRUE(store(manager, "after"));
    EXPECT_EQ(storedNames(reports), (std::set<std::string>{"first", "after"}));
}

// However the stores happen to be gathered, a caller is told its event was stored exactly
// when it is there.
TEST(ReportManager, EachStoreIsToldTheTruthAboutItsEvent)
{
    Reports reports;
    ReportManager& manager = reports.manager();
    ASSERT_TRUE(manager.connectDb());
    refuseEventsNamedRefused(reports);
    constexpr int Threads = 8;
    constexpr int PerThread = 20;
    std::mutex mutex;
    std::map<std::string, bool> answers;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                // For each thread, 4 of its 20 values of i make t + i divisible by 5, so 32 of the
                // 160 events are refused, spread across the threads.
                const std::string name = std::string((t + i) % 5 == 0 ? "refused" : "kept") + std::to_string(t) + "-" +
                                         std::to_string(i);
                const bool stored = store(manager, name);
                // Taken after the store has returned, so it guards the map without making the
                // stores take turns.
                std::lock_guard lock(mutex);
                answers[name] = stored;
            }
        });
    for (auto& worker : workers)
        worker.join();

    const std::set<std::string> stored = storedNames(reports);
    size_t told = 0;
    for (const auto& [name, answer] : answers) {
        // A "kept" event may rightly be answered false when it was gathered with a refused one.
        // What counts is that the answer agrees with the file.
        EXPECT_EQ(answer, stored.count(name) == 1) << name;
        if (name.rfind("refused", 0) == 0) {
            EXPECT_FALSE(answer) << name;
        }
        told += answer ? 1 : 0;
    }
    // The loop looks only at names that got an answer. Equal totals also rule out rows nobody was
    // told about.
    EXPECT_EQ(told, stored.size());
    EXPECT_GT(told, 0u);
}

} // namespace
