// Round trips of the engine socket protocol (type 29, "is this instance
// valid") against a real engine daemon with the stand-in engine, over its Unix
// socket and over loopback TCP, with 1 and 8 connections, each beside a bare echo
// server on the same kind of socket. Runs as root: the daemon's run folder gets a
// private tmpfs, and its System V objects a namespace, of their own.
#include "QivapiWire.h"
#include "testing/BenchDaemon.h"
#include "testing/LoopbackPort.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

namespace {

using namespace Tivor::QivapiWire;

// A connected stream socket to the Unix socket at path, or to the loopback port; -1 on failure.
int connectTo(bool tcp, const std::string& path, std::uint16_t port)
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

    ~BenchDaemon()
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

private:
    BenchDaemon()
    {
        privateEngineRunFolder(HX_QIVAPI_RUN_DIR);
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
        m_port = tcp ? freeLoopbackPort() : 0;
        const std::string ini = m_dir + "/bench.ini";
        std::ofstream(ini) << "[SYSTEM]\n"
                           << "socket=" << m_socket << "\n"
                           << (tcp ? "port=" + std::to_string(m_port) + "\n" : "")
                           << "qivapi_path=" HX_STANDIN_DIR "/qivapi\n"
                           << "working_dir=" << m_dir << "/work\n"
                           << "inactivitytimeout=600\naborttimeout=10\ndebug=0\n";
        m_pid = spawnEngineDaemon(HX_DAEMON_DIR "/QivapiDaemon", ini, [this] { return connect(); });
    }

    void stop()
    {
        stopEngineDaemon(m_pid);
    }

    std::mutex m_lock;
    std::string m_dir;
    std::string m_socket;
    bool m_tcp = false;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
};

// The reference: a bare server on the same kind of socket with a thread per
// connection, as the daemon has, that answers each request header with a reply
// header and a result word, which is what the daemon sends back for type 29.
class EchoServer {
public:
    static EchoServer& get(bool tcp)
    {
        static EchoServer unixEcho(false);
        static EchoServer tcpEcho(true);
        return tcp ? tcpEcho : unixEcho;
    }

    int connect() const
    {
        return connectTo(m_tcp, m_socket, m_port);
    }

    ~EchoServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        ::close(m_listener);
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

private:
    explicit EchoServer(bool tcp)
        : m_tcp(tcp)
    {
        m_listener = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int rc;
        if (tcp) {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof addr;
            rc = ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            if (rc == 0)
                rc = ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
            m_port = ntohs(addr.sin_port);
        } else {
            char tmpl[] = "/tmp/hx-echo-bench.XXXXXX";
            if (::mkdtemp(tmpl) == nullptr)
                throw std::runtime_error("mkdtemp");
            m_dir = tmpl;
            m_socket = m_dir + "/echo.sock";
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, m_socket.c_str(), sizeof addr.sun_path - 1);
            rc = ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
        if (rc != 0 || ::listen(m_listener, 16) != 0)
            throw std::runtime_error("the echo server cannot listen");
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::thread([fd] { serve(fd); }).detach();
        }
    }

    static void serve(int fd)
    {
        std::uint8_t raw[kHeaderSize];
        std::vector<std::uint8_t> payload;
        while (readExact(fd, raw, sizeof raw).ok()) {
            const MsgHeader request = decodeHeader(raw);
            payload.resize(request.length);
            if (!readExact(fd, payload.data(), payload.size()).ok())
                break;
            MsgHeader reply = request;
            reply.type = request.type + 1;
            reply.length = kResultLength;
            std::uint8_t answer[kHeaderSize + kResultLength] = {};
            const auto bytes = encodeHeader(reply);
            std::memcpy(answer, bytes.data(), bytes.size());
            if (!writeExact(fd, answer, sizeof answer).ok())
                break;
        }
        ::close(fd);
    }

    bool m_tcp;
    int m_listener = -1;
    std::string m_dir;
    std::string m_socket;
    std::uint16_t m_port = 0;
    std::thread m_acceptor;
};

bool request(int fd, std::uint32_t type, const Id16& clid, const std::vector<std::uint8_t>& payload, MsgHeader& reply,
             std::vector<std::uint8_t>& replyPayload)
{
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

void roundTrips(benchmark::State& state, bool tcp)
{
    const int fd = BenchDaemon::get(tcp).connect();
    std::vector<std::uint8_t> init(Init::kLength, 0);
    putText(init.data(), Init::kPathSize, "/tmp");
    putU32(init.data() + Init::kFlags, 1);
    MsgHeader reply;
    std::vector<std::uint8_t> payload;
    if (fd < 0 || !request(fd, QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, init, reply, payload)) {
        state.SkipWithError("no engine instance");
        return;
    }
    const Id16 clid = reply.clid;
    for (auto _ : state) {
        if (!request(fd, QIVAPI_IS_VALID_CLID, clid, {}, reply, payload) || reply.type != 30) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    request(fd, QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid, {}, reply, payload);
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

void echoRoundTrips(benchmark::State& state, bool tcp)
{
    const int fd = EchoServer::get(tcp).connect();
    if (fd < 0) {
        state.SkipWithError("no echo server");
        return;
    }
    MsgHeader reply;
    std::vector<std::uint8_t> payload;
    for (auto _ : state) {
        if (!request(fd, QIVAPI_IS_VALID_CLID, Id16{}, {}, reply, payload) || reply.type != 30) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

void RoundTripUnixSocket(benchmark::State& state)
{
    roundTrips(state, false);
}

void RoundTripUnixSocketEcho(benchmark::State& state)
{
    echoRoundTrips(state, false);
}

void RoundTripTcp(benchmark::State& state)
{
    roundTrips(state, true);
}

void RoundTripTcpEcho(benchmark::State& state)
{
    echoRoundTrips(state, true);
}

BENCHMARK(RoundTripUnixSocket)->Name("EngineRoundTrip/unix")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(RoundTripUnixSocketEcho)->Name("EngineRoundTrip@echo/unix")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(RoundTripTcp)->Name("EngineRoundTrip/tcp")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(RoundTripTcpEcho)->Name("EngineRoundTrip@echo/tcp")->Threads(1)->Threads(8)->UseRealTime();

} // namespace
