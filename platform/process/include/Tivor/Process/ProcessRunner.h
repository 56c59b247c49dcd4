#pragma once

#include "Tivor/Process/Child.h"
#include "Tivor/Process/Command.h"
#include "Tivor/Process/Result.h"

namespace Tivor::Process {

// Starts the command and waits for its end (see Child::wait). A program that cannot be
// started gives a result with startError set instead of an exception.
Result run(const Command& command, Deadline deadline = NoDeadline);

// Runs outside programs for a module that a test wants to watch instead: the module takes
// a ProcessRunner&, the wiring hands it the SystemProcessRunner, a test a fake.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual Result run(const Command& command, Deadline deadline) = 0;
};

// Runs real programs.
class SystemProcessRunner : public ProcessRunner {
public:
    Result run(const Command& command, Deadline deadline) override { return Process::run(command, deadline); }
};

} // namespace Tivor::Process
