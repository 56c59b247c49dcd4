#pragma once

// Both ends of the stand-in's socket accept only root or their own user on the other side.

#include <sys/socket.h>
#include <unistd.h>

namespace xev {

inline bool peerAllowed(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
        return false;
    return credentials.uid == 0 || credentials.uid == ::getuid();
}

} // namespace xev
