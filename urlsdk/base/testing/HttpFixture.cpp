/*
 * Gives tests two kinds of HTTP peer on the loopback interface: a Python script in a child process
 * that logs requests as JSON lines, and an in-process thread that plays raw bytes to a single
 * connection. The script reports its port on its first stdout line, and its log is read from disk
 * again at each query, so a result holds what was written by then. The scripted server's thread
 * checks an atomic stop flag between short waits, and the destructor sets that flag before
 * joining.
 */
#include "HttpFixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drx::test {

namespace {

// The address is bound with port 0, so the kernel picks a free port, and getsockname reads the
// choice back. The port argument is written only on success.
int listenLoopback(uint16_t& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback listener failed: " + std::string(std::strerror(errno)));
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

HttpFixture::HttpFixture()
{
    ::mkdir((m_folder / "files").c_str(), 0755);
    m_child = std::make_unique<ScriptChild>(HTTP_FIXTURE_PATH,
                                            std::vector<std::string>{filesDir(), m_folder / "requests.log",
                                                                     "--watch-stdin"});
    // atoi yields 0 for text that is not a number, so 0 doubles as the failure mark.
    m_port = static_cast<uint16_t>(std::atoi(m_child->firstLine().c_str()));
    if (m_port == 0)
        throw std::runtime_error("the HTTP fixture printed no port");
}

HttpFixture::~HttpFixture() = default;

std::vector<nlohmann::json> HttpFixture::requests() const
{
    return readJsonLines(m_folder / "requests.log");
}

std::vector<nlohmann::json> HttpFixture::requestsSince(size_t skip) const
{
    auto all = requests();
    // Guards the iterator arithmetic below: with 5 entries, a skip of 3 returns the last two,
    // while a skip of 5 or more returns nothing.
    if (skip >= all.size())
        return {};
    return std::vector<nlohmann::json>(all.begin() + static_cast<long>(skip), all.end());
}

// Each logged header is a name and value pair, and names compare without regard to case. The first
// match wins. An empty value looks the same as an absent header here; hasHeader tells them apart.
std::string HttpFixture::header(const nlohmann::json& request, const std::string& name)
{
    for (const auto& h : request["headers"]) {
        if (::strcasecmp(h[0].get<std::string>().c_str(), name.c_str()) == 0)
            return h[1].get<std::string>();
    }
    return std::string();
}

bool HttpFixture::hasHeader(const nlohmann::json& request, const std::string& name)
{
    for (const auto& h : request["headers"]) {
        if (::strcasecmp(h[0].get<std::string>().c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

ScriptedServer::ScriptedServer(std::vector<ScriptStep> script)
{
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns, even if accept has not been reached yet.
    m_listen = listenLoopback(m_port);
    m_thread = std::thread([this, script = std::move(script)] {
        pollfd p{m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&p, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::string request;
        char buffer[4096];
        pollfd c{fd, POLLIN, 0};
        // The request may arrive in pieces, so the blank line is searched for in everything
        // gathered so far. A body is not waited for.
        while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
            if (::poll(&c, 1, 50) <= 0)
                continue;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        for (const ScriptStep& step : script) {
            // Sleeps in 10 ms slices to notice a stop soon; a pause of 25 takes three slices,
            // about 30 ms.
            for (int waited = 0; waited < step.pauseMs && !m_stop; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (m_stop)
                break;
            // MSG_NOSIGNAL turns a write to a connection the client has closed into an error
            // instead of a SIGPIPE that would kill the test process. A step without bytes is a
            // pure pause.
            if (!step.bytes.empty())
                ::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
        }
        // Hold the connection until the client is done with it.
        while (!m_stop && ::poll(&c, 1, 50) == 0) {
        }
        ::close(fd);
    });
}

ScriptedServer::~ScriptedServer()
{
    m_stop = true;
    // The thread still uses the listener, so the descriptor may be closed only after the join.
    m_thread.join();
    ::close(m_listen);
}

uint16_t unusedPort()
{
    // The port is free once the listener closes, but nothing reserves it afterwards.
    uint16_t port = 0;
    int fd = listenLoopback(port);
    ::close(fd);
    return port;
}

} // namespace drx::test
