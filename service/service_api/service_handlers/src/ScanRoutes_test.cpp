// The "Scan" and "Scheduler" routes over a real scan manager and scheduler.
#include "HandlersFixture.h"

#include <Tivor/Configuration/ConfigurationKeys.h>
#include <Tivor/Notify/Notifications.h>
#include <Tivor/Scan/ScanManager.h>
#include <Tivor/Scan/Scheduler.h>
#include <Tivor/Storage/Storage.h>

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <future>

namespace Tivor::ServiceAPI::Testing {
namespace {

// Puts a real ScanManager behind the routes. It is only constructed here; a test calls
// initialize() itself, which lets it also check the answers given before that.
class ScanRoutesTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        ScanManager::Collaborators collaborators;
        // Counts up before returning, so the first id is 1 and never the 0 that a start request
        // answers when no scan began.
        collaborators.nextScanId = [this] { return ++lastScanId; };
        scans = std::make_unique<ScanManager>(collaborators);
        scanManager = scans.get();
    }

    void TearDown() override
    {
        // The base is torn down first, while the manager its handlers point to still exists.
        HandlersTest::TearDown();
        // The manager goes here and not with the members, because its id callback uses lastScanId,
        // which is declared later and would be destroyed first.
        scans.reset();
    }

    std::unique_ptr<ScanManager> scans;
    std::atomic<int32_t> lastScanId{0};
};

// Holds the scan thread in its "Started" event, on the posting thread, until released, so the
// job stays while the test reads it.
class HoldScanStart {
public:
    // Subscribes at once, so the object must be created before the scan that it is to hold is
    // started.
    HoldScanStart() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    // Opens the gate before unsubscribing, so a scan thread held in the observer can go on even if
    // a failed ASSERT leaves the test early.
    ~HoldScanStart()
    {
        release();
        Poco::NotificationCenter::defaultCenter().removeObserver(_observer);
    }
    void release()
    {
        // set_value() throws when called a second time. The flag lets a test release the scan
        // itself and the destructor call this again.
        if (!_released) {
            _released = true;
            _gate.set_value();
        }
    }

private:
    // Called for each notification posted to the default center, since the observer is registered
    // for the base class. Only an NtfEvent named "scan" waits; others pass straight through. Once
    // the gate is open, wait() returns at once, so the later events of the scan are not held.
    void onNotification(const Poco::AutoPtr<Poco::Notification>& notification)
    {
        const auto* event = dynamic_cast<const Tivor::NtfEvent*>(notification.get());
        if (event != nullptr && event->name == "scan") {
            _opened.wait();
        }
    }

    std::promise<void> _gate;
    // Shared, so that more than one notification can wait on the same gate. It must stay declared
    // after _gate, from which it is initialized.
    std::shared_future<void> _opened{_gate.get_future().share()};
    bool _released = false;
    Poco::NObserver<HoldScanStart, Poco::Notification> _observer{*this, &HoldScanStart::onNotification};
};

// Touching the configuration marks it as present although it is empty. The message therefore has
// neither paths nor a scan id.
MsgArgsScanConfig emptyScanConfig()
{
    MsgArgsScanConfig args;
    args.mutable_configuration();
    return args;
}

MsgArgsScanId scanIdArgs(int32_t id)
{
    MsgArgsScanId args;
    args.set_scanid(id);
    return args;
}

// A client names the folders a scan leaves out: a name must not start a log line of its own or
// carry a terminal control.
TEST_F(ScanRoutesTest, ExcludedPathsAreLoggedEscaped)
{
    // Capturing starts before the request, since the line to be checked is written while the
    // request is handled.
    hx::test::LogCapture scanLog("scan");
    MsgArgsScanConfig start;
    start.mutable_configuration()->add_scanpaths("/x");
    // Holds a real newline, a backslash followed by an n, and an escape byte. The final "/"
    // matters: only a path that gets trimmed is logged.
    start.mutable_configuration()->add_excludedpaths("/y\nERROR [scan] forged \\n \x1b[2J/");
    ask("Scan", "start", encode(start));
    // The newline appears as \n, the backslash from the input is doubled so that the two stay
    // distinct, and the escape byte is written as \x1b. The final "/" is still there because the
    // path is logged before it is cut.
    EXPECT_TRUE(scanLog.contains("TRACE Trimming the last '/' in the path: /y\\nERROR [scan] forged \\\\n \\x1b[2J/"));
    for (const std::string& line : scanLog.lines()) {
        EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
    }
}

TEST_F(ScanRoutesTest, RoutesAnswerTheScanManagersResults)
{
    // Before the manager runs: no scan starts, commands are refused.
    EXPECT_EQ(hx::test::toHex(ask("Scan", "start", encode(emptyScanConfig())).result()), "0800");
    // Here the manager exists but is not initialized, so its pause returns false and the handler
    // sets the error.
    EXPECT_EQ(ask("Scan", "pause", encode(scanIdArgs(1))).error(), "Scan does not exist");
    ASSERT_TRUE(scans->initialize());

    // Keeps scan 1 in the manager's list while its configuration and the list are read below;
    // otherwise it could finish first.
    HoldScanStart hold;
    MsgArgsScanConfig start;
    start.mutable_configuration()->add_scanpaths("/x/");
    start.mutable_configuration()->add_excludedpaths("/data/");
    start.mutable_configuration()->add_excludedpaths("/");
    start.mutable_configuration()->add_excludedextensions(".tmp");
    start.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
    // The bytes are protobuf: 08 is the tag of field 1 as a varint, 01 its value, so this is scan
    // id 1.
    EXPECT_EQ(hx::test::toHex(ask("Scan", "start", encode(start)).result()), "0801");
    MsgArgsScanConfig expected;
    // Scan paths keep their final "/"; only exclusions are trimmed. The scan type set above is not
    // expected back, because the config handler does not send it.
    expected.mutable_configuration()->add_scanpaths("/x/");
    // The configured exclusions come first.
    for (const auto& path : configuration->getStringList(IConfigurationManager::PROFILE_DEFAULT,
                                                         "engine.fs.path.exclusion.list", false)) {
        // Copied as they stand, although the handler trims them, so the comparison needs
        // configured paths without a final "/".
        expected.mutable_configuration()->add_excludedpaths(path);
    }
    expected.mutable_configuration()->add_excludedpaths("/data");
    // The exclusion "/" loses its only character and comes back as an empty path.
    expected.mutable_configuration()->add_excludedpaths("");
    // ".tmp" was sent and "tmp" comes back: the leading dot is gone from the stored extension.
    expected.mutable_configuration()->add_excludedextensions("tmp");
    EXPECT_EQ(ask("Scan", "config", encode(scanIdArgs(1))).result(), encode(expected));
    EXPECT_EQ(hx::test::toHex(ask("Scan", "list").result()), "0801");
    hold.release();
    // The scan must have left the list before the table below runs, since that expects "list" to
    // be empty.
    ASSERT_TRUE(hx::test::eventually([&] { return scans->getScanList().empty(); }));

    struct Case {
        const char* operation;
        std::string data;
        std::string error;
        std::string resultHex;
    };
    // Id 9 was never given out. Looking up, attaching and detaching report that as an error, the
    // state answers 0, and pause, resume and cancel report nothing because they are accepted
    // before any scan is found.
    const Case cases[] = {
        {"config", encode(scanIdArgs(9)), "Scan does not exist", ""},
        // Without ScanId the request names no scan.
        {"updateConfig", encode(emptyScanConfig()), "Can't update config", ""},
        {"attach", encode(scanIdArgs(9)), "Can't attach to scan", ""},
        {"detach", encode(scanIdArgs(9)), "Can't attach to scan", ""},
        {"state", encode(scanIdArgs(9)), "", "0800"},
        {"list", "", "", ""},
        {"pause", encode(scanIdArgs(9)), "", ""},
        {"resume", encode(scanIdArgs(9)), "", ""},
        {"cancel", encode(scanIdArgs(9)), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const ServiceAPIResponse response = ask("Scan", c.operation, c.data);
        EXPECT_EQ(response.error(), c.error);
        EXPECT_EQ(hx::test::toHex(response.result()), c.resultHex);
    }
}

// Adds a real Scheduler on top of the real scan manager, so that a forced task can be followed
// through to its scan.
class SchedulerRoutesTest : public ScanRoutesTest {
protected:
    void beforeServerStarts() override
    {
        // The base comes first because it creates the scan manager that is handed to the scheduler
        // below.
        ScanRoutesTest::beforeServerStarts();
        Scheduler::Collaborators collaborators;
        collaborators.dataFolder = dir.path();
        collaborators.storage = &storage;
        collaborators.configuration = configuration.get();
        collaborators.scanManager = scans.get();
        collaborators.nextTaskId = [this] { return ++lastTaskId; };
        // A fixed clock lets the tests compare a task's last run time exactly.
        collaborators.localNow = [] { return Poco::DateTime(2026, 12, 16, 12, 0); };
        tasks = std::make_unique<Scheduler>(collaborators);
        // A failing ASSERT returns from this method, so the handlers never get a scheduler that
        // did not initialize.
        ASSERT_TRUE(tasks->initialize());
        scheduler = tasks.get();
    }

    void TearDown() override
    {
        ScanRoutesTest::TearDown();
        tasks.reset();
    }

    // The task store has a key of its own; this one only switches SQLite's mode.
    Storage storage{"unused"};
    std::unique_ptr<Scheduler> tasks;
    std::atomic<int32_t> lastTaskId{0};
};

// Builds a daily scan task. Id 0 means that the id field is left out, and an empty path list
// leaves out the scan options too, which makes a task the scheduler refuses.
MsgArgsSchedulerTaskConfig taskArgs(const std::vector<std::string>& paths, int32_t id = 0)
{
    MsgArgsSchedulerTaskConfig args;
    if (id != 0) {
        args.set_taskid(id);
    }
    auto* config = args.mutable_schedulerconfig();
    config->set_taskname("Nightly");
    // The task is disabled, yet ForcedTaskStartsItsScan shows that a forced start runs it all the
    // same.
    config->set_enabled(false);
    config->set_frequency(FREQUENCY_DAILY);
    config->set_day(0);
    // 22 hours in microseconds, 79,200,000,000. That does not fit in 32 bits, hence the LL.
    config->set_timespan(22LL * 3600 * 1000000);
    config->set_validwindowtime(600);
    args.mutable_taskoptions()->set_tasktype(SCHEDULER_SCAN);
    for (const auto& path : paths) {
        args.mutable_taskoptions()->mutable_scanoptions()->add_scanpaths(path);
    }
    return args;
}

MsgArgsTaskId taskIdArgs(int32_t id)
{
    MsgArgsTaskId args;
    args.set_taskid(id);
    return args;
}

TEST_F(SchedulerRoutesTest, RoutesAnswerTheSchedulersResults)
{
    // What "taskConfig" answers for the task added below: the local time of adding as its last
    // run, and never the window.
    MsgArgsSchedulerTaskConfig stored = taskArgs({"/x/"}, 1);
    stored.mutable_schedulerconfig()->clear_validwindowtime();
    stored.mutable_schedulerconfig()->set_lastruntime(Poco::DateTime(2026, 12, 16, 12, 0).utcTime());
    MsgArgsSchedulerTaskConfig renamed = taskArgs({"/y/"}, 1);
    renamed.mutable_schedulerconfig()->set_taskname("Renamed");

    struct Case {
        const char* operation;
        std::string data;
        std::string error;
        std::string result;
    };
    // The rows run in order against one scheduler, so each depends on those before it. The refused
    // add uses up no id, so the next one gets 1, and the 9 it sends is ignored. After task 2 is
    // added and task 1 deleted, the list holds just 2. Forcing or deleting the unknown id 5 gives
    // no error, while reading or updating it does.
    const Case cases[] = {
        {"listTasks", "", "", ""},
        {"addTask", encode(taskArgs({})), "Can't addTask", ""},
        {"addTask", encode(taskArgs({"/x/"}, 9)), "", encode(taskIdArgs(1))},
        {"listTasks", "", "", hx::test::fromHex("0801")},
        {"taskConfig", encode(taskIdArgs(1)), "", encode(stored)},
        {"taskConfig", encode(taskIdArgs(5)), "Configuration for this task not exist", ""},
        {"updateTaskConfig", encode(taskArgs({}, 1)), "Can't update config", ""},
        {"updateTaskConfig", encode(taskArgs({"/y/"}, 5)), "Can't update config", ""},
        {"updateTaskConfig", encode(renamed), "", ""},
        {"forceStartTask", encode(taskIdArgs(5)), "", ""},
        {"deleteTask", encode(taskIdArgs(5)), "", ""},
        {"addTask", encode(taskArgs({"/z/"})), "", encode(taskIdArgs(2))},
        {"deleteTask", encode(taskIdArgs(1)), "", ""},
        {"listTasks", "", "", hx::test::fromHex("0802")},
    };
    for (const Case& c : cases) {
        // Operations repeat in the table, so the trace adds the request bytes to tell the rows
        // apart.
        SCOPED_TRACE(std::string(c.operation) + " " + hx::test::toHex(c.data));
        const ServiceAPIResponse response = ask("Scheduler", c.operation, c.data);
        EXPECT_EQ(response.error(), c.error);
        EXPECT_EQ(hx::test::toHex(response.result()), hx::test::toHex(c.result));
    }
    TaskConfig task;
    ASSERT_TRUE(tasks->getTaskConfig(2, task));
    // The window is read from the scheduler itself because the "taskConfig" answer leaves it out.
    EXPECT_EQ(task.getWindow(), 600);
}

TEST_F(SchedulerRoutesTest, ForcedTaskStartsItsScan)
{
    // The scheduler only asks for the scan; the manager must be running to carry it out.
    ASSERT_TRUE(scans->initialize());
    hx::test::makeFolders(dir / "tree");
    ASSERT_EQ(hx::test::toHex(ask("Scheduler", "addTask", encode(taskArgs({dir / "tree"}))).result()), "0801");
    EXPECT_EQ(ask("Scheduler", "forceStartTask", encode(taskIdArgs(1))).error(), "");
    // The counter moves when the manager takes an id for a new scan, which shows that the forced
    // task got that far. The next wait lets that scan end.
    ASSERT_TRUE(hx::test::eventually([&] { return lastScanId.load() == 1; }));
    ASSERT_TRUE(hx::test::eventually([&] { return scans->getScanList().empty(); }));
    TaskConfig task;
    ASSERT_TRUE(tasks->getTaskConfig(1, task));
    EXPECT_EQ(task.getLastRun(), Poco::DateTime(2026, 12, 16, 12, 0));
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
