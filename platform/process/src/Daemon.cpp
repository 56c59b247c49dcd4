/*
 * Builds commands for background programs, and collects, probes or kills their children by pid. A
 * wait status is folded into one int: the exit code, a negated signal number, or -1 when there is
 * no such child. The probe used before a kill leaves an ended child uncollected, so a later wait
 * still gets its result.
 */
#include "Tivor/Process/Daemon.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace Tivor::Process {

Command daemonCommand(std::vector<std::string> argv, std::vector<std::string> environment, Redirect streams)
{
    Command command;
    command.argv = std::move(argv);
    command.environment = std::move(environment);
    command.blockedSignals = {SIGINT};
    command.in = Redirect::null();
    command.out = streams;
    command.err = streams;
    return command;
}

ChildWait waitForChild(pid_t pid, int options)
{
    ChildWait wait;
    do
        wait.rc = ::waitpid(pid, &wait.status, options);
    while (wait.rc < 0 && errno == EINTR);
    // Saved at once, before a later call can overwrite errno; it has meaning only when rc is
    // negative.
    const int error = errno;
    if (wait.rc == pid && pid > 0) {
        if (WIFSTOPPED(wait.status)) {
            wait.result = 0;
        } else {
            wait.reaped = true;
            // "exit 30" gives 30 and death by SIGKILL gives -9, so the sign tells the two apart.
            wait.result = WIFSIGNALED(wait.status) ? -WTERMSIG(wait.status) : WEXITSTATUS(wait.status);
        }
    } else if (wait.rc == 0) {
        wait.running = true;
    } else {
        // ECHILD also covers a child collected earlier. Other errors give 0, which rc and reaped
        // tell from a clean exit.
        wait.result = wait.rc < 0 && error == ECHILD ? -1 : 0;
    }
    return wait;
}

std::string describeWait(pid_t pid, int options, const ChildWait& wait)
{
    char line[160];
    std::snprintf(line, sizeof line, "waitForPID(%d) options(%d) rc(%d) status(%d) result(%d)", static_cast<int>(pid),
        options, static_cast<int>(wait.rc), wait.status, wait.result);
    return line;
}

bool isRunningChild(pid_t pid)
{
    if (pid <= 0)
        return false;
    // Zeroed because waitid also succeeds under WNOHANG when nothing has ended; si_pid is then 0,
    // which marks the child as running.
    siginfo_t info {};
    // WNOWAIT: an ended child stays for the waiter that owns it.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool killRunningChild(pid_t pid, std::string& error)
{
    if (!isRunningChild(pid)) {
        error = "no running child";
        return false;
    }
    if (::kill(pid, SIGKILL) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool isRunning(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

} // namespace Tivor::Process
