// The file and process input with its worker over a real kernel channel: hx_kctl_peer plays
// the kernel side as a child process, the real controller, task managers and decision manager
// decide with fake technologies.

#include "Tivor/Decisions/FileProcessActionInput.h"

#include "../src/FileProcessWorker.h"
#include "DecisionFixture.h"
#include "NotificationRecorder.h"
#include "TechOutcomes.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Decisions/ActionController.h"
#include "Tivor/Decisions/KernelEventClient.h"
#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/UnixPath.h"
#include "Tivor/AutoDiag/ModuleStatus.h"
#include "Tivor/Sample/Sample.h"

#include "hx/test/LogCapture.h"
#include "hx/test/KctlPeer.h"
#include "hx/test/TestSupport.h"

#include <Poco/Delegate.h>
#include <gtest/gtest.h>
#include <log4cplus/logger.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <algorithm>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Tivor;
using Configuration::ConfigurationManager;
using Intercept::FileProcessActionInput;
using namespace std::chrono_literals;
namespace Kctl = Tivor::Kctl;

namespace {

// The kernel side, line by line.
using Peer = hx::test::KctlPeer;

// Adds no children: the trusted list is exactly the parents given.
class ParentsOnly : public AbstractChildsWatcher {
public:
    int getChildPids(int /*pid*/, PIDVec& /*out*/, const std::string& /*name*/) override { return 0; }
};

std::string pidHex(pid_t pid)
{
    char text[16];
    const auto v = static_cast<uint32_t>(pid);
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return text;
}

// The 32 lines after a connection with "interception.file.enable" true.
std::vector<std::string> tableLines(const std::string& fileEnabled = "01000000",
                                    const std::string& processEnabled = "00000000")
{
    const std::string self = pidHex(::getpid());
    return {
        "config 0x00010010 len=4 " + self, "config 0x00020010 len=4 " + self,
        "config 0x00010080 len=0 -", "config 0x00020080 len=0 -", "config 0x00030080 len=0 -",
        "config 0x00010080 len=0 -", "config 0x00020080 len=0 -", "config 0x00030080 len=0 -",
        "config 0x00011000 len=0 -", "config 0x00021000 len=0 -", "config 0x00031000 len=0 -",
        "config 0x00010040 len=0 -", "config 0x00020040 len=0 -", "config 0x00030040 len=0 -",
        "config 0x00010001 len=4 " + fileEnabled, "config 0x00010004 len=4 00000000",
        "config 0x00010008 len=8 8813000000000000", "config 0x00010002 len=8 e803000000000000",
        "config 0x00032000 len=0 -", "config 0x00032000 len=0 -",
        "config 0x00010001 len=4 " + fileEnabled, "config 0x00020001 len=4 " + processEnabled,
        "config 0x00000800 len=8 0000000000000000",
        "config 0x00020004 len=4 00000000", "config 0x00020008 len=8 8813000000000000",
        "config 0x00020002 len=8 3075000000000000", "config 0x00020001 len=4 " + processEnabled,
        "config 0x00000400 len=8 8813000000000000", "config 0x00000100 len=8 0500000000000000",
        "config 0x00000200 len=8 401f000000000000",
        // The longest an open or execution is held while its file is in the engine: 50 MiB, the
        // registered size limit, read at 32 MiB a second, after each time-out.
        "config 0x00018000 len=4 030a0000", "config 0x00028000 len=4 4b7b0000",
        // Whatever the kernel side kept was decided under catalogs this service may not have.
        "config 0x00004000 len=4 01000000",
    };
}

class FileProcessInputTest : public ::testing::Test {
protected:
    FileProcessInputTest()
    {
        // A limited line of an earlier case must not hold back this case's first one.
        LogRepeatLimiter::startAllAfresh();
        hx::test::makeFolders(runDir());
        ::chmod(runDir().c_str(), 0750);
        setBool(Configuration::interception_file_enable, true);
        // The extension list ships with entries; the table lines expect it off and empty.
        setBool(Configuration::engine_fs_file_extension_exclusion_enable, false);
        log4cplus::Logger::getInstance("fp_intr").setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    }
    ~FileProcessInputTest() override
    {
        if (input != nullptr) {
            input->stop();
            watcher.pidsChanged -= Poco::delegate(static_cast<Intercept::InterceptedActionInput*>(input.get()),
                                                  &Intercept::InterceptedActionInput::onTrustedPidsChanged);
        }
        input.reset();
        Intercept::fsps_kevent_reset();
    }
    static void setBool(const std::string& key, bool value, int profile = 0)
    {
        EXPECT_TRUE(ConfigurationManager::instance().setBool(
            static_cast<ConfigurationManager::CONFIG_PROFILE>(profile), key, value, true, false));
    }
    std::string runDir() const { return world.dir / "run"; }
    void makeInput()
    {
        input = std::make_unique<FileProcessActionInput>(runDir(), Configuration::ConfigurationManager::instance(), watcher,
                                                         diagnostics);
        input->setActionController(&controller);
        watcher.pidsChanged += Poco::delegate(static_cast<Intercept::InterceptedActionInput*>(input.get()),
                                              &Intercept::InterceptedActionInput::onTrustedPidsChanged);
    }
    void expectTable(Peer& peer, const std::vector<std::string>& lines = tableLines())
    {
        for (const auto& line : lines)
            ASSERT_EQ(peer.next(), line);
    }
    void connect(Peer& peer)
    {
        ASSERT_EQ(peer.next(), "listening " + runDir() + "/halvex.kctl");
        ASSERT_EQ(peer.next().rfind("register", 0), 0u);
        makeInput();
        ASSERT_EQ(input->start(), 0);
        ASSERT_EQ(peer.next(), "connected uid=0 pid=" + std::to_string(::getpid()));
        expectTable(peer);
    }
    ModuleStatus status()
    {
        ModuleStatus s;
        EXPECT_TRUE(diagnostics.getModuleStatus(FileProcessActionInput::ModuleName, s));
        return s;
    }

    Testing::DecisionFixture world;
    // Never started: the input only registers its status with it.
    AutoDiagnostics diagnostics{world.configuration(), Logger::instance()};
    hx::test::LogCapture log{"fp_intr"};
    Intercept::ActionController controller{*world.engine, world.configuration()};
    ParentsOnly watcher;
    std::unique_ptr<FileProcessActionInput> input;
};

TEST_F(FileProcessInputTest, PeerFirstThenTheTable)
{
    Peer peer(runDir());
    connect(peer);
    EXPECT_TRUE(peer.quiet());
    EXPECT_TRUE(status().status);
    EXPECT_EQ(status().error, MODULE_STATUS_WORKING);
}

TEST_F(FileProcessInputTest, ServiceFirstThenTheRegistrationConnects)
{
    makeInput();
    ASSERT_EQ(input->start(), 0);
    EXPECT_EQ(status().message, "Invalid socket");
    Peer peer(runDir());
    ASSERT_EQ(peer.next(), "listening " + runDir() + "/halvex.kctl");
    ASSERT_EQ(peer.next(), "registered");
    ASSERT_EQ(peer.next(), "connected uid=0 pid=" + std::to_string(::getpid()));
    expectTable(peer);
    EXPECT_TRUE(log.waitFor("Kernel module was loaded and interception working"));
}

TEST_F(FileProcessInputTest, VerdictsGoBackAsAnswers)
{
    world.technologies.script("engine", world.dir / "clean.txt", Testing::engineClean());
    world.technologies.script("engine", world.dir / "bad.txt", Testing::engineInfected());
    hx::test::writeFile(world.dir / "clean.txt", "clean");
    hx::test::writeFile(world.dir / "bad.txt", "bad");
    Peer peer(runDir());
    connect(peer);
    peer.send("event 0x0100001a 1 0 4242 1 4242 1000 0 " + world.dir / "clean.txt");
    std::string line;
    ASSERT_TRUE(peer.skipTo("answer", &line));
    EXPECT_EQ(line.rfind("answer 0x0100001a action=0 ", 0), 0u) << line;
    peer.send("event 0x1b 1 0 4242 1 4242 1000 0 " + world.dir / "bad.txt");
    ASSERT_TRUE(peer.skipTo("answer", &line));
    EXPECT_EQ(line, "answer 0x0000001b action=1 value=0");
}

TEST_F(FileProcessInputTest, AnswersWaitForRoomWhenTheKernelSideFallsBehind)
{
    // The channel holds a bounded number of records unread; on a busy machine the answers of
    // many task threads fill that at once. Each answer dropped would leave its open to the kernel
    // side's time-out and its default action, a refusal included.
    Peer peer(runDir());
    connect(peer);
    peer.send("hold");
    ASSERT_EQ(peer.next(), "holding");
    constexpr int Answers = 3000;
    for (int id = 1; id <= Answers; ++id)
        input->postResponse(id, id % 3 == 0 ? Intercept::FSPS_KEVENT_DENY : Intercept::FSPS_KEVENT_ALLOW, 0);
    ASSERT_TRUE(hx::test::eventually([&] { return input->worker().waitingForRoom(); }));
    peer.send("release");
    for (int id = 1; id <= Answers; ++id) {
        std::string line;
        ASSERT_TRUE(peer.skipTo("answer", &line)) << "answer " << id;
        char expected[64];
        std::snprintf(expected, sizeof(expected), "answer 0x%08x action=%d value=0", id, id % 3 == 0 ? 1 : 0);
        ASSERT_EQ(line, expected);
    }
    EXPECT_TRUE(hx::test::eventually([&] { return !input->worker().waitingForRoom(); }));
    EXPECT_EQ(log.count("Failed to send response from queue in writeCallback"), 0u);
}

TEST_F(FileProcessInputTest, RefusedSampleIsAllowedAtOnce)
{
    Peer peer(runDir());
    connect(peer);
    input->setActionController(nullptr);
    Testing::NotificationRecorder notes;
    peer.send("event 7 1 0 4242 1 4242 1000 0 " + world.dir / "a.txt");
    EXPECT_EQ(peer.next(), "answer 0x00000007 action=0 value=0");
    EXPECT_TRUE(log.contains("Request skipped : id(7) pid(4242) ppid(1) uid(0) fpath(" + world.dir / "a.txt" + ")"));
    // Each held open went unanalysed, and the reports show it; a rename notice between them is
    // no open.
    peer.send("event 8 3 0 4242 1 4242 0 0 " + world.dir / "b.txt" + " " + world.dir / "a.txt");
    EXPECT_EQ(peer.next(), "answer 0x00000008 action=0 value=0");
    peer.send("event 9 2 0 4242 1 4242 1000 0 " + world.dir / "c.bin");
    EXPECT_EQ(peer.next(), "answer 0x00000009 action=0 value=0");
    ASSERT_TRUE(hx::test::eventually([&] { return notes.events().size() >= 2; }));
    EXPECT_EQ(notes.events(), (std::vector<std::string>{"file allowed without analysis " + world.dir / "a.txt",
                                                        "process allowed without analysis " + world.dir / "c.bin"}));
}

// The kernel side's report of an open or exec it let through unanswered is no request: nothing
// is analysed or answered, and the file is posted as allowed without analysis, with its path.
TEST_F(FileProcessInputTest, AnOpenLetThroughUnansweredIsPostedNotAnalysed)
{
    Peer peer(runDir());
    connect(peer);
    Testing::NotificationRecorder notes;
    peer.send("event 0x31 1 0 4242 1 4242 1000 4 " + world.dir / "opened.txt");
    peer.send("event 0x32 2 0 4242 1 4242 1000 4 " + world.dir / "run.bin");
    ASSERT_TRUE(hx::test::eventually([&] { return notes.events().size() >= 2; }));
    EXPECT_EQ(notes.events(), (std::vector<std::string>{"file allowed without analysis " + world.dir / "opened.txt",
                                                        "process allowed without analysis " + world.dir / "run.bin"}));
    EXPECT_TRUE(peer.quiet()) << "a report was answered";
    EXPECT_EQ(world.technologies.calls(), std::vector<std::string>{}) << "a report was analysed";
}

// The answers the peer printed for the ids sent, "answer 0x… action=N value=…", as id → action.
std::map<uint32_t, int> takeAnswers(Peer& peer, size_t count)
{
    std::map<uint32_t, int> actions;
    std::string line;
    while (actions.size() < count && peer.skipTo("answer", &line)) {
        unsigned id = 0;
        int action = -1;
        if (std::sscanf(line.c_str(), "answer 0x%x action=%d", &id, &action) == 2)
            actions[id] = action;
    }
    return actions;
}

// The input wired to a controller of its own whose file queue holds a single task, the analyses
// held or slowed as a case needs; the input lets go of it before it ends.
class FullQueueTest : public FileProcessInputTest {
protected:
    void SetUp() override
    {
        Testing::DecisionFixture::setNumber(2, Configuration::engine_max_queue_size, 0);
        Testing::DecisionFixture::setNumber(1, Configuration::engine_max_queue_size, 0);
        small = std::make_unique<Intercept::ActionController>(*world.engine, world.configuration());
    }
    void TearDown() override
    {
        latch->release();
        if (input != nullptr) {
            input->stop();
            input->setActionController(&controller);
        }
        small.reset();
    }
    void connectSmall(Peer& peer)
    {
        connect(peer);
        input->setActionController(small.get());
    }
    // Connected, with an open (or an execution, type 2) of the given id (hex) whose analysis
    // waits for the latch filling its queue; a file "waiting" exists for the next open.
    void occupy(Peer& peer, const std::string& id, const std::string& type = "1")
    {
        connectSmall(peer);
        const std::string path = world.dir / "occupying";
        Testing::TechOutcome held = Testing::cacheMiss();
        held.latch = latch;
        world.technologies.script("cache", path, held);
        hx::test::writeFile(path, "held");
        hx::test::writeFile(world.dir / "waiting", "x");
        peer.send("event " + id + " " + type + " 0 4242 1 4242 60000 0 " + path);
        ASSERT_TRUE(latch->waitHeld(1));
    }

    std::unique_ptr<Intercept::ActionController> small;
    std::shared_ptr<Testing::Latch> latch = std::make_shared<Testing::Latch>();
};

// A burst of opens many times the queue's size: every open waits for room and is analysed, the
// infected one among them refused; none goes through unanalysed.
TEST_F(FullQueueTest, ABurstLargerThanTheQueueIsAnalysedWhole)
{
    Peer peer(runDir());
    connectSmall(peer);
    Testing::NotificationRecorder notes;
    constexpr uint32_t Opens = 40;
    constexpr uint32_t Infected = 0x217;
    std::vector<std::string> paths;
    for (uint32_t id = 0x200; id < 0x200 + Opens; ++id) {
        const std::string path = world.dir / ("burst-" + std::to_string(id));
        hx::test::writeFile(path, "burst");
        Testing::TechOutcome outcome = id == Infected ? Testing::engineInfected() : Testing::engineClean();
        outcome.delay = 20ms;
        world.technologies.script("engine", path, outcome);
        paths.push_back(path);
    }
    for (uint32_t id = 0x200; id < 0x200 + Opens; ++id) {
        char command[64];
        std::snprintf(command, sizeof(command), "event 0x%x 1 0 4242 1 4242 10000 0 ", id);
        peer.send(command + paths[id - 0x200]);
        // The peer drops an event the channel has no room for, as the kernel side would not:
        // a little pacing keeps the channel's own queue short, the analyses stay far behind.
        std::this_thread::sleep_for(2ms);
    }
    const std::map<uint32_t, int> actions = takeAnswers(peer, Opens);
    ASSERT_EQ(actions.size(), Opens);
    for (const auto& [id, action] : actions)
        EXPECT_EQ(action, id == Infected ? 1 : 0) << std::hex << id;
    const std::vector<std::string> calls = world.technologies.calls();
    for (const std::string& path : paths)
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                                [&](const std::string& call) { return call.rfind("engine " + path + " ", 0) == 0; }))
            << path << " was not analysed";
    EXPECT_EQ(notes.events(), std::vector<std::string>{});
    EXPECT_FALSE(log.contains("Request skipped"));
}

// An open that finds no room before its time runs out is allowed, a little before the kernel
// side would give up on it, and reported; a notice meanwhile is not held up behind it.
TEST_F(FullQueueTest, AWaiterIsLetThroughAtItsDeadlineAndNoticesPassIt)
{
    Peer peer(runDir());
    Testing::NotificationRecorder notes;
    ASSERT_NO_FATAL_FAILURE(occupy(peer, "0x301"));
    const auto sent = std::chrono::steady_clock::now();
    peer.send("event 0x302 1 0 4242 1 4242 400 0 " + world.dir / "waiting");
    // A process notice, which the auditor answers: answered while the open waits.
    peer.send("event 0x303 4 0 4242 1 4242 0 0 " + world.dir / "notice.bin");
    std::string line;
    ASSERT_TRUE(peer.skipTo("answer", &line));
    EXPECT_EQ(line, "answer 0x00000303 action=0 value=0");
    ASSERT_TRUE(peer.skipTo("answer", &line));
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(line, "answer 0x00000302 action=0 value=0");
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 2s);
    ASSERT_TRUE(hx::test::eventually([&] { return !notes.events().empty(); }));
    EXPECT_EQ(notes.events(), std::vector<std::string>{"file allowed without analysis " + world.dir / "waiting"});
    latch->release();
    ASSERT_TRUE(peer.skipTo("answer", &line));
    EXPECT_EQ(line.rfind("answer 0x00000301 action=0 ", 0), 0u) << line;
}

// Stopping the input does not wait out an open's long time: it is let through and reported.
TEST_F(FullQueueTest, StopReleasesTheWaitersAtOnce)
{
    Peer peer(runDir());
    Testing::NotificationRecorder notes;
    ASSERT_NO_FATAL_FAILURE(occupy(peer, "0x401"));
    peer.send("event 0x402 1 0 4242 1 4242 60000 0 " + world.dir / "waiting");
    // The open has reached the room: nothing answers it before the stop.
    EXPECT_TRUE(peer.quiet(300ms));
    const auto stopping = std::chrono::steady_clock::now();
    input->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
    ASSERT_TRUE(hx::test::eventually([&] { return !notes.events().empty(); }));
    EXPECT_EQ(notes.events(), std::vector<std::string>{"file allowed without analysis " + world.dir / "waiting"});
}

// An execution waiting for room in its own queue holds up no open: the file queue has room.
TEST_F(FullQueueTest, AnOpenIsNotHeldUpByAnExecutionWaitingForItsQueue)
{
    Peer peer(runDir());
    ASSERT_NO_FATAL_FAILURE(occupy(peer, "0x501", "2"));
    peer.send("event 0x502 2 0 4242 1 4242 60000 0 " + world.dir / "waiting");
    EXPECT_TRUE(peer.quiet(300ms));
    peer.send("event 0x503 1 0 4242 1 4242 60000 0 " + world.dir / "waiting");
    std::string line;
    ASSERT_TRUE(peer.skipTo("answer", &line));
    EXPECT_EQ(line.rfind("answer 0x00000503 action=0 ", 0), 0u) << line;
}

// Checks after a write that find their queue full are kept, not skipped, and analysed once
// there is room; a file written again and again while they wait is analysed as it is, once
// more than the check being handed on. Nobody waits on such a check: none is answered.
TEST_F(FullQueueTest, ChecksAfterAWriteWaitForRoomOnePerFile)
{
    Testing::DecisionFixture::setNumber(5, Configuration::engine_max_queue_size, 0);
    Testing::DecisionFixture::setNumber(5, Configuration::engine_tech_file_queue_processing_delay_fixed, 0);
    small = std::make_unique<Intercept::ActionController>(*world.engine, world.configuration());
    Peer peer(runDir());
    ASSERT_NO_FATAL_FAILURE(occupy(peer, "0x601", "3"));
    const std::string again = world.dir / "written-again";
    const std::string other = world.dir / "written-other";
    hx::test::writeFile(again, "again");
    hx::test::writeFile(other, "other");
    constexpr uint32_t Rewrites = 10;
    for (uint32_t n = 0; n < Rewrites; ++n) {
        char command[64];
        std::snprintf(command, sizeof(command), "event 0x%x 3 0 4242 1 4242 0 0 ", 0x602 + n);
        peer.send(command + again);
    }
    peer.send("event 0x6ff 3 0 4242 1 4242 0 0 " + other);
    // The channel's events are taken in order: once an open sent after them is answered, every
    // check is in the room, and the room's work starts only now.
    const std::string probe = world.dir / "probe";
    hx::test::writeFile(probe, "probe");
    world.technologies.script("engine", probe, Testing::engineClean());
    peer.send("event 0x700 1 0 4242 1 4242 10000 0 " + probe);
    ASSERT_EQ(takeAnswers(peer, 1).count(0x700), 1u);
    latch->release();

    const auto analyses = [&](const std::string& path) {
        const std::vector<std::string> calls = world.technologies.calls();
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call) { return call.rfind("cache " + path + " ", 0) == 0; });
    };
    ASSERT_TRUE(hx::test::eventually([&] { return analyses(other) == 1; })) << "the other file was not analysed";
    EXPECT_GE(analyses(again), 1);
    EXPECT_LE(analyses(again), 2);
    EXPECT_FALSE(log.contains("Request skipped"));
    EXPECT_TRUE(peer.quiet());
}

struct RecordCase {
    const char* name;
    std::string command;
    bool answered;
    const char* logged;
};

TEST_F(FileProcessInputTest, RecordsRefusedOrSkipped)
{
    Peer peer(runDir());
    connect(peer);
    input->setActionController(nullptr); // every sample is answered at once
    const std::string header = "0500000001000000000000009210000001000000921000000000000000000000";
    const std::vector<RecordCase> cases{
        {"32 bytes", "raw " + header, false, "Message recieve failed in read callback of file and process action input"},
        {"33 bytes", "raw " + header + "00", true, nullptr},
        {"type 6", "event 6 6 0 4242 1 4242 0 0 /x", false,
         "Message recieve failed in read callback of file and process action input"},
        {"type 5", "event 8 5 0 4242 1 4242 0 0 /x", false, "Received exit operation. Skipping."},
        {"last text without NUL", "raw 09000000010000000000000092100000010000009210000000000000000000002f61002d00636174", true,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        peer.send(c.command);
        if (c.answered) {
            EXPECT_EQ(peer.next().rfind("answer ", 0), 0u);
        } else {
            EXPECT_TRUE(peer.quiet());
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.waitFor(c.logged)) << c.logged;
        }
    }
    EXPECT_TRUE(log.contains("fpath(/a)")) << "the cut record was not decoded";
}

// Records sent one after another arrive in bursts: every record of a burst is answered, one
// refused in its midst stops none after it, and only that one is logged as a failure. Bursts stay
// within what the kernel side may queue unread.
TEST_F(FileProcessInputTest, EveryRecordOfABurstIsReadAndItsEndIsNoFailure)
{
    Peer peer(runDir());
    connect(peer);
    input->setActionController(nullptr); // every sample is answered at once
    log.clear();
    constexpr int Bursts = 10;
    constexpr int PerBurst = 8;
    std::vector<bool> answered(Bursts * PerBurst + 1, false);
    for (int burst = 0; burst < Bursts; ++burst) {
        SCOPED_TRACE(burst);
        for (int n = 1; n <= PerBurst; ++n) {
            const int id = burst * PerBurst + n;
            if (burst == Bursts / 2 && n == PerBurst / 2)
                peer.send("event 0x7fff 6 0 4242 1 4242 0 0 /refused");
            peer.send("event " + std::to_string(id) + " 1 0 4242 1 4242 1000 0 /burst/" + std::to_string(id));
        }
        for (int count = 0; count < PerBurst; ++count) {
            std::string line;
            ASSERT_TRUE(peer.skipTo("answer", &line)) << count << " of " << PerBurst << " answered";
            const unsigned long id = std::stoul(line.substr(std::string("answer ").size()), nullptr, 16);
            ASSERT_GT(id, static_cast<unsigned long>(burst * PerBurst));
            ASSERT_LE(id, static_cast<unsigned long>((burst + 1) * PerBurst));
            EXPECT_FALSE(answered[id]) << line;
            answered[id] = true;
        }
    }
    EXPECT_TRUE(peer.quiet());
    EXPECT_EQ(log.count("Message recieve failed in read callback of file and process action input"), 1u);
}

TEST_F(FileProcessInputTest, DepartureAndReturn)
{
    Peer peer(runDir());
    connect(peer);
    peer.send("depart");
    ASSERT_EQ(peer.next(), "disconnected");
    ASSERT_TRUE(log.waitFor("Kernel module was unloaded"));
    ASSERT_TRUE(hx::test::eventually([&] { return status().message == "Invalid socket"; }));
    EXPECT_FALSE(status().status);

    peer.send("register");
    ASSERT_EQ(peer.next(), "registered");
    ASSERT_EQ(peer.next(), "connected uid=0 pid=" + std::to_string(::getpid()));
    expectTable(peer);
    EXPECT_TRUE(status().status);

    // A close without departure: the worker lets the closed descriptor go; a registration
    // connects again.
    peer.send("close");
    ASSERT_TRUE(log.waitFor("Message recieve failed in read callback"));
    ASSERT_TRUE(hx::test::eventually([&] { return status().message == "Invalid socket"; }));
    peer.send("register");
    ASSERT_EQ(peer.next(), "registered");
    ASSERT_EQ(peer.next(), "connected uid=0 pid=" + std::to_string(::getpid()));
    expectTable(peer);
}

TEST_F(FileProcessInputTest, PeersThatAreNotRootAreRefused)
{
    Peer peer(runDir(), {"--listen-as", "65534"});
    ASSERT_EQ(peer.next(), "listening " + runDir() + "/halvex.kctl");
    makeInput();
    ASSERT_EQ(input->start(), 0);
    EXPECT_TRUE(log.waitFor("Refused kernel control peer uid 65534"));
    EXPECT_EQ(status().message, "Invalid socket");
}

TEST_F(FileProcessInputTest, ForeignDatagramIsDroppedAndSecondClientRefused)
{
    Peer peer(runDir());
    connect(peer);
    ::chmod(world.dir.path().c_str(), 0755);
    ::chmod(runDir().c_str(), 0755);
    ::chmod((runDir() + "/halvex.kev").c_str(), 0777);
    const auto result = hx::test::runChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                           "/usr/bin/python3", "-c",
                                           "import socket,struct,sys;s=socket.socket(socket.AF_UNIX,socket.SOCK_DGRAM);"
                                           "s.sendto(struct.pack('<7I',28," +
                                               std::to_string(Kctl::vendorCode(Kctl::ControlName)) +
                                               ",0,0,0,768,0),sys.argv[1])",
                                           runDir() + "/halvex.kev"});
    ASSERT_TRUE(result.exited && result.exitCode == 0) << result.err;
    EXPECT_TRUE(log.waitFor("Dropped kernel event from uid 65534"));
    EXPECT_TRUE(peer.quiet());

    Kctl::UnixPath path(runDir(), "halvex.kctl");
    const int second = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(::connect(second, path.address(), path.length()), 0);
    EXPECT_EQ(peer.next(), "refused second client pid=" + std::to_string(::getpid()));
    ::close(second);
    input->setActionController(nullptr);
    peer.send("event 3 1 0 4242 1 4242 1000 0 /x");
    EXPECT_EQ(peer.next(), "answer 0x00000003 action=0 value=0");
}

TEST_F(FileProcessInputTest, PauseResumeAndTheHeldStart)
{
    makeInput();
    input->pause(); // before start: still held after it
    Peer peer(runDir());
    ASSERT_EQ(peer.next(), "listening " + runDir() + "/halvex.kctl");
    ASSERT_EQ(peer.next().rfind("register", 0), 0u);
    ASSERT_EQ(input->start(), 0);
    ASSERT_EQ(peer.next(), "connected uid=0 pid=" + std::to_string(::getpid()));
    // The pause's own records, queued before the start, go first.
    EXPECT_EQ(peer.next(), "config 0x00010001 len=4 00000000");
    EXPECT_EQ(peer.next(), "config 0x00020001 len=4 00000000");
    expectTable(peer, tableLines("00000000"));
    EXPECT_EQ(status().message, "Interception is suspended");

    input->resume();
    EXPECT_EQ(peer.next(), "config 0x00010001 len=4 01000000");
    EXPECT_EQ(peer.next(), "config 0x00020001 len=4 00000000");
    input->pause();
    EXPECT_EQ(peer.next(), "config 0x00010001 len=4 00000000");
    EXPECT_EQ(peer.next(), "config 0x00020001 len=4 00000000");
    EXPECT_TRUE(input->isPaused());
}

TEST_F(FileProcessInputTest, OptionsFollowTheConfiguration)
{
    Peer peer(runDir());
    connect(peer);
    Testing::DecisionFixture::setNumber(0, Configuration::interception_file_open_default_timeout_operation, 2);
    EXPECT_EQ(peer.next(), "config 0x00010004 len=4 01000000");

    auto& configuration = ConfigurationManager::instance();
    const auto setList = [&](int profile, const std::string& value) {
        EXPECT_TRUE(configuration.setStringList(static_cast<ConfigurationManager::CONFIG_PROFILE>(profile),
                                                Configuration::engine_fs_path_exclusion_list, {value}, true, false));
    };
    setList(1, "/exec/");
    setList(5, "/prefetch/");
    // The two changes' records so far.
    ASSERT_TRUE(peer.skipTo("config 0x00030040"));
    ASSERT_TRUE(peer.skipTo("config 0x00030040"));
    setList(2, "/access/");
    const auto hex = [](const std::string& text) { return hx::test::toHex(text + std::string(1, '\0')); };
    std::string line;
    ASSERT_TRUE(peer.skipTo("config 0x00010040", &line));
    EXPECT_EQ(line, "config 0x00010040 len=9 " + hex("/access/"));
    EXPECT_EQ(peer.next(), "config 0x00020040 len=7 " + hex("/exec/"));
    EXPECT_EQ(peer.next(), "config 0x00030040 len=11 " + hex("/prefetch/"));
}

// A change that could make a verdict come out otherwise tells the kernel side to forget those
// it holds; one that cannot sends nothing.
TEST_F(FileProcessInputTest, AChangeThatCouldChangeAVerdictIsSentAsForgetVerdicts)
{
    Peer peer(runDir());
    connect(peer);
    const std::string forget = "config 0x00004000 len=4 01000000";
    setBool(Configuration::engine_fs_analyze_archive_content_enable, false, 1);
    EXPECT_EQ(peer.next(), forget);
    Testing::DecisionFixture::setNumber(0, Configuration::update_lastupdate_datetime, 1234);
    EXPECT_EQ(peer.next(), forget);
    Testing::DecisionFixture::setNumber(0, Configuration::engine_cache_global_sequence, 7);
    EXPECT_EQ(peer.next(), forget);
    Testing::DecisionFixture::setNumber(0, Configuration::engine_cache_dump_period_minutes, 9);
    // The next option's record proves none came before it.
    Testing::DecisionFixture::setNumber(0, Configuration::interception_file_open_default_timeout_operation, 2);
    EXPECT_EQ(peer.next(), "config 0x00010004 len=4 01000000");
}

// The longest the kernel side may hold an open whose file is in the engine follows the size limit
// of the permanent protection and each kind's time-out.
TEST_F(FileProcessInputTest, TheLongestAnalysisFollowsTheSizeLimitAndTheTimeOuts)
{
    Peer peer(runDir());
    connect(peer);
    // 64 MiB read at the slowest rate taken take two seconds; a limit of 0 bounds nothing.
    Testing::DecisionFixture::setNumber(4, Configuration::engine_sample_send_maxsize_kb, 65536);
    EXPECT_EQ(peer.next(), "config 0x00018000 len=4 b80b0000"); // 1,000 + 2,000 ms
    EXPECT_EQ(peer.next(), "config 0x00028000 len=4 007d0000"); // 30,000 + 2,000 ms
    Testing::DecisionFixture::setNumber(0, Configuration::interception_file_open_timeout, 500);
    EXPECT_EQ(peer.next(), "config 0x00010002 len=8 f401000000000000");
    EXPECT_EQ(peer.next(), "config 0x00018000 len=4 c4090000"); // 500 + 2,000 ms
    EXPECT_EQ(peer.next(), "config 0x00028000 len=4 007d0000");
    Testing::DecisionFixture::setNumber(4, Configuration::engine_sample_send_maxsize_kb, 0);
    EXPECT_EQ(peer.next(), "config 0x00018000 len=4 00000000");
    EXPECT_EQ(peer.next(), "config 0x00028000 len=4 00000000");
}

// A held open or execution whose file is in the engine is told to the kernel side half-way into
// its wait and again each third of it, until it leaves the engine. Nothing is told for
// what nobody waits on: a check after a write, a probe, a wait without a time-out.
TEST_F(FileProcessInputTest, AHeldFileInTheEngineIsToldStillBeingAnalysed)
{
    Peer peer(runDir());
    connect(peer);
    using Profile = ConfigurationManager::CONFIG_PROFILE;
    const auto sample = [&](int id, Profile profile, int timeout, int probe) {
        auto made = std::make_unique<Sample>(id, input.get());
        made->profile = profile;
        made->timeout = timeout;
        made->probe = probe;
        return made;
    };
    std::unique_ptr<Sample> unheld[] = {sample(0x31, ConfigurationManager::PROFILE_ON_PREFETCH, 300, 0),
                                        sample(0x32, ConfigurationManager::PROFILE_ON_ACCESS, 300, 1),
                                        sample(0x33, ConfigurationManager::PROFILE_ON_ACCESS, 0, 0)};
    for (const auto& one : unheld)
        input->analysing(*one, true);
    EXPECT_TRUE(peer.quiet(600ms));
    for (const auto& one : unheld)
        input->analysing(*one, false);

    for (const Profile profile : {ConfigurationManager::PROFILE_ON_ACCESS, ConfigurationManager::PROFILE_ON_EXEC}) {
        SCOPED_TRACE(profile);
        const auto held = sample(0x34, profile, 300, 0);
        const auto begin = std::chrono::steady_clock::now();
        input->analysing(*held, true);
        EXPECT_EQ(peer.next(), "analysing 0x00000034");
        EXPECT_GE(std::chrono::steady_clock::now() - begin, 140ms);
        EXPECT_EQ(peer.next(), "analysing 0x00000034");
        EXPECT_GE(std::chrono::steady_clock::now() - begin, 240ms);
        input->analysing(*held, false);
        EXPECT_TRUE(peer.quiet(400ms));
    }
}

TEST_F(FileProcessInputTest, StatusesOtherThanArrivalAndDepartureAreRefused)
{
    makeInput();
    input->postStatusEvent(7);
    EXPECT_TRUE(log.contains("PostStatusEvent: something wrong"));
}

TEST_F(FileProcessInputTest, StatusAfterTheInputIsGone)
{
    makeInput();
    input.reset();
    const ModuleStatus s = status();
    EXPECT_FALSE(s.status);
    EXPECT_EQ(s.message, "Interception is suspended");
}

TEST_F(FileProcessInputTest, ExitWatcherFollowsTheExecSwitch)
{
    setBool(Configuration::interception_process_enable, true);
    Peer peer(runDir());
    ASSERT_EQ(peer.next(), "listening " + runDir() + "/halvex.kctl");
    ASSERT_EQ(peer.next().rfind("register", 0), 0u);
    makeInput();
    ASSERT_EQ(input->start(), 0);
    ASSERT_EQ(peer.next(), "connected uid=0 pid=" + std::to_string(::getpid()));
    expectTable(peer, tableLines("01000000", "01000000"));
    ASSERT_TRUE(hx::test::eventually(
        [&] { return log.count("Configured KEVENT_OP_EXECV ENABLED=1, updating on-exit watcher accordingly") == 2; }));
    // The exit thread says so itself, a moment later; the second record starts no other.
    EXPECT_TRUE(log.waitFor("Started on-exit kevent monitor thread"));
    EXPECT_EQ(log.count("Started on-exit kevent monitor thread"), 1u);
    EXPECT_TRUE(input->worker().exitWatcherRunning());

    hx::test::ChildProcess child({"/usr/bin/sleep", "30"});
    peer.send("event 9 4 0 " + std::to_string(child.pid()) + " 1 " + std::to_string(::getpgid(child.pid())) +
              " 0 0 /usr/bin/sleep");
    ASSERT_TRUE(log.waitFor("Registering on-exit handler for pid " + std::to_string(child.pid())));
    child.sendSignal(SIGKILL);
    child.wait();
    EXPECT_TRUE(log.waitFor("EVENT: process on-exit: pid = " + std::to_string(child.pid()) + " pgid = "));

    setBool(Configuration::interception_process_enable, false);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(hx::test::eventually([&] { return !input->worker().exitWatcherRunning(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 3s);
    EXPECT_TRUE(log.waitFor("Exiting on-exit kevent monitor thread"));
}

TEST_F(FileProcessInputTest, ExitWatcherForgetsAThousandChildrenAsTheyEnd)
{
    // Children that exist when executions are switched on are watched from the table.
    std::vector<pid_t> children;
    char sleep[] = "/usr/bin/sleep";
    char seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    for (int i = 0; i < 1000; ++i) {
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        children.push_back(pid);
    }
    setBool(Configuration::interception_process_enable, true);
    Peer peer(runDir());
    ASSERT_EQ(peer.next(), "listening " + runDir() + "/halvex.kctl");
    makeInput();
    ASSERT_EQ(input->start(), 0);
    // The table is read right after the watcher starts.
    std::size_t watched = 0;
    hx::test::eventually([&] {
        watched = static_cast<std::size_t>(std::count_if(children.begin(), children.end(), [&](pid_t child) {
            return input->worker().exitSubscribed(child);
        }));
        return watched == children.size();
    });
    EXPECT_EQ(watched, children.size());
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            return std::none_of(children.begin(), children.end(),
                                [&](pid_t child) { return input->worker().exitSubscribed(child); });
        },
        10s));
}

TEST_F(FileProcessInputTest, StopEndsTheWorker)
{
    Peer peer(runDir());
    connect(peer);
    input->stop();
    EXPECT_TRUE(log.contains("FileProcessActionInput background worker stopped"));
    EXPECT_EQ(peer.next(), "disconnected");
}

} // namespace
