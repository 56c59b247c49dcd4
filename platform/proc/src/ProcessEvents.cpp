#include "Tivor/Proc/ProcessEvents.h"

#include <cerrno>
#include <cstring>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tivor::Proc {

ExecEvents::ExecEvents() : ProcessEventSocket(proc_event::PROC_EVENT_EXEC) {}

ExitEvents::ExitEvents() : ProcessEventSocket(proc_event::PROC_EVENT_EXIT) {}

ProcessEventSocket::~ProcessEventSocket()
{
    close();
}

void ProcessEventSocket::close()
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
}

int ProcessEventSocket::open()
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_CONNECTOR);
    if (fd < 0)
        return errno;
    // Room for bursts: the socket hears every process of the machine. Root may go past the
    // system's limit; otherwise the limit applies.
    const int room = 4 * 1024 * 1024;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof(room)) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof(room));
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    address.nl_pid = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // One netlink message holding one connector message that asks for the events.
    alignas(nlmsghdr) char buffer[NLMSG_SPACE(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
    auto* header = reinterpret_cast<nlmsghdr*>(buffer);
    header->nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op));
    header->nlmsg_type = NLMSG_DONE;
    header->nlmsg_pid = static_cast<__u32>(::getpid());
    auto* message = static_cast<cn_msg*>(NLMSG_DATA(header));
    message->id.idx = CN_IDX_PROC;
    message->id.val = CN_VAL_PROC;
    message->len = sizeof(proc_cn_mcast_op);
    const proc_cn_mcast_op op = PROC_CN_MCAST_LISTEN;
    std::memcpy(message->data, &op, sizeof(op));
    if (::send(fd, buffer, header->nlmsg_len, 0) < 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    _fd = fd;
    return 0;
}

std::vector<pid_t> ProcessEventSocket::read()
{
    std::vector<pid_t> pids;
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t got = ::recv(_fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == ENOBUFS) {
            _lost = true;
            continue;
        }
        if (got <= 0)
            return pids;
        auto left = static_cast<unsigned>(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_event)))
                continue;
            const auto* message = static_cast<const cn_msg*>(NLMSG_DATA(header));
            proc_event event{};
            std::memcpy(&event, message->data, sizeof(event));
            if (event.what != _what)
                continue;
            if (event.what == proc_event::PROC_EVENT_EXEC)
                pids.push_back(static_cast<pid_t>(event.event_data.exec.process_pid));
            else if (event.what == proc_event::PROC_EVENT_EXIT &&
                     event.event_data.exit.process_pid == event.event_data.exit.process_tgid)
                pids.push_back(static_cast<pid_t>(event.event_data.exit.process_pid));
        }
    }
}

bool ProcessEventSocket::takeLostEvents()
{
    const bool lost = _lost;
    _lost = false;
    return lost;
}

} // namespace Tivor::Proc
