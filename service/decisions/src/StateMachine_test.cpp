/*
 * Steps single state machines by hand on the test's own thread, without a task manager or workers,
 * so that state, priority and technology calls can be checked after each step. The fixture scripts
 * what the cache, engine or URL technology returns for an item and records the calls made and the
 * answers sent. A path that runs to its end takes one more step after reaching done, because that
 * step deletes the sample. Cases that end in an exception keep the sample in an owner of their own
 * instead.
 */
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Decisions/StateMachine.h"

#include "DecisionFixture.h"
#include "DecisionTrees.h"
#include "NotificationRecorder.h"
#include "RecordingVdTaskProcessor.h"
#include "TechOutcomes.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <utility>

namespace Tivor {

// Declared in Tivor and not in the unnamed namespace below: a class in there would be another
// type, which a friend declaration in the machine's header could not mean.
class StateMachinePeer {
public:
    static uint8_t vdLogFlags(const StateMachine& machine) { return machine._vdLogFlags; }
};

namespace {

using Testing::TechOutcome;
using SM = StateMachine;
// State and priority after one step.
using After = std::pair<int, int>;

// One run from a new sample to its deletion. The length of steps is also the number of steps
// taken, so a row that lists too few would leave its sample alive.
struct PathCase {
    const char* name;
    int profile;  // 0: a URL
    TechOutcome cache;
    TechOutcome engine;
    std::vector<After> steps;
    std::vector<std::string> calls;
};

class StateMachineTest : public ::testing::Test {
protected:
    Testing::DecisionFixture world;
};

// Every row of the table, stepped by hand from a new sample at level 2 until the step
// from done has deleted the sample.
TEST_F(StateMachineTest, PathsThroughTheTable)
{
    Testing::RecordingVdTaskProcessor processor;
    world.vdProcessor = &processor;
    const PathCase cases[] = {
        // rows 1, 4, 11, 10
        {"hit", 2, Testing::cacheHitClean(), {}, {{SM::cache_looked_up, 1}, {SM::decided, 0}, {SM::done, 0}, {SM::done, 0}},
         {"cache"}},
        // rows 1, 5, 6, 11, 10
        {"miss", 2, Testing::cacheMiss(), Testing::engineClean(),
         {{SM::cache_looked_up, 0}, {SM::scanned, 0}, {SM::decided, 0}, {SM::done, 0}, {SM::done, 0}},
         {"cache", "engine"}},
        // rows 1, 3, 7, 6, 11, 10
        {"expired", 2, Testing::cacheExpired(), Testing::engineClean(),
         {{SM::cache_looked_up, 1}, {SM::rescan_pending, 0}, {SM::scanned, 0}, {SM::decided, 0}, {SM::done, 0},
          {SM::done, 0}},
         {"cache", "engine"}},
        // rows 1, 5, 6, 8, 11, 10: process samples are logged to the advanced module
        {"process", 1, Testing::cacheMiss(), Testing::engineClean(),
         {{SM::cache_looked_up, 0}, {SM::scanned, 0}, {SM::decided, 0}, {SM::decided, 0}, {SM::done, 0},
          {SM::done, 0}},
         {"cache", "engine"}},
        // rows 2, 10
        {"url", 0, {}, {}, {{SM::done, 2}, {SM::done, 2}}, {"url"}},
    };
    int eventId = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string item = std::string("/sm/") + c.name;
        world.technologies.script("cache", item, c.cache);
        world.technologies.script("engine", item, c.engine);
        Sample* sample = c.profile == 0 ? world.url(item, eventId) : world.file(item, eventId, c.profile);
        ++eventId;
        // The machine starts at level 2, and getPriority then tells which level its next step
        // wants: a miss drops straight to 0, a hit passes through 1.
        SM machine(sample, world.engine.get(), 2, world.vdAccess);
        EXPECT_EQ(machine.getState(), SM::new_sample);
        std::vector<After> steps;
        // The last two entries of each row are both done: the first is the step that reaches it,
        // the second the step that deletes the sample. The URL row has only these two.
        for (size_t step = 0; step < c.steps.size(); ++step) {
            const int state = machine.step();
            steps.emplace_back(state, machine.getPriority());
            EXPECT_EQ(state, machine.getState());
        }
        EXPECT_EQ(steps, c.steps);
        std::vector<std::string> kinds;
        // The rows share one fixture, which keeps the calls of earlier rows, so only those for
        // this item are compared.
        for (const auto& call : world.technologies.records())
            if (call.item == item)
                kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.calls);
    }
    // Of the five rows only the process one may post a task, and it may do so once.
    EXPECT_EQ(processor.tasks(), (std::vector<std::string>{"/sm/process 1 0"}));
    // The processor is a local and goes with the test body, while the fixture lives on and must
    // not keep its address.
    world.vdProcessor = nullptr;
}

// Row 9: a decision that reports a disinfection scans the file once more.
TEST_F(StateMachineTest, ADisinfectedFileIsScannedAgain)
{
    hx::test::LogCapture log("tm");
    hx::test::LogCapture adm("ADM");
    world.useTree(Testing::disinfectTree());
    const std::string path = world.dir / "infected.bin";
    hx::test::writeFile(path, "infected");
    world.technologies.script("engine", path, Testing::engineDisinfects());
    SM machine(world.file(path, 5), world.engine.get(), 2, world.vdAccess);
    // The same states and priorities as a plain miss: the second scan has no state of its own, so
    // only the number of calls and the log lines tell the two paths apart.
    const std::vector<After> expected = {
        {SM::cache_looked_up, 0}, {SM::scanned, 0}, {SM::decided, 0}, {SM::done, 0}, {SM::done, 0}};
    std::vector<After> steps;
    for (size_t step = 0; step < expected.size(); ++step) {
        const int state = machine.step();
        steps.emplace_back(state, machine.getPriority());
    }
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(adm.contains("TRACE Disinfect: performed_action(1)"));
    EXPECT_EQ(world.technologies.records().size(), 4u) << "cache, scan, disinfect scan, scan again";
    EXPECT_TRUE(log.contains("INFO Reanalyzing disinfected sample: " + path));
}

TEST_F(StateMachineTest, WithoutAProcessorTheLogStepIsSkipped)
{
    // The line about the missing processor is rate limited; one written by an earlier case could
    // hold it back here and spoil the count of one.
    Tivor::LogRepeatLimiter::startAllAfresh();
    hx::test::LogCapture log("tm");
    world.vdProcessor = nullptr;
    SM machine(world.file("/sm/process", 1, 1), world.engine.get(), 2, world.vdAccess);
    machine.step();
    // The flag is there after the first step and gone after the fourth. That fourth step still
    // returns decided, so a process sample takes six steps with or without a processor.
    EXPECT_EQ(StateMachinePeer::vdLogFlags(machine), SM::VdSampleToLog);
    machine.step();
    machine.step();
    EXPECT_EQ(machine.step(), SM::decided);
    EXPECT_EQ(StateMachinePeer::vdLogFlags(machine), 0);
    EXPECT_EQ(log.count("INFO Verdane task processor is not available"), 1u);
    // The step to done, then the one that deletes the sample; stopping before it would leak the
    // sample.
    machine.step();
    machine.step();
}

struct FailureCase {
    const char* name;
    bool url;
    const char* kind;
    TechOutcome outcome;
    // Steps that succeed before the failing one.
    int before;
    const char* message;
};

TEST_F(StateMachineTest, FailingActionsLeaveTheState)
{
    const FailureCase cases[] = {
        {"no cache technology", false, "cache", Testing::factoryNull(), 0, "Failed to create QIVCacheTech"},
        {"no engine technology", false, "engine", Testing::factoryNull(), 1, "Failed to create qivtech"},
        {"no URL technology", true, "url", Testing::factoryNull(), 0, "Failed to create urltech"},
        {"URL analysis fails", true, "url", Testing::analysisFails(), 0,
         "Analysis has failed. Executing default action"},
    };
    int eventId = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string item = std::string("/fail/") + c.name;
        world.technologies.script(c.kind, item, c.outcome);
        // The machine deletes its sample in the step from done, which these cases do not reach, so
        // the test owns it. Declared before the machine, it is also destroyed after it.
        std::unique_ptr<Sample> sample(c.url ? world.url(item, eventId) : world.file(item, eventId));
        ++eventId;
        SM machine(sample.get(), world.engine.get(), 2, world.vdAccess);
        for (int step = 0; step < c.before; ++step)
            machine.step();
        // Taken after the steps that succeed: the engine case, with one step before, has to stay
        // in cache_looked_up and not in new_sample.
        const int state = machine.getState();
        const int priority = machine.getPriority();
        try {
            machine.step();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(machine.getState(), state);
        EXPECT_EQ(machine.getPriority(), priority);
    }
    // A step that throws sends no answer. That is left to whoever runs the machine, as
    // TaskManager::releaseTask does.
    EXPECT_TRUE(world.input.answers().empty());
}

// A failed engine scan answers the sample itself, and the decision still runs.
TEST_F(StateMachineTest, AFailedScanAllowsAndGoesOn)
{
    hx::test::LogCapture log("tm");
    world.technologies.script("engine", "/sm/broken", Testing::analysisFails());
    SM machine(world.file("/sm/broken", 30), world.engine.get(), 2, world.vdAccess);
    machine.step();
    // Unlike a missing engine technology, which throws and keeps the state, a failed analysis
    // moves on to scanned.
    EXPECT_EQ(machine.step(), SM::scanned);
    EXPECT_TRUE(log.contains("ERROR Analysis has failed. Executing default action"));
    EXPECT_EQ(machine.step(), SM::decided);
    machine.step();
    machine.step();
    // A single answer for event 30, allow with value 0: the decision that ran after the failed
    // scan added no second one.
    EXPECT_EQ(world.input.answers(), (std::vector<Testing::RecordingInput::Answer>{{30, 0, 0, "", {}}}));
}

struct UnanalysedCase {
    const char* name;
    TechFailure failure;
    int verdict;  // 0 allow, 1 deny
    std::vector<std::string> events;
    // Null means that no ERROR line may appear at all.
    const char* logged;
    // Shown in brackets in both the notification and the log line; with null both go without the
    // brackets.
    const char* reason = nullptr;
};

// Why the scan failed decides the answer: a file the engine could not read is refused, an
// engine out of reach lets it through; neither answer is kept by the kernel side (value 0),
// and each is posted with the file's path.
TEST_F(StateMachineTest, AFailedScanIsAnsweredByWhyItFailed)
{
    hx::test::LogCapture log("tm");
    const UnanalysedCase cases[] = {
        {"unreadable", TechFailure::unreadable, 1, {"file denied without analysis /sm/unreadable"},
         "ERROR Analysis has failed, the file could not be read: /sm/unreadable"},
        {"unavailable", TechFailure::unavailable, 0, {"file allowed without analysis /sm/unavailable"},
         "ERROR Analysis has failed. Executing default action"},
        {"skipped", TechFailure::skipped, 0, {}, nullptr},
        // A file above the size limit names why it was not analysed.
        {"large", TechFailure::unreadable, 1, {"file denied without analysis (too large) /sm/large"},
         "ERROR Analysis has failed, the file could not be read (too large): /sm/large", "too large"},
    };
    int eventId = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Made anew for each row, so that its events are those of this row alone.
        Testing::NotificationRecorder notes;
        const std::string path = std::string("/sm/") + c.name;
        Testing::TechOutcome outcome = Testing::analysisFails(c.failure);
        outcome.reason = c.reason;
        world.technologies.script("engine", path, outcome);
        const int id = eventId++;
        SM machine(world.file(path, id), world.engine.get(), 2, world.vdAccess);
        // The bound turns a machine that never reaches done into a failed assertion instead of an
        // endless loop. A plain miss gets there in four steps.
        for (int step = 0; step < 8 && machine.getState() != SM::done; ++step)
            machine.step();
        ASSERT_EQ(machine.getState(), SM::done);
        machine.step();
        std::vector<Testing::RecordingInput::Answer> answers;
        for (const auto& answer : world.input.answers())
            if (answer.eventId == id)
                answers.push_back(answer);
        EXPECT_EQ(answers, (std::vector<Testing::RecordingInput::Answer>{{id, c.verdict, 0, "", {}}}));
        EXPECT_EQ(notes.events(), c.events);
        if (c.logged != nullptr)
            EXPECT_TRUE(log.contains(c.logged));
        else
            EXPECT_FALSE(log.contains("ERROR"));
    }
}

} // namespace
} // namespace Tivor
