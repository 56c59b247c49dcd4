/*
 * Fills the route table of the service when the dispatcher is constructed, linking each service
 * and operation name to a handler type. The server's shorter constructor, also here, creates this
 * dispatcher and hands it over. Adding an operation takes a handler class and one more route call.
 */
#include "Tivor/ServiceAPI/ServiceAPIDispatcher.h"

#include "Tivor/ServiceAPI/ServiceAPIServer.h"

#include "../service_handlers/ActionDecisionManagerRequest.h"
#include "../service_handlers/ConfigurationRequest.h"
#include "../service_handlers/DebugRequest.h"
#include "../service_handlers/DiagnosticRequest.h"
#include "../service_handlers/LogModulesRequest.h"
#include "../service_handlers/NotificationRequest.h"
#include "../service_handlers/SystemInfoRequest.h"

#include <memory>

namespace Tivor::ServiceAPI {

// The creator stays in the unique_ptr until addRoute has accepted it. If the key is already taken,
// addRoute returns false and the creator is deleted here; releasing it earlier would leak it.
template <typename Handler>
void ServiceAPIDispatcher::route(const std::string& service, const std::string& operation)
{
    auto creator = std::make_unique<ServerRequestCreator<Handler>>();
    if (addRoute(service, operation, creator.get())) {
        creator.release();
    }
}

// Requests are matched on these exact, case-sensitive strings: "Configuration" with "getBool" is
// stored and looked up as "Configuration.getBool". Changing a string here cuts off clients that
// still send the old one.
ServiceAPIDispatcher::ServiceAPIDispatcher()
{
    // One addRoute per route, in the order of the route table; handlers add their rows here.
    route<ConfigurationGetBoolReq>("Configuration", "getBool");
    route<ConfigurationSetBoolReq>("Configuration", "setBool");
    route<ConfigurationGetIntReq>("Configuration", "getInt");
    route<ConfigurationSetIntReq>("Configuration", "setInt");
    route<ConfigurationGetStringReq>("Configuration", "getString");
    route<ConfigurationSetStringReq>("Configuration", "setString");
    route<ConfigurationGetListIntReq>("Configuration", "getListInt");
    route<ConfigurationSetListIntReq>("Configuration", "setListInt");
    route<ConfigurationGetListStringReq>("Configuration", "getListString");
    route<ConfigurationSetListStringReq>("Configuration", "setListString");

    route<SystemInfoGetMUID>("SystemInfo", "getMUID");

    // The class name plays no part in the lookup: a request for
    // "ActionDecisionManager.askUserResponse" reaches this handler.
    route<ADMAskSuspiciousRequest>("ActionDecisionManager", "askUserResponse");
    route<NotificationSetNtfFilter>("Notification", "setNtfFilter");
    route<NotificationPostUserEvent>("Notification", "postUserEvent");

    route<CauseServiceCrash>("Debug", "unexpectedServiceCrash");
    route<DiagnosticStatusRequest>("Diagnostic", "getConnectionStatus");
    route<DiagnosticCancelShutdownRequest>("Diagnostic", "cancelPendingShutdown");
    route<DiagnosticForceShutdownRequest>("Diagnostic", "forceShutdown");
    route<DiagnosticGetModuleStatus>("Diagnostic", "getModuleStatus");
    route<DiagnosticGetPIDsList>("Diagnostic", "getPIDsList");
    route<DiagnosticResetartService>("Diagnostic", "restartService");
    route<DiagnosticLoadKernelModule>("Diagnostic", "loadKernelModule");
    route<DiagnosticCheckFDAPermission>("Diagnostic", "checkFDAPermission");

    // The service name clients must send is "Logger", although the handler types are called
    // LogModules.
    route<LogModulesSetRequest>("Logger", "setModulesLogLevel");
    route<LogModulesGetRequest>("Logger", "getModulesLogLevel");
}

// Passes no limits, so the default of the main constructor applies.
ServiceAPIServer::ServiceAPIServer(std::string frontendEndpoint, std::string keyFolder)
    : ServiceAPIServer(std::make_unique<ServiceAPIDispatcher>(), std::move(frontendEndpoint), std::move(keyFolder))
{
}

} // namespace Tivor::ServiceAPI
