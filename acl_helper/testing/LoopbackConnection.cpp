#include "LoopbackConnection.h"

#include <initializer_list>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tivor::Testing {

LoopbackConnection::LoopbackConnection()
    : listener(::socket(AF_INET, SOCK_STREAM, 0)), client(::socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 16) != 0)
        return;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listenerPort = ntohs(address.sin_port);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0)
        return;
    accepted = ::accept(listener, nullptr, nullptr);
    ::getsockname(client, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
}

LoopbackConnection::~LoopbackConnection()
{
    for (const int fd : {accepted, client, listener})
        if (fd >= 0)
            ::close(fd);
}

} // namespace Tivor::Testing
