// Process-wide settings and facts: versions, machine identifier, process id,
// signature date (from the local catalog), folders and the network record.
#include "Internal.h"
#include "SignatureCatalog.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr char kEngineVersion[] = "04.06.04.0064";
constexpr char kInterfaceVersion[] = "01.06.00.0000";

// The kinds that take a size accept any buffer large enough; a smaller one gets
// QIVAPI_E_WRONG_SIZE and the needed size in *size, so a caller can retry with the right one. data
// must not be null even then. On success *size stays as the caller gave it.
ZETRESULT getSystem(std::uint32_t kind, void* data, std::uint32_t* size)
{
    if (data == nullptr)
        return ZET_E_INVALID_STATE;
    switch (kind) {
    case QIVAPI_SYSTEM_INFO_VERSIONS: {
        // This record tells its own size, so the caller must fill in cbSize beforehand; size is
        // not looked at and may be null.
        auto* versions = static_cast<QIVAPI_VERSIONS*>(data);
        if (versions->cbSize != sizeof(QIVAPI_VERSIONS))
            return ZET_E_FAIL;
        std::snprintf(versions->EngineVersion, sizeof versions->EngineVersion, "%s", kEngineVersion);
        std::snprintf(versions->InterfaceVersion, sizeof versions->InterfaceVersion, "%s", kInterfaceVersion);
        return ZET_OK;
    }
    case QIVAPI_SYSTEM_INFO_UPDATE: {
        if (size == nullptr)
            return ZET_E_INVALID_STATE;
        if (*size < sizeof(QIVAPI_UPDATE_INFO)) {
            *size = sizeof(QIVAPI_UPDATE_INFO);
            return QIVAPI_E_WRONG_SIZE;
        }
        auto* info = static_cast<QIVAPI_UPDATE_INFO*>(data);
        std::snprintf(info->DestinationPath, sizeof info->DestinationPath, "%s", CONFIG_Get()->sigsPath);
        return GetUpdateInfo(info);
    }
    case QIVAPI_SYSTEM_MACHINE_ID:
        if (size == nullptr)
            return ZET_E_INVALID_STATE;
        if (*size < kMachineIdLength) {
            *size = kMachineIdLength;
            return QIVAPI_E_WRONG_SIZE;
        }
        // Exactly kMachineIdLength bytes without a terminating zero: a caller who wants a string
        // must add it.
        std::memcpy(data, CONFIG_Get()->muid, kMachineIdLength);
        return ZET_OK;
    case QIVAPI_SYSTEM_PROCESS_ID: {
        if (size == nullptr)
            return ZET_E_INVALID_STATE;
        if (*size < sizeof(std::uint32_t)) {
            *size = sizeof(std::uint32_t);
            return QIVAPI_E_WRONG_SIZE;
        }
        const auto pid = static_cast<std::uint32_t>(::getpid());
        std::memcpy(data, &pid, sizeof pid);
        return ZET_OK;
    }
    default:
        return ZET_E_ACCESS_DENIED;
    }
}

// Takes at most size bytes, ended early by a zero byte if there is one. Text that would leave no
// room for the terminator is refused before the field is touched, so the old value survives: an
// 8-byte field takes 7 characters and refuses 8.
template <std::size_t N>
ZETRESULT storeText(char (&field)[N], const void* data, std::uint32_t size)
{
    const auto* text = static_cast<const char*>(data);
    const std::size_t length = ::strnlen(text, size);
    if (length >= N)
        return ZET_E_INVALID_STATE;
    std::memcpy(field, text, length);
    field[length] = '\0';
    return ZET_OK;
}

ZETRESULT setSystem(std::uint32_t kind, void* data, std::uint32_t* size)
{
    if (data == nullptr || size == nullptr)
        return ZET_E_INVALID_STATE;
    QIVAPI_CONFIG* config = CONFIG_Get();
    switch (kind) {
    case QIVAPI_SYSTEM_NET_CONFIG: {
        std::uint32_t declared = 0;
        // Two sizes must equal kNetConfigSize: the caller's, checked before anything is read from
        // the buffer, and the one the record declares in its leading four bytes.
        if (*size != kNetConfigSize)
            return ZET_E_INVALID_STATE;
        std::memcpy(&declared, data, sizeof declared);
        if (declared != kNetConfigSize)
            return ZET_E_INVALID_STATE;
        return iQIVAPIUTIL_SetNetworkParams(data);
    }
    case QIVAPI_SYSTEM_MACHINE_ID:
        // Unlike the query, this demands the exact length: a longer identifier is refused as well.
        if (*size != kMachineIdLength) {
            *size = kMachineIdLength;
            return QIVAPI_E_WRONG_SIZE;
        }
        std::memcpy(config->muid, data, kMachineIdLength);
        config->muid[kMachineIdLength] = '\0';
        CONFIG_LoadConfiguration(1);
        return ZET_OK;
    case QIVAPI_SYSTEM_SIGS_PATH: {
        const ZETRESULT stored = storeText(config->sigsPath, data, *size);
        // Raised only once the path was really stored; a refused path leaves both the folder and
        // the flag as they were.
        if (stored == ZET_OK)
            config->sigsPathConfigured = 1;
        return stored;
    }
    case QIVAPI_SYSTEM_DATA_PATH:
        return storeText(config->dataPath, data, *size);
    default:
        return ZET_E_ACCESS_DENIED;
    }
}

} // namespace

QIVAPI_EXPORT ZETRESULT Qivapi_GetConfigSystem(std::uint32_t kind, void* data, std::uint32_t* size)
{
    SharedUpdateLock lock;
    return getSystem(kind, data, size);
}

QIVAPI_EXPORT ZETRESULT Qivapi_SetConfigSystem(std::uint32_t kind, void* data, std::uint32_t* size)
{
    SharedUpdateLock lock;
    return setSystem(kind, data, size);
}
