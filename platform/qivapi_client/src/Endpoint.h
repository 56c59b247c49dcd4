// Where the engine daemon listens and whether the listener may be trusted.
#pragma once

#include "Channel.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace Tivor::QivapiClient {

// Process-wide settings of the library.
struct Settings {
    static void setDaemonConfig(const std::string& iniPath);
    static std::string daemonConfig();
    static void setTimeouts(std::uint32_t replyMs, std::uint32_t streamMs);
    static std::chrono::milliseconds replyLimit();
    static std::chrono::milliseconds streamLimit();
};

// A new connection to the daemon named by the ini (read again each time), whose
// peer is root or this process's own user. Closed when refused or unreachable;
// every refusal is logged.
Channel connectToEngine();

} // namespace Tivor::QivapiClient
