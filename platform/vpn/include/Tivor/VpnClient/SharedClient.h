#pragma once

#include "Tivor/MsgPort/RunLoop.h"
#include "Tivor/VpnClient/Client.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Tivor::VpnClient {

struct ClientSettings {
    // The product's data folder: the profiles in vpn/profiles/, the management socket in
    // run/, OpenVPN's output in log/.
    std::string dataFolder;
    // Extra authorities of the provider's certificate (<data>/etc/ca).
    std::string caFolder;
    std::string openvpn = "/usr/sbin/openvpn";
    std::chrono::milliseconds providerTimeout{15000};
    std::chrono::milliseconds connectTimeout{45000};
    // The library's own lines (warnings), for its user's log.
    std::function<void(const std::string&)> log;
};

// The client over the provider's HTTPS API and the OpenVPN tunnel; completions on `loop`.
std::unique_ptr<Client> makeSharedClient(MsgPort::RunLoop& loop, ClientSettings settings);

} // namespace Tivor::VpnClient
