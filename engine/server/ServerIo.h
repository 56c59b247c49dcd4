// Socket reads and writes of the server: whole messages, abandoned once the
// server is stopping.
#pragma once

#include "QivapiWire.h"

#include <atomic>
#include <cstdint>

#include <sys/types.h>

namespace Tivor::QivapiServer {

// One client connection as the handlers see it.
struct Connection {
    int fd = -1;
    uid_t peerUid = 0;
    // Analyses running on this connection's thread: each one nested in a
    // callback of the one before runs on the same stack.
    int analysisDepth = 0;
};

// Cleared once the server stops; never set again.
extern std::atomic<bool> g_continueServer;

// Reads / writes exactly n bytes: 0, 8 (peer closed or failed) or 9 (stopping).
std::uint32_t Recv(int fd, void* buffer, std::size_t n);
// Recv of a message header, which the peer may still be about to send: a header already queued
// is taken without a wait, and the wait for one is not woken by the peer taking what was sent
// before.
std::uint32_t RecvHeader(int fd, void* buffer, std::size_t n);
std::uint32_t Send(int fd, const void* buffer, std::size_t n);
// Reads n bytes and throws them away.
std::uint32_t Discard(int fd, std::uint64_t n);

// Writes a header (with the given identifier) and its payload.
std::uint32_t SendMessage(int fd, std::uint32_t type, std::uint16_t format, const QivapiWire::Id16& clid,
                          const void* payload, std::size_t length);
// Message 27 carrying the engine code of a server result.
std::uint32_t SendErrorMsg(int fd, std::uint32_t serverResult);

} // namespace Tivor::QivapiServer
