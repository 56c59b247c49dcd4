/*
 * Signals that links, addresses or routes may have changed, using a kernel rtnetlink socket
 * subscribed to multicast groups. After initialize succeeds, the caller polls the item from
 * getPollItem and calls eventHandler when it is readable; the messages are drained and discarded,
 * so the caller learns that something changed but not what. All methods share _fd, where a
 * negative value means closed.
 */
#include "Tivor/Platform/NetworkCatchEventLinux.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <array>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tivor {

namespace {
log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("auto_diag");
}
} // namespace

const unsigned NetworkCatchEventLinux::DefaultGroups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR
    | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;

NetworkCatchEventLinux::NetworkCatchEventLinux(unsigned groups)
    : _groups(groups)
{
}

NetworkCatchEventLinux::~NetworkCatchEventLinux()
{
    if (_fd >= 0)
        ::close(_fd);
}

bool NetworkCatchEventLinux::initialize()
{
    LOG4CPLUS_DEBUG(logger(), "Initialization of fd");
    if (_fd >= 0)
        return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl address{};
    // nl_pid stays zero, which lets the kernel choose the socket's address.
    address.nl_family = AF_NETLINK;
    address.nl_groups = _groups;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        LOG4CPLUS_ERROR(logger(), "Registration failed");
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // Stored only after bind succeeds, so a failed call leaves the object closed and can be
    // repeated.
    _fd = fd;
    return true;
}

bool NetworkCatchEventLinux::eventHandler()
{
    LOG4CPLUS_DEBUG(logger(), "Working with event");
    if (_fd < 0)
        return false;
    std::array<char, 8192> buffer;
    bool readAny = false;
    for (;;) {
        // The queue is read until it is empty, otherwise the descriptor would stay readable and
        // wake the poll again. A burst of messages thus becomes one true result.
        const ssize_t n = ::recv(_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n >= 0) {
            readAny = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        // ENOBUFS: the kernel dropped messages because we were slow; still a change.
        if (errno == ENOBUFS) {
            readAny = true;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            LOG4CPLUS_ERROR(logger(), "Bad reading from fd");
        return readAny;
    }
}

void NetworkCatchEventLinux::deinitialize()
{
    LOG4CPLUS_DEBUG(logger(), "Closing notification token");
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
}

zmq_pollitem_t* NetworkCatchEventLinux::getPollItem()
{
    if (_fd < 0)
        return nullptr;
    // A null socket makes ZeroMQ poll the raw descriptor. The pointer refers to a member, so it
    // lasts only as long as this object, and each call refills it.
    _pollItem = zmq_pollitem_t{nullptr, _fd, ZMQ_POLLIN, 0};
    return &_pollItem;
}

} // namespace Tivor
