#include "Tivor/Proc/SocketOwners.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tivor::Proc {

namespace {

class Fd {
public:
    explicit Fd(int fd) : _fd(fd) {}
    ~Fd()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

// The kernel compares the local port itself (a filter program of "port >= p and port <= p",
// which needs no privilege), so a table of thousands of sockets sends back only the few on
// that port. Time-wait and half-open sockets are left out: no descriptor holds them.
// The kernel's state of a connection request not yet accepted, which the user headers lack.
constexpr unsigned newSynReceived = 12;

struct PortQuery {
    nlmsghdr header;
    inet_diag_req_v2 request;
    rtattr filterHeader;
    inet_diag_bc_op filter[4];
};

PortQuery portQuery(int family, uint16_t port)
{
    PortQuery query{};
    query.header.nlmsg_len = sizeof(query);
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = static_cast<uint8_t>(family);
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~((1u << TCP_TIME_WAIT) | (1u << newSynReceived));
    query.filterHeader.rta_type = INET_DIAG_REQ_BYTECODE;
    query.filterHeader.rta_len = RTA_LENGTH(sizeof(query.filter));
    // A step goes on by "yes" when its test holds and by "no" otherwise; a jump past the end
    // of the program rejects the socket, reaching the end exactly accepts it.
    constexpr auto length = static_cast<uint16_t>(sizeof(query.filter));
    constexpr auto step = static_cast<uint8_t>(2 * sizeof(inet_diag_bc_op));
    query.filter[0] = {INET_DIAG_BC_S_GE, step, static_cast<uint16_t>(length + 4)};
    query.filter[1] = {INET_DIAG_BC_NOP, 0, port};
    query.filter[2] = {INET_DIAG_BC_S_LE, step, static_cast<uint16_t>(length - step + 4)};
    query.filter[3] = {INET_DIAG_BC_NOP, 0, port};
    return query;
}

bool descriptorMayHold(const inet_diag_msg& socket)
{
    return socket.idiag_state != TCP_TIME_WAIT && socket.idiag_state != newSynReceived;
}

// Sends one query and collects the sockets of its answer. To an exact query (no dump) the
// kernel answers with the socket's one message, or with "no such socket" (ENOENT), which is
// an empty answer.
template <typename Query>
int ask(const Query& query, std::vector<TcpSocket>& sockets)
{
    const bool exact = (query.header.nlmsg_flags & NLM_F_DUMP) == 0;
    Fd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0)
        return errno;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0)
        return errno;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t received = ::recv(netlink.get(), buffer, sizeof(buffer), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (received == 0)
            return 0;
        int left = static_cast<int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE)
                return 0;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                    return EPROTO;
                if (exact && error->error == -ENOENT)
                    return 0;
                return error->error != 0 ? -error->error : EPROTO;
            }
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            if (descriptorMayHold(*socket))
                sockets.push_back({socket->idiag_inode, static_cast<uid_t>(socket->idiag_uid)});
            if (exact)
                return 0;
        }
    }
}

// One filtered dump of the kernel's TCP table of that family.
int dumpFamily(int family, uint16_t port, std::vector<TcpSocket>& sockets)
{
    return ask(portQuery(family, port), sockets);
}

struct ExactQuery {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

struct Endpoint {
    int family = AF_UNSPEC;
    // Network order; an IPv4 address in its first word.
    uint32_t address[4] = {};
};

bool parseAddress(const std::string& text, Endpoint& endpoint)
{
    in6_addr v6{};
    if (::inet_pton(AF_INET, text.c_str(), endpoint.address) == 1) {
        endpoint.family = AF_INET;
        return true;
    }
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        endpoint.family = AF_INET;
        std::memcpy(endpoint.address, &v6.s6_addr[12], 4);
    } else {
        endpoint.family = AF_INET6;
        std::memcpy(endpoint.address, &v6, sizeof(v6));
    }
    return true;
}

// ::ffff:a.b.c.d of an IPv4 address.
void mapToV6(const Endpoint& v4, uint32_t (&address)[4])
{
    address[0] = 0;
    address[1] = 0;
    address[2] = htonl(0x0000ffffU);
    address[3] = v4.address[0];
}

ExactQuery exactQuery(int family, const uint32_t (&local)[4], uint16_t localPort, const uint32_t (&remote)[4],
                      uint16_t remotePort)
{
    ExactQuery query{};
    query.header.nlmsg_len = sizeof(query);
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = static_cast<uint8_t>(family);
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0U;
    query.request.id.idiag_sport = htons(localPort);
    query.request.id.idiag_dport = htons(remotePort);
    std::memcpy(query.request.id.idiag_src, local, sizeof(local));
    std::memcpy(query.request.id.idiag_dst, remote, sizeof(remote));
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return query;
}

} // namespace

int tcpSocketsOnLocalPort(uint16_t port, std::vector<TcpSocket>& sockets)
{
    sockets.clear();
    for (const int family : {AF_INET, AF_INET6}) {
        if (const int error = dumpFamily(family, port, sockets); error != 0)
            return error;
    }
    return 0;
}

int tcpSocketOfConnection(const std::string& localAddress, uint16_t localPort, const std::string& remoteAddress,
                          uint16_t remotePort, std::vector<TcpSocket>& sockets)
{
    sockets.clear();
    Endpoint local;
    Endpoint remote;
    if (!parseAddress(localAddress, local) || !parseAddress(remoteAddress, remote) || local.family != remote.family)
        return EINVAL;
    if (local.family == AF_INET6)
        return ask(exactQuery(AF_INET6, local.address, localPort, remote.address, remotePort), sockets);
    if (const int error = ask(exactQuery(AF_INET, local.address, localPort, remote.address, remotePort), sockets);
        error != 0 || !sockets.empty())
        return error;
    uint32_t mappedLocal[4];
    uint32_t mappedRemote[4];
    mapToV6(local, mappedLocal);
    mapToV6(remote, mappedRemote);
    return ask(exactQuery(AF_INET6, mappedLocal, localPort, mappedRemote, remotePort), sockets);
}

namespace {

constexpr std::string_view SocketLinkPrefix = "socket:[";

// The inode a descriptor link names, or 0 when it names no socket.
uint64_t socketInodeOfLink(const char* target, ssize_t length)
{
    if (length <= static_cast<ssize_t>(SocketLinkPrefix.size()) ||
        std::string_view(target, SocketLinkPrefix.size()) != SocketLinkPrefix)
        return 0;
    char* end = nullptr;
    const unsigned long long inode = std::strtoull(target + SocketLinkPrefix.size(), &end, 10);
    return end != nullptr && *end == ']' ? inode : 0;
}

} // namespace

bool processHoldsSocket(pid_t pid, const std::set<uint64_t>& inodes, const std::string& procRoot)
{
    return socketDescriptor(pid, inodes, procRoot) >= 0;
}

int socketDescriptor(pid_t pid, const std::set<uint64_t>& inodes, const std::string& procRoot)
{
    if (pid <= 0 || inodes.empty())
        return -1;
    const std::string folderPath = procRoot + "/" + std::to_string(pid) + "/fd";
    DIR* folder = ::opendir(folderPath.c_str());
    if (folder == nullptr)
        return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        const ssize_t length = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof(target) - 1);
        if (length < 0)
            continue;
        target[length] = '\0';
        const uint64_t inode = socketInodeOfLink(target, length);
        if (inode == 0 || inodes.count(inode) == 0)
            continue;
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != nullptr && *end == '\0' && fd >= 0 && fd <= INT32_MAX) {
            found = static_cast<int>(fd);
            break;
        }
    }
    ::closedir(folder);
    return found;
}

bool descriptorIsSocket(pid_t pid, int fd, uint64_t inode, const std::string& procRoot)
{
    if (pid <= 0 || fd < 0 || inode == 0)
        return false;
    const std::string path = procRoot + "/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[64];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof(target) - 1);
    if (length < 0)
        return false;
    target[length] = '\0';
    return socketInodeOfLink(target, length) == inode;
}

bool processStatus(pid_t pid, ProcessStatus& status, const std::string& procRoot)
{
    if (pid <= 0)
        return false;
    std::ifstream file(procRoot + "/" + std::to_string(pid) + "/status");
    bool haveUid = false;
    bool haveParent = false;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name == "Uid:") {
            // Real, effective, saved, file system.
            long real = -1;
            long effective = -1;
            haveUid = static_cast<bool>(fields >> real >> effective) && effective >= 0;
            status.effectiveUid = static_cast<uid_t>(effective);
        } else if (name == "PPid:") {
            long parent = -1;
            haveParent = static_cast<bool>(fields >> parent) && parent >= 0;
            status.parent = static_cast<pid_t>(parent);
        }
    }
    return haveUid && haveParent;
}

std::string processName(pid_t pid, const std::string& procRoot)
{
    if (pid <= 0)
        return {};
    std::ifstream file(procRoot + "/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    // The kernel keeps 15 characters; a fixture or another kernel may say more.
    return name.substr(0, 15);
}

} // namespace Tivor::Proc
