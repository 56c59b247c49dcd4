#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Tivor::VPN {

// Requests of the facade to the worker, over the in-process port. 8 is not assigned.
enum InProcMessageID : int32_t {
    GetStateMessage = 0,
    GetCountriesMessage = 1,
    GetTrafficMessage = 2,
    LoginMessage = 3,
    ConnectMessage = 4,
    DisconnectMessage = 5,
    GetCountryMessage = 6,
    ConfigChangedMessage = 7,
    STSNotifMessage = 9,
    NetworkConnectedMessage = 10,
};

// Requests of the service to the daemon (the daemon's VPNMessageID has the same numbers).
enum DaemonRequestID : int32_t {
    DaemonConfigureRequest = 0,
    DaemonLoginRequest = 1,
    DaemonLogoutRequest = 2,
    DaemonConnectRequest = 3,
    DaemonDisconnectRequest = 4,
    DaemonGetCountriesRequest = 5,
    DaemonGetTrafficRequest = 6,
    DaemonInvalidateCacheRequest = 7,
    DaemonLogsControlRequest = 8,
    DaemonVPNTerminate = 9,
};

// The daemon's names of the same requests; every id outside 0..9 is VPNInvalidMessage.
enum VPNMessageID : int32_t {
    VPNConfigure = 0,
    VPNLogin = 1,
    VPNLogout = 2,
    VPNConnect = 3,
    VPNDisconnect = 4,
    VPNGetCountries = 5,
    VPNGetTraffic = 6,
    VPNInvalidateCache = 7,
    VPNLogsControl = 8,
    VPNTerminate = 9,
    VPNInvalidMessage = 10,
};

// Notifications of the daemon to the service; never answered.
enum DaemonNtfID : int32_t {
    DaemonGreetingNtf = 0,
    DaemonRequestHandledNtf = 1,
    DaemonTrafficStatsUpdatedNtf = 2,
    DaemonCountriesListUpdatedNtf = 3,
    DaemonStateChangedNtf = 4,
    DaemonLogNtf = 5,
};

// The daemon's names of the same notifications.
enum VPNNotificationMessageID : int32_t {
    VPNGreeting = 0,
    VPNRequestHandled = 1,
    VPNTrafficStatsUpdated = 2,
    VPNListOfCountriesUpdated = 3,
    VPNStateChanged = 4,
    VPNLog = 5,
};

// Log names and whether the sender waits for a reply. An id missing from a table is
// refused before anything is sent.
const std::map<int32_t, std::string>& inProcMessageNames();
const std::map<int32_t, bool>& inProcWaitForResponse();
const std::map<int32_t, std::string>& ipcMessageNames();
const std::map<int32_t, bool>& ipcImmediateResponse();

} // namespace Tivor::VPN
