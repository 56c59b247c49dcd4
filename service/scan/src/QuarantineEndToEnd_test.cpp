// The quarantine through the routes of real hx_service children: a scan whose default tree
// quarantines a malware, a suspicious and a PUP file, then the "Quarantine" and "Reports"
// routes over that installation, and the automatic work of a restarted service. The databases
// and folders are read once the service stopped.
#include "EndToEnd.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

using Properties = std::map<int32_t, std::string>;

std::string md5Hex(const std::string& text)
{
    Poco::MD5Engine md5;
    md5.update(text);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

// The hex "result=" or the "error=" text of one hx_api_probe call.
std::string answer(const Installation& installation, const std::vector<std::string>& arguments)
{
    const ChildResult result = installation.probe(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The request's "id=" line comes first; an answer without result or error is that line.
    std::string out = result.out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    const size_t line = out.find('\n');
    return out.rfind("id=", 0) == 0 && line != std::string::npos ? out.substr(line + 1) : out;
}

// Each case: its own data folder, $T/q with the three marked files (m.txt as owner 501:20
// with mode 0640), the service with the stand-in engine, and one scan of $T/q that is over.
class QuarantineEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeFolders(q);
        writeFile(m, "HX-TEST-MALWARE", 0640);
        ASSERT_EQ(::chown(m.c_str(), 501, 20), 0);
        writeFile(s, "HX-TEST-SUSPECT");
        writeFile(p, "HX-TEST-PUP");
        service = startWithEngine(installation);
        ASSERT_TRUE(service);
        client = std::make_unique<Client>(installation, "client-q");
        client->listen({"NtfScanStateChanged"});
        scan();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(eventually([&] { return !fileExists(m) && !fileExists(s) && !fileExists(p); }, 30s))
            << installation.log();
    }

    void TearDown() override
    {
        if (service) {
            stopService(service);
        }
    }

    // One more scan of $T/q, waited for until it finished.
    void scan()
    {
        const int id = ++scans;
        const ServiceAPIResponse started = client->ask(
            "Scan", "start",
            encodeText("MsgArgsScanConfig", "Configuration { ScanPaths: \"" + q + "\" ScanType: SCAN_TYPE_CUSTOM }"));
        ASSERT_EQ(toHex(started.result()), "08" + toHex(std::string(1, static_cast<char>(id))));
        const std::string finished = "08" + toHex(std::string(1, static_cast<char>(id))) + "10031a00";
        for (;;) {
            const auto state = client->waitFor(StateType);
            ASSERT_TRUE(state) << installation.log();
            if (toHex(state->data()) == finished) {
                break;
            }
        }
    }

    std::string archiveOf(const std::string& path) const
    {
        return installation.path("quarantine/" + path.substr(path.rfind('/') + 1) + "_" + md5Hex(path) + ".zip");
    }

    MsgArgsQuarantineItemInfo items(const std::string& filterHex = "0800")
    {
        MsgArgsQuarantineItemInfo list;
        EXPECT_TRUE(list.ParseFromString(client->ask("Quarantine", "getItems", fromHex(filterHex)).result()));
        return list;
    }

    ServiceAPIResponse onFiles(const std::string& operation, const std::vector<std::string>& paths)
    {
        MsgArgsQuarantineItem args;
        for (const auto& path : paths) {
            args.add_filename(path);
        }
        return client->ask("Quarantine", operation, encode(args));
    }

    // The stored QUARANTINE events in order, once the service stopped.
    std::vector<Properties> quarantineEvents() { return storedEvents(installation, "QUARANTINE"); }

    // "path reason" of each stored QUARANTINE event.
    std::vector<std::string> reasons()
    {
        std::vector<std::string> lines;
        for (auto& event : quarantineEvents()) {
            lines.push_back(event[FILEPATH] + " " + event[QUAR_REASON]);
        }
        return lines;
    }

    std::string rows()
    {
        return sql(installation, "etc/quarantine_metadata.db", "storage.db_key",
                   "SELECT fileName, excluded FROM quarantined_info WHERE fileName IS NOT NULL ORDER BY fileName;");
    }

    Installation installation;
    TempDir dir;
    const std::string q = dir / "q";
    const std::string m = q + "/m.txt";
    const std::string s = q + "/s.txt";
    const std::string p = q + "/p.txt";
    std::unique_ptr<ChildProcess> service;
    std::unique_ptr<Client> client;
    int scans = 0;
};

// Row 1: every class is archived enciphered under its path's digest, listed, and posted once.
TEST_F(QuarantineEndToEnd, ScanQuarantinesEveryClass)
{
    for (const std::string& path : {m, s, p}) {
        SCOPED_TRACE(path);
        const std::string archive = archiveOf(path);
        ASSERT_TRUE(fileExists(archive)) << installation.log();
        EXPECT_EQ(runChild({"/usr/bin/unzip", "-Z1", archive}).out, path.substr(path.rfind('/') + 1) + "\n");
        // 15 bytes of content, one AES block of cipher text.
        EXPECT_EQ(runChild({"/usr/bin/unzip", "-p", archive}).out.size(), 16u);
    }
    struct stat folder {};
    ASSERT_EQ(::stat(installation.path("quarantine").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);

    EXPECT_EQ(answer(installation, {"call", "Quarantine", "getItemsCount", "--data", "0800"}), "result=0803");
    std::map<std::string, std::string> types;
    const MsgArgsQuarantineItemInfo listed = items();
    for (const auto& item : listed.items()) {
        EXPECT_EQ(item.discardinfo().flags(), 7u) << item.originalpath();
        EXPECT_FALSE(item.excluded()) << item.originalpath();
        types[item.originalpath()] = item.malwaretype();
    }
    EXPECT_EQ(types, (std::map<std::string, std::string>{{m, "100"}, {s, "20"}, {p, "100"}}));
    stopService(service);

    std::map<std::string, std::string> classes;
    for (auto& event : quarantineEvents()) {
        EXPECT_EQ(event[QUAR_REASON], "0") << event[FILEPATH];
        EXPECT_TRUE(classes.emplace(event[FILEPATH], event[QUAR_ELEMENT_TYPE]).second) << "twice: " << event[FILEPATH];
    }
    EXPECT_EQ(classes, (std::map<std::string, std::string>{{m, "2"}, {s, "1"}, {p, "3"}}));
}

// Row 2: a restored file comes back whole and is left alone by the next scan; put back, it is
// archived again.
TEST_F(QuarantineEndToEnd, RestoredFileIsSkippedByTheNextScanAndPutBack)
{
    const ServiceAPIResponse restored = onFiles("restoreItem", {m});
    EXPECT_EQ(restored.error(), "");
    EXPECT_FALSE(restored.has_result());
    EXPECT_EQ(readFile(m), "HX-TEST-MALWARE");
    struct stat info {};
    ASSERT_EQ(::stat(m.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, 501u);
    EXPECT_EQ(info.st_gid, 20u);
    EXPECT_FALSE(fileExists(archiveOf(m)));

    scan();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(readFile(m), "HX-TEST-MALWARE");
    EXPECT_FALSE(fileExists(archiveOf(m)));
    EXPECT_EQ(sql(installation, "etc/quarantine_metadata.db", "storage.db_key",
                  "SELECT excluded FROM quarantined_info WHERE fileName = 'm.txt';"),
              "1\n");

    const ServiceAPIResponse putBack = onFiles("unRestoreItem", {m});
    EXPECT_EQ(putBack.error(), "");
    EXPECT_FALSE(fileExists(m));
    EXPECT_TRUE(fileExists(archiveOf(m)));
    stopService(service);

    EXPECT_EQ(rows(), "m.txt|0\np.txt|0\ns.txt|0\n");
    std::vector<std::string> ofM;
    for (const auto& line : reasons()) {
        if (line.rfind(m + " ", 0) == 0) {
            ofM.push_back(line);
        }
    }
    EXPECT_EQ(ofM, (std::vector<std::string>{m + " 0", m + " 8", m + " 1"}));
}

// Row 3: the errors name their paths, a path never quarantined is not put back, and a
// deleted item leaves neither row nor archive.
TEST_F(QuarantineEndToEnd, RouteErrorsAndDeletion)
{
    const std::string unknown = q + "/unknown.txt";
    const std::string hostname = readFile("/etc/hostname");
    EXPECT_EQ(answer(installation, {"call", "Quarantine", "unRestoreItem", "--data",
                                    toHex(encode([] {
                                        MsgArgsQuarantineItem args;
                                        args.add_filename("/etc/hostname");
                                        return args;
                                    }()))}),
              "error=can't unrestore /etc/hostname; ");
    EXPECT_EQ(readFile("/etc/hostname"), hostname);
    EXPECT_EQ(onFiles("deleteItem", {unknown}).error(), "can't delete " + unknown + "; ");

    const ServiceAPIResponse info = onFiles("getItemInfo", {m, unknown});
    EXPECT_EQ(info.error(), "can't get info " + unknown + "; ");
    MsgArgsQuarantineItemInfo known;
    ASSERT_TRUE(known.ParseFromString(info.result()));
    ASSERT_EQ(known.items_size(), 1);
    EXPECT_EQ(known.items(0).originalpath(), m);

    const ServiceAPIResponse deleted = onFiles("deleteItem", {p});
    EXPECT_EQ(deleted.error(), "");
    EXPECT_FALSE(deleted.has_result());
    EXPECT_FALSE(fileExists(archiveOf(p)));
    EXPECT_FALSE(fileExists(p));
    stopService(service);

    EXPECT_EQ(rows(), "m.txt|0\ns.txt|0\n");
    const std::vector<std::string> stored = reasons();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), p + " 8"), 1) << ::testing::PrintToString(stored);
}

// Row 4: client exclusions are counted but never listed; incomplete keys are skipped; a
// clearing takes them out again.
TEST_F(QuarantineEndToEnd, SetExcludesAddsAndClearsEntries)
{
    const auto count = [&] { return answer(installation, {"call", "Quarantine", "getItemsCount", "--data", "0800"}); };
    ASSERT_EQ(count(), "result=0803");
    MsgArgsQuarantineExcludes add;
    add.set_operation(EXCLUSIONS_ADD);
    for (const auto& [size, hash] : std::vector<std::pair<uint64_t, std::string>>{
             {10, "00112233445566778899aabbccddeeff"}, {20, "ffeeddccbbaa99887766554433221100"}}) {
        auto* key = add.add_items();
        key->set_flags(7);
        key->set_size(size);
        key->set_crc32(1234);
        key->set_hash(hash);
    }
    auto* incomplete = add.add_items();
    incomplete->set_flags(3);
    incomplete->set_size(30);
    incomplete->set_crc32(9);
    EXPECT_EQ(client->ask("Quarantine", "setExcludes", encode(add)).error(), "");
    EXPECT_EQ(count(), "result=0805");
    EXPECT_EQ(items().items_size(), 3);
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Skip incomplete discardInfo", 10s));

    MsgArgsQuarantineExcludes clear;
    clear.set_operation(EXCLUSIONS_CLEAR);
    EXPECT_EQ(client->ask("Quarantine", "setExcludes", encode(clear)).error(), "");
    EXPECT_EQ(count(), "result=0803");
    EXPECT_EQ(items().items_size(), 3);
}

// Row 5: with both periods at 0 days, the restarted service deletes the malware and gives the
// suspicious file back at start-up; the PUP waits for a user.
TEST_F(QuarantineEndToEnd, AutomaticWorkAcrossARestart)
{
    stopService(service);
    // Numbers are stored as texts in the configuration.
    service = startWithEngine(installation, R"("quarantine": {"automatic": {)"
                                            R"("delete": {"malware": {"days": {"user_value": "0"}}},)"
                                            R"("restoration": {"suspicious": {"days": {"user_value": "0"}}}}})");
    ASSERT_TRUE(service);
    ASSERT_TRUE(eventually([&] { return fileExists(s) && !fileExists(archiveOf(m)); }, 30s)) << installation.log();
    EXPECT_EQ(readFile(s), "HX-TEST-SUSPECT");
    EXPECT_FALSE(fileExists(m));
    EXPECT_TRUE(fileExists(archiveOf(p)));
    stopService(service);

    // The restored item stays as an exclusion; the deleted one has no row.
    EXPECT_EQ(rows(), "p.txt|0\ns.txt|1\n");
    const std::vector<std::string> stored = reasons();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), m + " 7"), 1) << ::testing::PrintToString(stored);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), s + " 7"), 1) << ::testing::PrintToString(stored);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), p + " 7"), 0) << ::testing::PrintToString(stored);
}

// Row 6: the "Reports" routes over the scan's events and counters.
TEST_F(QuarantineEndToEnd, ReportRoutesAfterTheScan)
{
    MsgArgsReportParameters countArgs;
    countArgs.set_timespan(REPORT_TIMESPAN_ALL);
    countArgs.add_eventstypes("QUARANTINE");
    MsgArgsEventsCount counts;
    ASSERT_TRUE(counts.ParseFromString(client->ask("Reports", "getEventsCount", encode(countArgs)).result()));
    ASSERT_EQ(counts.eventscount_size(), 1);
    EXPECT_EQ(counts.eventscount(0).eventtype(), "QUARANTINE");
    EXPECT_EQ(counts.eventscount(0).count(), 3);
    std::map<std::string, int> categories;
    for (const auto& category : counts.eventscount(0).categoryeventscount()) {
        categories[category.category()] = category.eventscount();
    }
    EXPECT_EQ(categories.count("112"), 1u) << ::testing::PrintToString(categories);
    EXPECT_EQ(categories.count("20"), 1u) << ::testing::PrintToString(categories);

    MsgArgsReportParameters newest;
    newest.set_timespan(REPORT_TIMESPAN_ALL);
    newest.set_limit(1);
    MsgArgsReport report;
    ASSERT_TRUE(report.ParseFromString(client->ask("Reports", "getEvents", encode(newest)).result()));
    ASSERT_EQ(report.events_size(), 1);
    const int32_t id = report.range().begin();
    EXPECT_EQ(report.range().end(), id);
    newest.mutable_range()->set_begin(INT32_MIN);
    newest.mutable_range()->set_end(id);
    MsgArgsReport older;
    ASSERT_TRUE(older.ParseFromString(client->ask("Reports", "getEvents", encode(newest)).result()));
    ASSERT_EQ(older.events_size(), 1);
    EXPECT_EQ(older.range().begin(), id - 1);
    EXPECT_EQ(older.range().end(), id - 1);
    EXPECT_NE(older.events(0).SerializeAsString(), report.events(0).SerializeAsString());

    EXPECT_EQ(answer(installation, {"call", "Reports", "getStatCounters"}), "result=08031003");
    EXPECT_EQ(answer(installation, {"call", "Reports", "resetEvents"}).rfind("id=", 0), 0u);
    EXPECT_EQ(answer(installation, {"call", "Reports", "getEvents", "--data", "0800"}),
              "result=12110880808080f8ffffffff0110ffffffff07");
    EXPECT_EQ(answer(installation, {"call", "Reports", "getUrlStatCounters", "--data", "0800"}),
              "result=0a02080112110880808080f8ffffffff0110ffffffff07");
    EXPECT_EQ(answer(installation, {"call", "Reports", "resetUrlStatCounters"}).rfind("id=", 0), 0u);
    EXPECT_EQ(answer(installation, {"call", "Reports", "getUrlStatCounters", "--data", "0800"}),
              "result=0a02080112110880808080f8ffffffff0110ffffffff07");
}

} // namespace
