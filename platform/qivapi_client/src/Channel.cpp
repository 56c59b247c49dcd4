/*
 * Carries whole messages between this process and the engine daemon over one stream socket.
 * Sending writes header and payload together; receiving reads ahead into a private buffer, checks
 * the header and then hands out a copy of the payload. The bytes between m_begin and m_end are
 * read but not yet taken, and fill tops them up before anything is decoded. readReply sits on top
 * of receive and matches an answer to its request. A failed send or receive closes the descriptor,
 * so callers notice a break by open() turning false.
 */
#include "Channel.h"

#include "Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Tivor::QivapiClient {

using namespace QivapiWire;
using Clock = std::chrono::steady_clock;

namespace {

// Waits until fd is readable or the deadline passes; false on the deadline.
bool readable(int fd, Clock::time_point deadline)
{
    // The time left is worked out anew in each round, so a poll cut short by a signal does not
    // restart the wait. With 0 ms left, poll still takes one last look.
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

// Waits for the first bytes in a blocking read bounded by the socket's receive time-out: one
// system call where a wait for readability and a read would take two, on the path every reply
// takes.
void setReceiveTimeout(int fd, std::chrono::milliseconds limit)
{
    // The lower bound matters: a zero timeval means no time-out at all, and the read could block
    // for good. A limit of 2500 ms becomes 2 s and 500000 microseconds.
    const long long ms = std::clamp<long long>(limit.count(), 1, 1LL << 30);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

} // namespace

Channel::Channel(Channel&& other) noexcept
    : m_fd(other.m_fd)
    , m_timeout(other.m_timeout)
    , m_in(std::move(other.m_in))
    , m_capacity(other.m_capacity)
    , m_begin(other.m_begin)
    , m_end(other.m_end)
{
    // The source has given up its buffer, so its capacity must read zero too. Its descriptor
    // becomes -1, or both destructors would close the same one.
    other.m_fd = -1;
    other.m_capacity = other.m_begin = other.m_end = 0;
}

Channel& Channel::operator=(Channel&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_timeout = other.m_timeout;
        m_in = std::move(other.m_in);
        m_capacity = other.m_capacity;
        m_begin = other.m_begin;
        m_end = other.m_end;
        other.m_fd = -1;
        other.m_capacity = other.m_begin = other.m_end = 0;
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
    // With -1 a second close does nothing, which the destructor relies on. Unread bytes are
    // dropped, but the buffer stays allocated.
    m_fd = -1;
    m_begin = m_end = 0;
}

bool Channel::fill(std::size_t n, Clock::time_point deadline, std::chrono::milliseconds firstWait)
{
    if (m_end - m_begin >= n)
        return true;
    if (m_begin != 0) {
        // Moving the unread bytes to the front makes m_end both their count and the next write
        // position, as the loop below assumes.
        std::memmove(m_in.get(), m_in.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // What the daemon sends next is usually one whole message, header and payload in one
    // write; a buffer of this much takes it in one read.
    constexpr std::size_t kChunk = 16 * 1024;
    if (m_capacity < n || m_capacity < kChunk) {
        const std::size_t capacity = std::max(n, kChunk);
        auto bigger = std::make_unique<std::uint8_t[]>(capacity);
        if (m_end != 0)
            std::memcpy(bigger.get(), m_in.get(), m_end);
        m_in = std::move(bigger);
        m_capacity = capacity;
    }
    bool waitInRead = firstWait.count() > 0;
    while (m_end < n) {
        // The socket keeps its time-out between reads, so it is set again only when the limit
        // differs from the last one.
        if (waitInRead && m_timeout != firstWait) {
            setReceiveTimeout(m_fd, firstWait);
            m_timeout = firstWait;
        }
        const ssize_t got = ::recv(m_fd, m_in.get() + m_end, m_capacity - m_end, waitInRead ? 0 : MSG_DONTWAIT);
        // The rest of a message that comes in pieces is waited for within its deadline.
        waitInRead = false;
        if (got > 0) {
            m_end += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        // A blocking read that times out also reports EAGAIN; readable then decides by the
        // deadline whether any time remains.
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !readable(m_fd, deadline))
            return false;
    }
    return true;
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
    if (!writeMessage(m_fd, header, payload.data()).ok()) {
        close();
        return false;
    }
    return true;
}

bool Channel::receive(Message& out, std::chrono::milliseconds limit, std::uint32_t maxPayload)
{
    if (m_fd < 0)
        return false;
    // One deadline covers header and payload, so a message arriving in pieces gets no extra time
    // for each piece.
    const auto deadline = Clock::now() + limit;
    if (!fill(kHeaderSize, deadline, limit)) {
        close();
        return false;
    }
    out.header = decodeHeader(m_in.get() + m_begin);
    // The length is checked before the payload is awaited, because fill would otherwise allocate a
    // buffer of whatever size the header announces.
    if (!out.header.magicOk || out.header.length > maxPayload) {
        close();
        return false;
    }
    m_begin += kHeaderSize;
    if (!fill(out.header.length, deadline, std::chrono::milliseconds::zero())) {
        close();
        return false;
    }
    // This pointer may only be taken after fill, which can shift or replace the buffer.
    const std::uint8_t* payload = m_in.get() + m_begin;
    out.payload.assign(payload, payload + out.header.length);
    m_begin += out.header.length;
    return true;
}

bool Channel::waitForClose(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    m_begin = m_end = 0;
    std::uint8_t sink[256];
    while (m_fd >= 0 && readable(m_fd, deadline)) {
        // Late data is read and thrown away; only an end of stream or a hard error counts as the
        // close. Either way out leaves the channel closed.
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
    if (m_fd < 0 || m_end > m_begin)
        return true;
    pollfd p{m_fd, POLLIN | POLLRDHUP, 0};
    const int n = ::poll(&p, 1, 0);
    // Between requests the daemon never speaks first: anything readable is a
    // hang-up or a stream gone wrong.
    return n != 0;
}

bool Fits::operator()(std::uint32_t length) const
{
    // Shorter lengths go first, as the unsigned subtraction below would wrap. With base 8 and step
    // 12, a length of 32 means two records, while 30 is refused.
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
    // The limit never drops below an error message's length, so a refusal can be read even where
    // the expected reply is shorter.
    const std::uint32_t largest = std::max<std::uint32_t>(fits.largest(), kResultLength);
    if (!channel.receive(out, limit, largest)) {
        LOG4CPLUS_ERROR(logger(), "No reply from the engine to " << msgTypeName(request));
        return kBroken;
    }
    if (out.header.type == QIVAPI_ERROR && out.header.length == kResultLength) {
        // The daemon's own refusal; what follows cannot be matched to a request.
        channel.close();
        const std::uint32_t code = getU32(out.payload.data());
        // 0 would tell the caller that a fitting reply was read, so a refusal carrying 0 is turned
        // into kBroken.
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
