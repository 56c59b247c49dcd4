#pragma once

#include <string>

namespace Tivor::Process {

// How a child ended and what it wrote to captured streams.
struct Result {
    // Why the program could not be started; empty when it ran (the other fields then hold).
    std::string startError{};
    bool exited = false;   // ended through exit(); status is valid
    int status = -1;       // exit status
    int signal = 0;        // the signal that ended it, when it did not exit (neither set: it was
                           // reaped elsewhere, by a SIGCHLD set to SIG_IGN, and its end is unknown)
    bool timedOut = false; // the deadline passed and it was killed with SIGKILL (and reaped)
    std::string out{};     // captured stdout
    std::string err{};     // captured stderr

    // Started, and exited with status 0.
    bool succeeded() const { return startError.empty() && exited && status == 0; }
};

} // namespace Tivor::Process
