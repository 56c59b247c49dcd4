// One connection to the engine daemon and the exchange of whole messages over
// it. Every read has a deadline: the daemon stays silent in several of its
// error cases, and a reply that does not fit its type means the stream can no
// longer be trusted, so the connection is closed rather than resynchronised.
#pragma once

#include "QivapiWire.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Tivor::QivapiClient {

struct Message {
    QivapiWire::MsgHeader header;
    std::vector<std::uint8_t> payload;
};

class Channel {
public:
    Channel() = default;
    explicit Channel(int fd)
        : m_fd(fd)
    {
    }
    Channel(Channel&& other) noexcept;
    Channel& operator=(Channel&& other) noexcept;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel();

    bool open() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void close();

    // Header and payload; false (and closed) when the write failed.
    bool send(std::uint32_t type, const QivapiWire::Id16& clid, std::span<const std::uint8_t> payload,
              std::uint16_t format = QivapiWire::kFormatPlain);

    // The next message within limit: whole, with a right magic and a payload of at
    // most maxPayload bytes. Anything else closes the channel and gives nothing.
    bool receive(Message& out, std::chrono::milliseconds limit, std::uint32_t maxPayload);

    // True once the peer closed (or within limit nothing came, when waitClose is false).
    bool waitForClose(std::chrono::milliseconds limit);

    // A non-blocking look: has the peer hung up or sent something unasked?
    bool peerGone() const;

private:
    // Makes n bytes of what the daemon sent readable from m_begin, by the deadline. The first
    // wait, when firstWait is positive, is a blocking read bounded by it.
    bool fill(std::size_t n, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds firstWait);

    int m_fd = -1;
    std::chrono::milliseconds m_timeout{-1};  // the socket's receive time-out as last set
    // Read ahead of the messages taken so far: bytes from m_begin on are not yet taken.
    std::unique_ptr<std::uint8_t[]> m_in;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// The codes a broken exchange gives the caller.
inline constexpr std::uint32_t kBroken = QIVAPI_E_REMOTE_SOCKET_CLOSED;

// The payload lengths a reply may have: base + step x k for k up to maxCount
// (step 0: exactly base).
struct Fits {
    std::uint32_t base = 0;
    std::uint32_t step = 0;
    std::uint32_t maxCount = 0;
    bool operator()(std::uint32_t length) const;
    std::uint32_t largest() const { return base + step * maxCount; }
};

// Reads the reply to request `request`, whose payload length must fit. Message
// 27 gives the code it carries; a wrong type, length or magic, or the limit,
// gives kBroken. In each failure the channel is closed. 0 with out filled on
// success.
std::uint32_t readReply(Channel& channel, std::uint32_t request, Fits fits, Message& out,
                        std::chrono::milliseconds limit);

} // namespace Tivor::QivapiClient
