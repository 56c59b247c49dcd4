#include "Tivor/Firewall/RouteListener.h"

#include "FirewallLog.h"

#include <log4cplus/loggingmacros.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Tivor {

// What the listener and its workers share; a detached worker keeps it alive.
struct RouteListener::Shared {
    std::mutex mutex;
    unsigned pause;
    Target target;
    std::shared_ptr<Worker> current; // the running worker, or none
};

// One worker's own stop signal. A worker never touches another's socket or signal, so a
// quick stop and start cannot leave two workers on one socket.
struct RouteListener::Worker {
    int stopEvent = -1;
    bool stopped = false; // under Shared::mutex

    Worker() : stopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Worker()
    {
        if (stopEvent >= 0)
            ::close(stopEvent);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
};

namespace {

// The routing socket of one cycle. There is no routing-table number to apply on Linux.
int openRoutingSocket()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

RouteListener& RouteListener::instance()
{
    // Never destroyed: a detached worker may still run while the process exits.
    static RouteListener* const listener = new RouteListener();
    return *listener;
}

RouteListener::RouteListener(unsigned pauseSeconds) : _shared(std::make_shared<Shared>())
{
    _shared->pause = pauseSeconds;
}

RouteListener::~RouteListener()
{
    stop();
}

void RouteListener::setTarget(Target target)
{
    const std::lock_guard lock(_shared->mutex);
    _shared->target = std::move(target);
}

void RouteListener::start()
{
    const std::lock_guard lock(_shared->mutex);
    if (_shared->current)
        return;
    auto worker = std::make_shared<Worker>();
    std::thread(threadRunner, _shared, worker).detach();
    _shared->current = std::move(worker);
}

void RouteListener::stop()
{
    const std::lock_guard lock(_shared->mutex);
    if (!_shared->current)
        return;
    _shared->current->stopped = true;
    const uint64_t one = 1;
    // Wakes the worker from its wait; the socket stays the worker's to close.
    [[maybe_unused]] const ssize_t written = ::write(_shared->current->stopEvent, &one, sizeof(one));
    _shared->current.reset();
}

bool RouteListener::isRunning() const
{
    const std::lock_guard lock(_shared->mutex);
    return _shared->current != nullptr;
}

void RouteListener::threadRunner(std::shared_ptr<Shared> shared, std::shared_ptr<Worker> worker)
{
    for (;;) {
        const int socket = openRoutingSocket();
        if (socket < 0 || worker->stopEvent < 0) {
            LOG4CPLUS_DEBUG(firewallLogger(), "RouteListener::init could not create a socket");
            LOG4CPLUS_WARN(firewallLogger(), "Could not start RouteListener");
            // No retry: until a stop and a new start, changes are seen only at the manager's
            // other occasions.
            if (socket >= 0)
                ::close(socket);
            return;
        }
        pollfd watched[] = {{socket, POLLIN, 0}, {worker->stopEvent, POLLIN, 0}};
        // A failed wait counts as a message.
        while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
        }
        {
            const std::lock_guard lock(shared->mutex);
            if (worker->stopped) {
                ::close(socket);
                LOG4CPLUS_INFO(firewallLogger(), "RouteListener is closing");
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(shared->pause));
        Target target;
        {
            const std::lock_guard lock(shared->mutex);
            target = shared->target;
        }
        if (target)
            target();
        const std::lock_guard lock(shared->mutex);
        ::close(socket);
        if (worker->stopped) {
            LOG4CPLUS_INFO(firewallLogger(), "RouteListener is closing");
            return;
        }
    }
}

} // namespace Tivor
