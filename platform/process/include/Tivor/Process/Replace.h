#pragma once

#include <string>
#include <vector>

namespace Tivor::Process {

// Replaces this process with the program argv[0] (an absolute path; PATH is never searched),
// giving it exactly these arguments and "NAME=value" entries as its whole environment. It
// keeps this process's pid, so whoever waits for us and signals us reaches the program.
// Returns only when the replacement failed: the errno value (2 for a missing program).
int replaceProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

} // namespace Tivor::Process
