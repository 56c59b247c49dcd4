#pragma once

namespace Tivor::ServiceAPI {

// 0 connected, 1 disconnected, 2 not started.
using ConnectionState = int;
inline constexpr ConnectionState STATE_CONNECTED = 0;
inline constexpr ConnectionState STATE_DISCONNECTED = 1;
inline constexpr ConnectionState STATE_NOT_STARTED = 2;

// Told on the client's worker thread, with the client's listener lock held: it must not add or
// remove listeners and must hand any GUI work to the GUI thread.
class IConnectionStateListener {
public:
    virtual ~IConnectionStateListener() = default;
    virtual void onConnectionStateChange(const ConnectionState& state) = 0;
};

} // namespace Tivor::ServiceAPI
