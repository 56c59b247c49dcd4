#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tivor::ServiceAPI {

// The broker's account of the connections on its frontend, kept from the frontend monitor's
// events (a connection accepted or gone, by descriptor) and from the descriptor that each client
// message carries. It answers two questions:
//  - which connection must go? Connections that have not yet shown that they authenticated are
//    capped, so that a flood of connections that never finish their handshake cannot take every
//    descriptor of the service. Over the cap the oldest of them goes, not the newest: a client
//    that connects during a flood still has the few milliseconds its handshake takes, where
//    turning new connections away would shut every client out until the flood's connections
//    time out;
//  - whose state may go? A client identity keeps its state (its place among the peers, its
//    filters) while a connection it spoke on is open and for a grace period after, so that a
//    client that reconnects finds its filters; then the broker forgets it.
// Bookkeeping only, on the broker's thread: the broker acts on the answers.
class FrontendConnections {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // At most this many connections may stay unproven: accepted less than handshakeWindow
        // ago and silent so far.
        std::size_t maxUnproven;
        // How long libzmq gives a connection to finish its handshake, with some room: it closes
        // any connection still handshaking after that, so a connection open for longer has
        // authenticated.
        Clock::duration handshakeWindow;
        // How long an identity's state outlives the last connection it spoke on.
        Clock::duration grace;
    };

    // A connection to end: its descriptor and the socket's id that the broker gave with it.
    struct Eviction {
        int fd;
        std::uint64_t socketId;
    };

    explicit FrontendConnections(const Limits& limits);

    // A connection was accepted on fd; socketId tells its socket from a later one on the same
    // descriptor (0: unknown, and then it is never chosen to go). With the unproven connections
    // over their cap, the oldest of them that can be named is to be ended.
    std::optional<Eviction> accepted(int fd, std::uint64_t socketId, Clock::time_point now);
    // The connection on fd is gone.
    void disconnected(int fd, Clock::time_point now);
    // A message of the identity came in on the connection fd.
    void spoke(const std::string& identity, int fd, Clock::time_point now);
    // The service keeps state for the identity (a filter) that must not outlive its client.
    void remembered(const std::string& identity, Clock::time_point now);
    // Every connection ended with the frontend: the grace of each identity starts now.
    void frontendClosed(Clock::time_point now);
    // The identities whose grace ran out, forgotten here: the broker drops their state.
    std::vector<std::string> expired(Clock::time_point now);

    std::size_t unproven(Clock::time_point now) const;
    std::size_t identities() const { return _identities.size(); }

private:
    static constexpr int NoConnection = -1;

    struct Connection {
        Clock::time_point acceptedAt;
        std::uint64_t socketId = 0;
        // A message came in on it: it finished its handshake.
        bool proven = false;
        // Chosen to go over the cap; on its way out.
        bool evicted = false;
        std::set<std::string> speakers;
    };

    struct Identity {
        // The open connection it last spoke on, or NoConnection.
        int fd = NoConnection;
        // A connection whose acceptance was not seen yet when the identity spoke on it.
        int early = NoConnection;
        // Since when it has had no open connection.
        Clock::time_point since;
    };

    bool unprovenAt(const Connection& connection, Clock::time_point now) const;
    void bind(const std::string& identity, Identity& entry, int fd, Connection& connection);
    void forgetEarly(const std::string& identity, Identity& entry);

    const Limits _limits;
    std::unordered_map<int, Connection> _connections;
    std::unordered_map<std::string, Identity> _identities;
    // A message and the monitor's event of its connection travel different ways, so a message
    // may overtake the acceptance of its connection: who spoke on a descriptor not yet accepted.
    std::unordered_map<int, std::set<std::string>> _early;
};

} // namespace Tivor::ServiceAPI
