#pragma once

#include <string>

namespace Tivor::ACLHelper {

// What the web proxy's ACL helper asks about one exchange. Texts the helper did not send
// are "-"; numbers it did not send are -1.
struct ACLRequest {
    enum Protocol : int { HTTP = 0, HTTPS = 1, OTHER = 2 };

    int exchangeId = 0;
    int protocol = HTTP;
    std::string uri = "-";
    std::string sni = "-";
    std::string certificateCN = "-";
    int uid = -1;
    int pid = -1;
};

// The answer for one exchange.
enum ACL_RESPONSE_ACTION : int { ALLOW = 0, DENY = 1, ERROR = 2 };

} // namespace Tivor::ACLHelper
