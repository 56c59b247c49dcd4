/*
 * Records each command with its deadline, then returns what the test's answer gives; readers get
 * copies taken under the same mutex.
 */
#include "Tivor/ProcessFake/FakeProcessRunner.h"

namespace Tivor::Process {

Result FakeProcessRunner::run(const Command& command, Deadline deadline)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _calls.push_back({command, deadline});
    }
    // Called after the lock is released, so an answer may itself use calls() or argvs() without
    // deadlock and finds its own command recorded.
    return answer(command);
}

std::vector<FakeProcessRunner::Call> FakeProcessRunner::calls() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _calls;
}

std::vector<std::vector<std::string>> FakeProcessRunner::argvs() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::vector<std::string>> result;
    for (const auto& call : _calls)
        result.push_back(call.command.argv);
    return result;
}

} // namespace Tivor::Process
