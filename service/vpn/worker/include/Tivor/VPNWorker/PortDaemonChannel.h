#pragma once

#include "Tivor/MsgPort/MessagePort.h"
#include "Tivor/VPNWorker/VPNCollaborators.h"

#include <memory>
#include <string>

namespace Tivor::VPN {

// The daemon's message port "com.vpn.ipc.daemon.port", connected lazily and again after
// the daemon restarted. One thread at a time.
class PortDaemonChannel : public DaemonChannel {
public:
    PortDaemonChannel(std::string runDir, double sendTimeout, double replyTimeout);
    // -3 (invalid) when the daemon's port cannot be reached.
    int send(int32_t requestId, const std::string& data, bool waitForReply, std::string& reply) override;
    bool connect() override;

private:
    std::string _runDir;
    double _sendTimeout;
    double _replyTimeout;
    std::unique_ptr<MsgPort::RemotePort> _port;
};

} // namespace Tivor::VPN
