/*
 * Holds the lookup tables for two separate id families, the in-process requests and the daemon
 * requests, each with one table of log names and one of wait flags. The families reuse the same
 * numbers, so an id means nothing without its table: 3 is LoginMessage in one and
 * DaemonConnectRequest in the other. A new id needs a row in both tables of its family.
 */
#include "Tivor/VPN/MessageIDs.h"

namespace Tivor::VPN {

const std::map<int32_t, std::string>& inProcMessageNames()
{
    // Built on the first call, which C++ makes thread-safe, and alive until the program ends, so
    // callers may keep the reference.
    static const std::map<int32_t, std::string> names = {
        {GetStateMessage, "GetStateMessage"},
        {GetCountriesMessage, "GetCountriesMessage"},
        {GetTrafficMessage, "GetTrafficMessage"},
        {LoginMessage, "LoginMessage"},
        {ConnectMessage, "ConnectMessage"},
        {DisconnectMessage, "DisconnectMessage"},
        {GetCountryMessage, "GetCountryMessage"},
        {ConfigChangedMessage, "ConfigChangedMessage"},
        {STSNotifMessage, "STSNotifMessage"},
        {NetworkConnectedMessage, "NetworkConnectedMessage"},
    };
    return names;
}

const std::map<int32_t, bool>& inProcWaitForResponse()
{
    // The seven requests from GetStateMessage to GetCountryMessage wait; the three that report a
    // change do not.
    static const std::map<int32_t, bool> waits = {
        {GetStateMessage, true},       {GetCountriesMessage, true},   {GetTrafficMessage, true},
        {LoginMessage, true},          {ConnectMessage, true},        {DisconnectMessage, true},
        {GetCountryMessage, true},     {ConfigChangedMessage, false}, {STSNotifMessage, false},
        {NetworkConnectedMessage, false},
    };
    return waits;
}

const std::map<int32_t, std::string>& ipcMessageNames()
{
    static const std::map<int32_t, std::string> names = {
        {DaemonConfigureRequest, "DaemonConfigureRequest"},
        {DaemonLoginRequest, "DaemonLoginRequest"},
        {DaemonLogoutRequest, "DaemonLogoutRequest"},
        {DaemonConnectRequest, "DaemonConnectRequest"},
        {DaemonDisconnectRequest, "DaemonDisconnectRequest"},
        {DaemonGetCountriesRequest, "DaemonGetCountriesRequest"},
        {DaemonGetTrafficRequest, "DaemonGetTrafficRequest"},
        {DaemonInvalidateCacheRequest, "DaemonInvalidateCacheRequest"},
        {DaemonLogsControlRequest, "DaemonLogsControlRequest"},
        {DaemonVPNTerminate, "DaemonVPNTerminate"},
    };
    return names;
}

const std::map<int32_t, bool>& ipcImmediateResponse()
{
    // Disconnect waits for its reply although connect, login and logout do not, so the flag cannot
    // be inferred from a similar request.
    static const std::map<int32_t, bool> waits = {
        {DaemonConfigureRequest, false},    {DaemonLoginRequest, false},       {DaemonLogoutRequest, false},
        {DaemonConnectRequest, false},      {DaemonDisconnectRequest, true},   {DaemonGetCountriesRequest, true},
        {DaemonGetTrafficRequest, true},    {DaemonInvalidateCacheRequest, false},
        {DaemonLogsControlRequest, false},  {DaemonVPNTerminate, false},
    };
    return waits;
}

} // namespace Tivor::VPN
