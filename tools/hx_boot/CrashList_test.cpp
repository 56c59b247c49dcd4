/*
 * Checks the crash list step by step: splitting the file into entries, pruning them against a
 * given time, and appending with a rewrite of the whole file. Times are fixed and the zone is set
 * per case where stamps matter, because a stamp is local time without a zone and its meaning
 * depends on TZ.
 */
#include "CrashList.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

using Tivor::Boot::appendCrashEntry;
using Tivor::Boot::crashStamp;
using Tivor::Boot::pruneCrashList;
using Tivor::Boot::readCrashList;

// Sets TZ for the scope of one case.
class Zone {
public:
    explicit Zone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        _had = old != nullptr;
        // Copied before setenv, which may invalidate the string that getenv returned.
        if (_had)
            _old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An unset TZ is restored as unset, not as empty: the C library reads an empty value as UTC
    // and an unset one as the system's zone.
    ~Zone()
    {
        if (_had)
            ::setenv("TZ", _old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool _had = false;
    std::string _old;
};


// 2026-07-15 12:00:00 UTC (summer time in Berlin) and 2026-01-15 12:00:00 UTC.
constexpr std::time_t July = 1784116800;
constexpr std::time_t January = 1768478400;

TEST(CrashList, ReadingSplitsAtEveryLineFeed)
{
    struct Row {
        const char* content;
        std::vector<std::string> entries;
    };
    // The empty file gets its one empty entry after the loop, while "\n" gets it inside the loop.
    // The check for an empty list keeps "\n" from gaining a second.
    const Row rows[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
    };
    hx::test::TempDir dir;
    for (const Row& row : rows) {
        hx::test::writeFile(dir / "crash_list", row.content);
        EXPECT_EQ(readCrashList(dir / "crash_list"), row.entries) << '"' << row.content << '"';
    }
    EXPECT_EQ(readCrashList(dir / "missing"), std::vector<std::string>{""});
}

TEST(CrashList, PruningKeepsOnlyStartsWithinTheWindowInEveryZoneAndSeason)
{
    struct Row {
        const char* zone;
        std::time_t now;
        std::vector<long> ages; // seconds before now; negative: after now (clock set back)
        std::vector<long> kept;
    };
    // An age of exactly 300 stays because the comparison is strict, and a negative age is below
    // the limit. In the Berlin summer row, 3500 read an hour late would become -100 and be kept.
    const Row rows[] = {
        {"UTC", July, {310, 290}, {290}},
        {"UTC", July, {301, 300, 0}, {300, 0}},
        {"UTC", January, {-600, 20}, {-600, 20}},
        // With the daylight-saving flag clear a summer stamp would read an hour late and stay.
        {"Europe/Berlin", July, {310, 290, 3500}, {290}},
        {"Europe/Berlin", January, {310, 290}, {290}},
    };
    for (const Row& row : rows) {
        // Must stand before the stamps are made: writing and reading them have to use the same
        // zone.
        const Zone zone(row.zone);
        std::vector<std::string> entries;
        for (const long age : row.ages)
            entries.push_back(crashStamp(row.now - age));
        std::vector<std::string> expected;
        for (const long age : row.kept)
            expected.push_back(crashStamp(row.now - age));
        pruneCrashList(entries, row.now);
        EXPECT_EQ(entries, expected) << row.zone << " at " << row.now;
    }
}

TEST(CrashList, PruningDropsBlankAndUnreadableEntriesAndClearsAfterAGiveUp)
{
    const Zone zone("UTC");
    const std::string recent = crashStamp(July - 10);
    struct Row {
        std::vector<std::string> entries;
        std::vector<std::string> kept;
    };
    // Parsing stops after the seconds, so trailing text does no harm. "garbage" leaves the fields
    // zero and is dropped as far too old. A give-up entry clears the list wherever it stands, even
    // with a recent start after it.
    const Row rows[] = {
        {{recent, "", recent}, {recent, recent}},
        {{"garbage", recent}, {recent}},
        {{recent + " trailing text"}, {recent + " trailing text"}},
        {{recent, "Gave up at " + recent, recent}, {}},
        {{"Gave up at " + recent}, {}},
        // The prefix counts only at the start of an entry.
        {{recent, " Gave up at " + recent}, {recent}},
    };
    for (const Row& row : rows) {
        // Pruning edits in place, and the untouched row is still needed for the failure message.
        std::vector<std::string> entries = row.entries;
        pruneCrashList(entries, July);
        EXPECT_EQ(entries, row.kept) << ::testing::PrintToString(row.entries);
    }
}

TEST(CrashList, AppendingRewritesTheWholeFilePrivately)
{
    const Zone zone("UTC");
    hx::test::TempDir dir;
    const std::string path = dir / "crash_list";
    hx::test::writeFile(path, "stale content that is replaced\n", 0644);
    std::vector<std::string> entries = {"07/15/26 11:59:00"};

    // Both calls share one vector, so the second write repeats the line added by the first.
    appendCrashEntry(entries, "", July, path);
    appendCrashEntry(entries, "Gave up at ", July, path);

    EXPECT_EQ(hx::test::readFile(path), "07/15/26 11:59:00\n07/15/26 12:00:00\nGave up at 07/15/26 12:00:00\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST(CrashList, AFailedWriteIsIgnored)
{
    hx::test::TempDir dir;
    std::vector<std::string> entries;
    appendCrashEntry(entries, "", July, dir / "no-such-folder/crash_list");
    // The entry is added in memory before the write is tried, so it remains when the write fails.
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_FALSE(hx::test::fileExists(dir / "no-such-folder/crash_list"));
}

} // namespace
