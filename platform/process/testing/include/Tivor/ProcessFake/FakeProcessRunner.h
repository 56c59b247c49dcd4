#pragma once

#include "Tivor/Process/ProcessRunner.h"

#include <functional>
#include <mutex>
#include <vector>

namespace Tivor::Process {

// A ProcessRunner that starts nothing: it records each command and answers with the result
// the test chooses, so a module that drives an outside program is tested without it.
class FakeProcessRunner : public ProcessRunner {
public:
    struct Call {
        Command command;
        Deadline deadline;
    };

    // The answer to each command; by default a clean exit with status 0 and no output.
    std::function<Result(const Command&)> answer = [](const Command&) {
        Result result;
        result.exited = true;
        result.status = 0;
        return result;
    };

    Result run(const Command& command, Deadline deadline) override;

    // Every command run so far, oldest first.
    std::vector<Call> calls() const;
    // Their argument vectors, for the common check of what was run.
    std::vector<std::vector<std::string>> argvs() const;

private:
    mutable std::mutex _mutex;
    std::vector<Call> _calls;
};

} // namespace Tivor::Process
