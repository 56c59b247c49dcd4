/*
 * Declares a request without arguments whose handler returns a newly allocated reply, or null with
 * error filled in.
 */
#pragma once

#include <Tivor/ServiceAPI/ServerRequest.h>

#include <string>

namespace Tivor::ServiceAPI {

// "SystemInfo"."getMUID": the machine identifier.
class SystemInfoGetMUID final : public ServerRequest<MsgArgsNone, MsgArgsMuid> {
public:
    MsgArgsMuid* doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
