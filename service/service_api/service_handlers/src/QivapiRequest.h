#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Qivapi"."getMalwareName": the engine's names of detection identifiers, asked
// through one borrowed on-demand engine instance.
class QivapiRequest final : public ContextRequest<MsgArgMalwarenameRequest, MalwareInfo> {
public:
    using ContextRequest::ContextRequest;
    MalwareInfo* doProcessing(const MsgArgMalwarenameRequest& args, std::string& error) override;

    // The most identifiers one request asks the engine about.
    static constexpr int MaxIds = 4096;
};

} // namespace Tivor::ServiceAPI
