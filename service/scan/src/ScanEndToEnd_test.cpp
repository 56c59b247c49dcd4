// Scans and scheduled tasks through the routes of real hx_service children: the stand-in engine
// behind the service's own engine daemon, a client that receives its scan's notifications, and
// the report and task databases read with the sqlcipher shell once the service stopped.
#include "hx/test/ApiTestClient.h"
#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"

#include "Tivor/SecretStore.h"
#include "service_api/service_api.pb.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;
using namespace Tivor::ServiceAPI;

// The service's switches without "-pd": it starts and supervises its engine daemon.
const std::vector<std::string> WithDaemon = {"-n", "-s", "-f", "-cm", "-e"};

std::string encode(const google::protobuf::MessageLite& message)
{
    return message.SerializeAsString();
}

// A message of the service API schema written as text, encoded by protoc as a client would.
std::string encodeText(const std::string& type, const std::string& text)
{
    TempDir dir;
    writeFile(dir / "message.txt", text);
    ChildOptions options;
    options.stdinPath = dir / "message.txt";
    const ChildResult result = runChild({"/usr/bin/protoc", "--encode=Tivor.ServiceAPI." + type, "-I",
                                         sourceDir() + "/proto/service_api", "service_api.proto"},
                                        options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// One keyed client of the service's API: asks and keeps the notifications that come meanwhile.
class Client {
public:
    Client(const Installation& installation, const std::string& identity)
    {
        ApiTestClient::Options options;
        options.endpoint = installation.apiEndpoint();
        options.identity = identity;
        options.serverPublicKey = loadCertificateKeys(installation.path("etc/keys/server.key")).value().publicKey;
        options.clientKeys = loadCertificateKeys(installation.path("etc/keys/hx_cmd.key_secret")).value();
        _client = std::make_unique<ApiTestClient>(options);
    }

    ServiceAPIResponse ask(const std::string& service, const std::string& operation, const std::string& data = "")
    {
        ServiceAPIClientMsg request;
        request.set_service(service);
        request.set_operation(operation);
        request.set_id(++_id);
        request.set_data(data);
        EXPECT_TRUE(_client->send(encode(request)));
        for (;;) {
            const std::optional<ServiceAPIServerMsg> msg = next(10s);
            if (!msg) {
                ADD_FAILURE() << "no answer to " << service << "." << operation;
                return {};
            }
            if (msg->has_response()) {
                return msg->response();
            }
            heard.push_back(msg->notification());
        }
    }

    // Sets the client's notification filter: a client hears only the types it asked for.
    void listen(const std::vector<std::string>& types)
    {
        MsgFilterList filters;
        filters.set_action(MsgFilterList::FILTER_ACTION_SET);
        for (const auto& type : types) {
            filters.add_filters()->set_type(type);
        }
        EXPECT_EQ(ask("Notification", "setNtfFilter", encode(filters)).error(), "");
    }

    // The next notification of the type, kept ones first; others are kept in heard.
    std::optional<ServiceAPINotification> waitFor(const std::string& type, std::chrono::milliseconds timeout = 60s)
    {
        for (size_t i = _read; i < heard.size(); ++i) {
            if (heard[i].type() == type) {
                _read = i + 1;
                return heard[i];
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::optional<ServiceAPIServerMsg> msg = next(1s);
            if (!msg || !msg->has_notification()) {
                continue;
            }
            heard.push_back(msg->notification());
            if (msg->notification().type() == type) {
                _read = heard.size();
                return heard.back();
            }
        }
        return std::nullopt;
    }

    // The scan notifications heard so far, as "type hexdata".
    std::vector<std::string> scanNotifications() const
    {
        std::vector<std::string> lines;
        for (const auto& ntf : heard) {
            if (ntf.type().find("NtfScan") != std::string::npos) {
                lines.push_back(ntf.type() + " " + toHex(ntf.data()));
            }
        }
        return lines;
    }

    std::vector<ServiceAPINotification> heard;

private:
    std::optional<ServiceAPIServerMsg> next(std::chrono::milliseconds timeout)
    {
        const std::optional<std::string> bytes = _client->receive(timeout);
        if (!bytes) {
            return std::nullopt;
        }
        ServiceAPIServerMsg msg;
        EXPECT_TRUE(msg.ParseFromString(*bytes));
        return msg;
    }

    std::unique_ptr<ApiTestClient> _client;
    int _id = 0;
    size_t _read = 0;
};

const std::string StateType = "Tivor.ServiceAPI.NtfScanStateChanged";
const std::string ProgressType = "Tivor.ServiceAPI.NtfScanProgress";

MsgArgsScanConfig scanOf(const std::vector<std::string>& paths)
{
    MsgArgsScanConfig args;
    for (const auto& path : paths) {
        args.mutable_configuration()->add_scanpaths(path);
    }
    args.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
    return args;
}

std::string scanIdHex(int32_t id)
{
    MsgArgsScanId args;
    args.set_scanid(id);
    return toHex(encode(args));
}

std::string sql(const Installation& installation, const std::string& database, const std::string& secret,
                const std::string& script)
{
    const std::string key = Tivor::SecretStore(installation.path("etc/hx_secrets.json")).get(secret);
    const ChildResult result = runSqlcipher(installation.path(database), "PRAGMA key='" + key + "';\n" + script + "\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The key pragma answers "ok" on its own line.
    return result.out.rfind("ok\n", 0) == 0 ? result.out.substr(3) : result.out;
}

// Five files, one of them with the stand-in engine's malware marker.
std::string fiveFiles(const TempDir& dir)
{
    const std::string tree = dir / "tree";
    makeFolders(tree);
    for (int i = 0; i < 5; ++i) {
        writeFile(tree + "/f" + std::to_string(i), i == 3 ? "xx HX-TEST-MALWARE yy" : "clean data");
    }
    return tree;
}

std::unique_ptr<ChildProcess> startWithEngine(Installation& installation)
{
    installation.configure("all:2");
    installation.useStandInEngine();
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, WithDaemon);
    if (service != nullptr) {
        EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s));
    }
    return service;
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
    a.listen({"NtfScanStateChanged", "NtfScanProgress"});
    EXPECT_EQ(toHex(a.ask("Scan", "start",
                          encodeText("MsgArgsScanConfig",
                                     "Configuration { ScanPaths: \"" + tree + "\" ScanType: SCAN_TYPE_CUSTOM }"))
                        .result()),
              "0801");
    ASSERT_TRUE(a.waitFor(StateType));
    // The final state comes last: read until it.
    for (;;) {
        const auto state = a.waitFor(StateType);
        ASSERT_TRUE(state) << installation.log();
        if (toHex(state->data()) != "080110011a00") {
            break;
        }
    }
    const std::vector<std::string> heard = a.scanNotifications();
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), StateType + " 080110011a00");
    EXPECT_EQ(heard[heard.size() - 2], ProgressType + " 0801100518052001");
    EXPECT_EQ(heard.back(), StateType + " 080110031a00");
    for (size_t i = 1; i + 1 < heard.size(); ++i) {
        EXPECT_EQ(heard[i].rfind(ProgressType, 0), 0u) << heard[i];
    }
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));
    stopService(service);

    EXPECT_EQ(sql(installation, "etc/event_report.db", "reports.db_key",
                  "SELECT count(*), min(scan_id), max(scan_id) FROM tivor_notifications WHERE notification_type='scan';"),
              "2|1|1\n");
    const std::string started = sql(installation, "etc/event_report.db", "reports.db_key",
                                    "SELECT hex(notification_ntf) FROM tivor_notifications WHERE "
                                    "notification_type='scan' ORDER BY id LIMIT 1;");
    NtfEvent event;
    ASSERT_TRUE(event.ParseFromString(fromHex(started.substr(0, started.find('\n'))))) << started;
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
    EXPECT_EQ(toHex(b.ask("Scan", "start",
                          encodeText("MsgArgsScanConfig", "Configuration { ScanPaths: \"" + tree +
                                                              "\" ScanType: SCAN_TYPE_CUSTOM Option { Key: "
                                                              "\"detect_virus\" Value: false } }"))
                        .result()),
              "0802");
    for (;;) {
        const auto state = b.waitFor(StateType);
        ASSERT_TRUE(state) << installation.log();
        if (toHex(state->data()) == "080210031a00") {
            break;
        }
    }
    const std::vector<std::string> second = b.scanNotifications();
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[second.size() - 2], ProgressType + " 0802100418042000");
    stopService(service);
}

// A long scan: pause, resume and cancel with their states, a second client that hears nothing
// of it until it attaches, the error answers, and the configuration of a live scan.
TEST(ScanEndToEnd, LongScanIsPausedResumedAndCanceled)
{
    Installation installation;
    TempDir dir;
    const std::string big = dir / "big";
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
    b.listen({"NtfScanProgress"});

    Client a(installation, "client-a");
    a.listen({"NtfScanStateChanged", "NtfScanProgress"});
    MsgArgsScanConfig start = scanOf({big + "/"});
    start.mutable_configuration()->add_excludedpaths("/data/");
    EXPECT_EQ(toHex(a.ask("Scan", "start", encode(start)).result()), "0801");
    ASSERT_TRUE(a.waitFor(ProgressType)) << installation.log();

    EXPECT_EQ(a.ask("Scan", "pause", fromHex(scanIdHex(1))).error(), "");
    std::optional<ServiceAPINotification> state;
    do {
        state = a.waitFor(StateType);
        ASSERT_TRUE(state);
    } while (toHex(state->data()) != "080110021a00");
    const size_t pausedAt = a.heard.size();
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
    ASSERT_GE(config.configuration().excludedpaths_size(), 1);
    EXPECT_EQ(config.configuration().excludedpaths(config.configuration().excludedpaths_size() - 1), "/data");

    // B heard nothing of the scan so far; once attached it hears the progress.
    EXPECT_EQ(b.ask("Scan", "attach", fromHex(scanIdHex(1))).error(), "");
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
    EXPECT_EQ(toHex(heardByB->data()).substr(0, 4), "0801");

    EXPECT_EQ(a.ask("Scan", "cancel", fromHex(scanIdHex(1))).error(), "");
    do {
        state = a.waitFor(StateType);
        ASSERT_TRUE(state);
    } while (toHex(state->data()) != "080110041a00");
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));
    EXPECT_EQ(toHex(a.ask("Scan", "list").result()), "");
    stopService(service);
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
    config->set_timespan(23LL * 3600 * 1000000);
    config->set_validwindowtime(600);
    args.mutable_taskoptions()->set_tasktype(SCHEDULER_SCAN);
    for (const auto& path : paths) {
        args.mutable_taskoptions()->mutable_scanoptions()->add_scanpaths(path);
    }
    return args;
}

// Scheduled tasks are stored under their own key, survive a restart and start their scans.
// A scan's QUARANTINE action archives the detected file; the "Quarantine" routes list it,
// restore it with its owner and mode, and refuse to put back a file that was never there.
TEST(QuarantineEndToEnd, ScanQuarantinesAndTheRoutesRestore)
{
    Installation installation;
    TempDir dir;
    const std::string q = dir / "q";
    makeFolders(q);
    const std::string m = q + "/m.txt";
    writeFile(m, "HX-TEST-MALWARE", 0640);
    ASSERT_EQ(::chown(m.c_str(), 501, 20), 0);
    const std::string bystander = dir / "hostname";
    writeFile(bystander, "host");
    std::unique_ptr<ChildProcess> service = startWithEngine(installation);
    ASSERT_TRUE(service);

    Client a(installation, "client-a");
    EXPECT_EQ(toHex(a.ask("Scan", "start",
                          encodeText("MsgArgsScanConfig",
                                     "Configuration { ScanPaths: \"" + q + "\" ScanType: SCAN_TYPE_CUSTOM }"))
                        .result()),
              "0801");
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));
    EXPECT_FALSE(fileExists(m));
    Poco::MD5Engine md5;
    md5.update(m);
    const std::string archive = installation.path("quarantine/m.txt_" + Poco::DigestEngine::digestToHex(md5.digest()) + ".zip");
    ASSERT_TRUE(fileExists(archive)) << installation.log();
    EXPECT_EQ(runChild({"/usr/bin/unzip", "-Z1", archive}).out, "m.txt\n");
    EXPECT_EQ(runChild({"/usr/bin/unzip", "-p", archive}).out.size(), 16u);
    struct stat folder {};
    ASSERT_EQ(::stat(installation.path("quarantine").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);

    EXPECT_EQ(toHex(a.ask("Quarantine", "getItemsCount", fromHex("0800")).result()), "0801");
    MsgArgsQuarantineItemInfo items;
    ASSERT_TRUE(items.ParseFromString(a.ask("Quarantine", "getItems", fromHex("0800")).result()));
    ASSERT_EQ(items.items_size(), 1);
    EXPECT_EQ(items.items(0).originalpath(), m);
    EXPECT_EQ(items.items(0).discardinfo().flags(), 7u);
    EXPECT_FALSE(items.items(0).excluded());

    MsgArgsQuarantineItem restore;
    restore.add_filename(m);
    const ServiceAPIResponse restored = a.ask("Quarantine", "restoreItem", encode(restore));
    EXPECT_EQ(restored.error(), "");
    EXPECT_FALSE(restored.has_result());
    EXPECT_EQ(readFile(m), "HX-TEST-MALWARE");
    struct stat info {};
    ASSERT_EQ(::stat(m.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, 501u);
    EXPECT_EQ(info.st_gid, 20u);
    EXPECT_FALSE(fileExists(archive));

    MsgArgsQuarantineItem putBack;
    putBack.add_filename(bystander);
    EXPECT_EQ(a.ask("Quarantine", "unRestoreItem", encode(putBack)).error(), "can't unrestore " + bystander + "; ");
    EXPECT_EQ(readFile(bystander), "host");
    stopService(service);

    EXPECT_EQ(sql(installation, "etc/quarantine_metadata.db", "storage.db_key",
                  "SELECT fileName, excluded FROM quarantined_info;"),
              "m.txt|1\n");
}

TEST(SchedulerEndToEnd, TasksAreStoredSurviveARestartAndStartTheirScans)
{
    Installation installation;
    TempDir dir;
    const std::string tree = fiveFiles(dir);
    installation.configure("all:2");
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    ChildResult result =
        installation.probe({"call", "Scheduler", "addTask", "--data", toHex(encode(taskOf("Weekly", {})))});
    EXPECT_NE(result.out.find("error=Can't addTask\n"), std::string::npos) << result.out << result.err;
    result = installation.probe({"call", "Scheduler", "addTask", "--data", toHex(encode(taskOf("Weekly", {tree})))});
    EXPECT_NE(result.out.find("result=0801\n"), std::string::npos) << result.out << result.err;
    stopService(service);

    struct stat info {};
    ASSERT_EQ(::stat(installation.path("etc/schedule.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(sql(installation, "etc/schedule.db", "scheduler.db_key", "SELECT count(*) FROM hx_url_scheduler;"), "1\n");
    EXPECT_EQ(sql(installation, "etc/schedule.db", "scheduler.db_key", ".schema"),
              "CREATE TABLE hx_url_scheduler(taskId            INTEGER  PRIMARY KEY, schedulerConfig   BLOB  NOT NULL, "
              "taskOptions       BLOB  NOT NULL);\n");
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
    ASSERT_TRUE(config.ParseFromString(fromHex(result.out.substr(at + 7, result.out.find('\n', at) - at - 7))));
    EXPECT_EQ(config.taskid(), 1);
    EXPECT_EQ(config.schedulerconfig().taskname(), "Weekly");
    EXPECT_TRUE(config.schedulerconfig().has_lastruntime());
    EXPECT_FALSE(config.schedulerconfig().has_validwindowtime());

    result = installation.probe({"call", "Scheduler", "forceStartTask", "--data", "0801"});
    EXPECT_EQ(result.out, "id=1\n") << result.err;
    result = installation.probe({"call", "Scheduler", "deleteTask", "--data", "0809"});
    EXPECT_EQ(result.out, "id=1\n") << result.err;
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));
    stopService(service);

    const std::string started = sql(installation, "etc/event_report.db", "reports.db_key",
                                    "SELECT hex(notification_ntf) FROM tivor_notifications WHERE "
                                    "notification_type='scan' ORDER BY id LIMIT 1;");
    NtfEvent event;
    ASSERT_TRUE(event.ParseFromString(fromHex(started.substr(0, started.find('\n'))))) << started;
    std::map<int32_t, std::string> properties;
    for (const auto& property : event.properties()) {
        properties[property.key()] = property.value();
    }
    EXPECT_EQ(properties[SCAN_ORIGIN], "1");
    EXPECT_EQ(properties[TASK_ID], "1");
    EXPECT_EQ(properties[TASK_NAME], "Weekly");
}

} // namespace
