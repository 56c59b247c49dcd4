#pragma once

#include <string>
#include <vector>

namespace Tivor::Boot {

// How the service is started: its arguments and its whole environment.
struct ServiceStart {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
};

// app and data end in "/". launcherPath is our PATH, or null when we have none. With the
// 64-bit engine installed the service runs its engine in-process ("-pd").
ServiceStart serviceStart(const std::string& app, const std::string& data, const char* launcherPath,
                          bool engine64);

// Clears what an earlier run left, then replaces this process with the service unless it was
// started too often lately. Returns only when it gave up (0), when another service runs on the
// data folder (75, with a line on stderr), or the service could not be executed (the errno value).
int bootService();

} // namespace Tivor::Boot
