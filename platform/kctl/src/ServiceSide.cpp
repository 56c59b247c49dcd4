/*
 * Gives the service its two ends of the link to the daemon: a packet connection for tagged records
 * and a datagram socket on which kernel events arrive. ControlClient owns one connected
 * descriptor, and sending or receiving works only between connectTo or adopt and close.
 * KernelEventListener must be bound before it receives, and it hands on only datagrams whose
 * kernel-supplied sender uid is 0. Both wait through waitReadable, which sees that interrupted
 * polls don't lengthen a wait.
 */
#include "Tivor/Kctl/ServiceSide.h"
#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/UnixPath.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::Kctl {

namespace {

// The deadline is fixed once, so a signal doesn't restart the wait: 1000 ms interrupted after 300
// polls again for about 700. A hang-up also counts as readable, and the caller's read then finds
// it.
bool waitReadable(int fd, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count())));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

ControlClient::~ControlClient()
{
    close();
}

void ControlClient::log(const std::string& text) const
{
    if (_log)
        _log(text);
}

// Absent covers a path that can't be used and a daemon that isn't there; Refused means something
// was reached or blocked the connection. An earlier connection is closed even if this attempt
// fails.
ControlClient::Connect ControlClient::connectTo(const std::string& folder)
{
    close();
    UnixPath path(folder, ControlSocketName);
    if (!path.valid())
        return Connect::Absent;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Connect::Absent;
    if (::connect(fd, path.address(), path.length()) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        // No socket there, or one that nobody listens on any more: the daemon is not there.
        return error == ENOENT || error == ECONNREFUSED || error == ENOTDIR ? Connect::Absent : Connect::Refused;
    }
    // Anyone able to create a socket at this path could pose as the daemon, so a peer that isn't
    // root is turned away before _fd is set.
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != 0) {
        log("Refused kernel control peer uid " + std::to_string(len == sizeof(cred) ? static_cast<long>(cred.uid) : -1L));
        ::close(fd);
        return Connect::Refused;
    }
    _fd = fd;
    return Connect::Connected;
}

// Takes ownership of fd. It must not be the descriptor already held, as that one is closed first.
void ControlClient::adopt(int fd)
{
    close();
    _fd = fd;
}

void ControlClient::close()
{
    if (_fd >= 0)
        ::close(_fd);
    // With -1 here a second close does nothing, send returns false and receive returns Closed.
    _fd = -1;
}

bool ControlClient::send(Tag tag, std::string_view record)
{
    if (_fd < 0)
        return false;
    const auto packet = tagged(tag, record);
    ssize_t sent;
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process.
    do
        sent = ::send(_fd, packet.data(), packet.size(), MSG_EOR | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(packet.size());
}

ControlClient::Received ControlClient::receive(std::string& packet, int timeoutMs)
{
    int passed = -1;
    const Received received = receive(packet, timeoutMs, passed);
    // This caller has no use for a passed descriptor, which would leak if left open.
    if (passed >= 0)
        ::close(passed);
    return received;
}

// On Packet the caller owns passed if it isn't -1; on any other result passed is -1 and packet is
// unchanged.
ControlClient::Received ControlClient::receive(std::string& packet, int timeoutMs, int& passed)
{
    passed = -1;
    for (;;) {
        if (_fd < 0)
            return Received::Closed;
        if (!waitReadable(_fd, timeoutMs))
            return Received::Timeout;
        char buffer[MaxPacket];
        bool truncated = false;
        const long got = receivePacket(_fd, buffer, truncated, &passed);
        if (got <= 0) {
            if (passed >= 0)
                ::close(passed);
            passed = -1;
            return Received::Closed;
        }
        // The socket keeps record boundaries, so the next read starts at the next record. That
        // read gets a full timeoutMs again.
        if (truncated) {
            log("a kernel record longer than the buffer was refused");
            if (passed >= 0)
                ::close(passed);
            passed = -1;
            continue;
        }
        packet.assign(buffer, static_cast<std::size_t>(got));
        return Received::Packet;
    }
}

KernelEventListener::~KernelEventListener()
{
    if (_fd >= 0) {
        ::close(_fd);
        UnixPath path(_path, KernelEventSocketName);
        struct stat st {};
        // Only a socket is removed, and lstat doesn't follow a link put in its place.
        if (path.valid() && ::lstat(path.path(), &st) == 0 && S_ISSOCK(st.st_mode))
            ::unlink(path.path());
    }
}

bool KernelEventListener::bind(const std::string& folder)
{
    UnixPath path(folder, KernelEventSocketName);
    if (!path.valid() || _fd >= 0)
        return false;
    struct stat st {};
    // A socket file left by an earlier run would make bind fail with EADDRINUSE. Anything else at
    // the path is left alone and fails the call.
    if (::lstat(path.path(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return false;
        ::unlink(path.path());
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    // Credentials are switched on before the address exists, so no datagram can arrive without
    // them.
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 ||
        ::bind(fd, path.address(), path.length()) != 0) {
        ::close(fd);
        return false;
    }
    _fd = fd;
    _path = folder;
    return true;
}

std::optional<KernelEvent> KernelEventListener::receive(int timeoutMs)
{
    // One deadline spans the loop, so a stream of dropped datagrams can't hold the caller past
    // timeoutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!waitReadable(_fd, static_cast<int>(std::max<long>(0, left.count()))))
            return std::nullopt;
        KernelEvent event;
        long senderUid = -1;
        if (receiveNow(event, senderUid) == Datagram::Event)
            return event;
    }
    return std::nullopt;
}

// Takes at most one datagram and doesn't block. event is written only when the result is Event.
KernelEventListener::Datagram KernelEventListener::receiveNow(KernelEvent& event, long& senderUid)
{
    senderUid = -1;
    for (;;) {
        if (_fd < 0)
            return Datagram::None;
        char buffer[64];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec io{buffer, sizeof(buffer)};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t got = ::recvmsg(_fd, &message, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Datagram::None;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred{};
                std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
                senderUid = static_cast<long>(cred.uid);
            }
        }
        // Without credentials senderUid is still -1, so such a datagram is dropped too.
        if (senderUid != 0 || static_cast<std::size_t>(got) < KernelEventSize)
            return Datagram::Dropped;
        event = *decodeKernelEvent(std::string_view(buffer, static_cast<std::size_t>(got)));
        return Datagram::Event;
    }
}

} // namespace Tivor::Kctl
