// Requests on the engine socket come from any local client that passed the peer check: the
// server's connection handler fed the input as a client's byte stream over a socketpair, with
// the stand-in engine library behind it. The client end then closes, so the handler always
// reaches the end of its input; its replies are drained on the side so it never blocks on a
// full socket. The stand-in runs in the engine run folder, hence hx_private_run.
#include "QivapiServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void drain(int fd)
{
    char buffer[65536];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

bool sendAll(int fd, const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    // Room for the whole input, so the client's side is written before the handler starts.
    const int room = static_cast<int>(size + 4096);
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    std::thread client([fd = fds[0], data, size] {
        if (sendAll(fd, data, size))
            ::shutdown(fd, SHUT_WR);
        drain(fd);
    });
    auto* record = static_cast<SERVER_START_RECORD*>(std::calloc(1, sizeof(SERVER_START_RECORD)));
    record->socket = fds[1];
    record->qivapi_path = ::strdup(HX_STANDIN_QIVAPI_DIR);
    record->peer_uid = 0;
    // newServer closes its socket and frees the record.
    (void)newServer(record);
    client.join();
    ::close(fds[0]);
    return 0;
}
