#pragma once

#include "Tivor/AutoDiag/AutoDiagnostics.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tivor {

// What tests change in an AutoDiagnostics: the commands run for a halt and a kernel-module
// load, the delay between the announcement and the halt, the connectivity endpoint, a divisor
// for the real delay of the connection timer (the logged intervals stay as they are), and any
// text sent to the actor as the public commands send theirs.
class AutoDiagnosticsPeer {
public:
    static void setShutdownCommand(AutoDiagnostics& d, std::vector<std::string> argv)
    {
        std::lock_guard<std::mutex> lock(d._commandMutex);
        d._shutdownCommand = std::move(argv);
    }
    static std::vector<std::string> shutdownCommand(const AutoDiagnostics& d) { return d.shutdownCommand(); }
    static void setKernelModuleCommand(AutoDiagnostics& d, std::vector<std::string> argv)
    {
        std::lock_guard<std::mutex> lock(d._commandMutex);
        d._kernelModuleCommand = std::move(argv);
    }
    static void setReadyDelay(AutoDiagnostics& d, uint32_t milliseconds) { d._readyDelay = milliseconds; }
    static void setConnectivityUrl(AutoDiagnostics& d, std::string url) { d._connectivityUrl = std::move(url); }
    static void setConnectionTimerDivisor(AutoDiagnostics& d, uint32_t divisor)
    {
        d._timerDivisor = std::max<uint32_t>(divisor, 1);
    }
    static uint32_t pollInterval(const AutoDiagnostics& d) { return d._pollInterval; }
    static void sendCommand(AutoDiagnostics& d, const std::string& command) { d.sendCommand(command.c_str()); }
};

} // namespace Tivor
