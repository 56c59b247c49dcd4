// The "URLScheduler" routes over a recording scheduler and a real one.
#include "HandlersFixture.h"

#include <Tivor/URLTech/URLScheduler.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace Tivor::ServiceAPI::Testing {
namespace {

using Windows = std::vector<URLScheduler::Range>;

// A schedule record naming the given weekdays, in the given order.
MsgArgsSchedule scheduleOf(bool enable, const std::vector<std::pair<int, Windows>>& days)
{
    MsgArgsSchedule schedule;
    schedule.set_enable(enable);
    // Entries are neither sorted nor merged, so a request can be built with its days in any order.
    for (const auto& [day, windows] : days) {
        MsgArgsSchedule_BaseSchedule* entry = schedule.add_schedule();
        entry->set_dayofweek(static_cast<MsgArgsSchedule_eDayOfWeek>(day));
        for (const auto& [start, end] : windows) {
            MsgArgsSchedule_TimeRange* range = entry->add_range();
            range->set_start(start);
            range->set_end(end);
        }
    }
    return schedule;
}

// All seven weekdays in order, those not given without windows: the scheduler's own layout.
MsgArgsSchedule fullWeek(bool enable, const std::map<int, Windows>& windows)
{
    std::vector<std::pair<int, Windows>> days;
    for (int day = 0; day < 7; ++day) {
        // The map is const, so a day is looked up with find. Given only {1: 540-1020}, the result
        // has seven entries and just the second holds a window.
        const auto found = windows.find(day);
        days.emplace_back(day, found != windows.end() ? found->second : Windows{});
    }
    return scheduleOf(enable, days);
}

// Answers what it was last given and records every record handed to it.
struct RecordingScheduler : URLScheduler {
    using URLScheduler::URLScheduler;

    // Throws while failure is set, which stands for a schedule that cannot be read.
    bool getSchedule(MsgArgsSchedule& schedule) const override
    {
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
        schedule = current;
        return true;
    }

    // Also becomes the current schedule, so the next request builds on it.
    bool setSchedule(const MsgArgsSchedule& schedule) override
    {
        handed.push_back(schedule);
        current = schedule;
        return true;
    }

    MsgArgsSchedule current = fullWeek(false, {});
    // Its size tells whether, and how often, a request got as far as storing.
    std::vector<MsgArgsSchedule> handed;
    // Text of the exception getSchedule() throws; empty means that reading works.
    std::string failure;
};

class URLScheduleRoutesTest : public HandlersTest {
protected:
    // The fixture's urlScheduler is a raw pointer that has to be set before the server starts;
    // fake keeps the object alive.
    void beforeServerStarts() override
    {
        fake = std::make_unique<RecordingScheduler>(*configuration);
        urlScheduler = fake.get();
    }

    std::unique_ptr<RecordingScheduler> fake;
};

// The rows form a chain: each expected schedule is the previous one with the request merged in, so
// they cannot be reordered or removed singly.
TEST_F(URLScheduleRoutesTest, ConfigureReplacesTheNamedWeekdaysOfTheCurrentSchedule)
{
    const Windows monday{{540, 1020}};
    struct Row {
        const char* what;
        std::string request;
        MsgArgsSchedule handed;  // also the state the next row starts from
    };
    // Monday's 540-1020 survives the second row, which only switches the schedule off, and is
    // emptied in the fourth while day 3 stays. In the fifth only the later entry's 600-660
    // remains. The last names day 6 before day 0, yet the result is in weekday order, with the
    // reversed, repeated and negative windows unchanged.
    const std::vector<Row> rows{
        {"one weekday", hx::test::fromHex("0801120a08011206089c0410fc07"), fullWeek(true, {{1, monday}})},
        {"no entries keep every window", hx::test::fromHex("0800"), fullWeek(false, {{1, monday}})},
        {"other weekdays keep theirs", scheduleOf(true, {{3, {{1, 2}}}}).SerializeAsString(),
         fullWeek(true, {{1, monday}, {3, {{1, 2}}}})},
        {"an entry without windows empties its day", hx::test::fromHex("080112020801"), fullWeek(true, {{3, {{1, 2}}}})},
        {"the later of two entries wins", hx::test::fromHex("0801120808011204083c1078120a0801120608d804109405"),
         fullWeek(true, {{1, {{600, 660}}}, {3, {{1, 2}}}})},
        {"windows are kept as sent", scheduleOf(false, {{6, {{900, 800}, {60, 120}, {60, 120}}}, {0, {{-5, 1 << 20}}}})
                                         .SerializeAsString(),
         fullWeek(false, {{0, {{-5, 1 << 20}}}, {1, {{600, 660}}}, {3, {{1, 2}}}, {6, {{900, 800}, {60, 120}, {60, 120}}}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = fake->handed.size();
        const ServiceAPIResponse response = ask("URLScheduler", "configureSchedule", row.request);
        EXPECT_FALSE(response.has_error()) << response.error();
        EXPECT_FALSE(response.has_result());
        // Each request must store exactly once, so no half-merged schedule is handed over.
        ASSERT_EQ(fake->handed.size(), before + 1);
        // Serialized bytes also compare the order of days and windows, and hex keeps a failure
        // readable.
        EXPECT_EQ(hx::test::toHex(fake->handed.back().SerializeAsString()), hx::test::toHex(row.handed.SerializeAsString()));
    }
}

TEST_F(URLScheduleRoutesTest, ConfigureFailuresLeaveTheScheduleAlone)
{
    fake->current = fullWeek(true, {{1, {{540, 1020}}}});
    // A weekday outside the enumeration leaves the entry without its required field.
    ServiceAPIResponse response = ask("URLScheduler", "configureSchedule", hx::test::fromHex("080112020807"));
    EXPECT_EQ(response.error(), "internal error, failed to get response msg.");
    // Set only after the first request, so that the first error cannot come from the scheduler.
    fake->failure = "cannot lock reader/writer lock";
    response = ask("URLScheduler", "configureSchedule", hx::test::fromHex("0801120a08011206089c0410fc07"));
    EXPECT_EQ(response.error(), "cannot lock reader/writer lock");
    EXPECT_FALSE(response.has_result());
    // Neither request reached setSchedule(): the first was refused before the handler ran, the
    // second failed while reading.
    EXPECT_TRUE(fake->handed.empty());
}

TEST_F(URLScheduleRoutesTest, GetAnswersSevenWeekdaysWithTheirWindowsInStoredOrder)
{
    hx::test::LogCapture api("HX_API");
    // Even a disabled schedule without windows lists all seven weekdays.
    EXPECT_EQ(hx::test::toHex(ask("URLScheduler", "getSchedule").result()),
              "080012020800120208011202080212020803120208041202080512020806");
    // Day 4's windows are out of order, overlapping and partly reversed on purpose: the answer
    // must not sort or repair them.
    fake->current = fullWeek(true, {{1, {{540, 1020}}}, {4, {{900, 800}, {0, 1439}, {60, 120}}}});
    const ServiceAPIResponse response = ask("URLScheduler", "getSchedule");
    EXPECT_FALSE(response.has_error());
    EXPECT_EQ(hx::test::toHex(response.result()), hx::test::toHex(fake->current.SerializeAsString()));
    fake->failure = "cannot lock reader/writer lock";
    EXPECT_EQ(ask("URLScheduler", "getSchedule").error(), "cannot lock reader/writer lock");
    // None of the three requests logs to HX_API, the failed one included.
    EXPECT_TRUE(api.matching("").empty());
}

// The plain fixture sets no scheduler. The configure request itself is well formed, so its error
// comes from the handler's null check.
TEST_F(HandlersTest, ScheduleRoutesWithoutASchedulerAnswerAnError)
{
    EXPECT_EQ(ask("URLScheduler", "getSchedule").error(), "No URLScheduler instance");
    EXPECT_EQ(ask("URLScheduler", "configureSchedule", hx::test::fromHex("0800")).error(), "No URLScheduler instance");
}

class RealURLScheduleTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        real = std::make_unique<URLScheduler>(*configuration);
        urlScheduler = real.get();
    }

    std::unique_ptr<URLScheduler> real;
};

// Seven clients each rewrite their own weekday 100 times at once. A handler that did not hold its
// lock from reading to storing could write back an old copy of another day, and that day's last
// window would be lost.
TEST_F(RealURLScheduleTest, ConcurrentChangesOfDifferentWeekdaysAreAllKept)
{
    constexpr int Requests = 100;
    std::vector<std::unique_ptr<hx::test::ApiTestClient>> clients;
    for (int day = 0; day < 7; ++day) {
        clients.push_back(connect("weekday-" + std::to_string(day)));
    }
    // Shared by the seven threads, hence atomic; a thread stops at its first failure.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int day = 0; day < 7; ++day) {
        threads.emplace_back([&, day] {
            hx::test::ApiTestClient& who = *clients[static_cast<size_t>(day)];
            for (int i = 0; i < Requests; ++i) {
                // Ids differ across all clients: day 2 with i = 5 uses 3005. An answer meant for
                // another request therefore shows up as a mismatch.
                const int id = 1000 * (day + 1) + i;
                // Each request has its own window, so a stale one is recognizable: day 2 with i =
                // 5 sends 2005-2006.
                const std::string args = scheduleOf(true, {{day, {{day * 1000 + i, day * 1000 + i + 1}}}}).SerializeAsString();
                if (!who.send(requestBytes("URLScheduler", "configureSchedule", id, args))) {
                    ++failures;
                    return;
                }
                const std::optional<std::string> answer = who.receive(10s);
                ServiceAPIServerMsg msg;
                // The checks run left to right, so the answer is only read once receive() has
                // returned one.
                if (!answer || !msg.ParseFromString(*answer) || msg.response().id() != id ||
                    msg.response().has_error()) {
                    ++failures;
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // The threads use locals of this test by reference, so they must end before anything is
        // checked.
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    std::map<int, Windows> last;
    for (int day = 0; day < 7; ++day) {
        // The last request has i = 99, so day 2 must end with 2099-2100.
        last[day] = {{day * 1000 + Requests - 1, day * 1000 + Requests}};
    }
    MsgArgsSchedule held;
    real->getSchedule(held);
    EXPECT_EQ(hx::test::toHex(held.SerializeAsString()), hx::test::toHex(fullWeek(true, last).SerializeAsString()));
    EXPECT_EQ(hx::test::toHex(ask("URLScheduler", "getSchedule").result()), hx::test::toHex(held.SerializeAsString()));
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
