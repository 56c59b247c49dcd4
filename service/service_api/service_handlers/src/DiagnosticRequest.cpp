/*
 * Carries diagnostic requests to the auto-diagnostics object in the handler context and wraps its
 * answers in protobuf messages. Requests without a result just forward one call and leave the
 * error string alone, so they report success whatever happens behind it. The others return a raw
 * pointer the caller must free, or null with the error set when memory runs out. Module status is
 * the one request that takes arguments, and it collects its records in a sorted map before
 * building the answer.
 */
#include "DiagnosticRequest.h"


#include <Tivor/AutoDiag/AutoDiagnostics.h>
#include <Tivor/Base/LogRepeatLimiter.h>
#include <Tivor/Base/LogText.h>
#include <Tivor/AutoDiag/ModuleStatus.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <map>
#include <memory>
#include <new>
#include <vector>

namespace Tivor::ServiceAPI {

namespace {

log4cplus::Logger apiLogger()
{
    return log4cplus::Logger::getInstance("HX_API");
}

// A new result, or null with the error set and logged.
template <typename Msg>
Msg* newResult(const char* failure, std::string& error)
{
    // The nothrow form turns a lack of memory into a null pointer, so the caller can answer with
    // an error and no exception leaves the handler from this allocation.
    Msg* result = new (std::nothrow) Msg();
    if (result == nullptr) {
        error = failure;
        LOG4CPLUS_ERROR(apiLogger(), error);
    }
    return result;
}

} // namespace

MsgArgDiagnosticInfo* DiagnosticStatusRequest::doProcessing(std::string& error)
{
    auto* result = new (std::nothrow) MsgArgDiagnosticInfo();
    if (result == nullptr) {
        error = "Can't allocate memory for MsgArgDiagnosticInfo";
        LOG4CPLUS_ERROR(apiLogger(), "Attention:GUI will work incorrectly! " << error);
        return nullptr;
    }
    const int status = context().autoDiagnostics.getConnectionStatus();
    // The diagnostics give a plain int, and only numbers the protobuf enum knows may be cast to
    // it; any other is sent as NETWORK_STATUS_UNKNOWN.
    result->set_networkstatus(DiagnosticNetworkStatus_IsValid(status) ? static_cast<DiagnosticNetworkStatus>(status)
                                                                     : NETWORK_STATUS_UNKNOWN);
    return result;
}

// Nothing tells the client whether a shutdown was pending.
void DiagnosticCancelShutdownRequest::doProcessing(std::string&)
{
    context().autoDiagnostics.cancelShutdown();
}

void DiagnosticForceShutdownRequest::doProcessing(std::string&)
{
    context().autoDiagnostics.forceShutdown();
}

MsgArgsModuleStatus* DiagnosticGetModuleStatus::doProcessing(const MsgArgsModuleList& args, std::string& error)
{
    // Allocated before any module is asked, so a lack of memory ends the request without running a
    // status callback.
    std::unique_ptr<MsgArgsModuleStatus> result(
        newResult<MsgArgsModuleStatus>("Failed allocate memory for MsgArgsModuleStatus", error));
    if (!result) {
        return nullptr;
    }
    AutoDiagnostics& diagnostics = context().autoDiagnostics;
    // The map sorts the answer by module name, whatever order the client used, and holds each name
    // once.
    std::map<std::string, ModuleStatus> statuses;
    // An empty list asks for every module. Only the names decide this; no other field of the
    // arguments is read.
    if (args.modulename_size() == 0) {
        diagnostics.getModulesStatus(statuses);
    } else {
        for (const std::string& name : args.modulename()) {
            // A name repeated in the request is not queried again once it has a record: for A, B,
            // A the module A is asked once.
            if (statuses.count(name) != 0) {
                continue;
            }
            // A fresh record per module, so none shows another module's text or code.
            ModuleStatus status;
            if (diagnostics.getModuleStatus(name, status)) {
                statuses.emplace(name, status);
            } else {
                // An unknown name is left out of the answer and does not fail the request. The
                // name is the client's text, so it goes through logSafe, and the limited macro is
                // used because one request can carry many such names.
                HX_LOG_ERROR_LIMITED(apiLogger(), "Module not found: " << logSafe(name));
            }
        }
    }
    for (const auto& [name, status] : statuses) {
        ModuleStatusInfo* item = result->add_items();
        item->set_state(status.status);
        item->set_modulename(name);
        item->set_errormsg(status.message);
        item->set_statuscode(status.error);
        LOG4CPLUS_TRACE(apiLogger(), "Module: " << name << " - " << (status.status ? "1" : "0"));
    }
    return result.release();
}

MsgArgsPIDsList* DiagnosticGetPIDsList::doProcessing(std::string& error)
{
    MsgArgsPIDsList* result = newResult<MsgArgsPIDsList>("Failed allocate memory for MsgArgsPIDsList", error);
    if (result == nullptr) {
        return nullptr;
    }
    std::vector<int> pids;
    context().autoDiagnostics.getPIDsList(pids);
    for (const int pid : pids) {
        // The process ids keep the order in which the diagnostics list them.
        result->add_pidslist(static_cast<uint32_t>(pid));
    }
    return result;
}

void DiagnosticResetartService::doProcessing(std::string&)
{
    context().autoDiagnostics.restartService();
}

MsgArgsLoadKernResult* DiagnosticLoadKernelModule::doProcessing(std::string& error)
{
    // The command runs even when no answer can be built afterwards.
    const int loaded = context().autoDiagnostics.loadKernelModule();
    auto* result = new (std::nothrow) MsgArgsLoadKernResult();
    if (result == nullptr) {
        error = "internal error: nomem";
        return nullptr;
    }
    // The number is passed on unchanged, so a failed load is a normal result and not a request
    // error.
    result->set_result(loaded);
    return result;
}

MsgArgsBoolResult* DiagnosticCheckFDAPermission::doProcessing(std::string& error)
{
    MsgArgsBoolResult* result = newResult<MsgArgsBoolResult>("Failed allocate memory for MsgArgsBoolResult", error);
    if (result == nullptr) {
        return nullptr;
    }
    // The permission is checked anew for each request; a refusal is a false result, not an error.
    result->set_result(context().autoDiagnostics.checkFullDiskAccess());
    return result;
}

} // namespace Tivor::ServiceAPI
