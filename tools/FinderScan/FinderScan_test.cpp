// FinderScan as a file manager starts it, against a recording hx_gui in a test installation,
// the desktop files that call it, and once against the real hx_gui over the fake service.
#include "ScanRequestEncoder.h"

#include <hx/test/TestSupport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A separator at the end adds no empty part, but empty parts before it are kept: "a;b;" gives a
// and b, "a;;b" gives a, an empty part and b, and empty text gives no parts. Recorded arguments
// rely on this, since each one ends with a zero byte.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end = text.find(separator); end != std::string::npos; end = text.find(separator, start)) {
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size())
        parts.push_back(text.substr(start));
    return parts;
}

// Consoles that FinderScan leaves running become our children once it ends (we are their
// subreaper), so that they can be reaped here and no zombie outlives the test.
void adoptOrphans()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// True once the process is reaped here, or once it is not our child and no longer exists. waitpid
// has to come first, because an unreaped zombie still answers signal 0. The deadline is checked
// after a probe, so the process is looked at least once even with a zero timeout.
bool gone(pid_t pid, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid || (reaped < 0 && ::kill(pid, 0) != 0))
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

// Each test gets its own temporary installation. app/bin starts without an hx_gui, so a test that
// needs a console calls recordingGui first, and one that wants it missing simply does not.
class FinderScanTest : public ::testing::Test {
protected:
    void SetUp() override { hx::test::makeFolders(dir / "app/bin"); }

    // A stand-in console that records its arguments (each ended by a zero byte), then does tail.
    void recordingGui(const std::string& tail = "exit 0")
    {
        // The arguments go to a temporary file that is then renamed, so argv is either absent or
        // complete and never half written. The quoted "$@" keeps spaces and line feeds inside each
        // argument, and mode 0755 is needed to start the script.
        hx::test::writeFile(dir / "app/bin/hx_gui",
                            "#!/bin/sh\nprintf '%s\\0' \"$@\" > " + dir / "argv.tmp" + " && mv " + dir / "argv.tmp" + " " +
                                dir / "argv" + "\n" + tail + "\n",
                            0755);
    }

    std::vector<std::string> recorded() const { return split(hx::test::readFile(dir / "argv"), '\0'); }

    // APP_PATH points FinderScan at the test's app folder, and so at the recording console instead
    // of the built one. An empty program means the built FinderScan; the link test passes another
    // path to it.
    hx::test::ChildResult finderScan(const std::vector<std::string>& paths, const std::string& program = {})
    {
        std::vector<std::string> argv = {program.empty() ? hx::test::programPath("FinderScan") : program};
        argv.insert(argv.end(), paths.begin(), paths.end());
        hx::test::ChildOptions options;
        options.env = {{"APP_PATH", dir / "app"}};
        return hx::test::runChild(argv, options, 30s);
    }

    hx::test::TempDir dir;
};

// Two paths give two encoded parts joined by a semicolon, while a semicolon inside a path must not
// show up as a separator: the second row stays one part. The third row covers a name with bytes
// outside ASCII.
TEST_F(FinderScanTest, TheSelectionReachesTheConsoleAsOneScanRequest)
{
    recordingGui();
    struct Row {
        std::vector<std::string> paths;
        std::string request;
    };
    const Row rows[] = {
        {{"/tmp/a", "/tmp/b"}, "L3RtcC9h;L3RtcC9i"},
        {{"/tmp/a;b"}, "L3RtcC9hO2I="},
        {{"/home/user/\xc3\xa4.txt"}, "L2hvbWUvdXNlci/DpC50eHQ="},
        // An empty selection is still a scan request, one the console does not drop.
        {{}, ";"},
    };
    // The rows share one folder. Each run replaces argv, so recorded() shows the latest request.
    for (const Row& row : rows) {
        const hx::test::ChildResult result = finderScan(row.paths);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(recorded(), (std::vector<std::string>{"--scan", row.request}));
    }
}

TEST_F(FinderScanTest, ANameWithALineFeedArrivesIntact)
{
    recordingGui();
    // Only the name matters here; no such file is created.
    const std::string name = dir / "two\nlines";
    ASSERT_EQ(finderScan({name}).exitCode, 0);
    // One argument in, one request out (the console's decoding of it: ScanRequest_test).
    EXPECT_EQ(recorded(), (std::vector<std::string>{"--scan", Tivor::FinderScan::encodeScanRequest({name})}));
}

// The console's exit status 3 does not become FinderScan's own: FinderScan ends with 1, and the 3
// appears only in its log.
TEST_F(FinderScanTest, ItLogsTheSelectionInOrderAndAFailingConsole)
{
    recordingGui("exit 3");
    const hx::test::ChildResult result = finderScan({"/tmp/a", "/tmp/b"});
    EXPECT_EQ(result.exitCode, 1);
    char cwd[4096];
    // The log names FinderScan's working folder as the target, which is expected to be the same as
    // the test's.
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    // The whole error output is compared, so an extra, missing or reordered line fails the test.
    // The odd spelling in the last line is part of the text that the program prints.
    EXPECT_EQ(split(result.err, '\n'), (std::vector<std::string>{
                                          "FinderScan: enter FinderScan::finderScan",
                                          "FinderScan: FinderSync selected item at path '/tmp/a'",
                                          "FinderScan: FinderSync selected item at path '/tmp/b'",
                                          "FinderScan: ScheduleFinderScan: menu item: Scan with Halvex, target = " +
                                              std::string(cwd) + ", items = ",
                                          "FinderScan:     /tmp/a",
                                          "FinderScan:     /tmp/b",
                                          "FinderScan: FinderSacn error: exit status 3",
                                      }));
}

TEST_F(FinderScanTest, AConsoleThatIsMissingIsAnErrorAndOneThatStaysIsTheNewInstance)
{
    // No recordingGui call has been made yet, so app/bin holds no console to start.
    hx::test::ChildResult result = finderScan({"/tmp/a"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("FinderSacn error: cannot start " + dir / "app/bin/hx_gui"), std::string::npos)
        << result.err;

    // Must come before FinderScan runs: an orphan gets its new parent at the moment its old one
    // ends.
    adoptOrphans();
    // exec keeps the shell's pid for sleep, so the pid in the file is that of the process that
    // stays, and killing it leaves nothing behind.
    recordingGui("echo $$ > " + dir / "gui.pid" + "\nexec sleep 120");
    const auto began = Clock::now();
    result = finderScan({"/tmp/a"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // FinderScan watches a new console for two seconds before it takes it as one that stays; a
    // quicker return would mean it had not waited.
    EXPECT_GE(Clock::now() - began, 2s);
    // The line feed is written after the digits, so waiting for it keeps stoi from reading part of
    // a pid.
    ASSERT_TRUE(hx::test::waitForTextInFile(dir / "gui.pid", "\n"));
    const pid_t gui = std::stoi(hx::test::readFile(dir / "gui.pid"));
    EXPECT_EQ(::kill(gui, 0), 0) << "the console was left running";
    ::kill(gui, SIGKILL);
    // Reaps the console, which became our child when FinderScan ended.
    EXPECT_TRUE(gone(gui, 20s));
}

// The program is started through a link whose own name contains spaces. "a b" must stay one item:
// split at the space, the request would have three parts instead of two.
TEST_F(FinderScanTest, TheNautilusScriptLinkPassesEachSelectedItemAsOneArgument)
{
    recordingGui();
    hx::test::makeFolders(dir / "scripts");
    const std::string link = dir / "scripts/Scan with Halvex";
    ASSERT_EQ(::symlink(hx::test::programPath("FinderScan").c_str(), link.c_str()), 0);
    ASSERT_EQ(finderScan({"a b", "c"}, link).exitCode, 0);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"--scan", Tivor::FinderScan::encodeScanRequest({"a b", "c"})}));
}

TEST_F(FinderScanTest, TheDesktopFilesValidateAndTheActionsPassTheSelectionAsArguments)
{
    if (::access("/usr/bin/desktop-file-validate", X_OK) != 0)
        GTEST_SKIP() << "needs desktop-file-utils";
    const std::string source = hx::test::sourceDir() + "/install/desktop/";
    // Fills in a template and writes it to the test folder without ".in", so the validator sees
    // the real file name. The marker is 10 characters long, and the text put in its place does not
    // contain it, so searching again from the start comes to an end.
    const auto rendered = [&](const std::string& name) {
        std::string text = hx::test::readFile(source + name + ".in");
        for (std::size_t at = text.find("@APP_PATH@"); at != std::string::npos; at = text.find("@APP_PATH@"))
            text.replace(at, 10, "/opt/halvex");
        hx::test::writeFile(dir / name, text, 0644);
        return text;
    };
    for (const char* entry : {"hx_gui.desktop", "hx_gui-autostart.desktop"}) {
        rendered(entry);
        const hx::test::ChildResult result = hx::test::runChild({"/usr/bin/desktop-file-validate", dir / entry});
        EXPECT_EQ(result.exitCode, 0) << entry << result.out << result.err;
        // The validator can print remarks and still exit with 0, so its output has to be empty as
        // well.
        EXPECT_EQ(result.out + result.err, "") << entry;
    }
    // The line feeds around the expected text pin the whole line, so extra arguments or a
    // different prefix would not match.
    EXPECT_NE(rendered("hx_gui-autostart.desktop").find("\nExec=\"/opt/halvex/bin/hx_gui\" --minimize\n"),
              std::string::npos);
    const std::string kde = rendered("halvex-scan-kde.desktop");
    EXPECT_NE(kde.find("\nMimeType=all/all;inode/directory;\n"), std::string::npos);
    // %F stands for all selected files, each passed as an argument of its own, which is how
    // FinderScan takes its selection.
    EXPECT_NE(kde.find("\nExec=\"/opt/halvex/bin/FinderScan\" %F\n"), std::string::npos) << kde;
    const std::string nemo = rendered("halvex-scan.nemo_action");
    EXPECT_NE(nemo.find("\nExec=\"/opt/halvex/bin/FinderScan\" %F\n"), std::string::npos) << nemo;
    EXPECT_NE(nemo.find("\nSelection=notnone\n"), std::string::npos);
    EXPECT_NE(rendered("halvex-scan-thunar.xml").find("<command>'/opt/halvex/bin/FinderScan' %F</command>"),
              std::string::npos);
}

// The real console, connected to the fake service so that it writes its log.
class FinderScanGuiTest : public ::testing::Test {
protected:
    // The order matters: the keys and the script have to exist before the service that is given
    // their paths, and the endpoint is known only once the service has reported it.
    void SetUp() override
    {
        adoptOrphans();
        hx::test::makeFolders(dir / "home");
        hx::test::makeFolders(dir / "runtime");
        ::chmod((dir / "runtime").c_str(), 0700);
        hx::test::makeDataFolder(dir / "data");
        // The console needs its resource file, which provisioning links into the data folder.
        hx::test::makeFolders(dir / "data/share");
        const std::string program = hx::test::programPath("hx_gui");
        // Found relative to the program: for "/b/bin/hx_gui" it is
        // "/b/bin/../share/resources.0.dat". symlink does not check that its target exists, so a
        // wrong path would show only when the console starts.
        const std::string images = program.substr(0, program.rfind('/')) + "/../share/resources.0.dat";
        ASSERT_EQ(::symlink(images.c_str(), (dir / "data/share/resources.dat").c_str()), 0);
        // The group may have no entry in the group database, as can happen in a container, and
        // getgrgid then returns null.
        const struct group* group = ::getgrgid(::getegid());
        const hx::test::ChildResult keygen = hx::test::runChild({hx::test::programPath("hx_api_keygen"),
                                                                 dir / "data/etc/keys", "--group",
                                                                 group != nullptr ? group->gr_name : "root"});
        ASSERT_EQ(keygen.exitCode, 0) << keygen.err;

        const std::string pbtext = hx::test::sourceDir() + "/tests/tools/fake_service/pbtext.py";
        const hx::test::ChildResult levels =
            hx::test::runChild({pbtext, "MsgArgsLogLevels", "LogConfigurationString: \"hx_gui:1\""});
        ASSERT_EQ(levels.exitCode, 0) << levels.err;
        // Only the first line of the tool's output is the hex text; its line feed must stay out of
        // the JSON string.
        hx::test::writeFile(dir / "script.json", "{\"routes\": {\"Logger.getModulesLogLevel\": [{\"result_hex\": \"" +
                                                     levels.out.substr(0, levels.out.find('\n')) +
                                                     "\"}], \"Notification.setNtfFilter\": [{}]}}");
        // The "*" leaves the choice of a free port to the system, so tests running side by side do
        // not collide. The real address comes back in the service's first output line.
        service = std::make_unique<hx::test::ChildProcess>(std::vector<std::string>{
            hx::test::programPath("hx_fake_service"), "--endpoint", "tcp://127.0.0.1:*", "--keys",
            dir / "data/etc/keys", "--script", dir / "script.json", "--record", dir / "record.jsonl"});
        const auto deadline = Clock::now() + 20s;
        // Waiting for the line feed makes sure the line is complete. After a timeout the text has
        // no full line, and the check below reports the service's error output.
        while (service->out().find('\n') == std::string::npos && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        const std::string listening = service->out().substr(0, service->out().find('\n'));
        ASSERT_EQ(listening.rfind("listening ", 0), 0u) << service->err();
        endpoint = listening.substr(10);
    }

    // Runs before the members are destroyed, so the service is still up while the consoles shut
    // down.
    void TearDown() override
    {
        for (const pid_t pid : started) {
            ::kill(pid, SIGTERM);
            EXPECT_TRUE(gone(pid, 20s));
        }
    }

    // Used for both FinderScan and the console, so that a console started by FinderScan gets the
    // same folders and endpoint. With XDG_DATA_HOME unset the data goes below HOME, where
    // logPath() looks for the log.
    hx::test::ChildOptions options() const
    {
        hx::test::ChildOptions options;
        options.env = {{"HOME", dir / "home"},
                       {"XDG_RUNTIME_DIR", dir / "runtime"},
                       {"APP_PATH", HX_BINARY_DIR},
                       {"APP_DATAPATH", dir / "data"},
                       {"HX_SERVICE_API_ENDPOINT", endpoint},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"QT_QUICK_BACKEND", "software"},
                       // The offscreen platform plugin never frees its screen.
                       {"ASAN_OPTIONS", "detect_leaks=0"}};
        options.unsetEnv = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY"};
        return options;
    }

    // A folder the user selected in the file manager: the console scans only what exists.
    std::string selection() const
    {
        const std::string folder = dir / "selected";
        hx::test::makeFolders(folder);
        return folder;
    }
    std::string logPath() const { return dir / "home/.local/share/HalvexOrg/HalvexConsole/hx_gui.log"; }

    // The pid of the console that connected to the service, from its client identity.
    pid_t connectedGui()
    {
        if (!hx::test::waitForTextInFile(dir / "record.jsonl", "GUI_CLIENT_", 30s))
            return -1;
        const std::string records = hx::test::readFile(dir / "record.jsonl");
        // 11 is the length of "GUI_CLIENT_". stoi then stops at the first character that is not a
        // digit. Only the first match is read, so a later console in the same record would not be
        // seen.
        const std::size_t at = records.find("GUI_CLIENT_") + 11;
        const pid_t pid = std::stoi(records.substr(at));
        started.push_back(pid);
        return pid;
    }

    hx::test::TempDir dir;
    // Declared after dir, so it is destroyed first and the folder is not removed while the service
    // still uses it.
    std::unique_ptr<hx::test::ChildProcess> service;
    std::string endpoint;
    std::vector<pid_t> started;
};

TEST_F(FinderScanGuiTest, ARunningConsoleScansTheSelection)
{
    hx::test::ChildProcess gui({hx::test::programPath("hx_gui")}, options());
    // FinderScan may run only once this console is up; otherwise the test would not show that a
    // running console takes the request.
    ASSERT_GT(connectedGui(), 0);
    started.clear(); // ours: the object stops it
    struct Row {
        std::vector<std::string> selected;
        std::string logged;
    };
    // An empty selection still opens a scan window, with no paths.
    const Row rows[] = {{{selection()}, "startCustomScan [\"" + selection() + "\"]"}, {{}, "startCustomScan []"}};
    // Both rows read the same growing log. Their expected texts differ right after the opening
    // bracket, so the line of the first row cannot satisfy the second.
    for (const Row& row : rows) {
        std::vector<std::string> argv = {hx::test::programPath("FinderScan")};
        argv.insert(argv.end(), row.selected.begin(), row.selected.end());
        const hx::test::ChildResult result = hx::test::runChild(argv, options(), 60s);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(hx::test::waitForTextInFile(logPath(), row.logged, 30s)) << row.logged;
    }
    // The console must end by itself on SIGTERM within the time given.
    gui.sendSignal(SIGTERM);
    EXPECT_TRUE(gui.wait(20s).exited);
}

// No console is running here, so FinderScan has to start one from APP_PATH and the request has to
// survive until that console can show a window.
TEST_F(FinderScanGuiTest, WithoutAConsoleTheOneItStartsScansOnceItsWindowExists)
{
    const auto began = Clock::now();
    const hx::test::ChildResult result =
        hx::test::runChild({hx::test::programPath("FinderScan"), selection()}, options(), 60s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Two seconds of waiting, with room for a loaded machine.
    EXPECT_LT(Clock::now() - began, 10s);
    // Also notes the pid. The console outlives FinderScan and no object here owns it, so TearDown
    // is what stops it.
    ASSERT_GT(connectedGui(), 0);
    EXPECT_TRUE(hx::test::waitForTextInFile(logPath(), "startCustomScan [\"" + selection() + "\"]", 30s));
}

} // namespace
