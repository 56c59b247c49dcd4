// hx_gui's shell on an X display against hx_fake_service: the main window and its context,
// closing and a second launch, the tray icon on a real tray host, the critical-issue reopen
// timer, and the order of what a service that comes up later is asked. Each case has its own
// display, HOME, runtime and data folders and port.
#include "DiagnosticAnswers.h"
#include "FakeService.h"
#include "ScriptAnswers.h"

#include <hx/test/GuiHarness.h>
#include <hx/test/Installation.h>
#include <hx/test/TestSupport.h>
#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

constexpr int KernelActive = 0;
constexpr int KernelNeedsDiskAccess = 0x40000016;

std::string levels()
{
    MsgArgsLogLevels levels;
    levels.set_logconfigurationstring("hx_gui:1");
    return resultAnswer(levels);
}

std::string config(const std::string& key, const std::string& type, const std::string& value)
{
    return "\"" + key + "\": {\"type\": \"" + type + "\", \"value\": " + value + "}";
}

// The window line of the test hook's dump for that title: "x,y,w,h", empty when not shown.
std::string windowGeometry(const std::string& dump, const std::string& title)
{
    std::istringstream lines(dump);
    std::string line;
    const std::string prefix = "window\t" + title + "\t";
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return {};
}

class GuiShellTest : public ::testing::Test {
protected:
    // The service's answers besides the ones every case needs.
    void serve(const std::string& routes, const std::string& configuration)
    {
        service = std::make_unique<FakeService>(route("Logger.getModulesLogLevel", levels()) + ","
                + route("Reports.getEventsCount", emptyAnswer()) + "," + route("Reports.getStatCounters", emptyAnswer())
                + "," + route("Quarantine.getItemsCount", emptyAnswer()) + (routes.empty() ? "" : "," + routes),
            config("product.name", "string", "\"Halvex\"") + "," + config("product.language", "string", "\"eng\"")
                + (configuration.empty() ? "" : "," + configuration));
    }

    void startGui(std::vector<std::string> arguments = {})
    {
        harness.useData(service->dataDir());
        harness.setEndpoint(service->endpoint());
        const std::string program = hx::test::programPath("hx_gui");
        const std::string images = program.substr(0, program.rfind('/')) + "/../share/resources.0.dat";
        hx::test::makeFolders(service->dataDir() + "/share");
        ::unlink((service->dataDir() + "/share/resources.dat").c_str());
        ASSERT_EQ(::symlink(images.c_str(), (service->dataDir() + "/share/resources.dat").c_str()), 0);
        // Nothing here may start a unit or restart the machine.
        const std::string recorder = harness.dir() / "bin dir/systemctl";
        hx::test::makeFolders(harness.dir() / "bin dir");
        hx::test::writeFile(
            recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + (harness.dir() / "systemctl.txt") + "\"\nexit 0\n");
        ::chmod(recorder.c_str(), 0700);
        harness.setGuiEnv("HX_GUI_SYSTEMCTL", recorder);
        if (harness.display().empty()) {
            harness.startDisplay();
        }
        harness.startGui(std::move(arguments));
    }

    std::string log() const
    {
        return hx::test::fileExists(harness.logPath()) ? hx::test::readFile(harness.logPath()) : std::string();
    }

    std::string describe()
    {
        std::string text = "records:\n";
        for (const RecordedRequest& record : service->records()) {
            text += std::to_string(record.ms) + " " + record.client + " " + record.route + " " + record.dataHex + "\n";
        }
        return text + "gui stderr:\n" + harness.gui().err() + "log:\n" + log();
    }

    // The dump of what is visible, asked for until the predicate holds (or 30 s pass).
    std::string visibleUntil(
        const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout = 30s)
    {
        return harness.visibleUntil(done, timeout);
    }

    // How many pixels of the rectangle pass the test, from one capture of the display.
    int pixelsIn(int x, int y, int width, int height, const std::function<bool(int, int, int)>& test)
    {
        const hx::test::ChildResult read
            = hx::test::runChild({"/usr/bin/import", "-window", "root", "-crop",
                                     std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x)
                                         + "+" + std::to_string(y),
                                     "txt:-"},
                harness.xOptions(), 30s);
        std::istringstream lines(read.out);
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            unsigned red = 0;
            unsigned green = 0;
            unsigned blue = 0;
            const std::size_t open = line.find('(');
            if (open != std::string::npos && std::sscanf(line.c_str() + open, "(%u,%u,%u", &red, &green, &blue) == 3
                && test(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue))) {
                ++count;
            }
        }
        return count;
    }

    hx::test::GuiHarness harness;
    std::unique_ptr<FakeService> service;
};

TEST_F(GuiShellTest, TheMainWindowIsTitledFromTheServiceCentredAndClosingOnlyHidesIt)
{
    serve(kernelStatusRoute(true, KernelActive), "");
    startGui();
    // 800 x (600 + 50) in the middle of 1280 x 1024.
    std::string dump = visibleUntil([](const std::string& seen) { return !windowGeometry(seen, "Halvex").empty(); });
    EXPECT_EQ(windowGeometry(dump, "Halvex"), "240,187,800,650") << dump << describe();
    for (const char* name : {"settings", "config", "application", "notification", "debugHandler", "updateHandler",
             "serviceReport", "scaner", "scheduler", "vpn", "quarantine", "realWidth", "realHeight",
             "diagnosticHandler", "reportPrinter", "productTypeHandler", "protectionIssuesList", "trayIcon"}) {
        EXPECT_TRUE(hx::test::waitForTextInFile(harness.logPath(), std::string("context: ") + name + " ok", 20s))
            << name << "\n"
            << describe();
    }
    // The maker's blue logo at the left of the status bar, below the 600 pixels of the screen.
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            return pixelsIn(240, 787, 200, 50, [](int r, int g, int b) { return b > 150 && b > r + 60 && b > g + 30; })
                > 20;
        },
        20s));
    harness.screenshot("main-window");

    ASSERT_TRUE(harness.closeWindow("Halvex"));
    dump
        = visibleUntil([](const std::string& seen) { return !seen.empty() && windowGeometry(seen, "Halvex").empty(); });
    EXPECT_EQ(windowGeometry(dump, "Halvex"), "") << dump;
    // The process runs on, and the next launch finds it.
    EXPECT_EQ(::kill(harness.gui().pid(), 0), 0);

    const hx::test::ChildResult second = harness.runGui({});
    EXPECT_EQ(second.exitCode, 0) << second.err << describe();
    dump = visibleUntil([](const std::string& seen) { return !windowGeometry(seen, "Halvex").empty(); });
    EXPECT_EQ(windowGeometry(dump, "Halvex"), "240,187,800,650") << dump;
}

TEST_F(GuiShellTest, TheTrayTellsWhetherTheComputerIsProtectedAndAnnouncesTheKernelModuleOnce)
{
    serve(kernelStatusRoute(true, KernelActive), config("protection.av.enable", "bool", "true"));
    harness.startDisplay();
    harness.startTrayHost();
    startGui();
    // The log writes from the moment the service's level is known; the screen reports later.
    ASSERT_TRUE(hx::test::waitForTextInFile(harness.logPath(), "context: trayIcon ok", 30s)) << describe();
    // The icon sits at the tray's left end; hovering it shows its tooltip.
    std::string dump;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            harness.mousemove(200, 300);
            harness.mousemove(12, 12);
            dump = visibleUntil(
                [](const std::string& seen) { return seen.find("Computer Protected.") != std::string::npos; }, 3s);
            return dump.find("text\t\tHalvex\nComputer Protected.") != std::string::npos;
        },
        30s))
        << dump << describe();
    harness.screenshot("tray");

    // A notice that the module is active: once announced; the same state again says nothing.
    NtfModuleStatusEvent active;
    active.mutable_modulestatus()->set_modulename("FPModule");
    active.mutable_modulestatus()->set_state(true);
    active.mutable_modulestatus()->set_statuscode(KernelActive);
    service->post(active);
    dump = visibleUntil(
        [](const std::string& seen) { return seen.find("You computer is protected now") != std::string::npos; });
    EXPECT_NE(dump.find("Kernel module is loaded"), std::string::npos) << dump << describe();
    harness.screenshot("tray-balloon");
    service->post(active);
    const auto count = [this](const std::string& text) {
        const std::string all = log();
        int found = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++found;
        }
        return found;
    };
    ASSERT_TRUE(hx::test::eventually([&] { return count("Updated FPModule status") == 2; }, 20s)) << describe();
    // The dump is written from the event loop, after the second notice's work is done.
    harness.visibleTexts();
    EXPECT_EQ(count("Tray message: Kernel module is loaded"), 1) << describe();
}

TEST_F(GuiShellTest, ClickingTheMakersLogoOpensItsHomePage)
{
    serve(kernelStatusRoute(true, KernelActive),
        config("product.id", "string", "\"P\"") + "," + config("product.custom.id", "string", "\"\""));
    // The desktop's opener, first on the path: it records the address it is given.
    const std::string opener = harness.dir() / "opener/xdg-open";
    hx::test::makeFolders(harness.dir() / "opener");
    hx::test::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + (harness.dir() / "opened.txt") + "\"\n");
    ::chmod(opener.c_str(), 0700);
    harness.setGuiEnv("PATH", (harness.dir() / "opener") + ":" + std::getenv("PATH"));
    startGui();
    ASSERT_TRUE(hx::test::waitForTextInFile(harness.logPath(), "context: trayIcon ok", 30s)) << describe();
    // The logo sits at the left of the status bar, below the 600 pixels of the screen.
    ASSERT_TRUE(harness.click(303, 811));
    EXPECT_TRUE(hx::test::waitForTextInFile(harness.dir() / "opened.txt",
        "https://www.tivor.example/redirector/?app=CompanyHome&prod=P&lang=eng&custom=", 20s))
        << describe();
}

// One request as the wiring fixture lists it: the route, and for a configuration read its key.
std::string wiringLine(const RecordedRequest& record)
{
    MsgArgsOptionKey key;
    if (record.route.rfind("Configuration.get", 0) == 0 && key.ParseFromString(hx::test::fromHex(record.dataHex))) {
        return record.route + " " + key.key();
    }
    return record.route;
}

TEST_F(GuiShellTest, AServiceThatComesLaterIsAskedWhatEachConnectedRowAsksInTableOrder)
{
    serve(kernelStatusRoute(true, KernelActive), config("protection.av.enable", "bool", "true"));
    service->stop();
    startGui();
    // Without a service the window comes after the start-up wait.
    ASSERT_TRUE(hx::test::eventually([&] { return harness.windowShown("Halvex"); }, 30s));
    service->startAgain();
    RecordedRequest filter;
    ASSERT_TRUE(service->waitForRecord("Notification.setNtfFilter", filter)) << describe();
    std::vector<std::string> expected;
    std::istringstream fixture(hx::test::readFile(HX_GUI_TEST_SOURCE_DIR "/tests/GuiShell_e2e_test.wiring.txt"));
    for (std::string line; std::getline(fixture, line);) {
        if (!line.empty() && line.front() != '#') {
            expected.push_back(line);
        }
    }
    // One round per connection: what follows each filter. A connection that drops at once
    // (the transport may report one before its handshake holds) leaves a round cut short, and
    // the next round is the whole one.
    std::vector<std::string> round;
    const bool matched = hx::test::eventually(
        [&] {
            // The fake's workers record in the order they finish; the client numbers its
            // requests in the order it sends them.
            std::vector<RecordedRequest> records = service->records();
            std::sort(records.begin(), records.end(),
                      [](const RecordedRequest& a, const RecordedRequest& b) { return a.id < b.id; });
            round.clear();
            for (const RecordedRequest& record : records) {
                if (record.client != filter.client || record.id < filter.id) {
                    continue;
                }
                if (record.route == "Notification.setNtfFilter") {
                    round.clear();
                    continue;
                }
                round.push_back(wiringLine(record));
                if (round.size() == expected.size() && round == expected) {
                    return true;
                }
            }
            return false;
        },
        30s);
    std::string listed;
    for (const std::string& line : round) {
        listed += line + "\n";
    }
    EXPECT_TRUE(matched) << "last round:\n" << listed << describe();
}

TEST_F(GuiShellTest, AfterARestartOnlyTheNewApplicationObjectAsks)
{
    serve(kernelStatusRoute(true, KernelActive), "");
    startGui();
    ASSERT_TRUE(hx::test::waitForTextInFile(harness.logPath(), "context: trayIcon ok", 30s)) << describe();
    NtfProductConfigurationChangedEvent changed;
    changed.add_configurationname("product.brand.id");
    service->post(changed);
    ASSERT_TRUE(hx::test::waitForTextInFile(harness.logPath(), "Performing application restart...", 20s)) << describe();
    // The new object's screen reports once more; from then on one reports timer polls.
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            const std::string all = log();
            return all.find("context: trayIcon ok", all.find("Performing application restart...")) != std::string::npos;
        },
        30s))
        << describe();
    const auto polls = [this] {
        int count = 0;
        for (const RecordedRequest& record : service->records()) {
            count += record.route == "Reports.getStatCounters" ? 1 : 0;
        }
        return count;
    };
    const int before = polls();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(hx::test::eventually([&] { return polls() >= before + 3; }, 30s)) << describe();
    // Three polls of one 3 s timer take at least 6 s; a second, surviving timer would halve that.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 5500ms) << describe();
    // The first object's back-ends are gone: one application's worth of them was built twice,
    // and taken apart once in between.
    const std::string all = log();
    int built = 0;
    for (std::size_t at = all.find("context: trayIcon ok"); at != std::string::npos;
         at = all.find("context: trayIcon ok", at + 1)) {
        ++built;
    }
    EXPECT_EQ(built, 2);
    EXPECT_NE(all.find("destroying core backends."), std::string::npos);
}

// The console against a real service on its installation: the installed configuration lets it
// read what its handlers and its reopen timer ask.
TEST(GuiShellWithService, TheWindowIsTitledByTheServiceAndItsHandlersReadTheInstalledKeys)
{
    // No configuration of its own: the service starts from the installation's copy.
    hx::test::Installation installation;
    hx::test::GuiHarness harness;
    std::unique_ptr<hx::test::ChildProcess> service = harness.startGuiWithService(installation);
    ASSERT_TRUE(service);
    const std::string dump
        = harness.visibleUntil([](const std::string& seen) { return !windowGeometry(seen, "Halvex").empty(); });
    EXPECT_FALSE(windowGeometry(dump, "Halvex").empty()) << dump;
    EXPECT_TRUE(hx::test::waitForTextInFile(
        installation.path("log/hx_service.log"), "Configuration.getBool(0, diagnostic.safemode.status)", 20s));

    MsgArgsOptionKey key;
    key.set_profile(DEFAULT);
    key.set_key("module.gui.issues.critical.reopen.period.seconds");
    const hx::test::ChildResult answer
        = installation.probe({"call", "Configuration", "getInt", "--data", hx::test::toHex(key.SerializeAsString())});
    ASSERT_EQ(answer.exitCode, 0) << answer.err;
    const std::size_t at = answer.out.find("result=");
    ASSERT_NE(at, std::string::npos) << answer.out;
    MsgArgsOptionInt value;
    ASSERT_TRUE(
        value.ParseFromString(hx::test::fromHex(answer.out.substr(at + 7, answer.out.find('\n', at) - at - 7))));
    EXPECT_EQ(value.value(), 7200u);
    harness.gui().sendSignal(SIGTERM);
    EXPECT_EQ(harness.gui().wait(20s).exitCode, 0);
    hx::test::stopService(service);
}

class GuiReopenTest : public GuiShellTest, public ::testing::WithParamInterface<int> { };

TEST_P(GuiReopenTest, ACriticalIssueShowsAHiddenWindowAgainEveryPeriodUnlessThePeriodIsZero)
{
    const int period = GetParam();
    serve(kernelStatusRoute(false, KernelNeedsDiskAccess),
        config("module.gui.issues.critical.reopen.period.seconds", "int", std::to_string(period)));
    startGui();
    std::string dump = visibleUntil([](const std::string& seen) { return !windowGeometry(seen, "Halvex").empty(); });
    ASSERT_FALSE(windowGeometry(dump, "Halvex").empty()) << describe();
    ASSERT_TRUE(hx::test::waitForTextInFile(harness.logPath(), "context: trayIcon ok", 30s)) << describe();
    ASSERT_TRUE(harness.closeWindow("Halvex"));
    ASSERT_TRUE(hx::test::eventually([&] { return !harness.windowShown("Halvex"); }, 10s));
    const auto hidden = std::chrono::steady_clock::now();
    if (period > 0) {
        EXPECT_TRUE(hx::test::eventually([&] { return harness.windowShown("Halvex"); }, 10s)) << describe();
        EXPECT_LT(std::chrono::steady_clock::now() - hidden, 3s);
    } else {
        // Twice the other case's period, and still hidden.
        EXPECT_FALSE(hx::test::eventually([&] { return harness.windowShown("Halvex"); }, 4s));
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, GuiReopenTest, ::testing::Values(2, 0));

} // namespace
