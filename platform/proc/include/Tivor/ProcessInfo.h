#pragma once

#include <string>
#include <sys/types.h>

namespace Tivor::Proc {

// The executable of a running process (the target of /proc/<pid>/exe), or an empty text when
// the process does not exist or its executable cannot be read. procRoot lets tests point at a
// fixture tree instead of /proc.
std::string executablePath(pid_t pid, const std::string& procRoot = "/proc");

} // namespace Tivor::Proc
