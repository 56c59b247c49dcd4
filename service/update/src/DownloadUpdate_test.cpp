// Signature updates a client asks for, fetched by the engine of a real hx_service from an
// HTTPS source of the test's own: a newer set moves the signature date and the verdict cache
// drops its verdicts; a source that cannot be reached or trusted leaves everything as it was.

#include "Md5Hex.h"
#include "UpdateService.h"

#include <hx/test/FakeWebService.h>

#include <sstream>

#include <sys/stat.h>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

// 2025-01-03 00:00:00 UTC as 100-ns ticks since 1582-10-15.
constexpr int64_t January3 = 139551552000000000;
const std::string CatalogQuery = "/updates/fenniupdate.phtml?idSolucion=3403&Version=1&fecha=00000000&hora=000000";
const std::string SetPath = "/updates/exeid_20250103_000000.zip";

class DownloadUpdate : public UpdateService {
protected:
    void SetUp() override
    {
        UpdateService::SetUp();
        if (HasFatalFailure())
            return;
        makeFolders(www / "updates");
        FakeWebService::Options options;
        options.tls = true;
        options.arguments = {"--root", www / ""};
        peer = std::make_unique<FakeWebService>("static_https.py", "[]", options);
        const std::string base = peer->url("/updates/");
        const std::string ini = installation.path("qivapi.ini");
        writeFile(ini, readFile(ini) + "\tcatalog_url=" + base + "fenniupdate.phtml\n");
        writeFile(www / "updates/fenniupdate.phtml", base + "catalog.zip", 0644);
        set = signedSet("20250103", work / "exeid_20250103_000000.sig");
        publish("exeid_20250103_000000", "20250103", set);
    }

    // The set of that name and date (yyyymmdd) and the catalog that lists it alone.
    void publish(const std::string& stem, const std::string& date, const std::string& bytes)
    {
        writeFile(work / (stem + ".sig"), bytes);
        ::unlink((www / ("updates/" + stem + ".zip")).c_str());
        zip(www / ("updates/" + stem + ".zip"), work / (stem + ".sig"));
        writeFile(work / "catalog.xml",
                  "<CATALOG><SOLUTIONS><SOLUTION><SOLUTIONID>3403</SOLUTIONID><SOLUTIONVERSION>1</SOLUTIONVERSION>"
                  "<BODY><FILES><TYPE>1</TYPE><LIST><FILE><FILEID>1</FILEID><SubType>1</SubType><FILENAME>" + stem
                      + ".zip</FILENAME><URL>" + peer->url("/updates/") + "</URL><DATE>" + date
                      + "</DATE><HOUR>000000</HOUR><MD5>" + md5Hex(bytes)
                      + "</MD5><PATCHES></PATCHES></FILE></LIST></FILES></BODY></SOLUTION></SOLUTIONS></CATALOG>");
        ::unlink((www / "updates/catalog.zip").c_str());
        zip(www / "updates/catalog.zip", work / "catalog.xml");
    }

    // The rows of "Update"/"currentFilesInfo" that name a file, as "name id date hash updated".
    std::vector<std::string> storedFiles()
    {
        MsgArgsSignatureFilesInfo info;
        const ServiceAPIResponse answer = client->ask("Update", "currentFilesInfo");
        EXPECT_TRUE(info.ParseFromString(answer.result())) << answer.error();
        std::vector<std::string> rows;
        for (const auto& entry : info.infos())
            if (!entry.filename().empty())
                rows.push_back(entry.filename() + " " + std::to_string(entry.fileid()) + " "
                               + std::to_string(entry.filedate()) + " " + entry.filehash() + " "
                               + (entry.updated() ? "in force" : "pending"));
        return rows;
    }

    void zip(const std::string& archive, const std::string& file)
    {
        run({"/usr/bin/zip", "-j", "-q", archive, file});
        ::chmod(archive.c_str(), 0644);
    }

    // The peer's authority in the installation's CA folder, as an administrator adds one.
    void trustThePeer()
    {
        const std::string ca = installation.path("etc/ca");
        makeFolders(ca);
        ::chmod(ca.c_str(), 0755);
        writeFile(ca + "/peer.pem", readFile(peer->caPath()), 0644);
    }

    std::vector<std::string> targets() const { return peer ? peer->targets() : std::vector<std::string>{}; }

    // The answer comes at once; the update runs on and is followed through notifications.
    void updateNow(bool force)
    {
        MsgArgsUpdateNow args;
        args.set_force(force);
        const ServiceAPIResponse answer = client->ask("Update", "updateNow", encode(args));
        EXPECT_EQ(answer.error(), "");
        EXPECT_FALSE(answer.has_result());
    }

    // Scans one path to the end of its scan.
    void scan(const std::string& path)
    {
        const ServiceAPIResponse answer = client->ask(
            "Scan", "start",
            encodeText("MsgArgsScanConfig", "Configuration { ScanPaths: \"" + path + "\" ScanType: SCAN_TYPE_CUSTOM }"));
        MsgArgsScanId id;
        ASSERT_TRUE(id.ParseFromString(answer.result())) << answer.error();
        ASSERT_TRUE(finished(id.scanid())) << path;
    }

    // Waits for the end of the scan of that id, or of any scan with -1.
    bool finished(int32_t id)
    {
        while (const auto state = client->waitFor(StateType, 120s)) {
            NtfScanStateChanged change;
            EXPECT_TRUE(change.ParseFromString(state->data()));
            if ((id == -1 || change.scanid() == id) && change.scanstate() == SCAN_STATE_FINISHED)
                return true;
        }
        return false;
    }

    TempDir www;
    std::unique_ptr<FakeWebService> peer;
    std::string set;
};

TEST_F(DownloadUpdate, ANewerSetIsFetchedSwitchedToAndDatesTheSignatures)
{
    trustThePeer();
    start();
    updateNow(false);
    const auto [phases, result] = heardUntilTheEvent();
    // Each phase once, in order, and one end.
    EXPECT_EQ(phases, (std::vector<std::string>{"0+", "1+", "2+", "3+"}));
    EXPECT_EQ(result, "0");
    EXPECT_EQ(targets(), (std::vector<std::string>{CatalogQuery, "/updates/catalog.zip", SetPath}));
    // The store lists what the engine put in force.
    EXPECT_EQ(storedFiles(), (std::vector<std::string>{"exeid_20250103_000000.sig 268435457 "
                                                       + std::to_string(January3) + " " + md5Hex(set) + " in force"}));
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "signatures version changed: invalidating all local entries"));

    // Forced, the set is fetched whole again although it is the one in force.
    updateNow(true);
    EXPECT_EQ(heardUntilTheEvent().second, "0");
    const std::vector<std::string> again = targets();
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again.back(), SetPath);

    // With the cloud off the engine keeps the network settings but says it did not take them:
    // the download goes on, and to the update that is no error.
    std::istringstream lines(readFile(installation.path("log/hx_service.log")));
    int refusals = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("qivupdate]") != std::string::npos
            && line.find("Failed to configure network over qivapi instance") != std::string::npos) {
            ++refusals;
            EXPECT_NE(line.find(" INFO "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(refusals, 2);

    ChildOptions cmd;
    cmd.env = {{"APP_DATAPATH", installation.data()}, {"HX_SERVICE_API_ENDPOINT", installation.apiEndpoint()}};
    const ChildResult info = runChild({programPath("hx_cmd"), "--info", "--json"}, cmd, 60s);
    EXPECT_NE(info.out.find("\"LastUpdate\": \"2025-01-03T00:00:00\""), std::string::npos) << info.out << info.err;
    EXPECT_EQ(lastUpdate(), std::to_string(January3));
}

// The chain a new set starts: the quarantine checks its items again and keeps the one the new
// set still detects, and a file the old set let through is found and quarantined.
TEST_F(DownloadUpdate, TheNewSetReachesTheQuarantineAndTheNextScan)
{
    trustThePeer();
    start();
    client->listen({"NtfUpdate", "NtfEvent", "NtfScanStateChanged"});
    TempDir files;
    const std::string b = files / "b.bin";
    const std::string a = files / "a.bin";
    writeFile(b, kitTestString(), 0644);
    writeFile(a, SecondPattern, 0644);
    scan(b);
    scan(a);
    EXPECT_FALSE(fileExists(b)) << "the test string goes to the quarantine";
    ASSERT_TRUE(fileExists(a)) << "the second pattern is not in the shipped set";

    updateNow(false);
    EXPECT_EQ(heardUntilTheEvent().second, "0");
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "Starting re-classification for qurantined files"));
    EXPECT_TRUE(finished(-1)) << "the quarantine's own scan";
    EXPECT_FALSE(fileExists(b)) << "the new set still detects it: it stays in the quarantine";

    scan(a);
    EXPECT_FALSE(fileExists(a)) << "the new set detects the second pattern";

    // The quarantine's scan is its own: no task, its origin, and the item's quarantine path.
    stopService(service);
    int quarantineScans = 0;
    for (auto& event : storedEvents(installation, "scan")) {
        if (event[SCAN_ORIGIN] != "3")
            continue;
        ++quarantineScans;
        EXPECT_EQ(event[TASK_ID], "-1");
        EXPECT_EQ(event[SCAN_PATHS].rfind("quarantine://", 0), 0u) << event[SCAN_PATHS];
    }
    EXPECT_EQ(quarantineScans, 2) << "started and finished";
}

// A refused set costs the installation nothing: the engine's record of the set in force, the
// store's rows and the signature date stay; the same good set published again is known as the
// one installed, the source is asked with its date and nothing is fetched.
TEST_F(DownloadUpdate, ARefusedSetChangesNothingAndTheSetInForceIsAskedForWithItsDate)
{
    trustThePeer();
    start();
    updateNow(false);
    ASSERT_EQ(heardUntilTheEvent().second, "0");
    const std::string catalogRecord = installation.path("qivapi/sigs/.localCatalog.txt");
    const std::string record = readFile(catalogRecord);
    ASSERT_EQ(record, "exeid_20250103_000000 1 20250103 000000\n");
    const std::vector<std::string> stored = storedFiles();
    ASSERT_EQ(stored.size(), 1u);
    struct stat engineFile {};
    ASSERT_EQ(::stat(installation.path("qivapi/opts/0x10000001.SIG").c_str(), &engineFile), 0);
    EXPECT_EQ(engineFile.st_mode & 07777, 0600u);

    std::string tampered = signedSet("20250104", work / "tampered.sig");
    tampered[40] ^= 1;
    publish("exeid_20250104_000000", "20250104", tampered);
    size_t from = client->heard.size();
    updateNow(false);
    EXPECT_EQ(heardUntilTheEvent().second, "1");
    EXPECT_EQ(phasesUntilTheEnd(from), (std::vector<std::string>{"0+", "1+", "2+", "3-2"}));
    EXPECT_EQ(readFile(catalogRecord), record);
    EXPECT_EQ(storedFiles(), stored);
    const std::string installedQuery
        = "/updates/fenniupdate.phtml?idSolucion=3403&Version=1&fecha=20250103&hora=000000";
    EXPECT_EQ(targets().at(3), installedQuery);

    publish("exeid_20250103_000000", "20250103", set);
    const size_t asked = targets().size();
    from = client->heard.size();
    updateNow(false);
    EXPECT_EQ(phasesUntilTheEnd(from), (std::vector<std::string>{"0+", "1+", "2+", "3+"}));
    const std::vector<std::string> now = targets();
    EXPECT_EQ(std::vector<std::string>(now.begin() + static_cast<long>(asked), now.end()),
              (std::vector<std::string>{installedQuery, "/updates/catalog.zip"}));
    EXPECT_EQ(storedFiles(), stored);
    EXPECT_EQ(lastUpdate(), std::to_string(January3));
}

struct Failure {
    const char* name;
    bool trusted;
    bool running;
};

class DownloadFailure : public DownloadUpdate, public ::testing::WithParamInterface<Failure> {};

// A source that is down, or whose authority nobody added, fails the update openly and
// changes nothing.
TEST_P(DownloadFailure, FailsTheUpdateOpenlyAndChangesNothing)
{
    if (GetParam().trusted)
        trustThePeer();
    if (!GetParam().running)
        peer.reset();
    start();
    updateNow(false);
    const auto [phases, result] = heardUntilTheEvent();
    // The end says why: no source could be reached.
    EXPECT_EQ(phases, (std::vector<std::string>{"0+", "1+", "2+", "3-1"}));
    EXPECT_EQ(result, "1");
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "Failed to download signatures with error code: "));
    for (const std::string& target : targets())
        EXPECT_NE(target, SetPath);
    EXPECT_NE(lastUpdate(), std::to_string(January3));
}

INSTANTIATE_TEST_SUITE_P(Sources, DownloadFailure,
                         ::testing::Values(Failure{"PeerStopped", true, false}, Failure{"AuthorityNobodyAdded", false, true}),
                         [](const ::testing::TestParamInfo<Failure>& param) { return std::string(param.param.name); });

} // namespace
