#pragma once

// The VPN client library the program is built with: the real one for Tunneld, the scripted
// one for Tunneld_fakeclient.

#include "Tivor/MsgPort/RunLoop.h"
#include "Tivor/VpnClient/Client.h"

#include <functional>
#include <memory>
#include <string>

namespace Tivor::Tunneld {

std::unique_ptr<VpnClient::Client> makeDaemonClient(MsgPort::RunLoop& loop, const std::string& dataFolder,
                                                    std::function<void(const std::string&)> log);

} // namespace Tivor::Tunneld
