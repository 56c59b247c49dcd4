#pragma once

// The [sim] section of the daemon's ini, which lets tests steer the stand-in engine. A missing
// ini or section leaves every switch off and every call successful.

#include "Tivor/Xev/xev_client.h"

#include <optional>
#include <string>

namespace xev {

struct SimSettings {
    bool journal = false;
    std::optional<long> exitAfterMs;
    int exitCode = 0;
    int killSelfSignal = 0;
    bool ignoreTerm = false;
    int failConfig = 0;
    XEV_ERROR startResult = 0;
    XEV_ERROR logResult = 0;
    XEV_ERROR sendfileResult = 0;
    std::optional<int> stopExitCode;

    // Unknown keys and values that do not parse are ignored.
    static SimSettings read(const std::string& iniPath);
};

} // namespace xev
