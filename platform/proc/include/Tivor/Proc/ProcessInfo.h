#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

namespace Tivor::Proc {

// The executable of a running process (the target of /proc/<pid>/exe), or an empty text when
// the process does not exist or its executable cannot be read. procRoot lets tests point at a
// fixture tree instead of /proc.
std::string executablePath(pid_t pid, const std::string& procRoot = "/proc");

// The direct children of a process, gathered from the children lists of all its threads
// (/proc/<pid>/task/*/children): a child started by any thread counts. False when the
// process does not exist or its task folder cannot be read; a thread that ends while it is
// read is skipped.
bool childPids(pid_t pid, std::vector<pid_t>& children, const std::string& procRoot = "/proc");

// The process's argument area as one buffer: argc (a native 32-bit int, the number of
// NUL-terminated strings in its cmdline), the executable path and one NUL, then the cmdline
// bytes, all within sysconf(_SC_ARG_MAX) bytes. The environment is never read: it may hold
// secrets. 0, or the errno of the failed read (the process has gone, it is not ours to read).
// One process of the table.
struct ProcessEntry {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgid = 0;
};

// Every process now running, from /proc/<pid>/stat; a process that ends while the table is
// read is skipped. 0, or the errno of a failure to read the table itself.
int listProcesses(std::vector<ProcessEntry>& processes, const std::string& procRoot = "/proc");

// The pids of the table in its order, without reading each process. 0, or the errno of a
// failure to read the table.
int listProcessIds(std::vector<pid_t>& pids, const std::string& procRoot = "/proc");

// The pids of the table whose entry belongs to that user (the process's effective user, or
// root for a process that is not dumpable), the highest pid first, each found by one stat of
// its entry and none of its files. 0, or the errno of a failure to read the table.
int processIdsOwnedBy(uid_t owner, std::vector<pid_t>& pids, const std::string& procRoot = "/proc");

// Whether no process of that id exists any more (a reaped one; a zombie still exists).
bool processEnded(pid_t pid);

int processArgumentArea(pid_t pid, std::vector<char>& area, const std::string& procRoot = "/proc");

} // namespace Tivor::Proc
