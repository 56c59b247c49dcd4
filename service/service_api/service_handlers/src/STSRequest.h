#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "STS": starts a token login; the answer is the token service's STS_Error as ResultCode.

class STSLoginRequest final : public ContextRequest<MsgArgsNone, MsgArgsSTSRequestResult> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsSTSRequestResult* doProcessing(std::string& error) override;
};

class STSLoginWithCredentialsRequest final : public ContextRequest<MsgArgsSTSCred, MsgArgsSTSRequestResult> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsSTSRequestResult* doProcessing(const MsgArgsSTSCred& args, std::string& error) override;
};

} // namespace Tivor::ServiceAPI
