#pragma once

// The process table read once for a search that stops at the first process that answers:
// the entries in the order the processes were started, the newest first, and the questions
// asked of one entry, each relative to the table's open folder so that no path is resolved
// from the root again.

#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include <sys/types.h>

namespace Tivor::Proc {

class ProcessTable {
public:
    explicit ProcessTable(const std::string& procRoot = "/proc");
    ~ProcessTable();
    ProcessTable(const ProcessTable&) = delete;
    ProcessTable& operator=(const ProcessTable&) = delete;

    // 0, or the errno of a failure to read the table.
    int error() const { return _error; }

    // The kernel hands out pids upwards from the last one and wraps at its maximum, so the
    // newest processes are those at and below the last pid handed out, downwards, and then
    // those above it, started before the wrap. Where the table tells no last pid (a fixture),
    // simply the highest pid first.
    const std::vector<pid_t>& newestFirst() const { return _pids; }

    // The owner of the process's entry: its effective user, or root for a process that is not
    // dumpable. One stat, none of its files. False when the process is gone.
    bool owner(pid_t pid, uid_t& uid) const;

    // The first descriptor of the process, in its folder's order, that is one of these
    // sockets; -1 for none, a process gone or one not ours to inspect.
    int socketDescriptor(pid_t pid, const std::set<uint64_t>& inodes) const;

private:
    int _folder = -1;
    int _error = 0;
    std::vector<pid_t> _pids;
};

} // namespace Tivor::Proc
