// An engine daemon with the stand-in engine for benchmarks, started on first use
// in a private mount and IPC namespace with a tmpfs over the engine's run folder
// (root only). Shared by the benchmarks of the protocol and of the engine client.
#pragma once

#include "QivapiWire.h"
#include "testing/BenchDaemon.h"
#include "testing/LoopbackPort.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tivor::QivapiBench {

// A connected stream socket to the Unix socket at path, or to the loopback port; -1 on failure.
inline int connectTo(bool tcp, const std::string& path, std::uint16_t port)
{
    const int fd = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int rc;
    if (tcp) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    } else {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class BenchDaemon {
public:
    // The daemon listening as asked; a running one of the other kind is stopped.
    static BenchDaemon& get(bool tcp)
    {
        static BenchDaemon daemon;
        std::lock_guard lock(daemon.m_lock);
        if (daemon.m_pid > 0 && daemon.m_tcp != tcp)
            daemon.stop();
        if (daemon.m_pid <= 0)
            daemon.start(tcp);
        return daemon;
    }

    int connect() const
    {
        return connectTo(m_tcp, m_socket, m_port);
    }

    // The daemon's ini and its private folder.
    std::string ini() const { return m_dir + "/bench.ini"; }
    const std::string& folder() const { return m_dir; }

    ~BenchDaemon()
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

private:
    BenchDaemon()
    {
        QivapiWire::privateEngineRunFolder(HX_QIVAPI_RUN_DIR);
        char tmpl[] = "/tmp/hx-qivapi-bench.XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            throw std::runtime_error("mkdtemp");
        m_dir = tmpl;
        ::mkdir((m_dir + "/work").c_str(), 0700);
        std::ofstream(m_dir + "/work/lock_file").flush();
        m_socket = m_dir + "/qivapi.sock";
    }

    void start(bool tcp)
    {
        m_tcp = tcp;
        m_port = tcp ? QivapiWire::freeLoopbackPort() : 0;
        std::ofstream(ini()) << "[SYSTEM]\n"
                           << "socket=" << m_socket << "\n"
                           << (tcp ? "port=" + std::to_string(m_port) + "\n" : "")
                           << "qivapi_path=" HX_STANDIN_DIR "/qivapi\n"
                           << "working_dir=" << m_dir << "/work\n"
                           << "inactivitytimeout=600\naborttimeout=10\ndebug=0\n";
        m_pid = QivapiWire::spawnEngineDaemon(HX_DAEMON_DIR "/QivapiDaemon", ini(), [this] { return connect(); });
    }

    void stop()
    {
        QivapiWire::stopEngineDaemon(m_pid);
    }

    std::mutex m_lock;
    std::string m_dir;
    std::string m_socket;
    bool m_tcp = false;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
};

// One request and the next message back, with bare protocol messages.
inline bool request(int fd, std::uint32_t type, const QivapiWire::Id16& clid, const std::vector<std::uint8_t>& payload,
                    QivapiWire::MsgHeader& reply, std::vector<std::uint8_t>& replyPayload)
{
    using namespace QivapiWire;
    MsgHeader h;
    h.type = type;
    h.clid = clid;
    h.length = static_cast<std::uint32_t>(payload.size());
    const auto bytes = encodeHeader(h);
    if (!writeExact(fd, bytes.data(), bytes.size()).ok() || !writeExact(fd, payload.data(), payload.size()).ok())
        return false;
    std::uint8_t raw[kHeaderSize];
    if (!readExact(fd, raw, sizeof raw).ok())
        return false;
    reply = decodeHeader(raw);
    replyPayload.resize(reply.length);
    return readExact(fd, replyPayload.data(), replyPayload.size()).ok();
}

} // namespace Tivor::QivapiBench
