// Scans and scheduled tasks through the routes of real hx_service children: the stand-in engine
// behind the service's own engine daemon, a client that receives its scan's notifications, and
// the report and task databases read with the sqlcipher shell once the service stopped.
#include "EndToEnd.h"

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

// With no paths the configuration still carries its scan type, which the test of a refused update
// uses.
MsgArgsScanConfig scanOf(const std::vector<std::string>& paths)
{
    MsgArgsScanConfig args;
    for (const auto& path : paths) {
        args.mutable_configuration()->add_scanpaths(path);
    }
    args.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
    return args;
}

// Gives the encoded id as hex, so 9 becomes "0809": the tag 08 and the value. Callers turn it back
// with fromHex to send it.
std::string scanIdHex(int32_t id)
{
    MsgArgsScanId args;
    args.set_scanid(id);
    return toHex(encode(args));
}

// Five files, one of them with the stand-in engine's malware marker.
std::string fiveFiles(const TempDir& dir)
{
    const std::string tree = dir / "tree";
    makeFolders(tree);
    for (int i = 0; i < 5; ++i) {
        // The marked file has the fixed name f3, which the tests look for afterwards on the disk
        // and in the quarantine.
        writeFile(tree + "/f" + std::to_string(i), i == 3 ? "xx HX-TEST-MALWARE yy" : "clean data");
    }
    return tree;
}


// Rows of a fresh installation: the order of a scan's notifications, its events in the report
// database, the statistics, the scan counter across a restart and the detection options.
TEST(ScanEndToEnd, ScanReportsInOrderStoresItsEventsAndDetectsThroughTheEngine)
{
    Installation installation;
    TempDir dir;
    const std::string tree = fiveFiles(dir);
    std::unique_ptr<ChildProcess> service = startWithEngine(installation);
    ASSERT_TRUE(service);

    Client a(installation, "client-a");
    // Listening starts before the scan does, so that the running state can be the first
    // notification heard.
    a.listen({"NtfScanStateChanged", "NtfScanProgress"});
    // The answer is an encoded scan id: tag 08, value 1, the first id of a fresh installation.
    EXPECT_EQ(toHex(a.ask("Scan", "start",
                          encodeText("MsgArgsScanConfig",
                                     "Configuration { ScanPaths: \"" + tree + "\" ScanType: SCAN_TYPE_CUSTOM }"))
                        .result()),
              "0801");
    ASSERT_TRUE(a.waitFor(StateType));
    // The final state comes last: read until it.
    for (;;) {
        // The text compared is scan 1 in state 1, running, with an empty name. Any other state
        // ends the loop, a canceled one too; the check of the last notification below then tells
        // them apart.
        const auto state = a.waitFor(StateType);
        ASSERT_TRUE(state) << installation.log();
        if (toHex(state->data()) != "080110011a00") {
            break;
        }
    }
    const std::vector<std::string> heard = a.scanNotifications();
    // The running state, one progress and the final state are the least that can come. Without
    // this check the index size() - 2 could wrap around.
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), StateType + " 080110011a00");
    // The last progress decodes to scan id 1 followed by 5, 5 and 1, in line with the five files
    // and the one marked among them.
    EXPECT_EQ(heard[heard.size() - 2], ProgressType + " 0801100518052001");
    EXPECT_EQ(heard.back(), StateType + " 080110031a00");
    // The bounds leave out the first and the last entry, so a second state between them would fail
    // here.
    for (size_t i = 1; i + 1 < heard.size(); ++i) {
        EXPECT_EQ(heard[i].rfind(ProgressType, 0), 0u) << heard[i];
    }
    // The final state alone does not show that the job is gone. The service is stopped once the
    // log says so, and the databases are read after that.
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));
    stopService(service);

    // Two events, with 1 as both the lowest and the highest scan id: the scan left a pair of its
    // own and nothing under another id.
    EXPECT_EQ(sql(installation, "etc/event_report.db", "reports.db_key",
                  "SELECT count(*), min(scan_id), max(scan_id) FROM tivor_notifications WHERE notification_type='scan';"),
              "2|1|1\n");
    // The event is a binary blob, so it is fetched as hex to pass through the shell's text output.
    // The lowest row id gives the earlier of the two events.
    const std::string started = sql(installation, "etc/event_report.db", "reports.db_key",
                                    "SELECT hex(notification_ntf) FROM tivor_notifications WHERE "
                                    "notification_type='scan' ORDER BY id LIMIT 1;");
    NtfEvent event;
    // The shell ends the row with a line break, which has to go before the hex is decoded.
    ASSERT_TRUE(event.ParseFromString(fromHex(started.substr(0, started.find('\n'))))) << started;
    // A vector of pairs and not a map, so that the comparison also covers the order of the
    // properties and would show a key stored twice.
    std::vector<std::pair<int32_t, std::string>> properties;
    for (const auto& property : event.properties()) {
        properties.emplace_back(property.key(), property.value());
    }
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {0x5E000000, "scan"}, {0x5E00000D, "1"},       {0x1E000007, "2"}, {0x1E000006, "2"},
        {0x1E00000A, "-1"},   {0x1E000005, "Started"}, {0x1E00000B, tree}};
    EXPECT_EQ(properties, expected);
    EXPECT_EQ(sql(installation, "etc/event_report.db", "reports.db_key",
                  "SELECT counter_id, counter_value FROM tivor_statistics WHERE counter_id < 3 ORDER BY counter_id;"),
              "0|5\n1|1\n2|1\n");

    // The detected file went to the quarantine: the second scan finds the other four.
    EXPECT_FALSE(fileExists(tree + "/f3"));
    EXPECT_EQ(sql(installation, "etc/quarantine_metadata.db", "storage.db_key",
                  "SELECT fileName, excluded FROM quarantined_info;"),
              "f3|0\n");

    // After a restart the ids go on; an option given switches the virus detection off.
    service = startWithEngine(installation);
    ASSERT_TRUE(service);
    Client b(installation, "client-b");
    b.listen({"NtfScanStateChanged", "NtfScanProgress"});
    // The answer is id 2, so the counter was read back from storage and did not begin again at 1.
    EXPECT_EQ(toHex(b.ask("Scan", "start",
                          encodeText("MsgArgsScanConfig", "Configuration { ScanPaths: \"" + tree +
                                                              "\" ScanType: SCAN_TYPE_CUSTOM Option { Key: "
                                                              "\"detect_virus\" Value: false } }"))
                        .result()),
              "0802");
    for (;;) {
        const auto state = b.waitFor(StateType);
        ASSERT_TRUE(state) << installation.log();
        // This loop accepts nothing but scan 2 in state 3, finished. If the scan ended otherwise,
        // waiting would go on until no state came and the assertion above failed.
        if (toHex(state->data()) == "080210031a00") {
            break;
        }
    }
    const std::vector<std::string> second = b.scanNotifications();
    ASSERT_GE(second.size(), 2u);
    // Now the values after the id are 4, 4 and 0: f3 has left the tree, and nothing is detected in
    // the other four.
    EXPECT_EQ(second[second.size() - 2], ProgressType + " 0802100418042000");
    stopService(service);
}

// The final state of a scan started over the route, read until it comes.
std::string finalState(Client& client, Installation& installation, const std::string& path)
{
    // A refused start is recorded as a failure but does not return; the loop below then waits for
    // a state all the same.
    EXPECT_EQ(client.ask("Scan", "start",
                         encodeText("MsgArgsScanConfig",
                                    "Configuration { ScanPaths: \"" + path + "\" ScanType: SCAN_TYPE_CUSTOM }"))
                  .error(),
              "");
    for (;;) {
        // The id is not compared, so a client should have one scan running at a time. Calls in a
        // row work because each reads up to its own scan's final state before the next scan
        // starts.
        const auto state = client.waitFor(StateType);
        if (!state) {
            // The ASSERT macros need a function that returns void. Here the failure is added by
            // hand, and the empty text then differs from the state that the caller expects.
            ADD_FAILURE() << path << installation.log();
            return "";
        }
        // ScanId, State, ScanName: the state is the byte after the tag 0x10.
        const std::string hex = toHex(state->data());
        // For "080110031a00" the search starts at 4, finds the tag there and takes the two digits
        // at 6, "03". Starting at 4 steps over the id, so that id 16, written "0810", is not taken
        // for the tag.
        const std::string value = hex.substr(hex.find("10", 4) + 2, 2);
        // Running (01) and paused (02) are passed over; whatever else comes is returned as final.
        if (value != "01" && value != "02")
            return value;
    }
}

// Scans that are not what they seem: a path that does not exist ends canceled and says so; the
// kernel's own file system is not entered and the scan ends at once; a file 200 folders down is
// reached and detected.
TEST(ScanEndToEnd, MissingPathsKernelFileSystemsAndDeepTreesEndAsTheyShould)
{
    Installation installation;
    TempDir dir;
    std::string deep = dir / "deep";
    // Each level adds two characters, so the path grows by 400 and stays below the usual Linux
    // limit of 4096 for a path handed over whole.
    for (int level = 0; level < 200; ++level)
        deep += "/d";
    makeFolders(deep);
    writeFile(deep + "/marked", "xx HX-TEST-MALWARE yy");
    std::unique_ptr<ChildProcess> service = startWithEngine(installation);
    ASSERT_TRUE(service);
    Client client(installation, "client-a");
    client.listen({"NtfScanStateChanged"});

    // 04 is the canceled state. The log is checked as well because the state does not carry the
    // reason.
    EXPECT_EQ(finalState(client, installation, dir / "missing"), "04");
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "canceled: Path not found: " + dir / "missing", 10s));

    // The time covers the start request and the whole wait, so entering the tree under /proc/self
    // and lingering there would show.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(finalState(client, installation, "/proc/self"), "03");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    EXPECT_NE(installation.log().find("Not entering /proc/self: a proc file system"), std::string::npos);

    EXPECT_EQ(finalState(client, installation, dir / "deep"), "03");
    // The finished state may be heard before the file has been moved away, so its absence is
    // polled for up to 20 seconds.
    EXPECT_TRUE(eventually([&] { return !fileExists(deep + "/marked"); }, 20s)) << "not detected";
    stopService(service);
}

// Without an engine (-pd and no in-process one), nothing is analysed: the scan is canceled,
// never reported clean.
TEST(ScanEndToEnd, AScanThatNoEngineAnalysedIsCanceled)
{
    Installation installation;
    installation.configure("all:2");
    TempDir dir;
    const std::string tree = fiveFiles(dir);
    // The service is started with its API alone and not through startWithEngine, which the other
    // scan tests use to get an engine.
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    Client client(installation, "client-a");
    client.listen({"NtfScanStateChanged"});
    EXPECT_EQ(finalState(client, installation, tree), "04");
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "canceled: Engine not available: no file analysed", 10s))
        << installation.log();
    // f3 carries the marker, so its still being there shows that the canceled scan took no action
    // on it.
    EXPECT_TRUE(fileExists(tree + "/f3"));
    stopService(service);
}

// A long scan: pause, resume and cancel with their states, a second client that hears nothing
// of it until it attaches, the error answers, and the configuration of a live scan.
TEST(ScanEndToEnd, LongScanIsPausedResumedAndCanceled)
{
    Installation installation;
    TempDir dir;
    const std::string big = dir / "big";
    // 20 folders of 1000 files make 20,000 files, enough work for the scan to be still running
    // when the pause, the resume and the cancel reach it.
    for (int folder = 0; folder < 20; ++folder) {
        const std::string path = big + "/d" + std::to_string(folder);
        makeFolders(path);
        for (int i = 0; i < 1000; ++i) {
            writeFile(path + "/f" + std::to_string(i), "clean data");
        }
    }
    std::unique_ptr<ChildProcess> service = startWithEngine(installation);
    ASSERT_TRUE(service);

    Client b(installation, "client-b");
    // B subscribes to the progress before the scan exists. Its silence later is therefore due to
    // not being attached, not to a late subscription.
    b.listen({"NtfScanProgress"});

    Client a(installation, "client-a");
    a.listen({"NtfScanStateChanged", "NtfScanProgress"});
    // Both the scan path and the excluded path are given with a trailing "/", to compare what
    // becomes of each in the configuration read back.
    MsgArgsScanConfig start = scanOf({big + "/"});
    start.mutable_configuration()->add_excludedpaths("/data/");
    EXPECT_EQ(toHex(a.ask("Scan", "start", encode(start)).result()), "0801");
    // The first progress shows that files are being worked on, so the pause meets a scan in full
    // run and not one about to begin.
    ASSERT_TRUE(a.waitFor(ProgressType)) << installation.log();

    EXPECT_EQ(a.ask("Scan", "pause", fromHex(scanIdHex(1))).error(), "");
    std::optional<ServiceAPINotification> state;
    // States that came earlier may still be waiting to be read, such as the running one from the
    // start. They are passed over until scan 1 reports state 2, paused.
    do {
        state = a.waitFor(StateType);
        ASSERT_TRUE(state);
    } while (toHex(state->data()) != "080110021a00");
    // Remembers how much A had heard when the paused state was read; the check for progress during
    // the pause begins here.
    const size_t pausedAt = a.heard.size();
    // In this answer the value after 08 is the state and not a scan id: 2 is paused. The list
    // below answers with ids, so its 1 is the scan.
    EXPECT_EQ(toHex(a.ask("Scan", "state", fromHex(scanIdHex(1))).result()), "0802");
    EXPECT_EQ(toHex(a.ask("Scan", "list").result()), "0801");

    // The errors, and the configuration of the live scan: only excluded paths lose their "/".
    EXPECT_EQ(a.ask("Scan", "config", fromHex(scanIdHex(9))).error(), "Scan does not exist");
    EXPECT_EQ(a.ask("Scan", "updateConfig", encode(scanOf({}))).error(), "Can't update config");
    EXPECT_EQ(a.ask("Scan", "detach", fromHex(scanIdHex(9))).error(), "Can't attach to scan");
    EXPECT_EQ(toHex(a.ask("Scan", "state", fromHex(scanIdHex(9))).result()), "0800");
    MsgArgsScanConfig config;
    ASSERT_TRUE(config.ParseFromString(a.ask("Scan", "config", fromHex(scanIdHex(1))).result()));
    ASSERT_EQ(config.configuration().scanpaths_size(), 1);
    EXPECT_EQ(config.configuration().scanpaths(0), big + "/");
    // The service may have excluded paths of its own, so only the last entry is compared. The size
    // check keeps that index from becoming -1.
    ASSERT_GE(config.configuration().excludedpaths_size(), 1);
    EXPECT_EQ(config.configuration().excludedpaths(config.configuration().excludedpaths_size() - 1), "/data");

    // B heard nothing of the scan so far; once attached it hears the progress.
    EXPECT_EQ(b.ask("Scan", "attach", fromHex(scanIdHex(1))).error(), "");
    // Checked while the scan is still paused, as after the resume progress could reach B at any
    // moment.
    EXPECT_TRUE(b.heard.empty()) << b.heard.size();
    EXPECT_EQ(a.ask("Scan", "resume", fromHex(scanIdHex(1))).error(), "");
    do {
        state = a.waitFor(StateType);
        ASSERT_TRUE(state);
    } while (toHex(state->data()) != "080110011a00");
    // Nothing came between the pause and the resume but the answers' notifications of state.
    for (size_t i = pausedAt; i + 1 < a.heard.size(); ++i) {
        EXPECT_NE(a.heard[i].type(), ProgressType) << "progress while paused";
    }
    const auto heardByB = b.waitFor(ProgressType);
    ASSERT_TRUE(heardByB);
    // Only the id is compared, since the counts depend on how far the scan has come by then.
    EXPECT_EQ(toHex(heardByB->data()).substr(0, 4), "0801");

    EXPECT_EQ(a.ask("Scan", "cancel", fromHex(scanIdHex(1))).error(), "");
    do {
        state = a.waitFor(StateType);
        ASSERT_TRUE(state);
    } while (toHex(state->data()) != "080110041a00");
    // A job can outlive its canceled state for a while. Waiting for the log line first makes the
    // empty list below a firm expectation.
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));
    EXPECT_EQ(toHex(a.ask("Scan", "list").result()), "");
    stopService(service);
    // The text is searched inside the encoded event, where a string property stands as plain
    // bytes. Exactly one event of the scan may contain it.
    EXPECT_EQ(sql(installation, "etc/event_report.db", "reports.db_key",
                  "SELECT count(*) FROM tivor_notifications WHERE notification_type='scan' AND scan_id=1 AND "
                  "instr(notification_ntf, 'Canceled') > 0;"),
              "1\n");
}

MsgArgsSchedulerTaskConfig taskOf(const std::string& name, const std::vector<std::string>& paths)
{
    MsgArgsSchedulerTaskConfig args;
    auto* config = args.mutable_schedulerconfig();
    config->set_taskname(name);
    config->set_enabled(true);
    config->set_frequency(FREQUENCY_WEEKLY);
    config->set_day(3);
    // 23 hours in microseconds, 82,800,000,000. That does not fit in 32 bits, so the product
    // starts from a long long.
    config->set_timespan(23LL * 3600 * 1000000);
    config->set_validwindowtime(600);
    args.mutable_taskoptions()->set_tasktype(SCHEDULER_SCAN);
    for (const auto& path : paths) {
        args.mutable_taskoptions()->mutable_scanoptions()->add_scanpaths(path);
    }
    return args;
}

// Scheduled tasks are stored under their own key, survive a restart and start their scans.
TEST(SchedulerEndToEnd, TasksAreStoredSurviveARestartAndStartTheirScans)
{
    Installation installation;
    TempDir dir;
    const std::string tree = fiveFiles(dir);
    installation.configure("all:2");
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    // A scan task without paths is refused. The valid one after it still gets id 1, so the refusal
    // uses up no id.
    ChildResult result =
        installation.probe({"call", "Scheduler", "addTask", "--data", toHex(encode(taskOf("Weekly", {})))});
    EXPECT_NE(result.out.find("error=Can't addTask\n"), std::string::npos) << result.out << result.err;
    result = installation.probe({"call", "Scheduler", "addTask", "--data", toHex(encode(taskOf("Weekly", {tree})))});
    EXPECT_NE(result.out.find("result=0801\n"), std::string::npos) << result.out << result.err;
    stopService(service);

    struct stat info {};
    // The mask drops the file type from the mode and leaves the permission bits: read and write
    // for the owner, nothing for others.
    ASSERT_EQ(::stat(installation.path("etc/schedule.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // One row: the refused task was not stored.
    EXPECT_EQ(sql(installation, "etc/schedule.db", "scheduler.db_key", "SELECT count(*) FROM hx_url_scheduler;"), "1\n");
    EXPECT_EQ(sql(installation, "etc/schedule.db", "scheduler.db_key", ".schema"),
              "CREATE TABLE hx_url_scheduler(taskId            INTEGER  PRIMARY KEY, schedulerConfig   BLOB  NOT NULL, "
              "taskOptions       BLOB  NOT NULL);\n");
    // Opened without the key, the file must not be readable as a database. Both output streams are
    // searched, so it does not matter which one carries the message.
    const ChildResult keyless = runSqlcipher(installation.path("etc/schedule.db"), ".tables\n");
    EXPECT_NE((keyless.out + keyless.err).find("file is encrypted or is not a database"), std::string::npos);

    service = installation.startWithApi();
    ASSERT_TRUE(service);
    result = installation.probe({"call", "Scheduler", "listTasks"});
    EXPECT_NE(result.out.find("result=0801\n"), std::string::npos) << result.out << result.err;
    result = installation.probe({"call", "Scheduler", "taskConfig", "--data", "0801"});
    const size_t at = result.out.find("result=");
    ASSERT_NE(at, std::string::npos) << result.out << result.err;
    MsgArgsSchedulerTaskConfig config;
    // The 7 is the length of "result=". The hex runs from there to the end of the line, and the
    // same 7 is taken off the length.
    ASSERT_TRUE(config.ParseFromString(fromHex(result.out.substr(at + 7, result.out.find('\n', at) - at - 7))));
    EXPECT_EQ(config.taskid(), 1);
    EXPECT_EQ(config.schedulerconfig().taskname(), "Weekly");
    // taskOf sets a valid window and no last run time, but the configuration read back has a last
    // run time and no valid window.
    EXPECT_TRUE(config.schedulerconfig().has_lastruntime());
    EXPECT_FALSE(config.schedulerconfig().has_validwindowtime());

    result = installation.probe({"call", "Scheduler", "forceStartTask", "--data", "0801"});
    EXPECT_EQ(result.out, "id=1\n") << result.err;
    // Task 9 was never added, yet deleting it gives the same output as the start of task 1, with
    // no error line.
    result = installation.probe({"call", "Scheduler", "deleteTask", "--data", "0809"});
    EXPECT_EQ(result.out, "id=1\n") << result.err;
    // The forced start returns before its scan is over, so the test waits for the job to go before
    // it stops the service and reads the report.
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));
    stopService(service);

    const std::string started = sql(installation, "etc/event_report.db", "reports.db_key",
                                    "SELECT hex(notification_ntf) FROM tivor_notifications WHERE "
                                    "notification_type='scan' ORDER BY id LIMIT 1;");
    NtfEvent event;
    ASSERT_TRUE(event.ParseFromString(fromHex(started.substr(0, started.find('\n'))))) << started;
    // Here the order does not matter, so a map is enough. A property that is absent reads as an
    // empty text and fails its comparison.
    std::map<int32_t, std::string> properties;
    for (const auto& property : event.properties()) {
        properties[property.key()] = property.value();
    }
    EXPECT_EQ(properties[SCAN_ORIGIN], "1");
    // The id and the name of the task in the scan's first event tie the scan to the task that
    // started it.
    EXPECT_EQ(properties[TASK_ID], "1");
    EXPECT_EQ(properties[TASK_NAME], "Weekly");
}

} // namespace
