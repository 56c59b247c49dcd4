#pragma once

#include "Tivor/AutoDiag/ModuleStatus.h"
#include "Tivor/VPN/Message.h"
#include "Tivor/VPNWorker/VPNCollaborators.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tivor {
class AutoDiagnostics;
class NtfConnectionEvent;
class NtfSTSRequestComplete;
namespace Configuration {
class ConfigurationManager;
}
} // namespace Tivor

namespace Tivor::VPN {

class VPNManagerPrivate;

// The VPN module as the rest of the service sees it. It keeps no VPN state of its own:
// every question becomes an in-process message to the VPN worker's thread, whose reply is
// read here.
class VPNManager {
public:
    // The services the facade reports to and reads besides the worker's collaborators.
    struct Services {
        // The manager behind the worker's configuration, whose changes the facade observes.
        Configuration::ConfigurationManager& configuration;
        AutoDiagnostics& diagnostics;
        // The URL interception feature's statuses (they always fill the record).
        std::function<bool(ModuleStatus&)> urlFilteringStatus;
        std::function<bool(ModuleStatus&)> urlProtectionStatus;
    };
    // Sends an in-process message to the worker: the worker's sendMessage unless a test
    // answers instead.
    using Send = std::function<bool(int32_t messageId, const Message& request, Message& reply)>;

    // timeFactor scales the worker's time-outs (tests run them faster).
    VPNManager(Services services, VPNCollaborators worker, Send send = nullptr, double timeFactor = 1.0);
    // Does not terminate: the service terminates the facade first.
    ~VPNManager();
    VPNManager(const VPNManager&) = delete;
    VPNManager& operator=(const VPNManager&) = delete;

    // True when the system's version is known and above 10.12.
    static bool isVPNSupported();
    // Same, for the version in another os-release file.
    static bool isVPNSupported(const char* osReleasePath);

    // Starts the module when "module.vpn.enable" holds; false when it does not, when the
    // module already runs or its worker cannot start.
    bool initialize();
    // Does nothing when not initialized.
    void terminate();
    bool isInitialized() const { return _initialized; }

    bool getState(uint32_t& realState, uint32_t& userState);
    bool getCoutries(std::vector<std::string>& countries);
    bool getTraffic(int64_t& used, int64_t& limit);
    bool login(std::string& error);
    bool connect(const std::string& country, std::string& error);
    bool disconnect(std::string& error);
    bool getCountry(std::string& country);

    // Always true: working only when the daemon runs and every enabled URL protection works.
    bool getStatus(ModuleStatus& status);
    // The VPN's interface and router, read from the network state now.
    bool getConnectionInfo(std::string& interface, std::string& router) const;

    void onConfigChanged(const std::string& key);
    void onSTSNtf(NtfSTSRequestComplete* notification);
    void onConnectEvent(NtfConnectionEvent* notification);

private:
    // Sends a request that waits for its reply; failureText is logged when it fails.
    bool request(int32_t messageId, const Message& message, Message& reply, const char* failureText);
    // Sends a one-way message.
    bool notifyWorker(int32_t messageId, const Message& message);
    void onConfigChangedEvent(const void* sender, const std::string& key);

    Services _services;
    DaemonSupervisor& _supervisor;
    std::unique_ptr<VPNManagerPrivate> _worker;
    Send _send;
    std::atomic<bool> _initialized {false};
    // initialize and terminate, from the service's start and stop and from setting changes.
    std::mutex _lifeMutex;
};

} // namespace Tivor::VPN
