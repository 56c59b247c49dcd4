/*
 * Checks the socket lookups against the running kernel and the process lookups against a made-up
 * proc folder. The kernel tests open real loopback connections, look them up by port or by both
 * endpoints, and compare the inodes reported with those fstat gives for the descriptors. The
 * fixture tests write links and small text files for a process 77 and pass that folder as the proc
 * root, so their results do not depend on the processes running. The last test reads this process
 * from the default root.
 */
#include "Tivor/Proc/SocketOwners.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <utility>
#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Tivor::Proc;

// A loopback connection of this process: the listener, its accepted end and the client end.
struct Connection {
    // -1 marks a descriptor that was not opened. The constructor returns early on failure, so the
    // tests check accepted, the last one opened, before using the connection.
    int listener = -1;
    int client = -1;
    int accepted = -1;
    uint16_t clientPort = 0;
    uint16_t serverPort = 0;

    explicit Connection(int family) : Connection(family, family == AF_INET ? "127.0.0.1" : "::1", family) {}

    // A client socket of clientFamily connected to serverAddress; the listener, of
    // listenerFamily, takes both IPv4 and IPv6 when it is IPv6 on any address.
    Connection(int clientFamily, const char* serverAddress, int listenerFamily)
    {
        // Zeroed storage leaves the port at 0, so bind lets the kernel choose a free one and tests
        // do not compete for a fixed port.
        sockaddr_storage address{};
        socklen_t length = 0;
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        // With equal families the listener binds to the very address the client will use. With an
        // IPv4 client and an IPv6 listener it binds to the IPv6 any address instead, which can
        // take the IPv4 connection as well.
        if (listenerFamily == clientFamily) {
            if (clientFamily == AF_INET)
                ::inet_pton(AF_INET, serverAddress, &in->sin_addr);
            else
                ::inet_pton(AF_INET6, serverAddress, &in6->sin6_addr);
        } else {
            in6->sin6_addr = in6addr_any;
        }
        // The family field lies at the same place in the IPv4 and IPv6 structures, so this one
        // assignment serves both. The reads of sin_port below rely on the same layout.
        in->sin_family = static_cast<sa_family_t>(listenerFamily);
        length = listenerFamily == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        listener = ::socket(listenerFamily, SOCK_STREAM, 0);
        // Turned off explicitly, since the system's default may make IPv6 sockets refuse IPv4. It
        // has to be set before bind.
        const int off = 0;
        if (listenerFamily == AF_INET6)
            ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 1) != 0)
            return;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        serverPort = ntohs(in->sin_port);
        sockaddr_storage target{};
        if (clientFamily == AF_INET) {
            auto* to = reinterpret_cast<sockaddr_in*>(&target);
            to->sin_family = AF_INET;
            to->sin_port = htons(serverPort);
            ::inet_pton(AF_INET, serverAddress, &to->sin_addr);
            length = sizeof(sockaddr_in);
        } else {
            auto* to = reinterpret_cast<sockaddr_in6*>(&target);
            to->sin6_family = AF_INET6;
            to->sin6_port = htons(serverPort);
            ::inet_pton(AF_INET6, serverAddress, &to->sin6_addr);
            length = sizeof(sockaddr_in6);
        }
        client = ::socket(clientFamily, SOCK_STREAM, 0);
        // The kernel completes the handshake into the listener's backlog, so connect can return
        // before accept is called and one thread can play both ends.
        if (::connect(client, reinterpret_cast<sockaddr*>(&target), length) != 0)
            return;
        accepted = ::accept(listener, nullptr, nullptr);
        sockaddr_storage local{};
        socklen_t localLength = sizeof(local);
        ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &localLength);
        clientPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    }
    ~Connection()
    {
        // Skips the descriptors that were never opened, and one a test has closed itself and set
        // back to -1.
        for (const int fd : {accepted, client, listener})
            if (fd >= 0)
                ::close(fd);
    }
};

// For a socket, st_ino is the number the kernel reports as its inode in socket diagnostics and
// shows in the "socket:[...]" link, so it can be compared with the lookup results directly.
uint64_t inodeOf(int fd)
{
    struct stat status {};
    ::fstat(fd, &status);
    return status.st_ino;
}

// Only the socket whose own end is on the port counts: the client's end of a connection,
// not the server's end that has the port as its peer.
TEST(SocketOwners, TheSocketWhoseLocalPortIsThePortIsFoundWithItsInodeAndOwner)
{
    // A lookup by port gathers the IPv4 and the IPv6 table into one list, so each family needs its
    // own connection to show that its table is read.
    for (const int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family);
        Connection connection(family);
        ASSERT_GE(connection.accepted, 0) << std::strerror(errno);
        std::vector<TcpSocket> sockets;
        ASSERT_EQ(tcpSocketsOnLocalPort(connection.clientPort, sockets), 0);
        ASSERT_EQ(sockets.size(), 1u);
        EXPECT_EQ(sockets[0].inode, inodeOf(connection.client));
        EXPECT_EQ(sockets[0].uid, ::geteuid());
        // Closes the circle: the inode that came from the kernel's table is found again among this
        // process's own descriptor links.
        EXPECT_TRUE(processHoldsSocket(::getpid(), {sockets[0].inode}));

        // The listener and the accepted end share the server's port.
        ASSERT_EQ(tcpSocketsOnLocalPort(connection.serverPort, sockets), 0);
        // A set, because the order in which the kernel lists the two sockets does not matter here.
        std::set<uint64_t> found;
        for (const TcpSocket& socket : sockets)
            found.insert(socket.inode);
        EXPECT_EQ(found, (std::set<uint64_t>{inodeOf(connection.listener), inodeOf(connection.accepted)}));
    }
}

// The kernel does the port comparison: every query gives the sockets of its own port and
// none of the ports around it, whichever side of it they are.
TEST(SocketOwners, EachPortOfSeveralConnectionsGivesOnlyItsOwnSockets)
{
    // The elements are built in place from the temporaries. A copied Connection would close the
    // same descriptors a second time.
    Connection connections[] = {Connection(AF_INET), Connection(AF_INET6), Connection(AF_INET)};
    std::map<uint16_t, std::set<uint64_t>> expected;
    for (const Connection& connection : connections) {
        ASSERT_GE(connection.accepted, 0) << std::strerror(errno);
        // Inserted into the port's set rather than assigned: an IPv4 and an IPv6 socket can have
        // the same port number, and the lookup then returns both.
        expected[connection.clientPort].insert(inodeOf(connection.client));
        expected[connection.serverPort].insert({inodeOf(connection.listener), inodeOf(connection.accepted)});
    }
    for (const auto& [port, inodes] : expected) {
        std::vector<TcpSocket> sockets;
        ASSERT_EQ(tcpSocketsOnLocalPort(port, sockets), 0);
        std::set<uint64_t> found;
        for (const TcpSocket& socket : sockets)
            found.insert(socket.inode);
        EXPECT_EQ(found, inodes) << port;
        // The set hides repeats, so comparing the sizes shows that no socket was listed twice.
        EXPECT_EQ(found.size(), sockets.size()) << port;
    }
}

// The end that closes first stays in time-wait without any descriptor: not listed.
TEST(SocketOwners, AClosedConnectionInTimeWaitIsNotListed)
{
    uint16_t port = 0;
    {
        // The inner scope fixes the order of closing: the client first, by hand, and then the
        // accepted end and the listener in the destructor. The end that closes first is the one
        // that goes into time-wait.
        Connection connection(AF_INET);
        ASSERT_GE(connection.accepted, 0) << std::strerror(errno);
        port = connection.clientPort;
        ::close(std::exchange(connection.client, -1));
    }
    std::vector<TcpSocket> sockets;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The exchange that ends the connection may still be under way when close returns, so the
    // lookup is repeated until the list is empty or ten seconds have passed.
    do {
        ASSERT_EQ(tcpSocketsOnLocalPort(port, sockets), 0);
    } while (!sockets.empty() && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(sockets.empty());
}

// The proxy names a client by the addresses it sees; a client may have connected from an
// IPv4 socket or from an IPv6 one to a v4-mapped address, and the listener may be IPv4,
// IPv6 or both. Exactly the socket of that connection is found, from either end.
TEST(SocketOwners, TheExactConnectionGivesItsOneSocketAndNoOther)
{
    // server and the two families shape the real connection; clientText and serverText are only
    // the spellings handed to the lookup.
    struct Row {
        int clientFamily;
        const char* server;
        int listenerFamily;
        const char* clientText;
        const char* serverText;
    };
    // The spelling varies apart from the socket type. In the last row one address is mapped and
    // the other plain, yet both are read as IPv4 and so pass the check that the families agree.
    const Row rows[] = {
        {AF_INET, "127.0.0.1", AF_INET, "127.0.0.1", "127.0.0.1"},
        {AF_INET6, "::1", AF_INET6, "::1", "::1"},
        {AF_INET, "127.0.0.1", AF_INET6, "127.0.0.1", "127.0.0.1"},
        {AF_INET, "127.0.0.1", AF_INET6, "::ffff:127.0.0.1", "::ffff:127.0.0.1"},
        {AF_INET6, "::ffff:127.0.0.1", AF_INET6, "127.0.0.1", "127.0.0.1"},
        {AF_INET6, "::ffff:127.0.0.1", AF_INET6, "::ffff:127.0.0.1", "127.0.0.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.server) + " from " + row.clientText + (row.clientFamily == AF_INET ? " v4" : " v6") +
                     (row.listenerFamily == AF_INET ? " to a v4 listener" : " to a v6 listener"));
        Connection connection(row.clientFamily, row.server, row.listenerFamily);
        ASSERT_GE(connection.accepted, 0) << std::strerror(errno);
        std::vector<TcpSocket> sockets;
        ASSERT_EQ(tcpSocketOfConnection(row.clientText, connection.clientPort, row.serverText, connection.serverPort,
                                        sockets),
                  0);
        ASSERT_EQ(sockets.size(), 1u);
        EXPECT_EQ(sockets[0].inode, inodeOf(connection.client));
        EXPECT_EQ(sockets[0].uid, ::geteuid());

        // The same connection with its ends swapped must give the accepted socket, and not the
        // listener that shares its local port.
        ASSERT_EQ(tcpSocketOfConnection(row.serverText, connection.serverPort, row.clientText, connection.clientPort,
                                        sockets),
                  0);
        ASSERT_EQ(sockets.size(), 1u);
        EXPECT_EQ(sockets[0].inode, inodeOf(connection.accepted));

        // One port off on either side is another connection, of which there is none.
        const auto other = [](uint16_t port) { return static_cast<uint16_t>(port == 65535 ? 1 : port + 1); };
        for (const auto& [clientPort, serverPort] :
             {std::pair{other(connection.clientPort), connection.serverPort},
              std::pair{connection.clientPort, other(connection.serverPort)}}) {
            // The call still returns 0: the kernel's "no such socket" counts as an empty answer
            // and not as an error.
            ASSERT_EQ(tcpSocketOfConnection(row.clientText, clientPort, row.serverText, serverPort, sockets), 0);
            EXPECT_TRUE(sockets.empty()) << clientPort << " " << serverPort;
        }
    }
}

TEST(SocketOwners, AnExactLookupOfNoAddressOrOfTwoFamiliesIsRefused)
{
    // The pairs cover text that is no address, an empty text, two families in either order, and a
    // valid address with a character too many.
    const std::pair<const char*, const char*> pairs[] = {
        {"-", "127.0.0.1"}, {"127.0.0.1", ""}, {"127.0.0.1", "::1"}, {"::1", "127.0.0.1"}, {"127.0.0.1x", "127.0.0.1"},
    };
    for (const auto& [local, remote] : pairs) {
        // Starts with an entry so that the check below proves the list is emptied even when the
        // lookup is refused.
        std::vector<TcpSocket> sockets{{1, 1}};
        EXPECT_EQ(tcpSocketOfConnection(local, 1000, remote, 1001, sockets), EINVAL) << local << " " << remote;
        EXPECT_TRUE(sockets.empty());
    }
}

// A fixture process 77 that holds descriptors of several kinds.
class ProcFixture : public ::testing::Test {
protected:
    // The socket and pipe targets do not exist as files. That is enough, because the lookup reads
    // only the text of a link and never follows it.
    void SetUp() override
    {
        hx::test::makeFolders(proc / "77/fd");
        std::filesystem::create_symlink("/dev/null", proc / "77/fd/0");
        std::filesystem::create_symlink("pipe:[555]", proc / "77/fd/1");
        std::filesystem::create_symlink("socket:[1234]", proc / "77/fd/3");
        std::filesystem::create_symlink("socket:[98765]", proc / "77/fd/4");
    }
    // Each test gets a fixture object of its own, and with it a separate folder, so files written
    // by one test are not seen by another.
    hx::test::TempDir proc;
};

TEST_F(ProcFixture, ADescriptorOnTheSocketIsFoundAndNothingElseMatches)
{
    struct Row {
        std::set<uint64_t> inodes;
        bool held;
    };
    // One matching inode in the set is enough, as with 98765 beside 1. 555 belongs to a pipe, and
    // 123 and 12345 differ from 1234 only in length, so a comparison by prefix would fail here.
    const Row rows[] = {
        {{1234}, true}, {{98765, 1}, true}, {{555}, false}, {{123}, false}, {{12345}, false}, {{}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(processHoldsSocket(77, row.inodes, proc.path()), row.held) << *row.inodes.begin();
    }
    // Process 78 has no folder in the fixture; that reads as not holding the socket.
    EXPECT_FALSE(processHoldsSocket(78, {1234}, proc.path()));
}

TEST_F(ProcFixture, StatusGivesTheEffectiveUidAndTheParent)
{
    struct Row {
        const char* text;
        bool read;
        uid_t uid;
        pid_t parent;
    };
    // The first two rows have different real and effective uids, so taking the wrong column shows:
    // "1000 0 0 0" must give 0. They also swap the order of the lines, and show that a parent of 0
    // is valid. The rest lack one line or both, and the read is then refused as a whole.
    const Row rows[] = {
        {"Name:\tx\nPPid:\t12\nUid:\t1000\t0\t0\t0\n", true, 0, 12},
        {"Uid:\t0\t1001\t1001\t1001\nPPid:\t0\n", true, 1001, 0},
        {"Name:\tx\nUid:\t5\t5\t5\t5\n", false, 0, 0},
        {"PPid:\t3\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        hx::test::writeFile(proc / "77/status", row.text);
        ProcessStatus status;
        ASSERT_EQ(processStatus(77, status, proc.path()), row.read);
        // After a refused read the status holds no answer, so its fields are compared only when
        // the read succeeded.
        if (row.read) {
            EXPECT_EQ(status.effectiveUid, row.uid);
            EXPECT_EQ(status.parent, row.parent);
        }
    }
    ProcessStatus status;
    EXPECT_FALSE(processStatus(78, status, proc.path()));
}

TEST_F(ProcFixture, TheNameIsTheCommandNameCutTo15)
{
    // The 24 characters are cut to the first 15, "a-very-long-pro"; the shorter name below loses
    // only its line end.
    hx::test::writeFile(proc / "77/comm", "a-very-long-process-name\n");
    EXPECT_EQ(processName(77, proc.path()), "a-very-long-pro");
    hx::test::writeFile(proc / "77/comm", "curl\n");
    EXPECT_EQ(processName(77, proc.path()), "curl");
    // A process without a folder gives an empty name, with no separate error.
    EXPECT_EQ(processName(78, proc.path()), "");
}

TEST(SocketOwners, ThisProcessReadsAsItself)
{
    ProcessStatus status;
    // No root is passed, so this reads the system's own table and checks the parsing against a
    // status text the kernel wrote.
    ASSERT_TRUE(processStatus(::getpid(), status));
    EXPECT_EQ(status.effectiveUid, ::geteuid());
    EXPECT_EQ(status.parent, ::getppid());
}

} // namespace
