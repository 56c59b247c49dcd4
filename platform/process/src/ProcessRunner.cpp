/*
 * Starts a command and waits for it until the deadline, turning a SpawnError into a Result with
 * startError set.
 */
#include "Tivor/Process/ProcessRunner.h"

namespace Tivor::Process {

Result run(const Command& command, Deadline deadline)
{
    try {
        return spawn(command).wait(deadline);
    } catch (const SpawnError& error) {
        Result result;
        result.startError = error.what();
        return result;
    }
}

} // namespace Tivor::Process
