/*
 * Tests how process audits are queued, answered, read and cached, and how a raw argument area is
 * parsed. Most audits run through the fixture's scripted auditor, whose argument areas are made up
 * and whose clock the test sets; a few use real child processes. A test posts a sample with audit,
 * a worker reads the area, and the test waits on the captured log or the recorded answers before
 * it asks getAuditCmdLine. Tests that need a busy worker set the shared latch before the first
 * audit and release it once the queue is as they want it.
 */
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Decisions/ProcessAuditor.h"

#include "DecisionFixture.h"
#include "Latch.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Proc/ProcessInfo.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>
#include <log4cplus/logger.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using namespace Tivor;
using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using Testing::RecordingInput;
using Answer = RecordingInput::Answer;

extern char** environ;

namespace {

using hx::test::eventually;

constexpr int32_t NoArgc = -99;

// An argument area as processArgumentArea lays it out.
std::vector<char> areaOf(const std::string& bytes, int32_t argc)
{
    // Made whole at once: growing a small vector by an insert draws a false out-of-bounds
    // warning from GCC 12's optimiser.
    std::string text(sizeof(argc), '\0');
    // The count goes in as the machine's own int32_t bytes, so it fills the first four bytes and
    // the text begins at offset 4.
    std::memcpy(text.data(), &argc, sizeof(argc));
    text += bytes;
    return std::vector<char>(text.begin(), text.end());
}

std::vector<char> argumentsArea(const std::vector<std::string>& args)
{
    // The explicit length 14 is 13 characters of path plus the NUL that ends it. Built from the
    // bare literal, the string would stop before the NUL and the first argument would run into the
    // path.
    std::string bytes("/opt/bin/tool\0", 14);
    for (const auto& arg : args)
        bytes += arg + std::string(1, '\0');
    return areaOf(bytes, static_cast<int32_t>(args.size()));
}

// Takes args by value because argv needs writable pointers; they point into these strings, which
// live through the call. args[0] is the name the child sees, while path decides what is run.
// Returns -1 when the spawn fails.
pid_t spawnChild(std::vector<std::string> args, const char* path)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

class ProcessAuditorTest : public ::testing::Test {
protected:
    // Kills and reaps what a test left running, also after a failed assertion. Tests add a pid to
    // children after checking that it is positive: kill with -1 would signal every process the
    // user may signal.
    void TearDown() override
    {
        for (const pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    static void setLimit(uint64_t limit)
    {
        // A failed ASSERT leaves just this helper; the calling test still goes on.
        ASSERT_TRUE(ConfigurationManager::instance().setUInt64(IConfigurationManager::PROFILE_DEFAULT,
                                                                Configuration::process_audit_entries_limit, limit,
                                                                true, false));
    }

    // The event id comes back in the recorded answer, while the pid picks the process to read.
    // Tests that give both the same number can tell from an answer which process it belongs to.
    Sample* notify(int pid, int eventId)
    {
        auto* sample = new Sample(eventId, &world.input);
        sample->set(Sample::TYPE, Sample::TypeProcess);
        sample->profile = 5;
        sample->pid = pid;
        return sample;
    }

    // An auditor whose processes are "cmd<pid>", on a clock the test sets.
    std::unique_ptr<ProcessAuditor> scripted()
    {
        // Both functions capture the fixture, so the auditor must be gone before it; the tests
        // keep it in a local pointer. Pid 7, for example, gets the program /opt/bin/tool and the
        // single argument cmd7.
        ProcessAuditor::Sources sources;
        sources.readArea = [this](pid_t pid, std::vector<char>& area) {
            // Counted ahead of the latch, so a read that is being held is already included.
            ++reads;
            if (hold)
                hold->pass();
            area = argumentsArea({"cmd" + std::to_string(pid)});
            return 0;
        };
        sources.now = [this] { return clock.load(); };
        return std::make_unique<ProcessAuditor>(ConfigurationManager::instance(), sources);
    }

    // Audits pid and waits until its entry is in.
    void auditAndWait(ProcessAuditor& auditor, hx::test::LogCapture& log, int pid)
    {
        // The line of each process is limited; each audit here must show its own.
        LogRepeatLimiter::startAllAfresh();
        auditor.audit(notify(pid, pid));
        ASSERT_TRUE(log.waitFor("Added " + std::to_string(pid) + ":/opt/bin/tool"));
    }

    Testing::DecisionFixture world;
    std::vector<pid_t> children;
    std::atomic<int64_t> clock{0};
    std::atomic<int> reads{0};
    // Null lets reads run straight through. Once set, a read stops here until release. It must be
    // set before the first audit, because the worker reads this pointer without a lock.
    std::shared_ptr<Testing::Latch> hold;
};

// The read function looks at the recorded answers at the moment it is called. Exactly one must be
// there, which shows that the sample is answered before its process is read.
TEST_F(ProcessAuditorTest, RealChildIsAnsweredThenCached)
{
    hx::test::LogCapture log("proc_audit");
    const pid_t child = spawnChild({"sleep", "30", "1"}, "/bin/sleep");
    ASSERT_GT(child, 0);
    children.push_back(child);
    // The area of a child that has just been spawned may still be its parent's.
    ASSERT_TRUE(eventually([&] { return Proc::executablePath(child).find("sleep") != std::string::npos; }));

    // Declared ahead of the auditor, which reaches it by reference: locals are destroyed in
    // reverse order, so the flag outlives the auditor.
    std::atomic<bool> answeredFirst{false};
    ProcessAuditor::Sources sources;
    sources.readArea = [&](pid_t pid, std::vector<char>& area) {
        answeredFirst = world.input.answers().size() == 1;
        return Proc::processArgumentArea(pid, area);
    };
    ProcessAuditor auditor(ConfigurationManager::instance(), sources);
    EXPECT_TRUE(log.contains("INFO Record limit for process audit is set to 99999"));
    auditor.audit(notify(child, 41));
    const std::string executable = Proc::executablePath(child);
    const std::string added = "INFO Added " + std::to_string(child) + ":" + executable;
    ASSERT_TRUE(log.waitFor(added));
    EXPECT_TRUE(answeredFirst);
    EXPECT_EQ(world.input.answers(), (std::vector<Answer>{{41, 0, 0, "", {}}}));

    EXPECT_EQ(auditor.getAuditCmdLine(child), "sleep 30 1");
    EXPECT_TRUE(log.contains("DEBUG Using " + std::to_string(child) + ":" + executable));
    // A pid that was not audited gives an empty command line, and the lookup is logged all the
    // same.
    EXPECT_EQ(auditor.getAuditCmdLine(child + 100000), "");
    EXPECT_TRUE(log.contains("DEBUG Using " + std::to_string(child + 100000) + ":"));
}

// Command lines carry passwords and tokens: the log names a process by its program alone, at
// every level, while the cache still holds the whole command line for those who ask.
TEST_F(ProcessAuditorTest, ASecretArgumentNeverReachesTheLog)
{
    hx::test::LogCapture log("proc_audit");
    log4cplus::Logger::getInstance("proc_audit").setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    // Built here, so that no file of the tree holds it.
    const std::string secret = std::string("--password=") + "hx-" + std::to_string(::getpid()) + "-s3cr3t";
    // One process that keeps its arguments and starts no other, so none outlives the test.
    const pid_t child = spawnChild({"python3", "-c", "import time; time.sleep(30)", secret}, "/usr/bin/python3");
    ASSERT_GT(child, 0);
    children.push_back(child);
    // The path of a running process is that of the real file, so symbolic links must be followed
    // before the two are compared.
    const std::string program = std::filesystem::canonical("/usr/bin/python3");
    ASSERT_TRUE(eventually([&] { return Proc::executablePath(child) == program; }));

    ProcessAuditor auditor(ConfigurationManager::instance());
    auditor.audit(notify(child, 42));
    ASSERT_TRUE(log.waitFor("INFO Added " + std::to_string(child) + ":" + program));
    const std::string cmdLine = auditor.getAuditCmdLine(child);
    // Shows that the auditor did hold the secret. Without this, the zero counts below would also
    // pass if the arguments had not been read at all.
    EXPECT_NE(cmdLine.find(secret), std::string::npos) << cmdLine;
    EXPECT_TRUE(log.contains("DEBUG Using " + std::to_string(child) + ":"));
    EXPECT_EQ(log.count(secret), 0u);
    // Looks for the tail alone too, so a line that logs just part of the argument is still caught.
    EXPECT_EQ(log.count("s3cr3t"), 0u);
}

TEST_F(ProcessAuditorTest, LimitZeroAnswersAndReadsNothing)
{
    setLimit(0);
    hx::test::LogCapture log("proc_audit");
    auto auditor = scripted();
    auditor->audit(notify(7, 7));
    // Answered on the calling thread, without the pool.
    EXPECT_EQ(world.input.answers(), (std::vector<Answer>{{7, 0, 0, "", {}}}));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(auditor->getAuditCmdLine(7), "");
    EXPECT_EQ(log.count("Added"), 0u);
}

TEST_F(ProcessAuditorTest, ExitedProcessLogsTheReadFailure)
{
    hx::test::LogCapture log("proc_audit");
    const pid_t child = spawnChild({"true"}, "/bin/true");
    ASSERT_GT(child, 0);
    // Reaping removes the process entry. Left as a zombie, the child would still have one and the
    // read would not fail with ENOENT.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    ProcessAuditor auditor(ConfigurationManager::instance());
    auditor.audit(notify(child, 3));
    EXPECT_TRUE(log.waitFor("INFO KERN_PROCARGS2 sysctl failed, can't get process cmdline for pid " +
                            std::to_string(child) + ", err: " + std::to_string(ENOENT)));
    // A failed read does not cost the sample its answer, and it leaves no command line behind.
    EXPECT_TRUE(world.input.waitFor(1));
    EXPECT_EQ(auditor.getAuditCmdLine(child), "");
}

// The fourth entry reaches the limit of 4 and sets off the clean-up. Entries 1 and 3 have one
// lookup each since time 0, entry 2 has none, so 2 goes. Entry 4 has no lookup either, but it was
// made at time 1000 and must survive.
TEST_F(ProcessAuditorTest, FullCacheDropsTheLowestUseRate)
{
    setLimit(4);
    hx::test::LogCapture log("proc_audit");
    auto auditor = scripted();
    for (const int pid : {1, 2, 3})
        auditAndWait(*auditor, log, pid);
    EXPECT_EQ(auditor->getAuditCmdLine(1), "cmd1");
    EXPECT_EQ(auditor->getAuditCmdLine(3), "cmd3");
    clock = 1000;
    auditAndWait(*auditor, log, 4);
    ASSERT_TRUE(log.waitFor("INFO Deleted 1 entries"));

    EXPECT_EQ(auditor->getAuditCmdLine(2), "");
    EXPECT_EQ(auditor->getAuditCmdLine(1), "cmd1");
    EXPECT_EQ(auditor->getAuditCmdLine(3), "cmd3");
    EXPECT_EQ(auditor->getAuditCmdLine(4), "cmd4");
    EXPECT_TRUE(log.contains("TRACE Dropped info for pid 2"));
}

TEST_F(ProcessAuditorTest, LoweredLimitEmptiesTheCacheWithoutUnderflow)
{
    setLimit(100);
    hx::test::LogCapture log("proc_audit");
    auto auditor = scripted();
    for (int pid = 1; pid <= 8; ++pid)
        auditAndWait(*auditor, log, pid);
    // Eight entries under a limit of 100 delete nothing, so the later deletion comes from the
    // lowered limit.
    EXPECT_EQ(log.count("Deleted"), 0u);
    setLimit(2);
    EXPECT_TRUE(log.contains("INFO Record limit for process audit is set to 2"));
    auditAndWait(*auditor, log, 9);
    // Eight old entries and the new one stand against a limit of 2, and all nine go, the one just
    // added included.
    ASSERT_TRUE(log.waitFor("INFO Deleted 9 entries"));
    for (int pid = 1; pid <= 9; ++pid)
        EXPECT_EQ(auditor->getAuditCmdLine(pid), "") << pid;
}

// Audit 1 is held inside its read and audit 2 is still queued when the limit drops to 0. Both
// samples are answered, but neither command line can be looked up afterwards.
TEST_F(ProcessAuditorTest, LimitBecomingZeroWhileQueuedStoresNothing)
{
    hx::test::LogCapture log("proc_audit");
    hold = std::make_shared<Testing::Latch>();
    auto auditor = scripted();
    auditor->audit(notify(1, 1));
    ASSERT_TRUE(hold->waitHeld(1));
    auditor->audit(notify(2, 2));
    setLimit(0);
    hold->release();
    ASSERT_TRUE(world.input.waitFor(2));
    // Audit 1 was past its check; audit 2 reads nothing.
    ASSERT_TRUE(eventually([&] { return log.contains("Added 1:/opt/bin/tool"); }));
    EXPECT_EQ(auditor->getAuditCmdLine(1), "");
    EXPECT_EQ(auditor->getAuditCmdLine(2), "");
    EXPECT_EQ(reads, 1);
}

// The held audit of pid 100 occupies the worker and does not count towards the 20 that may wait.
// The next one is refused a place, yet its sample is answered before audit returns.
TEST_F(ProcessAuditorTest, TwentyWaitAndTheNextIsAnsweredAtOnce)
{
    hx::test::LogCapture log("proc_audit");
    hold = std::make_shared<Testing::Latch>();
    auto auditor = scripted();
    auditor->audit(notify(100, 100));
    ASSERT_TRUE(hold->waitHeld(1));
    for (int pid = 1; pid <= 20; ++pid)
        auditor->audit(notify(pid, pid));
    EXPECT_EQ(log.count("reached max queue size"), 0u);
    // This one answer is for pid 100, given before its read was held.
    EXPECT_EQ(world.input.answers().size(), 1u);

    auditor->audit(notify(21, 21));
    EXPECT_TRUE(log.contains("WARN Audit processor can not add a new task, reached max queue size:(20)"));
    const auto answers = world.input.answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers.back(), (Answer{21, 0, 0, "", {}}));
    hold->release();
    // One held, twenty queued and one refused make 22 answers.
    EXPECT_TRUE(world.input.waitFor(22));
}

TEST_F(ProcessAuditorTest, StoppingAnswersEveryQueuedSampleOnce)
{
    hold = std::make_shared<Testing::Latch>();
    {
        auto auditor = scripted();
        auditor->audit(notify(1, 1));
        ASSERT_TRUE(hold->waitHeld(1));
        for (int pid = 2; pid <= 5; ++pid)
            auditor->audit(notify(pid, pid));
        // The release comes from a second thread, since destroying the auditor may have to wait
        // for the worker that the latch holds.
        std::thread releaser([&] { hold->release(); });
        auditor.reset();
        releaser.join();
    }
    auto answers = world.input.answers();
    std::vector<int> ids;
    for (const auto& answer : answers)
        ids.push_back(answer.eventId);
    // The order of the answers is not part of the test. Comparing whole lists still catches a
    // missing id as well as a doubled one.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
}

struct ParseCase {
    const char* name;
    std::vector<char> area;
    const char* cmdLine;
    // Null means that no complaint is expected, and the closing TRACE line is looked for instead.
    const char* log;
};

// argc is an upper bound: with argc 5 and three complete arguments, the three are joined by
// spaces. An argument counts when its NUL is there, so a cut-off second argument leaves just ls.
// An argc of 0 or -1 fails even though an argument follows.
TEST(ProcessAuditorParser, ArgumentAreas)
{
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside a literal; a plain conversion to std::string would stop
    // at the first one.
    const std::vector<ParseCase> cases{
        {"three arguments", argumentsArea({"ls", "-l", "/var"}), "ls -l /var", nullptr},
        {"argc above what is there", areaOf("/bin/ls\0ls\0-l\0/var\0"s, 5), "ls -l /var", nullptr},
        {"padding after the path", areaOf("/bin/ls\0\0\0\0ls\0-l\0"s, 2), "ls -l", nullptr},
        {"path without its NUL", areaOf("/bin/ls"s, 3), "", "WARN Process cmdline empty for pid 9"},
        {"only argc", areaOf(""s, 3), "", "WARN Process cmdline empty for pid 9"},
        {"shorter than argc", std::vector<char>{1, 0}, "", "WARN Process cmdline empty for pid 9"},
        {"NULs up to the end", areaOf("/bin/ls\0\0\0"s, 3), "", "INFO Process cmdline empty for pid 9"},
        {"argc zero", areaOf("/bin/ls\0ls\0"s, 0), "", "WARN Failed to convert process cmdline for pid 9"},
        {"negative argc", areaOf("/bin/ls\0ls\0"s, -1), "", "WARN Failed to convert process cmdline for pid 9"},
        {"last argument cut off", areaOf("/bin/ls\0ls\0-l"s, 2), "ls", nullptr},
        {"no NUL after the first argument", areaOf("/bin/ls\0ls"s, 1), "",
         "WARN Failed to convert process cmdline for pid 9"},
    };
    for (const auto& c : cases) {
        // Several cases expect the same message for pid 9, which the limiter could otherwise hold
        // back after the first.
        Tivor::LogRepeatLimiter::startAllAfresh();
        hx::test::LogCapture log("proc_audit");
        EXPECT_EQ(ProcessAuditor::parseArgumentArea(9, c.area.data(), c.area.size()), c.cmdLine) << c.name;
        if (c.log != nullptr)
            EXPECT_TRUE(log.contains(c.log)) << c.name;
        else
            EXPECT_TRUE(log.contains("TRACE Done getting process cmdline. Pid(9)")) << c.name;
    }
}

} // namespace

// The program is the text between argc and the first NUL. Without that NUL the path may be
// incomplete, so the result is empty and not a partial name.
TEST(ProcessAuditorParser, TheProgramHeadsTheArea)
{
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::vector<char> area;
        const char* executable;
    } cases[] = {
        {"path and arguments", argumentsArea({"tool", "--token=x"}), "/opt/bin/tool"},
        {"padding after the path", areaOf("/bin/ls\0\0\0ls\0"s, 1), "/bin/ls"},
        {"path without its NUL", areaOf("/bin/ls"s, 1), ""},
        {"only argc", areaOf(""s, 1), ""},
        {"shorter than argc", std::vector<char>{1, 0}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessAuditor::executableOf(c.area.data(), c.area.size()), c.executable) << c.name;
}
