#pragma once

#include "Tivor/VPNWorker/VPNCollaborators.h"

namespace Tivor::VPN {

// Stand-in for the VPN daemon's watchdog, until it is built: starts nothing and reports the
// daemon as not running.
class StandInDaemonSupervisor : public DaemonSupervisor {
public:
    void start() override;
    void stop() override;
    void restart() override;
    bool isRunning() override { return false; }
};

// Stand-in for the web proxy's VPN routes, until they are built: never applied.
class StandInProxyRouter : public ProxyRouter {
public:
    void sync() override {}
    bool applyRoute() override;
    void removeRoute() override {}
    bool applied() override { return false; }
    std::string getRoute() override { return {}; }
    std::string getIPSecInterface() override { return {}; }
};

} // namespace Tivor::VPN
