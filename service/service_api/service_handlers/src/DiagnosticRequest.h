/*
 * Declares the handlers that forward diagnostic requests to the auto-diagnostics object reached
 * through the handler context. They hold no state of their own beyond that context reference, so
 * what one request changes is seen by the next only through the diagnostics object.
 */
#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Diagnostic": the service's housekeeping as the auto-diagnostics object keeps it.

class DiagnosticStatusRequest final : public ContextRequest<MsgArgsNone, MsgArgDiagnosticInfo> {
public:
    using ContextRequest::ContextRequest;
    // A status outside the known enum values is answered as unknown.
    MsgArgDiagnosticInfo* doProcessing(std::string& error) override;
};

class DiagnosticCancelShutdownRequest final : public ContextRequest<MsgArgsNone, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    // Never sets the error, so the client hears success even if there was nothing to cancel.
    void doProcessing(std::string& error) override;
};

class DiagnosticForceShutdownRequest final : public ContextRequest<MsgArgsNone, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(std::string& error) override;
};

class DiagnosticGetModuleStatus final : public ContextRequest<MsgArgsModuleList, MsgArgsModuleStatus> {
public:
    using ContextRequest::ContextRequest;
    // An empty module list means all modules; unknown names are missing from the answer.
    MsgArgsModuleStatus* doProcessing(const MsgArgsModuleList& args, std::string& error) override;
};

class DiagnosticGetPIDsList final : public ContextRequest<MsgArgsNone, MsgArgsPIDsList> {
public:
    using ContextRequest::ContextRequest;
    // An empty list is a valid answer, distinct from null, which means failure.
    MsgArgsPIDsList* doProcessing(std::string& error) override;
};

// The service ends itself in order; whatever runs it starts it again.
class DiagnosticResetartService final : public ContextRequest<MsgArgsNone, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(std::string& error) override;
};

class DiagnosticLoadKernelModule final : public ContextRequest<MsgArgsNone, MsgArgsLoadKernResult> {
public:
    using ContextRequest::ContextRequest;
    // The load command's own status is the result; error is set only when the answer can't be
    // allocated.
    MsgArgsLoadKernResult* doProcessing(std::string& error) override;
};

class DiagnosticCheckFDAPermission final : public ContextRequest<MsgArgsNone, MsgArgsBoolResult> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsBoolResult* doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
