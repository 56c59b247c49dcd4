#pragma once

// The service's end of the VPN daemon's channel in tests: hx_vpnctl listening on
// "com.vpn.ipc.service.port" of a data folder, and hx_vpnctl sending the daemon requests.

#include "hx/test/TestSupport.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hx::test {

struct VpnMessage {
    int id = 0;
    std::map<std::string, std::string> data;
    bool operator==(const VpnMessage&) const = default;
};

class VpnListener {
public:
    // Starts listening and waits until the port is there.
    explicit VpnListener(const std::string& dataFolder, const ChildOptions& options = {});

    // Everything received so far, in order.
    std::vector<VpnMessage> received() const;
    std::vector<std::string> logLines() const;
    // Waits until a message with that id and exactly that data was received.
    bool waitFor(const VpnMessage& message, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForLog(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The place of the first such message in received(), or -1.
    int indexOf(const VpnMessage& message) const;
    std::string output() const { return _child->out() + _child->err(); }

private:
    std::unique_ptr<ChildProcess> _child;
};

// Sends one request to "com.vpn.ipc.daemon.port"; with wait, result.out holds the reply's
// JSON ("{}" for no reply data).
ChildResult sendVpnRequest(const std::string& dataFolder, int id, const std::vector<std::string>& pairs = {},
                           bool wait = false, const ChildOptions& options = {});

// Waits until the daemon's port socket is there.
bool waitForDaemonPort(const std::string& dataFolder, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace hx::test
