// The engine daemon's command line and its configuration file
// ("qivapi-daemon.ini": one [SYSTEM] section of key=value lines).
#pragma once

#include "DaemonIni.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tivor::QivapiDaemon {

// loadDaemonIni with the daemon's own log: "debug" switches it at once.
bool CONFIG_LoadConfiguration(const std::string& path, DAEMON_CONFIG& config);

struct DaemonOptions {
    enum class Action { Run, Stop, Help, Version, BadFlag };
    Action action = Action::Run;
    bool nodaemon = false;
    std::string configPath;
    std::string badFlag;
};

DaemonOptions parseOptions(const std::vector<std::string>& args);

inline constexpr const char* kVersionText = "Qivapi Daemon version 0.0.0.6\n";
inline constexpr const char* kUsageText =
    "Qivapi Daemon usage:  ./qivapi-daemon [--stop] [--nodaemon][-c <conf_file>] [-h] [-v]\n"
    "Where: --nodaemon launchs as simple process\n"
    "       -h prints help\n"
    "       -v prints version\n"
    "       -c full path to configuration file\n"
    "       --stop stops Qivapi Daemon\n";

} // namespace Tivor::QivapiDaemon
