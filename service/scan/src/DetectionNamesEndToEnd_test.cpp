// What a user is told a detection is, through a real hx_service and the installed engine with
// the kit: the report's event and the quarantine's row of a scanned test file carry the
// detection identifier, and the service's name answer for it, which the reports and the
// quarantine screens show, is the name the shipped signature set gives the test file.
#include "EndToEnd.h"

#include <memory>
#include <string>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

constexpr char TestFileName[] = "Anti-virus test file (not a virus)";

std::string nameOf(Client& client, const std::string& detectionId)
{
    MsgArgMalwarenameRequest request;
    request.add_detectionid(static_cast<uint32_t>(std::stoul(detectionId)));
    const ServiceAPIResponse response = client.ask("Qivapi", "getMalwareName", encode(request));
    EXPECT_EQ(response.error(), "");
    MalwareInfo names;
    EXPECT_TRUE(names.ParseFromString(response.result()));
    return names.items_size() == 1 ? names.items(0).malwarename() : "";
}

TEST(DetectionNamesEndToEnd, TheReportAndTheQuarantineNameTheTestFile)
{
    Installation installation;
    TempDir dir;
    const std::string tree = dir / "tree";
    makeFolders(tree);
    const std::string sample = tree + "/eicar.com";
    writeFile(sample, kitTestString(), 0644);

    installation.configure("all:1");
    std::unique_ptr<ChildProcess> service = installation.startWithApi({}, WithDaemon);
    ASSERT_TRUE(service);
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s));
    Client client(installation, "client-names");
    client.listen({"NtfScanStateChanged"});
    ASSERT_NO_FATAL_FAILURE(firstScanToItsEnd(client, installation, tree));
    ASSERT_TRUE(eventually([&] { return !fileExists(sample); }, 30s)) << installation.log();

    // The report, as the reports screen asks for it.
    MsgArgsReportParameters today;
    today.set_timespan(REPORT_TIMESPAN_DAY);
    today.add_eventstypes("file");
    MsgArgsReport report;
    ASSERT_TRUE(report.ParseFromString(client.ask("Reports", "getEvents", encode(today)).result()));
    std::string reported;
    for (const NtfEvent& event : report.events()) {
        std::string file;
        std::string detection;
        for (const auto& property : event.properties()) {
            if (property.key() == FILENAME) {
                file = property.value();
            } else if (property.key() == DETECTION_ID) {
                detection = property.value();
            }
        }
        if (file == sample) {
            reported = detection;
        }
    }
    ASSERT_EQ(reported, "1") << report.ShortDebugString();
    EXPECT_EQ(nameOf(client, reported), TestFileName);

    // The quarantine's row of the same file.
    MsgArgsQuarantineFilter all;
    all.set_filter(0);
    MsgArgsQuarantineItemInfo items;
    ASSERT_TRUE(items.ParseFromString(client.ask("Quarantine", "getItems", encode(all)).result()));
    ASSERT_EQ(items.items_size(), 1) << items.ShortDebugString();
    EXPECT_EQ(items.items(0).originalpath(), sample);
    ASSERT_EQ(items.items(0).detectionid(), "1");
    EXPECT_EQ(nameOf(client, items.items(0).detectionid()), TestFileName);
    stopService(service);
}

} // namespace
