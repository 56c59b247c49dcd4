/*
 * Reads and writes the daemon's sysctl nodes over a local packet socket, with both ends here. In
 * the daemon, start opens the socket and a stop pipe and hands them to one thread, where serve
 * takes a connection, checks the peer, passes its packet to answerFor and closes it. In the
 * command, runSysctlCommand makes a fresh connection for each request and turns the answer into a
 * printed line or an exit code. stop must join the thread before it closes the descriptors the
 * thread polls.
 */
#include "SysctlService.h"

#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/UnixPath.h"
#include "Tivor/Kpi/Sysctl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Values go out as decimal numbers, so this cannot be mistaken for one.
constexpr const char* UnknownAnswer = "!";

std::string answerFor(const std::string& request)
{
    const auto equals = request.find('=');
    if (equals == std::string::npos) {
        const auto value = Tivor::Kpi::sysctlRead(request);
        return value ? std::to_string(*value) : UnknownAnswer;
    }
    const std::string name = request.substr(0, equals);
    const std::string text = request.substr(equals + 1);
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // The whole text must be a number of at most 32 bits: 4294967295 passes, 4294967296 and 12x do
    // not. The minus sign has its own test because strtoul accepts it and wraps the result instead
    // of failing.
    if (text.empty() || *end != '\0' || errno != 0 || value > 0xFFFFFFFFul || text[0] == '-')
        return UnknownAnswer;
    return Tivor::Kpi::sysctlWrite(name, static_cast<uint32_t>(value)) ? std::to_string(value) : UnknownAnswer;
}

} // namespace

SysctlService::~SysctlService()
{
    stop();
}

int SysctlService::start(const std::string& runFolder)
{
    Tivor::Kctl::ControlListener listener;
    if (const int error = listener.listen(runFolder, Tivor::Kctl::SysctlSocketName); error != 0)
        return error;
    if (::pipe2(_stopPipe, O_CLOEXEC) != 0)
        return errno;
    _folder = runFolder;
    _listenFd = listener.release();
    // Started last: serve uses the descriptors without a lock, so they must be in place before it
    // runs.
    _thread = std::thread([this] { serve(); });
    return 0;
}

void SysctlService::stop()
{
    // Makes a second call harmless, as when the destructor follows an explicit stop: the
    // descriptors are not closed twice.
    if (!_thread.joinable())
        return;
    // Wakes the poll in serve, which has no time-out of its own. The byte is never read, so the
    // pipe stays readable until the thread sees it.
    [[maybe_unused]] const auto w = ::write(_stopPipe[1], "x", 1);
    _thread.join();
    for (int fd : {_listenFd, _stopPipe[0], _stopPipe[1]})
        ::close(fd);
    Tivor::Kctl::UnixPath path(_folder, Tivor::Kctl::SysctlSocketName);
    if (path.valid())
        ::unlink(path.path());
}

void SysctlService::serve()
{
    for (;;) {
        pollfd fds[2] = {{_stopPipe[0], POLLIN, 0}, {_listenFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Looked at before the listener, so a stop wins over a waiting connection. After an
        // interrupted poll both revents are still zero and the loop comes round again.
        if (fds[0].revents != 0)
            return;
        if (!(fds[1].revents & POLLIN))
            continue;
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ucred cred{};
        socklen_t len = sizeof(cred);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == 0) {
            // One short exchange; a peer that sends nothing within a second is dropped.
            pollfd in{fd, POLLIN, 0};
            char buffer[Tivor::Kctl::MaxPacket];
            bool truncated = false;
            if (::poll(&in, 1, 1000) == 1) {
                const long got = Tivor::Kctl::receivePacket(fd, buffer, truncated);
                // A cut request gets no answer at all: NAME=1234 cut short could pass for NAME=12
                // and write a wrong value.
                if (got > 0 && !truncated)
                    Tivor::Kctl::sendRecord(fd, answerFor(std::string(buffer, static_cast<std::size_t>(got))));
            }
        }
        ::close(fd);
    }
}

int runSysctlCommand(const std::string& runFolder, const std::vector<std::string>& args)
{
    std::vector<std::string> requests;
    if (!args.empty() && args[0] == "-w") {
        // Only the name must be non-empty here; NAME= is sent and comes back from the daemon as
        // "!".
        if (args.size() != 2 || args[1].find('=') == std::string::npos || args[1][0] == '=') {
            std::fputs("usage: halvex sysctl NAME... | halvex sysctl -w NAME=VALUE\n", stderr);
            return 2;
        }
        requests.push_back(args[1]);
    } else {
        // Every name is checked before the first request goes out, so bad usage prints no values.
        for (const auto& arg : args) {
            if (arg.empty() || arg[0] == '-' || arg.find('=') != std::string::npos) {
                std::fputs("usage: halvex sysctl NAME... | halvex sysctl -w NAME=VALUE\n", stderr);
                return 2;
            }
            requests.push_back(arg);
        }
        if (requests.empty()) {
            std::fputs("usage: halvex sysctl NAME... | halvex sysctl -w NAME=VALUE\n", stderr);
            return 2;
        }
    }
    const std::string socketPath = runFolder + "/" + Tivor::Kctl::SysctlSocketName;
    // serve answers one packet per connection, hence a new socket each time round. The first
    // failure ends the command, and lines already printed stay.
    for (const auto& request : requests) {
        Tivor::Kctl::UnixPath path(runFolder, Tivor::Kctl::SysctlSocketName);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ucred cred{};
        socklen_t len = sizeof(cred);
        // The check runs both ways: the listener must be root's too, or the request is not sent.
        if (fd < 0 || !path.valid() || ::connect(fd, path.address(), path.length()) != 0 ||
            ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != 0 ||
            !Tivor::Kctl::sendRecord(fd, request)) {
            if (fd >= 0)
                ::close(fd);
            std::fprintf(stderr, "halvex sysctl: cannot reach %s\n", socketPath.c_str());
            return 1;
        }
        pollfd in{fd, POLLIN, 0};
        char buffer[Tivor::Kctl::MaxPacket];
        bool truncated = false;
        const long got = ::poll(&in, 1, 5000) == 1 ? Tivor::Kctl::receivePacket(fd, buffer, truncated) : -1;
        ::close(fd);
        if (got <= 0 || truncated) {
            std::fprintf(stderr, "halvex sysctl: cannot reach %s\n", socketPath.c_str());
            return 1;
        }
        const std::string answer(buffer, static_cast<std::size_t>(got));
        // For a write this cuts NAME=5 to NAME; for a read there is no '=' and the whole request
        // is kept.
        const std::string name = request.substr(0, request.find('='));
        if (answer == UnknownAnswer) {
            std::fprintf(stderr, "halvex sysctl: unknown node %s\n", name.c_str());
            return 1;
        }
        std::printf("%s: %s\n", name.c_str(), answer.c_str());
    }
    return 0;
}
