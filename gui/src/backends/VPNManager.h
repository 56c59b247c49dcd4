#pragma once

#include <QObject>

namespace Tivor::Gui {

// The VPN back-end. Its states and failures travel from the notification centre to it.
class VPNManager : public QObject {
    Q_OBJECT
public:
    enum VPNState {
        VPN_STATE_UNINITIALIZED = 0,
        VPN_STATE_INITIALIZED = 1,
        VPN_STATE_LOGIN_IN_PROGRESS = 2,
        VPN_STATE_LOGOUT_IN_PROGRESS = 3,
        VPN_STATE_DISCONNECTED = 4,
        VPN_STATE_CONNECTING = 5,
        VPN_STATE_DISCONNECTING = 6,
        VPN_STATE_CONNECTED = 7,
    };
    Q_ENUM(VPNState)
    // 2 and 3 are the traffic warnings the notification centre raises.
    enum VPNError {
        VPN_CONNECTION_FAILED = 0,
        VPN_AUTHENTICATION_FAILED = 1,
        VPN_ABOUT_TO_EXCEED_TRAFFIC = 2,
        VPN_TRAFFIC_EXCEEDED = 3,
        VPN_PASSWORD_REQUESTED = 4,
        VPN_LOGIN_FAILED = 5,
    };
    Q_ENUM(VPNError)

    using QObject::QObject;
};

} // namespace Tivor::Gui
