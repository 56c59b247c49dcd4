#pragma once

namespace Tivor::VPN {

// Classes of the daemon's "ErrorCode" values.
enum VPNError : int {
    Success = 0,
    ServerUnavailable = 1,
    TrafficExceed = 2,
    Authentication = 3,
    Backoff = 4,
    NoInternetConnection = 5,
    Other = 6,
};

// The class of a code, logged on "VPN" (success at TRACE, the others at INFO).
VPNError parseError(int code);

} // namespace Tivor::VPN
