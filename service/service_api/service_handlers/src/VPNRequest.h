/*
 * Declares the handlers behind the VPN routes, four that read and three that start a change. The
 * two template arguments name the request and the response message, and they shape doProcessing:
 * MsgArgsNone as the request drops the args parameter, and as the response makes the return type
 * void. A handler with a response returns a message allocated with new, which passes to the
 * caller, or null on failure.
 */
#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "VPN": each route is one operation of the VPN manager. The three that change something
// only start the change; its outcome reaches the clients as VPN notifications.

class VPNGetStateReq final : public ContextRequest<MsgArgsNone, MsgArgsVPNState> {
public:
    using ContextRequest::ContextRequest;
    // A response without a user state means "none".
    MsgArgsVPNState* doProcessing(std::string& error) override;
};

class VPNGetCountriesListReq final : public ContextRequest<MsgArgsNone, MsgArgsVPNCountriesList> {
public:
    using ContextRequest::ContextRequest;
    // A response with no countries is a valid answer, not an error.
    MsgArgsVPNCountriesList* doProcessing(std::string& error) override;
};

class VPNGetTrafficStatsReq final : public ContextRequest<MsgArgsNone, MsgArgsVPNTrafficStats> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsVPNTrafficStats* doProcessing(std::string& error) override;
};

class VPNLoginReq final : public ContextRequest<MsgArgsNone, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(std::string& error) override;
};

class VPNConnectReq final : public ContextRequest<MsgArgsVPNCountry, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    // An empty error means only that the connection attempt has begun.
    void doProcessing(const MsgArgsVPNCountry& args, std::string& error) override;
};

class VPNDisconnectReq final : public ContextRequest<MsgArgsNone, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(std::string& error) override;
};

class VPNGetCountryReq final : public ContextRequest<MsgArgsNone, MsgArgsVPNCountry> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsVPNCountry* doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
