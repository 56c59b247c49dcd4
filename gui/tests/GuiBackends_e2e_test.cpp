// hx_gui with its back-ends against hx_fake_service: the first request, the reports polling,
// the language, the pop-ups and their answers, the resource files and the restart. Each case has
// its own X display, HOME, runtime folder, data folder and port.
#include "FakeService.h"
#include "ScriptAnswers.h"
#include "UserEvents.h"

#include <hx/test/GuiHarness.h>
#include <hx/test/TestSupport.h>
#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

// The answer to a request for one setting. Two of these joined by a comma script a first and a
// later answer.
std::string optionString(const std::string& key, const std::string& value)
{
    MsgArgsOptionString option;
    option.set_profile(DEFAULT);
    option.set_key(key);
    option.set_value(value);
    return resultAnswer(option);
}

std::string levels()
{
    MsgArgsLogLevels levels;
    levels.set_logconfigurationstring("a:2,hx_gui:1");
    return resultAnswer(levels);
}

std::string malwareName(const std::string& name)
{
    MalwareInfo info;
    auto* item = info.add_items();
    item->set_detectionid(7);
    item->set_malwarename(name);
    return resultAnswer(info);
}

#ifdef HX_TEST_HOOKS
// The pop-up cases read the test hook's dump.

// The screen position of a button in the test hook's dump, from its "button" line.
bool buttonCentre(const std::string& dump, const std::string& caption, int& x, int& y)
{
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("button\t", 0) != 0) {
            continue;
        }
        // The caption and the position are the last two tab-separated fields. In a line ending in
        // "Exclude", a tab and "1200,1000", last is the tab before 1200 and before is the one
        // ahead of Exclude.
        const std::size_t last = line.rfind('\t');
        const std::size_t before = line.rfind('\t', last - 1);
        // Both numbers have to parse; x and y are left alone by lines with another caption.
        if (line.substr(before + 1, last - before - 1) == caption &&
            std::sscanf(line.c_str() + last + 1, "%d,%d", &x, &y) == 2) {
            return true;
        }
    }
    return false;
}

// Whether a 350x150 pop-up has slid into the bottom-right corner of the harness's 1280x1024
// screen.
bool popUpInCorner(const std::string& dump)
{
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        // The geometry is the field after the last tab. At rest the pop-up is at 930,874, since
        // 930 + 350 = 1280 and 874 + 150 = 1024; while it is still sliding the sums differ.
        if (line.rfind("window\t", 0) == 0 &&
            std::sscanf(line.c_str() + line.rfind('\t') + 1, "%d,%d,%d,%d", &x, &y, &width, &height) == 4 &&
            width == 350 && height == 150 && x + width == 1280 && y + height == 1024) {
            return true;
        }
    }
    return false;
}
#endif

std::string buildShare()
{
    const std::string program = hx::test::programPath("hx_gui");
    // For a program at "build/bin/hx_gui" this gives "build/bin/../share", the share folder next
    // to the program's own.
    return program.substr(0, program.rfind('/')) + "/../share";
}

// Each case calls start() itself, once it has settled the script, the look and the program. The
// order of the members matters: they are destroyed from the last to the first, so the GUI goes
// before the service, the folders and the display it uses.
class GuiBackendsTest : public ::testing::Test {
protected:
    // The language text is one or more answers for Configuration.getString, joined by commas. With
    // images false, the data folder gets no resource file at all.
    void start(const std::string& language, const std::string& program = hx::test::programPath("hx_gui"),
               bool images = true)
    {
        // Routes whose requests a case only counts or reads get an empty answer; an answer with
        // contents is scripted just for the settings, the log levels and the malware name.
        service = std::make_unique<FakeService>(route("Configuration.getString", language) + "," +
                                                route("Logger.getModulesLogLevel", levels()) + "," +
                                                route("ActionDecisionManager.askUserResponse", emptyAnswer()) + "," +
                                                route("Reports.getEventsCount", emptyAnswer()) + "," +
                                                route("Reports.getStatCounters", emptyAnswer()) + "," +
                                                route("Quarantine.getItemsCount", emptyAnswer()) + "," +
                                                route("Notification.postUserEvent", emptyAnswer()) + "," +
                                                route("Qivapi.getMalwareName", malwareName("Trojan.X")));
        hx::test::makeFolders(home / ".config");
        // HOME points to this temporary folder, so this stands as the user's settings, with the
        // first start marked as done.
        hx::test::writeFile(home / ".config/Halvex.ini", "[General]\nui.first.start.done=true\n");
        hx::test::makeFolders(home / "runtime");
        // The XDG base directory rules ask for a runtime folder that only its owner can enter, and
        // Qt warns about other modes.
        chmod((home / "runtime").c_str(), 0700);
        hx::test::makeFolders(service->dataDir() + "/share");
        // A case that filled look gets its resources through the harness; the others get a link to
        // the build's own file.
        if (images && !look.empty()) {
            harness.lookVariant(service->dataDir(), look);
        } else if (images) {
            const std::string target = buildShare() + "/resources.0.dat";
            ASSERT_EQ(symlink(target.c_str(), (service->dataDir() + "/share/resources.dat").c_str()), 0);
        }
        // The display is started before its options are taken, since the GUI is launched with
        // them.
        harness.startDisplay();
        hx::test::ChildOptions options = harness.xOptions();
        // The software backend lets Qt Quick draw without a GPU. HX_GUI_TEST_DUMP names the file
        // that visibleUntil() reads back.
        options.env.insert(options.env.end(), {{"HOME", home.path()},
                       {"XDG_RUNTIME_DIR", home / "runtime"},
                       {"APP_DATAPATH", service->dataDir()},
                       {"HX_SERVICE_API_ENDPOINT", service->endpoint()},
                       {"HX_GUI_TEST_DUMP", home / "visible.txt"},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"QT_QUICK_BACKEND", "software"},
                       {"ASAN_OPTIONS", "detect_leaks=0"}});
        // Values inherited from the tester's session would take precedence over HOME and lead
        // settings and log out of the temporary folder.
        options.unsetEnv = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};
        gui = std::make_unique<hx::test::ChildProcess>(std::vector<std::string>{program}, options);
    }

    void TearDown() override
    {
        // Null when start() did not get as far as the launch or when a case has already dropped
        // the ended child.
        if (gui) {
            gui->sendSignal(SIGTERM);
            gui->wait(20s);
        }
    }

    std::string describe() const
    {
        std::string text = "records:\n";
        for (const RecordedRequest& record : service->records()) {
            text += std::to_string(record.ms) + " " + record.client + " " + record.route + " " + std::to_string(record.id) + "\n";
        }
        text += "gui stderr:\n" + gui->err();
        // The log is missing when the GUI ended before opening it, and the rest of the report
        // should still come out.
        if (hx::test::fileExists(logPath())) {
            text += "log:\n" + hx::test::readFile(logPath());
        }
        return text;
    }

    // Notifications reach the GUI once its filter is in force: a poll after the filter's
    // request proves the fake has taken it.
    bool waitForNotifications()
    {
        RecordedRequest filter;
        if (!service->waitForRecord("Notification.setNtfFilter", filter)) {
            return false;
        }
        RecordedRequest later;
        // Request ids rise during one life of the GUI, so a higher id was sent later: with the
        // filter at 5, a poll with id 3 is passed over and one with id 8 counts.
        return service->waitForRecord("Reports.getStatCounters", later,
                                      [&filter](const RecordedRequest& r) { return r.id > filter.id; });
    }

    // This is the default data folder below HOME, which holds because start() unsets
    // XDG_DATA_HOME.
    std::string logPath() const { return home / ".local/share/HalvexOrg/HalvexConsole/hx_gui.log"; }

    std::vector<RecordedRequest> guiRecords() const
    {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& record : service->records()) {
            // The GUI's client name carries its pid. A restart inside the same process keeps the
            // name, so the records of both lives are found.
            if (record.client == "GUI_CLIENT_" + std::to_string(gui->pid())) {
                found.push_back(record);
            }
        }
        return found;
    }

    // The visible windows' texts, asked for until the predicate holds.
    std::string visibleUntil(const std::function<bool(const std::string&)>& done)
    {
        const std::string dump = home / "visible.txt";
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::string seen;
        while (std::chrono::steady_clock::now() < deadline) {
            // The old dump has to go before the signal, so that a file found afterwards is the
            // reply to this signal and not to an earlier one.
            unlink(dump.c_str());
            gui->sendSignal(SIGUSR1);
            if (hx::test::waitForTextInFile(dump, "", 1s)) {
                seen = hx::test::readFile(dump);
                if (done(seen)) {
                    break;
                }
            }
        }
        // After 20 s the last dump is returned even though the predicate never held, or an empty
        // text if none came. Callers therefore check the result again.
        return seen;
    }

    // The subtype decides the title: the cases see "Worm detected" for the default and "Threat
    // type 5 detected" for "5".
    void postAskUser(const std::string& subtype = "110")
    {
        NtfAskUser ask;
        NtfEvent* event = ask.mutable_event();
        // The answer to the pop-up carries this id back: 42 is the byte 2a in the expected
        // requests.
        event->set_id(42);
        event->set_date(0);
        event->set_name("ASK_USER");
        event->set_sampleid(42);
        for (const auto& [key, value] : std::vector<std::pair<int, std::string>>{
                 {0x5E000000, "file"}, {0x5E000013, subtype}, {0x5E000005, "/home/u/worm.bin"}}) {
            auto* property = event->add_properties();
            property->set_key(key);
            property->set_value(value);
        }
        service->post(ask);
    }

    hx::test::GuiHarness harness;
    // Look settings changed from the build's, when a case sets any before start().
    std::map<std::string, std::string> look;
    hx::test::TempDir home;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<hx::test::ChildProcess> gui;
};

#ifdef HX_TEST_HOOKS
TEST_F(GuiBackendsTest, AsksForTheLanguageFirstThenPollsTheCountersEveryThreeSeconds)
{
    start(optionString("product.language", "eng"));
    const auto pollCount = [this] {
        std::size_t quarantine = 0;
        for (const RecordedRequest& record : guiRecords()) {
            quarantine += record.route == "Quarantine.getItemsCount";
        }
        return quarantine;
    };
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The quarantine request closes each cycle of four polls, so two of them mean two complete
    // cycles.
    while (pollCount() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    // One snapshot serves all the checks below, as the GUI goes on polling meanwhile.
    const std::vector<RecordedRequest> records = guiRecords();
    ASSERT_FALSE(records.empty());
    // The lowest id is the first request made, whatever its place in the record file.
    const auto first = std::min_element(records.begin(), records.end(),
                                        [](const RecordedRequest& a, const RecordedRequest& b) { return a.id < b.id; });
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(first->route, "Configuration.getString");
    // In protobuf's encoding 08 00 is field 1 with the value 0, and 12 10 opens field 2 with 16
    // bytes, the length of "product.language".
    EXPECT_EQ(first->dataHex, "08001210" + hx::test::toHex("product.language"));

    std::vector<std::string> polls;
    std::vector<long> quarantineTimes;
    for (const RecordedRequest& record : records) {
        if (record.route.rfind("Reports.", 0) == 0 || record.route == "Quarantine.getItemsCount") {
            polls.push_back(record.route + " " + record.dataHex);
        }
        if (record.route == "Quarantine.getItemsCount") {
            quarantineTimes.push_back(record.ms);
        }
    }
    // The entries are the route, a blank and the request's bytes in hex, so a request without data
    // ends in the blank. In the third, 08 03 is field 1 with the value 3, followed by field 2
    // twice: 4 bytes for "file" and 7 for "process".
    const std::vector<std::string> cycle = {
        "Reports.getEventsCount 08001203" + hx::test::toHex("url"),
        "Reports.getStatCounters ",
        "Reports.getEventsCount 08031204" + hx::test::toHex("file") + "1207" + hx::test::toHex("process"),
        "Quarantine.getItemsCount 0802",
    };
    ASSERT_GE(polls.size(), 8u) << describe();
    // The remainder repeats the cycle: polls 0 to 3 are compared with its four entries, and polls
    // 4 to 7 with the same four again.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(polls[i], cycle[i % 4]) << i;
    }
    ASSERT_GE(quarantineTimes.size(), 2u);
    // The period is 3000 ms; the lower bound leaves 500 ms for delays in sending and recording.
    EXPECT_GE(quarantineTimes[1] - quarantineTimes[0], 2500);
}

TEST_F(GuiBackendsTest, AnAskUserPopUpInTheConfiguredLanguageAnswersNeutralizeWhenItTimesOut)
{
    // English at start, Spanish once the service reports the language changed.
    start(optionString("product.language", "eng") + "," + optionString("product.language", "spa"));
    // A notification posted before the filter is in force would not reach the GUI, and the case
    // would wait in vain.
    ASSERT_TRUE(waitForNotifications());
    NtfProductConfigurationChangedEvent changed;
    changed.add_configurationname("product.language");
    service->post(changed);
    // The question may be posted only after the switch has been logged, as its texts are expected
    // in Spanish.
    EXPECT_TRUE(hx::test::waitForTextInFile(logPath(), "set translation from file: :/i18n/i18n_es", 20s))
        << describe();
    postAskUser();
    const std::string seen = visibleUntil([](const std::string& text) {
        // Both conditions are needed: the text is already visible while the pop-up is still
        // sliding in.
        return text.find("Worm detectado") != std::string::npos && popUpInCorner(text);
    });
    EXPECT_TRUE(popUpInCorner(seen)) << seen;
    for (const char* text : {"Worm detectado", "Ubicación:", "/home/u/worm.bin", "Neutralizar", "Excluir"}) {
        // The tab before and the newline after make the text match a whole last field, not a part
        // of a longer one.
        EXPECT_NE(seen.find(std::string("\t") + text + "\n"), std::string::npos) << text << "\n" << seen;
    }
    EXPECT_NE(seen.find(",350,150\n"), std::string::npos) << seen;
    EXPECT_FALSE(harness.screenshot("language-es").empty());
    RecordedRequest answer;
    // Nothing is clicked in this case, so the answer that arrives comes from the time-out.
    ASSERT_TRUE(service->waitForRecord("ActionDecisionManager.askUserResponse", answer));
    // 08 2a is the event's id 42, and 12 0a announces the 10 bytes of "NEUTRALIZE".
    EXPECT_EQ(answer.dataHex, "082a120a" + hx::test::toHex("NEUTRALIZE"));
}

TEST_F(GuiBackendsTest, AnAskUserPopUpAnsweredByClickingExcludeSendsExclude)
{
    start(optionString("product.language", "eng"));
    ASSERT_TRUE(waitForNotifications());
    postAskUser();
    std::string seen = visibleUntil([](const std::string& text) {
        return text.find("\tWorm detected\n") != std::string::npos && popUpInCorner(text);
    });
    for (const char* text : {"Worm detected", "Location:", "/home/u/worm.bin", "Neutralize", "Exclude"}) {
        EXPECT_NE(seen.find(std::string("\t") + text + "\n"), std::string::npos) << text << "\n" << seen;
    }
    EXPECT_FALSE(harness.screenshot("ask-user").empty());
    int x = 0;
    int y = 0;
    // The position comes from a dump taken with the pop-up at rest in the corner, so it still
    // holds when the click lands.
    ASSERT_TRUE(buttonCentre(seen, "Exclude", x, y)) << seen;
    ASSERT_TRUE(harness.click(x, y));
    RecordedRequest answer;
    ASSERT_TRUE(service->waitForRecord("ActionDecisionManager.askUserResponse", answer)) << describe();
    // The same id 42, then 12 07 for the 7 bytes of "EXCLUDE".
    EXPECT_EQ(answer.dataHex, "082a1207" + hx::test::toHex("EXCLUDE"));

    // A subtype without a name of its own is titled by its number.
    postAskUser("5");
    // The former dump was of the first pop-up, so a new one is needed for this title.
    seen = visibleUntil(
        [](const std::string& text) { return text.find("\tThreat type 5 detected\n") != std::string::npos; });
    EXPECT_NE(seen.find("\tThreat type 5 detected\n"), std::string::npos) << seen;
}

TEST_F(GuiBackendsTest, PollingStopsWhileTheServiceIsGoneAndResumesAPeriodAfterItReturns)
{
    start(optionString("product.language", "eng"));
    const auto polls = [this] {
        std::vector<long> times;
        for (const RecordedRequest& record : service->records()) {
            if (record.route == "Quarantine.getItemsCount") {
                times.push_back(record.ms);
            }
        }
        return times;
    };
    ASSERT_TRUE(hx::test::eventually([&] { return polls().size() >= 2; }, 20s)) << describe();
    service->stop();
    // Counted after the kill, when no more records can be added, so this is also the index of the
    // first poll after the return.
    const std::size_t before = polls().size();
    // Longer than the 3 s period, so at least one poll falls due while the service is away.
    std::this_thread::sleep_for(4s);
    service->startAgain();
    // Two new polls are needed: one to measure the delay after the return, and a second for the
    // distance between them.
    ASSERT_TRUE(hx::test::eventually([&] { return polls().size() >= before + 2; }, 30s)) << describe();
    // Times count from the new start: nothing was held back and sent at once on reconnecting.
    const std::vector<long> times = polls();
    EXPECT_GE(times[before], 2500) << describe();
    // The usual period is back, with the same 500 ms of tolerance.
    EXPECT_GE(times[before + 1] - times[before], 2500);
}

TEST_F(GuiBackendsTest, APopUpTakesItsColoursFromTheLookSettings)
{
    look = {{"ui.window.notification.background.color", "#c81e1e"}};
    start(optionString("product.language", "eng"));
    ASSERT_TRUE(waitForNotifications());
    postAskUser();
    const std::string seen = visibleUntil([](const std::string& text) {
        return text.find("\tWorm detected\n") != std::string::npos && popUpInCorner(text);
    });
    // The pixel below is read at a fixed place, 5 pixels in from the right and bottom edges of the
    // 1280x1024 screen, so the pop-up has to be at rest there.
    ASSERT_TRUE(popUpInCorner(seen)) << seen;
    // The pop-up's bottom-right corner, clear of its texts and buttons.
    EXPECT_EQ(harness.pixel(1275, 1019), "#C81E1E");
    harness.screenshot("look-variant");
}

TEST_F(GuiBackendsTest, AnInformationGivesWayToAQuestionAndTheClickedAnswerGoesToTheAsker)
{
    start(optionString("product.language", "eng"));
    ASSERT_TRUE(waitForNotifications());
    // Sent as "Q", while the question below comes from "P", so the destination of the reply shows
    // which of the two it was meant for.
    service->post(userEvent(5, NtfUserEvent::CLIENT_EVENT_TYPE_INFO, {{"TITLE", "Information"}, {"MESSAGE", "m"}}), "Q");
    std::string seen = visibleUntil([](const std::string& text) { return text.find("\tInformation\n") != std::string::npos; });
    ASSERT_NE(seen.find("\tInformation\n"), std::string::npos) << seen;

    service->post(userEvent(9, NtfUserEvent::CLIENT_EVENT_TYPE_ASK,
                            {{"TITLE", "Question"},
                             {"MESSAGE", "m"},
                             {"OPTION1", "Allow"},
                             {"OPTION2", "Allow always"},
                             {"DEFAULT", "option1"},
                             {"TIMEOUT", "0"}}),
                  "P");
    // Without a time-out the question does not slide in: it stays where the display puts it,
    // and is clicked once two dumps agree on where its button is.
    int x = -1;
    // Starting from -1 matches no position on the screen, so the first dump never counts as
    // settled.
    int y = -1;
    seen = visibleUntil([&x, &y](const std::string& text) {
        int nowX = 0;
        int nowY = 0;
        // A dump without the button yields false at once, whatever position is remembered from the
        // one before.
        const bool still = buttonCentre(text, "Allow always", nowX, nowY) && nowX == x && nowY == y;
        x = nowX;
        y = nowY;
        return still;
    });
    // The same dump that shows the question's button must no longer show the information.
    EXPECT_EQ(seen.find("\tInformation\n"), std::string::npos) << seen;
    EXPECT_FALSE(harness.screenshot("user-question").empty());
    ASSERT_TRUE(buttonCentre(seen, "Allow always", x, y)) << seen;
    ASSERT_TRUE(harness.click(x, y));

    RecordedRequest reply;
    ASSERT_TRUE(service->waitForRecord("Notification.postUserEvent", reply)) << describe();
    MsgArgsNtfUserEvent sent;
    // Parsing the reply lets the fields be checked one by one; its date is not looked at.
    ASSERT_TRUE(sent.ParseFromString(hx::test::fromHex(reply.dataHex)));
    EXPECT_EQ(sent.destination(), "P");
    EXPECT_EQ(sent.event().id(), 9);
    EXPECT_EQ(sent.event().type(), NtfUserEvent::CLIENT_EVENT_TYPE_REPLY);
    ASSERT_EQ(sent.event().properties_size(), 1);
    EXPECT_EQ(sent.event().properties(0).key(), "RESULT");
    // The reply names the option by its key, not by its caption. The default was option1, so this
    // value can only come from the click.
    EXPECT_EQ(sent.event().properties(0).value(), "OPTION2");
    // The information that gave way never comes back.
    seen = visibleUntil([](const std::string& text) { return text.find("\tQuestion\n") == std::string::npos; });
    EXPECT_EQ(seen.find("\tInformation\n"), std::string::npos) << seen;
}

TEST_F(GuiBackendsTest, ARebootNoticeShowsMarkupInTheProcessNameAsText)
{
    start(optionString("product.language", "eng"));
    ASSERT_TRUE(waitForNotifications());
    NtfEvent detection;
    detection.set_id(42);
    detection.set_date(0);
    detection.set_name("DETECTION");
    detection.set_sampleid(42);
    // Only the last path has a tag in its file name; the other path is plain, so the name expected
    // below can come from the last one alone.
    for (const auto& [key, value] : std::vector<std::pair<int, std::string>>{{0x5E000000, "process"},
                                                                           {0x5E000005, "/opt/evil"},
                                                                           {0x5E000011, "7"},
                                                                           {0x5E00001A, "true"},
                                                                           {0x1E000012, "/opt/<b>evil"}}) {
        auto* property = detection.add_properties();
        property->set_key(key);
        property->set_value(value);
    }
    service->post(detection);
    const std::string seen = visibleUntil([](const std::string& text) {
        return text.find("A reboot is needed") != std::string::npos && popUpInCorner(text);
    });
    // The label is rich text: the name's markup arrives escaped, so it shows as typed.
    EXPECT_NE(seen.find("<i>&lt;b&gt;evil</i></b> has been compromised"), std::string::npos) << seen;
    // Unescaped, the tag would be taken as formatting and the user would read a name without it.
    EXPECT_EQ(seen.find("<i><b>evil"), std::string::npos) << seen;
    EXPECT_FALSE(harness.screenshot("reboot-notice").empty());
}
#endif

TEST_F(GuiBackendsTest, WithoutTheImageResourceFileTheGuiEndsWithStatusOne)
{
    start(optionString("product.language", "eng"), hx::test::programPath("hx_gui"), false);
    // Nothing signals the GUI here; it has to end by itself within the 30 s.
    const hx::test::ChildResult result = gui->wait(30s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The child has ended and been waited for; dropping it keeps TearDown() from signalling and
    // waiting for it again.
    gui.reset();
}

TEST_F(GuiBackendsTest, WithoutTranslationsTheGuiStillStartsAndPolls)
{
    // A copy of the program whose installation has the images only.
    const std::string app = home / "app";
    hx::test::makeFolders(app + "/bin");
    // The copy finds this empty folder beside its bin, while the images still come through the
    // link that start() puts in the data folder.
    hx::test::makeFolders(app + "/share");
    std::filesystem::copy_file(hx::test::programPath("hx_gui"), app + "/bin/hx_gui");
    // The service asks for Spanish, a language for which this installation has no translation
    // file.
    start(optionString("product.language", "spa"), app + "/bin/hx_gui");
    RecordedRequest request;
    // A poll shows that the GUI got through its start-up and reached normal running.
    EXPECT_TRUE(service->waitForRecord("Reports.getStatCounters", request));
    // A short wait that comes back without an exit means that the program is still running after
    // its first polls.
    EXPECT_FALSE(gui->wait(100ms).exited) << describe();
}

TEST_F(GuiBackendsTest, ABrandChangeRestartsTheApplicationInTheSameProcess)
{
    start(optionString("product.language", "eng"));
    ASSERT_TRUE(waitForNotifications());
    NtfProductConfigurationChangedEvent changed;
    changed.add_configurationname("product.brand.id");
    service->post(changed);
    EXPECT_TRUE(hx::test::waitForTextInFile(logPath(), "Performing application restart...", 20s)) << describe();
    // Each start-up asks for the language before it sets its filter; the restart is a second one.
    const auto startUps = [this] {
        std::vector<RecordedRequest> records = guiRecords();
        // A new life numbers its requests from 0 again; the times tell the lives apart.
        std::sort(records.begin(), records.end(), [](const RecordedRequest& a, const RecordedRequest& b) {
            // Within the same millisecond the id decides, which keeps the requests of one life in
            // the order they were made.
            return std::tie(a.ms, a.id) < std::tie(b.ms, b.id);
        });
        std::size_t starts = 0;
        bool languageAsked = false;
        for (const RecordedRequest& record : records) {
            // Other settings may be asked for over the same route, so the request's bytes have to
            // match as well.
            if (record.route == "Configuration.getString" &&
                record.dataHex == "08001210" + hx::test::toHex("product.language")) {
                languageAsked = true;
            } else if (record.route == "Notification.setNtfFilter") {
                // A filter counts only if the language was asked for since the last one. The
                // sequence language, filter, filter, language, filter gives 2.
                starts += languageAsked ? 1 : 0;
                languageAsked = false;
            }
        }
        return starts;
    };
    EXPECT_TRUE(hx::test::eventually([&] { return startUps() >= 2; }, 20s)) << describe();
    // The wait above is content with two or more; this check rejects a third start-up seen by now,
    // as a repeated restart would cause.
    EXPECT_EQ(startUps(), 2u) << describe();
}

} // namespace
