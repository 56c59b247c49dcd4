// The engine daemon's configuration file ("qivapi-daemon.ini": one [SYSTEM]
// section of key=value lines). Both ends read it: the daemon for everything, the
// service's client for the endpoint, so both find the socket by the same rules.
#pragma once

#include <cstdint>
#include <string>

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
    // Seconds one request that opens or analyses an item may run before its connection is
    // closed, so its client stops waiting on it; 0 for no limit.
    std::uint32_t requesttimeout = 60;
    std::string socket;  // Unix socket path; the run folder's "qivapi.sock" when empty
};

inline constexpr const char* kDefaultConfigFile = "./qivapi-daemon.ini";

// What the reader tells its host: the daemon switches its own log the moment a
// "debug" line is read and logs a missing file; the client does neither.
struct IniHooks {
    void (*onDebug)(bool enabled) = nullptr;
    void (*onError)(const char* text) = nullptr;
};

// Loads path (or ./qivapi-daemon.ini when path is empty or missing). Any line
// that is not understood fails the whole load. false on failure.
bool loadDaemonIni(const std::string& path, DAEMON_CONFIG& config, const IniHooks& hooks = {});

} // namespace Tivor::QivapiDaemon
