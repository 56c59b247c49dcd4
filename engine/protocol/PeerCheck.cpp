/*
 * Finds the user id that owns the other end of a connected socket. peerUid picks the method by the
 * socket's own address family: a Unix socket carries its peer's credentials, while for IPv4 TCP
 * tcpPeerUid asks the kernel, over netlink, who owns the client's socket. Any other family, IPv6
 * included, gives false. The uid argument is written only just before returning true, so it must
 * not be read after false.
 */
#include "PeerCheck.h"

#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tivor::QivapiDaemon {

namespace {

// Owns one descriptor and closes it on every way out of the scope. Copying is deleted because two
// owners would close the same number twice; a negative value is held but not closed.
class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool tcpPeerUid(int fd, uid_t& uid)
{
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET)
        return false;
    len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return false;

    Fd nl(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (nl.get() < 0)
        return false;
    // Bounds the wait for the answer to two seconds; after that recv fails and the peer counts as
    // unknown.
    timeval limit{2, 0};
    ::setsockopt(nl.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    // The client's socket: its own side is the peer address, its remote side ours.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    // No cookie is known for the client's socket, so the kernel is told to match by addresses and
    // ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(nl.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        != static_cast<ssize_t>(sizeof message))
        return false;

    // Aligned because the bytes are read in place as netlink headers.
    alignas(nlmsghdr) unsigned char buffer[8192];
    const ssize_t got = ::recv(nl.get(), buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    int remaining = static_cast<int>(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return false;  // NLMSG_ERROR or something unexpected
        const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        // The kernel's lookup can also land on a listening socket at that port, so the answer
        // counts only if all four address parts are the ones asked for.
        if (diag->id.idiag_sport != peer.sin_port || diag->id.idiag_dport != local.sin_port
            || diag->id.idiag_src[0] != peer.sin_addr.s_addr || diag->id.idiag_dst[0] != local.sin_addr.s_addr)
            return false;
        uid = static_cast<uid_t>(diag->idiag_uid);
        return true;
    }
    return false;
}

} // namespace

bool peerUid(int fd, uid_t& uid)
{
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return false;
    if (local.ss_family == AF_UNIX) {
        // The kernel recorded these credentials when the connection was made, so they do not
        // follow later changes in the peer process.
        ucred cred{};
        socklen_t credLen = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0)
            return false;
        uid = cred.uid;
        return true;
    }
    if (local.ss_family == AF_INET)
        return tcpPeerUid(fd, uid);
    return false;
}

} // namespace Tivor::QivapiDaemon
