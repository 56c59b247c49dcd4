#include "Tivor/Proc/SocketOwners.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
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

// One dump of the kernel's TCP table of that family; the local port is compared here, since
// a dump without a filter program ignores the request's port.
int dumpFamily(int family, uint16_t port, std::vector<TcpSocket>& sockets)
{
    Fd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0)
        return errno;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof(query);
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = static_cast<uint8_t>(family);
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0u;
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
                return header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error != 0 ? -error->error
                                                                                                 : EPROTO;
            }
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            if (ntohs(socket->id.idiag_sport) == port)
                sockets.push_back({socket->idiag_inode, static_cast<uid_t>(socket->idiag_uid)});
        }
    }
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

bool processHoldsSocket(pid_t pid, const std::set<uint64_t>& inodes, const std::string& procRoot)
{
    if (pid <= 0 || inodes.empty())
        return false;
    const std::string folderPath = procRoot + "/" + std::to_string(pid) + "/fd";
    DIR* folder = ::opendir(folderPath.c_str());
    if (folder == nullptr)
        return false;
    constexpr std::string_view prefix = "socket:[";
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        const ssize_t length = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof(target) - 1);
        if (length <= static_cast<ssize_t>(prefix.size()))
            continue;
        target[length] = '\0';
        if (std::string_view(target, prefix.size()) != prefix)
            continue;
        char* end = nullptr;
        const unsigned long long inode = std::strtoull(target + prefix.size(), &end, 10);
        if (end != nullptr && *end == ']' && inodes.count(inode) != 0) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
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
