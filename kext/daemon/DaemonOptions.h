#pragma once

#include <optional>
#include <string>
#include <vector>

// The daemon's command line.
struct DaemonOptions {
    enum class Mode { Run, Help, Version };
    Mode mode = Mode::Run;
    std::vector<std::string> marks;
    unsigned logLevel = 0;
};

// None on bad usage, with the reason in error.
std::optional<DaemonOptions> parseDaemonOptions(const std::vector<std::string>& args, std::string& error);
