// Who is at the other end of an accepted connection.
#pragma once

#include <sys/types.h>

namespace Tivor::QivapiDaemon {

// The user id of the peer of a connected socket: SO_PEERCRED for a Unix socket,
// a NETLINK_SOCK_DIAG lookup of the connection's addresses for loopback TCP.
// false when it cannot be established.
bool peerUid(int fd, uid_t& uid);

} // namespace Tivor::QivapiDaemon
