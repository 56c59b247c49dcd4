#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "ZaZodizoz": the account web-service calls; the answer is the client's ZaZodizozError.

class ZaZodizozGetAccountRequest final : public ContextRequest<MsgArgsNone, MsgArgsMAError> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsMAError* doProcessing(std::string& error) override;
};

class ZaZodizozGetLoginUserRequest final : public ContextRequest<MsgArgsPassword, MsgArgsMAError> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsMAError* doProcessing(const MsgArgsPassword& args, std::string& error) override;
};

} // namespace Tivor::ServiceAPI
