// Signature updates a client asks for, fetched by the engine of a real hx_service from an
// HTTPS source of the test's own: a newer set moves the signature date and the verdict cache
// drops its verdicts; a source that cannot be reached or trusted leaves everything as it was.

#include "Md5Hex.h"
#include "UpdateService.h"

#include <hx/test/FakeWebService.h>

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
        const std::string set = signedSet("20250103", work / "exeid_20250103_000000.sig");
        zip(www / "updates/exeid_20250103_000000.zip", work / "exeid_20250103_000000.sig");
        writeFile(work / "catalog.xml",
                  "<CATALOG><SOLUTIONS><SOLUTION><SOLUTIONID>3403</SOLUTIONID><SOLUTIONVERSION>1</SOLUTIONVERSION>"
                  "<BODY><FILES><TYPE>1</TYPE><LIST><FILE><FILEID>1</FILEID><SubType>1</SubType><FILENAME>"
                  "exeid_20250103_000000.zip</FILENAME><URL>" + base + "</URL><DATE>20250103</DATE><HOUR>000000</HOUR>"
                  "<MD5>" + md5Hex(set) + "</MD5><PATCHES></PATCHES></FILE></LIST></FILES></BODY></SOLUTION>"
                  "</SOLUTIONS></CATALOG>");
        zip(www / "updates/catalog.zip", work / "catalog.xml");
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
};

TEST_F(DownloadUpdate, ANewerSetIsFetchedSwitchedToAndDatesTheSignatures)
{
    trustThePeer();
    start();
    updateNow(false);
    const auto [phases, result] = heardUntilTheEvent();
    EXPECT_EQ(phases, (std::vector<std::string>{"2+", "0+", "1+", "2+", "3+", "3+"}));
    EXPECT_EQ(result, "0");
    EXPECT_EQ(targets(), (std::vector<std::string>{CatalogQuery, "/updates/catalog.zip", SetPath}));
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "signatures version changed: invalidating all local entries"));

    // Forced, the set is fetched whole again although it is the one in force.
    updateNow(true);
    EXPECT_EQ(heardUntilTheEvent().second, "0");
    const std::vector<std::string> again = targets();
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again.back(), SetPath);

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
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.back(), "3-");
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
