/*
 * Tests the health report, the alarm limits and the two ways of restarting the service. Small
 * shell scripts in a temporary folder play pgrep, pmap and the service command, put in place
 * through the shared toolPrograms(). The lock tests use a real child process holding a file lock,
 * or a lock table written by the test. Parts that reach a root check run only as root. textOutput
 * is shared too, so tests that compare printed text set it first.
 */
#include "hx/cmd/HealthCheck.h"

#include "hx/cmd/ArgsParse.h"
#include "hx/cmd/ToolUtils.h"

#include <Tivor/Base/InstanceLock.h>
#include <hx/test/TestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

namespace hx::cmd {
namespace {

using nlohmann::json;

json mem(int64_t virtualKb, int64_t reservedKb)
{
    return json{{"mem", {{"reserved", reservedKb}, {"virtual", virtualKb}}}};
}

TEST(HealthAlarm, FirstExceededFigureInKeyOrder)
{
    // Sorted keys put EngineXEVDaemon first, whose null figures are skipped, then QivapiDaemon and
    // hx_service, whatever the order written here.
    const json figures{{"hx_service", mem(500, 50)}, {"QivapiDaemon", mem(300, 30)}, {"EngineXEVDaemon", {{"mem", nullptr}}}};
    struct Case {
        std::string pname;
        int64_t maxvir;
        int64_t maxres;
        std::string output;
    };
    // With 29 as the reserved limit both 30 and 50 are over it, yet only QivapiDaemon is named,
    // because the first alarm ends the check. A virtual limit of 300 passes QivapiDaemon at
    // exactly 300 and catches hx_service at 500.
    const Case cases[] = {
        {"", 0, 0, ""},
        {"", 0, 29, "Alarm\nQivapiDaemon reserved memory exceeds 29\n"},      // key order
        {"", 299, 1, "Alarm\nQivapiDaemon virtual memory exceeds 299\n"},     // virtual first
        {"", 500, 50, ""},                                                   // equal: no alarm
        {"", 300, 0, "Alarm\nhx_service virtual memory exceeds 300\n"},
        {"hx_service", 0, 30, "Alarm\nhx_service reserved memory exceeds 30\n"},
        {"hx_serv", 1, 1, ""},                                                // unknown name
        {"EngineXEVDaemon", 1, 1, ""},                                        // null figures
    };
    textOutput = true;
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // The action "none" is not RESTART_SERVICE, so an alarm restarts nothing and adds no
        // output.
        const bool ok = checkHealthAlarm(c.pname, c.maxvir, c.maxres, "none", [&] { return figures; });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.pname << c.maxvir << c.maxres;
        EXPECT_EQ(ok, c.output.empty());
    }
    // The limit used here is 2 to the power of 32: cut to 32 bits it would become 0 and switch the
    // check off.
    const json big{{"hx_service", mem(5000000000, 0)}};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(checkHealthAlarm("", 4294967296, 0, "", [&] { return big; }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Alarm\nhx_service virtual memory exceeds 4294967296\n");
    textOutput = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(checkHealthAlarm("", 4294967296, 0, "", [&] { return big; }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\x1b[1m\x1b[31mAlarm\x1b[0;39m\x1b[0;39m\n\x1b[31mhx_service virtual memory exceeds 4294967296\x1b[0;39m\n");
}

// toolPrograms() returns one object for the whole process, so a test's fake paths would leak into
// later tests if TearDown did not put the saved ones back.
class RestartTest : public ::testing::Test {
protected:
    void SetUp() override { saved = toolPrograms(); }
    void TearDown() override { toolPrograms() = saved; }
    ToolPrograms saved;
    hx::test::TempDir dir;
};

using HealthReportTest = RestartTest;

// Each figure says its unit and each null why it is one; the figures themselves and the
// alarm check on them stay as they were.
TEST_F(HealthReportTest, TheReportNamesItsUnitAndWhyAFigureIsMissing)
{
    // pgrep knows hx_service (pid 7) and QivapiDaemon (pid 8); pmap reads only pid 7.
    hx::test::writeFile(dir / "pgrep", "#!/bin/sh\ncase \"$1\" in hx_service) echo 7;; QivapiDaemon) echo 8;; *) exit 1;; esac\n",
                        0700);
    // getMemInfo calls pmap with -x first, so the pid is the second argument. Of the last line it
    // takes the third and fourth words, 2212 as virtual and 884 as reserved.
    hx::test::writeFile(dir / "pmap",
                        "#!/bin/sh\n[ \"$2\" = 7 ] || exit 1\necho '7:   hx_service'\necho 'total kB    2212     884     104'\n",
                        0700);
    toolPrograms().pgrep = dir / "pgrep";
    toolPrograms().pmap = dir / "pmap";
    EXPECT_EQ(processHealth("hx_service"), (json{{"mem", {{"reserved", 884}, {"virtual", 2212}}}, {"unit", "KiB"}}));
    EXPECT_EQ(processHealth("QivapiDaemon"),
              (json{{"mem", nullptr}, {"reason", "running, but its memory figures could not be read"}}));
    EXPECT_EQ(processHealth("EngineXEVDaemon"),
              (json{{"mem", nullptr}, {"reason", "not running (it runs only while the product is managed)"}}));
    if (getuid() == 0) {
        const json health = collectHealth();
        EXPECT_EQ(health["hx_service"]["unit"], "KiB");
        textOutput = true;
        testing::internal::CaptureStdout();
        // QivapiDaemon sorts earlier but has null figures, so the alarm falls on hx_service with
        // 884 over 800.
        EXPECT_FALSE(checkHealthAlarm("", 0, 800, "", [&] { return health; }));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Alarm\nhx_service reserved memory exceeds 800\n");
        textOutput = false;
    }
}

TEST_F(RestartTest, WaitsForANewProcess)
{
    if (getuid() != 0) {
        GTEST_SKIP() << "restart_service refuses other users";
    }
    // pgrep answers the pid kept in a file; the fake service writes a new one.
    const std::string pidFile = dir / "pid";
    hx::test::writeFile(pidFile, "100\n");
    hx::test::writeFile(dir / "pgrep", "#!/bin/sh\ncat " + pidFile + "\n", 0700);
    // The pid changes from 100 to 200 before the script ends, so the first look after the restart
    // already succeeds.
    hx::test::writeFile(dir / "service", "#!/bin/sh\necho \"$1 $2\" > " + (dir / "called") + "\necho 200 > " + pidFile + "\n", 0700);
    hx::test::writeFile(dir / "idle", "#!/bin/sh\nexit 0\n", 0700);
    toolPrograms().pgrep = dir / "pgrep";
    toolPrograms().service = dir / "service";
    EXPECT_TRUE(restart_service("halvex", "hx_service", 2));
    EXPECT_EQ(hx::test::readFile(dir / "called"), "halvex restart\n");

    // The pid file still holds 200, so each look matches the one before the restart: two passes of
    // one second, then false. The lower bound leaves a little slack.
    toolPrograms().service = dir / "idle";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(restart_service("halvex", "hx_service", 2));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_FALSE(restart_service("", "hx_service", 2));
}

// The service of this installation is whoever holds its data folder's instance lock: another
// process of that name coming and going is no restart of it.
TEST_F(RestartTest, OnlyTheInstallationsOwnServiceCountsAsRestarted)
{
    if (getuid() != 0) {
        GTEST_SKIP() << "restartInstalledService refuses other users";
    }
    const std::string data = dir / "data/";
    hx::test::makeFolders(data + "run");
    const std::string lock = Tivor::InstanceLock::lockPath(data);
    hx::test::writeFile(lock, "");
    // One process that takes the lock and keeps it, as the service does.
    const auto holding = [&] {
        return std::make_unique<hx::test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", "-c",
            "import fcntl, sys, time\nf = open(sys.argv[1])\nfcntl.flock(f, fcntl.LOCK_EX)\ntime.sleep(60)", lock});
    };
    auto service = holding();
    // Python needs time to start. Without this wait the holder read before the restart could be 0,
    // and the old process would then count as a new one.
    ASSERT_TRUE(hx::test::eventually([&] { return serviceLockHolder(data) == service->pid(); }));

    // A process named hx_service under a new pid at every look, which the unit's restart did not touch.
    const std::string counter = dir / "counter";
    hx::test::writeFile(counter, "100\n");
    // restart_service would take these changing pids for a restart; restartInstalledService must
    // not.
    hx::test::writeFile(dir / "pgrep", "#!/bin/sh\nn=$(cat " + counter + ")\necho $((n + 1)) > " + counter + "\necho $n\n", 0700);
    toolPrograms().pgrep = dir / "pgrep";
    hx::test::writeFile(dir / "idle", "#!/bin/sh\nexit 0\n", 0700);
    hx::test::writeFile(dir / "fails", "#!/bin/sh\nexit 1\n", 0700);
    const std::string called = dir / "called";
    hx::test::writeFile(dir / "restarts", "#!/bin/sh\necho \"$1 $2\" > " + called + "\n", 0700);

    toolPrograms().service = dir / "idle";
    // The command succeeds but the same process keeps the lock, so the wait of one second runs
    // out.
    EXPECT_FALSE(restartInstalledService("halvex", data, 1));
    toolPrograms().service = dir / "fails";
    // A failing command ends it at once, without waiting for a new holder.
    EXPECT_FALSE(restartInstalledService("halvex", data, 1));
    EXPECT_FALSE(restartInstalledService("", data, 1));

    // The unit's restart ends the old service; the new one takes the lock.
    toolPrograms().service = dir / "restarts";
    bool restarted = false;
    std::thread restart([&] { restarted = restartInstalledService("halvex", data, 20); });
    // The script writes this file after restartInstalledService has read the old holder, so the
    // old process can be ended now without being missed.
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::fileExists(called); }));
    service->sendSignal(SIGTERM);
    service->wait();
    service = holding();
    restart.join();
    EXPECT_TRUE(restarted);
    EXPECT_EQ(hx::test::readFile(called), "halvex restart\n");
    EXPECT_EQ(serviceLockHolder(data), service->pid());

    // Nobody on the folder: nothing came back.
    service.reset();
    // A free lock gives 0, which never counts as a new holder.
    EXPECT_EQ(serviceLockHolder(data), 0);
    toolPrograms().service = dir / "idle";
    EXPECT_FALSE(restartInstalledService("halvex", data, 1));
}

TEST(ServiceLockHolder, ReadsTheFlockLineOfTheLockFile)
{
    const hx::test::TempDir dir;
    const std::string data = dir / "data/";
    hx::test::makeFolders(data + "run");
    hx::test::writeFile(Tivor::InstanceLock::lockPath(data), "");
    struct stat lock {};
    ASSERT_EQ(::stat(Tivor::InstanceLock::lockPath(data).c_str(), &lock), 0);
    char own[64];
    // Has to match the format serviceLockHolder builds: hexadecimal device numbers and a decimal
    // inode.
    std::snprintf(own, sizeof own, "%02x:%02x:%llu", major(lock.st_dev), minor(lock.st_dev),
                  static_cast<unsigned long long>(lock.st_ino));
    const std::string id = own;
    // In order: a plain holder; a POSIX lock on the same file, which is passed over; an inode with
    // one more digit, which a prefix match would accept; another file's lock followed by a waiter;
    // broken lines; an empty table.
    const struct {
        std::string table;
        int64_t holder;
    } cases[] = {
        {"1: FLOCK  ADVISORY  WRITE 800 " + id + " 0 EOF\n", 800},
        {"1: POSIX  ADVISORY  WRITE 7 " + id + " 0 EOF\n2: FLOCK  ADVISORY  WRITE 9 " + id + " 0 EOF\n", 9},
        {"1: FLOCK  ADVISORY  WRITE 800 " + id + "0 0 EOF\n", 0},
        {"1: FLOCK  ADVISORY  WRITE 800 00:00:1 0 EOF\n1: -> FLOCK  ADVISORY  WRITE 801 " + id + " 0 EOF\n", 0},
        {"garbage\n\n1: FLOCK\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        hx::test::writeFile(dir / "locks", c.table);
        EXPECT_EQ(serviceLockHolder(data, dir / "locks"), c.holder) << c.table;
    }
    // There is no lock file in that folder, so stat fails and the table is not read.
    EXPECT_EQ(serviceLockHolder(dir / "nowhere/", dir / "locks"), 0);
}

} // namespace
} // namespace hx::cmd
