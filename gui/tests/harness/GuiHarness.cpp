/*
 * Drives hx_gui as a child process and observes it from outside, through X tools, files and
 * signals. The constructor lays out the folders and keys. The endpoint, display, data folder and
 * extra variables are then collected in members, and guiOptions turns them into the child's
 * environment at each start. They therefore have to be settled before startGui, because a later
 * change reaches just the next start. Input goes in through xdotool, and results come back as text
 * dumps, pixels and screenshots. The fake service can be stopped and started again beside a
 * running GUI because its port is remembered.
 */
#include "hx/test/GuiHarness.h"

#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace hx::test {

namespace {

using namespace std::chrono_literals;

// Falls back to "root" when the effective group id has no entry in the group database.
std::string ownGroup()
{
    const struct group* entry = getgrgid(getegid());
    return entry != nullptr ? entry->gr_name : "root";
}

std::string randomHex(std::size_t bytes)
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string raw(bytes, '\0');
    // A short read also sets the stream's fail state, so a partly filled buffer throws instead of
    // passing its zero bytes on as random ones.
    if (!random.read(raw.data(), static_cast<std::streamsize>(bytes))) {
        throw std::runtime_error("cannot read /dev/urandom");
    }
    return toHex(raw);
}

// The first line of what the child wrote, once it is complete.
std::string firstLine(const ChildProcess& child, std::chrono::milliseconds timeout)
{
    std::string line;
    eventually(
        [&] {
            const std::string out = child.out();
            const std::size_t end = out.find('\n');
            line = end == std::string::npos ? "" : out.substr(0, end);
            return end != std::string::npos;
        },
        timeout);
    return line;
}

// GoogleTest has no current test outside a running case, hence the fallback. The result, such as
// "Suite.Case", becomes a folder name in screenshot().
std::string caseName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? "unnamed" : std::string(info->test_suite_name()) + "." + info->name();
}

} // namespace

GuiHarness::GuiHarness()
{
    makeFolders(_dir / "home");
    makeFolders(_dir / "runtime");
    // The XDG base directory specification wants the runtime folder open to its owner alone.
    chmod((_dir / "runtime").c_str(), 0700);
    makeDataFolder(_dir / "data");
    // The console's resource file, linked into the data folder as provisioning does.
    makeFolders(_dir / "data/share");
    const std::string program = programPath("hx_gui");
    // For a program at /b/bin/hx_gui this gives /b/bin/../share/resources.0.dat. When lookVariant
    // is given this data folder, it replaces the link made here.
    const std::string images = program.substr(0, program.rfind('/')) + "/../share/resources.0.dat";
    if (::symlink(images.c_str(), (_dir / "data/share/resources.dat").c_str()) != 0)
        throw std::runtime_error("cannot link the console's resource file");
    _data = _dir / "data";
    // startFake hands this key folder to the fake, even after useData() has pointed the GUI at
    // another data folder. The group is the caller's own, so no other group has to exist on the
    // machine.
    const ChildResult keygen = runChild({programPath("hx_api_keygen"), _dir / "data/etc/keys", "--group", ownGroup()});
    if (keygen.exitCode != 0) {
        throw std::runtime_error("hx_api_keygen failed: " + keygen.err);
    }
}

GuiHarness::~GuiHarness()
{
    // The GUI first, so it never sees its display go; then the fake, then the display.
    if (_gui) {
        _gui->sendSignal(SIGTERM);
        if (_gui->wait(20s).timedOut) {
            std::cerr << "hx_gui did not end on SIGTERM" << std::endl;
        }
    }
    // The remaining members go after this body in reverse order of declaration, so _dir, declared
    // first, outlives every child that uses files in it.
    _gui.reset();
    stopFake();
    // The tray host is a client of the display, so it ends before Xvfb does.
    if (_trayer) {
        _trayer->sendSignal(SIGTERM);
        _trayer->wait(20s);
    }
    if (_xvfb) {
        _xvfb->sendSignal(SIGTERM);
        _xvfb->wait(20s);
    }
}

void GuiHarness::startDisplay()
{
    // A cookie for every display number: the number is Xvfb's choice, known only once it runs.
    writeFile(_dir / "xauth.list",
              "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 " + randomHex(16) + "\n");
    // nmerge reads the numeric form written above. The 0010 before the cookie is its length in
    // hexadecimal, 16 bytes, and has to agree with the argument of randomHex.
    const ChildResult merged = runChild({"/usr/bin/xauth", "-f", _dir / "xauthority", "nmerge", _dir / "xauth.list"});
    if (merged.exitCode != 0) {
        throw std::runtime_error("xauth failed: " + merged.err);
    }
    // -noreset: by default the server resets when its last client leaves, and a client that
    // connects during the reset is turned away ("cannot open display"). The cases run short
    // clients (probes, xdotool, import) one after another beside the GUI and the tray host, so
    // the display would otherwise be lost now and then to whichever client came in at that moment.
    _xvfb = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-noreset",
                                                                    "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                                                    "-auth", _dir / "xauthority"});
    // With -displayfd 1 the server writes its display number to standard output once it is ready
    // for clients, so this line gives both the number and the moment to go on.
    const std::string number = firstLine(*_xvfb, 30s);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("Xvfb did not start: " + _xvfb->err());
    }
    // Set last, after all checks: an empty _display means "no display" to guiOptions and
    // startGuiWithService. The number 99 becomes ":99".
    _display = ":" + number;
}

// Useful after startDisplay(); before it, DISPLAY would be an empty string and the X clients could
// not connect.
ChildOptions GuiHarness::xOptions() const
{
    ChildOptions options;
    options.env = {{"DISPLAY", _display}, {"XAUTHORITY", _dir / "xauthority"}};
    return options;
}

bool GuiHarness::startFake(const std::string& scriptJson)
{
    writeFile(_dir / "script.json", scriptJson);
    // The "*" leaves the choice of port to the fake. _port is already set after an earlier start
    // or after endpoint() picked one, and then the fake has to listen exactly there, since a GUI
    // may have been given that address.
    const std::string listen = _port == 0 ? "tcp://127.0.0.1:*" : "tcp://127.0.0.1:" + std::to_string(_port);
    ChildOptions options;
    // tellFake writes to this pipe.
    options.stdinPipe = true;
    // A port just given up by a stopped fake may take a moment to bind again.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::string line;
    // The deadline is looked at after an attempt, not during it, so an attempt begun shortly
    // before it can still run for its own waits of 20 s each.
    do {
        _fake = std::make_unique<ChildProcess>(std::vector<std::string>{programPath("hx_fake_service"), "--endpoint",
                                                                        listen, "--keys", _dir / "data/etc/keys",
                                                                        "--script", _dir / "script.json", "--record",
                                                                        _dir / "record.jsonl"},
                                               options);
        line = firstLine(*_fake, 20s);
        if (line.rfind("listening tcp://127.0.0.1:", 0) == 0) {
            break;
        }
        // The failed child gets time to end before the next attempt takes its place with the same
        // port and record file.
        _fake->wait(20s);
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    // The loop also ends when time runs out, so the last line has to be tested again. On false,
    // _fake still holds the last attempt until stopFake() or another start.
    if (line.rfind("listening tcp://127.0.0.1:", 0) != 0) {
        return false;
    }
    _port = std::stoi(line.substr(line.rfind(':') + 1));
    // An endpoint set through setEndpoint() is kept, and the GUI then goes on using that one
    // rather than the fake's.
    if (_endpoint.empty()) {
        _endpoint = "tcp://127.0.0.1:" + std::to_string(_port);
    }
    return true;
}

// Does nothing when no fake is held. _port and _endpoint stay, so the next startFake comes back at
// the same address.
void GuiHarness::stopFake(int signal)
{
    if (_fake) {
        _fake->sendSignal(signal);
        _fake->wait(20s);
    }
    _fake.reset();
}

void GuiHarness::tellFake(const std::string& line)
{
    if (!_fake) {
        throw std::runtime_error("no hx_fake_service runs");
    }
    _fake->writeStdin(line + "\n");
}

std::string GuiHarness::records() const
{
    return fileExists(_dir / "record.jsonl") ? readFile(_dir / "record.jsonl") : std::string();
}

// Fixes the port on first use, so the GUI can be started before its service: a later startFake
// listens on the port chosen here. An endpoint given by setEndpoint() is returned as it is and
// leaves _port alone.
std::string GuiHarness::endpoint()
{
    if (_endpoint.empty()) {
        _port = freeLoopbackPort();
        _endpoint = "tcp://127.0.0.1:" + std::to_string(_port);
    }
    return _endpoint;
}

std::unique_ptr<ChildProcess> GuiHarness::startGuiWithService(Installation& installation,
                                                              const std::vector<std::string>& launcher,
                                                              const std::vector<std::string>& switches)
{
    std::unique_ptr<ChildProcess> service = installation.startWithApi(launcher, switches);
    if (!service) {
        return nullptr;
    }
    // The level comes through the API: a configuration written for it would lack the client bits.
    Tivor::ServiceAPI::MsgArgsLogLevels all;
    all.set_logconfigurationstring("all:1");
    // The serialized message is binary and may hold zero bytes, which a command-line argument
    // cannot carry, so it travels as hex.
    const ChildResult set
        = installation.probe({"call", "Logger", "setModulesLogLevel", "--data", toHex(all.SerializeAsString())});
    if (set.exitCode != 0) {
        ADD_FAILURE() << "the service refused the log level: " << set.out << set.err;
        return nullptr;
    }
    // The data folder and the endpoint go together: the keys the GUI reads must be those of the
    // service it talks to. Both have to be set before startGui, which reads them through
    // guiOptions.
    useData(installation.data());
    setEndpoint(installation.apiEndpoint());
    if (_display.empty()) {
        startDisplay();
    }
    startGui();
    // The caller owns the service and has to keep it for as long as the GUI needs it; the harness
    // itself holds just the GUI.
    return service;
}

// Built afresh for each start, so it reflects the members as they are then. It is not const
// because endpoint() may choose a port on the way. HX_GUI_TEST_DUMP names the file visibleTexts
// reads.
ChildOptions GuiHarness::guiOptions()
{
    ChildOptions options;
    options.env = {{"HOME", _dir / "home"},
                   {"XDG_RUNTIME_DIR", _dir / "runtime"},
                   {"APP_DATAPATH", _data},
                   {"HX_SERVICE_API_ENDPOINT", endpoint()},
                   {"HX_GUI_TEST_DUMP", _dir / "visible.txt"},
                   {"QT_QUICK_BACKEND", "software"},
                   // Qt's platform plugins keep some of their allocations to the end.
                   {"ASAN_OPTIONS", "detect_leaks=0"}};
    if (_display.empty()) {
        options.env.emplace_back("QT_QPA_PLATFORM", "offscreen");
        // Also drops a DISPLAY inherited from the developer's session, so that a case without its
        // own display stays off that desktop.
        options.unsetEnv = {"DISPLAY"};
    } else {
        options.env.emplace_back("QT_QPA_PLATFORM", "xcb");
        options.env.emplace_back("DISPLAY", _display);
        options.env.emplace_back("XAUTHORITY", _dir / "xauthority");
    }
    // With these unset, the XDG defaults under HOME apply, which is where userSettingsPath() and
    // logPath() look.
    options.unsetEnv.insert(options.unsetEnv.end(), {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
    options.env.insert(options.env.end(), _guiEnv.begin(), _guiEnv.end());
    return options;
}

std::string GuiHarness::userSettingsPath() const
{
    return _dir / "home/.config/Halvex.ini";
}

ChildProcess& GuiHarness::startGui(std::vector<std::string> arguments)
{
    // Unless the case is about the first start, the user has been through it.
    if (!_firstStart && !fileExists(userSettingsPath())) {
        // Reached when no settings file exists yet; one written by the test or saved by an earlier
        // run is kept across a restart.
        makeFolders(_dir / "home/.config");
        writeFile(userSettingsPath(), "[General]\nui.first.start.done=true\n");
    }
    arguments.insert(arguments.begin(), programPath("hx_gui"));
    // The new child is created before the assignment destroys the previous object, so a test that
    // restarts the GUI should end the first one beforehand. The returned reference is good until
    // the next startGui.
    _gui = std::make_unique<ChildProcess>(arguments, guiOptions());
    return *_gui;
}

// For runs that end by themselves within 30 s. It leaves _gui alone, so it can be used beside a
// started GUI, and unlike startGui it writes no settings file.
ChildResult GuiHarness::runGui(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), programPath("hx_gui"));
    return runChild(arguments, guiOptions(), 30s);
}

std::string GuiHarness::logPath() const
{
    return _dir / "home/.local/share/HalvexOrg/HalvexConsole/hx_gui.log";
}

// For user id 1000 the name is runtime/1000HalvexOrgHalvexConsole.socket. visibleTexts takes the
// file's existence as the sign that the GUI is ready for its signal.
std::string GuiHarness::socketPath() const
{
    return _dir / ("runtime/" + std::to_string(getuid()) + "HalvexOrgHalvexConsole.socket");
}

std::string GuiHarness::pixel(int x, int y)
{
    const ChildResult read = runChild({"/usr/bin/import", "-window", "root", "-crop",
                                       "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"},
                                      xOptions(), 30s);
    // A header line, then "0,0: (43,47,54)  #2B2F36  srgb(...)"; the hex form's width follows
    // the display's depth, the decimal one does not.
    const std::size_t open = read.out.find('(', read.out.find('\n'));
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;
    // Without a header line the inner search yields npos, and a search from there finds nothing,
    // so unexpected output ends here as well.
    if (read.exitCode != 0 || open == std::string::npos ||
        std::sscanf(read.out.c_str() + open, "(%u,%u,%u", &red, &green, &blue) != 3) {
        return {};
    }
    // Room for "#", six digits and the terminating zero. The masks hold each part to two digits:
    // (255,0,16) becomes "#FF0010".
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", red & 0xFF, green & 0xFF, blue & 0xFF);
    return colour;
}

// Copies config.ini with the changes, points a copy of the resource list at it, packs that with
// rcc and swaps the link in the data folder. The build's own files are just read, so cases running
// in parallel do not disturb each other.
std::string GuiHarness::lookVariant(const std::string& dataFolder, const std::map<std::string, std::string>& changes)
{
    const std::string bin = programPath("hx_gui");
    const std::string build = bin.substr(0, bin.rfind("/bin/"));
    std::string qrc = readFile(build + "/gui/resources.qrc");
    const std::string marker = "<file alias=\"config.ini\">";
    const std::size_t at = qrc.find(marker);
    if (at == std::string::npos) {
        throw std::runtime_error("no config.ini in " + build + "/gui/resources.qrc");
    }
    const std::size_t pathStart = at + marker.size();
    const std::size_t pathEnd = qrc.find('<', pathStart);
    // The path is the text between the marker and the next "<", and it is opened exactly as it
    // stands in the list.
    std::istringstream lines(readFile(qrc.substr(pathStart, pathEnd - pathStart)));
    std::map<std::string, std::string> pending = changes;
    std::string config;
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        // The key is everything before the first "=", spaces included. A line without "=", such as
        // a section header or a blank one, gets an empty key and is copied unchanged.
        const std::string key = equals == std::string::npos ? std::string() : line.substr(0, equals);
        if (const auto change = pending.find(key); !key.empty() && change != pending.end()) {
            line = key + "=" + change->second;
            // Erasing the entry leaves the keys the file lacks for the loop below. It also means
            // that just the first of repeated keys changes: "a=1", "a=2" with a set to 9 becomes
            // "a=9", "a=2".
            pending.erase(change);
        }
        config += line + "\n";
    }
    // New keys go to the end of the file, and so into its last section if it has any.
    for (const auto& [key, value] : pending) {
        config += key + "=" + value + "\n";
    }
    const std::string folder = _dir / "look";
    makeFolders(folder);
    writeFile(folder + "/config.ini", config);
    qrc.replace(pathStart, pathEnd - pathStart, folder + "/config.ini");
    // rcc resolves relative paths against the folder of the list it reads. This copy lies
    // elsewhere, so the other entries have to be absolute paths to be found.
    writeFile(folder + "/resources.qrc", qrc);
    const std::string packed = folder + "/resources.dat";
    const ChildResult rcc =
        runChild({"/usr/lib/qt5/bin/rcc", "-binary", folder + "/resources.qrc", "-o", packed}, {}, 60s);
    if (rcc.exitCode != 0) {
        throw std::runtime_error("rcc failed: " + rcc.err);
    }
    makeFolders(dataFolder + "/share");
    const std::string link = dataFolder + "/share/resources.dat";
    ::unlink(link.c_str());
    // symlink refuses a name that exists, which is why the old link is removed first; that there
    // was none to remove does not matter.
    if (::symlink(packed.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("cannot link " + link);
    }
    return packed;
}

std::string GuiHarness::screenshot(const std::string& name)
{
    const std::string bin = programPath("hx_gui");
    const std::string build = bin.substr(0, bin.rfind("/bin/"));
    const std::string folder = build + "/test-output/screens/" + caseName();
    makeFolders(folder);
    const std::string path = folder + "/" + name + ".png";
    // A loaded display can still be drawing what the text dump already lists: the picture is
    // kept once two shots in a row agree (a screen that never settles keeps the last shot).
    std::string previous;
    // Six shots have five pauses between them, 1.25 s in all, besides the time import takes.
    for (int shot = 0; shot < 6; ++shot) {
        if (shot > 0) {
            std::this_thread::sleep_for(250ms);
        }
        // Without the date and time chunks, two shots of the same picture are equal byte for byte.
        // With them the comparison below could fail although nothing on the screen had changed.
        const ChildResult taken = runChild(
            {"/usr/bin/import", "-window", "root", "-define", "png:exclude-chunk=date,time", path}, xOptions(), 30s);
        if (taken.exitCode != 0) {
            std::cerr << "import failed: " << taken.err << std::endl;
            return "";
        }
        std::string image = readFile(path);
        if (image == previous) {
            break;
        }
        previous = std::move(image);
    }
    std::cout << "SCREENSHOT " << path << std::endl;
    return path;
}

bool GuiHarness::xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    return runChild(arguments, xOptions(), 30s).exitCode == 0;
}

bool GuiHarness::click(int x, int y)
{
    // The button is pressed only if the pointer got there, so a failed move cannot click on
    // whatever lies under the old position.
    return mousemove(x, y) && xdotool({"click", "1"});
}

bool GuiHarness::doubleClick(int x, int y)
{
    return mousemove(x, y) && xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
}

bool GuiHarness::scrollDown(int x, int y, int steps)
{
    // Button 5 is the wheel's downward notch in X, so each repeated click is one step.
    return mousemove(x, y) && xdotool({"click", "--repeat", std::to_string(steps), "--delay", "30", "5"});
}

bool GuiHarness::mousemove(int x, int y)
{
    // --sync waits for the pointer to move, which a pointer already there never does: xdotool
    // would give up only after about 15 s, so a second click on the same spot came that late.
    const ChildResult where = runChild({"/usr/bin/xdotool", "getmouselocation", "--shell"}, xOptions(), 30s);
    // The newline after Y belongs to the comparison: without it, y = 20 would also match a pointer
    // at "Y=200". If the query fails, the move is simply made.
    if (where.exitCode == 0 && where.out.rfind("X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n", 0) == 0) {
        return true;
    }
    return xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

// True means that the request was sent, not that the window has gone; a test that needs it gone
// has to poll windowShown().
bool GuiHarness::closeWindow(const std::string& title)
{
    return runChild({programPath("hx_gui_xtool"), "close", title}, xOptions(), 30s).exitCode == 0;
}

// The title must match exactly. False also covers a probe that could not open the display.
bool GuiHarness::windowShown(const std::string& title)
{
    return runChild({programPath("hx_gui_xtool"), "shown", title}, xOptions(), 30s).exitCode == 0;
}

// Needs startDisplay() first. A test of the tray icon calls this before startGui, so that the icon
// finds an owner when it is shown.
void GuiHarness::startTrayHost()
{
    _trayer = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/trayer", "--edge", "top", "--align",
                                                                      "left", "--widthtype", "request", "--height",
                                                                      "32", "--SetDockType", "false"},
                                             xOptions());
    // A tray icon looks for the selection's owner when it is shown.
    ChildResult probe;
    const bool owned = eventually(
        [&] {
            // Kept outside the lambda so that the exception below can quote the last probe's
            // error.
            probe = runChild({programPath("hx_gui_xtool"), "tray"}, xOptions(), 30s);
            return probe.exitCode == 0;
        },
        30s);
    if (!owned) {
        throw std::runtime_error("trayer did not start: " + _trayer->err() + "\nthe display probe: " + probe.err
                                 + "\nXvfb: " + (_xvfb ? _xvfb->err() : std::string("not started")));
    }
}

bool GuiHarness::type(const std::string& text)
{
    // The "--" ends xdotool's options, so a text such as "-5" is typed rather than parsed.
    return xdotool({"type", "--delay", "20", "--", text});
}

bool GuiHarness::key(const std::string& keys)
{
    return xdotool({"key", "--", keys});
}

// Each round asks the GUI for a fresh dump. The result does not tell whether the predicate held,
// so the caller checks the text itself. The predicate must also cope with an empty string, which a
// round without a dump passes to it.
std::string GuiHarness::visibleUntil(const std::function<bool(const std::string&)>& done,
                                     std::chrono::milliseconds timeout)
{
    std::string seen;
    eventually(
        [&] {
            seen = visibleTexts(5s);
            return done(seen);
        },
        timeout);
    return seen;
}

std::string GuiHarness::visibleTexts(std::chrono::milliseconds timeout)
{
    // SIGUSR1 ends a process that has not blocked it yet; the socket comes after the block.
    if (!_gui || !eventually([&] { return fileExists(socketPath()); }, timeout)) {
        return "";
    }
    const std::string dump = _dir / "visible.txt";
    // The old dump goes before the signal is sent; otherwise the wait below would accept it at
    // once as the answer.
    unlink(dump.c_str());
    _gui->sendSignal(SIGUSR1);
    // Complete once the last window's texts are in: the hook writes the file in one go.
    std::string text;
    // This wait has the full timeout again, so one call can take up to about twice the time given.
    // If it runs out, the result is whatever was last read, possibly nothing.
    eventually(
        [&] {
            text = fileExists(dump) ? readFile(dump) : "";
            return !text.empty() && text.back() == '\n';
        },
        timeout);
    return text;
}

} // namespace hx::test
