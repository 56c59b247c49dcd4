// The screens' frame on an X display against hx_fake_service: the start screen and its tiles,
// the options row and menu, the protection-issue dialog, the shutdown countdown, the first
// start, the look-settings variants and closing. Pointer moves and clicks go through xdotool
// at the places the test hook's dump gives; every case fails on any QML warning in the log.
#include "GuiScreenCase.h"

#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

using GuiFrameTest = GuiScreenCase;

// Relies on what serve() reports when called without arguments: both counters and each tile state
// checked below come from those defaults, so changing them breaks this case.
TEST_F(GuiFrameTest, TheStartScreenShowsEveryTileOfAProtectedComputer)
{
    serve();
    startGui();
    const std::string dump = startScreen();
    // The dump carries texts with their markup, hence the bold tags around DISCONNECTED. The
    // figure 12,345 also checks that the counter is shown with a thousands separator.
    for (const char* text : {"SCAN", "MY Linux NOW", "SAFE BROWSING", "ACTIVATED", "VPN", "<b>DISCONNECTED</b>",
             "ANTIVIRUS", "PROTECTED", "Scanned files", "Detected threats", "12,345", "7"}) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump << describe();
    }
    // PROTECTED is also a part of NOT PROTECTED, so this absence check is what pins the status
    // down.
    EXPECT_FALSE(hasText(dump, "NOT PROTECTED")) << dump;
    // The update tile needs ui.tileBoard.contains.updateTile, which is not set here.
    EXPECT_FALSE(hasText(dump, "LAST UPDATE")) << dump;
    harness.screenshot("start-screen");
}

TEST_F(GuiFrameTest, WithTheEngineModuleDownTheComputerIsNotProtected)
{
    // FPModule stays loaded and active, so the lost protection can come only from QIVAPIModule
    // being reported as not loaded.
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", false, 0}});
    startGui();
    const std::string dump = startScreen("NOT PROTECTED");
    EXPECT_TRUE(hasText(dump, "NOT PROTECTED")) << dump << describe();
    harness.screenshot("start-screen-not-protected");
}

TEST_F(GuiFrameTest, TheOptionsMenuOpensHelpAboutAndTheSettings)
{
    serve();
    startGui();
    startScreen();
    ASSERT_TRUE(clickItem("Halvex", "menuButton")) << harness.visibleTexts();
    ASSERT_TRUE(clickText("Halvex", "Help")) << harness.visibleTexts() << describe();
    // The link is opened outside the test's own process, so the record of opened links is polled
    // for up to 20 s. The two parts are looked for separately, which leaves their order within the
    // link open.
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            const std::string links = opened();
            return links.find("app=WebHelp") != std::string::npos && links.find("TopicId=0") != std::string::npos;
        },
        20s))
        << opened() << describe();

    // Choosing an entry ends the menu, so the button has to be clicked again before each further
    // entry.
    ASSERT_TRUE(clickItem("Halvex", "menuButton"));
    ASSERT_TRUE(clickText("Halvex", "About Halvex"));
    // The about box is a window of its own with its own title, so counting windows by that title
    // tells whether it is open.
    std::string dump = visibleUntil([](const std::string& seen) { return windowCount(seen, "About Halvex") == 1; });
    EXPECT_TRUE(hasText(dump, "Version: 1.2.3")) << dump << describe();
    EXPECT_TRUE(hasText(dump, "Build version: 4711")) << dump;
    harness.screenshot("about");
    ASSERT_TRUE(harness.closeWindow("About Halvex"));
    // An empty dump also counts zero windows, so without the check for emptiness the wait could
    // end while the box is still open. The result is not asserted; the wait only keeps the next
    // click from coming too early.
    visibleUntil([](const std::string& seen) { return !seen.empty() && windowCount(seen, "About Halvex") == 0; });

    ASSERT_TRUE(clickItem("Halvex", "menuButton"));
    ASSERT_TRUE(clickText("Halvex", "Configuration"));
    // The start screen is gone once the slide ends.
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "PROXY CONFIGURATION") && !hasText(seen, "SCAN"); });
    EXPECT_TRUE(hasText(dump, "PROXY CONFIGURATION")) << dump << describe();
    EXPECT_FALSE(hasText(dump, "SCAN")) << dump;
}

TEST_F(GuiFrameTest, TheNotificationButtonCountsTheIssuesAndOpensTheTopOne)
{
    // Safe mode, the kernel module not loaded and the protection off: three regular issues.
    serve({{"FPModule", false, ModuleNotWorking}, {"QIVAPIModule", true, 0}},
        config("diagnostic.safemode.status", "bool", "true") + "," + config("protection.av.enable", "bool", "false"));
    startGui();
    // The badge text is the number of issues, so waiting for 3 also waits until all three states
    // have reached the GUI.
    std::string dump = visibleUntil([](const std::string& seen) { return hasText(seen, "3"); });
    const Point button = itemAt(dump, "Halvex", "notificationButton");
    ASSERT_TRUE(button.valid()) << dump << describe();
    // The badge sits at the button's upper right.
    const Point badge = textAt(dump, "Halvex", "3");
    ASSERT_TRUE(badge.valid()) << dump << describe();
    // Screen coordinates grow to the right and downwards, so upper right means a larger x and a
    // smaller y than the button's own point.
    EXPECT_GT(badge.x, button.x);
    EXPECT_LT(badge.y, button.y);
    harness.screenshot("options-badge");

    ASSERT_TRUE(harness.click(button.x, button.y));
    // The dialog has the same title as the main window. One window named Halvex therefore means it
    // is closed, two mean it is open.
    dump = visibleUntil([](const std::string& seen) { return windowCount(seen, "Halvex") == 2; });
    ASSERT_EQ(windowCount(dump, "Halvex"), 2) << dump << describe();
    // The top issue's texts and buttons, in the dialog's own window.
    // The top issue, safe mode, with its texts and buttons in the dialog's own window.
    EXPECT_TRUE(hasText(dump, "The service is not working properly")) << dump;
    EXPECT_TRUE(hasText(dump, "Do you want to disable the protection with errors?")) << dump;
    EXPECT_TRUE(hasText(dump, "Disable now")) << dump;
    EXPECT_TRUE(hasText(dump, "Ignore")) << dump;
    harness.screenshot("issue-dialog");
    ASSERT_TRUE(clickText("Halvex", "Ignore"));
    dump = visibleUntil([](const std::string& seen) { return windowCount(seen, "Halvex") == 1; });
    EXPECT_EQ(windowCount(dump, "Halvex"), 1) << dump;
    // Ignoring closes the dialog but does not settle the issue: the badge still counts all three.
    EXPECT_TRUE(hasText(dump, "3")) << dump;
}

TEST_F(GuiFrameTest, TheShutdownCountdownEndsInAForcedShutdown)
{
    serve();
    // The setting makes the countdown start at 3, which keeps the case short and gives the time
    // limits below their basis.
    startGui({{"ui.window.shutdown.counter", "3"}});
    startScreen();
    NtfShutdownProcess shutdown;
    shutdown.set_info("SHUTDOWN_EXPECTED");
    service->post(shutdown);
    const std::string dump = visibleUntil([](const std::string& seen) { return windowCount(seen, "Computer Shutdown") == 1; });
    // Taken only once a dump has shown the window, so it can lag behind the real opening. That is
    // why the lower limit below is 2 s although the countdown takes about 4 s.
    const auto opened = std::chrono::steady_clock::now();
    EXPECT_TRUE(hasText(dump, "The computer will shutdown in ")) << dump << describe();
    EXPECT_TRUE(hasText(dump, "second(s)")) << dump;
    harness.screenshot("shutdown-countdown");
    // A second notice while the countdown runs opens no second one.
    service->post(shutdown);
    // One second gives a second window the time to appear, yet ends well before the countdown
    // does, so the first window must still be there and the count must be exactly 1.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(windowCount(harness.visibleTexts(), "Computer Shutdown"), 1);
    RecordedRequest forced;
    ASSERT_TRUE(service->waitForRecord("Diagnostic.forceShutdown", forced, {}, 15s)) << describe();
    const auto elapsed = std::chrono::steady_clock::now() - opened;
    // 3, 2, 1, 0 a second apart, then the call: about 4 s after the window came.
    EXPECT_GT(elapsed, 2s);
    EXPECT_LT(elapsed, 7s);
    // Keeps watching after the first call, so that a repeated one, for example from the second
    // notice, would be recorded before the count is taken.
    std::this_thread::sleep_for(2s);
    int forcedCount = 0;
    for (const RecordedRequest& record : service->records()) {
        // Nobody touches the dialog, so the countdown must run out without a cancel request at any
        // point.
        EXPECT_NE(record.route, "Diagnostic.cancelPendingShutdown");
        forcedCount += record.route == "Diagnostic.forceShutdown" ? 1 : 0;
    }
    EXPECT_EQ(forcedCount, 1);
}

TEST_F(GuiFrameTest, TheFirstStartWaitsForTheServiceAndIsRecorded)
{
    serve();
    // The service is set up first and then stopped, before the GUI starts, so the GUI meets an
    // absent service from its first moment. startAgain() later brings the same service back.
    service->stop();
    harness.firstStart();
    startGui();
    std::string dump = visibleUntil(
        [](const std::string& seen) { return hasText(seen, "STARTING FOR THE FIRST TIME AFTER INSTALLATION"); });
    ASSERT_TRUE(hasText(dump, "STARTING FOR THE FIRST TIME AFTER INSTALLATION")) << dump << describe();
    harness.screenshot("first-start");
    // That a window stays away can only be judged after giving it time to come. Five seconds
    // without the service must leave the first start notice alone on the screen.
    std::this_thread::sleep_for(5s);
    EXPECT_FALSE(harness.windowShown("Halvex")) << "the main window waits for the first start\n" << harness.visibleTexts() << describe();
    service->startAgain();
    dump = startScreen();
    EXPECT_FALSE(hasText(dump, "STARTING FOR THE FIRST TIME AFTER INSTALLATION")) << dump;
    EXPECT_TRUE(hasText(dump, "SCAN")) << dump << describe();
    // The file is polled because the flag may be written a little after the start screen shows.
    // The flag is what makes this first start count as done.
    EXPECT_TRUE(hx::test::waitForTextInFile(harness.userSettingsPath(), "ui.first.start.done=true", 10s))
        << hx::test::readFile(harness.userSettingsPath());
}

TEST_F(GuiFrameTest, MovingOntoTheScanTileShowsTheThreeScans)
{
    serve();
    startGui();
    std::string dump = startScreen();
    const Point scan = textAt(dump, "Halvex", "SCAN");
    ASSERT_TRUE(scan.valid()) << dump;
    // Only a move, no click: hovering alone has to switch the tile to its three scans.
    harness.mousemove(scan.x, scan.y);
    // Both conditions are needed, since during the change the old and the new view can be in the
    // dump together. The labels are matched with their line breaks.
    dump = visibleUntil(
        [](const std::string& seen) { return hasText(seen, "CRITICAL\nAREAS") && !hasText(seen, "SCAN"); }, 10s);
    for (const char* text : {"CRITICAL\nAREAS", "IN\nDEPTH", "MADE\nFOR YOU"}) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump;
    }
    EXPECT_FALSE(hasText(dump, "SCAN")) << dump;
    harness.screenshot("scan-tile-options");
    // Away from the tile: the full view comes back after 1500 ms, not before.
    const std::vector<int> window = windowGeometry(dump, "Halvex");
    ASSERT_EQ(window.size(), 4u);
    // The geometry is x, y, width, height. The target lies 60 left of the right edge and 20 above
    // the bottom one: a window at 100, 50 sized 800 by 600 gives 840, 630.
    harness.mousemove(window[0] + window[2] - 60, window[1] + window[3] - 20);
    const auto left = std::chrono::steady_clock::now();
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "SCAN"); }, 10s);
    EXPECT_TRUE(hasText(dump, "SCAN")) << dump;
    // The clock starts after the move has returned, when part of the 1500 ms may already be over,
    // so the limit is 100 ms lower.
    EXPECT_GT(std::chrono::steady_clock::now() - left, 1400ms);
}

TEST_F(GuiFrameTest, ACriticalIssueTurnsTheStatisticsTileAndItsLinkOpensTheHelp)
{
    // The engine module is up, so the critical issue comes from the state of FPModule alone.
    serve({{"FPModule", false, KernelNeedsDiskAccess}, {"QIVAPIModule", true, 0}});
    startGui();
    std::string dump = visibleUntil([](const std::string& seen) {
        return hasText(seen, "Halvex needs access to the disk to protect the computer.");
    });
    EXPECT_TRUE(hasText(dump, "Halvex needs access to the disk to protect the computer.")) << dump << describe();
    EXPECT_TRUE(hasText(dump, "Open hard disk access preferences...")) << dump;
    EXPECT_TRUE(hasText(dump, "Help on this problem")) << dump;
    EXPECT_FALSE(hasText(dump, "Scanned files")) << "the counters give way to the issue\n" << dump;
    harness.screenshot("start-screen-critical");
    // This link must lead to a support card with the issue's own id, unlike the menu's Help entry,
    // which opens the general web help.
    ASSERT_TRUE(clickText("Halvex", "Help on this problem"));
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            const std::string links = opened();
            return links.find("app=SupportCard") != std::string::npos && links.find("id=700079") != std::string::npos;
        },
        20s))
        << opened() << describe();
}

TEST_F(GuiFrameTest, TheUpdateTileLayoutShowsTheLastUpdateInsteadOfSafeBrowsingAndVpn)
{
    // 2020-03-21 12:00 UTC in 100 ns units since 1582-10-15.
    const long long days = 159769;
    // 159769 days make 13,804,041,600 s, noon adds 43,200 s, and times 10,000,000 this gives
    // 138,040,848,000,000,000, far beyond 32 bits. Noon keeps the date at the 21st in time zones
    // from UTC-12 to just below UTC+12.
    const unsigned long long ticks = (static_cast<unsigned long long>(days) * 86400ULL + 12 * 3600ULL) * 10000000ULL;
    serve({{"FPModule", true, ModuleActive}, {"QIVAPIModule", true, 0}},
        config("update.lastupdate.datetime", "int", std::to_string(ticks)));
    startGui({{"ui.tileBoard.contains.updateTile", "true"}});
    const std::string dump = visibleUntil([](const std::string& seen) { return hasText(seen, "LAST UPDATE"); });
    // The tile shows the date in separate texts, with the ordinal ending apart from the day: 21
    // and ST.
    for (const char* text : {"LAST UPDATE", "21", "ST", "MARCH", "2020"}) {
        EXPECT_TRUE(hasText(dump, text)) << text << "\n" << dump << describe();
    }
    EXPECT_FALSE(hasText(dump, "SAFE BROWSING")) << dump;
    EXPECT_FALSE(hasText(dump, "VPN")) << dump;
    harness.screenshot("start-screen-update-tile");
}

TEST_F(GuiFrameTest, WithoutTheSettingsScreenThereIsNoSwipeBarAndNoArrow)
{
    serve();
    startGui({{"ui.screen.configuration.enabled", "false"}});
    std::string dump = startScreen();
    const std::vector<int> window = windowGeometry(dump, "Halvex");
    ASSERT_EQ(window.size(), 4u);
    // The pointer at the right edge, where the arrow would come.
    harness.mousemove(window[0] + 790, window[1] + 300);
    // An absence cannot be waited for, so the arrow gets a fixed half second to appear before a
    // fresh dump is taken.
    std::this_thread::sleep_for(500ms);
    dump = harness.visibleTexts();
    EXPECT_FALSE(itemAt(dump, "Halvex", "swipeBar").valid()) << dump;
    EXPECT_FALSE(itemAt(dump, "Halvex", "rightArrow").valid()) << dump;
    EXPECT_FALSE(itemAt(dump, "Halvex", "leftArrow").valid()) << dump;
    // The options menu must go on working when the settings screen is switched off.
    ASSERT_TRUE(clickItem("Halvex", "menuButton"));
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "Help"); }, 10s);
    EXPECT_TRUE(hasText(dump, "Help"));
}

TEST_F(GuiFrameTest, WithTheSettingsScreenTheSwipeBarAndTheRightArrowAreThere)
{
    serve();
    startGui();
    std::string dump = startScreen();
    const std::vector<int> window = windowGeometry(dump, "Halvex");
    ASSERT_EQ(window.size(), 4u);
    EXPECT_TRUE(itemAt(dump, "Halvex", "swipeBar").valid()) << dump;
    // The same spot as in the case without the settings screen, so the two cases differ only in
    // that setting. The swipe bar needs no pointer, the arrow comes with it.
    harness.mousemove(window[0] + 790, window[1] + 300);
    dump = visibleUntil([](const std::string& seen) { return itemAt(seen, "Halvex", "rightArrow").valid(); }, 10s);
    EXPECT_TRUE(itemAt(dump, "Halvex", "rightArrow").valid()) << dump;
    // The start screen is in view and the settings lie to its right, so there is nothing to go
    // back to on the left.
    EXPECT_FALSE(itemAt(dump, "Halvex", "leftArrow").valid()) << dump;
}

TEST_F(GuiFrameTest, WithoutTheExtendedStatusTheCorporateTileShowsOk)
{
    serve();
    startGui({{"ui.statistics.tile.extended.status.enabled", "false"}});
    const std::string dump = startScreen("Ok");
    EXPECT_TRUE(hasText(dump, "Ok")) << dump << describe();
    EXPECT_FALSE(hasText(dump, "ANTIVIRUS")) << dump;
    // Either wording passes, so the case does not depend on which of the two the tile picks. The
    // line breaks and the blank after them belong to the texts.
    EXPECT_TRUE(hasText(dump, "The antivirus and advanced protection settings\n are managed by the administrator")
        || hasText(dump, "The advanced protection settings are managed\n by the administrator"))
        << dump;
    harness.screenshot("start-screen-corporate");
}

TEST_F(GuiFrameTest, ClosingTheWindowUnzoomsATileAndLeavesTheSettings)
{
    serve();
    startGui();
    std::string dump = startScreen();
    ASSERT_TRUE(clickText("Halvex", "ANTIVIRUS"));
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "Scheduled scans"); }, 10s);
    ASSERT_TRUE(hasText(dump, "Scheduled scans")) << dump << describe();
    ASSERT_TRUE(harness.closeWindow("Halvex"));
    // The window must be gone before the GUI is run again, or the checks after that could be
    // looking at the window from before the close.
    ASSERT_TRUE(hx::test::eventually([&] { return !harness.windowShown("Halvex"); }, 10s));
    // Closing only hides the window. A second run brings it back and ends at once with 0, while
    // the GUI started first goes on, so any leftover zoom would still show.
    ASSERT_EQ(harness.runGui({}).exitCode, 0);
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "SCAN") && !hasText(seen, "Scheduled scans"); });
    EXPECT_FALSE(hasText(dump, "Scheduled scans")) << dump;

    // The same round again for the settings screen: leave it by closing the window, then expect
    // the start screen on return.
    ASSERT_TRUE(clickItem("Halvex", "menuButton"));
    ASSERT_TRUE(clickText("Halvex", "Configuration"));
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "PROXY CONFIGURATION"); });
    ASSERT_TRUE(hasText(dump, "PROXY CONFIGURATION")) << dump;
    ASSERT_TRUE(harness.closeWindow("Halvex"));
    ASSERT_TRUE(hx::test::eventually([&] { return !harness.windowShown("Halvex"); }, 10s));
    ASSERT_EQ(harness.runGui({}).exitCode, 0);
    dump = visibleUntil([](const std::string& seen) { return hasText(seen, "SCAN"); });
    EXPECT_FALSE(hasText(dump, "PROXY CONFIGURATION")) << dump;
}

// Against the real service on its installation: ten seconds of the start screen log no QML
// warning.
TEST(GuiFrameWithService, TheStartScreenLogsNoQmlWarning)
{
    // Uses no fixture of the fake service: the installation, the harness and the service process
    // belong to this case, which has to end them itself.
    hx::test::Installation installation;
    hx::test::GuiHarness harness;
    std::unique_ptr<hx::test::ChildProcess> service = harness.startGuiWithService(installation);
    ASSERT_TRUE(service);
    // The ten seconds start only when the screen is complete, so they cover its normal running and
    // not just its loading.
    const std::string dump = harness.visibleUntil(
        [](const std::string& seen) { return hasText(seen, "SCAN") && hasText(seen, "ANTIVIRUS"); });
    EXPECT_TRUE(hasText(dump, "SCAN") && hasText(dump, "ANTIVIRUS")) << dump;
    std::this_thread::sleep_for(10s);
    harness.screenshot("start-screen-real-service");
    // Read before the GUI is told to quit, so messages logged while closing do not count.
    const std::string log = hx::test::readFile(harness.logPath());
    EXPECT_EQ(qmlWarnings(log), "") << log;
    // The GUI has to answer the signal with an orderly exit and code 0. It ends before the service
    // does, so it does not lose its connection while still running.
    harness.gui().sendSignal(SIGTERM);
    EXPECT_EQ(harness.gui().wait(20s).exitCode, 0);
    hx::test::stopService(service);
}

} // namespace
