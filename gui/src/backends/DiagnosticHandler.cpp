/*
 * Puts the screens' health questions and shutdown commands to the service as Diagnostic requests,
 * each waited for at most RequestTimeoutMs. A query that gets no answer ends in a fixed value,
 * such as offline or not working, so callers see no separate error. The kernel and engine checks
 * all go through getModuleStatus and differ in which part of its reply they read. The permission
 * checks ask the version reader first and send nothing on systems too old for them.
 */
#include "DiagnosticHandler.h"

#include "Configuration.h"

#include <Tivor/ServiceAPIClient/Request.h>

#include <QDebug>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

namespace {

// Both names are sent to the service and compared with the name in its reply, so they must match
// its spelling exactly.
const QString KernelModule = QStringLiteral("FPModule");
const QString EngineModule = QStringLiteral("QIVAPIModule");

} // namespace

// Leaves _osVersion empty, which fails the version test, so both permission checks answer false.
DiagnosticHandler::DiagnosticHandler(QObject* parent) : QObject(parent) {}

DiagnosticHandler::DiagnosticHandler(ServiceAPIClient* client, Configuration* configuration,
                                     OSVersionReader osVersion, QObject* parent)
    : QObject(parent), _client(client), _configuration(configuration), _osVersion(std::move(osVersion))
{
}

int DiagnosticHandler::getNetworkStatus()
{
    if (_client == nullptr) {
        return CONNECTION_OFFLINE;
    }
    auto request = createRequest<MsgArgsNone, MsgArgDiagnosticInfo>(_client, "Diagnostic", "getConnectionStatus");
    if (!request->post()) {
        qWarning() << "Failed to post state request";
        return CONNECTION_OFFLINE;
    }
    const MsgArgDiagnosticInfo* result = request->waitResult(RequestTimeoutMs);
    // The service's "undetermined" has no name here and passes as it is.
    return result != nullptr ? static_cast<int>(result->networkstatus()) : static_cast<int>(CONNECTION_OFFLINE);
}

// Common path of the two shutdown commands: operation picks the service's method, and the two
// texts tell a request that could not be posted from one that brought no result.
void DiagnosticHandler::shutdownRequest(const char* operation, const char* postFailure, const char* noResult)
{
    if (_client == nullptr) {
        return;
    }
    auto request = createRequest<MsgArgsNone, MsgArgsNone>(_client, "Diagnostic", operation);
    if (!request->post()) {
        qWarning() << postFailure;
        return;
    }
    if (request->waitResult(RequestTimeoutMs) == nullptr) {
        qWarning() << noResult;
    }
}

void DiagnosticHandler::cancelPendingShutdown()
{
    shutdownRequest("cancelPendingShutdown", "Failed to cancel shutdown", "Failed to cancel shutdow");
}

void DiagnosticHandler::forceShutdown()
{
    shutdownRequest("forceShutdown", "Failed to force shutdown", "Failed to force shutdow");
}

void DiagnosticHandler::restartService()
{
    // Both writes go ahead of the restart request; the other way round, the service could come up
    // with the filters still on.
    qInfo() << "Disabling url filtering and malware filtering";
    // Safe mode starts without the filters that may have made the service fail.
    if (_configuration != nullptr) {
        _configuration->setBool(QStringLiteral("protection.url.malware.enable"), false, Configuration::PROFILE_DEFAULT);
        _configuration->setBool(QStringLiteral("protection.url.filtering.enable"), false,
                                Configuration::PROFILE_DEFAULT);
    }
    if (_client == nullptr) {
        return;
    }
    auto request = createRequest<MsgArgsNone, MsgArgsNone>(_client, "Diagnostic", "restartService");
    if (!request->post()) {
        qWarning() << "Failed to restart service in safe mode";
        return;
    }
    if (request->waitResult(RequestTimeoutMs) == nullptr) {
        qWarning() << "Failed restart service";
    }
}

ModuleStatusInfo DiagnosticHandler::getModuleStatus(const QString& moduleName)
{
    // Returned whenever there is no usable answer: state false and code 0x40000000 make the module
    // read as neither active nor loaded.
    ModuleStatusInfo fallback;
    fallback.set_state(false);
    fallback.set_statuscode(ModuleNotWorking);
    if (_client == nullptr) {
        return fallback;
    }
    const std::string name = moduleName.toUtf8().toStdString();
    auto request = createRequest<MsgArgsModuleList, MsgArgsModuleStatus>(_client, "Diagnostic", "getModuleStatus");
    request->args()->add_modulename(name);
    if (!request->post()) {
        qWarning() << "Failed to get module status";
        return fallback;
    }
    const MsgArgsModuleStatus* result = request->waitResult(RequestTimeoutMs);
    // The error text is read only from a completed request; for one still pending, the message
    // ends after the colon.
    if (result == nullptr) {
        qWarning().noquote() << "Failed to read response for getModuleStatus with error: " +
                                    QString::fromStdString(request->isCompleted() ? request->error() : std::string());
        return fallback;
    }
    // Several items count as no answer: none of them can be told to be the one asked for.
    if (result->items_size() == 1 && result->items(0).modulename() == name) {
        return result->items(0);
    }
    qWarning().noquote() << "Didn't recieve status for module: " + moduleName;
    return fallback;
}

bool DiagnosticHandler::isKernelModuleLoaded()
{
    // Any code but 0x40000000 counts as loaded, so a module reporting 0x40000016 is loaded
    // although it lacks Full Disk Access.
    return getModuleStatus(KernelModule).statuscode() != ModuleNotWorking;
}

bool DiagnosticHandler::isKernelModuleActive()
{
    return getModuleStatus(KernelModule).state();
}

bool DiagnosticHandler::isKernelModuleFDANeeded()
{
    if (!isCatalinaOrNewer(_osVersion)) {
        qInfo() << "Kernel FDA permission is not needed";
        return false;
    }
    // The fallback's 0x40000000 is not 0x40000016, so a failed query never reports a missing
    // permission.
    return getModuleStatus(KernelModule).statuscode() == ModuleLacksFullDiskAccess;
}

bool DiagnosticHandler::isQIVAPIModuleLoaded()
{
    // Unlike isKernelModuleLoaded, this goes by the state flag and not by the status code.
    return getModuleStatus(EngineModule).state();
}

bool DiagnosticHandler::isFDANeeded()
{
    if (!isCatalinaOrNewer(_osVersion)) {
        qInfo() << "FDA permission is not needed";
        return false;
    }
    if (_client == nullptr) {
        return false;
    }
    auto request = createRequest<MsgArgsNone, MsgArgsBoolResult>(_client, "Diagnostic", "checkFDAPermission");
    if (!request->post()) {
        qWarning() << "Failed to post Diagnostic.checkFDAPermission request";
        return false;
    }
    const MsgArgsBoolResult* result = request->waitResult(RequestTimeoutMs);
    if (result == nullptr) {
        qWarning().noquote() << "Failed to get Diagnostic.checkFDAPermission request result with error: " +
                                    QString::fromStdString(request->isCompleted() ? request->error() : std::string());
        return false;
    }
    qInfo().noquote() << QStringLiteral("FDA permission for hx_service is ") +
                             (result->result() ? "granted" : "not granted");
    // The service says whether access is granted, the caller asks whether it is still needed,
    // hence the negation: granted gives false.
    return !result->result();
}

} // namespace Tivor::Gui
