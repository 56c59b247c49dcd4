#pragma once

#include <hx/test/Installation.h>
#include <hx/test/TestSupport.h>

#include <chrono>
#include <functional>
#include <map>
#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

// One GUI end-to-end case: its own X display (Xvfb, 1280x1024x24, a private cookie), HOME,
// runtime folder (0700) and data folder with keys from hx_api_keygen, so cases run in parallel.
// hx_gui runs against hx_fake_service or, with useData(), a real installation's data folder.
class GuiHarness {
public:
    GuiHarness();
    ~GuiHarness();
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    // Starts Xvfb with -displayfd; the display is ":<n>". Throws std::runtime_error on failure.
    void startDisplay();
    std::string display() const { return _display; }

    // Starts hx_fake_service with the script (JSON text) and waits for "listening"; the first
    // start picks a free port, later starts reuse it. False when it did not come up.
    bool startFake(const std::string& scriptJson);
    void stopFake(int signal = SIGTERM);
    // A line for the fake's standard input ("ntf …", "quit").
    void tellFake(const std::string& line);
    // The fake's record file, one JSON line per request.
    std::string records() const;

    // The endpoint hx_gui is given; before any fake a free loopback port is chosen.
    std::string endpoint();
    void setEndpoint(std::string endpoint) { _endpoint = std::move(endpoint); }
    // The data folder hx_gui reads its keys from (by default the case's own).
    void useData(std::string folder) { _data = std::move(folder); }
    std::string data() const { return _data; }

    // hx_gui against a real hx_service: the service started on the installation with its API
    // (Installation::startWithApi with that launcher and those switches), every module of it
    // logging at level 1 through its Logger route, then the display, unless one runs, and hx_gui
    // on the installation's data folder and the service's endpoint. The provisioned configuration
    // is kept: its installation copy holds the GUI client's read and write bits. Null, after a
    // test failure, when the service never answered or refused the level.
    std::unique_ptr<ChildProcess> startGuiWithService(Installation& installation,
                                                      const std::vector<std::string>& launcher = {},
                                                      const std::vector<std::string>& switches
                                                      = Installation::quietSwitches());

    // A variable hx_gui is started with, besides the harness's own (a test override, say).
    void setGuiEnv(std::string name, std::string value) { _guiEnv.emplace_back(std::move(name), std::move(value)); }
    ChildOptions guiOptions();
    // The user settings file ($HOME/.config/Halvex.ini). hx_gui starts as after its first
    // start unless firstStart() asks for the first start after installation.
    std::string userSettingsPath() const;
    void firstStart() { _firstStart = true; }
    ChildProcess& startGui(std::vector<std::string> arguments = {});
    ChildResult runGui(std::vector<std::string> arguments);
    ChildProcess& gui() { return *_gui; }
    std::string logPath() const;
    std::string socketPath() const;

    // Writes <build>/test-output/screens/<test>/<name>.png of the whole display, prints
    // "SCREENSHOT <path>" and returns the path (empty when import failed).
    std::string screenshot(const std::string& name);
    // The colour of one pixel of the display, "#RRGGBB" (empty when it cannot be read).
    std::string pixel(int x, int y);
    bool click(int x, int y);
    bool doubleClick(int x, int y);
    bool mousemove(int x, int y);
    // Turns the wheel down `steps` notches with the pointer at x, y.
    bool scrollDown(int x, int y, int steps);
    bool type(const std::string& text);
    // Presses keys by their X names ("Return", "ctrl+a"); `type` sends a new line as a line
    // feed, which dialogs do not take for Return.
    bool key(const std::string& keys);
    // Asks the mapped top-level windows of that title to close, as a window manager's close
    // button does. False when none has the title.
    bool closeWindow(const std::string& title);
    // Whether a top-level window of that title is mapped now (a quick look at the X server).
    bool windowShown(const std::string& title);
    // Starts trayer, an XEmbed tray host, along the display's top edge from its left corner, and
    // waits until it owns the tray selection. Throws std::runtime_error when it does not.
    void startTrayHost();

    // What hx_gui's test hook dumps on SIGUSR1: "window\t…" and "text\t…" lines.
    std::string visibleTexts(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The dump of what is visible, asked for until the predicate holds or the time runs out
    // (then the last dump).
    std::string visibleUntil(const std::function<bool(const std::string&)>& done,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // A look-settings variant: the build's image resource file with these keys of config.ini
    // changed or added, packed with rcc into the case's folder, and <dataFolder>/share/
    // resources.dat pointed at it. Returns the packed file. Throws std::runtime_error.
    std::string lookVariant(const std::string& dataFolder, const std::map<std::string, std::string>& changes);

    TempDir& dir() { return _dir; }
    // DISPLAY and XAUTHORITY of the case's display, for programs started by the case itself.
    ChildOptions xOptions() const;

private:
    bool xdotool(std::vector<std::string> arguments);

    TempDir _dir;
    std::string _data;
    std::string _display;
    std::string _endpoint;
    int _port = 0;
    bool _firstStart = false;
    std::vector<std::pair<std::string, std::string>> _guiEnv;
    std::unique_ptr<ChildProcess> _xvfb;
    std::unique_ptr<ChildProcess> _trayer;
    std::unique_ptr<ChildProcess> _fake;
    std::unique_ptr<ChildProcess> _gui;
};

} // namespace hx::test
