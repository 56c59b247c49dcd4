#pragma once

#include <sys/types.h>
#include <vector>

namespace Tivor::Proc {

// Executions as the kernel's process connector announces them (netlink, root only).
class ExecEvents {
public:
    ExecEvents() = default;
    ~ExecEvents();
    ExecEvents(const ExecEvents&) = delete;
    ExecEvents& operator=(const ExecEvents&) = delete;

    // Subscribes; 0, or the errno of the failed step.
    int open();
    // The descriptor to poll for readability.
    int fd() const { return _fd; }
    // The pids that executed a program, from what is waiting now (empty when nothing is).
    std::vector<pid_t> read();

private:
    int _fd = -1;
};

} // namespace Tivor::Proc
