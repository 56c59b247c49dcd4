#pragma once

#include <string>
#include <vector>

// `halvex start [options]`: the stand-in for loading a kernel module. Starts the daemon with
// the options, detached, its output appended to <data>/log/halvex.log. 0 once it serves (or
// when one already serves), the daemon's status when it ends first, 1 after 10 s.
int runStartCommand(const std::string& self, const std::string& dataFolder, const std::vector<std::string>& options);

// True when a daemon answers on <run>/halvex.sysctl.
bool daemonAnswers(const std::string& runFolder);
