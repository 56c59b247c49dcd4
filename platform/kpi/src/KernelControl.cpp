/*
 * Serves one control socket from a single thread that polls a stop pipe, the listening socket and
 * the current client. Incoming packets are sorted by tag and given to the callbacks on that
 * thread, while other threads send through enqueue. _clientMutex joins the two sides: senders
 * share it, and the serving thread takes it alone to install or drop a client. registerControl
 * must come first; deregister or the destructor stops the thread through the pipe.
 */
#include "Tivor/Kpi/KernelControl.h"
#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/UnixPath.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Tivor::Kpi {

KernelControl::~KernelControl()
{
    if (_thread.joinable()) {
        [[maybe_unused]] const auto w = ::write(_stopPipe[1], "x", 1);
        // The thread polls these descriptors, so it must have ended before they are closed.
        _thread.join();
    }
    for (int fd : {_stopPipe[0], _stopPipe[1], _listenFd, _clientFd})
        if (fd >= 0)
            ::close(fd);
    if (_listenFd >= 0) {
        Kctl::UnixPath path(_folder, Kctl::ControlSocketName);
        if (path.valid())
            ::unlink(path.path());
    }
}

int KernelControl::registerControl(const std::string& runFolder, ControlCallbacks callbacks)
{
    if (_thread.joinable())
        return EEXIST;
    Kctl::ControlListener listener;
    if (const int error = listener.listen(runFolder, Kctl::ControlSocketName); error != 0)
        return error;
    if (::pipe2(_stopPipe, O_CLOEXEC) != 0)
        return errno;
    _folder = runFolder;
    _callbacks = std::move(callbacks);
    _listenFd = listener.release();
    // The folder, callbacks and descriptors are set before the thread starts, since serve reads
    // them without a lock.
    _thread = std::thread([this] { serve(); });
    // What the system announces when a control appears: a service waiting for us connects on it.
    postEvent(Kctl::controlRegisteredEvent());
    return 0;
}

int KernelControl::deregister()
{
    if (_connected.load())
        return EBUSY;
    if (_thread.joinable()) {
        // The thread may be in a poll without a timeout; this byte wakes it and makes serve
        // return.
        [[maybe_unused]] const auto w = ::write(_stopPipe[1], "x", 1);
        _thread.join();
    }
    if (_listenFd >= 0) {
        ::close(_listenFd);
        _listenFd = -1;
        Kctl::UnixPath path(_folder, Kctl::ControlSocketName);
        if (path.valid())
            ::unlink(path.path());
    }
    return 0;
}

int KernelControl::enqueue(uint32_t unit, const std::string& record, int passed, Room room, int waitMs)
{
    // Held through the whole wait, so dropClient can't close the descriptor under a sender. Being
    // shared, it still lets several threads send at once.
    std::shared_lock lock(_clientMutex);
    // The unit check keeps a record meant for an earlier client from reaching its successor.
    if (_clientFd < 0 || unit != _clientUnit)
        return ENOTCONN;
    // With a buffer of 100000 bytes, a notice is refused once 50000 are queued, leaving the rest
    // to requests.
    if (room == Room::Notice) {
        int queued = 0;
        if (::ioctl(_clientFd, SIOCOUTQ, &queued) != 0 || queued >= _clientBuffer / 2)
            return ENOBUFS;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (Kctl::sendRecord(_clientFd, record, passed))
            return 0;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)
            return ENOBUFS;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // With waitMs 0 a full buffer fails after the first try.
        if (left <= 0)
            return ENOBUFS;
        // A client gone meanwhile wakes the poll too, and the next send says so.
        pollfd writable{_clientFd, POLLOUT, 0};
        ::poll(&writable, 1, static_cast<int>(left));
    }
}

bool KernelControl::postEvent(const Kctl::KernelEvent& event) const
{
    return Kctl::postKernelEvent(_folder, event);
}

void KernelControl::serve()
{
    for (;;) {
        pollfd fds[3] = {{_stopPipe[0], POLLIN, 0}, {_listenFd, POLLIN, 0}, {_clientFd, POLLIN, 0}};
        // Without a client the third entry is left out of the poll.
        const nfds_t count = _clientFd >= 0 ? 3 : 2;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        // Any event counts, hang-up included, because the read in handleClientPacket is what
        // notices the end. This comes before accepting, so a client that has left is dropped
        // before its successor is installed.
        if (count == 3 && fds[2].revents != 0)
            handleClientPacket();
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Only root may hold files or see their paths: anyone else is closed unanswered.
            ucred cred{};
            socklen_t len = sizeof(cred);
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != 0) {
                ::close(fd);
                continue;
            }
            const int size = static_cast<int>(Kctl::MaxPacket);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
            // What the system made of it (Linux doubles it), for the notices' share.
            int buffer = size;
            socklen_t bufferLength = sizeof(buffer);
            ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, &bufferLength);
            // The number is used up even when the callback refuses, so the next client gets a new
            // one.
            const uint32_t unit = _nextUnit++;
            if (_callbacks.connect(unit) != 0) {
                ::close(fd);
                continue;
            }
            // Locked only after the connect callback, which can therefore call enqueue without
            // deadlock, though it gets ENOTCONN until these fields are set.
            std::unique_lock lock(_clientMutex);
            _clientFd = fd;
            _clientBuffer = buffer;
            _clientUnit = unit;
            _connected = true;
        }
    }
}

void KernelControl::handleClientPacket()
{
    char buffer[Kctl::MaxPacket];
    bool truncated = false;
    const long got = Kctl::receivePacket(_clientFd, buffer, truncated);
    if (got <= 0) {
        dropClient();
        return;
    }
    const auto length = static_cast<std::size_t>(got);
    if (truncated || length < Kctl::TagSize) {
        _callbacks.badPacket(_clientUnit, length);
        return;
    }
    // The callbacks get the record without its tag: a 16-byte answer packet arrives as 12 bytes.
    // badPacket gets the full length.
    const uint32_t tag = Kctl::getU32(buffer);
    if (tag == static_cast<uint32_t>(Kctl::Tag::Configuration))
        _callbacks.send(_clientUnit, buffer + Kctl::TagSize, length - Kctl::TagSize);
    else if (tag == static_cast<uint32_t>(Kctl::Tag::Answer))
        _callbacks.setOption(_clientUnit, buffer + Kctl::TagSize, length - Kctl::TagSize);
    else if (tag == static_cast<uint32_t>(Kctl::Tag::StillAnalysing) && _callbacks.stillAnalysing)
        _callbacks.stillAnalysing(_clientUnit, buffer + Kctl::TagSize, length - Kctl::TagSize);
    else
        _callbacks.badPacket(_clientUnit, length);
}

void KernelControl::dropClient()
{
    // The disconnect callback releases the held requests first; the descriptor goes after,
    // so no enqueue can reach a reused descriptor number.
    _callbacks.disconnect(_clientUnit);
    // Waits for senders already inside enqueue; later ones find -1 and get ENOTCONN.
    std::unique_lock lock(_clientMutex);
    ::close(_clientFd);
    _clientFd = -1;
    _connected = false;
}

} // namespace Tivor::Kpi
