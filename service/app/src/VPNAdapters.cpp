/*
 * Forwards the VPN worker's calls to the token service, whose results become plain ints, and to
 * the web protection. The latter is looked up at each call, and without one the call does nothing.
 */
#include "VPNAdapters.h"

#include "Tivor/Features/URLInterception.h"
#include "Tivor/STS/SecurityTokenService.h"

namespace Tivor {

int VPNTokenService::RefreshToken()
{
    return static_cast<int>(_service.RefreshToken());
}

int VPNTokenService::getState()
{
    return static_cast<int>(_service.getState());
}

void VPNProxyControl::restartFirewallManager()
{
    if (Features::URLInterception* feature = _feature())
        feature->restartFirewallManager();
}

void VPNProxyControl::setProxyOutgoingAddress(const std::string& address, bool reconfigure)
{
    if (Features::URLInterception* feature = _feature())
        feature->setProxyOutgoingAddress(address, reconfigure);
}

} // namespace Tivor
