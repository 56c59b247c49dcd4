#pragma once

#include "Tivor/Process/Command.h"
#include "Tivor/Process/Result.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <system_error>

namespace Tivor::Process {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
// Waits that end only when the child does.
inline constexpr Deadline NoDeadline = Deadline::max();

// The program could not be started: what() names it and the reason ("cannot start
// /usr/sbin/nft: No such file or directory"), code() holds the errno value.
class SpawnError : public std::system_error {
public:
    SpawnError(int error, const std::string& what) : std::system_error(error, std::generic_category(), what) {}
};

// A started child process. It is reaped by wait(); one still running when the object goes
// is killed with SIGKILL and reaped, so no zombie and no orphan is left behind.
class Child {
public:
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return _pid; }

    // Sends a signal while the child has not been reaped; false otherwise.
    bool signal(int signal) const;

    // Writes the fed input and reads the captured streams until the child ends, and reaps it.
    // Input the child does not read is dropped when it ends. When the deadline passes
    // first, the child is killed with SIGKILL, reaped, and the result says timedOut. Later
    // calls return the same result.
    Result wait(Deadline deadline = NoDeadline);

    // As wait, but a child still running at the deadline is left running: the result is empty
    // and a later wait or waitUntil goes on from there.
    std::optional<Result> waitUntil(Deadline deadline);

    // Gives up ownership: the caller reaps the pid (-1 when it was reaped already).
    // Captured streams are closed, so a child that still writes to one gets SIGPIPE.
    pid_t release();

private:
    friend Child spawn(const Command& command);
    Child(pid_t pid, int in, std::string input, int out, int err)
        : _pid(pid), _in(in), _input(std::move(input)), _out(out), _err(err)
    {
    }
    std::optional<Result> collect(Deadline deadline, bool killAtDeadline);
    // Kills and reaps a child not reaped yet, closes the streams.
    void discard();
    void closeStreams();
    // Writes what the child can take now of the fed input; closes it when all is written.
    void feed();

    pid_t _pid = -1;
    int _in = -1; // the parent's end of the fed input, or -1
    std::string _input;
    size_t _inputWritten = 0;
    int _out = -1; // read ends of the capture pipes, or -1
    int _err = -1;
    Result _captured;
    std::optional<Result> _result;
};

// Starts the command. Throws SpawnError when it cannot: no program at that path, a path
// that is not absolute, a redirection file that cannot be opened.
Child spawn(const Command& command);

} // namespace Tivor::Process
