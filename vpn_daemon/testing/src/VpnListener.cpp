/*
 * Runs hx_vpnctl as a child process and turns what it prints, one JSON object per line, into
 * messages a test can wait for or compare. Nothing is cached: each look-up parses the child's
 * whole output again, and the waits repeat that look-up until it succeeds or the time runs out.
 * Requests to the daemon go through a separate run of the same program.
 */
#include "hx/test/VpnListener.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace hx::test {

namespace {

ChildOptions withData(const std::string& dataFolder, ChildOptions options)
{
    options.env.emplace_back("APP_DATAPATH", dataFolder);
    return options;
}

} // namespace

VpnListener::VpnListener(const std::string& dataFolder, const ChildOptions& options)
    : _child(std::make_unique<ChildProcess>(
          std::vector<std::string>{programPath("hx_vpnctl"), "listen", "com.vpn.ipc.service.port"},
          withData(dataFolder, options)))
{
    if (!eventually([&] { return fileExists(dataFolder + "/run/com.vpn.ipc.service.port"); }))
        throw std::runtime_error("the listener did not open its port: " + output());
}

std::vector<VpnMessage> VpnListener::received() const
{
    std::vector<VpnMessage> messages;
    std::istringstream lines(_child->out());
    for (std::string line; std::getline(lines, line);) {
        // With exceptions off, a line cut short parses to a discarded value, which is not an
        // object; a later call reads the line again, whole.
        const auto json = nlohmann::json::parse(line, nullptr, false);
        if (!json.is_object())
            continue; // a line still being written
        VpnMessage message;
        message.id = json.value("id", -1);
        // Kept in a named variable because items() only refers to its object, and a temporary
        // could be gone before the loop runs.
        const nlohmann::json data = json.value("data", nlohmann::json::object());
        // Strings are stored without their quotes, other values as JSON text: 5 becomes "5" and
        // true becomes "true".
        for (const auto& [key, value] : data.items())
            message.data[key] = value.is_string() ? value.get<std::string>() : value.dump();
        messages.push_back(message);
    }
    return messages;
}

std::vector<std::string> VpnListener::logLines() const
{
    std::vector<std::string> lines;
    for (const auto& message : received())
        if (message.id == 5 && message.data.count("Log") != 0)
            lines.push_back(message.data.at("Log"));
    return lines;
}

int VpnListener::indexOf(const VpnMessage& message) const
{
    // Both iterators must come from one snapshot, since each call of received() builds a new
    // vector.
    const auto all = received();
    const auto found = std::find(all.begin(), all.end(), message);
    return found == all.end() ? -1 : static_cast<int>(found - all.begin());
}

bool VpnListener::waitFor(const VpnMessage& message, std::chrono::milliseconds timeout) const
{
    return eventually([&] { return indexOf(message) >= 0; }, timeout);
}

bool VpnListener::waitForLog(const std::string& line, std::chrono::milliseconds timeout) const
{
    // The comparison covers the whole map, so a log message with a further key beside Log does not
    // match here, though logLines() lists it.
    return waitFor({5, {{"Log", line}}}, timeout);
}

ChildResult sendVpnRequest(const std::string& dataFolder, int id, const std::vector<std::string>& pairs, bool wait,
                           const ChildOptions& options)
{
    std::vector<std::string> argv{programPath("hx_vpnctl"), "send", "com.vpn.ipc.daemon.port", std::to_string(id)};
    argv.insert(argv.end(), pairs.begin(), pairs.end());
    if (wait)
        argv.push_back("--wait");
    return runChild(argv, withData(dataFolder, options), std::chrono::seconds(10));
}

bool waitForDaemonPort(const std::string& dataFolder, std::chrono::milliseconds timeout)
{
    return eventually([&] { return fileExists(dataFolder + "/run/com.vpn.ipc.daemon.port"); }, timeout);
}

} // namespace hx::test
