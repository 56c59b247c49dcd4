#pragma once

#include <string>

namespace Tivor::VPN {

// The VPN module's facade. Stand-in, except for the check of system support.
class VPNManager {
public:
    VPNManager();
    ~VPNManager();
    VPNManager(const VPNManager&) = delete;
    VPNManager& operator=(const VPNManager&) = delete;

    // True when the system's version is known and above 10.12.
    static bool isVPNSupported();
    // Same, for the version in another os-release file.
    static bool isVPNSupported(const char* osReleasePath);

    // The VPN's interface and router while it is connected. Stand-in: never connected.
    bool getConnectionInfo(std::string& interface, std::string& router) const;

    void initialize();
    // Does nothing when not initialized.
    void terminate();

private:
    bool _initialized = false;
};

} // namespace Tivor::VPN
