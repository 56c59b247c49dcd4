/*
 * Carries requests to the VPN daemon over a named message port in the run directory, connecting on
 * first use and again once the held port stops being valid, so callers need no reconnect step of
 * their own.
 */
#include "Tivor/VPNWorker/PortDaemonChannel.h"

#include "Tivor/VPN/Message.h"

namespace Tivor::VPN {

PortDaemonChannel::PortDaemonChannel(std::string runDir, double sendTimeout, double replyTimeout)
    : _runDir(std::move(runDir)), _sendTimeout(sendTimeout), _replyTimeout(replyTimeout)
{
}

bool PortDaemonChannel::connect()
{
    if (!_port || !_port->isValid())
        _port = MsgPort::RemotePort::connect(_runDir, DaemonPortName);
    return _port != nullptr;
}

int PortDaemonChannel::send(int32_t requestId, const std::string& data, bool waitForReply, std::string& reply)
{
    if (!connect())
        return MsgPort::IsInvalid;
    return _port->send(requestId, data, _sendTimeout, _replyTimeout, waitForReply, &reply);
}

} // namespace Tivor::VPN
