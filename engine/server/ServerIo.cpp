/*
 * Wraps the QivapiWire socket calls for the server and turns their outcome into server result
 * codes. Each wrapper refuses to start once g_continueServer is false and passes the flag's
 * address to the wire call; judge then sorts the outcome into success, stopping or a closed
 * socket. SendErrorMsg builds on SendMessage, so error replies follow the same path.
 */
#include "ServerIo.h"

#include "QivapiLogger.h"

#include <cerrno>

namespace Tivor::QivapiServer {

std::atomic<bool> g_continueServer{true};

namespace {

std::uint32_t judge(const QivapiWire::IoResult& r, const char* what, int fd)
{
    using QivapiWire::IoStatus;
    if (r.ok())
        return QivapiWire::QIVAPI_SERVER_OK;
    // Tested before the error number, so a read cut short by the shutdown of a stop counts as
    // stopping, not as a lost client.
    if (r.status == IoStatus::Stopped || !g_continueServer)
        return QivapiWire::QIVAPI_SERVER_STOPPING;
    if (r.error == 0)
        LOGGER_log("SERVIDOR %s %d, error ERROR_REMOTE_SOCKET_CLOSED status 0\n", what, fd);
    else if (r.error == ECONNRESET || r.error == ENOTCONN || r.error == EPIPE)
        LOGGER_log("SERVIDOR %s %d, error ERROR_REMOTE_SOCKET_CLOSED errno %d\n", what, fd, r.error);
    else
        LOGGER_log("SERVIDOR %s %d, error ERROR_REMOTE_SOCKET_CLOSED UNKNOWN errno %d\n", what, fd, r.error);
    return QivapiWire::ERROR_REMOTE_SOCKET_CLOSED;
}

} // namespace

std::uint32_t Recv(int fd, void* buffer, std::size_t n)
{
    if (!g_continueServer)
        return QivapiWire::QIVAPI_SERVER_STOPPING;
    return judge(QivapiWire::readExact(fd, buffer, n, &g_continueServer), "Recv()", fd);
}

std::uint32_t RecvHeader(int fd, void* buffer, std::size_t n)
{
    if (!g_continueServer)
        return QivapiWire::QIVAPI_SERVER_STOPPING;
    return judge(QivapiWire::readWaiting(fd, buffer, n, &g_continueServer), "Recv()", fd);
}

std::uint32_t Send(int fd, const void* buffer, std::size_t n)
{
    // An empty send succeeds even while the server is stopping, because this test comes first.
    if (n == 0)
        return QivapiWire::QIVAPI_SERVER_OK;
    if (!g_continueServer)
        return QivapiWire::QIVAPI_SERVER_STOPPING;
    return judge(QivapiWire::writeExact(fd, buffer, n, &g_continueServer), "Send()", fd);
}

std::uint32_t Discard(int fd, std::uint64_t n)
{
    if (n == 0)
        return QivapiWire::QIVAPI_SERVER_OK;
    if (!g_continueServer)
        return QivapiWire::QIVAPI_SERVER_STOPPING;
    return judge(QivapiWire::discardExact(fd, n, &g_continueServer), "Recv()", fd);
}

std::uint32_t SendMessage(int fd, std::uint32_t type, std::uint16_t format, const QivapiWire::Id16& clid,
                          const void* payload, std::size_t length)
{
    if (!g_continueServer)
        return QivapiWire::QIVAPI_SERVER_STOPPING;
    QivapiWire::MsgHeader h;
    h.type = type;
    h.format = format;
    h.clid = clid;
    // The header's length field has 32 bits, so payloads must stay below 4 GiB.
    h.length = static_cast<std::uint32_t>(length);
    return judge(QivapiWire::writeMessage(fd, h, payload, &g_continueServer), "Send()", fd);
}

std::uint32_t SendErrorMsg(int fd, std::uint32_t serverResult)
{
    std::uint8_t payload[QivapiWire::kResultLength];
    // The client receives the translated engine error, not the internal server result.
    QivapiWire::putU32(payload, QivapiWire::eErrorToQivapiError(serverResult));
    return SendMessage(fd, QivapiWire::QIVAPI_ERROR, QivapiWire::kFormatPlain, QivapiWire::Id16{}, payload,
                       sizeof payload);
}

} // namespace Tivor::QivapiServer
