// Message ports over unix SOCK_SEQPACKET sockets in the product's run folder.

#include "Frame.h"
#include "Tivor/MsgPort/MessagePort.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Tivor::MsgPort {

namespace {

// Serves named ports to local clients and connects to them, one frame per socket record.
// LocalPort::open() locks the name, publishes a listening socket and gives it to a
// SocketLocalPort, which accepts clients and answers their frames from RunLoop callbacks.
// RemotePort::connect() gives a SocketRemotePort, which uses no loop and blocks its caller until
// the record is sent and, if wanted, the answer has come. The sequence number that the owner
// copies into its answer ties it to the request. Both ends check the peer before any frame passes.
log4cplus::Logger portLogger()
{
    return log4cplus::Logger::getInstance("msgport");
}

// Replies to a peer that does not read are given up after this long, so one stuck sender
// cannot stall the owner's loop.
constexpr int ReplySendMillis = 1000;

bool socketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with Linux's 108-byte sun_path the longest path is 107
    // characters.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The name becomes a file name directly inside the run folder, so a slash or a dot entry would
// lead elsewhere.
bool validName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

using Clock = std::chrono::steady_clock;

int millisLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline gives 0, which makes poll() look once and return; a negative value would
    // make it wait without limit.
    return left < 0 ? 0 : static_cast<int>(left);
}

Clock::time_point deadlineAfter(double seconds)
{
    // Microseconds keep fractions of a second: 0.25 becomes 250000.
    return Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
}

// Sends one record, waiting for room up to the deadline.
int sendRecord(int fd, const std::string& record, Clock::time_point deadline)
{
    for (;;) {
        // Sending comes before any waiting, so even a zero timeout gets one try. A SOCK_SEQPACKET
        // record goes out whole or not at all, hence no partial count, and MSG_NOSIGNAL turns a
        // closed peer into an error instead of SIGPIPE.
        const ssize_t sent = ::send(fd, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0)
            return Success;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return TransportError;
        pollfd p{fd, POLLOUT, 0};
        const int ready = poll(&p, 1, millisLeft(deadline));
        if (ready == 0)
            return SendTimeout;
        if (ready < 0 && errno != EINTR)
            return TransportError;
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) != 0)
            return TransportError;
    }
}

// The owner's end of a port. Its callbacks capture this and run on the loop's thread, and the loop
// must outlive the port.
class SocketLocalPort : public LocalPort {
public:
    SocketLocalPort(std::string name, std::string socketPath, int lockFd, int listenFd, RunLoop& loop,
                    MessageHandler handler)
        : _name(std::move(name)), _socketPath(std::move(socketPath)), _lockFd(lockFd), _listenFd(listenFd),
          _loop(loop), _handler(std::move(handler))
    {
        _acceptor = _loop.watchReadable(_listenFd, [this] { acceptOne(); });
    }

    ~SocketLocalPort() override
    {
        invalidate();
        // The lock goes last, after invalidate() has removed the socket file; released earlier, a
        // new owner could lose the file it had just made. For the same reason the name stays taken
        // after invalidate() until the port is destroyed.
        if (_lockFd >= 0)
            close(_lockFd);
    }

    void invalidate() override
    {
        _acceptor.reset();
        _connections.clear();
        if (_listenFd >= 0) {
            // Only the lock holder removes the socket file, so a live owner's is never taken.
            unlink(_socketPath.c_str());
            close(_listenFd);
            // Marks the port as closed, so the destructor's second call neither unlinks nor closes
            // again.
            _listenFd = -1;
        }
    }

    const std::string& name() const override { return _name; }

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<RunLoop::Reader> reader;
        ~Connection()
        {
            // Watching must end before the descriptor closes, since the kernel may give the same
            // number to the next socket.
            reader.reset();
            if (fd >= 0)
                close(fd);
        }
    };

    void acceptOne()
    {
        // Takes one client per wake-up; others still queued make the loop call again.
        const int fd = accept4(_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        uint32_t uid = 0;
        if (!peerAccepted(fd, uid)) {
            LOG4CPLUS_WARN(portLogger(), "Refused message-port peer of uid " << uid);
            close(fd);
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->reader = _loop.watchReadable(fd, [this, fd] { readFrom(fd); });
        _connections[fd] = std::move(connection);
    }

    void readFrom(int fd)
    {
        std::string record;
        const int got = receiveRecord(fd, record);
        if (got == -1)
            return;
        if (got <= 0) {
            // Destroys the reader whose callback is running, which works because watchReadable()
            // runs a copy of the callback.
            _connections.erase(fd);
            return;
        }
        Frame frame;
        // Only this record is lost: the socket keeps record boundaries, so the connection stays
        // open and the next frame is read from its start.
        if (!decodeFrame(record, frame) || (frame.flags & FlagIsReply) != 0) {
            LOG4CPLUS_WARN(portLogger(), "Dropped a malformed frame on port " << _name);
            return;
        }
        // The handler may invalidate the port; nothing of this object is used after it but
        // the descriptor, which is checked again.
        const std::optional<std::string> reply = _handler(frame.messageId, frame.payload);
        // When the handler gives no reply, nothing is sent even if one was wanted, and the client
        // waits until its reply timeout.
        if (!reply || (frame.flags & FlagWantsReply) == 0 || _connections.find(fd) == _connections.end())
            return;
        Frame answer;
        answer.messageId = frame.messageId;
        answer.flags = FlagIsReply;
        answer.sequence = frame.sequence;
        answer.payload = *reply;
        // A client whose answer could not be sent in time is disconnected, so it sees the port
        // end.
        if (sendRecord(fd, encodeFrame(answer), Clock::now() + std::chrono::milliseconds(ReplySendMillis)) != Success)
            _connections.erase(fd);
    }

    std::string _name;
    std::string _socketPath;
    // Holds the flock that makes this process the owner of the name.
    int _lockFd;
    int _listenFd;
    RunLoop& _loop;
    MessageHandler _handler;
    std::unique_ptr<RunLoop::Reader> _acceptor;
    std::map<int, std::unique_ptr<Connection>> _connections;
};

class SocketRemotePort : public RemotePort {
public:
    explicit SocketRemotePort(int fd) : _fd(fd) {}
    ~SocketRemotePort() override { close(_fd); }

    bool isValid() override
    {
        if (_broken)
            return false;
        // POLLRDHUP has to be asked for, while POLLHUP and POLLERR are reported anyway. The zero
        // timeout makes this a check without waiting, and once broken the port stays so.
        pollfd p{_fd, POLLRDHUP, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0)
            _broken = true;
        return !_broken;
    }

    // The two timeouts run one after the other: with 2 and 3 seconds the call may block for about
    // 5.
    int send(int32_t messageId, const std::string& data, double sendTimeout, double replyTimeout, bool wantReply,
             std::string* reply) override
    {
        if (!isValid())
            return IsInvalid;
        if (data.size() > MaxPayload)
            return TransportError;
        Frame frame;
        frame.messageId = messageId;
        frame.flags = wantReply ? FlagWantsReply : 0;
        frame.sequence = ++_sequence;
        frame.payload = data;
        const int sent = sendRecord(_fd, encodeFrame(frame), deadlineAfter(sendTimeout));
        if (sent != Success) {
            // A send timeout leaves the port usable, because no part of the record went out.
            if (sent == TransportError)
                _broken = true;
            return sent;
        }
        if (!wantReply)
            return Success;
        return awaitReply(frame.sequence, deadlineAfter(replyTimeout), reply);
    }

private:
    // One deadline covers the whole wait, so skipped records do not extend it. If request 7 timed
    // out and its answer arrives while 8 is awaited, it is dropped and the wait goes on with the
    // time left.
    int awaitReply(uint32_t sequence, Clock::time_point deadline, std::string* reply)
    {
        for (;;) {
            pollfd p{_fd, POLLIN, 0};
            const int ready = poll(&p, 1, millisLeft(deadline));
            // The port stays valid after this.
            if (ready == 0)
                return ReceiveTimeout;
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                _broken = true;
                return BecameInvalid;
            }
            std::string record;
            const int got = receiveRecord(_fd, record);
            if (got == -1)
                continue;
            if (got <= 0) {
                _broken = true;
                return BecameInvalid;
            }
            Frame answer;
            // A late answer to an earlier request that timed out is skipped.
            if (!decodeFrame(record, answer) || (answer.flags & FlagIsReply) == 0 || answer.sequence != sequence)
                continue;
            if (reply != nullptr)
                *reply = std::move(answer.payload);
            return Success;
        }
    }

    int _fd;
    bool _broken = false;
    uint32_t _sequence = 0;
};

} // namespace

// The lock comes first, because only its holder may remove or replace the socket files. Each
// failure closes what was opened so far and returns null, with the reason in error if given.
std::unique_ptr<LocalPort> LocalPort::open(const std::string& runDir, const std::string& name, RunLoop& loop,
                                           MessageHandler handler, std::string* error)
{
    auto fail = [error](const std::string& why) -> std::unique_ptr<LocalPort> {
        if (error != nullptr)
            *error = why;
        return nullptr;
    };
    if (!validName(name))
        return fail("invalid port name");
    const std::string socketPath = runDir + "/" + name;
    // The socket is made under a name of its own and renamed into place once it listens with
    // its final mode, so that a client that sees the port's name can connect at once.
    const std::string pendingPath = socketPath + ".new";
    sockaddr_un address{};
    // Checking the longer pending path covers the final one as well.
    if (!socketAddress(pendingPath, address))
        return fail("port path too long");
    const std::string lockPath = socketPath + ".lock";
    // The lock file is left in place on every path: if it were removed, two processes could lock
    // different files under one name.
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return fail("cannot open " + lockPath + ": " + std::strerror(errno));
    // The kernel drops the lock when its holder ends, even by a crash, so a leftover lock file
    // does not block the name.
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        close(lockFd);
        return fail("port name is taken: " + name);
    }
    // We own the name: socket files left here belong to an owner that has ended.
    unlink(socketPath.c_str());
    unlink(pendingPath.c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        close(lockFd);
        return fail(std::string("socket: ") + std::strerror(errno));
    }
    // The steps stop at the first failure. Renaming keeps the bound socket reachable, as clients
    // find it through the file and not through the name given to bind().
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(pendingPath.c_str(), 0600) != 0 ||
        listen(fd, 64) != 0 || rename(pendingPath.c_str(), socketPath.c_str()) != 0) {
        // Saved before the cleanup calls below, which may change errno.
        const std::string why = std::strerror(errno);
        close(fd);
        unlink(pendingPath.c_str());
        close(lockFd);
        return fail("cannot serve " + socketPath + ": " + why);
    }
    // The port now owns both descriptors.
    return std::make_unique<SocketLocalPort>(name, socketPath, lockFd, fd, loop, std::move(handler));
}

std::unique_ptr<RemotePort> RemotePort::connect(const std::string& runDir, const std::string& name)
{
    if (!validName(name))
        return nullptr;
    sockaddr_un address{};
    if (!socketAddress(runDir + "/" + name, address))
        return nullptr;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno == EAGAIN) {
        // The listener's backlog is full: wait a moment for room.
        pollfd p{fd, POLLOUT, 0};
        rc = poll(&p, 1, 1000) > 0 && (p.revents & POLLOUT) != 0 ? 0 : -1;
    }
    if (rc != 0) {
        close(fd);
        return nullptr;
    }
    uint32_t uid = 0;
    // The client checks the owner too, before it sends anything.
    if (!peerAccepted(fd, uid)) {
        LOG4CPLUS_WARN(portLogger(), "Refused message-port peer of uid " << uid);
        close(fd);
        return nullptr;
    }
    return std::make_unique<SocketRemotePort>(fd);
}

} // namespace Tivor::MsgPort
