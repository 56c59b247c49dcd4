// The CApiRequest layer and every (Args, Result) pair the facade sends.
#include "hx/cmd/CApiRequest.h"

namespace hx::cmd {

// The connection must not be null, since it is used at once. Asking for the client with true makes
// the constructor wait until the service is reachable, so building a request can block or throw
// before any argument is set.
template <typename Args, typename Result>
CApiRequest<Args, Result>::CApiRequest(IServiceConnection* connection, const std::string& service,
                                       const std::string& operation)
    : _connection(connection)
{
    Tivor::ServiceAPI::ServiceAPIClient* client = _connection->getConnection(true);
    if (client != nullptr) {
        _request = Tivor::ServiceAPI::createRequest<Args, Result>(client, service, operation);
    }
    // One test covers both failures: without a client _request was not assigned, and createRequest
    // may have returned nothing. requestName() then yields an empty text, so the exception names
    // no operation.
    if (_request.isNull()) {
        throw CApiException("Cannot create the request", requestName());
    }
}

template <typename Args, typename Result>
Args* CApiRequest<Args, Result>::args()
{
    // Callers fetch this pointer again for every field they set, and have to be done with it
    // before perform() posts the message.
    return _request->args();
}

// Posts the message, waits up to ResponseTimeoutMs and hands back the answer, or throws
// CApiException; callers therefore use the result without a null test. They read it through a raw
// pointer while the request object is still in scope, and copy out what they return.
template <typename Args, typename Result>
Result* CApiRequest<Args, Result>::perform()
{
    if (!_request->post()) {
        throw CApiException("Can't perform the request", requestName());
    }
    Result* result = _request->waitResult(ResponseTimeoutMs);
    // The service's own text says more than a missing result would.
    if (!_request->error().empty()) {
        throw CApiException(_request->error(), requestName());
    }
    if (result == nullptr) {
        throw CApiException("Invalid response", requestName());
    }
    return result;
}

template <typename Args, typename Result>
std::string CApiRequest<Args, Result>::requestName() const
{
    // The constructor calls this while _request may still be null, so the test keeps its error
    // path from dereferencing it.
    if (_request.isNull()) {
        return {};
    }
    return _request->service() + "." + _request->operation();
}

using namespace Tivor::ServiceAPI;

// Configuration
template class CApiRequest<MsgArgsOptionKey, MsgArgsOptionBool>;
// The member bodies live in this source file, so a pair used elsewhere links only if it is listed
// here. Getters send MsgArgsOptionKey, setters send the typed message, and both are answered with
// the typed one.
template class CApiRequest<MsgArgsOptionBool, MsgArgsOptionBool>;
template class CApiRequest<MsgArgsOptionKey, MsgArgsOptionInt>;
template class CApiRequest<MsgArgsOptionInt, MsgArgsOptionInt>;
template class CApiRequest<MsgArgsOptionKey, MsgArgsOptionListInt>;
template class CApiRequest<MsgArgsOptionListInt, MsgArgsOptionListInt>;
template class CApiRequest<MsgArgsOptionKey, MsgArgsOptionString>;
template class CApiRequest<MsgArgsOptionString, MsgArgsOptionString>;
template class CApiRequest<MsgArgsOptionKey, MsgArgsOptionListString>;
template class CApiRequest<MsgArgsOptionListString, MsgArgsOptionListString>;
// Logger, Notification
template class CApiRequest<MsgArgsNone, MsgArgsLogLevels>;
template class CApiRequest<MsgArgsLogLevels, MsgArgsNone>;
template class CApiRequest<MsgFilterList, MsgArgsNone>;
// Scan
template class CApiRequest<MsgArgsNone, MsgArgsScanIdList>;
template class CApiRequest<MsgArgsScanConfig, MsgArgsScanId>;
template class CApiRequest<MsgArgsScanId, MsgArgsNone>;
template class CApiRequest<MsgArgsScanId, MsgArgsScanConfig>;
// Reports
template class CApiRequest<MsgArgsReportParameters, MsgArgsReport>;
// Listed once although resetEvents and forceShutdown both use it: a second explicit instantiation
// of the same pair is an error.
template class CApiRequest<MsgArgsNone, MsgArgsNone>;
template class CApiRequest<MsgArgsURLStatParameters, URLStatistics>;
template class CApiRequest<MsgArgsNone, MsgArgsStatCounters>;
template class CApiRequest<MsgArgsReportParameters, MsgArgsEventsCount>;
// Quarantine
template class CApiRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo>;
template class CApiRequest<MsgArgsQuarantineItem, MsgArgsQuarantineItemInfo>;
template class CApiRequest<MsgArgsQuarantineItem, MsgArgsNone>;
template class CApiRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineCount>;
// Update
template class CApiRequest<MsgArgsUpdateNow, MsgArgsNone>;
template class CApiRequest<MsgArgsNone, MsgArgsSignatureFilesInfo>;
template class CApiRequest<MsgArgsSignatureFilesInfo, MsgArgsNone>;
// Cache
template class CApiRequest<MsgArgsNone, MsgArgsQivProxyContent>;
template class CApiRequest<MsgArgsNone, MsgArgsCacheSize>;
// Diagnostic
template class CApiRequest<MsgArgsNone, MsgArgsPIDsList>;
template class CApiRequest<MsgArgsNone, MsgArgDiagnosticInfo>;
template class CApiRequest<MsgArgsModuleList, MsgArgsModuleStatus>;
// Scheduler
template class CApiRequest<MsgArgsSchedulerTaskConfig, MsgArgsTaskId>;
template class CApiRequest<MsgArgsTaskId, MsgArgsNone>;
template class CApiRequest<MsgArgsNone, MsgArgsTaskIdList>;
template class CApiRequest<MsgArgsTaskId, MsgArgsSchedulerTaskConfig>;
template class CApiRequest<MsgArgsSchedulerTaskConfig, MsgArgsNone>;
// SystemInfo, Qivapi
template class CApiRequest<MsgArgsNone, MsgArgsMuid>;
template class CApiRequest<MsgArgMalwarenameRequest, MalwareInfo>;

} // namespace hx::cmd
