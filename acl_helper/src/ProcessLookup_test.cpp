#include "Tivor/ACLHelperClient/ProcessLookup.h"
#include "Tivor/Proc/SocketOwners.h"

#include "LoopbackConnection.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Tivor::ACLHelper;
using Tivor::Testing::LoopbackConnection;

void fixtureProcess(const hx::test::TempDir& proc, int pid, int parent, const std::string& name, uid_t uid = 1000)
{
    hx::test::makeFolders(proc / (std::to_string(pid) + "/fd"));
    hx::test::writeFile(proc / (std::to_string(pid) + "/status"),
                        "Name:\t" + name.substr(0, 15) + "\nPPid:\t" + std::to_string(parent) + "\nUid:\t0\t" +
                            std::to_string(uid) + "\t0\t0\n");
    hx::test::writeFile(proc / (std::to_string(pid) + "/comm"), name + "\n");
    hx::test::writeFile(proc / (std::to_string(pid) + "/stat"),
                        std::to_string(pid) + " (" + name.substr(0, 15) + ") S " + std::to_string(parent) +
                            " 1 1 0 -1 0 0 0 0 0 0 0 0 0 0 20 0 1 0 0 0 0\n");
}

// A loopback TCP client connected to serverPort from localPort (0: any), or -1.
int connectFrom(int serverPort, int localPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(localPort));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        address.sin_port = htons(static_cast<uint16_t>(serverPort));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

// The local port a socket is bound to, or -1.
int localPortOf(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    return ntohs(local.sin_port);
}

TEST(ProcessLookup, AProcessWithItsNameCutAndEveryAncestorUpToZero)
{
    hx::test::TempDir proc;
    fixtureProcess(proc, 1, 0, "init");
    fixtureProcess(proc, 10, 1, "shell");
    fixtureProcess(proc, 50, 10, "a-very-long-browser-name", 1001);
    ProcessInfo info;
    readProcessInfo(50, info, {proc.path()});
    EXPECT_EQ(info.pid, 50);
    EXPECT_EQ(info.uid, 1001);
    EXPECT_EQ(info.processName, "a-very-long-bro");
    EXPECT_EQ(info.parentPids, (std::set<int32_t>{10, 1}));
}

TEST(ProcessLookup, WhatCannotBeReadLeavesItsPartEmpty)
{
    hx::test::TempDir proc;
    fixtureProcess(proc, 50, 10, "curl");
    struct Row {
        int32_t pid;
        int32_t uid;
        std::set<int32_t> parents;
        const char* diagnostic;
    };
    const Row rows[] = {
        {-1, -1, {}, nullptr},
        // Gone between the socket's lookup and this read.
        {4242, -1, {}, "PIDERROR: failed to get UID for PID 4242, expected bufsize: 232, received bufsize: 0\n"},
        // Its parent is gone: the chain stops there.
        {50, 1000, {10}, "PIDERROR: failed to get UID for PID 10, expected bufsize: 232, received bufsize: 0\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pid);
        testing::internal::CaptureStderr();
        ProcessInfo info;
        readProcessInfo(row.pid, info, {proc.path()});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(info.pid, row.pid);
        EXPECT_EQ(info.uid, row.uid);
        EXPECT_EQ(info.parentPids, row.parents);
        EXPECT_EQ(err, row.diagnostic == nullptr ? "" : row.diagnostic);
    }
}

uint64_t inodeOf(int fd)
{
    struct stat status {};
    ::fstat(fd, &status);
    return status.st_ino;
}

// The first process in table order that holds the socket of the port; the socket's owner
// even when no process the lookup may inspect holds it.
TEST(ProcessLookup, TheHolderOfTheSourcePortIsTheFirstInTableOrder)
{
    LoopbackConnection connection;
    ASSERT_GE(connection.accepted, 0);
    int32_t owner = -2;
    EXPECT_EQ(findPidBySourcePort(connection.port, owner), ::getpid());
    EXPECT_EQ(owner, static_cast<int32_t>(::geteuid()));

    hx::test::TempDir proc;
    fixtureProcess(proc, 30, 1, "other");
    fixtureProcess(proc, 77, 1, "holder");
    std::filesystem::create_symlink("socket:[" + std::to_string(inodeOf(connection.client)) + "]", proc / "77/fd/5");
    EXPECT_EQ(findPidBySourcePort(connection.port, owner, {proc.path()}), 77);

    hx::test::TempDir empty;
    fixtureProcess(empty, 30, 1, "other");
    EXPECT_EQ(findPidBySourcePort(connection.port, owner, {empty.path()}), -1);
    EXPECT_EQ(owner, static_cast<int32_t>(::geteuid()));

    for (const int32_t invalid : {0, -1, 65536})
        EXPECT_EQ(findPidBySourcePort(invalid, owner), -1) << invalid;
    EXPECT_EQ(owner, -1);
}

// Two connections from one local port to two servers: the port alone names both sockets
// and answers whichever holder comes first; the exact connection names one and its holder.
TEST(ProcessLookup, TheExactConnectionAnswersItsOwnHolderWhereThePortNamesTwo)
{
    const LoopbackConnection first;
    const LoopbackConnection second;
    ASSERT_GE(first.listener, 0);
    ASSERT_GE(second.listener, 0);
    const int toFirst = connectFrom(first.listenerPort, 0);
    ASSERT_GE(toFirst, 0) << std::strerror(errno);
    const int port = localPortOf(toFirst);
    const int toSecond = connectFrom(second.listenerPort, port);
    ASSERT_GE(toSecond, 0) << std::strerror(errno);

    hx::test::TempDir proc;
    fixtureProcess(proc, 30, 1, "first");
    fixtureProcess(proc, 77, 1, "second");
    std::filesystem::create_symlink("socket:[" + std::to_string(inodeOf(toFirst)) + "]", proc / "30/fd/5");
    std::filesystem::create_symlink("socket:[" + std::to_string(inodeOf(toSecond)) + "]", proc / "77/fd/5");
    int32_t owner = -2;
    const int32_t byPort = findPidBySourcePort(port, owner, {proc.path()});
    ASSERT_TRUE(byPort == 30 || byPort == 77) << byPort;

    struct Row {
        ClientConnection connection;
        int32_t pid;
    };
    const Row rows[] = {
        {{"127.0.0.1", port, "127.0.0.1", first.listenerPort}, 30},
        {{"127.0.0.1", port, "127.0.0.1", second.listenerPort}, 77},
        {{"::ffff:127.0.0.1", port, "127.0.0.1", second.listenerPort}, 77},
        // The proxy's end unknown, or no such connection: what the port alone answers.
        {{"127.0.0.1", port, "127.0.0.1", 0}, byPort},
        {{"127.0.0.1", port, "127.0.0.2", second.listenerPort}, byPort},
        {{"-", port, "-", second.listenerPort}, byPort},
        {{"127.0.0.1", 0, "127.0.0.1", second.listenerPort}, -1},
    };
    SocketOwnerCache cache;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.connection.clientAddress + " " + row.connection.proxyAddress + ":" +
                     std::to_string(row.connection.proxyPort));
        // Twice: the second answer comes from the cache where the first could be remembered.
        for (int round = 0; round < 2; ++round) {
            owner = -2;
            EXPECT_EQ(findPidByConnection(row.connection, owner, {proc.path()}, &cache), row.pid);
            EXPECT_EQ(owner, row.pid == -1 ? -1 : static_cast<int32_t>(::geteuid()));
        }
    }
    // A remembered holder that let go of the socket is not believed.
    std::filesystem::remove(proc / "77/fd/5");
    EXPECT_EQ(findPidByConnection({"127.0.0.1", port, "127.0.0.1", second.listenerPort}, owner, {proc.path()}, &cache),
              -1);
    EXPECT_EQ(owner, static_cast<int32_t>(::geteuid()));
    ::close(toFirst);
    ::close(toSecond);
}

// A client that has gone by the time its line is read: nothing holds the port any more.
TEST(ProcessLookup, AClientThatEndedBeforeTheLookupHasNoOwner)
{
    const LoopbackConnection listening;
    int port = 0;
    {
        // The client end lives in a child that reports its port and ends.
        hx::test::ChildProcess child({"/usr/bin/python3", "-c",
                                      "import socket, sys\n"
                                      "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
                                      "print(s.getsockname()[1], flush=True)\n",
                                      std::to_string(listening.listenerPort)});
        const auto ended = child.wait(std::chrono::seconds(10));
        ASSERT_EQ(ended.exitCode, 0) << ended.err;
        port = std::stoi(ended.out);
    }
    int32_t owner = -2;
    EXPECT_EQ(findPidBySourcePort(port, owner), -1);
    ProcessInfo info;
    readProcessInfo(-1, info);
    EXPECT_EQ(info.pid, -1);
    EXPECT_EQ(info.uid, -1);
}

// A remembered owner is only believed while it still holds that very socket: moved to
// another process (a pid reused, a descriptor handed on) or to none, the walk answers.
TEST(ProcessLookup, ARememberedOwnerThatNoLongerHoldsTheSocketIsNotBelieved)
{
    LoopbackConnection connection;
    ASSERT_GE(connection.accepted, 0);
    const std::string link = "socket:[" + std::to_string(inodeOf(connection.client)) + "]";
    hx::test::TempDir proc;
    fixtureProcess(proc, 30, 1, "other");
    fixtureProcess(proc, 77, 1, "holder");
    std::filesystem::create_symlink(link, proc / "77/fd/5");
    SocketOwnerCache cache;
    int32_t owner = -2;
    EXPECT_EQ(findPidBySourcePort(connection.port, owner, {proc.path()}, &cache), 77);
    EXPECT_EQ(cache.find(inodeOf(connection.client)), 77);
    EXPECT_EQ(findPidBySourcePort(connection.port, owner, {proc.path()}, &cache), 77);

    std::filesystem::remove(proc / "77/fd/5");
    std::filesystem::create_symlink(link, proc / "30/fd/9");
    EXPECT_EQ(findPidBySourcePort(connection.port, owner, {proc.path()}, &cache), 30);
    EXPECT_EQ(cache.find(inodeOf(connection.client)), 30);

    std::filesystem::remove_all(proc / "30");
    EXPECT_EQ(findPidBySourcePort(connection.port, owner, {proc.path()}, &cache), -1);
    EXPECT_EQ(owner, static_cast<int32_t>(::geteuid()));
}

// The helper runs as the proxy's account, which may read only its own user's descriptors. A
// socket of another user is answered with that owner at once, though the table lists a holder
// (a real walk could open none of that user's processes); a socket of its own user is still
// looked for.
TEST(ProcessLookup, AnUnprivilegedLookupLooksForHoldersOnlyAmongItsOwnUsersSockets)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    constexpr uid_t Nobody = 65534;
    const LoopbackConnection rootsConnection;
    ASSERT_GE(rootsConnection.accepted, 0);
    hx::test::TempDir proc;
    fixtureProcess(proc, 77, 1, "roots-client", 0);
    fixtureProcess(proc, 78, 1, "nobodys-client", Nobody);
    std::filesystem::create_symlink("socket:[" + std::to_string(inodeOf(rootsConnection.client)) + "]",
                                    proc / "77/fd/5");
    ASSERT_EQ(::chmod(proc.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown((proc / "78/fd").c_str(), Nobody, Nobody), 0);

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        int32_t answers[4] = {-2, -2, -2, -2};
        if (::setgroups(0, nullptr) == 0 && ::setresgid(Nobody, Nobody, Nobody) == 0 &&
            ::setresuid(Nobody, Nobody, Nobody) == 0) {
            answers[0] = findPidBySourcePort(rootsConnection.port, answers[1], {proc.path()});
            const int own = connectFrom(rootsConnection.listenerPort, 0);
            std::error_code ignored;
            std::filesystem::create_symlink("socket:[" + std::to_string(inodeOf(own)) + "]", proc / "78/fd/3",
                                            ignored);
            answers[2] = findPidBySourcePort(localPortOf(own), answers[3], {proc.path()});
        }
        (void)!::write(report[1], answers, sizeof(answers));
        ::_exit(0);
    }
    ::close(report[1]);
    int32_t answers[4] = {};
    const ssize_t got = ::read(report[0], answers, sizeof(answers));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof(answers)));
    EXPECT_EQ(answers[0], -1);
    EXPECT_EQ(answers[1], 0);
    EXPECT_EQ(answers[2], 78);
    EXPECT_EQ(answers[3], static_cast<int32_t>(Nobody));

    // Root reads every user's descriptors: the holder of its own socket is found as before.
    int32_t owner = -2;
    EXPECT_EQ(findPidBySourcePort(rootsConnection.port, owner, {proc.path()}), 77);
}

// A client process of its own that connects from a chosen port (0: any) and holds the
// connection until told to end.
class ClientProcess {
public:
    ClientProcess(int serverPort, int localPort)
    {
        int report[2];
        int hold[2];
        if (::pipe(report) != 0 || ::pipe(hold) != 0)
            return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            const int fd = connectFrom(serverPort, localPort);
            const int bound = fd < 0 ? -1 : localPortOf(fd);
            (void)!::write(report[1], &bound, sizeof(bound));
            char byte;
            (void)!::read(hold[0], &byte, 1);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        _hold = hold[1];
        if (::read(report[0], &port, sizeof(port)) != sizeof(port))
            port = -1;
        ::close(report[0]);
    }
    ~ClientProcess() { end(); }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    void end()
    {
        if (_hold >= 0)
            ::close(std::exchange(_hold, -1));
        if (_pid > 0)
            ::waitpid(std::exchange(_pid, -1), nullptr, 0);
    }
    pid_t pid() const { return _pid; }
    int port = -1;

private:
    pid_t _pid = -1;
    int _hold = -1;
};

// The owner of a port is looked up again after its process ended: none, and then the
// process that connects from that port afterwards, not the remembered one.
TEST(ProcessLookup, AfterItsOwnerEndedAPortAnswersNoneAndThenItsNewOwner)
{
    const LoopbackConnection first;
    const LoopbackConnection second;
    SocketOwnerCache cache;
    int32_t owner = -2;
    ClientProcess before(first.listenerPort, 0);
    ASSERT_GT(before.port, 0);
    const pid_t beforePid = before.pid();
    EXPECT_EQ(findPidBySourcePort(before.port, owner, {}, &cache), beforePid);
    EXPECT_EQ(findPidBySourcePort(before.port, owner, {}, &cache), beforePid);
    before.end();
    EXPECT_EQ(findPidBySourcePort(before.port, owner, {}, &cache), -1);

    // The old connection still names the port towards the first server: the new one goes
    // to the second.
    ClientProcess after(second.listenerPort, before.port);
    ASSERT_EQ(after.port, before.port);
    EXPECT_EQ(findPidBySourcePort(after.port, owner, {}, &cache), after.pid());
    EXPECT_EQ(owner, static_cast<int32_t>(::geteuid()));
}

// The remembered holder is checked by the one descriptor it held the socket by: a client that
// moved the socket to another descriptor is found again by the search, and then by the new one.
TEST(ProcessLookup, AHolderThatMovedItsSocketToAnotherDescriptorIsFoundAgain)
{
    const LoopbackConnection listening;
    hx::test::ChildOptions options;
    options.stdinPipe = true;
    hx::test::ChildProcess client({"/usr/bin/python3", "-c",
                                   "import os, socket, sys\n"
                                   "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
                                   "print(s.getsockname()[1], flush=True)\n"
                                   "sys.stdin.readline()\n"
                                   "fd = s.detach()\n"
                                   "os.dup2(fd, 100)\n"
                                   "os.close(fd)\n"
                                   "print('moved', flush=True)\n"
                                   "sys.stdin.readline()\n",
                                   std::to_string(listening.listenerPort)},
                                  options);
    ASSERT_TRUE(hx::test::eventually([&] { return client.out().find('\n') != std::string::npos; },
                                     std::chrono::seconds(10)))
        << client.err();
    const int port = std::stoi(client.out());
    SocketOwnerCache cache;
    int32_t owner = -2;
    ASSERT_EQ(findPidBySourcePort(port, owner, {}, &cache), client.pid());
    std::vector<Tivor::Proc::TcpSocket> sockets;
    ASSERT_EQ(Tivor::Proc::tcpSocketsOnLocalPort(static_cast<uint16_t>(port), sockets), 0);
    ASSERT_EQ(sockets.size(), 1u);
    const SocketOwnerCache::Holder first = cache.holder(sockets[0].inode);
    EXPECT_EQ(first.pid, client.pid());
    EXPECT_GE(first.fd, 0);

    client.writeStdin("\n");
    ASSERT_TRUE(hx::test::eventually([&] { return client.out().find("moved") != std::string::npos; },
                                     std::chrono::seconds(10)))
        << client.err();
    EXPECT_EQ(findPidBySourcePort(port, owner, {}, &cache), client.pid());
    EXPECT_EQ(cache.holder(sockets[0].inode).fd, 100);
    EXPECT_EQ(findPidBySourcePort(port, owner, {}, &cache), client.pid());
    client.closeStdin();
    client.wait(std::chrono::seconds(10));
}

// A client seen recently is looked through before the newer processes of its user.
TEST(ProcessLookup, ARecentHolderIsLookedThroughFirst)
{
    LoopbackConnection connection;
    ASSERT_GE(connection.accepted, 0);
    const std::string link = "socket:[" + std::to_string(inodeOf(connection.client)) + "]";
    hx::test::TempDir proc;
    fixtureProcess(proc, 30, 1, "parent");
    fixtureProcess(proc, 77, 30, "child");
    // Both hold the socket, as after a fork: the newer is found first.
    std::filesystem::create_symlink(link, proc / "30/fd/5");
    std::filesystem::create_symlink(link, proc / "77/fd/5");
    int32_t owner = -2;
    EXPECT_EQ(findPidBySourcePort(connection.port, owner, {proc.path()}), 77);
    SocketOwnerCache cache;
    cache.noteHolder(30);
    EXPECT_EQ(findPidBySourcePort(connection.port, owner, {proc.path()}, &cache), 30);
    EXPECT_EQ(cache.holder(inodeOf(connection.client)).fd, 5);
}

// The pid-reuse case, played by real processes as the first process of a pid namespace of its
// own, whose table it mounts for the lookup, so that it can hand a pid out again on purpose:
//   the connection's holder is found and remembered with its descriptor;
//   the holder passes the socket on to a child and ends, and its pid goes to a new process
//   that holds another socket by that same descriptor: the child is answered;
//   the child ends, closing the socket: none is answered.
// Each answer goes into answers (-2 where the step could not be played).
enum PidReuseAnswer { FirstHolder, FoundFirst, Reused, Child, FoundAfterReuse, FoundAfterClose, AnswerCount };

void playPidReuse(const std::string& procRoot, int32_t (&answers)[AnswerCount])
{
    constexpr int HeldBy = 40;
    if (::mount("proc", procRoot.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    const int listenerPort = ntohs(address.sin_port);
    int told[2];
    int heard[2];
    int hold[2];
    if (::pipe(told) != 0 || ::pipe(heard) != 0 || ::pipe(hold) != 0)
        return;
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(told[1]);
        ::close(heard[0]);
        ::close(hold[1]);
        const int fd = connectFrom(listenerPort, 0);
        int32_t port = fd < 0 || ::dup2(fd, HeldBy) != HeldBy ? -1 : localPortOf(fd);
        ::close(fd);
        (void)!::write(heard[1], &port, sizeof(port));
        char byte = 0;
        if (::read(told[0], &byte, 1) != 1)
            ::_exit(1);
        // The child keeps the socket until the hold pipe closes; this process ends at once.
        if (::fork() == 0) {
            const int32_t self = ::getpid();
            (void)!::write(heard[1], &self, sizeof(self));
            (void)!::read(hold[0], &byte, 1);
            ::_exit(0);
        }
        ::_exit(0);
    }
    ::close(told[0]);
    ::close(heard[1]);
    ::close(hold[0]);
    int32_t port = -1;
    if (first < 0 || ::read(heard[0], &port, sizeof(port)) != sizeof(port) || port <= 0)
        return;
    const int accepted = ::accept(listener, nullptr, nullptr);
    SocketOwnerCache cache;
    int32_t owner = -2;
    answers[FirstHolder] = first;
    answers[FoundFirst] = findPidBySourcePort(port, owner, {procRoot}, &cache);

    int32_t child = -1;
    if (::write(told[1], "x", 1) != 1 || ::waitpid(first, nullptr, 0) != first ||
        ::read(heard[0], &child, sizeof(child)) != sizeof(child))
        return;
    answers[Child] = child;
    // The next pid handed out is the ended holder's.
    const std::string last = std::to_string(first - 1);
    const int counter = ::open((procRoot + "/sys/kernel/ns_last_pid").c_str(), O_WRONLY | O_CLOEXEC);
    if (counter < 0 || ::write(counter, last.data(), last.size()) != static_cast<ssize_t>(last.size()))
        return;
    ::close(counter);
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const pid_t reused = ::fork();
    if (reused == 0) {
        ::close(ready[0]);
        // Its copy of the hold pipe would keep the child waiting.
        ::close(hold[1]);
        const int other = ::socket(AF_INET, SOCK_STREAM, 0);
        const char byte = other >= 0 && ::dup2(other, HeldBy) == HeldBy ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    if (reused < 0 || ::read(ready[0], &byte, 1) != 1 || byte != 'y')
        return;
    answers[Reused] = reused;
    answers[FoundAfterReuse] = findPidBySourcePort(port, owner, {procRoot}, &cache);

    // The child ended before the lookup: it was this process's to reap once its parent ended.
    ::close(hold[1]);
    if (::waitpid(child, nullptr, 0) != child)
        return;
    answers[FoundAfterClose] = findPidBySourcePort(port, owner, {procRoot}, &cache);
    ::kill(reused, SIGKILL);
    ::waitpid(reused, nullptr, 0);
    ::close(accepted);
}

TEST(ProcessLookup, ARememberedPidHandedToAnotherProcessIsNotBelieved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a pid namespace";
    hx::test::TempDir proc;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        ::close(report[0]);
        if (::unshare(CLONE_NEWNS | CLONE_NEWPID) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            // The first child is the namespace's first process: its table is the namespace's.
            const pid_t first = ::fork();
            if (first == 0) {
                int32_t answers[AnswerCount];
                std::fill(std::begin(answers), std::end(answers), -2);
                playPidReuse(proc.path(), answers);
                (void)!::write(report[1], answers, sizeof(answers));
                ::_exit(0);
            }
            if (first > 0)
                ::waitpid(first, nullptr, 0);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int32_t answers[AnswerCount] = {};
    const ssize_t got = ::read(report[0], answers, sizeof(answers));
    ::close(report[0]);
    ::waitpid(outer, nullptr, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof(answers))) << "the namespace could not be made";
    EXPECT_GT(answers[FirstHolder], 0);
    EXPECT_EQ(answers[FoundFirst], answers[FirstHolder]);
    ASSERT_EQ(answers[Reused], answers[FirstHolder]) << "the pid was not handed out again";
    EXPECT_GT(answers[Child], 0);
    EXPECT_NE(answers[Child], answers[FirstHolder]);
    EXPECT_EQ(answers[FoundAfterReuse], answers[Child]);
    EXPECT_EQ(answers[FoundAfterClose], -1);
}

TEST(ProcessLookup, TheOwnerCacheStaysWithinItsBound)
{
    SocketOwnerCache cache(3);
    for (uint64_t inode = 1; inode <= 10; ++inode) {
        cache.remember(inode, static_cast<int32_t>(inode) + 100);
        EXPECT_LE(cache.size(), 3u);
        EXPECT_EQ(cache.find(inode), static_cast<int32_t>(inode) + 100);
    }
    cache.remember(10, 7);
    EXPECT_EQ(cache.find(10), 7);
    EXPECT_EQ(cache.find(99), -1);

    SocketOwnerCache recent(3, 2);
    for (const int32_t pid : {5, 6, 5, 7})
        recent.noteHolder(pid);
    EXPECT_EQ(recent.recentHolders(), (std::vector<int32_t>{7, 5}));
}

TEST(ProcessLookup, TheMonotonicClockCountsFromItsFirstUse)
{
    const timespec first = monotonicNow();
    const timespec later = monotonicNow();
    EXPECT_LT(first.tv_sec, 5);
    EXPECT_TRUE(later.tv_sec > first.tv_sec || (later.tv_sec == first.tv_sec && later.tv_nsec >= first.tv_nsec));
    EXPECT_GE(later.tv_nsec, 0);
    EXPECT_LT(later.tv_nsec, 1000000000L);
}

} // namespace
