#pragma once

// The tunnel: OpenVPN 2.6 in a session of its own, driven over its management socket. The
// access token reaches OpenVPN only over that socket, never in a file or on a command line.
// OpenVPN outlives a daemon that crashed, as a system VPN would: a new client attaches to a
// management socket that still answers and reads the tunnel's state from it.

#include "ManagementReader.h"
#include "Tivor/MsgPort/RunLoop.h"
#include "Tivor/VpnClient/Client.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Tivor::VpnClient {

class OpenVpnTunnel {
public:
    struct Settings {
        std::string dataFolder;
        std::string program = "/usr/sbin/openvpn";
        // From the start until CONNECTED; then the start fails and the tunnel is stopped.
        std::chrono::milliseconds connectTimeout{45000};
        // How long a stopped OpenVPN may take to end before it is killed.
        std::chrono::milliseconds stopTimeout{10000};
        std::function<void(const std::string&)> log;
    };

    OpenVpnTunnel(MsgPort::RunLoop& loop, Settings settings, std::function<void()> onStatusChange);
    ~OpenVpnTunnel();
    OpenVpnTunnel(const OpenVpnTunnel&) = delete;
    OpenVpnTunnel& operator=(const OpenVpnTunnel&) = delete;

    void setProfileName(const std::string& name);
    // Invalid without a profile, else Disconnected to Disconnecting.
    int64_t status() const;
    std::string profilePath() const;
    std::string socketPath() const;

    // Attaches to an OpenVPN whose management socket answers; nothing when none does.
    void attach();
    void start(const ServerLocation& location, const std::string& token,
               std::function<void(std::optional<Error>)> done);
    void stop(std::function<void(std::optional<Error>)> done);

private:
    bool writeProfile(const ServerLocation& location, std::string& error) const;
    bool connectManagement();
    void onManagementReadable();
    void onLine(const std::string& line);
    void send(const std::string& command);
    void onChildExit();
    void closeManagement();
    // The tunnel is gone: every pending start fails, every pending stop succeeds.
    void down(const std::string& why);
    void finishStart(std::optional<Error> error);
    void setTunnelStatus(int64_t status);

    MsgPort::RunLoop& _loop;
    Settings _settings;
    std::function<void()> _onStatusChange;
    std::string _profileName;

    int64_t _tunnelStatus = Disconnected;
    bool _running = false; // an OpenVPN we started or attached to is there
    pid_t _pid = -1;       // ours, not yet reaped
    int _pidfd = -1;
    std::unique_ptr<MsgPort::RunLoop::Reader> _childWatch;
    std::unique_ptr<MsgPort::RunLoop::Timer> _childPoll; // where pidfd_open is missing
    int _management = -1;
    std::unique_ptr<MsgPort::RunLoop::Reader> _managementWatch;
    ManagementReader _reader;
    std::unique_ptr<MsgPort::RunLoop::Timer> _connectRetry;
    std::unique_ptr<MsgPort::RunLoop::Timer> _startDeadline;
    std::unique_ptr<MsgPort::RunLoop::Timer> _stopDeadline;

    std::string _token;
    bool _authFailed = false;
    std::optional<ServerLocation> _location;
    std::function<void(std::optional<Error>)> _startDone;
    std::vector<std::function<void(std::optional<Error>)>> _stopDone;
};

} // namespace Tivor::VpnClient
