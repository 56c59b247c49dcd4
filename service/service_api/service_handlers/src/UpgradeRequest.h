#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Upgrade": the product-upgrade script, fetched and run on the request worker.

class UpgradeProduct final : public ContextRequest<MsgArgsNone, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(std::string& error) override;
};

class UpgradeEngineUpdate final : public ContextRequest<MsgArgsNone, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
