// The stand-in library loaded as the service loads it (dlopen), against a real daemon child.

#include "Tivor/Xev/xev_client.h"
#include "Tivor/XevWire/Wire.h"
#include "hx/test/TestSupport.h"
#include "hx/test/XevDaemon.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <string>
#include <vector>

using hx::test::ChildResult;
using hx::test::runChild;
using hx::test::TempDir;
using hx::test::XevDaemon;

namespace {

// Reaches the client only through pointers looked up by name, so the tests depend on the exported
// C names as well as on the behaviour behind them.
struct Library {
    explicit Library(const char* path) : handle(::dlopen(path, RTLD_LAZY | RTLD_LOCAL))
    {
        // Throwing here means the destructor never runs, so dlclose() is not given a null handle.
        if (handle == nullptr)
            throw std::runtime_error(::dlerror());
        create = reinterpret_cast<CreateEngine_t>(::dlsym(handle, "CreateEngine"));
        release = reinterpret_cast<ReleaseEngine_t>(::dlsym(handle, "ReleaseEngine"));
        configure = reinterpret_cast<SetConfiguration_t>(::dlsym(handle, "SetConfiguration"));
        start = reinterpret_cast<StartEngine_t>(::dlsym(handle, "StartEngine"));
        log = reinterpret_cast<addLog_t>(::dlsym(handle, "addLog"));
        send = reinterpret_cast<sendFile_t>(::dlsym(handle, "sendFile"));
    }
    ~Library() { ::dlclose(handle); }

    // The C function wants a writable char*, so the text is taken by value and its own buffer is
    // passed. The channel is always 3, which is the 3 in the expected LOG line.
    XEV_ERROR addLog(XEV_ENGINE_HANDLE engine, uint32_t code, std::string text) const
    {
        return log(engine, code, 3, text.data());
    }
    XEV_ERROR sendFile(XEV_ENGINE_HANDLE engine, std::string path) const { return send(engine, path.data()); }

    void* handle;
    CreateEngine_t create;
    ReleaseEngine_t release;
    SetConfiguration_t configure;
    StartEngine_t start;
    addLog_t log;
    sendFile_t send;
};

// Gives each test its own folder and a freshly opened library. No daemon is started here, so a
// test that needs one makes it before setting option 2, the call that connects.
class XevClientTest : public ::testing::Test {
protected:
    // The client appends the socket name straight to the value of option 2, so the slash has to be
    // part of it.
    std::string folder() const { return dir.path() + "/"; }

    TempDir dir;
    Library library{HX_XEV_CLIENT};
};

// Compares the whole journal, so an extra, missing or reordered line fails as well as a wrong one.
TEST_F(XevClientTest, JournalsOneLinePerCall)
{
    XevDaemon daemon(folder(), XevDaemon::journalIni());
    hx::test::writeFile(dir / "sample.bin", "hello\n");
    XEV_ENGINE_HANDLE engine = library.create();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(library.configure(engine, 2, folder().c_str()), 0u);
    EXPECT_EQ(library.configure(engine, 7, ""), 0u);
    // A null value must stay distinct from the empty one above: the journal shows "(null)" for one
    // and nothing after the tab for the other.
    EXPECT_EQ(library.configure(engine, 8, nullptr), 0u);
    // The value of option 10 is journaled as "<redacted>", while a null for the same option still
    // shows as "(null)".
    EXPECT_EQ(library.configure(engine, 10, "s3cret"), 0u);
    EXPECT_EQ(library.configure(engine, 10, nullptr), 0u);
    EXPECT_EQ(library.start(engine), 0u);
    // The tab and newline must come out escaped, or this one call would break the journal's fields
    // and lines; the semicolon stays as it is.
    EXPECT_EQ(library.addLog(engine, 1639, "a\tb\nc;d"), 0u);
    EXPECT_EQ(library.sendFile(engine, dir / "sample.bin"), 0u);
    EXPECT_EQ(library.sendFile(engine, dir / "missing"), xev::wire::FileUnreadable);
    EXPECT_EQ(library.release(engine), 0u);

    // The FILE line carries the sample's size and digest: "hello\n" is 6 bytes. Changing the
    // sample's content means changing both.
    const std::vector<std::string> expected = {
        "CREATE",
        "CONFIG\t2\t" + folder(),
        "CONFIG\t7\t",
        "CONFIG\t8\t(null)",
        "CONFIG\t10\t<redacted>",
        "CONFIG\t10\t(null)",
        "START",
        "LOG\t1639\t3\ta\\tb\\nc;d",
        "FILE\t" + (dir / "sample.bin") + "\t6\tb1946ac92492d2347c6235b4d2611184",
        "FILE\t" + (dir / "missing") + "\tERROR\t2",
        "RELEASE",
    };
    EXPECT_EQ(daemon.journal(), expected);
    // Searches the raw file too, so the value cannot hide in a part that the line comparison does
    // not cover.
    EXPECT_EQ(hx::test::readFile(daemon.journalPath()).find("s3cret"), std::string::npos);
}

TEST_F(XevClientTest, SocketIsPrivate)
{
    XevDaemon daemon(folder(), XevDaemon::journalIni());
    struct stat status{};
    ASSERT_EQ(::stat(daemon.socket().c_str(), &status), 0);
    // The mask drops the file type bits that stat() also puts in st_mode, leaving read and write
    // for the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// With no socket in the folder the connection fails, yet setting options still succeeds; start,
// log and file each return their own code, which tells the caller which call lacked a daemon.
TEST_F(XevClientTest, ResultsWithoutDaemon)
{
    XEV_ENGINE_HANDLE engine = library.create();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(library.configure(engine, 2, folder().c_str()), 0u);
    EXPECT_EQ(library.configure(engine, 5, "dev-1"), 0u);
    EXPECT_EQ(library.configure(engine, 1, nullptr), 0u);
    EXPECT_EQ(library.start(engine), 0xC0000101u);
    EXPECT_EQ(library.addLog(engine, 1639, "x"), 0xC0000102u);
    EXPECT_EQ(library.sendFile(engine, "/etc/hostname"), 0xC0000104u);
    // Valid options run from 1 to 11, so 0 and 12 are the nearest values outside. The range is
    // checked before the connection matters, hence the same code with or without a daemon.
    for (const int option : {0, -1, 12, 20})
        EXPECT_EQ(library.configure(engine, option, "x"), 0xC0000003u) << option;
    EXPECT_EQ(library.release(engine), 0u);
}

TEST_F(XevClientTest, OptionsOutsideTheRangeAreRefusedWhileConnected)
{
    XevDaemon daemon(folder(), XevDaemon::journalIni());
    XEV_ENGINE_HANDLE engine = library.create();
    ASSERT_EQ(library.configure(engine, 2, folder().c_str()), 0u);
    // Refused inside the client, so no packet is sent and the journal below has no line for 12,
    // while 11, the last valid option, does appear.
    EXPECT_EQ(library.configure(engine, 12, "x"), 0xC0000003u);
    EXPECT_EQ(library.configure(engine, 11, "host"), 0u);
    library.release(engine);
    EXPECT_EQ(daemon.journal(),
              (std::vector<std::string>{"CREATE", "CONFIG\t2\t" + folder(), "CONFIG\t11\thost", "RELEASE"}));
}

// Each case adds its switches to the [sim] section and lists the result expected from each of the
// four calls, so a switch that leaks into another call's result is caught.
TEST_F(XevClientTest, SimSwitchesSetTheResults)
{
    struct Case {
        const char* sim;
        XEV_ERROR config5;
        XEV_ERROR start;
        XEV_ERROR log;
        XEV_ERROR file;
    };
    // The switch values are read as hexadecimal: "C0000100" must come back as 0xC0000100. The last
    // case sets two switches at once and checks that small and large non-failure codes also reach
    // the caller unchanged.
    const Case cases[] = {
        {"", 0, 0, 0, 0},
        {"fail_config=5\n", xev::wire::ConfigRefused, 0, 0, 0},
        {"start_result=C0000100\n", 0, 0xC0000100u, 0, 0},
        {"log_result=C0000100\n", 0, 0, 0xC0000100u, 0},
        {"sendfile_result=C0000042\n", 0, 0, 0, 0xC0000042u},
        {"start_result=1\nlog_result=3FFFFFFF\n", 0, 1, 0x3FFFFFFFu, 0},
    };
    hx::test::writeFile(dir / "sample.bin", "x");
    for (const Case& c : cases) {
        // A new folder per case keeps one daemon's socket and journal away from the next.
        TempDir here;
        const std::string hereFolder = here.path() + "/";
        XevDaemon daemon(hereFolder, std::string("[sim]\njournal=1\n") + c.sim);
        XEV_ENGINE_HANDLE engine = library.create();
        ASSERT_EQ(library.configure(engine, 2, hereFolder.c_str()), 0u) << c.sim;
        // Option 5 is the one fail_config=5 names; option 2 just before it must still succeed in
        // that case.
        EXPECT_EQ(library.configure(engine, 5, "dev-1"), c.config5) << c.sim;
        EXPECT_EQ(library.start(engine), c.start) << c.sim;
        EXPECT_EQ(library.addLog(engine, 1638, "line"), c.log) << c.sim;
        EXPECT_EQ(library.sendFile(engine, dir / "sample.bin"), c.file) << c.sim;
        library.release(engine);
        // A failure code is an ordinary answer and does not drop the connection, so the release
        // still reaches the daemon after failed calls.
        EXPECT_EQ(daemon.journal().back(), "RELEASE") << c.sim;
    }
}

TEST_F(XevClientTest, NoJournalWithoutTheSwitch)
{
    // No settings, the switch off, and the switch under the wrong section must all leave the
    // journal off.
    for (const char* ini : {"", "[sim]\njournal=0\n", "[engine]\njournal=1\n"}) {
        TempDir here;
        const std::string hereFolder = here.path() + "/";
        XevDaemon daemon(hereFolder, ini);
        XEV_ENGINE_HANDLE engine = library.create();
        ASSERT_EQ(library.configure(engine, 2, hereFolder.c_str()), 0u);
        // Without a connection this would give 0xC0000101, so the 0 proves that a daemon answered
        // and the absent journal is not just a daemon that was never reached.
        EXPECT_EQ(library.start(engine), 0u);
        EXPECT_EQ(library.addLog(engine, 1639, "line"), 0u);
        library.release(engine);
        EXPECT_FALSE(hx::test::fileExists(daemon.journalPath())) << ini;
    }
}

TEST_F(XevClientTest, RefusedPeerGetsNoAnswer)
{
    XevDaemon daemon(folder(), XevDaemon::journalIni());
    // Connecting needs write permission on the socket and search permission on its folder. Without
    // both changes the script would fail at connect(), outside its try block, and print nothing.
    ASSERT_EQ(::chmod(daemon.socket().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Another user may now reach the socket; the daemon must still hang up on it unanswered.
    const std::string script =
        "import socket,struct,sys\n"
        "s=socket.socket(socket.AF_UNIX,socket.SOCK_SEQPACKET)\n"
        "s.connect(sys.argv[1])\n"
        "try:\n"
        "    s.send(struct.pack('=IiII',1,0,0,0))\n"
        "    got=s.recv(4)\n"
        "except (ConnectionResetError, BrokenPipeError):\n"
        "    got=b''\n"
        "sys.stdout.write('answer' if got else 'closed')\n";
    // Switching to user 65534 takes privileges, so this test has to run as root or with equal
    // rights. The script sends a bare request header of four 32-bit fields; an end of stream, a
    // reset or a broken pipe all count as "closed".
    const ChildResult result = runChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         "/usr/bin/python3", "-c", script, daemon.socket()});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "closed") << result.err;
    // The refused request must leave no trace either: a journal file would mean it had been
    // handled.
    EXPECT_FALSE(hx::test::fileExists(daemon.journalPath()));
}

TEST_F(XevClientTest, ClientRefusesADaemonOfAnotherUser)
{
    // The other user has to create its socket in this folder, so the folder must be writable for
    // it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // Answers every request with success, as a daemon planted by another user might.
    const std::string script =
        "import socket,sys\n"
        "s=socket.socket(socket.AF_UNIX,socket.SOCK_SEQPACKET)\n"
        "s.bind(sys.argv[1])\n"
        "s.listen(1)\n"
        "c,_=s.accept()\n"
        "while c.recv(65536):\n"
        "    c.send(bytes(4))\n";
    hx::test::ChildProcess impostor({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     "/usr/bin/python3", "-c", script, dir / "xevengine.sock"});
    // The child starts on its own time, so wait for its socket to appear, at most 20 seconds;
    // connecting too early would fail for lack of a socket and prove nothing about the peer check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!hx::test::fileExists(dir / "xevengine.sock") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(hx::test::fileExists(dir / "xevengine.sock")) << impostor.err();
    XEV_ENGINE_HANDLE engine = library.create();
    // Setting the folder returns 0 even when the peer is refused, so only the next call can show
    // the refusal.
    EXPECT_EQ(library.configure(engine, 2, folder().c_str()), 0u);
    // The impostor answers four zero bytes, which would read as result 0; the code for "not
    // connected" shows that its answer was never taken.
    EXPECT_EQ(library.start(engine), 0xC0000101u) << "the client talked to the other user's socket";
    library.release(engine);
}

TEST_F(XevClientTest, DaemonThatIgnoresTheStop)
{
    // The daemon writes its pid file after it set SIGTERM aside, so the stop finds it ignoring.
    XevDaemon daemon(folder(), "[sim]\nignore_term=1\nstop_exit_code=7\n");
    const ChildResult stopped = runChild({XevDaemon::program(), "-c", daemon.ini(), "--stop"}, {}, std::chrono::seconds(20));
    EXPECT_TRUE(stopped.exited);
    // The stop command takes its exit code from stop_exit_code, and the socket checked next is
    // still in place because the daemon has not shut down.
    EXPECT_EQ(stopped.exitCode, 7);
    EXPECT_TRUE(hx::test::fileExists(daemon.socket()));
    // SIGKILL cannot be ignored, so it ends the daemon here. It also leaves no chance to clean up,
    // which is why the test removes the pid file itself.
    daemon.process().sendSignal(SIGKILL);
    const ChildResult ended = daemon.process().wait(std::chrono::seconds(10));
    EXPECT_EQ(ended.signal, SIGKILL);
    ::unlink(daemon.pidFile().c_str());
}

TEST_F(XevClientTest, StopCommand)
{
    XevDaemon daemon(folder(), XevDaemon::journalIni());
    const ChildResult stopped = runChild({XevDaemon::program(), "-c", daemon.ini(), "--stop"}, {}, std::chrono::seconds(20));
    EXPECT_TRUE(stopped.exited);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    // Wait for the daemon's own exit before looking at the files, since their removal is part of
    // what an orderly stop must have done by then.
    const ChildResult ended = daemon.process().wait(std::chrono::seconds(10));
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_FALSE(hx::test::fileExists(daemon.socket()));
    EXPECT_FALSE(hx::test::fileExists(daemon.pidFile()));
    // With the daemon gone and its pid file removed, a second stop has nothing to stop and reports
    // that with 1.
    const ChildResult again = runChild({XevDaemon::program(), "-c", daemon.ini(), "--stop"});
    EXPECT_TRUE(again.exited);
    EXPECT_EQ(again.exitCode, 1);
}

// Both daemons end by themselves after 100 ms with no client involved: the first exits with the
// given code, the second dies by signal, so `exited` is false and `signal` holds the 9 from the
// settings.
TEST_F(XevClientTest, ExitSwitches)
{
    {
        XevDaemon daemon(folder(), "[sim]\nexit_after_ms=100\nexit_code=3\n");
        const ChildResult ended = daemon.process().wait(std::chrono::seconds(10));
        EXPECT_TRUE(ended.exited);
        EXPECT_EQ(ended.exitCode, 3);
    }
    {
        TempDir here;
        XevDaemon daemon(here.path() + "/", "[sim]\nexit_after_ms=100\nkill_self_signal=9\n");
        const ChildResult ended = daemon.process().wait(std::chrono::seconds(10));
        EXPECT_FALSE(ended.exited);
        EXPECT_EQ(ended.signal, SIGKILL);
    }
}

} // namespace
