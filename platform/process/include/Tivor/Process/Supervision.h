#pragma once

// What the supervisors of the product's long-running daemons share: how a daemon is started,
// how its end is collected, and how one that ignores its stop command is killed without
// hitting a process that took over its id.

#include "Tivor/Process/Command.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace Tivor::Process {

// A daemon's command line: SIGINT stays blocked in it, so a Ctrl-C meant for a foreground
// service does not end the daemon under the service's feet; stdin is /dev/null.
Command daemonCommand(std::vector<std::string> argv, std::vector<std::string> environment,
                      Redirect out = Redirect::null(), Redirect err = Redirect::null());

// One waitpid on that pid alone, repeated when a signal interrupts it.
struct WaitOutcome {
    pid_t rc = -1;      // what waitpid returned
    int status = 0;     // the raw status word
    int result = 0;     // exit code, minus the signal that ended it, 0 for a stopped child,
                        // -1 when the pid is no child of ours
    bool reaped = false;  // this call collected the child
    bool running = false; // WNOHANG found no change
};
WaitOutcome waitForChild(pid_t pid, int options);

// Whether the child has ended and waits to be reaped; it is left for whoever reaps it.
bool hasEnded(pid_t pid);
// Whether a process with that id exists (a signal-0 probe); false for ids below 1.
bool isRunning(pid_t pid);

// SIGKILL to a child that has not ended yet. Only one not yet reaped may be named: the id of
// a reaped child may already be another process's. False with the reason when it could not.
bool killRunningChild(pid_t pid, std::string& error);

} // namespace Tivor::Process
