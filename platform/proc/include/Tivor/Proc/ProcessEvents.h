#pragma once

#include <sys/types.h>
#include <vector>

namespace Tivor::Proc {

// What the kernel's process connector announces (netlink, root only), one kind of event.
class ProcessEventSocket {
public:
    ~ProcessEventSocket();
    ProcessEventSocket(const ProcessEventSocket&) = delete;
    ProcessEventSocket& operator=(const ProcessEventSocket&) = delete;

    // Subscribes; 0, or the errno of the failed step.
    int open();
    // The descriptor to poll for readability (non-blocking).
    int fd() const { return _fd; }
    // The process ids of the events waiting now (empty when nothing is).
    std::vector<pid_t> read();
    // Whether the kernel dropped events since the last call because the reader was slow (the
    // socket hears every process of the machine); the caller then reconciles what it tracks.
    bool takeLostEvents();
    void close();

protected:
    explicit ProcessEventSocket(unsigned what) : _what(what) {}

private:
    unsigned _what;
    int _fd = -1;
    bool _lost = false;
};

// Executions.
class ExecEvents : public ProcessEventSocket {
public:
    ExecEvents();
};

// Ends of processes (thread-group leaders only: a thread that ends is not announced).
class ExitEvents : public ProcessEventSocket {
public:
    ExitEvents();
};

} // namespace Tivor::Proc
