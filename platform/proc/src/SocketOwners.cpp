#include "Tivor/Proc/SocketOwners.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// A number that is the whole text, or -1.
long wholeNumber(std::string_view text)
{
    long value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

// The inode a descriptor link names, or 0 when it names no socket.
uint64_t socketInodeOfLink(std::string_view target)
{
    if (target.size() <= SocketLinkPrefix.size() + 1 || target.substr(0, SocketLinkPrefix.size()) != SocketLinkPrefix
        || target.back() != ']')
        return 0;
    const std::string_view digits = target.substr(SocketLinkPrefix.size(), target.size() - SocketLinkPrefix.size() - 1);
    uint64_t inode = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
    return error == std::errc() && end == digits.data() + digits.size() ? inode : 0;
}

// The inode of the socket the link names; 0 when it names none or cannot be read.
uint64_t socketInodeAt(int folder, const char* name)
{
    char target[64];
    const ssize_t length = ::readlinkat(folder, name, target, sizeof(target));
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof(target)))
        return 0;
    return socketInodeOfLink(std::string_view(target, static_cast<size_t>(length)));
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
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    const int found = socketDescriptorIn(folder, inodes);
    ::close(folder);
    return found;
}

int socketDescriptorIn(int descriptorFolder, const std::set<uint64_t>& inodes)
{
    if (inodes.empty())
        return -1;
    // The listing straight into a buffer of our own: a directory stream would allocate and
    // stat the folder first, for every process a search passes.
    alignas(dirent64) char entries[8192];
    for (;;) {
        const ssize_t length = ::getdents64(descriptorFolder, entries, sizeof(entries));
        if (length <= 0)
            return -1;
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const long fd = wholeNumber(entry->d_name);
            if (fd < 0 || fd > INT32_MAX)
                continue;
            const uint64_t inode = socketInodeAt(descriptorFolder, entry->d_name);
            if (inode != 0 && inodes.count(inode) != 0)
                return static_cast<int>(fd);
        }
    }
}

bool descriptorIsSocket(pid_t pid, int fd, uint64_t inode, const std::string& procRoot)
{
    if (pid <= 0 || fd < 0 || inode == 0)
        return false;
    const std::string path = procRoot + "/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    return socketInodeAt(AT_FDCWD, path.c_str()) == inode;
}

namespace {

// A small file of the process table read whole into buffer with one read; the length read,
// or -1. The kernel fills such a file with the first read.
ssize_t readSmall(const std::string& path, char* buffer, size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t filled = 0;
    for (;;) {
        const ssize_t count = ::read(fd, buffer + filled, size - static_cast<size_t>(filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count < 0)
                filled = -1;
            break;
        }
        filled += count;
        if (static_cast<size_t>(filled) == size)
            break;
    }
    ::close(fd);
    return filled;
}

// The value of the line "Name:\t<value>" of a status text, without its line end; empty
// when there is no such line.
std::string_view statusField(std::string_view text, std::string_view name)
{
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':')
            return line.substr(name.size() + 1);
        at = end + 1;
    }
    return {};
}

// The number at the n-th place (0 first) of a field of numbers separated by blanks; -1 when
// there is none.
long numberAt(std::string_view field, int place)
{
    for (int i = 0;; ++i) {
        const size_t start = field.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            return -1;
        field.remove_prefix(start);
        const size_t end = std::min(field.find_first_of(" \t"), field.size());
        if (i == place)
            return wholeNumber(field.substr(0, end));
        field.remove_prefix(end);
    }
}

} // namespace

bool processStatus(pid_t pid, ProcessStatus& status, const std::string& procRoot)
{
    if (pid <= 0)
        return false;
    // A status text is about 1.5 KiB; the two lines asked for come early in it.
    char buffer[8192];
    const ssize_t length = readSmall(procRoot + "/" + std::to_string(pid) + "/status", buffer, sizeof(buffer));
    if (length <= 0)
        return false;
    const std::string_view text(buffer, static_cast<size_t>(length));
    // Real, effective, saved, file system.
    const long effective = numberAt(statusField(text, "Uid"), 1);
    const long parent = numberAt(statusField(text, "PPid"), 0);
    if (effective < 0 || parent < 0)
        return false;
    status.effectiveUid = static_cast<uid_t>(effective);
    status.parent = static_cast<pid_t>(parent);
    return true;
}

std::string processName(pid_t pid, const std::string& procRoot)
{
    if (pid <= 0)
        return {};
    char buffer[64];
    const ssize_t length = readSmall(procRoot + "/" + std::to_string(pid) + "/comm", buffer, sizeof(buffer));
    if (length <= 0)
        return {};
    std::string_view name(buffer, static_cast<size_t>(length));
    name = name.substr(0, std::min(name.find('\n'), name.size()));
    // The kernel keeps 15 characters; a fixture or another kernel may say more.
    return std::string(name.substr(0, 15));
}

} // namespace Tivor::Proc
