// EngineXEVDaemon: the stand-in for the advanced-security engine daemon. It serves the
// stand-in client library on <ini folder>/xevengine.sock, answers every call with the result
// its ini's [sim] section asks for, and, when asked to, journals each call as one line so
// that tests can see what the service handed to the engine.
//
//   EngineXEVDaemon [--nodaemon] -c <ini>     serve (detached unless --nodaemon)
//   EngineXEVDaemon -c <ini> --stop           end the daemon that serves that folder

#include "Requests.h"
#include "SimSettings.h"
#include "Tivor/XevWire/PeerCheck.h"
#include "Tivor/XevWire/Wire.h"

#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace xev;

namespace {

// Runs as either the daemon or the tool that stops it, and both modes find each other through
// paths derived from the ini's folder. The serving side is a single-threaded poll loop over the
// listener, a signalfd and the accepted clients: a packet is received, decoded, passed to handle()
// and answered on the same connection before the next one is looked at. Setup order matters:
// signals are blocked before the pid file appears, and the pid file is written once the socket is
// listening. The stopping side reads that pid file, sends SIGTERM and waits for the process to go.
struct Paths {
    std::string socket;
    std::string pidFile;
    std::string journal;
};

Paths pathsFor(const std::string& ini)
{
    // The slash stays part of the folder so that names can be appended directly: "/run/x/a.ini"
    // gives "/run/x/", and a bare "a.ini" gives "./".
    const auto slash = ini.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : ini.substr(0, slash + 1);
    return {folder + wire::SocketName, folder + wire::PidFileName, folder + wire::JournalName};
}

int listenOn(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit too, because the copy below takes size() + 1 bytes; a path
    // exactly as long as sun_path is therefore refused.
    if (path.size() >= sizeof(address.sun_path)) {
        std::fprintf(stderr, "EngineXEVDaemon: socket path too long: %s\n", path.c_str());
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // SOCK_SEQPACKET keeps packet boundaries, so one recv in the serving loop yields one request
    // and no reassembly is needed.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::unlink(path.c_str());
    // The socket is born 0600: nobody else may connect in the moment before a chmod.
    const mode_t previous = ::umask(0177);
    // bind creates the socket file and fails when the name already exists, which is why a file
    // left by a crashed daemon is unlinked first.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::umask(previous);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        std::fprintf(stderr, "EngineXEVDaemon: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writePidFile(const std::string& path)
{
    // O_TRUNC clears a pid left by an earlier run, and O_NOFOLLOW makes the open fail when the
    // name is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string text = std::to_string(::getpid()) + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Returns 0 after a terminating signal, the configured exit code when the timed exit is due, and 2
// when setup or poll fails.
int serve(const std::string& ini, const SimSettings& sim)
{
    const Paths paths = pathsFor(ini);
    const Journal journal(paths.journal, sim.journal);

    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigaddset(&term, SIGINT);
    // An ignored SIGTERM is also taken out of the signalfd's set, so stop() has no effect on this
    // process while SIGINT still ends it.
    if (sim.ignoreTerm) {
        std::signal(SIGTERM, SIG_IGN);
        sigdelset(&term, SIGTERM);
    }
    ::sigprocmask(SIG_BLOCK, &term, nullptr);
    // The signals have to be blocked before this: otherwise their default action would end the
    // process without cleanUp, leaving the socket and pid file behind.
    const int signals = ::signalfd(-1, &term, SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);

    const int listener = listenOn(paths.socket);
    if (listener < 0 || signals < 0)
        return 2;
    if (!writePidFile(paths.pidFile)) {
        std::fprintf(stderr, "EngineXEVDaemon: cannot write %s\n", paths.pidFile.c_str());
        ::unlink(paths.socket.c_str());
        return 2;
    }
    const auto cleanUp = [&] {
        ::unlink(paths.socket.c_str());
        ::unlink(paths.pidFile.c_str());
    };

    const auto started = std::chrono::steady_clock::now();
    // Slots 0 and 1 are fixed as listener and signalfd; clients occupy index 2 onwards.
    std::vector<pollfd> polled = {{listener, POLLIN, 0}, {signals, POLLIN, 0}};
    std::vector<char> packet(wire::MaxPacket);
    for (;;) {
        int timeout = -1;
        if (sim.exitAfterMs) {
            const auto due = started + std::chrono::milliseconds(*sim.exitAfterMs);
            // The remaining time is worked out anew on each pass, so traffic does not postpone the
            // exit: with 500 ms configured and 200 ms gone, poll waits at most 300 ms. A setting
            // of 0 is due on the first pass.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                if (sim.killSelfSignal != 0) {
                    // Dies as a crash would: the socket and pid file stay behind.
                    sigset_t all;
                    // The chosen signal may be one that was blocked above, in which case raise
                    // would merely leave it pending.
                    sigfillset(&all);
                    ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
                    // Restores the default action, since SIGTERM or SIGPIPE may be set to ignored;
                    // a signal whose default action does not terminate falls through to the
                    // ordinary exit below.
                    std::signal(sim.killSelfSignal, SIG_DFL);
                    ::raise(sim.killSelfSignal);
                }
                cleanUp();
                return sim.exitCode;
            }
            timeout = static_cast<int>(left.count());
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
            return 2;
        // Checked ahead of the clients, so requests that are waiting when the signal arrives go
        // unanswered. The signalfd is not read, as the process ends here.
        if (polled[1].revents != 0) {
            cleanUp();
            return 0;
        }
        if ((polled[0].revents & POLLIN) != 0) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // A refused peer learns nothing, not even a result.
                if (peerAllowed(client))
                    polled.push_back({client, POLLIN, 0});
                else
                    ::close(client);
            }
        }
        // The index advances only past entries that stay, because erasing one moves the next
        // client into the same slot. A client accepted in this pass has revents 0 and is first
        // read after the next poll.
        for (size_t i = 2; i < polled.size();) {
            if (polled[i].revents == 0) {
                ++i;
                continue;
            }
            const ssize_t got = ::recv(polled[i].fd, packet.data(), packet.size(), 0);
            wire::Request request{};
            std::string text;
            // A hangup reads as 0 bytes, less than a header, and so decodes as Short just as a
            // failed recv is treated; both close the connection without an answer.
            const wire::Decoded decoded =
                got < 0 ? wire::Decoded::Short : wire::decodeRequest(packet.data(), static_cast<size_t>(got), request, text);
            if (decoded == wire::Decoded::Short) {
                ::close(polled[i].fd);
                polled.erase(polled.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // Stays the answer for an unknown op, which keeps the connection open.
            XEV_ERROR result = wire::BadOption;
            if (decoded == wire::Decoded::TooLong)
                result = wire::TextTooLong;
            else if (decoded == wire::Decoded::Request)
                result = handle(request, text, sim, journal);
            ::send(polled[i].fd, &result, sizeof(result), MSG_NOSIGNAL);
            polled[i].revents = 0;
            ++i;
        }
    }
}

int stop(const std::string& ini, const SimSettings& sim)
{
    const Paths paths = pathsFor(ini);
    FILE* file = std::fopen(paths.pidFile.c_str(), "re");
    long pid = 0;
    if (file != nullptr) {
        if (std::fscanf(file, "%ld", &pid) != 1)
            pid = 0;
        std::fclose(file);
    }
    // Zero and negative values are rejected because kill would take them as process groups rather
    // than one process.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // Signal 0 delivers nothing and just tests whether the process exists. The wait ends after
    // four seconds even if it does, and the return value is the same either way.
    while (std::chrono::steady_clock::now() < deadline && ::kill(static_cast<pid_t>(pid), 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return sim.stopExitCode.value_or(0);
}

int usage()
{
    std::fprintf(stderr, "usage: EngineXEVDaemon [--nodaemon] -c <ini> | -c <ini> --stop\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string ini;
    bool foreground = false;
    bool stopping = false;
    // A trailing -c without a value ends in the usage error, and a repeated -c keeps the last
    // path.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--nodaemon")
            foreground = true;
        else if (argument == "--stop")
            stopping = true;
        else if (argument == "-c" && i + 1 < argc)
            ini = argv[++i];
        else
            return usage();
    }
    if (ini.empty())
        return usage();
    // Read before the modes part, because stop() takes its exit code from the same ini.
    const SimSettings sim = SimSettings::read(ini);
    if (stopping)
        return stop(ini, sim);
    // The 1 keeps the working directory, so a relative ini path still names the same folder; the 0
    // sends the standard streams to /dev/null. Detaching comes before serve() so that the pid file
    // holds the detached process's id.
    if (!foreground && ::daemon(1, 0) != 0)
        return 2;
    return serve(ini, sim);
}
