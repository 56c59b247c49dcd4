/*
 * Implements the daemon's end of the channel on Linux sockets: a listener that owns a descriptor
 * and its socket path, and free functions that move one record per packet, with a file descriptor
 * attached on request. Accepted connections belong to the caller, who passes them to sendRecord
 * and receivePacket and closes them. Kernel events take a separate way, as single datagrams from a
 * socket opened for each post.
 */
#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/UnixPath.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::Kctl {

ControlListener::~ControlListener()
{
    close();
}

int ControlListener::listen(const std::string& folder, const std::string& name, const std::function<int()>& beforeListen)
{
    close();
    UnixPath path(folder, name);
    if (!path.valid())
        return ENAMETOOLONG;
    // lstat does not follow links, so a symbolic link here is refused with EEXIST even if it
    // points to a socket.
    struct stat st {};
    if (::lstat(path.path(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return EEXIST;
        ::unlink(path.path());
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    // Created closed to everyone but the owner, so there is no moment in which another
    // user could connect before the chmod.
    const mode_t old = ::umask(0177);
    // The mask leaves 0777 & ~0177 = 0600. It applies to the whole process, so it is put back
    // right after the bind.
    const int bound = ::bind(fd, path.address(), path.length());
    const int bindErrno = errno;
    ::umask(old);
    if (bound != 0 || ::chmod(path.path(), 0600) != 0) {
        // Read before close, which may change errno itself.
        const int error = bound != 0 ? bindErrno : errno;
        ::close(fd);
        return error;
    }
    // An error from the hook skips listen and is returned as it is.
    if (const int error = beforeListen ? beforeListen() : 0; error != 0 || ::listen(fd, 8) != 0) {
        const int failure = error != 0 ? error : errno;
        ::close(fd);
        return failure;
    }
    // Stored only after the last step succeeded, so a failed call leaves the listener closed.
    _fd = fd;
    _path = folder + "/" + name;
    return 0;
}

int ControlListener::accept(uid_t& peerUid, pid_t& peerPid)
{
    const int fd = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return -1;
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        ::close(fd);
        return -1;
    }
    peerUid = cred.uid;
    peerPid = cred.pid;
    // Small buffers bound how much can queue before sendRecord reports a full queue.
    const int size = static_cast<int>(MaxPacket);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    return fd;
}

void ControlListener::close()
{
    // Also the case after release, which is why the path then stays in place.
    if (_fd < 0)
        return;
    ::close(_fd);
    _fd = -1;
    // Splits at the last slash, "/run/x/name" into "/run/x" and "name", to build the address
    // again; the one made in listen lived only for that call.
    UnixPath path(_path.substr(0, _path.rfind('/')), _path.substr(_path.rfind('/') + 1));
    struct stat st {};
    if (path.valid() && ::lstat(path.path(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.path());
}

int ControlListener::release()
{
    const int fd = _fd;
    _fd = -1;
    return fd;
}

bool sendRecord(int fd, std::string_view record, int passed)
{
    iovec io{const_cast<char*>(record.data()), record.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // 0 is a valid descriptor, so only negative values mean none.
    if (passed >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passed, sizeof(int));
    }
    ssize_t sent;
    do
        sent = ::sendmsg(fd, &message, MSG_EOR | MSG_DONTWAIT | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // A full queue (EAGAIN) and a closed peer (EPIPE, with the signal suppressed) both give -1,
    // which differs from the record's size.
    return sent == static_cast<ssize_t>(record.size());
}

// The buffer must have room for MaxPacket bytes, since no size is passed in.
long receivePacket(int fd, char* buffer, bool& truncated, int* passed)
{
    iovec io{buffer, MaxPacket};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    // Room for a few descriptors, so that a peer sending more than one cannot make the one
    // that belongs to the record be dropped unseen; the extra ones are closed.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    if (passed != nullptr) {
        *passed = -1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
    }
    ssize_t got;
    do
        got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (passed != nullptr && got >= 0) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            // The length includes the header: for two descriptors, CMSG_LEN(0) + 8 gives 8 / 4 =
            // 2.
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int received = -1;
                std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                // The first descriptor goes to the caller; later ones are closed so that they do
                // not pile up in the process.
                if (*passed < 0)
                    *passed = received;
                else
                    ::close(received);
            }
        }
    }
    // On a cut packet the size returned is that of the part that fit, and a descriptor may still
    // have been handed over for the caller to close.
    truncated = got > 0 && (message.msg_flags & MSG_TRUNC) != 0;
    return static_cast<long>(got);
}

bool postKernelEvent(const std::string& folder, const KernelEvent& event)
{
    UnixPath path(folder, KernelEventSocketName);
    if (!path.valid())
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto bytes = encodeKernelEvent(event);
    // Does not wait, so a full receiver queue also gives false.
    const bool sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL, path.address(),
                               path.length()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return sent;
}

} // namespace Tivor::Kctl
