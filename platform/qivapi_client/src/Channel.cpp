#include "Channel.h"

#include "Log.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tivor::QivapiClient {

using namespace QivapiWire;
using Clock = std::chrono::steady_clock;

namespace {

// Waits until fd is readable or the deadline passes; false on the deadline.
bool readable(int fd, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true;  // let the read report the error
    }
}

// Reads exactly n bytes, each piece within the deadline. What is already there is taken
// without a wait: a payload mostly arrives with its header.
bool readBy(int fd, std::uint8_t* buffer, std::size_t n, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::recv(fd, buffer + done, n - done, MSG_DONTWAIT);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!readable(fd, deadline))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

Channel::Channel(Channel&& other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

Channel& Channel::operator=(Channel&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Channel::~Channel()
{
    close();
}

void Channel::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool Channel::send(std::uint32_t type, const Id16& clid, std::span<const std::uint8_t> payload, std::uint16_t format)
{
    if (m_fd < 0)
        return false;
    MsgHeader header;
    header.type = type;
    header.format = format;
    header.clid = clid;
    header.length = static_cast<std::uint32_t>(payload.size());
    const HeaderBytes bytes = encodeHeader(header);
    if (!writeExact2(m_fd, bytes.data(), bytes.size(), payload.data(), payload.size()).ok()) {
        close();
        return false;
    }
    return true;
}

bool Channel::receive(Message& out, std::chrono::milliseconds limit, std::uint32_t maxPayload)
{
    if (m_fd < 0)
        return false;
    const auto deadline = Clock::now() + limit;
    HeaderBytes bytes{};
    if (!readBy(m_fd, bytes.data(), bytes.size(), deadline)) {
        close();
        return false;
    }
    out.header = decodeHeader(bytes.data());
    if (!out.header.magicOk || out.header.length > maxPayload) {
        close();
        return false;
    }
    out.payload.assign(out.header.length, 0);
    if (!readBy(m_fd, out.payload.data(), out.payload.size(), deadline)) {
        close();
        return false;
    }
    return true;
}

bool Channel::waitForClose(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    std::uint8_t sink[256];
    while (m_fd >= 0 && readable(m_fd, deadline)) {
        const ssize_t got = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            close();
            return true;
        }
    }
    close();
    return false;
}

bool Channel::peerGone() const
{
    if (m_fd < 0)
        return true;
    pollfd p{m_fd, POLLIN | POLLRDHUP, 0};
    const int n = ::poll(&p, 1, 0);
    // Between requests the daemon never speaks first: anything readable is a
    // hang-up or a stream gone wrong.
    return n != 0;
}

bool Fits::operator()(std::uint32_t length) const
{
    if (length < base)
        return false;
    if (step == 0)
        return length == base;
    const std::uint32_t extra = length - base;
    return extra % step == 0 && extra / step <= maxCount;
}

std::uint32_t readReply(Channel& channel, std::uint32_t request, Fits fits, Message& out,
                        std::chrono::milliseconds limit)
{
    const std::uint32_t largest = std::max<std::uint32_t>(fits.largest(), kResultLength);
    if (!channel.receive(out, limit, largest)) {
        LOG4CPLUS_ERROR(logger(), "No reply from the engine to " << msgTypeName(request));
        return kBroken;
    }
    if (out.header.type == QIVAPI_ERROR && out.header.length == kResultLength) {
        // The daemon's own refusal; what follows cannot be matched to a request.
        channel.close();
        const std::uint32_t code = getU32(out.payload.data());
        return code != 0 ? code : kBroken;
    }
    if (out.header.type != replyTo(request) || !fits(out.header.length)) {
        LOG4CPLUS_ERROR(logger(), "Unexpected message " << out.header.type << " of " << out.header.length
                                                        << " bytes in reply to " << msgTypeName(request));
        channel.close();
        return kBroken;
    }
    return 0;
}

} // namespace Tivor::QivapiClient
