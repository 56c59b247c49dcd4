/*
 * Keeps three linked tables: open connections by descriptor, client identities by name, and
 * identities that spoke on a descriptor whose acceptance has not arrived. Acceptances,
 * disconnections and messages update them in whatever order they come, and bind ties an identity
 * to one connection. An acceptance may return one connection to end; expired hands out the
 * identities whose grace is over. Time comes in as an argument, so nothing here reads a clock, and
 * there is no locking.
 */
#include "FrontendConnections.h"

namespace Tivor::ServiceAPI {

FrontendConnections::FrontendConnections(const Limits& limits) : _limits(limits) {}

std::optional<FrontendConnections::Eviction> FrontendConnections::accepted(int fd, std::uint64_t socketId,
                                                                            Clock::time_point now)
{
    // A descriptor is accepted again only after its connection closed: an entry still open for
    // it missed its disconnection.
    if (_connections.count(fd) != 0) {
        disconnected(fd, now);
    }
    // Any older entry was erased above, so this one starts out unproven, not evicted and without
    // speakers.
    Connection& connection = _connections[fd];
    connection.acceptedAt = now;
    connection.socketId = socketId;
    const auto early = _early.find(fd);
    if (early != _early.end()) {
        // Messages that overtook this acceptance prove the connection right away, before the cap
        // is checked. The set is moved out and its entry erased first, so _early holds nothing for
        // a descriptor once it is accepted.
        const std::set<std::string> speakers = std::move(early->second);
        _early.erase(early);
        for (const std::string& identity : speakers) {
            const auto entry = _identities.find(identity);
            if (entry != _identities.end() && entry->second.early == fd) {
                entry->second.early = NoConnection;
                bind(identity, entry->second, fd, connection);
            }
        }
    }
    // The new connection is already in the count. With a cap of 2, the third unproven one is the
    // first to get past this line.
    if (unproven(now) <= _limits.maxUnproven) {
        return std::nullopt;
    }
    std::optional<int> oldest;
    for (const auto& [candidate, state] : _connections) {
        // Connections without a socket id count toward the cap but are passed over here, since the
        // broker could not tell them from a later socket on the same number. If no other is left,
        // nothing is evicted and the count stays over the cap.
        if (unprovenAt(state, now) && state.socketId != 0
            && (!oldest || state.acceptedAt < _connections.at(*oldest).acceptedAt)) {
            oldest = candidate;
        }
    }
    if (!oldest) {
        return std::nullopt;
    }
    Connection& victim = _connections.at(*oldest);
    // The mark takes the victim out of the count at once, so the next acceptance does not choose
    // it again. Its entry stays until the disconnection is reported.
    victim.evicted = true;
    return Eviction{*oldest, victim.socketId};
}

void FrontendConnections::disconnected(int fd, Clock::time_point now)
{
    const auto found = _connections.find(fd);
    if (found == _connections.end()) {
        return;
    }
    for (const std::string& identity : found->second.speakers) {
        const auto entry = _identities.find(identity);
        // Only an identity still tied to this descriptor starts its grace; one that has moved to
        // another connection is left alone.
        if (entry != _identities.end() && entry->second.fd == fd) {
            entry->second.fd = NoConnection;
            entry->second.since = now;
        }
    }
    _connections.erase(found);
}

void FrontendConnections::spoke(const std::string& identity, int fd, Clock::time_point now)
{
    const auto [found, added] = _identities.try_emplace(identity);
    Identity& entry = found->second;
    // The common case, a further message on the same connection, changes nothing. A new identity
    // can't match here, as it starts with NoConnection.
    if (entry.fd == fd) {
        return;
    }
    if (added) {
        entry.since = now;
    }
    const auto connection = _connections.find(fd);
    if (connection != _connections.end()) {
        // A connection the identity was waiting for is dropped before the bind, or its later
        // acceptance would pull the identity back to it.
        forgetEarly(identity, entry);
        bind(identity, entry, fd, connection->second);
        return;
    }
    // The acceptance of this connection is still on its way, or the message outlived its
    // connection; in the second case no acceptance comes and the grace runs out.
    if (entry.fd == NoConnection) {
        entry.since = now;
    }
    forgetEarly(identity, entry);
    entry.early = fd;
    _early[fd].insert(identity);
}

void FrontendConnections::remembered(const std::string& identity, Clock::time_point now)
{
    const auto [found, added] = _identities.try_emplace(identity);
    // A known identity keeps its time, so giving it more state does not lengthen a grace that is
    // already running.
    if (added) {
        found->second.since = now;
    }
}

void FrontendConnections::frontendClosed(Clock::time_point now)
{
    for (auto& [identity, entry] : _identities) {
        // Identities that had no connection before keep their earlier start, so closing the
        // frontend does not extend their grace. The tables are cleared because a later frontend
        // may reuse the same descriptor numbers.
        if (entry.fd != NoConnection || entry.early != NoConnection) {
            entry.since = now;
        }
        entry.fd = NoConnection;
        entry.early = NoConnection;
    }
    _connections.clear();
    _early.clear();
}

std::vector<std::string> FrontendConnections::expired(Clock::time_point now)
{
    std::vector<std::string> gone;
    for (auto entry = _identities.begin(); entry != _identities.end();) {
        // The limit is inclusive: with a grace of 10 s, an identity alone since t0 stays at 9.999
        // s and goes at 10 s. One still waiting for an acceptance has no fd either, so it expires
        // too, and forgetEarly keeps its name from staying behind in _early.
        if (entry->second.fd == NoConnection && now - entry->second.since >= _limits.grace) {
            forgetEarly(entry->first, entry->second);
            gone.push_back(entry->first);
            entry = _identities.erase(entry);
        } else {
            ++entry;
        }
    }
    return gone;
}

std::size_t FrontendConnections::unproven(Clock::time_point now) const
{
    std::size_t count = 0;
    for (const auto& [fd, connection] : _connections) {
        if (unprovenAt(connection, now)) {
            ++count;
        }
    }
    return count;
}

bool FrontendConnections::unprovenAt(const Connection& connection, Clock::time_point now) const
{
    // The comparison is strict, so a connection exactly handshakeWindow old is no longer counted
    // and can no longer be evicted.
    return !connection.proven && !connection.evicted && now - connection.acceptedAt < _limits.handshakeWindow;
}

void FrontendConnections::bind(const std::string& identity, Identity& entry, int fd, Connection& connection)
{
    // An identity is listed as a speaker of one connection at a time. Taking it off the previous
    // one means that the end of that connection no longer concerns it.
    if (entry.fd != NoConnection && entry.fd != fd) {
        const auto previous = _connections.find(entry.fd);
        if (previous != _connections.end()) {
            previous->second.speakers.erase(identity);
        }
    }
    entry.fd = fd;
    connection.proven = true;
    connection.speakers.insert(identity);
}

void FrontendConnections::forgetEarly(const std::string& identity, Identity& entry)
{
    if (entry.early == NoConnection) {
        return;
    }
    const auto found = _early.find(entry.early);
    if (found != _early.end()) {
        found->second.erase(identity);
        // Empty sets are removed, so _early does not grow with descriptors nobody waits for.
        if (found->second.empty()) {
            _early.erase(found);
        }
    }
    entry.early = NoConnection;
}

} // namespace Tivor::ServiceAPI
