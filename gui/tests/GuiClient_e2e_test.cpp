// hx_gui as a user runs it, against a real ServiceAPIServer over CURVE on a provisioned key
// folder: its command line, the requests it sends on connecting, its log, the forwarding of a
// second launch and its stop. Each case has its own HOME, runtime folder, data folder and port.
#include <Tivor/ServiceAPI/RequestDispatcher.h>
#include <Tivor/ServiceAPI/ServiceAPIServer.h>
#include <hx/test/Base64.h>
#include <hx/test/GuiHarness.h>
#include <hx/test/Installation.h>
#include <hx/test/TestSupport.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace Tivor::ServiceAPI;

// A scan request's item for a file the case makes under its folder: a request is scanned only
// when every path in it exists.
std::string scanItem(const hx::test::TempDir& dir, const std::string& name)
{
    // The file is written only when missing, so a case may name the same item twice. The base64
    // alphabet has no ';', so items can be joined with ";;" whatever characters their paths hold.
    hx::test::makeFolders(dir / "scan");
    const std::string path = dir / ("scan/" + name);
    if (!hx::test::fileExists(path))
        hx::test::writeFile(path, "x");
    return hx::test::toBase64(path);
}

// The plain path that scanItem() encodes, as the GUI's log shows it after decoding. It creates
// nothing, and both functions must build the path the same way or the log searches miss.
std::string scanned(const hx::test::TempDir& dir, const std::string& name)
{
    return dir / ("scan/" + name);
}

// One request as a handler saw it, copied out of the message so that it outlives the request.
struct Record {
    std::string route;
    // Chosen by the client. Sorting by it gives the order the GUI asked in, which the order of the
    // records need not be.
    int id;
    // Hex, so that zero bytes in a payload compare and print as text; a request without a payload
    // gives "".
    std::string dataHex;
    std::string client; // the routing identity of the instance that asked
};

// What the GUI asked, and the level list the service answers with.
struct ServiceScript {
    // Guards both fields below against the server's handlers. The cases write `levels` without it,
    // which holds because they do so before startService(), when no handler exists yet.
    std::mutex mutex;
    std::vector<Record> records;
    // Comma-separated name:level pairs, of which the hx_gui entry sets what the GUI logs: at 1 the
    // scan lines appear, at 3 no Debug or Info line may.
    std::string levels = "a:2,hx_gui:1";

    void add(const ServiceAPIClientMsg& request, const std::string& client)
    {
        std::lock_guard lock(mutex);
        records.push_back(
            {request.service() + "." + request.operation(), request.id(), hx::test::toHex(request.data()), client});
    }
    // Returns a copy, so a case can sort and index it while handlers go on adding records.
    std::vector<Record> snapshot()
    {
        std::lock_guard lock(mutex);
        return records;
    }
};

// The handlers are made by the route creators, which get no argument, so they reach the running
// case's ServiceScript through this pointer. SetUp() sets it before a server can start and
// TearDown() clears it after the server stopped.
ServiceScript* script = nullptr;

// Records the request and answers with no error and no result. release() gives the response to the
// caller, which has to free it.
class FilterReq : public AbstractServerRequest {
public:
    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        script->add(request, clientIdentity());
        return detail::makeResponse(request, "").release();
    }
};

// Records the request, then answers with the script's level list. add() takes the same mutex,
// which is not recursive, so it must be called before the locked block and not inside it: the
// thread would wait for itself.
class LevelsReq : public AbstractServerRequest {
public:
    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        script->add(request, clientIdentity());
        auto response = detail::makeResponse(request, "");
        MsgArgsLogLevels levels;
        {
            std::lock_guard lock(script->mutex);
            levels.set_logconfigurationstring(script->levels);
        }
        detail::setResult(*response, levels);
        return response.release();
    }
};

// Just these two routes lead to a handler that records. Whatever else the GUI asks never enters
// the records, and the counts given to waitForRecords() rest on that: one filter and one level
// request make 2.
std::unique_ptr<RequestDispatcher> makeDispatcher()
{
    auto dispatcher = std::make_unique<RequestDispatcher>();
    dispatcher->addRoute("Notification", "setNtfFilter", new ServerRequestCreator<FilterReq>());
    dispatcher->addRoute("Logger", "getModulesLogLevel", new ServerRequestCreator<LevelsReq>());
    return dispatcher;
}

// The group handed to the key generator. A user may give files to a group they belong to without
// privileges, so the test's own group works for whoever runs it. A group id without a name in the
// group database falls back to "root".
std::string ownGroup()
{
    const struct group* entry = getgrgid(getegid());
    return entry != nullptr ? entry->gr_name : "root";
}

// "MM/dd/yy hh:mm:ss:zzz <Type>: <message> (<file>:<line>, <function>)"
bool hasLogLine(const std::string& log, const std::string& type, const std::string& message)
{
    // The space in front and the " (" behind make the type and the message match whole: a longer
    // message that merely begins with the wanted one is not found.
    const std::string middle = " " + type + ": " + message + " (";
    // One occurrence with a malformed stamp or context does not decide the answer; the search goes
    // on to the next.
    for (std::size_t at = log.find(middle); at != std::string::npos; at = log.find(middle, at + 1)) {
        // The line starts after the previous newline, or at 0 when the match is in the first line
        // of the log.
        const std::size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
        const std::string stamp = log.substr(start, at - start);
        // A '0' here stands for any digit and every other character for itself, so "03/14/24
        // 09:05:07:123" fits and "3/14/24 9:05:07:123" already fails on its length.
        const std::string shape = "00/00/00 00:00:00:000";
        // The length is compared first, and the loop runs only while stampOk holds, so stamp[i]
        // stays within the stamp.
        bool stampOk = stamp.size() == shape.size();
        for (std::size_t i = 0; stampOk && i < shape.size(); ++i) {
            stampOk = shape[i] == '0' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == shape[i];
        }
        // Without a newline after the match, `end` is npos and the length computed below is huge;
        // substr() cuts it to the rest of the log, so an unfinished last line is examined too.
        const std::size_t end = log.find('\n', at);
        // `middle` already took the opening bracket: a line ending in " (main.cpp:12, run)" leaves
        // "main.cpp:12, run)", which must hold ".cpp:" and ", " and end in ')'.
        const std::string context = log.substr(at + middle.size(), end - at - middle.size());
        if (stampOk && !context.empty() && context.back() == ')' && context.find(".cpp:") != std::string::npos &&
            context.find(", ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One GUI and one service per case, joined by endpoint(). A case sets service.levels first, then
// calls startService(), which settles the port, then startGui(), whose environment carries that
// port. Later launches through runGui() share the environment, so they meet the running instance
// in the same runtime folder.
class GuiClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display.startDisplay();
        script = &service;
        hx::test::makeFolders(dir / "home");
        hx::test::makeFolders(dir / "runtime");
        // The mode is set explicitly, since the umask could leave the folder open to others, and
        // Qt accepts a runtime folder only when it belongs to the user alone.
        chmod((dir / "runtime").c_str(), 0700);
        hx::test::makeDataFolder(dir / "data");
        // The installation's images, as provisioning links them.
        hx::test::makeFolders(dir / "data/share");
        const std::string program = hx::test::programPath("hx_gui");
        // Found relative to the program: /b/bin/hx_gui gives /b/bin/../share/resources.0.dat.
        const std::string images = program.substr(0, program.rfind('/')) + "/../share/resources.0.dat";
        // symlink() does not look at its target, so this checks that the link was made, not that
        // the images exist.
        ASSERT_EQ(symlink(images.c_str(), (dir / "data/share/resources.dat").c_str()), 0);
        // The server and the GUI both read their keys from this folder, so it has to be filled
        // before either starts. A fatal failure here keeps the case's body from running, while
        // TearDown() still runs.
        const hx::test::ChildResult keygen = hx::test::runChild(
            {hx::test::programPath("hx_api_keygen"), dir / "data/etc/keys", "--group", ownGroup()});
        ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
    }

    void TearDown() override
    {
        // The GUI goes first, while its service still answers. The server is stopped before
        // `script` is cleared, because a handler still at work would follow a null pointer.
        gui.reset();
        // Empty in the cases that never call startService().
        if (server) {
            server->stop();
        }
        script = nullptr;
    }

    // Binds a server, trying again for up to 20 s. The first call lets the library choose a port
    // and keeps it in `port`; a later call binds that same port, so a GUI already running finds
    // the service where it was.
    void startService()
    {
        // A port just given up by a stopped server may take a moment to bind again: the
        // messaging library closes the old listener on its own thread, after stop() returned,
        // and a start whose bind fails says so.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (true) {
            // A new server with a new dispatcher for every attempt; one that failed to start is
            // stopped and dropped below, not started again.
            server = std::make_unique<ServiceAPIServer>(makeDispatcher(), endpoint(), dir / "data/etc/keys");
            // Success needs both a good status and a known address, since the port is read from
            // that address afterwards.
            if (server->start() == Tivor::ERR_SUCCESS && !server->boundEndpoint().empty()) {
                break;
            }
            server->stop();
            server.reset();
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "cannot bind " << endpoint();
            std::this_thread::sleep_for(100ms);
        }
        if (port == 0) {
            const std::string bound = server->boundEndpoint();
            port = std::stoi(bound.substr(bound.rfind(':') + 1));
        }
    }

    // With port 0 it asks for any free port, which makes sense for binding and not for connecting.
    // So a GUI that must reach a service starts after startService(), or after the case has set
    // `port` itself.
    std::string endpoint() const
    {
        return "tcp://127.0.0.1:" + (port == 0 ? std::string("*") : std::to_string(port));
    }

    hx::test::ChildOptions guiOptions() const
    {
        // Each case on its own X display, as a user's session gives it.
        hx::test::ChildOptions options = display.xOptions();
        // Appended to what the display supplies, so the GUI still finds its X server. HOME, the
        // runtime folder and the data folder all lie under `dir`, which keeps the user's own
        // settings and running instances out of the case.
        options.env.insert(options.env.end(), {{"HOME", dir / "home"},
                                               {"XDG_RUNTIME_DIR", dir / "runtime"},
                                               {"APP_DATAPATH", dir / "data"},
                                               {"HX_SERVICE_API_ENDPOINT", endpoint()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"QT_QUICK_BACKEND", "software"},
                                               // Qt's platform plugins keep some allocations to the end.
                                               {"ASAN_OPTIONS", "detect_leaks=0"}});
        // Either variable would take precedence over HOME, and the log would then not be where
        // logPath() looks.
        options.unsetEnv = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};
        return options;
    }

    // Starts an instance that keeps running. The new process exists before the assignment destroys
    // the previous one, so a case that restarts the GUI has to end the old instance itself first.
    void startGui(std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), hx::test::programPath("hx_gui"));
        gui = std::make_unique<hx::test::ChildProcess>(arguments, guiOptions());
    }

    // Waits up to 30 s for the launch to end, so it suits launches that end by themselves: one
    // with a bad option, or one that hands its arguments to a running instance.
    hx::test::ChildResult runGui(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), hx::test::programPath("hx_gui"));
        return hx::test::runChild(arguments, guiOptions(), 30s);
    }

    // The per-user data folder under HOME that applies when XDG_DATA_HOME is unset, as
    // guiOptions() sees to.
    std::string logPath() const { return dir / "home/.local/share/HalvexOrg/HalvexConsole/hx_gui.log"; }

    // Records of every instance, or of the one with this identity only.
    bool waitForRecords(std::size_t count, const std::string& client = "")
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Takes a fresh snapshot on each call. An empty `client` counts everything; otherwise
        // records of another instance are passed over.
        const auto recorded = [&] {
            const std::vector<Record> records = service.snapshot();
            return client.empty() ? records.size()
                                  : static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                                           [&](const Record& r) { return r.client == client; }));
        };
        // `count` is a minimum: more records than asked for also end the wait with true.
        while (recorded() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Members are destroyed from the last to the first: the GUI, the server, the script its
    // handlers write to, the folder, then the display. Moving one could leave a process or a
    // handler using something already gone.
    hx::test::GuiHarness display;
    hx::test::TempDir dir;
    ServiceScript service;
    std::unique_ptr<ServiceAPIServer> server;
    std::unique_ptr<hx::test::ChildProcess> gui;
    // 0 until a port is known, either from the first bound server or set by the case.
    int port = 0;
};

// No instance is running in this case's runtime folder, so the launch judges its own arguments and
// fails with 1. The same "--bogus" given while an instance runs ends with 0, as the warning-level
// case shows.
TEST_F(GuiClientTest, BadCommandLinesEndWithStatusOne)
{
    struct Case {
        std::string argument;
        std::string message;
    };
    for (const Case& c : {Case{"--bogus", "Unknown option 'bogus'."}, Case{"-s", "Missing value after '-s'."}}) {
        const hx::test::ChildResult result = runGui({c.argument});
        EXPECT_TRUE(result.exited) << c.argument;
        EXPECT_EQ(result.exitCode, 1) << c.argument;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST_F(GuiClientTest, OnConnectingItSetsItsFilterThenAsksForItsLevelAndLogsAtThatLevel)
{
    startService();
    startGui();
    ASSERT_TRUE(waitForRecords(2));
    std::vector<Record> records = service.snapshot();
    // Handlers may record the two requests in either order; the ids tell which was sent first. The
    // wait above guarantees at least two entries, so records[0] and records[1] exist.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
    EXPECT_EQ(records[0].route, "Notification.setNtfFilter");
    EXPECT_EQ(records[0].dataHex, "080012050a03414c4c");
    EXPECT_EQ(records[1].route, "Logger.getModulesLogLevel");
    EXPECT_EQ(records[1].dataHex, "");

    // A second launch hands its scan over and ends; the window's root is told the paths.
    const hx::test::ChildResult second = runGui({"--scan", scanItem(dir, "a b") + ";;" + scanItem(dir, "\xc3\xa9")});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // The second process has ended by now, so the line comes from the first one. The space in one
    // name and the two-byte UTF-8 letter in the other show that paths pass through the encoding
    // and the forwarding unchanged.
    EXPECT_TRUE(hx::test::waitForTextInFile(logPath(), "startCustomScan [\"" + scanned(dir, "a b") + "\",\"" + scanned(dir, "\xc3\xa9") + "\"]", 20s))
        << hx::test::readFile(logPath());
    // The user id is part of the socket's name, and the foreign-user case builds the same path to
    // connect to it.
    EXPECT_TRUE(hx::test::fileExists(dir / ("runtime/" + std::to_string(getuid()) + "HalvexOrgHalvexConsole.socket")));
}

TEST_F(GuiClientTest, AtWarningLevelOnlyWarningsAndWorseAreWritten)
{
    // Entries for other modules surround hx_gui's, so the GUI has to pick its own 3 and neither
    // the first value nor the last.
    service.levels = "a:2,hx_gui:3,z:6";
    startService();
    startGui();
    ASSERT_TRUE(waitForRecords(2));
    // A launch with an unknown option leaves the running instance running, with a warning.
    const hx::test::ChildResult second = runGui({"--bogus"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // The warning's arrival also shows that level 3 is in force, so the launch after it is judged
    // at that level.
    ASSERT_TRUE(hx::test::waitForTextInFile(logPath(), "Ignoring forwarded arguments: Unknown option 'bogus'.", 20s));
    // At level 1 a forwarded scan writes a startCustomScan line. Here it gives the log something
    // to leave out, without which the searches for Debug and Info lines would prove little.
    const hx::test::ChildResult third = runGui({"--scan", scanItem(dir, "a")});
    EXPECT_EQ(third.exitCode, 0);

    // The log is read after the process has ended, so lines written during the stop are checked as
    // well.
    gui->sendSignal(SIGTERM);
    const hx::test::ChildResult first = gui->wait(20s);
    EXPECT_TRUE(first.exited);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    const std::string log = hx::test::readFile(logPath());
    // The spaces and the colon tie the search to the type field, so the bare word "Debug" inside a
    // message would not match.
    EXPECT_EQ(log.find(" Debug: "), std::string::npos) << log;
    EXPECT_EQ(log.find(" Info: "), std::string::npos) << log;
    EXPECT_TRUE(hasLogLine(log, "Warning", "Ignoring forwarded arguments: Unknown option 'bogus'.")) << log;
}

// With no instance to forward to, the first launch has to keep its own scan until there is a
// window to run it in.
TEST_F(GuiClientTest, AFirstLaunchWithAScanRunsItOnceTheWindowExistsAndStopsOnSigterm)
{
    service.levels = "hx_gui:1";
    startService();
    startGui({"--scan", scanItem(dir, "a")});
    // The signal must wait for this line; sent earlier, it could end the GUI before the scan was
    // started.
    ASSERT_TRUE(hx::test::waitForTextInFile(logPath(), "startCustomScan [\"" + scanned(dir, "a") + "\"]", 20s));
    gui->sendSignal(SIGTERM);
    const hx::test::ChildResult result = gui->wait(20s);
    EXPECT_TRUE(result.exited);
    // Status 0 means the GUI caught the signal and left in order; by default SIGTERM would have
    // killed it without an exit status.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(hx::test::readFile(logPath()).find("Exit HX_GUI"), std::string::npos);
}

TEST_F(GuiClientTest, WithoutItsKeyItSaysWhyAndNeverReachesTheService)
{
    // Removed after SetUp() made the keys and before the GUI starts. The server's own keys stay,
    // so the service is up and its empty records are the GUI's doing.
    unlink((dir / "data/etc/keys/hx_gui.key_secret").c_str());
    startService();
    startGui();
    // The window comes after the start-up wait; the log stays unwritten, its level unknown.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The loop ends on the message or at the deadline without judging; the check after it does
    // that and prints what was written instead.
    while (gui->err().find("Cannot read service API keys") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    // '/' binds tighter than '+', so dir / "data" is a finished path before it joins the text
    // around it.
    EXPECT_NE(gui->err().find("Cannot read service API keys: " + dir / "data/etc/keys/hx_gui.key_secret" +
                              ": No such file or directory (data folder " + dir / "data" +
                              "; set APP_DATAPATH to use another)"),
              std::string::npos)
        << gui->err();
    // Time for a late request to arrive: checking at once would find the records empty even if the
    // GUI were about to ask.
    std::this_thread::sleep_for(4s);
    EXPECT_TRUE(service.snapshot().empty());
    EXPECT_FALSE(hx::test::fileExists(logPath()));
}

TEST_F(GuiClientTest, WithoutAServiceNoLogIsWrittenAndAServiceThatComesLaterIsFound)
{
    // The GUI gets its endpoint when it is launched, so the port must be fixed before any server
    // has bound one. startService() then finds `port` set and binds exactly that.
    port = hx::test::freeLoopbackPort();
    startGui();
    std::this_thread::sleep_for(4s);
    EXPECT_FALSE(hx::test::fileExists(logPath()));
    startService();
    ASSERT_TRUE(waitForRecords(2));
    // After the service went and came back on the same port, both requests come again.
    server->stop();
    // The old server is dropped before the next one is made, since startService() would otherwise
    // build its replacement while this one still existed.
    server.reset();
    startService();
    // The records belong to the fixture and not to a server, so they add up over both: 2 from the
    // first connection and 2 from the second make 4.
    EXPECT_TRUE(waitForRecords(4));
}

} // namespace

namespace {

// Sends a forwarded launch by hand, in the form QDataStream gives a string list: a big-endian
// 32-bit count, then for each string its length in bytes and its UTF-16BE text, so "--scan" is 12
// followed by 12 bytes. End of file or a broken connection prints "closed". A 20 s silence raises
// an error that is not caught, so the script then ends with a non-zero status.
const char* const ForeignClient = R"(
import socket, struct, sys
def qstring(text):
    data = text.encode('utf-16-be')
    return struct.pack('>I', len(data)) + data
args = ['/usr/bin/hx_gui', '--scan', sys.argv[2]]
message = struct.pack('>i', len(args)) + b''.join(qstring(a) for a in args)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.settimeout(20)
try:
    s.sendall(message)
    print('closed' if s.recv(1) == b'' else 'answered')
except (BrokenPipeError, ConnectionResetError):
    print('closed')
)";

} // namespace

TEST_F(GuiClientTest, AnotherUsersConnectionIsClosedUnread)
{
    service.levels = "hx_gui:1";
    startService();
    startGui();
    ASSERT_TRUE(waitForRecords(2));
    // The log is at its level once a launch's scan shows in it.
    ASSERT_EQ(runGui({"--scan", scanItem(dir, "c")}).exitCode, 0);
    ASSERT_TRUE(hx::test::waitForTextInFile(logPath(), "startCustomScan [\"" + scanned(dir, "c") + "\"]", 20s));
    // Open the way to the socket for this case only; the peer check is what must hold.
    const std::string socketPath = dir / ("runtime/" + std::to_string(getuid()) + "HalvexOrgHalvexConsole.socket");
    // 0711 lets another user pass through a folder without listing it. Connecting to a Unix socket
    // needs passage through every folder above it and write permission on the socket itself, hence
    // the three changes.
    chmod(dir.path().c_str(), 0711);
    chmod((dir / "runtime").c_str(), 0711);
    chmod(socketPath.c_str(), 0777);
    // setpriv needs the privilege to change user, so the case has to run with it. scanItem()
    // really makes the file "a", so a request that was read could not have been dropped merely
    // because its path is missing.
    const hx::test::ChildResult foreign = hx::test::runChild(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c", ForeignClient,
         socketPath, scanItem(dir, "a")},
        {}, 30s);
    // The script's uncaught timeout ends with another status, so a connection that is just left
    // open fails here.
    EXPECT_EQ(foreign.exitCode, 0) << foreign.err;
    EXPECT_EQ(foreign.out, "closed\n");
    // Qt trusts a runtime folder only when it is the user's alone.
    chmod((dir / "runtime").c_str(), 0700);

    // A launch of this user after it is heard; the stranger's scan never was.
    const hx::test::ChildResult own = runGui({"--scan", scanItem(dir, "b")});
    EXPECT_EQ(own.exitCode, 0) << own.err;
    // Scan "b" is sent after the stranger's attempt, so its line marks the point by which a scan
    // of "a" would have been logged. Looking for the absence of "a" without this wait would prove
    // nothing.
    ASSERT_TRUE(hx::test::waitForTextInFile(logPath(), "startCustomScan [\"" + scanned(dir, "b") + "\"]", 20s));
    EXPECT_EQ(hx::test::readFile(logPath()).find(scanned(dir, "a") + "\""), std::string::npos);
}

TEST_F(GuiClientTest, ALockLeftByAKilledInstanceDoesNotBlockTheNext)
{
    service.levels = "hx_gui:1";
    startService();
    startGui();
    ASSERT_TRUE(waitForRecords(2));
    // SIGKILL cannot be caught, so the instance has no chance to remove its lock or its socket.
    gui->sendSignal(SIGKILL);
    // The process must be gone before the next launch, or that launch would find a live instance
    // and forward to it.
    gui->wait(20s);

    startGui();
    // The new instance's own requests, by its routing identity: a count of everyone's would
    // also take those the killed one got in after the first two (it asks again when its
    // connection is announced again, or comes after its start-up wait), and the launch below
    // could then come before the new instance holds the lock and listens.
    ASSERT_TRUE(waitForRecords(2, "GUI_CLIENT_" + std::to_string(gui->pid()))) << gui->err();
    // Status 0 alone does not show who took the scan; the line in the log does, because the launch
    // itself ends after handing it over.
    const hx::test::ChildResult second = runGui({"--scan", scanItem(dir, "a")});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(hx::test::waitForTextInFile(logPath(), "startCustomScan [\"" + scanned(dir, "a") + "\"]", 20s))
        << (hx::test::fileExists(logPath()) ? hx::test::readFile(logPath()) : "no log") << gui->err();
}

namespace {

// hx_gui against a real installation, on the offscreen platform, with its own HOME.
struct GuiOnInstallation {
    explicit GuiOnInstallation(const hx::test::Installation& installation)
    {
        hx::test::makeFolders(home / "home/.config");
        hx::test::writeFile(home / "home/.config/Halvex.ini", "[General]\nui.first.start.done=true\n");
        hx::test::makeFolders(home / "runtime");
        chmod((home / "runtime").c_str(), 0700);
        // Replaces the environment list instead of extending a display's, as the offscreen
        // platform needs no X server.
        options.env = {{"HOME", home / "home"},
                       {"XDG_RUNTIME_DIR", home / "runtime"},
                       {"APP_DATAPATH", installation.data()},
                       {"HX_SERVICE_API_ENDPOINT", installation.apiEndpoint()},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"QT_QUICK_BACKEND", "software"},
                       {"ASAN_OPTIONS", "detect_leaks=0"}};
        // DISPLAY is removed as well, so the tester's own X session plays no part.
        options.unsetEnv = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY"};
        // Started last, once its folders and options are ready. The options are kept as a member
        // so that a later launch with the same ones meets this instance.
        gui = std::make_unique<hx::test::ChildProcess>(std::vector<std::string>{hx::test::programPath("hx_gui")},
                                                       options);
    }
    std::string log() const { return home / "home/.local/share/HalvexOrg/HalvexConsole/hx_gui.log"; }
    // Built from the process id, which tells this GUI's lines in the service's log from those of
    // the probe and of other launches.
    std::string identity() const { return "GUI_CLIENT_" + std::to_string(gui->pid()); }

    // Declared before the process, so the folder is removed only after the process object is
    // destroyed.
    hx::test::TempDir home;
    hx::test::ChildOptions options;
    std::unique_ptr<hx::test::ChildProcess> gui;
};

} // namespace

TEST(GuiWithService, ItRegistersWithTheRealServiceAndFollowsALevelChangedWhileItRuns)
{
    hx::test::Installation installation;
    // The GUI writes nothing at first.
    installation.configure("all:2,hx_gui:6");
    // The service starts after configure(), so it comes up with the GUI's level at 6, and the log
    // lines seen later can come only from the change.
    std::unique_ptr<hx::test::ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    GuiOnInstallation console(installation);

    // "New peer connected" is rate-limited and may be held back right after the probe's; the
    // filter request is logged for every client.
    const std::string peer = "Notification setNtfFilter processing from " + console.identity();
    // Waiting for the GUI's own filter request makes sure it is a known client before the level is
    // changed; a change made earlier would not test one made while it runs.
    EXPECT_TRUE(hx::test::waitForTextInFile(installation.path("log/hx_service.log"), peer, 20s));

    // Set while the GUI runs: the service tells its clients, and the GUI's warnings follow.
    MsgArgsLogLevels levels;
    levels.set_logconfigurationstring("hx_gui:3");
    // The probe is a separate client, so the GUI can learn of the new level only through the
    // service.
    const hx::test::ChildResult set =
        installation.probe({"call", "Logger", "setModulesLogLevel", "--data", hx::test::toHex(levels.SerializeAsString())});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    bool written = false;
    // The new level reaches the GUI some time after the call returns, and a warning raised before
    // that is dropped for good. So every round raises a new one with another "--bogus" launch and
    // gives it 2 s to appear.
    while (!written && std::chrono::steady_clock::now() < deadline) {
        hx::test::runChild({hx::test::programPath("hx_gui"), "--bogus"}, console.options, 30s);
        written = hx::test::waitForTextInFile(console.log(), "Warning: Ignoring forwarded arguments", 2s);
    }
    EXPECT_TRUE(written);
    // Level 3 leaves out Info lines, so one here would mean the GUI took a lower level than the
    // one set.
    EXPECT_EQ(hx::test::readFile(console.log()).find(" Info: "), std::string::npos);
    console.gui->sendSignal(SIGTERM);
    EXPECT_EQ(console.gui->wait(20s).exitCode, 0);
    hx::test::stopService(service);
}

TEST(GuiWithService, ItsBackEndsAskTheRealServiceAndFollowItsLanguage)
{
    hx::test::Installation installation;
    // The two keys a client writes here, writable as the installed configuration makes them.
    installation.configure("all:1,hx_gui:1", R"("product": {"language": {"attrs": 3, "user_value": "eng"}},
                                               "protection": {"url": {"filtering": {"enable": {"attrs": 3}}}})");
    std::unique_ptr<hx::test::ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    // Provisioning pointed the look settings at the build's brand-0 images.
    char target[4096] = {};
    // readlink() writes no terminator. The zeroed buffer and the one byte held back make `target`
    // a proper string however long the link is.
    const ssize_t length = readlink(installation.path("share/resources.dat").c_str(), target, sizeof target - 1);
    ASSERT_GT(length, 0);
    EXPECT_NE(std::string(target).find("/share/resources.0.dat"), std::string::npos) << target;

    GuiOnInstallation console(installation);
    const std::string serviceLog = installation.path("log/hx_service.log");
    // Shows that the GUI asked for its language before the change below, so the new translation is
    // a reaction and not its first reading.
    EXPECT_TRUE(hx::test::waitForTextInFile(serviceLog, "Configuration.getString(0, product.language)", 20s));
    // Two rounds of the reports polling, 3 s apart.
    const auto polls = [&] {
        const std::string text = hx::test::readFile(serviceLog);
        std::size_t count = 0;
        // The client's identity is part of the text, so polling by anyone else is not counted.
        const std::string poll = " Reports.getStatCounters from " + console.identity();
        for (std::size_t at = text.find(poll); at != std::string::npos; at = text.find(poll, at + 1)) {
            ++count;
        }
        return count;
    };
    // One request could be the reading made at start; the second shows that the polling repeats.
    EXPECT_TRUE(hx::test::eventually([&] { return polls() >= 2; }, 20s)) << hx::test::readFile(serviceLog);

    MsgArgsOptionString language;
    // Written through the probe, so that the GUI has to hear of the new language from the service.
    language.set_profile(DEFAULT);
    language.set_key("product.language");
    language.set_value("spa");
    const hx::test::ChildResult setLanguage = installation.probe(
        {"call", "Configuration", "setString", "--data", hx::test::toHex(language.SerializeAsString())});
    EXPECT_EQ(setLanguage.exitCode, 0) << setLanguage.out << setLanguage.err;
    // The service's refusal appears in the probe's output as an "error=" line, so the output is
    // checked along with the exit status.
    EXPECT_EQ(setLanguage.out.find("error="), std::string::npos) << setLanguage.out;
    // The value "spa" has to lead to the i18n_es file: the setting holds a three-letter code and
    // the translation's name a two-letter one.
    EXPECT_TRUE(hx::test::waitForTextInFile(console.log(), "set translation from file: :/i18n/i18n_es", 20s))
        << (hx::test::fileExists(console.log()) ? hx::test::readFile(console.log()) : std::string("no log"));

    // The safe-mode restart's switch is one a client may write.
    MsgArgsOptionBool filtering;
    filtering.set_profile(DEFAULT);
    filtering.set_key("protection.url.filtering.enable");
    filtering.set_value(false);
    const hx::test::ChildResult setFiltering = installation.probe(
        {"call", "Configuration", "setBool", "--data", hx::test::toHex(filtering.SerializeAsString())});
    EXPECT_EQ(setFiltering.exitCode, 0) << setFiltering.out << setFiltering.err;
    EXPECT_EQ(setFiltering.out.find("error="), std::string::npos) << setFiltering.out;

    console.gui->sendSignal(SIGTERM);
    EXPECT_EQ(console.gui->wait(20s).exitCode, 0);
    hx::test::stopService(service);
}

TEST(GuiKeysOnAProvisionedFolder, OnlyTheGroupHalvexReadsTheGuiKey)
{
    hx::test::Installation installation;
    // The temporary parent is private; the provisioned folders below it are what is tested.
    const std::string parent = installation.data().substr(0, installation.data().rfind('/'));
    chmod(parent.c_str(), 0711);
    const std::string key = installation.path("etc/keys/hx_gui.key_secret");
    struct Case {
        std::string groups;
        int status;
    };
    // Both runs have the same user and primary group and differ in the extra group alone, so the
    // different outcome comes from that group: head reads a byte and ends with 0, or cannot open
    // the key and ends with 1.
    for (const Case& c : {Case{"--groups=halvex", 0}, Case{"--clear-groups", 1}}) {
        const hx::test::ChildResult read = hx::test::runChild(
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", c.groups, "/usr/bin/head", "-c", "1", key});
        EXPECT_EQ(read.exitCode, c.status) << c.groups << ": " << read.err;
    }
}

// The request id of the first record holding `part`, or -1. The fake's workers write their
// records concurrently, so the ids, not the lines, tell the order the GUI sent them in.
int firstId(const std::string& records, const std::string& part)
{
    const std::size_t at = records.find(part);
    if (at == std::string::npos) {
        return -1;
    }
    // A record names its service and operation before its id, so the next "id" after `part`
    // belongs to the same record.
    const std::size_t id = records.find("\"id\":", at);
    // Skips the five characters of "id": with its quotes and colon; atoi() stops at the comma, so
    // "id":5,"data" gives 5.
    return id == std::string::npos ? -1 : std::atoi(records.c_str() + id + 5);
}

// Steps on by one character after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(GuiUnderX, WithoutAServiceTheWindowComesAfterTheStartUpWaitAndAServiceThatComesLaterIsFound)
{
#ifndef HX_TEST_HOOKS
    GTEST_SKIP() << "built without HX_TEST_HOOKS";
#else
    hx::test::GuiHarness harness;
    harness.startDisplay();
    harness.endpoint();
    // Taken before the launch, so the measured time includes the process's own start; the lower
    // bound checked below allows for that.
    const auto start = std::chrono::steady_clock::now();
    harness.startGui();
    // Asked again and again until a window is in the dump.
    std::string seen;
    while (seen.find("window\tHalvex\t") == std::string::npos && std::chrono::steady_clock::now() - start < 30s) {
        seen = harness.visibleTexts(5s);
    }
    const auto shown = std::chrono::steady_clock::now() - start;
    EXPECT_NE(seen.find("window\tHalvex\t"), std::string::npos) << seen;
    // The start screen, in its form without a service.
    EXPECT_NE(seen.find("text\tHalvex\tSCAN\n"), std::string::npos) << seen;
    // A window sooner than this would mean that the GUI did not wait for a service before showing
    // its form without one.
    EXPECT_GE(shown, 2500ms);
    EXPECT_FALSE(harness.screenshot("no-service").empty());
    // The level comes from the service, so until one has answered there is nothing to log by and
    // no file may exist.
    EXPECT_FALSE(hx::test::fileExists(harness.logPath()));

    // The service comes later: the GUI sets its filter, then asks for its level.
    const std::string script =
        R"({"routes": {"Notification.setNtfFilter": [{"result_hex": ""}],
                       "Logger.getModulesLogLevel": [{"result_hex": "0a0c613a322c68785f6775693a31"}]}})";
    ASSERT_TRUE(harness.startFake(script));
    const std::string level = "\"service\":\"Logger\",\"operation\":\"getModulesLogLevel\"";
    const std::string filter = "\"service\":\"Notification\",\"operation\":\"setNtfFilter\"";
    ASSERT_TRUE(hx::test::eventually(
        [&] { return countOf(harness.records(), level) >= 1 && countOf(harness.records(), filter) >= 1; }, 20s))
        << harness.records();
    // Taken as a baseline and not assumed to be 1, because the GUI may already have asked more
    // than once. After the restart both counts have to rise above these.
    const std::size_t filters = countOf(harness.records(), filter);
    const std::size_t levels = countOf(harness.records(), level);
    // Compares request ids, so the order is the one the GUI sent them in even if the fake wrote
    // the records the other way round.
    EXPECT_LT(firstId(harness.records(), filter), firstId(harness.records(), level)) << harness.records();
    EXPECT_NE(harness.records().find("\"data\":\"080012050a03414c4c\""), std::string::npos);

    // Killed and started again on the same port, the service hears both again.
    harness.stopFake(SIGKILL);
    ASSERT_TRUE(harness.startFake(script));
    // Both requests must come again: a GUI that repeated only one of them would return with its
    // filter or its level missing.
    EXPECT_TRUE(hx::test::eventually(
        [&] { return countOf(harness.records(), level) > levels && countOf(harness.records(), filter) > filters; }, 30s))
        << harness.records();
    harness.screenshot("service-found");
#endif
}

// Puts hx_fake_service in the place of the fixture's server. Both use the key folder made by
// SetUp(), and setting `port` is enough to make startGui() connect to the fake.
TEST_F(GuiClientTest, TheFakeServiceRecordsWhatTheGuiAsksAndServesItsScript)
{
    const std::string pbtext = hx::test::sourceDir() + "/tests/tools/fake_service/pbtext.py";
    const hx::test::ChildResult levels =
        hx::test::runChild({pbtext, "MsgArgsLogLevels", "LogConfigurationString: \"a:2,hx_gui:1\""});
    ASSERT_EQ(levels.exitCode, 0) << levels.err;
    // The level is answered at once and the filter 5 ms later, so the answers come in the reverse
    // of the order the GUI asks in. The hex is cut at its newline, which would break the JSON
    // string.
    hx::test::writeFile(dir / "script.json",
                        "{\"routes\": {\"Logger.getModulesLogLevel\": [{\"result_hex\": \"" +
                            levels.out.substr(0, levels.out.find('\n')) +
                            "\"}], \"Notification.setNtfFilter\": [{\"delay_ms\": 5}]}}");
    hx::test::ChildProcess fake({hx::test::programPath("hx_fake_service"), "--endpoint", "tcp://127.0.0.1:*", "--keys",
                                 dir / "data/etc/keys", "--script", dir / "script.json", "--record", dir / "record.jsonl"});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits for the complete first line; reading earlier could catch the port with digits missing.
    while (fake.out().find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string listening = fake.out().substr(0, fake.out().find('\n'));
    // rfind() with position 0 can match only at the start, so this asks whether the line begins
    // with the text.
    ASSERT_EQ(listening.rfind("listening tcp://127.0.0.1:", 0), 0u) << fake.err();
    port = std::stoi(listening.substr(listening.rfind(':') + 1));

    startGui({"--scan", scanItem(dir, "a")});
    ASSERT_TRUE(hx::test::waitForTextInFile(dir / "record.jsonl", "\"operation\":\"getModulesLogLevel\"", 20s));
    // The fake records a request when its answer is sent: the delayed filter comes in later.
    hx::test::waitForTextInFile(dir / "record.jsonl", "\"operation\":\"setNtfFilter\"", 20s);
    // Read after both waits, so the delayed filter's record is in it.
    const std::string records = hx::test::readFile(dir / "record.jsonl");
    const std::string identity = "\"client\":\"GUI_CLIENT_" + std::to_string(gui->pid()) + "\"";
    // Client, service and operation are searched as one run of text, which proves they stand in
    // the same record and not in different ones.
    EXPECT_NE(records.find(identity + ",\"service\":\"Notification\",\"operation\":\"setNtfFilter\""), std::string::npos)
        << records;
    EXPECT_NE(records.find("\"data\":\"080012050a03414c4c\""), std::string::npos) << records;
    // The scripted level reached the GUI: its debug lines are written.
    EXPECT_TRUE(hx::test::waitForTextInFile(logPath(), "startCustomScan [\"" + scanned(dir, "a") + "\"]", 20s));
    fake.sendSignal(SIGTERM);
    EXPECT_EQ(fake.wait(20s).exitCode, 0);
}

// The script names no routes, so any call is outside it. The probe presents the GUI's key but
// gives its own identity, and the record must show that identity.
TEST(FakeService, ARouteOutsideItsScriptIsRecordedAndRefusedAsTheServiceRefusesIt)
{
    hx::test::GuiHarness harness;
    ASSERT_TRUE(harness.startFake(R"({"routes": {}})"));
    const hx::test::ChildResult call = hx::test::runChild(
        {hx::test::programPath("hx_api_probe"), "--endpoint", harness.endpoint(), "--keys",
         harness.data() + "/etc/keys", "--client-cert", harness.data() + "/etc/keys/hx_gui.key_secret", "--identity",
         "probe-1", "call", "Scan", "nothing", "--id", "5", "--data", "0a01"},
        {}, 30s);
    // Compared whole: the request's id comes back with the refusal, and no result line may follow.
    EXPECT_EQ(call.out, "id=5\nerror=request is not supported.\n") << call.err;
    // The answer can reach the probe before the record is in the file, so the file is awaited.
    EXPECT_TRUE(hx::test::eventually([&] { return !harness.records().empty(); }, 20s));
    EXPECT_NE(harness.records().find(R"("client":"probe-1","service":"Scan","operation":"nothing","id":5,"data":"0a01"})"),
              std::string::npos)
        << harness.records();
}

TEST(FakeService, ItsConfigTableServesTheConfigurationRoutesAsTheServiceDoes)
{
    hx::test::GuiHarness harness;
    ASSERT_TRUE(harness.startFake(R"({"config": {
        "scan.enabled": {"type": "bool", "value": true},
        "ui.name": {"type": "string", "value": "x", "refuse": true},
        "paths": {"type": "list_string", "value": ["/a", "/b"]}}})"));
    const auto hex = [](const auto& msg) { return hx::test::toHex(msg.SerializeAsString()); };
    // Both output streams are joined, so a probe that fails for its own reasons shows its message
    // in the comparison.
    const auto call = [&](const std::string& operation, const std::string& data) {
        const hx::test::ChildResult result = hx::test::runChild(
            {hx::test::programPath("hx_api_probe"), "--endpoint", harness.endpoint(), "--keys",
             harness.data() + "/etc/keys", "--client-cert", harness.data() + "/etc/keys/hx_gui.key_secret", "call",
             "Configuration", operation, "--id", "1", "--data", data},
            {}, 30s);
        return result.out + result.err;
    };
    const auto key = [](const std::string& name) {
        MsgArgsOptionKey args;
        args.set_key(name);
        return hx::test::toHex(args.SerializeAsString());
    };
    MsgArgsOptionBool enabled;
    enabled.set_key("scan.enabled");
    enabled.set_value(true);
    // Copied to keep the key, so the two messages differ in their value alone.
    MsgArgsOptionBool disabled = enabled;
    disabled.set_value(false);
    MsgArgsOptionString name;
    name.set_key("ui.name");
    name.set_value("y");
    MsgArgsOptionListString paths;
    paths.set_key("paths");
    paths.add_value("/a");
    paths.add_value("/b");
    MsgArgsOptionInt missing;
    missing.set_key("nope");
    missing.set_value(1);

    struct Case {
        std::string operation;
        std::string data;
        std::string answer;
    };
    // A read and a write both answer with the full option message, key included, so the expected
    // text is built from the same message that a write sends.
    const auto result = [&](const auto& msg) { return "id=1\nresult=" + hex(msg) + "\n"; };
    // The order matters, as all rows go to one running fake: the first read gives true, the write
    // stores false, and the second read must give false. A key outside the table fails for reading
    // and writing alike, and the entry marked "refuse" rejects its write.
    const Case cases[] = {
        {"getBool", key("scan.enabled"), result(enabled)},
        // A write is stored and echoed.
        {"setBool", hex(disabled), result(disabled)},
        {"getBool", key("scan.enabled"), result(disabled)},
        {"getListString", key("paths"), result(paths)},
        {"getInt", key("nope"), "id=1\nerror=internal error: key does not exist\n"},
        {"setInt", hex(missing), "id=1\nerror=internal error: key does not exist\n"},
        {"setString", hex(name), "id=1\nerror=internal error, cant set valueui.name\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.operation, c.data), c.answer) << c.operation;
    }
    EXPECT_NE(harness.records().find(R"("service":"Configuration","operation":"setString")"), std::string::npos);
}

TEST(FakeService, AnswersKeptForRequestBytesServeEveryMatchingRequestAndTheOthersGoInTurn)
{
    hx::test::GuiHarness harness;
    ASSERT_TRUE(harness.startFake(R"({"routes": {"Diagnostic.getModuleStatus": [
        {"request_hex": "0a01", "result_hex": "aa"},
        {"result_hex": "01"}, {"result_hex": "02"}]}})"));
    const auto call = [&](const std::string& data) {
        const hx::test::ChildResult result = hx::test::runChild(
            {hx::test::programPath("hx_api_probe"), "--endpoint", harness.endpoint(), "--keys",
             harness.data() + "/etc/keys", "--client-cert", harness.data() + "/etc/keys/hx_gui.key_secret", "call",
             "Diagnostic", "getModuleStatus", "--id", "1", "--data", data},
            {}, 30s);
        return result.out + result.err;
    };
    // The answer bound to 0a01 is given for both such requests and takes no turn from the others.
    // The remaining requests use up 01, then 02, and the fifth gets 02 again because nothing
    // follows it.
    const struct {
        const char* data;
        const char* answer;
    } cases[] = {
        {"0a01", "id=1\nresult=aa\n"},
        {"0a02", "id=1\nresult=01\n"},
        {"0a01", "id=1\nresult=aa\n"},
        {"0a02", "id=1\nresult=02\n"},
        // The last answer in turn repeats.
        {"0a03", "id=1\nresult=02\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.data), c.answer) << c.data;
    }
}

TEST(FakeService, SilentAnswersNeverComeAndHoldNoWorker)
{
    hx::test::GuiHarness harness;
    ASSERT_TRUE(harness.startFake(R"({"routes": {"Scan.quiet": [{"silent": true}], "Scan.loud": [{"error": "heard"}]}})"));
    // The probe gives up after 1 s, well inside the 30 s limit on the process, so an unanswered
    // call ends by itself with a message.
    const auto call = [&](const std::string& operation, int id) {
        return hx::test::runChild({hx::test::programPath("hx_api_probe"), "--endpoint", harness.endpoint(), "--keys",
                                   harness.data() + "/etc/keys", "--client-cert",
                                   harness.data() + "/etc/keys/hx_gui.key_secret", "--timeout", "1", "call", "Scan",
                                   operation, "--id", std::to_string(id)},
                                  {}, 30s);
    };
    // More silent requests than the server has workers; each goes unanswered.
    for (int id = 1; id <= 7; ++id) {
        // The calls run one after another. If a silent request kept its worker, the seven would
        // use up the workers and the "loud" call after them would go unanswered too.
        const hx::test::ChildResult quiet = call("quiet", id);
        EXPECT_NE(quiet.exitCode, 0) << quiet.out;
        EXPECT_NE(quiet.err.find("no answer within 1 s"), std::string::npos) << quiet.err;
    }
    // A worker is still free for the next request.
    EXPECT_EQ(call("loud", 8).out, "id=8\nerror=heard\n");
    const std::string records = harness.records();
    // One line per request: 7 silent and 1 answered make 8, so a request that gets no answer is
    // still recorded.
    EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 8) << records;
}
