/*
 * Prepares commands for background programs with separate output and error targets, and follows
 * their children by pid. waitForChild collects an ended child and turns its status into an exit
 * code or a negated signal; hasEnded only looks, so killRunningChild can ask first and still leave
 * the result for a later wait.
 */
#include "Tivor/Process/Supervision.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace Tivor::Process {

Command daemonCommand(std::vector<std::string> argv, std::vector<std::string> environment, Redirect out, Redirect err)
{
    Command command;
    command.argv = std::move(argv);
    command.environment = std::move(environment);
    command.blockedSignals = {SIGINT};
    command.in = Redirect::null();
    command.out = std::move(out);
    command.err = std::move(err);
    return command;
}

WaitOutcome waitForChild(pid_t pid, int options)
{
    WaitOutcome outcome;
    do
        outcome.rc = ::waitpid(pid, &outcome.status, options);
    while (outcome.rc < 0 && errno == EINTR);
    const int error = errno;
    if (outcome.rc == pid && pid > 0) {
        // Seen only when options include WUNTRACED. A stopped child is still alive, so reaped
        // stays false and it must be waited for again.
        if (WIFSTOPPED(outcome.status)) {
            outcome.result = 0;
        } else {
            outcome.reaped = true;
            outcome.result = WIFSIGNALED(outcome.status) ? -WTERMSIG(outcome.status) : WEXITSTATUS(outcome.status);
        }
    } else if (outcome.rc == 0) {
        outcome.running = true;
    } else {
        outcome.result = outcome.rc < 0 && error == ECHILD ? -1 : 0;
    }
    return outcome;
}

bool hasEnded(pid_t pid)
{
    if (pid <= 0)
        return false;
    // Zeroed so that si_pid cannot match pid by chance when no child has ended yet.
    siginfo_t info{};
    // WNOWAIT: whoever waits for it still reaps it.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

bool isRunning(pid_t pid)
{
    // Signal 0 delivers nothing and only checks the pid; an ended child that is not yet collected
    // still counts as running.
    return pid > 0 && ::kill(pid, 0) == 0;
}

bool killRunningChild(pid_t pid, std::string& error)
{
    if (pid <= 0 || hasEnded(pid)) {
        error = "no running child";
        return false;
    }
    if (::kill(pid, SIGKILL) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace Tivor::Process
