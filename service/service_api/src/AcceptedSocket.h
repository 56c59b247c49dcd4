#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Tivor::ServiceAPI {

// What the broker may do with a connection that libzmq accepted and owns.
//
// libzmq reports a connection by its descriptor, and late: by the time the broker reads the
// report, the connection may have closed and its number gone to another file. So a connection is
// named by its descriptor and the socket's inode, which no other open socket shares.

// The inode of the socket on fd when fd is a connection accepted by the listener with that
// endpoint ("tcp://host:port", as the monitor reports it); nothing when it is something else.
std::optional<std::uint64_t> acceptedSocketId(int fd, const std::string& listenerEndpoint);

// Ends the connection on fd if fd still holds the socket with that inode. The descriptor stays
// libzmq's: closing it would let libzmq close the number again later, when it may belong to another
// file; after a shutdown libzmq reads the end of the stream and closes the connection itself.
bool shutDownAcceptedSocket(int fd, std::uint64_t socketId);

} // namespace Tivor::ServiceAPI
