#pragma once

#include <string>

namespace Tivor {

// The system tools the packet-filter back-end runs, by absolute path; tests put scripts of
// their own in their place.
struct FirewallTools {
    std::string nft = "/usr/sbin/nft";
    std::string ip = "/usr/sbin/ip";
    std::string nmcli = "/usr/bin/nmcli";
};

} // namespace Tivor
