// Round trips of the engine socket protocol (type 29, "is this instance
// valid") against a real engine daemon with the stand-in engine, over its Unix
// socket and over loopback TCP, with 1 and 8 connections, each beside a bare echo
// server on the same kind of socket. Runs as root: the daemon's run folder gets a
// private tmpfs, and its System V objects a namespace, of their own.
#include "BenchDaemon.h"
#include "QivapiWire.h"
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
using Tivor::QivapiBench::BenchDaemon;
using Tivor::QivapiBench::connectTo;
using Tivor::QivapiBench::request;

// The reference: a bare server on the same kind of socket with a thread per
// connection, as the daemon has, that answers each request header with a reply
// header and a result word, which is what the daemon sends back for type 29.
class EchoServer {
public:
    static EchoServer& get(bool tcp)
    {
        // Both servers are built at the first call, whichever kind is asked for. The language runs
        // each initialisation once even when eight benchmark threads arrive together, and the
        // destructors run at program exit.
        static EchoServer unixEcho(false);
        static EchoServer tcpEcho(true);
        return tcp ? tcpEcho : unixEcho;
    }

    // Each call opens a new connection that the caller must close; -1 means it failed.
    int connect() const
    {
        return connectTo(m_tcp, m_socket, m_port);
    }

    // The order matters: the shutdown makes the blocked accept fail, which ends the accept loop,
    // and only after the join is the descriptor closed, so its number cannot be reused while the
    // loop still holds it.
    ~EchoServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        ::close(m_listener);
        // Empty for TCP, which has no socket file. The error code overload reports a failed
        // removal without throwing out of the destructor.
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
            // The port is left at 0, so the kernel picks a free one at bind, and getsockname reads
            // it back into addr.
            socklen_t len = sizeof addr;
            rc = ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            if (rc == 0)
                rc = ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
            m_port = ntohs(addr.sin_port);
        } else {
            // mkdtemp replaces the X letters in place, so this has to be a writable array.
            char tmpl[] = "/tmp/hx-echo-bench.XXXXXX";
            if (::mkdtemp(tmpl) == nullptr)
                throw std::runtime_error("mkdtemp");
            m_dir = tmpl;
            m_socket = m_dir + "/echo.sock";
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // One byte less than the field is copied into a zeroed struct, which keeps the path
            // terminated.
            std::strncpy(addr.sun_path, m_socket.c_str(), sizeof addr.sun_path - 1);
            rc = ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
        if (rc != 0 || ::listen(m_listener, 16) != 0)
            throw std::runtime_error("the echo server cannot listen");
        // Started last, once the socket listens: connections queue even before the first accept,
        // and an exception thrown above leaves no running thread behind.
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            // Any failed accept ends the loop, and the destructor relies on this to stop the
            // thread.
            if (fd < 0)
                return;
            // Detached, because the thread needs nothing from the server object: it owns fd, and
            // it ends when the client closes its side.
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
            // The copy keeps the id and the format of the request. The type goes up by one, so 29
            // is answered with 30, which the timed loops check.
            MsgHeader reply = request;
            reply.type = request.type + 1;
            reply.length = kResultLength;
            // Zero-filled, so the result word behind the header is 0. Header and result go out in
            // a single write.
            std::uint8_t answer[kHeaderSize + kResultLength] = {};
            const auto bytes = encodeHeader(reply);
            std::memcpy(answer, bytes.data(), bytes.size());
            if (!writeExact(fd, answer, sizeof answer).ok())
                break;
        }
        ::close(fd);
    }

    // Tells connectTo which address to use: the port for TCP, the socket path otherwise. The other
    // one keeps its empty or zero default.
    bool m_tcp;
    int m_listener = -1;
    std::string m_dir;
    std::string m_socket;
    std::uint16_t m_port = 0;
    std::thread m_acceptor;
};

// Runs once in each benchmark thread, so every thread has its own connection and its own engine
// instance. Connecting, creating the instance and freeing it lie outside the timed loop.
void roundTrips(benchmark::State& state, bool tcp)
{
    const int fd = BenchDaemon::get(tcp).connect();
    // The payload is all zero except for the path at its start and the 32-bit flags at offset
    // 4097, its last four bytes.
    std::vector<std::uint8_t> init(Init::kLength, 0);
    putText(init.data(), Init::kPathSize, "/tmp");
    putU32(init.data() + Init::kFlags, 1);
    MsgHeader reply;
    std::vector<std::uint8_t> payload;
    if (fd < 0 || !request(fd, QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, init, reply, payload)) {
        state.SkipWithError("no engine instance");
        return;
    }
    // Copied out, because reply is overwritten by each round trip while the id is needed until the
    // instance is freed.
    const Id16 clid = reply.clid;
    for (auto _ : state) {
        // Only the reply type is checked, not the result word in the payload.
        if (!request(fd, QIVAPI_IS_VALID_CLID, clid, {}, reply, payload) || reply.type != 30) {
            // SkipWithError only marks the run as failed; leaving the loop is up to the code,
            // hence the break.
            state.SkipWithError("round trip failed");
            break;
        }
    }
    // Sent after a failed round trip too, and its outcome is ignored because nothing that follows
    // depends on it.
    request(fd, QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid, {}, reply, payload);
    ::close(fd);
    // One item is one round trip, so the report shows round trips per second.
    state.SetItemsProcessed(state.iterations());
}

// Uses the same request function and the same message type as the engine's loop, so the client's
// share is alike in both and the difference lies on the server's side. The echo never looks at the
// id, so an empty one will do.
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

// Real time is used because a client thread spends much of a round trip asleep, and its own
// processor time would leave out the server's work. Both Unix socket runs stand before the TCP
// ones, so in this order the daemon has to be restarted only once for the change of kind.
BENCHMARK(RoundTripUnixSocket)->Name("EngineRoundTrip/unix")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(RoundTripUnixSocketEcho)->Name("EngineRoundTrip@echo/unix")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(RoundTripTcp)->Name("EngineRoundTrip/tcp")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(RoundTripTcpEcho)->Name("EngineRoundTrip@echo/tcp")->Threads(1)->Threads(8)->UseRealTime();

} // namespace
