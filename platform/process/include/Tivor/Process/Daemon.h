#pragma once

// What the supervisors need that run a daemon as their own child and reap it on a monitor
// thread of their own: the daemon's command, the wait on that one child, and the check that
// lets a stop path kill only a child that is still running.

#include "Tivor/Process/Command.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace Tivor::Process {

// The daemon's three streams go where streams says; SIGINT stays blocked in it, so a Ctrl-C
// meant for a service in the foreground does not end the daemon under the service's feet.
Command daemonCommand(
    std::vector<std::string> argv, std::vector<std::string> environment, Redirect streams = Redirect::null());

// One waitpid on that pid alone, repeated on EINTR.
struct ChildWait {
    // The exit status, the negated signal for a killed child, 0 for a stopped one or (with
    // WNOHANG) one still running, -1 when it is no child of ours.
    int result = 0;
    pid_t rc = 0;
    int status = 0;
    // This call collected the child: its pid is free for another process from now on.
    bool reaped = false;
    // WNOHANG found the child unchanged.
    bool running = false;
};
ChildWait waitForChild(pid_t pid, int options);
// The wait as the supervisors log it.
std::string describeWait(pid_t pid, int options, const ChildWait& wait);

// The child has not ended. It is left for its own waiter to collect; a pid that is no child
// of ours (already collected, perhaps reused by another process) is never running.
bool isRunningChild(pid_t pid);

// SIGKILL to a child that has not ended yet. Only one not yet reaped may be named: the id of
// a reaped child may already be another process's. False with the reason when it could not.
bool killRunningChild(pid_t pid, std::string& error);

// Whether a process with that id exists (a signal-0 probe); false for ids below 1.
bool isRunning(pid_t pid);

} // namespace Tivor::Process
