// The run loop, the message ports (in-process and between processes, with hx_vpnctl
// children as the peers) and the property-list codec.

#include "Tivor/MsgPort/MessagePort.h"
#include "Tivor/MsgPort/PlistCodec.h"
#include "Tivor/MsgPort/RunLoop.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Tivor::MsgPort;
using namespace std::chrono_literals;

namespace {

// Polls every 5 ms until the condition holds or the timeout passes. The last check covers a
// condition that came true during the final sleep.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// A loop running on its own thread for the test's life.
class LoopThread {
public:
    LoopThread() : _thread([this] { loop.run(); }) {}
    ~LoopThread()
    {
        // The stop may arrive before the thread has entered run(); the loop remembers it, so the
        // join still returns.
        loop.stop();
        _thread.join();
    }
    // Runs the task on the loop and waits for it.
    template <class Task>
    auto call(Task task)
    {
        std::packaged_task<decltype(task())()> packaged(task);
        auto result = packaged.get_future();
        // The task refers to a local object, which stays in place because get() blocks until the
        // result is there. Calling this from the loop's own thread would make it wait for itself.
        loop.post([&packaged] { packaged(); });
        return result.get();
    }
    // Declared ahead of _thread, since members are built in order and the thread uses the loop as
    // soon as it starts.
    RunLoop loop;

private:
    std::thread _thread;
};

TEST(RunLoop, TimersFireOnTheLoopThread)
{
    RunLoop loop;
    std::thread::id fired;
    int repeats = 0;
    std::unique_ptr<RunLoop::Timer> once, repeating;
    // Both timers are set before the runner thread exists, so no two threads touch the loop at
    // once.
    once = loop.startTimer(0.01, 0, [&] { fired = std::this_thread::get_id(); });
    repeating = loop.startTimer(0.01, 0.01, [&] {
        if (++repeats == 3)
            loop.stop();
    });
    std::thread runner([&] { loop.run(); });
    // Taken before the join, after which get_id() would no longer name the thread.
    const auto runnerId = runner.get_id();
    runner.join();
    EXPECT_EQ(fired, runnerId);
    // The stop ends the loop after the callbacks already due in its last pass, so a late loop
    // may see one more repeat.
    EXPECT_GE(repeats, 3);
    EXPECT_LE(repeats, 4);
}

TEST(RunLoop, PostAndStopFromAnotherThread)
{
    LoopThread loop;
    std::atomic<int> ran{0};
    std::thread::id where;
    for (int i = 0; i < 100; ++i)
        loop.loop.post([&] {
            ++ran;
            where = std::this_thread::get_id();
        });
    // post returns before its task has run, so the count is polled.
    EXPECT_TRUE(eventually([&] { return ran == 100; }));
    EXPECT_NE(where, std::this_thread::get_id());
}

TEST(RunLoop, StopBeforeRunIsKept)
{
    RunLoop loop;
    loop.stop();
    std::thread runner([&] { loop.run(); });
    runner.join(); // would hang if the early stop were lost
    SUCCEED();
}

TEST(RunLoop, CancelledTimerDoesNotFire)
{
    LoopThread loop;
    std::atomic<bool> fired{false};
    std::atomic<bool> later{false};
    loop.call([&] {
        loop.loop.startTimer(0.01, 0, [&] { fired = true; }); // dropped at once
        static std::unique_ptr<RunLoop::Timer> keep;
        keep = loop.loop.startTimer(0.05, 0, [&] { later = true; });
        return 0;
    });
    // The kept timer is due at 50 ms and the dropped one at 10 ms, so by the time the later one
    // has fired the dropped one would have fired too, had it survived.
    ASSERT_TRUE(eventually([&] { return later.load(); }));
    EXPECT_FALSE(fired);
}

// Gives each test a temporary data folder with a run folder inside. The hx_vpnctl children get the
// same folder through APP_DATAPATH, so parent and child meet at the same socket names.
class MsgPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeFolders(dir / "run");
        runDir = dir / "run";
    }

    hx::test::ChildOptions childEnv() const { return {{{"APP_DATAPATH", dir.path()}}, {}, false, ""}; }

    std::unique_ptr<hx::test::ChildProcess> listener(const std::string& name, std::vector<std::string> options = {})
    {
        std::vector<std::string> argv = {hx::test::programPath("hx_vpnctl"), "listen", name};
        argv.insert(argv.end(), options.begin(), options.end());
        auto child = std::make_unique<hx::test::ChildProcess>(argv, childEnv());
        // Waits for the socket file, not for service, so it proves nothing when a file of that
        // name was there before the child started.
        EXPECT_TRUE(eventually([&] { return hx::test::fileExists(runDir + "/" + name); }));
        return child;
    }

    hx::test::TempDir dir;
    std::string runDir;
};

TEST_F(MsgPortTest, ExchangeWithAnotherProcess)
{
    // The option gives the answer to id 3: the semicolon separates pairs, while the comma stays
    // part of b's value.
    auto child = listener("P", {"--reply", "3:a=1;b=x,y"});
    auto port = RemotePort::connect(runDir, "P");
    ASSERT_TRUE(port);
    std::string reply;
    EXPECT_EQ(port->send(3, "", 2, 2, true, &reply), Success);
    Tivor::MsgPort::PlistCodec::Map map;
    EXPECT_EQ(PlistCodec::read(reply, map), PlistCodec::Read::Dictionary);
    EXPECT_EQ(map, (PlistCodec::Map{{"a", "1"}, {"b", "x,y"}}));
    // Without a reply wanted nothing comes back; with one, an id without --reply answers empty.
    EXPECT_EQ(port->send(4, "", 2, 2, false, nullptr), Success);
    // Filled beforehand, so the empty answer must be seen to replace it.
    reply = "x";
    EXPECT_EQ(port->send(4, "", 2, 2, true, &reply), Success);
    EXPECT_EQ(reply, "");
    struct stat info{};
    ASSERT_EQ(stat((runDir + "/P").c_str(), &info), 0);
    // The mask keeps the nine permission bits: the owner may read and write, others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(MsgPortTest, VpnctlEncodingAndExitCodes)
{
    // The child ends by itself after two messages, so exactly two sends must reach it before the
    // wait below.
    auto child = listener("P", {"--raw", "--count", "2"});
    auto send = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {hx::test::programPath("hx_vpnctl"), "send"});
        return hx::test::runChild(args, childEnv());
    };
    EXPECT_EQ(send({"P", "3", "country=de"}).exitCode, 0);
    EXPECT_EQ(send({"P", "-1"}).exitCode, 0);
    const auto done = child->wait(10s);
    ASSERT_TRUE(done.exited);
    EXPECT_EQ(done.exitCode, 0);
    const auto first = done.out.substr(0, done.out.find('\n'));
    // The 7 skips the characters of "hex":" up to the first digit.
    const auto hexStart = first.find("\"hex\":\"") + 7;
    const std::string hex = first.substr(hexStart, first.find('"', hexStart) - hexStart);
    // Two digits stand for one byte, so 16 digits cover the 8-byte format marker.
    EXPECT_EQ(hex.substr(0, 16), "62706c6973743030"); // "bplist00"
    // Read by another implementation of the format.
    const auto python = hx::test::runChild(
        {"/usr/bin/python3", "-c", "import plistlib,sys; print(plistlib.loads(bytes.fromhex(sys.argv[1])))", hex});
    EXPECT_EQ(python.out, "{'country': 'de'}\n");
    // A send without pairs carries zero bytes. The negative id also shows that the sign survives
    // the frame's unsigned field.
    EXPECT_NE(done.out.find(R"({"id":-1,"hex":""})"), std::string::npos) << done.out;

    // 13 is expected where no port of that name is served, 2 where the id is missing or not a
    // number.
    EXPECT_EQ(send({"missing", "1"}).exitCode, 13);
    EXPECT_EQ(send({"P"}).exitCode, 2);
    EXPECT_EQ(send({"P", "x"}).exitCode, 2);
}

TEST_F(MsgPortTest, ReplyTimeoutAndPeerDyingMidWait)
{
    // The child takes messages of id 5 but leaves them unanswered, so sending works and the wait
    // for the reply runs out.
    auto child = listener("P", {"--stall", "5"});
    auto port = RemotePort::connect(runDir, "P");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->send(5, "", 1, 0.2, true, nullptr), ReceiveTimeout);
    // A missed reply does not cost the connection, and the next send uses the same handle.
    EXPECT_TRUE(port->isValid());
    std::thread killer([&] {
        // Looks for a second "id":5 in the child's output, because the first comes from the send
        // that timed out above. Killing the child at the first one could end it before the next
        // send was waiting.
        eventually([&] { return child->out().find("\"id\":5") != std::string::npos &&
                                child->out().find("\"id\":5", child->out().find("\"id\":5") + 1) != std::string::npos; });
        child->sendSignal(SIGKILL);
    });
    // The 30 seconds are far longer than the kill should take, so this result shows that the
    // hang-up itself ended the wait.
    EXPECT_EQ(port->send(5, "", 1, 30, true, nullptr), BecameInvalid);
    killer.join();
    EXPECT_FALSE(port->isValid());
    // The handle stays invalid, so a later send fails at once with IsInvalid instead of
    // BecameInvalid.
    EXPECT_EQ(port->send(5, "", 1, 1, false, nullptr), IsInvalid);
}

TEST_F(MsgPortTest, SendTimeoutWhenTheOwnerDoesNotRead)
{
    RunLoop idle; // never run: nothing is read from the port
    auto local = LocalPort::open(runDir, "P", idle, [](int32_t, const std::string&) { return std::string(); });
    ASSERT_TRUE(local);
    // Connecting works although the loop never runs, because the kernel queues connections for a
    // listening socket.
    auto port = RemotePort::connect(runDir, "P");
    ASSERT_TRUE(port);
    const std::string payload(32 * 1024, 'x');
    int result = Success;
    // Nobody drains the socket, so messages of 32 KiB pile up until one cannot be queued and times
    // out. The limit of 1000 rounds, about 31 MiB, keeps the test from running forever.
    for (int i = 0; i < 1000 && result == Success; ++i)
        result = port->send(1, payload, 0.1, 0.1, false, nullptr);
    EXPECT_EQ(result, SendTimeout);
}

TEST_F(MsgPortTest, NoPortNoHandle)
{
    EXPECT_EQ(RemotePort::connect(runDir, "missing"), nullptr);
    // This name would lead out of runDir, and it must give no handle either.
    EXPECT_EQ(RemotePort::connect(runDir, "../escape"), nullptr);
    EXPECT_EQ(RemotePort::connectInProcess("missing"), nullptr);
}

TEST_F(MsgPortTest, OneOwnerPerName)
{
    LoopThread loop;
    auto handler = [](int32_t, const std::string&) { return std::string(); };
    // The port is opened on the loop's thread, as open requires, and is destroyed there too
    // further down.
    auto first = loop.call([&] { return LocalPort::open(runDir, "N", loop.loop, handler); });
    ASSERT_TRUE(first);
    std::string error;
    auto second = loop.call([&] { return LocalPort::open(runDir, "N", loop.loop, handler, &error); });
    EXPECT_FALSE(second);
    EXPECT_NE(error.find("taken"), std::string::npos);
    // Another process cannot take it either.
    auto child = hx::test::runChild({hx::test::programPath("hx_vpnctl"), "listen", "N", "--count", "1"}, childEnv());
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 1);
    // The owner's socket is still served.
    EXPECT_TRUE(RemotePort::connect(runDir, "N"));
    loop.call([&] {
        first.reset();
        return 0;
    });
    // The socket file goes with its port, so clients that look for the name no longer find it.
    EXPECT_FALSE(hx::test::fileExists(runDir + "/N"));
}

TEST_F(MsgPortTest, APortNameTakesConnectionsFromTheMomentItAppears)
{
    // A client that waits for the name and connects at once finds a socket that listens,
    // already with its final mode.
    RunLoop idle;
    auto handler = [](int32_t, const std::string&) { return std::string(); };
    const std::string path = runDir + "/R";
    // The gap between the name appearing and the socket being ready would be very short, so the
    // race is run 300 times.
    for (int round = 0; round < 300; ++round) {
        std::atomic<bool> started{false};
        bool connected = false;
        unsigned mode = 0;
        std::thread client([&] {
            started = true;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            struct stat info{};
            // Spins without sleeping, to catch the name as early as possible.
            while (stat(path.c_str(), &info) != 0 && std::chrono::steady_clock::now() < deadline) {
            }
            // Comes from the first stat that succeeded, so a mode corrected after the file
            // appeared could show up here.
            mode = info.st_mode & 0777;
            connected = RemotePort::connect(runDir, "R") != nullptr;
        });
        // Holds back the open until the client thread is running, so that its polling can overlap
        // with the port being made.
        while (!started) {
        }
        // The port goes at the end of each round and takes its file along, so the next client
        // starts with the name missing.
        auto local = LocalPort::open(runDir, "R", idle, handler);
        client.join();
        ASSERT_TRUE(local);
        ASSERT_TRUE(connected) << "round " << round;
        ASSERT_EQ(mode, 0600u) << "round " << round;
    }
}

TEST_F(MsgPortTest, StaleSocketFileIsReplaced)
{
    // A socket file whose owner ended without removing it.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = runDir + "/S";
    // One byte more than the length, to copy the terminating NUL.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound Unix socket does not remove its file.
    close(fd);
    // The file exists but nobody listens behind it, so the connection is refused.
    EXPECT_EQ(RemotePort::connect(runDir, "S"), nullptr);
    auto child = listener("S", {"--reply", "1:k=v"});
    std::unique_ptr<RemotePort> port;
    // The file was there before the child: wait until it serves.
    ASSERT_TRUE(eventually([&] { return (port = RemotePort::connect(runDir, "S")) != nullptr; }));
    std::string reply;
    EXPECT_EQ(port->send(1, "", 2, 2, true, &reply), Success);
    EXPECT_FALSE(reply.empty());
}

TEST_F(MsgPortTest, RefusesPeersOfOtherUsers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    hx::test::LogCapture log("msgport");
    // 0711 lets the other user pass through the folders to a known name without listing them.
    chmod(dir.path().c_str(), 0711);
    chmod(runDir.c_str(), 0711);
    LoopThread loop;
    std::atomic<int> handled{0};
    auto local = loop.call([&] {
        return LocalPort::open(runDir, "P", loop.loop, [&](int32_t, const std::string&) {
            ++handled;
            return std::string();
        });
    });
    ASSERT_TRUE(local);
    // Only a socket that others may open lets the peer check itself be reached.
    chmod((runDir + "/P").c_str(), 0666);
    const auto result = hx::test::runChild({"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534",
                                            "--clear-groups", hx::test::programPath("hx_vpnctl"), "send", "P", "1",
                                            "--wait", "--timeout", "5"},
                                           childEnv());
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(log.waitFor("WARN Refused message-port peer of uid 65534"));
    // The peer is turned away before any of its messages can reach the handler.
    EXPECT_EQ(handled, 0);
    loop.call([&] {
        local.reset();
        return 0;
    });
}

TEST_F(MsgPortTest, InProcessPortUnderEightSenders)
{
    LoopThread loop;
    auto local = loop.call([&] {
        // The reply repeats both id and data, so a sender notices if it is given another sender's
        // answer.
        return LocalPort::openInProcess("com.test.inproc", loop.loop, [](int32_t id, const std::string& data) {
            return std::to_string(id) + ":" + data;
        });
    });
    ASSERT_TRUE(local);
    // The name is taken, so the call fails and its null handler is never run.
    EXPECT_FALSE(LocalPort::openInProcess("com.test.inproc", loop.loop, nullptr));
    std::atomic<int> good{0};
    std::vector<std::thread> senders;
    // Eight threads make 200 exchanges each, 1600 in all. For t = 3 and i = 7 the data is "3-7"
    // and the reply must be "3:3-7".
    for (int t = 0; t < 8; ++t)
        senders.emplace_back([&, t] {
            auto port = RemotePort::connectInProcess("com.test.inproc");
            for (int i = 0; i < 200; ++i) {
                std::string reply;
                const std::string data = std::to_string(t) + "-" + std::to_string(i);
                if (port && port->send(t, data, 10, 10, true, &reply) == Success &&
                    reply == std::to_string(t) + ":" + data)
                    ++good;
            }
        });
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(good, 8 * 200);
    // The name leaves the registry at once, although the port object still exists.
    local->invalidate();
    EXPECT_EQ(RemotePort::connectInProcess("com.test.inproc"), nullptr);
}

TEST_F(MsgPortTest, InProcessTimeouts)
{
    RunLoop idle; // not running: nothing is taken
    auto local = LocalPort::openInProcess("com.test.idle", idle, [](int32_t, const std::string&) { return ""; });
    auto port = RemotePort::connectInProcess("com.test.idle");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->send(1, "", 0.05, 0.05, true, nullptr), SendTimeout);

    LoopThread slow;
    std::promise<void> release;
    // A shared future, because std::function needs a handler that can be copied and a plain
    // std::future cannot be.
    auto released = release.get_future().share();
    auto stuck = slow.call([&] {
        return LocalPort::openInProcess("com.test.slow", slow.loop, [released](int32_t, const std::string&) {
            released.wait();
            return std::string();
        });
    });
    auto slowPort = RemotePort::connectInProcess("com.test.slow");
    // The loop takes the message well within the 5 seconds, then the handler blocks and the 0.05
    // seconds for the reply run out.
    EXPECT_EQ(slowPort->send(1, "", 5, 0.05, true, nullptr), ReceiveTimeout);
    // Must come before the next call, which queues behind the blocked handler and would otherwise
    // wait forever.
    release.set_value();
    slow.call([&] {
        stuck.reset();
        return 0;
    });
    // slowPort shares the endpoint and so keeps it alive after the port has gone; that is how it
    // can still report the loss.
    EXPECT_FALSE(slowPort->isValid());
    EXPECT_EQ(slowPort->send(1, "", 1, 1, true, nullptr), IsInvalid);
}

std::string fixture(const std::string& name)
{
    return hx::test::readFile(hx::test::sourceDir() + "/platform/msgport/testing/fixtures/" + name);
}

TEST(PlistCodec, ReadingRules)
{
    using R = PlistCodec::Read;
    // One input with the outcome expected from reading it and the pairs that must be in the map
    // afterwards, which for a bad entry may be those read before it.
    struct Case {
        const char* name;
        std::string data;
        R read;
        PlistCodec::Map map;
    };
    // The random bytes need their explicit length of 12, since a plain literal would end at the
    // NUL inside. The truncated list keeps its first 20 bytes, so its marker is intact and the
    // rest is missing.
    const Case cases[] = {
        {"no data", "", R::NoData, {}},
        {"binary", fixture("pairs.bplist"), R::Dictionary, {{"country", "de"}, {"limit", "-1"}}},
        {"xml", fixture("pairs.xml"), R::Dictionary, {{"country", "de"}, {"limit", "-1"}}},
        {"empty dictionary", fixture("empty_dict.bplist"), R::EmptyDictionary, {}},
        {"array", fixture("array.bplist"), R::NotDictionary, {}},
        {"non-ASCII", fixture("non_ascii.bplist"), R::Dictionary, {{"Log", "Grüße – 東京 ✓"}}},
        {"64 KiB value", fixture("large_value.bplist"), R::Dictionary, {{"big", std::string(65536, 'x')}}},
        {"value not text", fixture("not_text.bplist"), R::BadEntry, {}},
        // libplist asserts on a UTF-16 text with a NUL once it is read: refused whole.
        {"UTF-16 value with NUL", fixture("utf16_nul.bplist"), R::BadEntry, {}},
        {"UTF-16 key with NUL", fixture("utf16_nul_key.bplist"), R::BadEntry, {}},
        {"ASCII value with NUL", fixture("ascii_nul.bplist"), R::BadEntry, {}},
        {"key not UTF-8", fixture("not_utf8_key.bplist"), R::BadEntry, {{"limit", "-1"}}},
        {"lone surrogate", fixture("lone_surrogate.xml"), R::BadEntry, {{"limit", "-1"}}},
        {"random bytes", std::string("\x13\x8f\x00\x42garbage\xff", 12), R::NotPlist, {}},
        {"truncated binary", fixture("pairs.bplist").substr(0, 20), R::NotPlist, {}},
    };
    for (const Case& c : cases) {
        // A fresh map for each case, so pairs from one input cannot pass for those of the next.
        PlistCodec::Map map;
        EXPECT_EQ(PlistCodec::read(c.data, map), c.read) << c.name;
        EXPECT_EQ(map, c.map) << c.name;
    }
}

TEST(PlistCodec, WritesBinaryListsThatReadBack)
{
    std::string data;
    ASSERT_TRUE(PlistCodec::write({}, data));
    EXPECT_EQ(data, "");
    // Covers text outside ASCII, an empty value, and a value of 65536 bytes, one more than a
    // 16-bit length can express.
    const PlistCodec::Map map = {{"Log", "Grüße ✓"}, {"big", std::string(65536, 'y')}, {"empty", ""}};
    ASSERT_TRUE(PlistCodec::write(map, data));
    EXPECT_EQ(data.substr(0, 8), "bplist00");
    PlistCodec::Map back;
    EXPECT_EQ(PlistCodec::read(data, back), PlistCodec::Read::Dictionary);
    EXPECT_EQ(back, map);
}

TEST(PlistCodec, RefusesToWriteTextTheListWouldChange)
{
    // The first text needs its explicit length of 3 to keep the NUL. 0x83 is a continuation byte
    // without a lead byte, and 0xff does not occur in UTF-8 at all.
    const std::string bad[] = {
        std::string("a\0b", 3), "\x83", "\xff", "\xc0\x80" /* overlong NUL */, "\xe2\x82" /* cut short */,
        "\xed\xa0\x80" /* surrogate */, "\xf4\x90\x80\x80" /* beyond U+10FFFF */,
    };
    for (const std::string& text : bad) {
        std::string data;
        // Each text is tried as a value and then as a key, since either one must make the write
        // fail.
        EXPECT_FALSE(PlistCodec::write({{"k", text}}, data)) << testing::PrintToString(text);
        EXPECT_FALSE(PlistCodec::write({{text, "v"}}, data)) << testing::PrintToString(text);
    }
    std::string data;
    // Well-formed sequences of four bytes (U+1F600) and two bytes (U+00E9) must pass, which shows
    // that the refusals above are not about non-ASCII text as such.
    ASSERT_TRUE(PlistCodec::write({{"k", "\xf0\x9f\x98\x80 \xc3\xa9"}}, data));
    PlistCodec::Map back;
    EXPECT_EQ(PlistCodec::read(data, back), PlistCodec::Read::Dictionary);
    EXPECT_EQ(back, (PlistCodec::Map{{"k", "\xf0\x9f\x98\x80 \xc3\xa9"}}));
}

} // namespace
