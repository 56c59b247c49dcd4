#pragma once

#include <map>
#include <string>

namespace Tivor::VPN {

// The payload of every VPN message: text keys to text values.
using Message = std::map<std::string, std::string>;

// Port names of the VPN channels.
constexpr const char* DaemonPortName = "com.vpn.ipc.daemon.port";
constexpr const char* ServicePortName = "com.vpn.ipc.service.port";
constexpr const char* InProcPortName = "com.vpn.inproc.port";

// Encodes a payload as a binary property list; an empty payload is no data at all.
bool serializeMessage(const Message& message, std::string& data);
// Reads a payload. No data, or data that is no property list, is an empty message (true);
// a list that is not a dictionary, or an empty dictionary, is a failure.
bool parseMessage(const std::string& data, Message& message);

} // namespace Tivor::VPN
