// hx_gui's screens on an X display against hx_fake_service: the scan window, the quarantine,
// statistics, report, safe-browsing, settings and VPN screens, driven through xdotool at the
// places the test hook's dump gives; every case fails on any QML warning in the log.
#include "GuiScreenCase.h"

#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

constexpr int ForwardedScanId = 7;

class GuiScreensTest : public GuiScreenCase {
protected:
    static std::string scanIdAnswer(int id)
    {
        MsgArgsScanId scan;
        scan.set_scanid(id);
        return resultAnswer(scan);
    }

    void postState(int id, ScanState state)
    {
        NtfScanStateChanged changed;
        changed.set_scanid(id);
        changed.set_scanstate(state);
        service->post(changed);
    }

    void postProgress(int id, int progress, int total, int treats)
    {
        NtfScanProgress progressed;
        progressed.set_scanid(id);
        progressed.set_progress(progress);
        progressed.set_total(total);
        progressed.set_treats(treats);
        service->post(progressed);
    }

    std::string scanWindowShows(const std::string& text)
    {
        return visibleUntil([&](const std::string& seen) { return textAt(seen, ScanTitle, text).valid(); });
    }

    bool recorded(const std::string& route, const std::string& dataHex = {}, std::chrono::milliseconds timeout = 20s)
    {
        RecordedRequest found;
        return service->waitForRecord(
            route, found, [&](const RecordedRequest& record) { return dataHex.empty() || record.dataHex == dataHex; },
            timeout);
    }

    int count(const std::string& route)
    {
        int found = 0;
        for (const RecordedRequest& record : service->records()) {
            found += record.route == route ? 1 : 0;
        }
        return found;
    }

    static constexpr const char* ScanTitle = "Scan of Halvex";
};

TEST_F(GuiScreensTest, AForwardedScanStartsItsPathsAndFollowsItsScanToTheReport)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Scan.start", scanIdAnswer(ForwardedScanId)));
    startGui();
    startScreen();
    const hx::test::ChildResult second = harness.runGui({"--scan", "L3RtcC9hIGI=;;L3RtcC/DqQ=="});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    RecordedRequest start;
    ASSERT_TRUE(service->waitForRecord("Scan.start", start)) << describe();
    // The two decoded paths, no exclusions, a custom scan.
    EXPECT_EQ(start.dataHex, "12150a082f746d702f6120620a072f746d702fc3a92802");

    std::string dump = scanWindowShows("STARTING SCAN...");
    EXPECT_EQ(windowCount(dump, ScanTitle), 1) << dump << describe();
    EXPECT_TRUE(hasText(dump, "MADE\nFOR YOU")) << dump;
    EXPECT_TRUE(hasText(dump, "ALL")) << dump;
    postState(ForwardedScanId, SCAN_STATE_RUNNING);
    scanWindowShows("SCANNING...");
    // Another scan's notifications leave the window alone.
    postProgress(ForwardedScanId + 1, 10, 20, 9);
    postProgress(ForwardedScanId, 50, 200, 3);
    dump = scanWindowShows("50");
    EXPECT_FALSE(hasText(dump, "9")) << dump;
    // 50 of 200: a quarter of the circle, from 12 o'clock clockwise, drawn thicker.
    const Point circle = itemAt(dump, ScanTitle, "progressCircle");
    ASSERT_TRUE(circle.valid()) << dump;
    harness.screenshot("scan-progress");
    EXPECT_EQ(harness.pixel(circle.x + 14, circle.y - 14), "#FFFFFF") << "the covered quarter";
    EXPECT_EQ(harness.pixel(circle.x - 14, circle.y + 14).size(), 7u);
    EXPECT_NE(harness.pixel(circle.x - 14, circle.y + 14), "#FFFFFF") << "the thin rest";
    EXPECT_FALSE(hasText(dump, "SEE THE FULL REPORT")) << "the report waits for the end\n" << dump;

    postState(ForwardedScanId, SCAN_STATE_FINISHED);
    dump = scanWindowShows("SCAN COMPLETED");
    for (const char* text : {"3", "THREATS", "DETECTED", "SEE THE FULL REPORT"}) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump;
    }
    EXPECT_FALSE(hasText(dump, "ALL")) << dump;
    harness.screenshot("scan-completed");

    ASSERT_TRUE(clickText(ScanTitle, "SEE THE FULL REPORT"));
    RecordedRequest report;
    ASSERT_TRUE(service->waitForRecord("Reports.getEvents", report)) << describe();
    EXPECT_EQ(report.dataHex, "08001204" + hx::test::toHex("file") + "1207" + hx::test::toHex("process") + "1207"
                                  + hx::test::toHex("archive") + "18072000");
    dump = visibleUntil([](const std::string& seen) { return windowCount(seen, "Report by Halvex") == 1; });
    EXPECT_EQ(itemAt(dump, "Report by Halvex", "timeBox").valid(), false) << dump;
    harness.screenshot("report-scan");
}

TEST_F(GuiScreensTest, ACriticalAreasScanFromTheTilePausesAsksForTheShutdownAndStopsOnClose)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}},
        config("protection.av.critical.areas.list", "list_string", "[\"/usr/bin\", \"/etc\"]"),
        route("Scan.start", scanIdAnswer(ForwardedScanId)) + "," + route("Scan.pause", emptyAnswer()) + ","
            + route("Scan.updateConfig", emptyAnswer()) + "," + route("Scan.cancel", emptyAnswer()));
    startGui();
    std::string dump = startScreen();
    const Point scan = textAt(dump, "Halvex", "SCAN");
    ASSERT_TRUE(scan.valid()) << dump;
    harness.mousemove(scan.x, scan.y);
    visibleUntil([](const std::string& seen) { return hasText(seen, "CRITICAL\nAREAS") && !hasText(seen, "SCAN"); });
    ASSERT_TRUE(clickItem("Halvex", "criticalScan")) << describe();
    RecordedRequest start;
    ASSERT_TRUE(service->waitForRecord("Scan.start", start)) << describe();
    MsgArgsScanConfig sent;
    ASSERT_TRUE(sent.ParseFromString(hx::test::fromHex(start.dataHex)));
    EXPECT_EQ(std::vector<std::string>(sent.configuration().scanpaths().begin(), sent.configuration().scanpaths().end()),
              (std::vector<std::string>{"/usr/bin", "/etc"})) << describe();
    ASSERT_TRUE(sent.configuration().has_scantype());
    EXPECT_EQ(sent.configuration().scantype(), SCAN_TYPE_CRITICAL);
    EXPECT_EQ(sent.configuration().excludedpaths_size(), 0);

    dump = scanWindowShows("STARTING SCAN...");
    EXPECT_TRUE(hasText(dump, "CRITICAL\nAREAS")) << dump;
    // Not running yet: the pause button and the check box send nothing.
    ASSERT_TRUE(clickItem(ScanTitle, "pauseButton"));
    postState(ForwardedScanId, SCAN_STATE_RUNNING);
    dump = scanWindowShows("SCANNING...");
    ASSERT_TRUE(clickItem(ScanTitle, "pauseButton"));
    EXPECT_TRUE(recorded("Scan.pause", "0807")) << describe();
    EXPECT_EQ(count("Scan.pause"), 1);
    ASSERT_TRUE(clickItem(ScanTitle, "shutdownCheckBox"));
    EXPECT_TRUE(recorded("Scan.updateConfig", "080712023801")) << describe();
    harness.screenshot("scan-running");

    ASSERT_TRUE(harness.closeWindow(ScanTitle));
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "Are you sure you want to stop the scan?"); });
    EXPECT_EQ(windowCount(dump, ScanTitle), 1) << "the close waits for the answer\n" << dump;
    harness.screenshot("scan-stop-confirmation");
    ASSERT_TRUE(clickText("Halvex", "Yes")) << dump;
    EXPECT_TRUE(recorded("Scan.cancel", "0807")) << describe();
    dump = visibleUntil([](const std::string& seen) { return !seen.empty() && windowCount(seen, ScanTitle) == 0; });
    EXPECT_EQ(windowCount(dump, ScanTitle), 0) << dump;
    EXPECT_FALSE(hasText(dump, "Are you sure you want to stop the scan?")) << dump;
}

TEST_F(GuiScreensTest, ALostServiceInterruptsTheRunningScan)
{
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}}, "",
        route("Scan.start", scanIdAnswer(ForwardedScanId)));
    startGui();
    startScreen();
    harness.runGui({"--scan", "L3RtcC9hIGI="});
    scanWindowShows("STARTING SCAN...");
    postState(ForwardedScanId, SCAN_STATE_RUNNING);
    scanWindowShows("SCANNING...");
    service->stop();
    const std::string dump = scanWindowShows("SCAN INTERRUPTED");
    EXPECT_TRUE(hasText(dump, "SCAN INTERRUPTED")) << dump << describe();
    harness.screenshot("scan-interrupted");
    // Both buttons are disabled: a click sends nothing once the service is back.
    service->startAgain();
    ASSERT_TRUE(clickItem(ScanTitle, "pauseButton"));
    ASSERT_TRUE(clickItem(ScanTitle, "stopButton"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(count("Scan.pause"), 0);
    EXPECT_FALSE(hasText(harness.visibleTexts(), "Are you sure you want to stop the scan?"));
    // Over, it closes at once.
    ASSERT_TRUE(harness.closeWindow(ScanTitle));
    visibleUntil([](const std::string& seen) { return !seen.empty() && windowCount(seen, ScanTitle) == 0; });
}

} // namespace
