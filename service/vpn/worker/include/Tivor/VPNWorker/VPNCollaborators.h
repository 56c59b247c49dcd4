#pragma once

// What the VPN worker asks of the rest of the service. Whoever wires the worker hands in
// the real objects; tests hand in fakes.

#include "Tivor/VPN/Message.h"

#include <functional>
#include <string>

namespace Tivor::Configuration {
class IConfigurationManager;
}

namespace Tivor::VPN {

// Runs the VPN daemon and watches it.
class DaemonSupervisor {
public:
    virtual ~DaemonSupervisor() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void restart() = 0;
    virtual bool isRunning() = 0;
};

// The routes that carry the web proxy's traffic through the VPN.
class ProxyRouter {
public:
    virtual ~ProxyRouter() = default;
    virtual void sync() = 0;
    virtual bool applyRoute() = 0;
    virtual void removeRoute() = 0;
    virtual bool applied() = 0;
    virtual std::string getRoute() = 0;
    virtual std::string getIPSecInterface() = 0;
};

// The token service as the VPN uses it.
class TokenService {
public:
    // getState's answer when the stored access token can be used.
    static constexpr int ValidToken = 3;
    virtual ~TokenService() = default;
    // 0 when a refresh was started.
    virtual int RefreshToken() = 0;
    virtual int getState() = 0;
};

// The web proxy and firewall, as far as the VPN steers them.
class ProxyControl {
public:
    virtual ~ProxyControl() = default;
    virtual void restartFirewallManager() = 0;
    virtual void setProxyOutgoingAddress(const std::string& address, bool reconfigure) = 0;
};

// The channel to the daemon: one request, and for the requests that wait, its reply.
// Results as the message ports give them (0 success).
class DaemonChannel {
public:
    virtual ~DaemonChannel() = default;
    // Makes the handle anew when it is missing or the peer has gone; false when the daemon
    // cannot be reached.
    virtual bool connect() = 0;
    virtual int send(int32_t requestId, const std::string& data, bool waitForReply, std::string& reply) = 0;
};

struct VPNCollaborators {
    Configuration::IConfigurationManager& configuration;
    DaemonSupervisor& supervisor;
    ProxyRouter& router;
    ProxyControl& proxy;
    // The token service, or nullptr when the service has none.
    std::function<TokenService*()> tokenService;
    // Switches auto-diagnostics to offline mode.
    std::function<void()> startOfflineMode;
    // The folder of the product's sockets (<data>/run).
    std::string runDir;
    // nullptr: the message port "com.vpn.ipc.daemon.port" in runDir.
    DaemonChannel* daemonChannel = nullptr;
};

} // namespace Tivor::VPN
