/*
 * Declares the handlers that read or reset the report database, one class per request, each built
 * with the handler context through the inherited constructor. The template arguments fix the
 * request and answer messages and so the form of doProcessing: a handler without arguments gets
 * only the error string, and one without a result returns nothing.
 */
#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Reports": the stored events, their counts, the analysis counters and the URL statistics
// of the report database, and the two resets.

class GetEvents final : public ContextRequest<MsgArgsReportParameters, MsgArgsReport> {
public:
    using ContextRequest::ContextRequest;
    // Null means failure, with the reason in error; otherwise the caller owns the message.
    MsgArgsReport* doProcessing(const MsgArgsReportParameters& args, std::string& error) override;
};

class ResetEvents final : public ContextRequest<MsgArgsNone, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(std::string& error) override;
};

class GetEventCounters final : public ContextRequest<MsgArgsReportParameters, MsgArgsEventsCount> {
public:
    using ContextRequest::ContextRequest;
    // Answers one entry per event type, each with its own per-category counts.
    MsgArgsEventsCount* doProcessing(const MsgArgsReportParameters& args, std::string& error) override;
};

class GetStatCounters final : public ContextRequest<MsgArgsNone, MsgArgsStatCounters> {
public:
    using ContextRequest::ContextRequest;
    // Fails only when the answer can't be allocated.
    MsgArgsStatCounters* doProcessing(std::string& error) override;
};

class GetUrlStatCounters final : public ContextRequest<MsgArgsURLStatParameters, URLStatistics> {
public:
    using ContextRequest::ContextRequest;
    URLStatistics* doProcessing(const MsgArgsURLStatParameters& args, std::string& error) override;
};

class ResetUrlStatCounters final : public ContextRequest<MsgArgsNone, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
