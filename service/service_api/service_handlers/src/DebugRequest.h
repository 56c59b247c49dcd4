#pragma once

#include <Tivor/ServiceAPI/ServerRequest.h>

#include <string>

namespace Tivor::ServiceAPI {

// "Debug"."unexpectedServiceCrash": announces a crash for debugging and answers; the service
// keeps running.
class CauseServiceCrash final : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    void doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
