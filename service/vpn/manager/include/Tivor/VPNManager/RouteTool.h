#pragma once

#include <string>
#include <vector>

namespace Tivor::Process {
class ProcessRunner;
}

namespace Tivor::VPN {

// The route commands of the proxy routes, run with `ip`. Linux does not route by source
// address and the tunnel's own 0/1 and 128/1 routes already sit in the main table, so the
// proxy's routes live in a table of their own, reached through policy rules: the main
// table without its widest routes first, then the VPN address's own traffic through the
// main table (into the tunnel), then the proxy table (the physical way out, DNS through the
// tunnel).
class RouteTool {
public:
    static constexpr int Table = 4575;
    static constexpr int MainRulePriority = 4573;
    static constexpr int DummyGatewayPriority = 4574;
    static constexpr int TableRulePriority = 4575;

    enum class Verb { Add, Delete };

    explicit RouteTool(Process::ProcessRunner& runner);

    // 0.0.0.0/1 (or 128.0.0.0/1) via the physical router on the physical device.
    bool half(Verb verb, bool high, const std::string& realRouter, const std::string& realInterface);
    // The VPN address's traffic keeps to the main table, and so to the tunnel.
    bool dummyGateway(Verb verb, const std::string& router);
    // One name server's host route through the VPN device.
    bool dnsRoute(Verb verb, const std::string& server, const std::string& primaryInterface);
    // The rules that reach the main table and the proxy table; true when both commands succeeded.
    bool policyRules(Verb verb);

private:
    bool run(std::vector<std::string> arguments);

    Process::ProcessRunner& _runner;
};

} // namespace Tivor::VPN
