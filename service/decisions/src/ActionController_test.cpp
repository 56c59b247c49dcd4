/*
 * Runs ActionController with its real worker threads and checks where each posted sample goes,
 * which code postSample returns and who owns the sample afterwards. The fixture's world supplies
 * engine, configuration and recording doubles, and sample() builds raw heap samples to post. On
 * ERR_SUCCESS the controller owns the sample and may already have freed it; on another code the
 * test still owns it. Outcomes are read from the thread names that the technologies record, from
 * the recorded answers and processor tasks, and from log lines.
 */
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Decisions/ActionController.h"

#include "DecisionFixture.h"
#include "ThreadCensus.h"
#include "Latch.h"
#include "RecordingVdTaskProcessor.h"
#include "TechOutcomes.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

using namespace Tivor;
using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using Intercept::ActionController;
using Testing::RecordingInput;
using Answer = RecordingInput::Answer;

namespace {

using Testing::threadCensus;

using namespace std::chrono_literals;
using hx::test::eventually;

class ActionControllerTest : public ::testing::Test {
protected:
    // Routing calls this after the controller is built, so the processor has to be looked up
    // through world.vdAccess when a sample is posted, not fixed at construction.
    void useVd(bool accepting)
    {
        vd.setAccepting(accepting);
        world.vdProcessor = &vd;
    }

    // Files are real and executable, so that the prefetch filter keeps them.
    Sample* sample(const std::string& type, int profile, int eventId)
    {
        // A raw pointer because ownership depends on the result of postSample: the controller
        // takes the sample on success, the test deletes it on refusal.
        auto* made = new Sample(eventId, &world.input);
        made->set(Sample::TYPE, type);
        if (type == Sample::TypeUrl) {
            made->set(Sample::URL, "http://route.test/" + std::to_string(eventId));
        } else {
            // Named by event id, so samples with different ids are different items and cannot be
            // treated as duplicates of each other.
            const std::string path = world.dir / ("route-" + std::to_string(eventId));
            if (!std::filesystem::exists(path))
                hx::test::writeFile(path, "x", 0700);
            made->set(Sample::FILENAME, path);
        }
        made->profile = profile;
        made->pid = ::getpid();
        return made;
    }

    // The thread the item's first technology ran on.
    std::string threadOf(const std::string& item)
    {
        std::string thread;
        // The prefetch worker sleeps between rounds: a generous deadline.
        eventually([&] {
            for (const auto& call : world.technologies.records())
                if (call.item == item) {
                    thread = call.thread;
                    return true;
                }
            return false;
        }, 60s);
        // Still empty if the deadline passed, so the caller's comparison with a worker name fails
        // instead of hanging.
        return thread;
    }

    Testing::DecisionFixture world;
    Testing::RecordingVdTaskProcessor vd;
};

TEST_F(ActionControllerTest, StartsTheWorkersOfEveryRouteAndStopsThem)
{
    {
        ActionController controller(*world.engine, world.configuration(), world.vdAccess);
        // Each worker names itself once it runs.
        const std::map<std::string, int> expected{
            {"FileWorker", 15}, {"ProcessWorker", 8}, {"URLWorker", 4}, {"PrefetchWorker", 1}};
        std::map<std::string, int> workers;
        EXPECT_TRUE(eventually([&] {
            // Cleared on each poll, or a name seen earlier would keep an old count. The map lives
            // outside the lambda so that the last census can be printed by the EXPECT_EQ below.
            workers.clear();
            for (const auto& [name, count] : threadCensus())
                if (expected.count(name) != 0)
                    workers[name] = count;
            return workers == expected;
        }));
        EXPECT_EQ(workers, expected);
    }
    // Taken once, without polling: the controller's destructor must have ended its workers before
    // it returned.
    const auto census = threadCensus();
    for (const char* name : {"FileWorker", "ProcessWorker", "URLWorker", "PrefetchWorker"})
        EXPECT_EQ(census.count(name), 0u) << name;
}

TEST_F(ActionControllerTest, MalformedPoolRethrowsWithNoWorkerLeft)
{
    // The second entry has a letter where the first has a number, so the text is only partly well
    // formed.
    Testing::DecisionFixture::setString(5, Configuration::engine_pool_configuration, "2:2,x:1");
    EXPECT_ANY_THROW(ActionController controller(*world.engine, world.configuration(), world.vdAccess));
    // Again no polling: when the exception reaches the test, workers started before the throw must
    // already be gone.
    const auto census = threadCensus();
    for (const char* name : {"FileWorker", "ProcessWorker", "URLWorker", "PrefetchWorker"})
        EXPECT_EQ(census.count(name), 0u) << name;
}

// One row of the Routing table: what is posted, the numeric code postSample must return, and the
// evidence to look for. A value of reached containing "Worker" is compared with a thread name; the
// others each select their own check.
struct RouteCase {
    const char* type;
    int profile;
    int result;
    // The worker's thread name, or what else happens.
    const char* reached;
};

TEST_F(ActionControllerTest, Routing)
{
    hx::test::LogCapture log("action");
    ActionController controller(*world.engine, world.configuration(), world.vdAccess);
    // Type and profile decide together. With profile 5 a file goes to the prefetch worker, a
    // process is answered with 0, and a vd_file depends on the processor: none and a refusing one
    // both give 18.
    const std::vector<RouteCase> cases{
        {"url", 2, 0, "URLWorker"},        {"file", 2, 0, "FileWorker"},         {"process", 1, 0, "ProcessWorker"},
        {"file", 5, 0, "PrefetchWorker"},  {"url", 1, 0, "URLWorker"},           {"process", 5, 0, "auditor"},
        {"file", 3, 18, "unsupported"},    {"vd_file", 5, 18, "no processor"},   {"vd_file", 2, 0, "accepting"},
        {"vd_file", 5, 18, "refusing"},
    };
    int eventId = 100;
    for (const auto& c : cases) {
        // Each row sees its own first line of a limited site.
        Tivor::LogRepeatLimiter::startAllAfresh();
        const std::string what = std::string(c.type) + "/" + std::to_string(c.profile) + " " + c.reached;
        ++eventId;
        const std::string reached = c.reached;
        if (reached == "accepting")
            useVd(true);
        else if (reached == "refusing")
            useVd(false);
        else
            world.vdProcessor = nullptr;
        // Without this a line logged for an earlier row could satisfy this row's check.
        log.clear();
        Sample* posted = sample(c.type, c.profile, eventId);
        // Copied before posting, because after a successful postSample a worker may have freed the
        // sample.
        const std::string item = posted->get(c.type == std::string("url") ? Sample::URL : Sample::FILENAME);
        const ERR_TYPE result = controller.postSample(posted);
        EXPECT_EQ(result, c.result) << what;
        if (reached.find("Worker") != std::string::npos) {
            EXPECT_EQ(threadOf(item), reached) << what;
        } else if (reached == "auditor") {
            // Polled, so the check holds whether the answer comes before or after postSample
            // returns.
            EXPECT_TRUE(eventually([&] {
                for (const auto& answer : world.input.answers())
                    if (answer == Answer{eventId, 0, 0, "", {}})
                        return true;
                return false;
            })) << what;
        } else if (reached == "unsupported") {
            EXPECT_TRUE(log.contains("ERROR Unreachable code -> got unsupported profile: 3")) << what;
        } else if (reached == "no processor") {
            EXPECT_TRUE(log.contains("INFO Verdane task processor is not available")) << what;
        } else if (reached == "accepting") {
            // Must be an ASSERT: back() on an empty list is undefined.
            ASSERT_FALSE(vd.tasks().empty());
            EXPECT_EQ(vd.tasks().back(), item + " 1 0") << what;
        }
        // A refused sample is still ours; an accepted vd_file sample was freed by the controller.
        if (result != ERR_SUCCESS) {
            // A refusal may not answer the sample or change its name, since the caller still has
            // to deal with it.
            EXPECT_FALSE(posted->isResponded()) << what;
            EXPECT_EQ(posted->get(Sample::FILENAME), item) << what;
            delete posted;
        }
    }
}

// With the limit at 1, two samples are accepted: the first is held by the latch and the second
// counts as outstanding. The third is then refused.
TEST_F(ActionControllerTest, FullFileQueueLeavesTheSampleWithTheCaller)
{
    // The queue takes one task beyond its limit.
    Testing::DecisionFixture::setNumber(2, Configuration::engine_max_queue_size, 1);
    ActionController controller(*world.engine, world.configuration(), world.vdAccess);
    auto latch = std::make_shared<Testing::Latch>();
    Testing::TechOutcome held = Testing::cacheMiss();
    held.latch = latch;
    std::vector<Sample*> samples{sample("file", 2, 1), sample("file", 2, 2), sample("file", 2, 3)};
    for (Sample* made : samples)
        world.technologies.script("cache", made->get(Sample::FILENAME), held);
    // Whatever fails below, the held worker must go on, or the controller never stops.
    const std::shared_ptr<void> releaseAtEnd(nullptr, [&](void*) { latch->release(); });
    ASSERT_EQ(controller.postSample(samples[0]), ERR_SUCCESS);
    // Waits until a worker is inside the first sample, so that it cannot finish and free a place
    // before the third post.
    ASSERT_TRUE(latch->waitHeld(1));
    // Held by the latch or still queued: either way it counts.
    ASSERT_EQ(controller.postSample(samples[1]), ERR_SUCCESS);
    std::unique_ptr<Sample> refused(samples[2]);
    // Copied first, so that the check after the refusal compares with the name as it was before
    // posting.
    const std::string path = refused->get(Sample::FILENAME);
    EXPECT_EQ(controller.postSample(refused.get()), ERR_COMPONENT_FAILED);
    EXPECT_FALSE(refused->isResponded());
    EXPECT_EQ(refused->get(Sample::FILENAME), path);
    // Needed before the wait below, as both accepted samples stop at the latch. The guard repeats
    // the call at scope end, before the controller is destroyed, because it was declared later.
    latch->release();
    // Two answers, for the accepted samples; the refused one gets none.
    EXPECT_TRUE(world.input.waitFor(2));
}

TEST_F(ActionControllerTest, StressEveryAcceptedSampleIsAnsweredOnce)
{
    useVd(true);
    auto controller = std::make_unique<ActionController>(*world.engine, world.configuration(), world.vdAccess);
    struct Kind {
        const char* type;
        int profile;
        // A "file" of profile 5 is never answered: prefetch verdicts go nowhere.
        bool answered;
    };
    // Indexed by id % 7. Each producer steps by 3, which shares no factor with 7, so each meets
    // all kinds: producer 0 posts ids 0, 3, 6, 9, 12, 15, 18 and gets kinds 0, 3, 6, 2, 5, 1, 4.
    const Kind kinds[] = {{"url", 0, true},      {"file", 2, true},     {"process", 1, true}, {"file", 5, false},
                          {"process", 5, true},  {"file", 3, false},    {"vd_file", 5, false}};
    constexpr int Producers = 3;
    constexpr int Total = 10000;
    std::mutex acceptedMutex;
    std::set<int> expectAnswer;
    std::atomic<int> refused{0};
    std::vector<std::thread> producers;
    for (int producer = 0; producer < Producers; ++producer) {
        producers.emplace_back([&, producer] {
            for (int id = producer; id < Total; id += Producers) {
                const Kind& kind = kinds[id % std::size(kinds)];
                Sample* posted = sample(kind.type, kind.profile, id);
                // After success only id and kind may be used; posted may be gone.
                if (controller->postSample(posted) == ERR_SUCCESS) {
                    if (kind.answered) {
                        std::lock_guard lock(acceptedMutex);
                        // The answer may already have been recorded by now. That is harmless,
                        // because the two sets are compared only after the producers and the
                        // controller have ended.
                        expectAnswer.insert(id);
                    }
                } else {
                    EXPECT_FALSE(posted->isResponded());
                    delete posted;
                    ++refused;
                    // Gives the workers time to drain a full queue before the next post.
                    std::this_thread::sleep_for(100us);
                }
            }
        });
    }
    // Producers call the controller, so all must have finished before it is destroyed.
    for (auto& producer : producers)
        producer.join();
    // Stopping answers whatever still waits.
    controller.reset();
    std::map<int, int> answered;
    for (const Answer& answer : world.input.answers())
        ++answered[answer.eventId];
    // operator[] adds a zero entry for an id without an answer, so such an id fails here and again
    // in the loop below.
    for (const int id : expectAnswer)
        EXPECT_EQ(answered[id], 1) << id;
    for (const auto& [id, count] : answered) {
        EXPECT_EQ(count, 1) << id;
        // Catches answers to refused samples and to the kinds marked as unanswered.
        EXPECT_EQ(expectAnswer.count(id), 1u) << id;
    }
    // Holds even if no queue fills: a file of profile 3 is refused, as Routing shows, and ids 5,
    // 12, 19 and so on are of that kind.
    EXPECT_GT(refused.load(), 0);
}

} // namespace
