/*
 * Exercises DRXSocket against real kernel sockets: loopback TCP through Listener, and Unix socket
 * pairs through Pair, where the test plays the other side with raw system calls on a plain
 * descriptor. The checks cover results, time limits and the error codes carried by DRXSocketExcep.
 * Some tests change state shared by the whole process, such as the resolver hook and the poll and
 * validation switches. They set it back themselves, since later tests in the same process would
 * otherwise run with it.
 */
#include "drx/Socket.h"

#include "drx/Thread.h"

#include "ProbeSupport.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using drx::DRXSocket;
using drx::DRXSocketExcep;
using namespace std::chrono;

namespace {

// A loopback TCP listener on an ephemeral port.
struct Listener {
    int fd = -1;
    unsigned port = 0;
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port stays zero, so bind lets the kernel choose a free port; getsockname below reads
        // the choice back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // With a backlog, a client's connect completes before accept is called, so one thread can
        // play both sides in turn.
        EXPECT_EQ(::listen(fd, 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
    int accept() { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// Gets a port without a listener by having the kernel assign one and then giving it up. Nothing
// reserves the number after the return, so use it at once.
unsigned closedPort()
{
    Listener probe;
    return probe.port; // closed again when probe goes
}

// A connected pair: ours wrapped in a DRXSocket, the peer a plain descriptor.
struct Pair {
    DRXSocket ours;
    // -1 means already closed, which keeps the destructor from closing a descriptor number that
    // may have been reused since closePeer.
    int peer = -1;
    Pair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ours.Attach(static_cast<unsigned>(fds[0]));
        peer = fds[1];
    }
    ~Pair()
    {
        if (peer >= 0)
            ::close(peer);
    }
    // ASSERT_EQ needs a function returning void and leaves only this function on failure; the
    // calling test runs on.
    void write(const std::string& bytes) { ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    void closePeer()
    {
        ::close(peer);
        peer = -1;
    }
};

int g_resolverCalls = 0;
int g_resolverCapacity = 0;
std::string g_resolverHost;

// Fits the g_DRX_gethostbyname hook: it notes how it was called, fills one address in network byte
// order and returns the number of addresses. The caller must have pointed record->addresses at
// storage of its own.
int32_t madeUpResolver(const char* host, drx::IPBufferArray* record, int32_t capacity)
{
    ++g_resolverCalls;
    g_resolverCapacity = capacity;
    g_resolverHost = host;
    record->addresses[0] = htonl(INADDR_LOOPBACK);
    std::strcpy(record->name, "made.up.example");
    return 1;
}

} // namespace

TEST(Socket, NewSocketDefaults)
{
    DRXSocket socket;
    EXPECT_EQ(socket.GetSocket(), -1);
    EXPECT_EQ(socket.GetSendTimeout(), 20000u);
    EXPECT_EQ(socket.GetConnectTimeout(), 20000u);
    EXPECT_EQ(socket.GetReceiveTimeout(), 20000u);
    EXPECT_EQ(socket.GetAcceptTimeout(), 20000u);
    socket.Close();
    // Sending zero bytes on a closed socket returns 0 and does not throw.
    EXPECT_EQ(socket.Send("x", 0), 0u);
}

TEST(Socket, ConnectSendReceiveOverLoopback)
{
    Listener listener;
    DRXSocket client;
    client.Create(0, "127.0.0.1", SOCK_STREAM);
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.port));
    int server = listener.accept();
    ASSERT_GE(server, 0);
    std::string address;
    unsigned port = 0;
    client.GetPeerName(address, port);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, listener.port);

    EXPECT_EQ(client.SendString("hello"), 5u);
    char got[5];
    ASSERT_EQ(::recv(server, got, 5, MSG_WAITALL), 5);
    EXPECT_EQ(std::string(got, 5), "hello");

    ASSERT_EQ(::send(server, "abc", 3, 0), 3);
    char buffer[8] = {};
    client.SetReceiveTimeout(2000);
    EXPECT_EQ(client._Receive(buffer, 8, 0, 1), 3u); // one successful receive, fewer bytes
    ::close(server);
    drx::test::traced("");
    try {
        client._Receive(buffer, 8, 0, 0);
        FAIL() << "no exception after the peer closed";
    } catch (const DRXSocketExcep& e) {
        // An orderly close makes recv return zero bytes without an errno, so this code is chosen
        // by the class itself. On Linux ECONNRESET is 104, the number looked for in the trace
        // below.
        EXPECT_EQ(e.GetCode(), ECONNRESET);
    }
    EXPECT_FALSE(drx::test::traced("API Error (104)")); // a peer's close is no error worth a trace
}

TEST(Socket, ConnectToAClosedPortIsRefused)
{
    unsigned port = closedPort();
    DRXSocket client;
    client.Create(0, nullptr, SOCK_STREAM);
    try {
        client.Connect("127.0.0.1", port);
        FAIL() << "connected to a closed port";
    } catch (const DRXSocketExcep& e) {
        EXPECT_EQ(e.GetCode(), ECONNREFUSED);
        // 111 is ECONNREFUSED on Linux; the text carries the same code as GetCode.
        EXPECT_STREQ(e.what(), "API Error (111)");
    }
}

TEST(Socket, AcceptAndTimeouts)
{
    DRXSocket server;
    server.SetReuseAddress(true);
    server.Create(0, "127.0.0.1", SOCK_STREAM);
    server.Listen(4);
    std::string address;
    unsigned port = 0;
    // The socket was created with port 0, so the port the client needs is known only from here.
    server.GetSockName(address, port);
    DRXSocket accepted;
    server.SetAcceptTimeout(200);
    // Running out of time is reported as false, not as an exception.
    EXPECT_FALSE(server.Accept(accepted, nullptr, nullptr)); // nobody comes
    DRXSocket client;
    client.Create(0, nullptr, SOCK_STREAM);
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    ASSERT_TRUE(server.Accept(accepted, nullptr, nullptr));
    accepted.SetReceiveTimeout(300);
    char c;
    auto start = steady_clock::now();
    // A receive timeout also comes back as a plain result, zero bytes. The check below accepts 290
    // ms for the 300 ms set, leaving room for timer rounding.
    EXPECT_EQ(accepted.Receive(&c, 1), 0u);
    EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - start).count(), 290);
    EXPECT_THROW(server.Bind(0, "not an address"), DRXSocketExcep);
}

TEST(Socket, ReadLineEx)
{
    Pair pair;
    pair.ours.SetReceiveTimeout(500);
    pair.write("abc\r\ndef");
    std::string line;
    EXPECT_TRUE(pair.ours.ReadLineEx(line));
    EXPECT_EQ(line, "abc");
    // Closing before the second read makes it end at the end of the stream. The unterminated "def"
    // is still handed over, but with false because no line end was seen.
    pair.closePeer();
    EXPECT_FALSE(pair.ours.ReadLineEx(line));
    EXPECT_EQ(line, "def");
}

TEST(Socket, ReadLineExStopsAtMaxLength)
{
    Pair pair;
    pair.write("abcdef\n");
    std::string line;
    // At the limit of 3 the call returns false with "abc". The rest stays buffered, so the next
    // call goes on with "def" and nothing is lost.
    EXPECT_FALSE(pair.ours.ReadLineEx(line, 3));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(pair.ours.ReadLineEx(line));
    EXPECT_EQ(line, "def");
}

TEST(Socket, ReadMimeHeaderExLeavesTheBody)
{
    Pair pair;
    pair.write("HTTP/1.1 200 OK\r\nA: b\r\n\r\nBODY");
    std::string header;
    EXPECT_TRUE(pair.ours.ReadMimeHeaderEx(header));
    EXPECT_EQ(header, "HTTP/1.1 200 OK\r\nA: b\r\n\r\n");
    // 29 bytes were written and the header takes 25 with its blank line, so 4 are left in the
    // buffer for Receive to hand out.
    EXPECT_EQ(pair.ours.GetBufferedLength(), 4u);
    char body[4];
    EXPECT_EQ(pair.ours.Receive(body, 4), 4u);
    EXPECT_EQ(std::string(body, 4), "BODY");

    // Bare LF line ends close a header too, and they are returned unchanged.
    Pair bare;
    bare.write("X: 1\n\nrest");
    EXPECT_TRUE(bare.ours.ReadMimeHeaderEx(header));
    EXPECT_EQ(header, "X: 1\n\n");
}

TEST(Socket, BufferedReceiveAcrossLargeReads)
{
    Pair pair;
    std::string bytes(20000, '\0');
    // Multiples of 7 modulo 256 repeat only after 256 bytes, so a lost, doubled or shifted stretch
    // shows up in the comparison unless it is a multiple of 256 long.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    // Writing from a second thread keeps the test from blocking itself should the socket buffer
    // hold less than 20000 bytes.
    std::thread writer([&] { pair.write(bytes); });
    std::string line;
    std::string got(20000, '\0');
    unsigned total = 0;
    total += pair.ours.Receive(got.data(), 10);
    // The short read before may have buffered more than its 10 bytes. This one has to hand those
    // out first and then go on until all 19990 are there.
    total += pair.ours.Receive(got.data() + 10, 19990);
    writer.join();
    EXPECT_EQ(total, 20000u);
    EXPECT_EQ(got, bytes);
}

TEST(Socket, FillBufferOnClosedPeerThrows10054)
{
    Pair pair;
    pair.closePeer();
    try {
        pair.ours.FillBuffer();
        FAIL();
    } catch (const DRXSocketExcep& e) {
        // FillBuffer reports a closed peer as 10054, whereas _Receive above gives ECONNRESET, so
        // code that tells errors apart by number must know both.
        EXPECT_EQ(e.GetCode(), 10054);
    }
}

TEST(Socket, BuiltInResolverAndReplacedHook)
{
    // One block holds the record and, right behind it, its address array. There is room for 8
    // addresses while the call below allows only 4.
    alignas(8) unsigned char storage[sizeof(drx::IPBufferArray) + 8 * 4];
    auto* record = reinterpret_cast<drx::IPBufferArray*>(storage);
    record->addresses = reinterpret_cast<uint32_t*>(storage + sizeof(drx::IPBufferArray));
    int32_t count = drx::DRXBuiltinGetHostByName("localhost", record, 4);
    ASSERT_GE(count, 1);
    EXPECT_EQ(record->addresses[0], htonl(INADDR_LOOPBACK));
    EXPECT_STRNE(record->name, "");
    EXPECT_EQ(drx::DRXBuiltinGetHostByName("localhost", nullptr, 1), -1);
    // The .invalid domain is reserved and never resolves.
    EXPECT_EQ(drx::DRXBuiltinGetHostByName("no-such-host.invalid", record, 1), -1);

    Listener listener;
    drx::DRXGetHostByNameFunc saved = drx::g_DRX_gethostbyname;
    drx::g_DRX_gethostbyname = madeUpResolver;
    DRXSocket client;
    client.Create(0, nullptr, SOCK_STREAM);
    bool connected = client.Connect("service.made-up.test", listener.port);
    // The hook goes back before the result is checked, which is why the result is kept in a
    // variable.
    drx::g_DRX_gethostbyname = saved;
    EXPECT_TRUE(connected);
    EXPECT_EQ(g_resolverCalls, 1);
    // Connect asks the resolver for a single address.
    EXPECT_EQ(g_resolverCapacity, 1);
    EXPECT_EQ(g_resolverHost, "service.made-up.test");
}

// A select() fd_set covers descriptors below 1024 on Linux, so waiting on 1500 has to go through
// poll.
TEST(Socket, HighDescriptorWaitsWithPoll)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur <= 1500) {
        rlimit raised = limit;
        // The soft limit can be raised without privileges only up to the hard limit; if that is
        // 1500 or less, the test is skipped.
        raised.rlim_cur = std::min<rlim_t>(4096, limit.rlim_max);
        if (raised.rlim_cur <= 1500 || ::setrlimit(RLIMIT_NOFILE, &raised) != 0)
            GTEST_SKIP() << "cannot raise RLIMIT_NOFILE above 1500";
    }
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ASSERT_EQ(::dup2(fds[0], 1500), 1500);
    ::close(fds[0]);
    DRXSocket socket;
    socket.Attach(1500);
    EXPECT_FALSE(socket.Select(DRXSocket::eRead, 100));
    ASSERT_EQ(::write(fds[1], "z", 1), 1);
    EXPECT_TRUE(socket.Select(DRXSocket::eRead, 1000));
    // ValidateFd rejects the descriptor even with the switch off; the switch decides whether
    // Select does so too.
    EXPECT_THROW(socket.ValidateFd(), DRXSocketExcep);
    DRXSocket::SetFdSetValidation(true);
    try {
        socket.Select(DRXSocket::eRead, 100);
        ADD_FAILURE() << "no exception with validation on";
    } catch (const DRXSocketExcep& e) {
        EXPECT_EQ(e.GetCode(), EINVAL);
    }
    DRXSocket::SetFdSetValidation(false);
    ::close(fds[1]);
}

TEST(Socket, PollSwitchWaitsToo)
{
    Pair pair;
    DRXSocket::SetPollSocket(true);
    EXPECT_FALSE(pair.ours.Select(DRXSocket::eRead, 100));
    pair.write("x");
    EXPECT_TRUE(pair.ours.Select(DRXSocket::eRead, 1000));
    DRXSocket::SetPollSocket(false);
}

TEST(SocketDeathTest, SendToAClosedPeerDoesNotRaiseSigpipe)
{
    // This style runs the test program afresh for the child instead of only forking, which matters
    // once threads have been started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the outcome: 0 for EPIPE, 3 for another error code, 4 for no exception.
    // Death by SIGPIPE is no normal exit and so fails as well.
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            Pair pair;
            pair.closePeer();
            try {
                pair.ours.Send("data", 4);
            } catch (const DRXSocketExcep& e) {
                std::_Exit(e.GetCode() == EPIPE ? 0 : 3);
            }
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// The wait lasts up to 60 seconds, so an early return can only come from the cancel.
unsigned int waitOnSocket(void* arg)
{
    auto* socket = static_cast<DRXSocket*>(arg);
    socket->Select(DRXSocket::eRead, 60000);
    return 0;
}

} // namespace

TEST(Socket, CancelEndsASocketWait)
{
    Pair pair;
    CRefCount<drx::DRXThread> thread = drx::DRXBeginThread(waitOnSocket, &pair.ours);
    // Gives the thread time to get into Select, so that the cancel meets a running wait.
    std::this_thread::sleep_for(milliseconds(100));
    auto start = steady_clock::now();
    thread->Cancel();
    thread->Join();
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2500);
}

TEST(Socket, UnixDatagramsAndPathRemoval)
{
    hx::test::TempDir dir;
    std::string path = dir / "server";
    {
        DRXSocket server;
        server.CreateUnix(path.c_str(), SOCK_DGRAM);
        EXPECT_TRUE(hx::test::fileExists(path));
        DRXSocket client;
        client.Attach(static_cast<unsigned>(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)));
        sockaddr_un to{};
        client.FillSockAddr(path.c_str(), to);
        EXPECT_EQ(client.SendTo("ping", 4, reinterpret_cast<const sockaddr*>(&to), sizeof to), 4u);
        char got[16] = {};
        server.SetReceiveTimeout(1000);
        EXPECT_EQ(server._ReceiveFrom(got, sizeof got, 0, 1), 4u);
        EXPECT_EQ(std::string(got, 4), "ping");
        // More than 200 characters do not fit into sun_path, which has 108 bytes on Linux.
        std::string tooLong = dir.path() + "/" + std::string(200, 'n');
        EXPECT_THROW(client.ConnectUnix(tooLong.c_str()), DRXSocketExcep);
    }
    EXPECT_FALSE(hx::test::fileExists(path)); // Close removes what CreateUnix bound
}
