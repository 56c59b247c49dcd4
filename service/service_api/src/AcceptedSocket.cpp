/*
 * Checks that a descriptor reported by libzmq still holds a connection of the expected listener,
 * and later ends that same connection. The first step compares the socket's local address with the
 * listener's endpoint text and returns the inode as its id. The second looks the inode up again
 * and shuts the socket down only on a match. No state is kept here: the caller stores the id
 * between the two calls.
 */
#include "AcceptedSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>

namespace Tivor::ServiceAPI {

namespace {

struct Endpoint {
    std::string host;
    unsigned port = 0;
};

// "tcp://127.0.0.1:4575" or "tcp://[::1]:4575"; brackets are dropped from the host.
bool parseEndpoint(const std::string& text, Endpoint& endpoint)
{
    const std::string scheme = "tcp://";
    const std::size_t colon = text.rfind(':');
    if (text.compare(0, scheme.size(), scheme) != 0 || colon == std::string::npos || colon < scheme.size()) {
        return false;
    }
    std::string host = text.substr(scheme.size(), colon - scheme.size());
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const char* last = text.data() + text.size();
    // The number must reach the end of the text: "4575x" fails on end and an empty port fails on
    // error. The port may already be written when this returns false, so the endpoint counts only
    // on true.
    const auto [end, error] = std::from_chars(text.data() + colon + 1, last, endpoint.port);
    if (error != std::errc() || end != last) {
        return false;
    }
    endpoint.host = host;
    return true;
}

bool localEndpoint(int fd, Endpoint& endpoint)
{
    // sockaddr_storage is large enough for both address families; ss_family then tells which of
    // the two layouts was filled in.
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    const void* host = nullptr;
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        endpoint.port = ntohs(v4->sin_port);
        host = &v4->sin_addr;
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        endpoint.port = ntohs(v6->sin6_port);
        host = &v6->sin6_addr;
    } else {
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {};
    // The host becomes numeric text, as it is compared with the endpoint's host as a string.
    if (inet_ntop(address.ss_family, host, text, sizeof(text)) == nullptr) {
        return false;
    }
    endpoint.host = text;
    return true;
}

bool isWildcard(const std::string& host)
{
    // A listener on every address reports one of these, while a connection it accepted has the
    // concrete address the client reached, so the hosts can't be compared.
    return host == "0.0.0.0" || host == "::" || host == "*";
}

std::optional<std::uint64_t> socketInode(int fd)
{
    struct stat status {};
    // fstat fails on a closed descriptor, and the type check refuses a number that now belongs to
    // a file or a pipe.
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_ino);
}

} // namespace

std::optional<std::uint64_t> acceptedSocketId(int fd, const std::string& listenerEndpoint)
{
    Endpoint listener;
    Endpoint local;
    if (!parseEndpoint(listenerEndpoint, listener) || !localEndpoint(fd, local)) {
        return std::nullopt;
    }
    if (local.port != listener.port || (!isWildcard(listener.host) && local.host != listener.host)) {
        return std::nullopt;
    }
    // The listening socket has the same address but no peer.
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return std::nullopt;
    }
    return socketInode(fd);
}

bool shutDownAcceptedSocket(int fd, std::uint64_t socketId)
{
    // An empty optional never equals an id, so a descriptor that is closed or no longer a socket
    // gives false without reaching shutdown. False also covers a shutdown that failed.
    return socketInode(fd) == socketId && shutdown(fd, SHUT_RDWR) == 0;
}

} // namespace Tivor::ServiceAPI
