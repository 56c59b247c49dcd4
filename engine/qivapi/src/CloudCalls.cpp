// The entry points whose work needs the cloud or the signature catalog. Sample
// submission goes through the sample channel and signature updates through the
// update runs.
#include "Internal.h"
#include "SignatureUpdate.h"

#include <cstring>

namespace {

// Each exported call turns the caller's handle into an instance, and a file-local helper checks
// the arguments before passing the work on to the query, update or send routine. The configuration
// and send calls hold a SharedUpdateLock throughout; Qivapi_FreeConfigSys takes no lock. The
// helpers test the instance first, so a null instance and one without an analysis system both give
// ZET_E_NO_MEMORY, whatever the other arguments are.
bool hasAnalysisSystem(const QivapiInstance* instance)
{
    return instance != nullptr && instance->analysisSystem != nullptr;
}

ZETRESULT getClid(QivapiInstance* instance, std::uint32_t kind, void* data)
{
    if (!hasAnalysisSystem(instance))
        return ZET_E_NO_MEMORY;
    if (kind != QIVAPI_CLID_INFO_IEXM_KIND)
        return ZET_E_ACCESS_DENIED;
    auto* query = static_cast<QIVAPI_CLID_INFO_IEXM*>(data);
    // Entries may be null only while NumIEXM is 0: a count of 3 with null Entries gives
    // ZET_E_INVALID_STATE.
    if (query == nullptr || (query->NumIEXM > 0 && query->Entries == nullptr))
        return ZET_E_INVALID_STATE;
    return IEXMQuery(instance, query);
}

ZETRESULT setClid(QivapiInstance* instance, std::uint32_t kind, void* data, void* result)
{
    if (!hasAnalysisSystem(instance))
        return ZET_E_NO_MEMORY;
    if (kind != QIVAPI_CLID_UPDATE_QIVSIG && kind != QIVAPI_CLID_UPDATE_SWITCH_QIVSIG)
        return ZET_E_ACCESS_DENIED;
    const auto* command = static_cast<const INFO_UPDATE_QIVSIG*>(data);
    auto* list = static_cast<QIVAPI_UPDATE_RESULT_LIST*>(result);
    // The size must match exactly, so a command laid out with another size is refused before its
    // other fields are used.
    if (command == nullptr || list == nullptr || command->cbSize != sizeof(INFO_UPDATE_QIVSIG))
        return ZET_E_INVALID_STATE;
    // Emptied before the AS_UpdateSystem check, so that failure leaves the caller an empty list;
    // the earlier returns leave it untouched.
    list->Count = 0;
    list->First = nullptr;
    if (zetas().AS_UpdateSystem == nullptr)
        return ZET_E_NO_MEMORY;
    return runSignatureUpdate(instance, kind, command, list);
}

ZETRESULT sendFile(QivapiInstance* instance, QIVAPI_ITEM item, const QIVAPI_DETECTION_INFO* info)
{
    if (!hasAnalysisSystem(instance))
        return ZET_E_NO_MEMORY;
    auto* opened = static_cast<QivapiItem*>(item);
    if (opened == nullptr)
        return ZET_E_INVALID_STATE;
    if (opened->type != QIVAPI_ITEM_FILE)
        return ZET_E_BAD_FORMAT;
    return QIVAPI_INT_SendFile(instance, opened, info);
}

} // namespace

QIVAPI_EXPORT ZETRESULT Qivapi_GetConfigClid(QIVAPI_CLID clid, std::uint32_t kind, void* data)
{
    SharedUpdateLock lock;
    LOG_StartFunc(kLogGetConfigClid, 3, reinterpret_cast<long>(clid), static_cast<long>(kind),
                  reinterpret_cast<long>(data));
    return LOG_EndFunc(kLogGetConfigClid, getClid(instanceOf(clid), kind, data));
}

QIVAPI_EXPORT ZETRESULT Qivapi_SetConfigClid(QIVAPI_CLID clid, std::uint32_t kind, void* data, void* result)
{
    // Declared before the lock, so it is taken first and given up last: the shared lock is already
    // released when the run guard ends.
    SignatureRunGuard run;
    SharedUpdateLock lock;
    LOG_StartFunc(kLogSetConfigClid, 4, reinterpret_cast<long>(clid), static_cast<long>(kind),
                  reinterpret_cast<long>(data), reinterpret_cast<long>(result));
    return LOG_EndFunc(kLogSetConfigClid, setClid(instanceOf(clid), kind, data, result));
}

QIVAPI_EXPORT ZETRESULT Qivapi_FreeConfigSys(void* list)
{
    auto* results = static_cast<QIVAPI_UPDATE_RESULT_LIST*>(list);
    if (results == nullptr)
        return ZET_E_INVALID_STATE;
    freeUpdateResults(results);
    return ZET_OK;
}

QIVAPI_EXPORT ZETRESULT Qivapi_SendFile(QIVAPI_CLID clid, QIVAPI_ITEM item, QIVAPI_DETECTION_INFO* info)
{
    SharedUpdateLock lock;
    return sendFile(instanceOf(clid), item, info);
}
