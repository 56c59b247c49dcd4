/*
 * Runs the real ActionDecisionManager over a temporary data folder, with the shipped decision tree
 * or one put in its place, and recording doubles around it. Results are read from the return
 * value, the posted answers, the notifications and the "ADM" log, where skipped actions name the
 * filter map that stopped them. Tests about timing use the notification hook, which runs in the
 * middle of a decision, to hold a walk or to answer its question at once. The tree is read when
 * the manager is built, so a test prepares the catalog first and calls makeManager() afterwards.
 */
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Decisions/ActionDecisionManager.h"

#include "DecisionTrees.h"
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "FakeTechFactory.h"
#include "NotificationRecorder.h"
#include "RecordingInput.h"
#include "RecordingNeighbours.h"
#include "Tivor/Decisions/Actions.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/TechEngine/TechEngine.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"
#include "ProcessConfigurationCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/stat.h>

using namespace Tivor;
using Testing::RecordingInput;

namespace {

// Shared by the decided samples, so answers are told apart by order and content, not by this id.
// Questions carry ids of their own.
constexpr int EventId = 11;

using Testing::askTree;

// A data folder with the shipped catalogs (or catalog 1 replaced), the process's
// configuration over it, and a manager with recording neighbours.
class DecisionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tivor::LogRepeatLimiter::startAllAfresh();
        Testing::makeDecisionDataFolder(dir.path());
        input = std::make_unique<RecordingInput>();
    }

    // Has to come before makeManager(), since a manager that already exists keeps the tree it was
    // built with.
    void replaceTree(const std::string& xml) { Testing::replaceDecisionTree(dir.path(), xml); }

    void makeManager()
    {
        manager = std::make_unique<ActionDecisionManager>(
            catalogs, Tivor::BLLibrary::Testing::processConfigurationCache(),
            ActionNeighbours{Configuration::ConfigurationManager::instance(), &quarantine, &upload, dir / "tmp"});
    }

    std::unique_ptr<Sample> sample(const std::string& path, int profile = 2)
    {
        auto made = std::make_unique<Sample>(EventId, input.get());
        made->set(Sample::TYPE, Sample::TypeFile);
        made->set(Sample::FILENAME, path);
        made->profile = profile;
        return made;
    }

    // The recommended "deny" brings a url as far as the report action, as INFECTED does for a
    // file; the duplicates test needs both to get there.
    std::unique_ptr<Sample> url(const std::string& address)
    {
        auto made = std::make_unique<Sample>(EventId, input.get());
        made->set(Sample::TYPE, Sample::TypeUrl);
        made->set(Sample::URL, address);
        made->set(Sample::RECOMMENDED_ACTION, "deny");
        return made;
    }

    hx::test::TempDir dir;
    Storage storage{SecretStore::instance()};
    XMLCatalog::XMLCatalogStorage catalogs{storage};
    Testing::RecordingQuarantine quarantine;
    Testing::RecordingEngineUpload upload;
    std::unique_ptr<RecordingInput> input;
    // Declared last and so destroyed first, while the neighbours it was given still exist.
    std::unique_ptr<ActionDecisionManager> manager;
};

// One decision and its complete expected effects. The lists are compared whole and in order, so an
// empty list means that nothing of the kind may happen.
struct DefaultTreeCase {
    const char* name;
    int profile;
    bool infected;
    bool onDemand;
    std::vector<RecordingInput::Answer> answers;
    int result;
    std::vector<std::string> notifications;
    std::vector<std::string> quarantineCalls;
};

TEST_F(DecisionManagerTest, DefaultTree)
{
    hx::test::LogCapture log("ADM");
    makeManager();
    const std::string path = "/home/u/file.bin";
    // An allowed file returns 6 and posts verdict 0; a denied one returns 5 and posts verdict 1.
    // The infected on-demand row also returns 5 and is quarantined, but posts no answer and sends
    // no "gui" notification. The prefetch row leaves no trace and returns 0.
    const DefaultTreeCase cases[] = {
        {"clean", 2, false, false, {{EventId, 0, 60000, "", {}}}, 6, {}, {}},
        {"infected", 2, true, false, {{EventId, 1, 0, "", {}}}, 5, {"report", "gui"}, {"add " + path + " false false"}},
        {"prefetch", 5, false, false, {}, 0, {}, {}},
        {"infected on demand", 3, true, true, {}, 5, {"report"}, {"add " + path + " false false"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row, so that calls() holds this row's calls only.
        Testing::RecordingQuarantine store;
        manager = std::make_unique<ActionDecisionManager>(
            catalogs, Tivor::BLLibrary::Testing::processConfigurationCache(),
            ActionNeighbours{Configuration::ConfigurationManager::instance(), &store, &upload, dir / "tmp"});
        RecordingInput answers;
        Testing::NotificationRecorder notifications;
        Sample one(EventId, &answers);
        one.set(Sample::TYPE, Sample::TypeFile);
        one.set(Sample::FILENAME, path);
        one.profile = c.profile;
        // The attribute is left unset, not set to a false value, when the row does not want it.
        if (c.infected)
            one.set(Sample::INFECTED, "1");
        if (c.onDemand)
            one.set(Sample::ONDEMAND, "true");
        EXPECT_EQ(manager->processSample(&one), c.result);
        EXPECT_EQ(answers.answers(), c.answers);
        EXPECT_EQ(notifications.kinds(), c.notifications);
        EXPECT_EQ(store.calls(), c.quarantineCalls);
        // Two notifications mark the one row that also reaches the gui, and there the sample must
        // carry the popup mark.
        if (c.notifications.size() == 2) {
            EXPECT_EQ(one.get(Sample::POPUP), "true");
        }
    }
    // The capture spans all rows, so an error in any of them fails here.
    EXPECT_EQ(log.count("ERROR"), 0u) << testing::PrintToString(log.matching("ERROR"));
}

// The filter map of a second decision while the first one is held inside ADD_TO_REPORT.
TEST_F(DecisionManagerTest, DuplicatesOfAnItemUnderDecisionMayOnlyBeAnswered)
{
    makeManager();
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "url" : "file");
        hx::test::LogCapture log("ADM");
        std::mutex gate;
        // The test owns the gate from the start, so the first walk to report blocks in the hook
        // with its item still taken.
        std::unique_lock held(gate);
        std::atomic<bool> inside{false};
        Testing::NotificationRecorder notifications;
        // exchange() lets only the first report wait. The second decision runs on the thread that
        // owns the gate, so if it reported and waited too, the test would lock itself up.
        notifications.hook = [&](const std::string& kind, int32_t) {
            if (kind == "report" && !inside.exchange(true))
                std::lock_guard wait(gate);
        };
        auto first = web ? url("http://bad.test/") : sample("/same/path");
        if (!web)
            first->set(Sample::INFECTED, "1");
        std::thread deciding([&] { manager->processSample(first.get()); });
        // Bounds the wait, so a walk that never reports shows up as a failed assertion instead of
        // an endless loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!inside && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(inside);
        auto second = web ? url("http://bad.test/") : sample("/same/path");
        if (!web)
            second->set(Sample::INFECTED, "1");
        // Runs on the test's own thread while the first walk is blocked, so it also shows that a
        // duplicate does not wait for the decision it duplicates.
        manager->processSample(second.get());
        held.unlock();
        deciding.join();
        // 2049 leaves a url allow and redirect; 3 leaves a file allow and deny. Reporting is in
        // neither, hence the skipped ADD_TO_REPORT below.
        const std::string map = web ? "2049" : "3";
        EXPECT_TRUE(log.contains("due to filter map(" + map + ")")) << testing::PrintToString(log.lines());
        EXPECT_TRUE(log.contains("Skipping action(ADD_TO_REPORT) due to filter map(" + map + ")"));
        // Both were answered, and the first one's end released the item.
        auto third = web ? url("http://bad.test/") : sample("/same/path");
        // The second decision's lines would otherwise still match the check below.
        log.clear();
        manager->processSample(third.get());
        EXPECT_FALSE(log.contains("due to filter map(" + map + ")"));
    }
}

TEST_F(DecisionManagerTest, FilterMaps)
{
    hx::test::LogCapture log("ADM");
    makeManager();

    // An answered sample gets map 4092, which lacks allow and deny. No performed action is
    // recorded on it, so the result is 0.
    auto answered = sample("/a");
    answered->markResponded();
    EXPECT_EQ(manager->processSample(answered.get()), 0);
    EXPECT_TRUE(log.contains("DEBUG Excuding kernel response actions for sample: /a"));
    EXPECT_TRUE(log.contains("Skipping action(INTERCEPTION_ACTION_ALLOW) due to filter map(4092)"));
    // The default action reached the allow operation, which did not answer again.
    EXPECT_TRUE(log.contains("DEBUG Sample already answered: /a"));
    EXPECT_TRUE(input->answers().empty());

    Sample excluder;
    excluder.set(Sample::FILENAME, "/excluded");
    quarantine.add(&excluder, true, true);
    auto filtered = sample("/excluded");
    // Infected on purpose: exclusion must win, so the sample is allowed with 6 and the deny action
    // is skipped under map 9.
    filtered->set(Sample::INFECTED, "1");
    log.clear();
    EXPECT_EQ(manager->processSample(filtered.get()), 6);
    EXPECT_TRUE(log.contains("INFO Sample is filtered from processing. Running only allow action."));
    EXPECT_TRUE(log.contains("Skipping action(INTERCEPTION_ACTION_DENY) due to filter map(9)"));
    EXPECT_EQ(filtered->get(Sample::KEY_FILTER_REASON), "3");

    // With profile 5 the default tree records no action of its own, so the "x" set here survives
    // the walk and reaches stoi.
    auto odd = sample("/odd", 5);
    odd->set(Sample::PERFORMED_ACTION, "x");
    log.clear();
    EXPECT_EQ(manager->processSample(odd.get()), 0);
    EXPECT_TRUE(log.contains("ERROR Caught exception during stoi, what: stoi"));
}

// The first sample's question is never answered, so its item stays taken. The second is both
// answered and a duplicate, and the duplicate check comes later in processSample, so its map 3
// replaces 4092. The parked first context is freed when the manager is destroyed.
TEST_F(DecisionManagerTest, AnAnsweredDuplicateRunsWithTheDuplicatesMap)
{
    replaceTree(askTree());
    hx::test::LogCapture log("ADM");
    makeManager();
    Testing::NotificationRecorder notifications;
    auto first = sample("/asked");
    EXPECT_EQ(manager->processSample(first.get()), 0);
    auto second = sample("/asked");
    second->markResponded();
    manager->processSample(second.get());
    EXPECT_TRUE(log.contains("Skipping action(ASK) due to filter map(3)")) << testing::PrintToString(log.lines());
}

TEST_F(DecisionManagerTest, AskAndResume)
{
    replaceTree(askTree());
    hx::test::LogCapture log("ADM");
    makeManager();
    Testing::NotificationRecorder notifications;
    auto asked = sample("/home/u/doubtful");
    // 0 because the walk was parked; the real result goes to whoever delivers the answer.
    EXPECT_EQ(manager->processSample(asked.get()), 0);
    ASSERT_EQ(notifications.questions().size(), 1u);
    // The question's own id, by which the manager finds the parked walk; it is not the sample's
    // EventId.
    const int id = notifications.questions()[0];
    EXPECT_TRUE(log.contains("INFO Generating event for action type file, value /home/u/doubtful ask"));
    EXPECT_TRUE(input->answers().empty());
    // The caller's sample is the caller's to delete at once.
    asked.reset();

    // While the question waits, the item is under decision.
    auto meanwhile = sample("/home/u/doubtful");
    // Decided at once instead of asking a second question, and its answer becomes answers[0]
    // below.
    manager->processSample(meanwhile.get());
    EXPECT_TRUE(log.contains("due to filter map(3)"));

    EXPECT_EQ(manager->processPostponedSample(id, "DENY"), 5);
    EXPECT_TRUE(log.contains("DEBUG Resume sample processing eventId:actionId " + std::to_string(id) + ":DENY"));
    const auto answers = input->answers();
    // Index 0 belongs to the duplicate, index 1 to the resumed walk, whose "DENY" became verdict
    // 1.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], (RecordingInput::Answer{EventId, 1, 0, "", {}}));

    // The first answer removed the context, so repeating it must change nothing and return 0.
    EXPECT_EQ(manager->processPostponedSample(id, "DENY"), 0);
    EXPECT_TRUE(log.contains("ERROR Invalid context received " + std::to_string(id)));

    // The resumed decision released the item.
    log.clear();
    // This one is asked anew and stays parked; the manager's destructor frees it.
    auto later = sample("/home/u/doubtful");
    manager->processSample(later.get());
    EXPECT_FALSE(log.contains("due to filter map(3)"));
}

// A client may answer before the asking walk has returned: the question goes out only once
// the answer can find its decision.
TEST_F(DecisionManagerTest, AnAnswerThatComesAtOnceIsNotLost)
{
    replaceTree(askTree());
    hx::test::LogCapture log("ADM");
    makeManager();
    Testing::NotificationRecorder notifications;
    int resumedWith = -1;
    // Runs inside processSample, when the held question is released. The nested
    // processPostponedSample must find the context already stored and the postponed mutex free.
    notifications.hook = [&](const std::string& kind, int32_t question) {
        if (kind == "ask")
            resumedWith = manager->processPostponedSample(question, "DENY");
    };
    auto asked = sample("/home/u/quick");
    // The outer call still reports a parked walk, although the decision ended within it; the 5
    // went to the nested call.
    EXPECT_EQ(manager->processSample(asked.get()), 0);
    EXPECT_EQ(resumedWith, 5);
    EXPECT_EQ(input->answers(), (std::vector<RecordingInput::Answer>{{EventId, 1, 0, "", {}}}));
    EXPECT_FALSE(log.contains("Invalid context received"));
}

// A disinfection the engine reports asks the caller to analyse the sample again.
TEST_F(DecisionManagerTest, ADisinfectedSampleIsAnalysedAgain)
{
    // With a single action in the tree, the result can come only from the disinfection.
    replaceTree("<adm><actions><action id=\"DISINFECT\"/></actions></adm>");
    Testing::FakeTechFactory technologies;
    manager = std::make_unique<ActionDecisionManager>(
        catalogs, Tivor::BLLibrary::Testing::processConfigurationCache(),
        ActionNeighbours{Configuration::ConfigurationManager::instance(), &quarantine, &upload, dir / "tmp", &technologies});
    Testing::TechOutcome repaired;
    // Stands for what a repairing engine leaves on the sample; performedAction() later turns this
    // text into the returned 1.
    repaired.writes[Sample::PERFORMED_ACTION] = "1";
    technologies.script("engine", "/repairable", repaired);
    auto repairable = sample("/repairable");
    const PerformedAction result = manager->processSample(repairable.get());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(repairable->get(Sample::PERFORMED_ACTION), "1");
    // One engine run: the manager only passes the 1 back, and analysing again is left to the
    // caller.
    EXPECT_EQ(technologies.calls().size(), 1u);
    // The manager holds the factory, which goes with this test.
    manager.reset();
}

TEST_F(DecisionManagerTest, WithoutATreeEverySampleIsOnlyAllowedOnce)
{
    // Not empty, so it passes the check for an empty catalog and fails later, in buildFromMem.
    replaceTree("not xml");
    hx::test::LogCapture log("ADM");
    makeManager();
    // Building stops at the first failure, so one cause gives one error line.
    EXPECT_EQ(log.count("ERROR"), 1u);
    EXPECT_TRUE(log.contains("ERROR Failed to build decision tree"));
    auto infected = sample("/x");
    // Without a tree nothing looks at this mark, so even an infected sample is allowed.
    infected->set(Sample::INFECTED, "1");
    EXPECT_EQ(manager->processSample(infected.get()), 6);
    // Answered already: the allow is filtered out and the default posts nothing more.
    EXPECT_EQ(manager->processSample(infected.get()), 6);
    // Profile 5 gets no answer in the fallback either, so the result is 0.
    auto prefetch = sample("/y", 5);
    EXPECT_EQ(manager->processSample(prefetch.get()), 0);
    // Three calls, one answer: the first allow posts it, the repeat is already answered and the
    // prefetch sample posts none. Its third value is 0, where the default tree's allow gives
    // 60000.
    EXPECT_EQ(input->answers(), (std::vector<RecordingInput::Answer>{{EventId, 0, 0, "", {}}}));
    // Falling back to allow is not itself logged as an error.
    EXPECT_EQ(log.count("ERROR"), 1u);
    // No question with this id was ever asked, so there is no context to resume.
    EXPECT_EQ(manager->processPostponedSample(42, "EXCLUDE"), 0);
    EXPECT_TRUE(log.contains("ERROR Invalid context received 42"));
}

TEST_F(DecisionManagerTest, WithoutACatalogDatabaseTheManagerSaysSoAndAllows)
{
    ::unlink((dir / "etc/xml_catalog.db").c_str());
    hx::test::LogCapture log("ADM");
    makeManager();
    EXPECT_TRUE(log.contains("ERROR XML Catalog DB is not available"));
    // Same fallback as with an unreadable tree: allowed, with 6.
    auto clean = sample("/z");
    EXPECT_EQ(manager->processSample(clean.get()), 6);
}

// Eight deciding threads over 64 paths, half of them shared, while a ninth answers every
// question: every decision ends and nothing stays under decision.
TEST_F(DecisionManagerTest, ConcurrentDecisionsAndAnswers)
{
    replaceTree(askTree());
    makeManager();
    Testing::NotificationRecorder notifications;
    constexpr int Threads = 8;
    constexpr int PerThread = 8;
    std::atomic<int> decided{0};
    std::vector<std::thread> deciders;
    for (int t = 0; t < Threads; ++t)
        deciders.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                const int n = t * PerThread + i;
                // An even n has a path to itself; an odd n shares one of /c/1, /c/3, /c/5 and
                // /c/7. For t = 2 and i = 3, n is 19 and the path /c/3. Each thread visits all
                // four shared paths once, so up to eight decisions compete for one item.
                auto one = sample("/c/" + std::to_string(n % 2 == 0 ? n : n % 8));
                manager->processSample(one.get());
                ++decided;
            }
        });
    std::atomic<bool> done{false};
    std::atomic<int> resumed{0};
    std::thread answerer([&] {
        // Kept across rounds: questions() returns the list from the beginning each time, and each
        // question must be answered only once.
        size_t next = 0;
        while (!done) {
            const auto questions = notifications.questions();
            for (; next < questions.size(); ++next)
                if (manager->processPostponedSample(questions[next], next % 2 == 0 ? "DENY" : "ALLOW") != 0)
                    ++resumed;
            std::this_thread::yield();
        }
    });
    // Once the deciders have ended, the answerer only has to catch up with the questions already
    // asked.
    for (auto& thread : deciders)
        thread.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline turns a lost question into a failed comparison below instead of a hang.
    while (static_cast<size_t>(resumed.load()) < notifications.questions().size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    done = true;
    answerer.join();
    EXPECT_EQ(decided, Threads * PerThread);
    EXPECT_EQ(static_cast<size_t>(resumed.load()), notifications.questions().size());
    // Every decision was answered once: asked ones on resumption, duplicates at once.
    EXPECT_EQ(input->answers().size(), static_cast<size_t>(Threads * PerThread));
    // Nothing is left under decision: a new sample of each path may be asked again.
    hx::test::LogCapture log("ADM");
    // /c/0 to /c/7 cover the four shared paths and four of the unshared ones. Each is used once
    // here, so these samples cannot be duplicates of each other, although their questions stay
    // open.
    for (int n = 0; n < 8; ++n) {
        auto again = sample("/c/" + std::to_string(n));
        manager->processSample(again.get());
    }
    EXPECT_FALSE(log.contains("due to filter map(3)")) << testing::PrintToString(log.matching("filter map"));
}

} // namespace
