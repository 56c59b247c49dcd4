/*
 * Replaces the running program through execve, keeping the pid; it returns only on failure, with
 * an errno value.
 */
#include "Tivor/Process/Replace.h"

#include "ArgumentPointers.h"

#include <cerrno>
#include <unistd.h>

namespace Tivor::Process {

int replaceProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    // execve does not search PATH, so "sh" is refused before any attempt; the front() calls rely
    // on the empty checks before them.
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/')
        return EINVAL;
    const std::vector<char*> arguments = detail::argumentPointers(argv);
    const std::vector<char*> entries = detail::argumentPointers(environment);
    ::execve(arguments.front(), arguments.data(), entries.data());
    return errno;
}

} // namespace Tivor::Process
