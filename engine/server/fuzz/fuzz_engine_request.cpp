// Requests on the engine socket come from any local client that passed the peer check: the
// server's connection handler fed the input as a client's byte stream over a socketpair, with
// the stand-in engine library behind it (which uses the engine run folder, hence
// hx_private_run).
//
// Instance identifiers are random, so an input could never name the instance it works on. The
// harness therefore opens an instance first, as a client does, and writes its identifier into
// every message of the input that names none (all zero); the rest of the input is sent as it
// is. The client end then closes, so the handler always reaches the end of its input, and its
// replies are read meanwhile so it never blocks on a full socket. A second connection frees
// every instance the replies report opened, so instances do not pile up across inputs.
#include "QivapiServer.h"
#include "QivapiWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace Tivor::QivapiWire;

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

bool receiveAll(int fd, std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void drain(int fd)
{
    std::uint8_t buffer[65536];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Reads the server's replies to the end and gives the instances they report opened, so they
// can be freed afterwards: instances are kept across connections, and the input may open any
// number of them.
std::vector<Id16> openedInstances(int fd)
{
    std::vector<std::uint8_t> replies;
    std::uint8_t buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        replies.insert(replies.end(), buffer, buffer + n);
    std::vector<Id16> opened;
    for (std::size_t at = 0; replies.size() - at >= kHeaderSize;) {
        const MsgHeader header = decodeHeader(replies.data() + at);
        if (header.type == replyTo(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM))
            opened.push_back(header.clid);
        if (header.length > replies.size() - at - kHeaderSize)
            break;
        at += kHeaderSize + header.length;
    }
    return opened;
}

std::vector<std::uint8_t> message(std::uint32_t type, const Id16& clid, const std::vector<std::uint8_t>& payload)
{
    MsgHeader header;
    header.type = type;
    header.clid = clid;
    header.length = static_cast<std::uint32_t>(payload.size());
    const HeaderBytes bytes = encodeHeader(header);
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// One connection: the handler runs on a thread of its own, as the daemon runs it; `client`
// talks to it over the other end and closes that end when done.
template <typename Client>
void connection(Client client)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    auto* record = static_cast<SERVER_START_RECORD*>(std::calloc(1, sizeof(SERVER_START_RECORD)));
    record->socket = fds[1];
    record->qivapi_path = ::strdup(HX_STANDIN_QIVAPI_DIR);
    record->peer_uid = 0;
    // newServer closes its socket and frees the record.
    std::thread server([record] { (void)newServer(record); });
    client(fds[0]);
    server.join();
    ::close(fds[0]);
}

// An instance opened as a client opens one; all zero when the server gave none.
Id16 openInstance(int fd)
{
    std::vector<std::uint8_t> init(Init::kLength, 0);
    putText(init.data() + Init::kPath, Init::kPathSize, "/tmp/hx-fuzz-engine");
    putU32(init.data() + Init::kFlags, 1);
    const std::vector<std::uint8_t> request = message(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, init);
    std::uint8_t reply[kHeaderSize + kResultLength];
    if (!sendAll(fd, request.data(), request.size()) || !receiveAll(fd, reply, sizeof reply))
        return Id16{};
    const MsgHeader header = decodeHeader(reply);
    return header.type == replyTo(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM) ? header.clid : Id16{};
}

// Names the instance in each whole message of the input that names none, up to the first
// bytes that are no message.
void nameInstance(std::vector<std::uint8_t>& input, const Id16& clid)
{
    std::size_t at = 0;
    while (input.size() - at >= kHeaderSize) {
        const MsgHeader header = decodeHeader(input.data() + at);
        if (!header.magicOk || header.length > input.size() - at - kHeaderSize)
            return;
        if (std::all_of(header.clid.begin(), header.clid.end(), [](std::uint8_t b) { return b == 0; }))
            std::copy(clid.begin(), clid.end(), input.begin() + static_cast<std::ptrdiff_t>(at + kOffClid));
        at += kHeaderSize + header.length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<Id16> opened;
    connection([&](int fd) {
        const Id16 clid = openInstance(fd);
        std::vector<std::uint8_t> input(data, data + size);
        nameInstance(input, clid);
        std::thread sender([fd, &input] {
            if (sendAll(fd, input.data(), input.size()))
                ::shutdown(fd, SHUT_WR);
        });
        opened = openedInstances(fd);
        opened.push_back(clid);
        sender.join();
    });
    connection([&](int fd) {
        std::vector<std::uint8_t> requests;
        for (const Id16& clid : opened) {
            const std::vector<std::uint8_t> free = message(QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid, {});
            requests.insert(requests.end(), free.begin(), free.end());
        }
        std::thread sender([fd, &requests] {
            if (sendAll(fd, requests.data(), requests.size()))
                ::shutdown(fd, SHUT_WR);
        });
        drain(fd);
        sender.join();
    });
    return 0;
}
