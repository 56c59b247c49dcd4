#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace Tivor::ACLHelper {

// One web request as the proxy's ACL helper saw it. Texts the helper did not get are "-";
// ids it could not learn are -1 (and then do not travel).
struct ACLRequest {
    enum Protocol : int { HTTP = 0, HTTPS = 1, OTHER = 2 };

    int protocol = HTTP;
    std::string uri = "-";
    std::string sni = "-";
    std::string certificateCN = "-";
    // Kept by the helper for its own decisions; never sent.
    std::string aclTag;
    // The proxy's concurrency channel of the request.
    int32_t channel = 0;
    int32_t uid = -1;
    int32_t pid = -1;
    // Kept by the helper for its own decisions; never sent.
    std::set<int32_t> parentPids;
    std::string processName;

    bool operator==(const ACLRequest& other) const = default;
};

// The verdict on one exchange.
enum ACL_RESPONSE_ACTION : int { ALLOW = 0, DENY = 1, ERROR = 2 };

} // namespace Tivor::ACLHelper
