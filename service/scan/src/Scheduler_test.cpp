/*
 * Runs the task scheduler with a scan manager, a fake tech factory and a temporary folder, under a
 * wall clock that the tests set by hand. Typically a test adds a task, moves the clock, makes the
 * scheduler thread take another pass, and then checks the log, the recorded "Started" events and
 * the task's last run. Scheduling and scanning happen on threads of their own, so results are
 * polled with a time limit, and each kind of shared state has its own lock or atomic. A restart is
 * played by destroying the scheduler and making another over the same folder.
 */
#include "Tivor/Scan/Scheduler.h"

#include "FakeTechFactory.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Scan/ScanManager.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/TechEngine/TechEngine.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Tivor {

// Wakes the scheduler thread as a client's change would.
class SchedulerPeer {
public:
    static void reschedule(Scheduler& scheduler) { scheduler.post("RESCHEDULE"); }
};

namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using Poco::DateTime;
using namespace std::chrono_literals;

// The "Started" events of scans, by their properties; optionally holds the scan thread there.
class StartedScans {
public:
    StartedScans() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    ~StartedScans()
    {
        // Opens the gate first, so a scan thread still waiting in onNotification can leave before
        // its observer is taken away.
        release();
        Poco::NotificationCenter::defaultCenter().removeObserver(_observer);
    }
    // Hands out a copy made under the lock, so a test can read it while the scan thread appends
    // further events.
    std::vector<std::map<int32_t, std::string>> started() const
    {
        const std::lock_guard lock(_mutex);
        return _started;
    }
    size_t count() const { return started().size(); }
    // Affects only scans that have not yet posted their start, so call it before starting one. The
    // gate is a promise and takes a single value, which allows one hold and release per object.
    void hold()
    {
        const std::lock_guard lock(_mutex);
        _holding = true;
    }
    void release()
    {
        const std::lock_guard lock(_mutex);
        // The flag makes a second call harmless: TearDown and the destructor both release, and
        // setting the promise twice would throw.
        if (_holding) {
            _holding = false;
            _gate.set_value();
        }
    }

private:
    void onNotification(const Poco::AutoPtr<Poco::Notification>& notification)
    {
        // The observer is registered for the base class Notification, so whatever else is posted
        // to the default center arrives here too and has to be filtered out.
        const auto* event = dynamic_cast<const NtfEvent*>(notification.get());
        if (event == nullptr || event->name != "scan") {
            return;
        }
        std::map<int32_t, std::string> properties;
        for (const auto& property : event->message.properties()) {
            properties[property.key()] = property.value();
        }
        // operator[] gives an empty string for a missing key, so a scan event without this
        // property is dropped as well.
        if (properties[ServiceAPI::SCAN_EVENT] != "Started") {
            return;
        }
        bool holding = false;
        {
            const std::lock_guard lock(_mutex);
            _started.push_back(properties);
            holding = _holding;
        }
        // Waits after the mutex is given up; otherwise release() could not take it to open the
        // gate, and count() would block. The event is already recorded, so a test sees the start
        // while the scan is held.
        if (holding) {
            _opened.wait();
        }
    }

    mutable std::mutex _mutex;
    std::vector<std::map<int32_t, std::string>> _started;
    bool _holding = false;
    std::promise<void> _gate;
    // Initialized from _gate, so it must stay declared after it.
    std::shared_future<void> _opened{_gate.get_future().share()};
    Poco::NObserver<StartedScans, Poco::Notification> _observer{*this, &StartedScans::onNotification};
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(dir.path());
        hx::test::makeFolders(tree);
        hx::test::writeFile(tree + "/f", "data");
        ScanManager::Collaborators scanCollaborators;
        // Ids start at 1, and lastScanId doubles as the number of ids handed out: 0 means that no
        // scan has asked for one.
        scanCollaborators.nextScanId = [this] { return ++lastScanId; };
        scanCollaborators.configuration = &configuration;
        // Looks at scheduler when called, not when set up, because the scan manager is built first
        // and the pointer is still null then. A missing scheduler or an unknown id gives an empty
        // name.
        scanCollaborators.taskName = [this](int32_t id) {
            TaskConfig task;
            return scheduler != nullptr && scheduler->getTaskConfig(id, task) ? task.getName() : std::string();
        };
        scans = std::make_unique<ScanManager>(scanCollaborators);
        scans->setTechEngine(&engine);
        ASSERT_TRUE(scans->initialize());
    }

    void TearDown() override
    {
        // The order matters: a held scan thread must be let go before the objects it works with
        // are destroyed, and the scheduler goes before the scan manager whose raw pointer it was
        // given.
        started.release();
        scheduler.reset();
        scans.reset();
    }

    // Each call uses the same folder, storage, clock and id counter, so a second scheduler finds
    // the first one's tasks and new ids go on counting. Reset the old one beforehand: plain
    // assignment would build the new scheduler while the old is still alive.
    std::unique_ptr<Scheduler> makeScheduler(std::chrono::milliseconds delay = 0ms)
    {
        Scheduler::Collaborators collaborators;
        collaborators.dataFolder = dir.path();
        collaborators.storage = &storage;
        collaborators.configuration = &configuration;
        collaborators.scanManager = scans.get();
        collaborators.nextTaskId = [this] { return ++lastTaskId; };
        collaborators.localNow = [this] {
            // The scheduler may ask for the time on its own thread while a test is in setClock.
            const std::lock_guard lock(clockMutex);
            return wallClock;
        };
        collaborators.startupDelay = delay;
        return std::make_unique<Scheduler>(collaborators);
    }

    // Stores the time and wakes nobody, so a test must follow it with a step that makes the
    // scheduler read the clock.
    void setClock(const DateTime& time)
    {
        const std::lock_guard lock(clockMutex);
        wallClock = time;
    }

    // The time of day is given in microseconds since midnight: 10:00 is 36000 seconds, or
    // 36000000000, too large for 32 bits, hence the LL factors. Neither a window nor a last run is
    // set, so TaskConfig falls back to the frequency's default window. The id 0 is a placeholder;
    // addTask answers with the real one.
    TaskConfig dailyAt(int hour, int minute, ServiceAPI::SchedulerTaskFrequency frequency = ServiceAPI::FREQUENCY_DAILY,
                       int day = 0)
    {
        ServiceAPI::SchedulerTaskConfig config;
        config.set_taskname("Morning scan");
        config.set_enabled(true);
        config.set_frequency(frequency);
        config.set_day(day);
        config.set_timespan((hour * 3600LL + minute * 60LL) * 1000000LL);
        ServiceAPI::SchedulerTaskOptions options;
        options.set_tasktype(ServiceAPI::SCHEDULER_SCAN);
        options.mutable_scanoptions()->add_scanpaths(tree);
        return TaskConfig(0, config, options);
    }

    // Posts a reschedule and waits until the scheduler thread went through it.
    void rescheduleAndWait()
    {
        // Counted before the post, since a quick pass could otherwise finish unseen. A failed
        // ASSERT in here leaves only this helper, and the calling test runs on.
        const size_t before = passes();
        SchedulerPeer::reschedule(*scheduler);
        ASSERT_TRUE(hx::test::eventually([&] { return passes() > before; }, 30s));
    }

    // A pass ends in one of two log texts: the time to the next task, or "Sleep..." when there are
    // no tasks or all are disabled. Changing either text in the scheduler makes rescheduleAndWait
    // time out.
    size_t passes() const { return log.count("Time to next task - ") + log.count("Sleep..."); }

    bool noScanRunning()
    {
        // A scan leaves the list on its own thread some time after its start event, so the list is
        // polled rather than read once.
        return hx::test::eventually([&] { return scans->getScanList().empty(); }, 30s);
    }

    hx::test::TempDir dir;
    const std::string tree = dir / "tree";
    // The task store has a key of its own; this one only switches SQLite's mode.
    Storage storage{"unused"};
    hx::test::LogCapture log{"scheduler"};
    Testing::FakeTechFactory factory;
    ConfigurationManager configuration{SecretStore::instance()};
    TechEngine engine{nullptr, configuration, factory};
    StartedScans started;
    std::unique_ptr<ScanManager> scans;
    std::unique_ptr<Scheduler> scheduler;
    // The callbacks of scans and scheduler use the counters and the clock below, which are
    // destroyed first as later members. TearDown therefore resets both objects while these still
    // exist.
    std::atomic<int32_t> lastScanId{0};
    std::atomic<int32_t> lastTaskId{0};
    std::mutex clockMutex;
    // Noon lies after the 10:00 used for the daily tasks and before the 14:00 of the one-time
    // task.
    DateTime wallClock{2026, 12, 16, 12, 0};
};

// Adding a task stamps it with the current time as its last run, so today's 10:00, already two
// hours past, is not caught up even though it lies inside the daily window.
TEST_F(SchedulerTest, DailyTaskRunsNextMorningNotWhenAddedAfterItsTime)
{
    scheduler = makeScheduler();
    ASSERT_TRUE(scheduler->initialize());
    EXPECT_EQ(scheduler->addTask(dailyAt(10, 0)), 1);
    rescheduleAndWait();
    EXPECT_EQ(lastScanId.load(), 0);
    // 22 hours to tomorrow 10:00.
    EXPECT_TRUE(log.contains("Time to next task - 79200000 milliseconds"));

    setClock(DateTime(2026, 12, 17, 10, 0));
    rescheduleAndWait();
    // The scan thread posts its start on its own.
    ASSERT_TRUE(hx::test::eventually([&] { return started.count() == 1; }, 30s));
    const auto event = started.started().front();
    EXPECT_EQ(event.at(ServiceAPI::SCAN_ORIGIN), "1");
    EXPECT_EQ(event.at(ServiceAPI::TASK_ID), "1");
    EXPECT_EQ(event.at(ServiceAPI::TASK_NAME), "Morning scan");
    TaskConfig task;
    ASSERT_TRUE(scheduler->getTaskConfig(1, task));
    // The run is stamped with the test clock, not with the machine's time.
    EXPECT_EQ(task.getLastRun(), DateTime(2026, 12, 17, 10, 0));
    // The occurrence just run is behind the timer, even on a clock that still reads it.
    EXPECT_TRUE(log.contains("Time to next task - 86400000 milliseconds"));
    // The first scan must be gone from the list before the next pass, or the check for an empty
    // list below would find it.
    ASSERT_TRUE(noScanRunning());

    // Once run, the occurrence is done: a started scan would be listed before the pass ends.
    rescheduleAndWait();
    EXPECT_TRUE(scans->getScanList().empty());
    EXPECT_EQ(lastScanId.load(), 1);
}

TEST_F(SchedulerTest, MissedRunIsCaughtUpAfterTheStartupDelay)
{
    // The task last ran yesterday at 10:00; the service was off at today's 10:00.
    setClock(DateTime(2026, 12, 15, 10, 0));
    scheduler = makeScheduler();
    ASSERT_TRUE(scheduler->initialize());
    ASSERT_EQ(scheduler->addTask(dailyAt(10, 0)), 1);
    scheduler.reset();

    setClock(DateTime(2026, 12, 16, 15, 0));
    scheduler = makeScheduler(300ms);
    ASSERT_TRUE(scheduler->initialize());
    // This line shows that the scheduler has entered its delay, so the zero checked next means
    // waiting and not a thread that has yet to start.
    ASSERT_TRUE(log.waitFor("Scheduler not yet initialized, wait ", 30s));
    EXPECT_EQ(lastScanId.load(), 0);
    ASSERT_TRUE(hx::test::eventually([&] { return started.count() == 1; }, 30s));
    EXPECT_TRUE(log.contains("Scheduler initialized"));
    TaskConfig task;
    ASSERT_TRUE(scheduler->getTaskConfig(1, task));
    // The last run is the time of the catch-up, 15:00, not the 10:00 occurrence it made up for.
    EXPECT_EQ(task.getLastRun(), DateTime(2026, 12, 16, 15, 0));
}

TEST_F(SchedulerTest, ProtectionOffStartsNothingAndKeepsTheLastRun)
{
    ASSERT_TRUE(configuration.setBool(IConfigurationManager::PROFILE_DEFAULT, "protection.av.enable", false, true, false));
    scheduler = makeScheduler();
    ASSERT_TRUE(scheduler->initialize());
    ASSERT_EQ(scheduler->addTask(dailyAt(10, 0)), 1);
    setClock(DateTime(2026, 12, 17, 10, 0));
    rescheduleAndWait();
    EXPECT_TRUE(log.contains("Skip scan for 1 protection_av_enable 0"));
    EXPECT_EQ(lastScanId.load(), 0);
    TaskConfig task;
    ASSERT_TRUE(scheduler->getTaskConfig(1, task));
    // Still the time of adding: a skipped occurrence is not recorded as a run.
    EXPECT_EQ(task.getLastRun(), DateTime(2026, 12, 16, 12, 0));
}

TEST_F(SchedulerTest, TaskWhoseScanStillRunsIsSkippedThenRunInItsWindow)
{
    scheduler = makeScheduler();
    ASSERT_TRUE(scheduler->initialize());
    ASSERT_EQ(scheduler->addTask(dailyAt(10, 0)), 1);
    // Keeps the forced scan inside its start event, so it is certain to be running when the next
    // occurrence falls due.
    started.hold();
    ASSERT_TRUE(scheduler->forceRunTask(1));
    ASSERT_TRUE(hx::test::eventually([&] { return started.count() == 1; }, 30s));

    // The next day's run comes while the forced scan still runs.
    setClock(DateTime(2026, 12, 17, 10, 0));
    rescheduleAndWait();
    EXPECT_TRUE(log.contains("ERROR Scan for task 1still running, current scan skipped!!!"));
    started.release();
    ASSERT_TRUE(noScanRunning());
    // Still 1, as the skipped occurrence never took a scan id.
    EXPECT_EQ(lastScanId.load(), 1);

    // The skipped 10:00 occurrence is now 1200 seconds old, well within the daily window of 86400,
    // so this pass starts it late.
    setClock(DateTime(2026, 12, 17, 10, 20));
    rescheduleAndWait();
    EXPECT_TRUE(hx::test::eventually([&] { return started.count() == 2; }, 30s));
}

TEST_F(SchedulerTest, ForcedRunsAndTheLifeOfTasks)
{
    scheduler = makeScheduler();
    ASSERT_TRUE(scheduler->initialize());
    TaskConfig noPaths = dailyAt(10, 0);
    {
        // Keeps the schedule but pairs it with options that hold no scan paths, so the paths are
        // the only thing wrong with the task.
        ServiceAPI::SchedulerTaskConfig config = noPaths.toSchedulerTaskConfig();
        ServiceAPI::SchedulerTaskOptions options;
        options.set_tasktype(ServiceAPI::SCHEDULER_SCAN);
        noPaths = TaskConfig(0, config, options);
    }
    EXPECT_EQ(scheduler->addTask(noPaths), -1);
    EXPECT_TRUE(log.contains("ERROR Empty scan paths : can't addTask"));

    // A disabled task still runs when forced, and records the run.
    ServiceAPI::SchedulerTaskConfig config = dailyAt(10, 0).toSchedulerTaskConfig();
    config.set_enabled(false);
    const int32_t id = scheduler->addTask(TaskConfig(0, config, dailyAt(10, 0).getOptions()));
    // The first id is still free, which shows that the refused task above used none.
    ASSERT_EQ(id, 1);
    rescheduleAndWait();
    EXPECT_TRUE(log.contains("All tasks disabled. Sleep..."));
    setClock(DateTime(2026, 12, 16, 13, 0));
    EXPECT_TRUE(scheduler->forceRunTask(id));
    ASSERT_TRUE(hx::test::eventually([&] { return started.count() == 1; }, 30s));
    TaskConfig task;
    ASSERT_TRUE(scheduler->getTaskConfig(id, task));
    EXPECT_EQ(task.getLastRun(), DateTime(2026, 12, 16, 13, 0));
    EXPECT_FALSE(scheduler->forceRunTask(42));
    EXPECT_TRUE(log.contains("ERROR Trying to force run non existing task"));

    // An update keeps the last run and refuses a scan without paths.
    config.set_taskname("Renamed");
    // A client's zero must not wipe the recorded 13:00. The update also leaves the task disabled,
    // which keeps it out of the passes below.
    config.set_lastruntime(0);
    EXPECT_TRUE(scheduler->updateTaskConfig(id, TaskConfig(id, config, dailyAt(10, 0).getOptions())));
    ASSERT_TRUE(scheduler->getTaskConfig(id, task));
    EXPECT_EQ(task.getName(), "Renamed");
    EXPECT_EQ(task.getLastRun(), DateTime(2026, 12, 16, 13, 0));
    EXPECT_FALSE(scheduler->updateTaskConfig(id, noPaths));
    EXPECT_FALSE(scheduler->updateTaskConfig(77, dailyAt(10, 0)));

    // A one-time task retires after its run.
    const int32_t once = scheduler->addTask(dailyAt(14, 0, ServiceAPI::FREQUENCY_ONCE));
    ASSERT_EQ(once, 2);
    ASSERT_TRUE(noScanRunning());
    setClock(DateTime(2026, 12, 16, 14, 0));
    rescheduleAndWait();
    // The second start can only be the one-time task, as task 1 is disabled.
    ASSERT_TRUE(hx::test::eventually([&] { return started.count() == 2; }, 30s));
    ASSERT_TRUE(scheduler->getTaskConfig(once, task));
    EXPECT_FALSE(task.isEnabled());

    // A monthly task whose day never comes is warned about once.
    const int32_t never = scheduler->addTask(dailyAt(10, 0, ServiceAPI::FREQUENCY_MONTHLY, 40));
    rescheduleAndWait();
    rescheduleAndWait();
    EXPECT_EQ(log.count("WARN Invalid day for monthly task " + std::to_string(never)), 1u);

    EXPECT_EQ(scheduler->listTasks(), (std::vector<int32_t>{1, 2, 3}));
    scheduler->deleteTask(2);
    // The second call reaches an id the scheduler no longer knows. TaskStore::remove would take
    // the missing row for success, so the error has to come from the scheduler.
    scheduler->deleteTask(2);
    EXPECT_TRUE(log.contains("ERROR Trying to delete task with unknown ID 2"));
    EXPECT_EQ(scheduler->listTasks(), (std::vector<int32_t>{1, 3}));

    // All of it survives a restart.
    scheduler.reset();
    scheduler = makeScheduler();
    ASSERT_TRUE(scheduler->initialize());
    EXPECT_EQ(scheduler->listTasks(), (std::vector<int32_t>{1, 3}));
    ASSERT_TRUE(scheduler->getTaskConfig(id, task));
    EXPECT_EQ(task.getName(), "Renamed");
    EXPECT_FALSE(task.isEnabled());
}

TEST_F(SchedulerTest, NoTasksArmsNoTimer)
{
    scheduler = makeScheduler();
    ASSERT_TRUE(scheduler->initialize());
    rescheduleAndWait();
    EXPECT_TRUE(log.contains("There are no tasks in scheduler. Sleep..."));
    // Means something only after a completed pass, which the wait above ensures.
    EXPECT_FALSE(log.contains("Time to next task"));
}

} // namespace
} // namespace Tivor
