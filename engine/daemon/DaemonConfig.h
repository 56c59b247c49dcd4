// The engine daemon's command line and its configuration file
// ("qivapi-daemon.ini": one [SYSTEM] section of key=value lines).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tivor::QivapiDaemon {

struct DAEMON_CONFIG {
    std::uint32_t port = 0;  // non-zero: TCP on 127.0.0.1:port instead of the Unix socket
    std::uint32_t debug = 0;
    std::string qivapi_path;
    std::string log_path;
    std::string working_dir;
    std::uint32_t inactivitytimeout = 0;
    std::uint32_t aborttimeout = 0;
    // Seconds between two inactivity sweeps; the product keeps the default,
    // tests shorten it so they need not wait out a real sweep.
    std::uint32_t sweepinterval = 30;
    std::string socket;  // Unix socket path; the run folder's "qivapi.sock" when empty
};

inline constexpr const char* kDefaultConfigFile = "./qivapi-daemon.ini";

// Loads path (or ./qivapi-daemon.ini when path is empty or missing). Any line
// that is not understood fails the whole load; "debug" switches the daemon log
// at once. false on failure.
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
