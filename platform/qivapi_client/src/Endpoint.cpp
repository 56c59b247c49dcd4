/*
 * Finds the engine daemon and opens a checked connection to it. connectToEngine reads the ini path
 * kept in Settings, loads that ini anew, connects by loopback port or Unix socket, and lets the
 * channel out open only if the peer's uid is acceptable. The ini path is guarded by a mutex and
 * the two time limits are atomics, so threads may set and read them at the same time. The ini path
 * must be set before the first connection.
 */
#include "Endpoint.h"

#include "DaemonIni.h"
#include "Log.h"
#include "PeerCheck.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef HX_QIVAPI_RUN_DIR
#error "HX_QIVAPI_RUN_DIR must name the engine's run folder"
#endif

namespace Tivor::QivapiClient {

namespace {

std::mutex g_iniMutex;
std::string g_iniPath;
std::atomic<std::uint32_t> g_replyMs{10'000};
std::atomic<std::uint32_t> g_streamMs{600'000};

int connectUnix(const std::string& path)
{
    sockaddr_un addr{};
    // The path needs room for its terminating NUL as well, so one exactly as long as sun_path is
    // refused rather than cut.
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectTcp(std::uint32_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    if (fd >= 0) {
        // Without this, small requests and callback answers could be held back while earlier data
        // awaits acknowledgement.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

} // namespace

void Settings::setDaemonConfig(const std::string& iniPath)
{
    std::lock_guard lock(g_iniMutex);
    g_iniPath = iniPath;
}

std::string Settings::daemonConfig()
{
    // The copy is made under the lock, so a caller never holds a reference to a string that
    // another thread is replacing.
    std::lock_guard lock(g_iniMutex);
    return g_iniPath;
}

void Settings::setTimeouts(std::uint32_t replyMs, std::uint32_t streamMs)
{
    g_replyMs = replyMs;
    g_streamMs = streamMs;
}

std::chrono::milliseconds Settings::replyLimit()
{
    return std::chrono::milliseconds(g_replyMs.load());
}

std::chrono::milliseconds Settings::streamLimit()
{
    return std::chrono::milliseconds(g_streamMs.load());
}

Channel connectToEngine()
{
    const std::string ini = Settings::daemonConfig();
    if (ini.empty()) {
        LOG4CPLUS_ERROR(logger(), "engine endpoint not configured");
        return {};
    }
    // The daemon falls back to an ini in its working folder; the service has no
    // business reading one from wherever it was started.
    QivapiDaemon::DAEMON_CONFIG config;
    if (::access(ini.c_str(), R_OK) != 0 || !QivapiDaemon::loadDaemonIni(ini, config)) {
        LOG4CPLUS_ERROR(logger(), "Cannot read the engine daemon configuration " << ini);
        return {};
    }
    const std::string socketPath = config.socket.empty() ? std::string(HX_QIVAPI_RUN_DIR) + "/qivapi.sock" : config.socket;
    // A non-zero port wins over any socket path, which is then used for neither the connection nor
    // the log.
    Channel channel(config.port != 0 ? connectTcp(config.port) : connectUnix(socketPath));
    if (!channel.open()) {
        LOG4CPLUS_DEBUG(logger(), "The engine daemon does not answer at "
                                      << (config.port != 0 ? "port " + std::to_string(config.port) : socketPath));
        return {};
    }
    // The start value differs from root's 0, so a failed lookup is logged as uid -1 and not
    // mistaken for root.
    uid_t uid = static_cast<uid_t>(-1);
    if (!QivapiDaemon::peerUid(channel.fd(), uid) || (uid != 0 && uid != ::getuid())) {
        LOG4CPLUS_ERROR(logger(), "Refused engine endpoint of uid " << static_cast<int>(uid));
        channel.close();
    }
    return channel;
}

} // namespace Tivor::QivapiClient
