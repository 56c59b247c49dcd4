/*
 * Declares one handler class per diagnostic operation, each implementing doProcessing for its
 * ServerRequest base. The base's two template arguments decide the shape of that method:
 * MsgArgsNone as the request leaves out the args parameter, and MsgArgsNone as the answer makes it
 * return void, which leaves the error string as its one output. Change the arguments and the
 * signature together, or the override no longer compiles.
 */
#pragma once

#include <Tivor/ServiceAPI/ServerRequest.h>

#include <string>

namespace Tivor::ServiceAPI {

// "Diagnostic": the service's housekeeping as the auto-diagnostics object keeps it.

class DiagnosticStatusRequest final : public ServerRequest<MsgArgsNone, MsgArgDiagnosticInfo> {
public:
    MsgArgDiagnosticInfo* doProcessing(std::string& error) override;
};

class DiagnosticCancelShutdownRequest final : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    void doProcessing(std::string& error) override;
};

class DiagnosticForceShutdownRequest final : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    void doProcessing(std::string& error) override;
};

// Takes a request message, unlike the other handlers here, so its doProcessing has the args
// parameter.
class DiagnosticGetModuleStatus final : public ServerRequest<MsgArgsModuleList, MsgArgsModuleStatus> {
public:
    MsgArgsModuleStatus* doProcessing(const MsgArgsModuleList& args, std::string& error) override;
};

class DiagnosticGetPIDsList final : public ServerRequest<MsgArgsNone, MsgArgsPIDsList> {
public:
    MsgArgsPIDsList* doProcessing(std::string& error) override;
};

// The service ends itself in order; whatever runs it starts it again.
class DiagnosticResetartService final : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    void doProcessing(std::string& error) override;
};

class DiagnosticLoadKernelModule final : public ServerRequest<MsgArgsNone, MsgArgsLoadKernResult> {
public:
    MsgArgsLoadKernResult* doProcessing(std::string& error) override;
};

class DiagnosticCheckFDAPermission final : public ServerRequest<MsgArgsNone, MsgArgsBoolResult> {
public:
    MsgArgsBoolResult* doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
