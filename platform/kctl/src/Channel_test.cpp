/*
 * Runs the daemon's and the service's ends of the channel against each other in one process, over
 * real sockets in a temporary folder. A small helper struct listens, connects and accepts, and
 * most tests then send packets one way and check what the other end reads. One thread is enough
 * because a connect completes against the listen queue before accept is called. ServiceSide.h says
 * the client refuses a listener that is not uid 0, so connecting relies on running as root.
 */
#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/ServiceSide.h"
#include "Tivor/Kctl/UnixPath.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Tivor::Kctl;

// Holds both ends of one connection. The accepted descriptor is closed here because the listener
// keeps no record of what its accept returned.
struct Channel {
    ControlListener listener;
    ControlClient client;
    int daemonEnd = -1;
    ~Channel()
    {
        if (daemonEnd >= 0)
            ::close(daemonEnd);
    }
    // The order is fixed: connect needs a listening socket, and accept would block if no
    // connection were queued yet. It returns void because the ASSERT macros require that.
    void open(const std::string& folder)
    {
        ASSERT_EQ(listener.listen(folder, ControlSocketName), 0);
        ASSERT_TRUE(client.connect(folder));
        // The pid starts at 0, which getpid never returns, and the uid at 1, so in a root run both
        // checks below pass only if accept wrote the values.
        uid_t uid = 1;
        pid_t pid = 0;
        daemonEnd = listener.accept(uid, pid);
        ASSERT_GE(daemonEnd, 0);
        EXPECT_EQ(uid, ::getuid());
        EXPECT_EQ(pid, ::getpid());
    }
};

TEST(KctlChannel, RecordsBothWaysOnePacketEach)
{
    hx::test::TempDir dir;
    Channel c;
    c.open(dir.path());
    struct stat st {};
    ASSERT_EQ(::lstat((dir / ControlSocketName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(sendRecord(c.daemonEnd, "first"));
    ASSERT_TRUE(sendRecord(c.daemonEnd, "second"));
    std::string packet;
    ASSERT_EQ(c.client.receive(packet, 2000), ControlClient::Received::Packet);
    EXPECT_EQ(packet, "first");
    ASSERT_EQ(c.client.receive(packet, 2000), ControlClient::Received::Packet);
    EXPECT_EQ(packet, "second");
    // Nothing is left over, so two sends made exactly two packets.
    EXPECT_EQ(c.client.receive(packet, 50), ControlClient::Received::Timeout);

    ASSERT_TRUE(c.client.send(Tag::Answer, encodeAnswer({7, 0, 0})));
    char buffer[MaxPacket];
    // Starts true to show that receivePacket clears it.
    bool truncated = true;
    const long got = receivePacket(c.daemonEnd, buffer, truncated);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), tagged(Tag::Answer, encodeAnswer({7, 0, 0})));

    c.client.close();
    // A closed peer reads as 0, the end of the stream, and not as an error.
    EXPECT_EQ(receivePacket(c.daemonEnd, buffer, truncated), 0);
}

// A record may carry the opened file's descriptor: it arrives naming that very file, with the
// packet it came with and no other; the daemon's own copy stays its own.
TEST(KctlChannel, ADescriptorTravelsWithItsRecord)
{
    hx::test::TempDir dir;
    Channel c;
    c.open(dir.path());
    hx::test::writeFile(dir / "opened", "opened");
    const int file = ::open((dir / "opened").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_TRUE(sendRecord(c.daemonEnd, "with", file));
    ASSERT_TRUE(sendRecord(c.daemonEnd, "without"));
    ASSERT_TRUE(sendRecord(c.daemonEnd, "dropped", file));
    ASSERT_TRUE(sendRecord(c.daemonEnd, "last"));

    std::string packet;
    // Neither a descriptor nor the -1 for none, so a value that was not written would show.
    int passed = -2;
    ASSERT_EQ(c.client.receive(packet, 2000, passed), ControlClient::Received::Packet);
    EXPECT_EQ(packet, "with");
    ASSERT_GE(passed, 0);
    // Both descriptors are open in this same process, so the received one must have a number of
    // its own.
    EXPECT_NE(passed, file);
    struct stat sent {};
    struct stat got {};
    ASSERT_EQ(::fstat(file, &sent), 0);
    ASSERT_EQ(::fstat(passed, &got), 0);
    // Inode and device together identify the file; the inode alone could repeat on another device.
    EXPECT_EQ(got.st_ino, sent.st_ino);
    EXPECT_EQ(got.st_dev, sent.st_dev);
    EXPECT_EQ(::fcntl(passed, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // Two bytes more than the six expected, so the zeroed rest ends the string for the comparison
    // below.
    char text[8] = {};
    EXPECT_EQ(::pread(passed, text, sizeof text, 0), 6);
    EXPECT_STREQ(text, "opened");
    ::close(passed);

    ASSERT_EQ(c.client.receive(packet, 2000, passed), ControlClient::Received::Packet);
    EXPECT_EQ(packet, "without");
    EXPECT_EQ(passed, -1);
    // Read without asking for it: the descriptor is closed, not left in the process.
    ASSERT_EQ(c.client.receive(packet, 2000), ControlClient::Received::Packet);
    EXPECT_EQ(packet, "dropped");
    ASSERT_EQ(c.client.receive(packet, 2000, passed), ControlClient::Received::Packet);
    EXPECT_EQ(packet, "last");
    EXPECT_EQ(passed, -1);
    EXPECT_EQ(::fcntl(file, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "the sender's descriptor stays open";
    ::close(file);
}

TEST(KctlChannel, OversizedPacketIsRefusedNotCut)
{
    hx::test::TempDir dir;
    Channel c;
    c.open(dir.path());
    // The service side reads into a 10240-byte buffer; a longer packet must not arrive cut.
    const int big = 64 * 1024;
    ::setsockopt(c.daemonEnd, SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
    // 10241 bytes, one more than the reader's buffer holds. The send buffer was enlarged first so
    // that the size fails at the reader and not here.
    ASSERT_EQ(::send(c.daemonEnd, std::string(MaxPacket + 1, 'x').data(), MaxPacket + 1, MSG_EOR), MaxPacket + 1);
    ASSERT_TRUE(sendRecord(c.daemonEnd, "next"));
    std::vector<std::string> logged;
    c.client.setLogHook([&](const std::string& line) { logged.push_back(line); });
    std::string packet;
    // A single receive call must skip the oversized packet and go on to the next one.
    ASSERT_EQ(c.client.receive(packet, 2000), ControlClient::Received::Packet);
    EXPECT_EQ(packet, "next");
    EXPECT_EQ(logged.size(), 1u);
}

TEST(KctlChannel, FullQueueIsAFailedSend)
{
    hx::test::TempDir dir;
    Channel c;
    c.open(dir.path());
    int queued = 0;
    // Nobody reads, so the queue has to fill. The limit of 10000 ends the loop should sends never
    // fail.
    while (sendRecord(c.daemonEnd, std::string(1000, 'r')) && queued < 10000)
        ++queued;
    EXPECT_LT(queued, 10000) << "a send never failed: the queue is unbounded";
    EXPECT_GT(queued, 0);
}

TEST(KctlChannel, LongFolderIsReachedThroughItsDescriptor)
{
    hx::test::TempDir dir;
    std::string folder = dir.path();
    // Past 150 characters the path cannot fit sun_path, which holds 108 bytes on Linux, so
    // UnixPath has to go through the folder's descriptor.
    while (folder.size() < 150)
        folder += "/a-rather-long-folder-name";
    hx::test::makeFolders(folder);
    Channel c;
    c.open(folder);
    struct stat st {};
    // lstat takes the full path, so this finds the socket only if it was bound under its whole
    // name.
    EXPECT_EQ(::lstat((folder + "/" + ControlSocketName).c_str(), &st), 0) << "the socket is not where it was asked";
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST(KctlChannel, LeftoverPathIsReplacedOnlyWhenItIsASocket)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / ControlSocketName, "not a socket");
    ControlListener listener;
    // The regular file must survive the failed call, which the next line checks by its content.
    EXPECT_NE(listener.listen(dir.path(), ControlSocketName), 0);
    EXPECT_EQ(hx::test::readFile(dir / ControlSocketName), "not a socket");
    ::unlink((dir / ControlSocketName).c_str());

    // What a crashed daemon leaves behind: a bound socket path nobody listens on.
    UnixPath path(dir.path(), ControlSocketName);
    // bind creates the path and closing the descriptor does not remove it, which leaves a stale
    // socket.
    const int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(::bind(stale, path.address(), path.length()), 0);
    ::close(stale);
    ControlListener second;
    EXPECT_EQ(second.listen(dir.path(), ControlSocketName), 0);
}

TEST(KctlChannel, KernelEventsFromRootOfFullSizeOnly)
{
    hx::test::TempDir dir;
    EXPECT_FALSE(postKernelEvent(dir.path(), stopEvent())) << "a post with no listener succeeded";
    KernelEventListener listener;
    ASSERT_TRUE(listener.bind(dir.path()));

    UnixPath path(dir.path(), KernelEventSocketName);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    // Queued ahead of the full event, so the receive below has to pass over it to return the stop
    // event.
    ASSERT_EQ(::sendto(fd, "short", 5, 0, path.address(), path.length()), 5);
    ::close(fd);
    ASSERT_TRUE(postKernelEvent(dir.path(), stopEvent()));
    const auto event = listener.receive(2000);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, StopEventCode);
    // Both datagrams are used up: the short one was dropped, not kept for later.
    EXPECT_FALSE(listener.receive(50));

}

} // namespace
