#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "ActionDecisionManager"."askUserResponse": the user's answer to a suspicious item resumes
// the decision that waits for it. The client always hears success; an unknown event is the
// decision manager's to log.
class ADMAskSuspiciousRequest final : public ContextRequest<MsgArgsADMAskResponse, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsADMAskResponse& args, std::string& error) override;
};

} // namespace Tivor::ServiceAPI
