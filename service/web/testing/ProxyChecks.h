#pragma once

// What the web proxy's tests look at from outside: the pid file, the proxy processes of one
// configuration, a process's executable.

#include <string>
#include <vector>

namespace hx::test::web {

// The number in the file, -1 when there is none.
int pidInFile(const std::string& path);
// The processes running with this configuration file on their command line.
std::vector<int> proxiesOf(const std::string& configuration);
// The target of /proc/<pid>/exe, empty when it cannot be read.
std::string executable(int pid);
// The pid a "... <prefix><n>" log line names, for its nth occurrence (from 1); -1 when absent.
int pidAfter(const std::string& log, const std::string& prefix, size_t nth = 1);

} // namespace hx::test::web
