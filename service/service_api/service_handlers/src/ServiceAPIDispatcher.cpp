/*
 * Builds the table that maps a service name and an operation name to the handler class that
 * answers them. The constructor fills it by calling route() once for each pair, and route()
 * registers a small creator object for the handler class. Such a creator makes a new handler each
 * time it is asked, and passes it the shared context if the handler's constructor takes one. A new
 * request handler needs its header included here and a row in the constructor.
 */
#include "Tivor/ServiceAPIHandlers/ServiceAPIDispatcher.h"

#include "ActionDecisionManagerRequest.h"
#include "CacheRequest.h"
#include "ConfigurationRequest.h"
#include "DataBaseRequest.h"
#include "DebugRequest.h"
#include "DiagnosticRequest.h"
#include "LogModulesRequest.h"
#include "NotificationRequest.h"
#include "QivapiRequest.h"
#include "QuarantineRequest.h"
#include "STSRequest.h"
#include "ScanRequest.h"
#include "SchedulerRequest.h"
#include "SystemInfoRequest.h"
#include "UpdateRequest.h"
#include "UpgradeRequest.h"
#include "URLSchedulerRequest.h"
#include "VPNRequest.h"
#include "ZaZodizozRequest.h"

#include <memory>
#include <type_traits>

namespace Tivor::ServiceAPI {

namespace {

// Hands the route table's context to the handlers that call other parts of the service.
template <typename Handler>
class HandlerCreator final : public AbstractServerRequestCreator {
public:
    // Keeps only a reference, so the context must outlive the creator.
    explicit HandlerCreator(const HandlerContext& context) : _context(context) {}

    // Returns a new handler on each call, so no state is carried from one handler to the next
    // through the creator. The caller receives a raw pointer.
    AbstractServerRequest* create() override
    {
        // Decided at compile time for each handler class. The branch not chosen is never
        // instantiated, so a handler without a default constructor compiles, and so does one that
        // knows nothing of the context.
        if constexpr (std::is_constructible_v<Handler, const HandlerContext&>) {
            return new Handler(_context);
        } else {
            return new Handler();
        }
    }

private:
    const HandlerContext& _context;
};

} // namespace

// Registers one creator for a pair of names. The template is defined in this source file, so it
// can be instantiated only from here, which is why the table is filled in this constructor.
template <typename Handler>
void ServiceAPIDispatcher::route(const std::string& service, const std::string& operation)
{
    auto creator = std::make_unique<HandlerCreator<Handler>>(_context);
    // The table owns the creator only if addRoute returns true, and then the unique_ptr must let
    // go of it. If the route is refused, the unique_ptr still owns the creator and deletes it, and
    // the constructor goes on without an error.
    if (addRoute(service, operation, creator.get())) {
        creator.release();
    }
}

ServiceAPIDispatcher::ServiceAPIDispatcher(const HandlerContext& context) : _context(context)
{
    // One addRoute per route, in the order of the route table; handlers add their rows here.
    route<ConfigurationGetBoolReq>("Configuration", "getBool");
    // The two strings are what a client sends, while the class name is internal. Renaming a class
    // changes nothing for clients; changing a string breaks those that use it.
    route<ConfigurationSetBoolReq>("Configuration", "setBool");
    route<ConfigurationGetIntReq>("Configuration", "getInt");
    route<ConfigurationSetIntReq>("Configuration", "setInt");
    route<ConfigurationGetStringReq>("Configuration", "getString");
    route<ConfigurationSetStringReq>("Configuration", "setString");
    route<ConfigurationGetListIntReq>("Configuration", "getListInt");
    route<ConfigurationSetListIntReq>("Configuration", "setListInt");
    route<ConfigurationGetListStringReq>("Configuration", "getListString");
    route<ConfigurationSetListStringReq>("Configuration", "setListString");

    route<GetEvents>("Reports", "getEvents");
    route<ResetEvents>("Reports", "resetEvents");
    route<GetEventCounters>("Reports", "getEventsCount");
    route<GetStatCounters>("Reports", "getStatCounters");
    route<GetUrlStatCounters>("Reports", "getUrlStatCounters");
    route<ResetUrlStatCounters>("Reports", "resetUrlStatCounters");

    // The scan and scheduler handlers can be built from the context, so their creators pass it on;
    // they find the scan manager and the scheduler in it.
    route<ScanStartReq>("Scan", "start");
    route<ScanPauseReq>("Scan", "pause");
    route<ScanResumeReq>("Scan", "resume");
    route<ScanCancelReq>("Scan", "cancel");
    route<ScanListReq>("Scan", "list");
    route<ScanStateReq>("Scan", "state");
    route<ScanConfigReq>("Scan", "config");
    // Class and operation names need not match: here ScanConfigUpdateReq answers "updateConfig".
    route<ScanConfigUpdateReq>("Scan", "updateConfig");
    route<ScanAttachReq>("Scan", "attach");
    route<ScanDetachReq>("Scan", "detach");

    route<SchedulerAddTaskReq>("Scheduler", "addTask");
    route<SchedulerDeleteTaskReq>("Scheduler", "deleteTask");
    route<SchedulerListTasksReq>("Scheduler", "listTasks");
    route<SchedulerForceStartTaskReq>("Scheduler", "forceStartTask");
    route<SchedulerTaskConfigReq>("Scheduler", "taskConfig");
    route<SchedulerUpdateTaskConfigReq>("Scheduler", "updateTaskConfig");

    route<SystemInfoGetMUID>("SystemInfo", "getMUID");

    route<QuarantineGetItemsCountRequest>("Quarantine", "getItemsCount");
    route<QuarantineGetItemsRequest>("Quarantine", "getItems");
    route<QuarantineGetItemInfoRequest>("Quarantine", "getItemInfo");
    route<QuarantineDeleteItemRequest>("Quarantine", "deleteItem");
    route<QuarantineRestoreItemRequest>("Quarantine", "restoreItem");
    route<QuarantineUnRestoreItemRequest>("Quarantine", "unRestoreItem");
    route<QuarantineSetExcludesRequest>("Quarantine", "setExcludes");

    // Several services in this group have a single operation. They need no other setup, because a
    // service exists for clients through its rows alone.
    route<ADMAskSuspiciousRequest>("ActionDecisionManager", "askUserResponse");
    route<NotificationSetNtfFilter>("Notification", "setNtfFilter");
    route<NotificationPostUserEvent>("Notification", "postUserEvent");
    route<QivapiRequest>("Qivapi", "getMalwareName");
    route<UpdateNow>("Update", "updateNow");
    route<UpdateSigFiles>("Update", "updateSigFiles");
    route<GetCurrentFilesInfo>("Update", "currentFilesInfo");
    route<UpgradeProduct>("Upgrade", "upgradeProduct");
    route<UpgradeEngineUpdate>("Upgrade", "upgradeEngineUpdate");

    route<CauseServiceCrash>("Debug", "unexpectedServiceCrash");
    route<DiagnosticStatusRequest>("Diagnostic", "getConnectionStatus");
    route<DiagnosticCancelShutdownRequest>("Diagnostic", "cancelPendingShutdown");
    route<DiagnosticForceShutdownRequest>("Diagnostic", "forceShutdown");
    route<DiagnosticGetModuleStatus>("Diagnostic", "getModuleStatus");
    route<DiagnosticGetPIDsList>("Diagnostic", "getPIDsList");
    route<DiagnosticResetartService>("Diagnostic", "restartService");
    route<DiagnosticLoadKernelModule>("Diagnostic", "loadKernelModule");
    route<DiagnosticCheckFDAPermission>("Diagnostic", "checkFDAPermission");

    route<LogModulesSetRequest>("Logger", "setModulesLogLevel");
    route<LogModulesGetRequest>("Logger", "getModulesLogLevel");

    route<URLFilteringConfigureSchedule>("URLScheduler", "configureSchedule");
    route<URLFilteringGetSchedule>("URLScheduler", "getSchedule");

    route<ClearCacheRequest>("Cache", "clearCache");
    route<DumpCacheRequest>("Cache", "dumpCache");

    // VPN below has a "login" too. The two do not clash, because a route is the service and the
    // operation together.
    route<STSLoginRequest>("STS", "login");
    // A separate operation and not an optional argument: this handler reads a password from its
    // message, while plain "login" takes no message at all.
    route<STSLoginWithCredentialsRequest>("STS", "loginWithCredentials");
    route<ZaZodizozGetAccountRequest>("ZaZodizoz", "getZaZodizoz");
    route<ZaZodizozGetLoginUserRequest>("ZaZodizoz", "getLoginUser");

    route<VPNGetStateReq>("VPN", "getState");
    route<VPNGetCountriesListReq>("VPN", "getCountries");
    route<VPNGetTrafficStatsReq>("VPN", "getTrafficStats");
    route<VPNLoginReq>("VPN", "login");
    route<VPNConnectReq>("VPN", "connect");
    route<VPNDisconnectReq>("VPN", "disconnect");
    route<VPNGetCountryReq>("VPN", "getCountry");
}

} // namespace Tivor::ServiceAPI
