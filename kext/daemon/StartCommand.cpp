/*
 * Starts the daemon in the background and waits until it serves. runStartCommand first asks
 * daemonAnswers whether one is already there, then spawns the program with its output sent to the
 * log. After that it alternates between checking whether the child has ended and probing again,
 * until one of them settles the exit code or the time runs out. A probe is a real request over the
 * control socket, so success means a reply, not merely a live process.
 */
#include "StartCommand.h"

#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/UnixPath.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

bool daemonAnswers(const std::string& runFolder)
{
    Tivor::Kctl::UnixPath path(runFolder, Tivor::Kctl::SysctlSocketName);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    if (path.valid() && ::connect(fd, path.address(), path.length()) == 0 &&
        Tivor::Kctl::sendRecord(fd, "debug.halvex_statistics_all_open")) {
        pollfd in{fd, POLLIN, 0};
        char buffer[Tivor::Kctl::MaxPacket];
        bool truncated = false;
        // Only a reply within two seconds counts. Its text is not looked at, so even "!" shows
        // that the daemon serves.
        answered = ::poll(&in, 1, 2000) == 1 && Tivor::Kctl::receivePacket(fd, buffer, truncated) > 0;
    }
    ::close(fd);
    return answered;
}

int runStartCommand(const std::string& self, const std::string& dataFolder, const std::vector<std::string>& options)
{
    const std::string runFolder = dataFolder + "run";
    // A daemon that already serves keeps the options it has; the ones given here are not applied.
    if (daemonAnswers(runFolder))
        return 0;
    const std::string logPath = dataFolder + "log/halvex.log";
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (log < 0) {
        std::fprintf(stderr, "halvex start: cannot open %s\n", logPath.c_str());
        return 1;
    }
    // The daemon inherits our standard streams: point them at the log for the spawn only.
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::close(log);
    pid_t pid = -1;
    std::string failure;
    try {
        Tivor::Process::Command command;
        command.argv = {self};
        command.argv.insert(command.argv.end(), options.begin(), options.end());
        command.environment = Tivor::Process::currentEnvironment();
        // A terminal hang-up must not end a daemon started in the background, nor may the
        // starter's session or process group take it along when they end.
        command.blockedSignals = {SIGHUP};
        command.newSession = true;
        command.in = Tivor::Process::Redirect::null();
        pid = Tivor::Process::spawn(command).release();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    // Printed only after the standard streams are put back, so the failure reaches the caller's
    // stderr and not the log.
    if (pid < 0) {
        std::fprintf(stderr, "halvex start: %s\n", failure.c_str());
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // Status 1 is also what a daemon returns when another holds the pid file: of two
            // starts at once, the loser's child ends with 1, yet the command gives 0 if the winner
            // answers.
            if (WIFEXITED(status))
                return WEXITSTATUS(status) == 1 && daemonAnswers(runFolder) ? 0 : WEXITSTATUS(status);
            return 1;
        }
        if (daemonAnswers(runFolder))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 1;
}
