#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "URLScheduler": the weekly windows of URL filtering, kept by the URL scheduler. These
// handlers log nothing.

// Replaces the weekdays the request names and the enable flag; the other weekdays keep their
// windows. Concurrent requests are applied one after the other, so that two clients editing
// different weekdays both keep their change.
class URLFilteringConfigureSchedule final : public ContextRequest<MsgArgsSchedule, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsSchedule& args, std::string& error) override;
};

// Always seven weekdays, Sunday to Saturday, with their windows in stored order.
class URLFilteringGetSchedule final : public ContextRequest<MsgArgsNone, MsgArgsSchedule> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsSchedule* doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
