/*
 * Runs task managers with their real worker threads against scripted technologies and checks
 * levels, answers, log lines and thread counts. A test posts samples, often holds some inside a
 * technology call with a latch so that the queues and shares are in a known state, then releases
 * them and waits until the manager's task count is 0. Answers are told apart by event id and calls
 * by item name, so each case uses ids and names of its own. The configuration belongs to the whole
 * process and is put back before each test; a manager reads it in initialize, so values have to be
 * set before that.
 */
#include "Tivor/Decisions/TaskManager.h"

#include "DecisionFixture.h"
#include "ThreadCensus.h"
#include "DecisionTrees.h"
#include "TechOutcomes.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Decisions/PoolConfiguration.h"

#include "Tivor/Base/LogRepeatLimiter.h"
#include "hx/test/LogCapture.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>

using namespace Tivor;
using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using Testing::RecordingInput;
using Answer = RecordingInput::Answer;

namespace {

using Testing::threadCensus;

using namespace std::chrono_literals;

// Profile numbers as the log lines show them, for example profile:(2) for File.
constexpr int File = 2;
constexpr int Process = 1;
constexpr int Url = 0;
constexpr int Prefetch = 5;

// The answer to a file found clean: verdict 0 with value 60000. The value tells it from Allowed,
// the answer given when a file's analysis failed or was skipped at shutdown.
const Answer Clean(int id)
{
    return Answer{id, 0, 60000, "", {}};
}
// Verdict 0 with value 0: a file that was let through without a result, and also a URL that was
// allowed.
const Answer Allowed(int id)
{
    return Answer{id, 0, 0, "", {}};
}

using hx::test::eventually;

class TaskManagerTest : public ::testing::Test {
protected:
    static auto profileOf(int profile) { return static_cast<IConfigurationManager::CONFIG_PROFILE>(profile); }

    // An ASSERT needs a function returning void and leaves only this helper: when the setting
    // fails, the test is marked as failed but its body goes on.
    static void setPool(int profile, const std::string& text)
    {
        ASSERT_TRUE(ConfigurationManager::instance().setString(profileOf(profile),
                                                               Configuration::engine_pool_configuration, text, true,
                                                               false));
    }
    static void setNumber(int profile, const std::string& key, uint64_t value)
    {
        ASSERT_TRUE(ConfigurationManager::instance().setUInt64(profileOf(profile), key, value, true, false));
    }

    struct Shipped {
        std::map<int, std::string> pools;
        std::map<int, uint64_t> maxQueueSizes;
        // Only the prefetch profile has the key.
        uint64_t prefetchDelay;
    };

    // Read before the first case of the process changes anything.
    static const Shipped& shippedValues()
    {
        // Initialised by the first call and not read again, so later tests get the same values
        // although the configuration has changed since.
        static const Shipped values = [] {
            auto& configuration = ConfigurationManager::instance();
            Shipped found;
            for (const int profile : {File, Process, Url, Prefetch}) {
                found.pools[profile] =
                    configuration.getString(profileOf(profile), Configuration::engine_pool_configuration, false);
                found.maxQueueSizes[profile] =
                    configuration.getUInt64(profileOf(profile), Configuration::engine_max_queue_size, false);
            }
            found.prefetchDelay = configuration.getUInt64(
                profileOf(Prefetch), Configuration::engine_tech_file_queue_processing_delay_fixed, false);
            return found;
        }();
        return values;
    }

    // The configuration is the process's, and cases change it: each case starts from the values
    // the process found. Every profile gets its own value, because one the default profile is
    // given stands in for a profile that has none.
    void SetUp() override
    {
        // A limited line of an earlier case must not hold back this case's first one.
        LogRepeatLimiter::startAllAfresh();
        const Shipped& shipped = shippedValues();
        for (const int profile : {File, Process, Url, Prefetch}) {
            setPool(profile, shipped.pools.at(profile));
            setNumber(profile, Configuration::engine_max_queue_size, shipped.maxQueueSizes.at(profile));
        }
        setNumber(Prefetch, Configuration::engine_tech_file_queue_processing_delay_fixed, shipped.prefetchDelay);
    }

    // Checks with EXPECT because ASSERT cannot be used in a function that returns a value. The
    // manager belongs to the test body and is therefore stopped before the fixture, whose engine
    // it uses. No access to a processor is passed on.
    std::unique_ptr<TaskManager> started(int profile)
    {
        auto manager = std::make_unique<TaskManager>(profile, world.engine.get(), ConfigurationManager::instance());
        EXPECT_TRUE(manager->initialize());
        return manager;
    }

    // An empty result means not answered yet or not at all; more than one entry means the event
    // was answered twice.
    std::vector<Answer> answersTo(int eventId) const
    {
        std::vector<Answer> found;
        for (const Answer& answer : world.input.answers())
            if (answer.eventId == eventId)
                found.push_back(answer);
        return found;
    }

    // "kind@level" of the calls made for the item.
    std::vector<std::string> levelsOf(const std::string& item) const
    {
        std::vector<std::string> found;
        for (const auto& call : world.technologies.records())
            if (call.item == item)
                found.push_back(call.kind + "@" + std::to_string(call.level));
        return found;
    }

    // The count drops after a task's sample has been answered and freed, so once this returns true
    // the answers can be read without a further wait. It returns false when the time runs out.
    static bool idle(const TaskManager& manager)
    {
        return eventually([&] { return manager.taskCount() == 0; });
    }

    Testing::DecisionFixture world;
};

// Pins the built-in pools, queue delays and thread names. The expected lines of one manager run
// from level 0 upwards, because the parsed pool is a sorted map.
TEST_F(TaskManagerTest, BuiltInPools)
{
    hx::test::LogCapture log("tm");
    std::vector<std::unique_ptr<TaskManager>> managers;
    // As the controller makes them.
    for (const int profile : {File, Process, Url, Prefetch})
        managers.push_back(started(profile));
    std::vector<std::string> initializing;
    for (const std::string& line : log.matching("Initializing jobs:"))
        initializing.push_back(line);
    EXPECT_EQ(initializing, (std::vector<std::string>{
                                "INFO Initializing jobs:(10) with priority:(0) profile:(2) delay:(0)",
                                "INFO Initializing jobs:(3) with priority:(1) profile:(2) delay:(0)",
                                "INFO Initializing jobs:(2) with priority:(2) profile:(2) delay:(0)",
                                "INFO Initializing jobs:(4) with priority:(0) profile:(1) delay:(0)",
                                "INFO Initializing jobs:(2) with priority:(1) profile:(1) delay:(0)",
                                "INFO Initializing jobs:(2) with priority:(2) profile:(1) delay:(0)",
                                "INFO Initializing jobs:(4) with priority:(0) profile:(0) delay:(0)",
                                "INFO Initializing jobs:(1) with priority:(0) profile:(5) delay:(15)",
                            }));
    EXPECT_EQ(log.count("INFO TaskManager has been initialized successfully"), 4u);
    // Sums over the levels: 10 + 3 + 2 file workers, 4 + 2 + 2 process workers, 4 for URLs and 1
    // for prefetch.
    const std::map<std::string, int> expected = {
        {"FileWorker", 15}, {"ProcessWorker", 8}, {"URLWorker", 4}, {"PrefetchWorker", 1}};
    const auto workers = [] {
        std::map<std::string, int> found;
        // ActionWorker ends in the same word but is not a name a task manager gives its threads.
        for (const auto& [name, count] : threadCensus())
            if (name.ends_with("Worker") && name != "ActionWorker")
                found[name] = count;
        return found;
    };
    // Each thread sets its own name after it has started, so the census may need several looks to
    // be complete.
    EXPECT_TRUE(eventually([&] { return workers() == expected; })) << testing::PrintToString(workers());

    for (auto& manager : managers)
        manager->deinitialize();
    for (const int profile : {2, 1, 0, 5})
        EXPECT_TRUE(log.contains("INFO TaskManager:(" + std::to_string(profile) +
                                 ") has been deinitialized successfully"));
    EXPECT_TRUE(eventually([&] { return workers().empty(); })) << testing::PrintToString(workers());
}

// One sample from posting to its answer, with the calls it makes on the way and the level of each.
// The event id is the one in answer.
struct PathCase {
    const char* name;
    Testing::TechOutcome cache;
    std::vector<std::string> levels;
    Answer answer;
    // Decisions made after the sample had been answered.
    size_t lateDecisions;
};

// Shows on which level each technology is called: lookups at 2, where samples enter, and scans at
// 0.
TEST_F(TaskManagerTest, PathsThroughTheFileTaskManager)
{
    auto manager = started(File);
    // An expired or unknown entry is answered before its scan, so the decision after the scan
    // finds the sample answered: one late decision, yet still one answer. The step made at level 1
    // on such a path calls no technology and does not show in levels.
    const PathCase cases[] = {
        {"hit-clean", Testing::cacheHitClean(), {"cache@2"}, Clean(1), 0},
        {"miss", Testing::cacheMiss(), {"cache@2", "engine@0"}, Clean(2), 0},
        {"expired", Testing::cacheExpired(), {"cache@2", "engine@0"}, Clean(3), 1},
        {"unknown", Testing::cacheUnknown(), {"cache@2", "engine@0"}, Clean(4), 1},
        {"hit-infected", Testing::cacheHitInfected(), {"cache@2"}, Answer{5, 1, 0, "", {}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::LogCapture adm("ADM");
        const std::string path = std::string("/paths/") + c.name;
        world.technologies.script("cache", path, c.cache);
        ASSERT_TRUE(manager->add_task(world.file(path, c.answer.eventId)));
        ASSERT_TRUE(idle(*manager));
        // Comparing the whole list also proves that no second answer was sent.
        EXPECT_EQ(answersTo(c.answer.eventId), std::vector<Answer>{c.answer});
        EXPECT_EQ(levelsOf(path), c.levels);
        EXPECT_EQ(adm.count("Excuding kernel response actions for sample: " + path), c.lateDecisions);
    }
}

// The three scans are the first one, the one that disinfects and the one that looks at the result.
// All run at level 0, so the worker does not move between them.
TEST_F(TaskManagerTest, ADisinfectedFileIsScannedAgainAtLevelZero)
{
    hx::test::LogCapture log("tm");
    world.useTree(Testing::disinfectTree());
    auto manager = started(File);
    const std::string path = world.dir / "infected.bin";
    hx::test::writeFile(path, "infected");
    world.technologies.script("engine", path, Testing::engineDisinfects());
    ASSERT_TRUE(manager->add_task(world.file(path, 7)));
    ASSERT_TRUE(idle(*manager));
    EXPECT_EQ(levelsOf(path), (std::vector<std::string>{"cache@2", "engine@0", "engine@0", "engine@0"}));
    EXPECT_TRUE(log.contains("INFO Reanalyzing disinfected sample: " + path));
    // The file stays denied although it was disinfected, and it is answered once.
    EXPECT_EQ(answersTo(7), (std::vector<Answer>{{7, 1, 0, "", {}}}));
}

TEST_F(TaskManagerTest, UrlAndProcessSamples)
{
    hx::test::LogCapture log("tm");
    auto urls = started(Url);
    auto processes = started(Process);
    world.technologies.script("url", "http://blocked.test/", Testing::urlDeny(11));
    ASSERT_TRUE(urls->add_task(world.url("http://site.test/", 8)));
    ASSERT_TRUE(urls->add_task(world.url("http://blocked.test/", 10)));
    ASSERT_TRUE(processes->add_task(world.file("/usr/bin/tool", 9, Process)));
    ASSERT_TRUE(idle(*urls));
    ASSERT_TRUE(idle(*processes));
    const auto calls = world.technologies.records();
    // Two URL calls, plus a lookup and a scan for the process sample.
    ASSERT_EQ(calls.size(), 4u);
    std::set<std::string> urlCalls;
    for (const auto& call : calls)
        if (call.kind == "url")
            urlCalls.insert(call.thread + "@" + std::to_string(call.level));
    // A set, so the two calls fall together if thread name and level agree. The URL pool has one
    // level, so its highest level is 0.
    EXPECT_EQ(urlCalls, std::set<std::string>{"URLWorker@0"});
    EXPECT_EQ(levelsOf("/usr/bin/tool"), (std::vector<std::string>{"cache@2", "engine@0"}));
    EXPECT_EQ(answersTo(8), std::vector<Answer>{Allowed(8)});
    const std::vector<Answer> redirected = answersTo(10);
    // Only the verdict is compared, since a redirect carries more than the plain answers do.
    ASSERT_EQ(redirected.size(), 1u);
    EXPECT_EQ(redirected[0].verdict, 1) << "a denied request is redirected";
    EXPECT_EQ(answersTo(9).size(), 1u);
    // Only the process sample has the step that needs the processor; the two URLs add no such
    // line.
    EXPECT_EQ(log.count("INFO Verdane task processor is not available"), 1u);
}

// A failure raised in one technology call, with the one log line it has to leave.
struct FailureCase {
    const char* name;
    int profile;
    const char* kind;
    Testing::TechOutcome outcome;
    const char* logged;
};

// Covers both ways a failure is handled: a failed engine analysis is answered inside the state
// machine, the others throw out of the step and are answered by releaseTask. The caller sees the
// same single allow.
TEST_F(TaskManagerTest, FailuresAreAnsweredOnceWithAllow)
{
    hx::test::LogCapture log("tm");
    auto files = started(File);
    auto urls = started(Url);
    Testing::TechOutcome invalid;
    // Thrown from inside the technology call, so it passes through the machine's step into do_job.
    // An invalid argument is logged at TRACE, unlike the other failures.
    invalid.during = [](Sample&) { throw std::invalid_argument("bad file id"); };
    Testing::TechOutcome unbound;
    // Calling an empty std::function throws std::bad_function_call. That is neither an
    // invalid_argument nor a runtime_error, so it reaches the handler for any other
    // std::exception.
    unbound.during = [](Sample&) { std::function<void()>()(); };
    const FailureCase cases[] = {
        {"engine analysis fails", File, "engine", Testing::analysisFails(),
         "ERROR Analysis has failed. Executing default action"},
        {"no cache technology", File, "cache", Testing::factoryNull(), "ERROR Failed to create QIVCacheTech"},
        {"no engine technology", File, "engine", Testing::factoryNull(), "ERROR Failed to create qivtech"},
        {"URL analysis fails", Url, "url", Testing::analysisFails(),
         "ERROR Analysis has failed. Executing default action"},
        {"invalid argument", File, "cache", invalid, "TRACE bad file id"},
        {"unbound function", File, "engine", unbound, "ERROR bad_function_call"},
    };
    int eventId = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because two of them expect the same text and each is counted for
        // one line.
        log.clear();
        TaskManager& manager = c.profile == Url ? *urls : *files;
        const std::string item = std::string("/failure/") + c.name;
        world.technologies.script(c.kind, item, c.outcome);
        const int failing = eventId++;
        ASSERT_TRUE(manager.add_task(c.profile == Url ? world.url(item, failing) : world.file(item, failing)));
        ASSERT_TRUE(idle(manager));
        // Still serving.
        const int next = eventId++;
        ASSERT_TRUE(manager.add_task(c.profile == Url ? world.url("http://fine.test/", next)
                                                       : world.file("/failure/fine", next)));
        ASSERT_TRUE(idle(manager));
        EXPECT_EQ(answersTo(failing), std::vector<Answer>{Allowed(failing)});
        EXPECT_EQ(answersTo(next).size(), 1u);
        EXPECT_EQ(log.count(c.logged), 1u) << testing::PrintToString(log.lines());
    }
}

// A failure after the verdict went out must not send a second, contrary one for the same event.
TEST_F(TaskManagerTest, AFailureAfterTheVerdictSendsNoSecondOne)
{
    auto files = started(File);
    Testing::TechOutcome deniedThenFails;
    // Sends its own denial during the lookup and then fails. releaseTask has to see that the
    // sample is answered and leave out its default allow.
    deniedThenFails.during = [](Sample& sample) {
        sample.deny(0);
        throw std::runtime_error("failed after the verdict");
    };
    world.technologies.script("cache", "/answered/then-fails", deniedThenFails);
    ASSERT_TRUE(files->add_task(world.file("/answered/then-fails", 7)));
    ASSERT_TRUE(idle(*files));
    EXPECT_EQ(answersTo(7), (std::vector<Answer>{Answer{7, 1, 0, "", {}}}));
}

// With a limit of 30, samples 0 to 30 get in, which makes 31, and number 31 finds the count above
// the limit.
TEST_F(TaskManagerTest, AdmissionAllowsOneMoreThanTheLimit)
{
    hx::test::LogCapture log("tm");
    setNumber(Url, Configuration::engine_max_queue_size, 30);
    auto manager = started(Url);
    auto latch = std::make_shared<Testing::Latch>();
    Testing::TechOutcome held = Testing::urlAllow();
    held.latch = latch;
    std::vector<std::string> addresses;
    for (int n = 0; n < 32; ++n) {
        addresses.push_back("http://held.test/" + std::to_string(n));
        world.technologies.script("url", addresses.back(), held);
    }
    // The four workers first, so that no worker takes a task from a full queue.
    for (int n = 0; n < 4; ++n)
        ASSERT_TRUE(manager->add_task(world.url(addresses[n], n)));
    // Waits until all four workers sit in a call: the tasks they hold stay in the count, so it
    // cannot fall while the rest is posted.
    ASSERT_TRUE(latch->waitHeld(4));
    for (int n = 4; n < 31; ++n)
        ASSERT_TRUE(manager->add_task(world.url(addresses[n], n))) << n;
    // A refused sample stays with the caller, so the test owns it and checks that it was neither
    // answered nor changed.
    std::unique_ptr<Sample> refused(world.url(addresses[31], 31));
    EXPECT_FALSE(manager->add_task(refused.get()));
    EXPECT_TRUE(log.contains(
        "WARN TaskManager(0) can not add a new task, reached queue max size. Current(31) limit:(30)"));
    EXPECT_EQ(refused->get(Sample::URL), addresses[31]);
    EXPECT_FALSE(refused->isResponded());
    latch->release();
    ASSERT_TRUE(idle(*manager));
    EXPECT_EQ(world.input.answers().size(), 31u);
}

// A busy machine meets the full queue at the rate of its file events: the log gets one line a
// second and the count of the ones held back, which add up to every refusal.
TEST_F(TaskManagerTest, AFloodOfRefusalsIsLoggedAsAFewLinesWithTheirCount)
{
    // Enough calls to run into the limiter many times over; each one is refused and reuses the
    // same sample, which stays the test's.
    constexpr long Refusals = 100000;
    hx::test::LogCapture log("tm");
    setNumber(Url, Configuration::engine_max_queue_size, 0);
    auto manager = started(Url);
    auto latch = std::make_shared<Testing::Latch>();
    Testing::TechOutcome held = Testing::urlAllow();
    held.latch = latch;
    world.technologies.script("url", "http://held.test/", held);
    // The limit counts the task a worker holds: with this one running, every other is refused.
    ASSERT_TRUE(manager->add_task(world.url("http://held.test/", 0)));
    ASSERT_TRUE(latch->waitHeld(1));
    std::unique_ptr<Sample> refused(world.url("http://refused.test/", 1));

    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < Refusals; ++n)
        ASSERT_FALSE(manager->add_task(refused.get()));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    // The count of the last second is told by the next line after it.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + LogRepeatLimiter::Window);
    ASSERT_FALSE(manager->add_task(refused.get()));

    const std::vector<std::string> lines = log.matching("reached queue max size");
    // The bound grows with the time the loop took: two lines for each second and two seconds to
    // spare, so a loop of 3 s may leave 10 lines.
    EXPECT_LE(lines.size(), static_cast<size_t>(2 * (seconds.count() + 2))) << "in " << seconds.count() << " s";
    long told = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
        const auto repeated = line.find(" ... repeated ");
        // The marker is 14 characters long, so the number starts right behind it. A line with the
        // marker adds that number, a plain line adds 1.
        told += repeated == std::string::npos ? 1 : std::stol(line.substr(repeated + 14));
    }
    // All calls of the loop and the one after the pause: 100000 + 1.
    EXPECT_EQ(told, Refusals + 1);
    latch->release();
    ASSERT_TRUE(idle(*manager));
}

// A held open that finds the queue full waits for room: it gets in once a task ends, and it is
// refused, still the caller's, at its deadline or at once when the manager stops or the caller
// gives up. The queue holds one task, which a file worker runs rather than drops.
TEST_F(TaskManagerTest, AFullQueueIsWaitedOutUntilRoomDeadlineOrStop)
{
    enum class End { RoomMade, Deadline, Stopped, StopRequested };
    struct RoomCase {
        const char* name;
        // What ends the wait.
        End end;
        bool queued;
    };
    const std::vector<RoomCase> cases{{"room made", End::RoomMade, true},
                                      {"deadline", End::Deadline, false},
                                      {"manager stopped", End::Stopped, false},
                                      {"stop requested", End::StopRequested, false}};
    // With a limit of 0 a single task fills the manager, and the task a worker holds counts too.
    setNumber(File, Configuration::engine_max_queue_size, 0);
    int eventId = 0;
    for (const RoomCase& c : cases) {
        auto manager = started(File);
        auto latch = std::make_shared<Testing::Latch>();
        Testing::TechOutcome held = Testing::cacheMiss();
        held.latch = latch;
        const std::string first = world.dir / ("room-held-" + std::to_string(++eventId));
        world.technologies.script("cache", first, held);
        const int heldId = eventId;
        ASSERT_TRUE(manager->add_task(world.file(first, heldId))) << c.name;
        ASSERT_TRUE(latch->waitHeld(1)) << c.name;
        // Frees the held worker when an ASSERT leaves the loop early. Declared after the manager,
        // it runs before the manager's destructor, which would otherwise wait for that worker
        // without end.
        const std::shared_ptr<void> releaseAtEnd(nullptr, [&](void*) { latch->release(); });

        const int waitingId = ++eventId;
        std::unique_ptr<Sample> waiting(world.file(world.dir / ("room-waiting-" + std::to_string(waitingId)), waitingId));
        // Where something other than the deadline should end the wait, the deadline is so far off
        // that returning in under 5 s cannot be its doing.
        const auto wait = c.end == End::Deadline ? 300ms : 30s;
        std::stop_source source;
        // Looked at while the waiter still runs, hence atomic. queued and took are read only after
        // the join and need no such care.
        std::atomic<bool> returned{false};
        bool queued = false;
        std::chrono::steady_clock::duration took{};
        std::thread waiter([&] {
            const auto start = std::chrono::steady_clock::now();
            queued = manager->add_task(waiting.get(), start + wait, source.get_token());
            took = std::chrono::steady_clock::now() - start;
            returned = true;
        });
        std::thread stopper;
        // Still waiting: the queue has no room while the first task is held.
        EXPECT_FALSE(eventually([&] { return returned.load(); }, 100ms)) << c.name;
        switch (c.end) {
        case End::RoomMade:
            latch->release();
            break;
        case End::Deadline:
            break;
        case End::Stopped:
            // Stopping joins the held worker, so it runs beside: the waiter must return before.
            stopper = std::thread([&] { manager->deinitialize(); });
            break;
        case End::StopRequested:
            source.request_stop();
            break;
        }
        waiter.join();
        EXPECT_EQ(queued, c.queued) << c.name;
        if (c.end == End::Deadline) {
            EXPECT_GE(took, 300ms) << c.name;
        }
        EXPECT_LT(took, 5s) << c.name;
        // A true result has handed the sample over, so the owner here lets go of it without
        // deleting it. After a false one it is still the test's and has no answer.
        if (queued) {
            (void)waiting.release();
            ASSERT_TRUE(idle(*manager)) << c.name;
            EXPECT_EQ(answersTo(waitingId).size(), 1u) << c.name;
        } else {
            EXPECT_FALSE(waiting->isResponded()) << c.name;
        }
        // Comes before the join, because deinitialize waits for the worker that the latch holds.
        latch->release();
        if (stopper.joinable())
            stopper.join();
        // Stops the manager and joins its workers, so the held task has come to its end before its
        // calls and answers are read.
        manager.reset();
        // The held one was run, not dropped for a full queue, whatever ended the wait.
        EXPECT_EQ(levelsOf(first).empty(), false) << c.name;
        EXPECT_EQ(answersTo(heldId).size(), 1u) << c.name;
    }
}

// A sample for a file that already waits out its delay is refused, and the first one is not looked
// up until the delay is over.
TEST_F(TaskManagerTest, PrefetchDelayAndDuplicates)
{
    hx::test::LogCapture log("tm");
    setNumber(Prefetch, Configuration::engine_tech_file_queue_processing_delay_fixed, 2);
    auto manager = started(Prefetch);
    // Taken before the sample is posted, so the time measured cannot come out shorter than the
    // delay itself.
    const auto posted = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager->add_task(world.file("/prefetch/changed", 1, Prefetch)));
    std::unique_ptr<Sample> second(world.file("/prefetch/changed", 2, Prefetch));
    EXPECT_FALSE(manager->add_task(second.get()));
    EXPECT_TRUE(
        log.contains("INFO Skipped adding a new task, already in queue: profile(5) fname(/prefetch/changed)"));
    ASSERT_TRUE(eventually([&] { return !world.technologies.records().empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - posted, 2s);
    EXPECT_TRUE(log.contains("INFO Waking up TaskWorker due to cooldown timeout"));
    ASSERT_TRUE(idle(*manager));
}

// Duplicates are looked for only in a queue with a delay. Both samples count at once here, and
// each makes its own lookup and scan, four calls in all.
TEST_F(TaskManagerTest, WithoutDelayTheSameNameIsQueuedTwice)
{
    setNumber(Prefetch, Configuration::engine_tech_file_queue_processing_delay_fixed, 0);
    auto manager = started(Prefetch);
    auto latch = std::make_shared<Testing::Latch>();
    Testing::TechOutcome held = Testing::cacheMiss();
    held.latch = latch;
    world.technologies.script("cache", "/prefetch/twice", held);
    EXPECT_TRUE(manager->add_task(world.file("/prefetch/twice", 1, Prefetch)));
    EXPECT_TRUE(manager->add_task(world.file("/prefetch/twice", 2, Prefetch)));
    EXPECT_EQ(manager->taskCount(), 2u);
    latch->release();
    ASSERT_TRUE(idle(*manager));
    EXPECT_EQ(levelsOf("/prefetch/twice").size(), 4u);
}

// One worker and a queue of one: the task that ends lets a third one in before its worker takes
// the next, so that worker finds the queue still full. What was admitted is run all the same:
// a web request would go through unanalysed, a check after a write would leave the written
// file unanalysed until its next open.
TEST_F(TaskManagerTest, NothingAdmittedIsDroppedFromAFullQueue)
{
    for (const int profile : {Url, Prefetch}) {
        const bool url = profile == Url;
        const std::string name = url ? "url" : "prefetch";
        setPool(profile, "0:1");
        // Limit 1 lets two tasks in, held and next. When held ends the count falls to 1, the
        // listener adds third and it is 2 again, above the limit, before the worker takes next.
        setNumber(profile, Configuration::engine_max_queue_size, 1);
        if (!url)
            setNumber(profile, Configuration::engine_tech_file_queue_processing_delay_fixed, 0);
        auto manager = started(profile);
        const std::string kind = url ? "url" : "cache";
        const auto item = [&](const std::string& what) {
            return url ? "http://" + what + ".shed.test/" : "/shed/" + what;
        };
        const auto sample = [&](const std::string& what, int eventId) {
            return url ? world.url(item(what), eventId) : world.file(item(what), eventId, Prefetch);
        };
        auto latch = std::make_shared<Testing::Latch>();
        Testing::TechOutcome held = url ? Testing::urlAllow() : Testing::cacheMiss();
        held.latch = latch;
        world.technologies.script(kind, item("held"), held);
        world.technologies.script(kind, item("next"), url ? Testing::urlDeny(12) : Testing::cacheMiss());
        world.technologies.script(kind, item("third"), url ? Testing::urlAllow() : Testing::cacheMiss());

        std::atomic<bool> thirdAdded{false};
        // Runs on the worker that has just ended a task, before that worker takes another. It is
        // called for every task that ends, so the exchange makes sure that third is posted only
        // once.
        manager->setRoomListener([&] {
            if (!thirdAdded.exchange(true)) {
                EXPECT_TRUE(manager->add_task(sample("third", 3))) << name;
            }
        });
        ASSERT_TRUE(manager->add_task(sample("held", 1))) << name;
        ASSERT_TRUE(latch->waitHeld(1)) << name;
        ASSERT_TRUE(manager->add_task(sample("next", 2))) << name;
        latch->release();
        ASSERT_TRUE(idle(*manager)) << name;
        // The listener refers to locals that go before the manager does, so it is taken out while
        // they still exist.
        manager->setRoomListener(nullptr);

        EXPECT_TRUE(thirdAdded.load()) << name;
        EXPECT_FALSE(levelsOf(item("next")).empty()) << name;
        // Only for the URL does the answer tell the two apart: its script denies, while the
        // default would allow.
        if (url) {
            ASSERT_EQ(answersTo(2).size(), 1u);
            EXPECT_EQ(answersTo(2).front().verdict, 1) << "the request's own verdict, not the default";
        }
        EXPECT_FALSE(levelsOf(item("third")).empty()) << name;
    }
}

TEST(PoolConfiguration, Parsing)
{
    using Levels = std::map<int, int64_t>;
    const Levels plain = {{0, 10}, {1, 3}, {2, 2}};
    // The order of the entries does not matter, and blanks and empty entries are skipped.
    EXPECT_EQ(parsePoolConfiguration("2:2,1:3,0:10"), plain);
    EXPECT_EQ(parsePoolConfiguration(" 2:2 , ,1:3,0:10"), plain);
    // For a level named twice the later entry wins: 4 threads, not 1 and not 5.
    EXPECT_EQ(parsePoolConfiguration("1:1,1:4"), (Levels{{1, 4}}));
    // Digits in front of other characters are enough: "3x" reads as 3 and "2y" as 2.
    EXPECT_EQ(parsePoolConfiguration("3x:2y"), (Levels{{3, 2}}));
    // Three kinds of failure with three exception types: no thread count, no number, and a number
    // that does not fit the level's int.
    EXPECT_THROW(parsePoolConfiguration("2"), Poco::RangeException);
    EXPECT_THROW(parsePoolConfiguration("x:1"), std::invalid_argument);
    EXPECT_THROW(parsePoolConfiguration("99999999999:1"), std::out_of_range);
}

// The same texts through a manager: a malformed one throws out of initialize, an empty one makes
// it return false.
TEST_F(TaskManagerTest, PoolConfigurationThroughInitialize)
{
    hx::test::LogCapture log("tm");
    setPool(File, " 2:2 , ,1:3,0:10");
    auto spaced = started(File);
    // One line for each of the three levels; the text with blanks gives the same 10 + 3 + 2
    // workers as the built-in pool.
    EXPECT_EQ(log.matching("Initializing jobs:").size(), 3u);
    EXPECT_TRUE(eventually([] { return threadCensus()["FileWorker"] == 15; }));
    spaced->deinitialize();

    for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
             {"2", "range"}, {"x:1", "invalid"}, {"99999999999:1", "out of range"}}) {
        SCOPED_TRACE(text);
        setPool(File, text);
        // Parsing fails before the scheduler is made, so there is nothing to stop when this
        // manager goes out of scope.
        TaskManager malformed(File, world.engine.get(), ConfigurationManager::instance());
        if (error == "range")
            EXPECT_THROW(malformed.initialize(), Poco::RangeException);
        else if (error == "invalid")
            EXPECT_THROW(malformed.initialize(), std::invalid_argument);
        else
            EXPECT_THROW(malformed.initialize(), std::out_of_range);
    }

    setPool(File, "");
    TaskManager empty(File, world.engine.get(), ConfigurationManager::instance());
    EXPECT_FALSE(empty.initialize());
    EXPECT_TRUE(log.contains(
        "ERROR Failed to initialize TaskManager(2) because of engine_pool_configuration returned empty array"));
    // Refused twice, by this manager and by the one for profile 3, and still owned by the test
    // each time.
    std::unique_ptr<Sample> kept(world.file("/pool/empty", 1));
    EXPECT_FALSE(empty.add_task(kept.get()));
    // Has to return quietly for a manager that never started.
    empty.deinitialize();

    // Profile 3 has no worker name, so initialize turns it down before it reads the configuration.
    TaskManager onDemand(3, world.engine.get(), ConfigurationManager::instance());
    EXPECT_FALSE(onDemand.initialize());
    EXPECT_TRUE(log.contains("FATAL TaskWorker: unreachable code"));
    EXPECT_FALSE(onDemand.add_task(kept.get()));
    EXPECT_EQ(log.matching("Initializing jobs:").size(), 3u) << "no thread for profile 3";
    EXPECT_TRUE(eventually([] { return threadCensus()["FileWorker"] == 0; }));
}

// Shuts down with one task in a scan, one in a lookup and five waiting. Each must get exactly one
// answer: the scan its own result, the others the default allow.
TEST_F(TaskManagerTest, ShutDownAnswersWhatWaitsAndWhatIsHandedBack)
{
    hx::test::LogCapture log("tm");
    // Two levels of one worker each, so that a task can find its next level full.
    setPool(File, "0:1,2:1");
    auto manager = started(File);
    auto scanning = std::make_shared<Testing::Latch>();
    auto lookingUp = std::make_shared<Testing::Latch>();
    Testing::TechOutcome heldScan = Testing::engineClean();
    heldScan.latch = scanning;
    Testing::TechOutcome heldLookup = Testing::cacheMiss();
    heldLookup.latch = lookingUp;
    world.technologies.script("engine", "/down/scanning", heldScan);
    world.technologies.script("cache", "/down/handed-back", heldLookup);

    ASSERT_TRUE(manager->add_task(world.file("/down/scanning", 1)));
    // Waits until the scan holds the only worker place at level 0, so that the next lookup finds
    // no place to move down to.
    ASSERT_TRUE(scanning->waitHeld(1));
    ASSERT_TRUE(manager->add_task(world.file("/down/handed-back", 2)));
    ASSERT_TRUE(lookingUp->waitHeld(1));
    for (int id = 10; id < 15; ++id)
        ASSERT_TRUE(manager->add_task(world.file("/down/waiting" + std::to_string(id), id)));

    std::atomic<bool> returned{false};
    // On a thread of its own, because deinitialize joins the two workers that are held by the
    // latches.
    std::thread stopper([&] {
        manager->deinitialize();
        returned = true;
    });
    ASSERT_TRUE(world.input.waitFor(5));
    for (int id = 10; id < 15; ++id)
        EXPECT_EQ(answersTo(id), std::vector<Answer>{Allowed(id)});
    // Each of the five lines gives the size of the whole batch, not of what is left.
    EXPECT_EQ(log.count("INFO TaskManager:(2) is deinitializing, skipped jobs:5"), 5u);
    // Both held workers are still running, so the joins cannot be over.
    EXPECT_FALSE(returned.load());
    // A skipped task is answered before it is freed and uncounted: only the two held ones stay.
    EXPECT_TRUE(eventually([&] { return manager->taskCount() == 2u; })) << manager->taskCount();

    // The lookup ends at level 0, which the held scan fills: its task goes back to a queue,
    // and its worker, seeing the stop, ends.
    lookingUp->release();
    EXPECT_TRUE(eventually([] { return threadCensus()["FileWorker"] == 1; }));
    EXPECT_EQ(manager->taskCount(), 2u);
    scanning->release();
    stopper.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(answersTo(1), std::vector<Answer>{Clean(1)});
    EXPECT_EQ(answersTo(2), std::vector<Answer>{Allowed(2)});
    // From the second emptying of the queues after the join: the one task that was handed back.
    EXPECT_EQ(log.count("INFO TaskManager:(2) is deinitializing, skipped jobs:1"), 1u);
    EXPECT_EQ(manager->taskCount(), 0u);
    EXPECT_TRUE(log.contains("INFO TaskManager:(2) has been deinitialized successfully"));
}

// Four producers post 20000 samples against the file manager's real limits. Whether a sample is
// accepted depends on timing, so the test checks the books and not the number refused.
TEST_F(TaskManagerTest, StressEverySampleAnsweredOnceOrRefused)
{
    auto manager = started(File);
    constexpr int Producers = 4;
    constexpr int PerProducer = 5000;
    const Testing::TechOutcome outcomes[] = {Testing::cacheHitClean(), Testing::cacheMiss(), Testing::cacheExpired(),
                                             Testing::cacheHitInfected()};
    // Each twentieth id is infected; the others take turns among clean, miss and expired by id %
    // 3: 20 is infected, 21 is clean, 22 a miss.
    for (int id = 0; id < Producers * PerProducer; ++id)
        world.technologies.script("cache", "/stress/" + std::to_string(id), outcomes[id % 20 == 0 ? 3 : id % 3]);
    std::atomic<int> refusedCount{0};
    std::mutex acceptedMutex;
    std::set<int> accepted;
    std::vector<std::thread> producers;
    for (int producer = 0; producer < Producers; ++producer) {
        producers.emplace_back([&, producer] {
            for (int n = 0; n < PerProducer; ++n) {
                const int id = producer * PerProducer + n;
                // One in twenty reuses a name another producer posts too.
                const int name = n % 20 == 1 ? n : id;
                Sample* sample = world.file("/stress/" + std::to_string(name), id);
                if (manager->add_task(sample)) {
                    std::lock_guard lock(acceptedMutex);
                    // Noted after add_task has returned, when the answer may already be out, so
                    // the two sets are compared only at the end.
                    accepted.insert(id);
                } else {
                    delete sample;
                    ++refusedCount;
                    // A short pause after a refusal gives the workers time to make room, so that
                    // the loop is not spent on refusals alone.
                    std::this_thread::sleep_for(100us);
                }
            }
        });
    }
    for (auto& producer : producers)
        producer.join();
    ASSERT_TRUE(eventually([&] { return manager->taskCount() == 0; }, 60s));
    std::map<int, int> answered;
    for (const Answer& answer : world.input.answers())
        ++answered[answer.eventId];
    // Equal sizes, together with each answered id being an accepted one, make the two sets the
    // same: no accepted sample is missed and no refused one answered.
    EXPECT_EQ(answered.size(), accepted.size());
    for (const auto& [id, count] : answered) {
        EXPECT_EQ(count, 1) << id;
        EXPECT_EQ(accepted.count(id), 1u) << id;
    }
    EXPECT_EQ(accepted.size() + static_cast<size_t>(refusedCount.load()), size_t{Producers * PerProducer});
}

} // namespace

namespace {

// A pool, the way the busy user fills it, and one more sample that must get through at once.
struct ShareCase {
    const char* name;
    const char* pool;
    // The busy user's slow samples each come from a process group of their own, or all from one.
    bool oneGroup;
    // How many of the busy user's samples may sit in the engine together; the others wait in the
    // line.
    size_t heldAtOnce;
    // The sample that must not wait for the busy user's.
    int32_t uid;
    int32_t pgid;
    int32_t probe;
};

} // namespace

// Six slow samples of one user take all that the shares allow, and then one sample of the row's
// own kind has to be answered while they are still held.
TEST_F(TaskManagerTest, OneUsersSlowSamplesLeaveWorkersToOthers)
{
    constexpr int32_t Busy = 65534;
    // Three workers at level 0 give a user 2 and a program 1; five give 3 and 2. Row one is
    // stopped by the user's share, the others by the program's. In row two that leaves the user a
    // third place for its other program, in row three the probe passes outside the shares, and in
    // row four the group is counted under another user.
    const ShareCase cases[] = {
        {"another user", "0:3,2:2", false, 2, 1000, 900, 0},
        {"another program of the same user", "0:5,2:2", true, 2, Busy, 901, 0},
        {"the probe of the busy user's own program", "0:3,2:2", true, 1, Busy, 500, 1},
        // A set-user program keeps its caller's process group.
        {"another user in the busy program's group", "0:5,2:2", true, 2, 1000, 500, 0},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids of their own for every case: the recorded answers stay.
        const int ids = 1000 * ++round;
        setPool(File, c.pool);
        auto manager = started(File);
        auto scanning = std::make_shared<Testing::Latch>();
        Testing::TechOutcome held = Testing::engineClean();
        held.latch = scanning;
        const std::string base = std::string("/share/") + c.name + "/";
        constexpr int Slow = 6;
        for (int i = 0; i < Slow; ++i) {
            world.technologies.script("engine", base + std::to_string(i), held);
            Sample* sample = world.file(base + std::to_string(i), ids + 100 + i);
            sample->uid = Busy;
            sample->pgid = c.oneGroup ? 500 : 500 + i;
            ASSERT_TRUE(manager->add_task(sample));
        }
        ASSERT_TRUE(scanning->waitHeld(c.heldAtOnce));
        // Those held back behind their owner's own analyses are told as being analysed.
        EXPECT_EQ(world.input.analysingNow().size(), static_cast<std::size_t>(Slow - c.heldAtOnce));
        Sample* other = world.file(base + "other", ids);
        other->uid = c.uid;
        other->pgid = c.pgid;
        other->probe = c.probe;
        ASSERT_TRUE(manager->add_task(other));
        EXPECT_TRUE(eventually([&] { return answersTo(ids).size() == 1; })) << "waited behind the busy user";
        // The answer above came from a worker the busy user could not take.
        EXPECT_FALSE(scanning->waitHeld(c.heldAtOnce + 1, 100ms));
        // Running or in the line, the six slow samples all still count; the other one is done.
        EXPECT_EQ(manager->taskCount(), static_cast<uint32_t>(Slow));

        scanning->release();
        ASSERT_TRUE(idle(*manager));
        EXPECT_TRUE(world.input.analysingNow().empty()) << "left told as held back once let in";
        // The samples that had to wait in the line end with a scan result of their own, not with a
        // default answer.
        for (int i = 0; i < Slow; ++i)
            EXPECT_EQ(answersTo(ids + 100 + i), std::vector<Answer>{Clean(ids + 100 + i)}) << i;
        manager->deinitialize();
    }
}

// Samples in the line are in no queue, so a stop has to look for them separately. They are allowed
// by default and no longer reported as being analysed.
TEST_F(TaskManagerTest, SamplesWaitingForTheirShareAreAnsweredAtShutDown)
{
    setPool(File, "0:2,2:1");
    auto manager = started(File);
    // Two workers at level 0: min(2 - 1, 3 / 2) = 1.
    ASSERT_EQ(manager->userShare(), 1u);
    auto scanning = std::make_shared<Testing::Latch>();
    Testing::TechOutcome held = Testing::engineClean();
    held.latch = scanning;
    for (int id = 1; id <= 3; ++id) {
        world.technologies.script("engine", "/line/" + std::to_string(id), held);
        Sample* sample = world.file("/line/" + std::to_string(id), id);
        sample->uid = 65534;
        ASSERT_TRUE(manager->add_task(sample));
    }
    ASSERT_TRUE(scanning->waitHeld(1));
    // The share is taken on admission and not by the worker, so it is the first sample that runs
    // and the next two that wait.
    EXPECT_EQ(world.input.analysingNow(), (std::set<int>{2, 3}));
    std::thread stopper([&] { manager->deinitialize(); });
    EXPECT_TRUE(eventually([&] { return answersTo(2).size() == 1 && answersTo(3).size() == 1; }));
    // Can be checked without a wait: the report is taken back before the default answer goes out,
    // and both answers have been seen.
    EXPECT_TRUE(world.input.analysingNow().empty());
    EXPECT_EQ(answersTo(2), std::vector<Answer>{Allowed(2)});
    EXPECT_EQ(answersTo(3), std::vector<Answer>{Allowed(3)});
    scanning->release();
    stopper.join();
    EXPECT_EQ(answersTo(1), std::vector<Answer>{Clean(1)});
    EXPECT_EQ(manager->taskCount(), 0u);
}
