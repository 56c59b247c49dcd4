// libEngineXEVClient: the stand-in for the advanced-security engine's client library. An
// engine instance is one connection to EngineXEVDaemon, made when the engine is told its
// common folder (option 2), whose socket lies there. Every call is forwarded as one packet
// and answered by the daemon; without a daemon the calls that need one fail with their own
// code, while options are only kept.

#include "Tivor/Xev/xev_client.h"
#include "Tivor/XevWire/PeerCheck.h"
#include "Tivor/XevWire/Wire.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#define XEV_EXPORT extern "C" __attribute__((visibility("default")))

using namespace xev;

struct XevEngine {
    std::mutex mutex;
    int fd = -1;
    std::map<int32_t, std::optional<std::string>> options;
};

namespace {

constexpr int32_t CommonPathOption = 2;
constexpr int32_t FirstOption = 1;
constexpr int32_t LastOption = 11;

int connectTo(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || !peerAllowed(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void disconnect(XevEngine& engine)
{
    if (engine.fd >= 0)
        ::close(engine.fd);
    engine.fd = -1;
}

// One request and its answer; a broken channel drops the connection and gives the caller's
// code for "no daemon".
XEV_ERROR call(XevEngine& engine, wire::Op op, int32_t number, uint32_t channel, const char* text,
               XEV_ERROR unconnected)
{
    if (engine.fd < 0)
        return unconnected;
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > wire::MaxText)
        return wire::TextTooLong;
    std::string packet(sizeof(wire::Request) + length, '\0');
    const wire::Request header{op, number, channel, text != nullptr ? 1u : 0u};
    std::memcpy(packet.data(), &header, sizeof(header));
    if (length > 0)
        std::memcpy(packet.data() + sizeof(header), text, length);
    XEV_ERROR result = 0;
    // One byte more than an answer holds, so that a longer packet shows as one.
    char answer[sizeof(XEV_ERROR) + 1];
    if (::send(engine.fd, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size())) {
        disconnect(engine);
        return unconnected;
    }
    const ssize_t got = ::recv(engine.fd, answer, sizeof(answer), 0);
    if (got < 0 || !wire::decodeResult(answer, static_cast<size_t>(got), result)) {
        disconnect(engine);
        return unconnected;
    }
    return result;
}

} // namespace

XEV_EXPORT XEV_ENGINE_HANDLE CreateEngine(void)
{
    return new (std::nothrow) XevEngine();
}

XEV_EXPORT XEV_ERROR ReleaseEngine(XEV_ENGINE_HANDLE engine)
{
    if (engine == nullptr)
        return wire::Ok;
    {
        std::lock_guard<std::mutex> lock(engine->mutex);
        call(*engine, wire::Op::Release, 0, 0, nullptr, wire::Ok);
        disconnect(*engine);
    }
    delete engine;
    return wire::Ok;
}

XEV_EXPORT XEV_ERROR SetConfiguration(XEV_ENGINE_HANDLE engine, int32_t option, const char* value)
{
    if (engine == nullptr || option < FirstOption || option > LastOption)
        return wire::BadOption;
    std::lock_guard<std::mutex> lock(engine->mutex);
    engine->options[option] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    if (option == CommonPathOption && engine->fd < 0 && value != nullptr) {
        engine->fd = connectTo(std::string(value) + wire::SocketName);
        if (engine->fd < 0)
            return wire::Ok;
        const XEV_ERROR created = call(*engine, wire::Op::Create, 0, 0, nullptr, wire::Ok);
        if (created >= XEV_FAILURE_BASE)
            return created;
    }
    return call(*engine, wire::Op::Config, option, 0, value, wire::Ok);
}

XEV_EXPORT XEV_ERROR StartEngine(XEV_ENGINE_HANDLE engine)
{
    if (engine == nullptr)
        return wire::NotConnectedStart;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return call(*engine, wire::Op::Start, 0, 0, nullptr, wire::NotConnectedStart);
}

XEV_EXPORT XEV_ERROR addLog(XEV_ENGINE_HANDLE engine, uint32_t code, uint32_t channel, char* text)
{
    if (engine == nullptr)
        return wire::NotConnectedLog;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return call(*engine, wire::Op::Log, static_cast<int32_t>(code), channel, text != nullptr ? text : "",
                wire::NotConnectedLog);
}

#ifndef XEV_WITHOUT_SENDFILE
XEV_EXPORT XEV_ERROR sendFile(XEV_ENGINE_HANDLE engine, char* path)
{
    if (engine == nullptr)
        return wire::FileUnreadable;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return call(*engine, wire::Op::File, 0, 0, path != nullptr ? path : "", wire::FileUnreadable);
}
#endif
