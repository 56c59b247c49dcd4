#pragma once

#include "Tivor/Feature.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace Tivor::Features {

// Web protection: the URL interception input, the web proxy and the firewall. Stand-in:
// keeps the start-up switches and the flags, and starts nothing.
class URLInterception : public Feature {
public:
    URLInterception(bool noAclServer, bool noFwManager, bool noSquid, bool safeMode);

    bool initialize(Intercept::ActionController* controller) override;
    bool deinitialize() override;
    bool start() override;
    bool stop() override;

    // Stops the firewall manager and initializes it again with the settings then in force.
    void restartFirewallManager();
    // The web proxy's outgoing address (empty: none); with reconfigure a running proxy
    // reloads its configuration.
    void setProxyOutgoingAddress(const std::string& address, bool reconfigure);
    // The stand-in's record of the last setProxyOutgoingAddress call.
    std::optional<std::pair<std::string, bool>> lastProxyOutgoingAddress() const;

private:
    mutable std::mutex _proxyMutex;
    std::optional<std::pair<std::string, bool>> _lastOutgoingAddress;
    bool _noAclServer;
    bool _noFwManager;
    bool _noSquid;
    bool _safeMode;
};

} // namespace Tivor::Features
