#pragma once

#include "ContextRequest.h"
#include <Tivor/ServiceAPI/ServerRequest.h>

#include <string>

namespace Tivor::ServiceAPI {

// "Logger"."setModulesLogLevel": applies a level list and stores what results in "logger.level".
class LogModulesSetRequest final : public ContextRequest<MsgArgsLogLevels, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsLogLevels& args, std::string& error) override;
};

// "Logger"."getModulesLogLevel": the level of every logger of the service.
class LogModulesGetRequest final : public ContextRequest<MsgArgsNone, MsgArgsLogLevels> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsLogLevels* doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
