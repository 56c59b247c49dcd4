// Stand-ins for the VPN daemon's watchdog and the proxy routes, until they are built.

#include "Tivor/VPNWorker/VPNStandIns.h"

#include "Tivor/Base/StubLog.h"

namespace Tivor::VPN {

void StandInDaemonSupervisor::start()
{
    logStub("VPN", "VPNWatchdog::start");
}

void StandInDaemonSupervisor::stop()
{
    logStub("VPN", "VPNWatchdog::stop");
}

void StandInDaemonSupervisor::restart()
{
    logStub("VPN", "VPNWatchdog::restart");
}

bool StandInProxyRouter::applyRoute()
{
    logStub("VPN", "VPNSquidRouter::applyRoute");
    return false;
}

} // namespace Tivor::VPN
