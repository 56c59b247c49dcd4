// The updater against the real daemon with the stand-in engine and the real pool, on a data
// folder and configuration of its own; phases are read from the notification centre, the
// engine's side from the stand-in's transcript.
#include "Tivor/QivUpdater/QivUpdater.h"

#include "AutoDiagnosticsPeer.h"
#include "EngineClientFixture.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "hx/test/LocalHttpServer.h"
#include "hx/test/LogCapture.h"
#include "UnstartedUpdateManager.h"

#include <Poco/Delegate.h>
#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace Tivor {

namespace {

using namespace std::chrono_literals;
using Profile = Configuration::IConfigurationManager::CONFIG_PROFILE;
using Progress = QivUpdater::Progress;

// The update notifications posted on the notification centre, as (phase, result).
class PhaseRecorder {
public:
    // Registering in the body means that the mutex and the list already exist when the first
    // notification arrives. The destructor body likewise unregisters before they are destroyed.
    PhaseRecorder() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    ~PhaseRecorder() { Poco::NotificationCenter::defaultCenter().removeObserver(_observer); }
    std::vector<std::pair<int, bool>> phases() const
    {
        // Returns a copy made under the lock, so a test can compare it while notifications may
        // still come in.
        std::lock_guard lock(_mutex);
        return _phases;
    }

private:
    void onNotification(const Poco::AutoPtr<NtfUpdate>& update)
    {
        std::lock_guard lock(_mutex);
        _phases.emplace_back(update->updateType, update->result);
    }
    Poco::NObserver<PhaseRecorder, NtfUpdate> _observer{*this, &PhaseRecorder::onNotification};
    mutable std::mutex _mutex;
    std::vector<std::pair<int, bool>> _phases;
};

// Stands in for a subscriber of both progress events, noting each call as "pass total/downloaded".
// A test sets thrower to make the subscriber fail.
struct ProgressRecorder {
    void onFirst(const void*, Progress& progress) { record("first", progress); }
    void onSecond(const void*, Progress& progress) { record("second", progress); }
    void record(const std::string& pass, const Progress& progress)
    {
        // Noted before thrower runs, so a call that throws is still counted in seen.
        seen.push_back(pass + " " + std::to_string(progress.first) + "/" + std::to_string(progress.second));
        if (thrower)
            thrower();
    }
    std::vector<std::string> seen;
    std::function<void()> thrower;
};

using Testing::linesOf;

// Gives the index of the first line that starts with prefix, or -1 if there is none; rfind with
// position 0 matches only at the beginning.
ptrdiff_t indexOf(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return static_cast<ptrdiff_t>(i);
    return -1;
}

} // namespace

class UpdaterTest : public Testing::EngineClientTest {
protected:
    void SetUp() override
    {
        // The base class goes first: the manager below is built on its configuration.
        EngineClientTest::SetUp();
        manager = Tivor::Testing::unstartedUpdateManager(*configuration);
        makePool();
    }

    void TearDown() override
    {
        // Some tests may end before they have made an updater. The delegates are removed while the
        // updater, whose events hold them, still exists.
        if (updater) {
            updater->firstPass -= Poco::delegate(&progress, &ProgressRecorder::onFirst);
            updater->secondPass -= Poco::delegate(&progress, &ProgressRecorder::onSecond);
        }
        // The updater was built on the pool and the manager, so it goes before them.
        updater.reset();
        pool.reset();
        manager.reset();
        diagnostics->stop();
        // The environment belongs to the process and would otherwise reach the daemon of the next
        // test.
        for (const char* name : {"HX_STANDIN_SIGDATE", "HX_STANDIN_UPDATE_RESULT"})
            ::unsetenv(name);
        // The captured log is printed only for a failed test.
        if (HasFailure())
            for (const auto& line : log.lines())
                std::cerr << line << "\n";
        EngineClientTest::TearDown();
    }

    // The daemon (with the stand-in variables set now) and an initialized pool.
    void startEngineAndPool()
    {
        startEngine();
        ASSERT_TRUE(pool->initialize());
        // Drops what starting and initializing wrote, so the transcript holds just the calls the
        // test itself causes.
        std::remove(transcript.c_str());
    }

    // Constructing the updater creates the download folder. Since update() demands that uid 0 owns
    // it, tests that expect a download to run need that uid.
    QivUpdater& makeUpdater()
    {
        updater = std::make_unique<QivUpdater>(*manager, *pool, *configuration, *diagnostics, data + "qivapi/update/");
        updater->firstPass += Poco::delegate(&progress, &ProgressRecorder::onFirst);
        updater->secondPass += Poco::delegate(&progress, &ProgressRecorder::onSecond);
        return *updater;
    }

    // Reads the same key that the updater writes, so a test sees what a later construction would
    // load.
    uint64_t storedDate() const
    {
        return configuration->getUInt64(Profile::PROFILE_DEFAULT, "update.lastupdate.datetime", false);
    }

    hx::test::LogCapture log{"qivupdate"};
    std::unique_ptr<UpdateManager::UpdateManager> manager;
    std::unique_ptr<QivUpdater> updater;
    // Lives as long as the fixture, so phases posted from SetUp on are recorded as well.
    PhaseRecorder phases;
    ProgressRecorder progress;
};

TEST_F(UpdaterTest, ADownloadUpdatesFilesAndStoresTheSignatureDate)
{
    startEngineAndPool();
    QivUpdater& u = makeUpdater();
    // owner_all is mode 0700, the mode the constructor passes to mkdir.
    EXPECT_EQ(std::filesystem::status(data + "qivapi/update").permissions(), std::filesystem::perms::owner_all);
    bool updated = false;
    EXPECT_TRUE(u.update(updated, false));
    EXPECT_TRUE(updated);
    // Each phase once: the stored signature date does not announce an end of its own.
    EXPECT_EQ(phases.phases(), (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, true}, {3, true}}));
    EXPECT_EQ(progress.seen, (std::vector<std::string>{"first 100/50", "first 100/100"}));
    // The count is the engine's and includes file 1, which was left as it was and therefore
    // appears only at trace level.
    EXPECT_TRUE(log.contains("INFO Updated 2 files"));
    EXPECT_TRUE(log.contains("TRACE FileId 1 TypeUpdate 1 Result 0"));
    EXPECT_TRUE(log.contains("INFO FileId 2 TypeUpdate 0 Result 0"));
    EXPECT_TRUE(log.contains("INFO Signatures last updated: 31/12/2019 23:59:59"));
    // 13797129599 seconds from 15/10/1582 to 31/12/2019 23:59:59, in units of 100 ns.
    EXPECT_EQ(storedDate(), 137971295990000000u);

    const auto lines = linesOf(transcript);
    // The proxy settings must reach the engine before the download request that uses them, so the
    // positions of the two calls are compared.
    const auto proxy = indexOf(lines, "Qivapi_SetConfigSystem(3,");
    const auto download = indexOf(lines, "Qivapi_SetConfigClid(1,\"" + data + "qivapi/update/\")");
    ASSERT_GE(proxy, 0);
    ASSERT_GE(download, 0);
    // Both indexes were checked to be found; otherwise a missing proxy call, at -1, would pass
    // this comparison.
    EXPECT_LT(proxy, download);
}

struct Outcome {
    const char* name;
    const char* result;
    bool returns;
    bool updated;
    const char* line;
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// structure.
void PrintTo(const Outcome& c, std::ostream* out)
{
    *out << c.name;
}

class DownloadOutcome : public UpdaterTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(DownloadOutcome, FollowsTheEngineResult)
{
    const Outcome& c = GetParam();
    ::setenv("HX_STANDIN_UPDATE_RESULT", c.result, 1);
    // A connected auto-diagnostics, so that the switch to offline mode shows.
    hx::test::LocalHttpServer server;
    AutoDiagnosticsPeer::setReadyDelay(*diagnostics, 100);
    AutoDiagnosticsPeer::setConnectivityUrl(*diagnostics, server.url());
    // Guards the statuses, which may be delivered on another thread than the one that polls them
    // below.
    std::mutex mutex;
    std::vector<AutoDiagnostics::CONNECTION_STATUS> statuses;
    struct Listener {
        std::mutex& mutex;
        std::vector<AutoDiagnostics::CONNECTION_STATUS>& statuses;
        void on(const void*, AutoDiagnostics::CONNECTION_STATUS& status)
        {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
        }
    } listener{mutex, statuses};
    // Subscribed before start(), so that no status change is missed.
    diagnostics->connectionStatusChanged += Poco::delegate(&listener, &Listener::on);
    diagnostics->start();
    // Waits at most 20 seconds for the connection; the assertion below then ends the test if it
    // never came.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!diagnostics->isConnected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(diagnostics->isConnected());

    startEngineAndPool();
    // Starts as true to show the difference: "nothing to do" sets it to false, while an error
    // leaves it alone.
    bool updated = true;
    EXPECT_EQ(makeUpdater().update(updated, false), c.returns);
    EXPECT_EQ(updated, c.updated);
    EXPECT_TRUE(log.contains(c.line)) << c.line;
    // Only the last phase is compared: success and failure both end in phase 3, with the result as
    // its flag.
    EXPECT_EQ(phases.phases().back(), (std::pair<int, bool>{3, c.returns}));
    auto offline = [&] {
        std::lock_guard lock(mutex);
        return std::find(statuses.begin(), statuses.end(), AutoDiagnostics::OFFLINE) != statuses.end();
    };
    // The switch to offline need not have happened when update() returns, so it is polled for, up
    // to 30 seconds after the first wait began.
    if (!c.returns) {
        while (!offline() && std::chrono::steady_clock::now() < deadline + 10s)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(offline());
    } else {
        EXPECT_FALSE(offline());
    }
    // Stopped before the listener is removed, since the listener and the list it fills are locals
    // of this test.
    diagnostics->stop();
    diagnostics->connectionStatusChanged -= Poco::delegate(&listener, &Listener::on);
}

// D0000002 is not zero but still a success, and C0000001 takes the error branch. The expected text
// shows the code in capitals after "0x".
INSTANTIATE_TEST_SUITE_P(
    Results, DownloadOutcome,
    ::testing::Values(Outcome{"NothingToDo", "D0000002", true, false, "INFO Signatures are up to date, nothing to do"},
                      Outcome{"Failure", "C0000001", false, true,
                              "ERROR Failed to download signatures with error code: 0xC0000001"}),
    [](const ::testing::TestParamInfo<Outcome>& param) { return std::string(param.param.name); });

// The pool is never initialized here, so borrowing fails. That happens before the settings are
// sent, which is why phase 5 is the only one posted, without phase 0 or 3.
TEST_F(UpdaterTest, WithoutAnInitializedPoolThereIsNoEngine)
{
    bool updated = false;
    EXPECT_FALSE(makeUpdater().update(updated, false));
    EXPECT_TRUE(log.contains("ERROR Failed to get qivapi instance"));
    EXPECT_EQ(phases.phases(), (std::vector<std::pair<int, bool>>{{5, true}}));
}

TEST_F(UpdaterTest, AnAbortingSubscriberEndsTheDownload)
{
    startEngineAndPool();
    QivUpdater& u = makeUpdater();
    progress.thrower = [] { throw QivUpdateAbortException(); };
    bool updated = false;
    EXPECT_FALSE(u.update(updated, false));
    EXPECT_TRUE(log.contains("INFO Update download process was aborted by event"));
    EXPECT_EQ(progress.seen.size(), 1u);
}

// The exception is caught in the callback and becomes the return value 1, so the engine ends the
// download in its normal way.
TEST_F(UpdaterTest, ASubscriberThatFailsAbortsWithoutUnwindingThroughTheEngine)
{
    startEngineAndPool();
    QivUpdater& u = makeUpdater();
    progress.thrower = [] { throw std::runtime_error("x"); };
    bool updated = false;
    EXPECT_FALSE(u.update(updated, false));
    EXPECT_TRUE(log.contains("ERROR Update progress subscriber failed: x"));
    // The daemon and the process live on: the next download works.
    progress.thrower = nullptr;
    // Each update() makes new params, so the abort of the first run does not carry over to this
    // one.
    EXPECT_TRUE(u.update(updated, false));
}

// Calls the callback directly, without an engine. The three refusals have different causes: the
// subscriber's exception, the aborted flag it left behind, and null arguments.
TEST_F(UpdaterTest, AnAbortedDownloadRefusesEveryLaterCallback)
{
    QivUpdater& u = makeUpdater();
    UpdateParams params;
    params.updater = &u;
    progress.thrower = [] { throw QivUpdateAbortException(); };
    EXPECT_EQ(QivUpdater::downloadProgressCallback(100, 10, &params), 1u);
    progress.thrower = nullptr;
    EXPECT_EQ(QivUpdater::downloadProgressCallback(100, 20, &params), 1u);
    EXPECT_EQ(QivUpdater::downloadProgressCallback(100, 20, nullptr), 1u);
    EXPECT_EQ(progress.seen.size(), 1u);
    // Also counts the "aborted by event" line, which begins with the same words: one from the
    // exception and two from the early exit.
    EXPECT_EQ(log.count("INFO Update download process was aborted"), 3u);
}

// 5 is below 100 and starts the second pass. 60 is above 5 yet stays in it, as the flag is not
// taken back.
TEST_F(UpdaterTest, ProgressGoingBackwardsStartsTheSecondPass)
{
    QivUpdater& u = makeUpdater();
    UpdateParams params;
    params.updater = &u;
    for (uint32_t done : {10u, 50u, 100u, 5u, 60u})
        EXPECT_EQ(QivUpdater::downloadProgressCallback(100, done, &params), 0u);
    EXPECT_EQ(progress.seen, (std::vector<std::string>{"first 100/10", "first 100/50", "first 100/100",
                                                       "second 100/5", "second 100/60"}));
}

TEST_F(UpdaterTest, AnEngineDateBefore1582LeavesTheStoredDate)
{
    ::setenv("HX_STANDIN_SIGDATE", "01/01/1500 00:00:00", 1);
    // A recognizable value stored beforehand, which shows at the end that nothing was written over
    // it.
    configuration->setUInt64(Profile::PROFILE_DEFAULT, "update.lastupdate.datetime", 42, false, false);
    startEngineAndPool();
    // The year 1500 parses and is a valid date, so it is the 1582 limit that refuses it. The
    // method returns before touching the configuration.
    EXPECT_FALSE(makeUpdater().updateLastUpdatedDatetime());
    EXPECT_TRUE(log.contains("ERROR Inccorrect datetime : year must be >= 1582, but input year : 1500"));
    EXPECT_EQ(storedDate(), 42u);
}

// Covers the accepted form, the first day that is allowed and the ways a text can fail.
TEST(QivapiDate, ParsesOnlyTheEngineForm)
{
    hx::test::LogCapture log("qivupdate");
    Poco::DateTime date;
    ASSERT_TRUE(qivapiDateToPocoDateTime("31/12/2019 23:59:59", date));
    EXPECT_EQ(date.utcTime(), 137971295990000000);
    EXPECT_TRUE(log.contains("DEBUG Parsed 31/12/2019 23:59:59 as 31/12/2019 23:59:59"));
    ASSERT_TRUE(qivapiDateToPocoDateTime("15/10/1582 00:00:00", date));
    // This day is the zero point of the count and the earliest date accepted.
    EXPECT_EQ(date.utcTime(), 0);

    // In turn: wrong separators, no time, a character left over, a day that does not exist, and an
    // empty text.
    for (const char* bad : {"31-12-2019", "31/12/2019", "31/12/2019 23:59:59x", "32/01/2020 00:00:00", ""}) {
        log.clear();
        EXPECT_FALSE(qivapiDateToPocoDateTime(bad, date)) << bad;
        EXPECT_TRUE(log.contains("ERROR Failed to parse qivapi date.")) << bad;
    }
    log.clear();
    // One second before the zero point: well formed, but refused by the limit. The message still
    // names 1582, as it shows only the year.
    EXPECT_FALSE(qivapiDateToPocoDateTime("14/10/1582 23:59:59", date));
    EXPECT_TRUE(log.contains("but input year : 1582"));
}

// No instance is passed, so upgrade() borrows one from the pool. File 12 fails and its id is
// missing from the list, yet the call as a whole succeeds.
TEST_F(UpdaterTest, ASwitchReturnsTheIdsTheEngineTook)
{
    startEngineAndPool();
    QivUpdater& u = makeUpdater();
    std::vector<int> ids;
    EXPECT_TRUE(u.upgrade(data + "prepared/", ids));
    EXPECT_EQ(ids, (std::vector<int>{10, 11}));
    // A switch posts Running alone and announces no end of its own.
    EXPECT_EQ(phases.phases(), (std::vector<std::pair<int, bool>>{{2, true}}));
    EXPECT_TRUE(log.contains("INFO QIVSIG is Up-To-Date"));
    EXPECT_TRUE(log.contains("INFO Updated 3 files"));
    EXPECT_TRUE(log.contains("INFO FileId 12 TypeUpdate 0 Result c0000001"));
    EXPECT_GE(indexOf(linesOf(transcript), "Qivapi_SetConfigClid(3,\"" + data + "prepared/\")"), 0);
}

// The link is there before the updater is built, so mkdir finds the path taken and the constructor
// accepts it. The refusal comes from the check in update().
TEST_F(UpdaterTest, ADownloadFolderThatIsALinkIsRefused)
{
    startEngineAndPool();
    const std::string elsewhere = dir + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, data + "qivapi/update");
    bool updated = false;
    EXPECT_FALSE(makeUpdater().update(updated, false));
    EXPECT_TRUE(log.contains("ERROR Update download folder is not safe: " + data + "qivapi/update/"));
    EXPECT_EQ(phases.phases(), (std::vector<std::pair<int, bool>>{{3, false}}));
    // A negative index means that no such request reached the engine.
    EXPECT_LT(indexOf(linesOf(transcript), "Qivapi_SetConfigClid"), 0);
}

} // namespace Tivor
