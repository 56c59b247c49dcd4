#pragma once

// The service's token service and web protection as the VPN worker sees them. They are
// reached through the service at each call: the web protection is made after the VPN.

#include "Tivor/VPNWorker/VPNCollaborators.h"

#include <functional>
#include <string>

namespace Tivor::STS {
class SecurityTokenService;
}
namespace Tivor::Features {
class URLInterception;
}

namespace Tivor {

class VPNTokenService : public VPN::TokenService {
public:
    explicit VPNTokenService(STS::SecurityTokenService& service)
        : _service(service)
    { }
    int RefreshToken() override;
    int getState() override;

private:
    STS::SecurityTokenService& _service;
};

class VPNProxyControl : public VPN::ProxyControl {
public:
    // The feature, or nullptr while the service has none.
    explicit VPNProxyControl(std::function<Features::URLInterception*()> feature)
        : _feature(std::move(feature))
    { }
    void restartFirewallManager() override;
    void setProxyOutgoingAddress(const std::string& address, bool reconfigure) override;

private:
    std::function<Features::URLInterception*()> _feature;
};

} // namespace Tivor
