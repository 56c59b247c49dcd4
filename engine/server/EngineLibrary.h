// The engine library (libqivapi.so) and its 17 entry points, bound by name.
#pragma once

#include "qivapi.h"

#include <string>

namespace Tivor::QivapiServer {

struct EngineApi {
    decltype(&Qivapi_SetConfigDebug) SetConfigDebug = nullptr;
    decltype(&Qivapi_InitializeAntiMalwareSystem) InitializeAntiMalwareSystem = nullptr;
    decltype(&Qivapi_FreeAntiMalwareSystem) FreeAntiMalwareSystem = nullptr;
    decltype(&Qivapi_GetConfigSystem) GetConfigSystem = nullptr;
    decltype(&Qivapi_SetConfigSystem) SetConfigSystem = nullptr;
    decltype(&Qivapi_GetConfigClid) GetConfigClid = nullptr;
    decltype(&Qivapi_FreeConfigSys) FreeConfigSys = nullptr;
    decltype(&Qivapi_SetConfigClid) SetConfigClid = nullptr;
    decltype(&Qivapi_IsValidClid) IsValidClid = nullptr;
    decltype(&Qivapi_OpenItem) OpenItem = nullptr;
    decltype(&Qivapi_CloseItem) CloseItem = nullptr;
    decltype(&Qivapi_GetConfigItem) GetConfigItem = nullptr;
    decltype(&Qivapi_SetConfigAnalysis) SetConfigAnalysis = nullptr;
    decltype(&Qivapi_AntiMalwareAnalysis) AntiMalwareAnalysis = nullptr;
    decltype(&Qivapi_SendFile) SendFile = nullptr;
    decltype(&Qivapi_HTTPRequest) HTTPRequest = nullptr;
    decltype(&Qivapi_FreeHTTPRequest) FreeHTTPRequest = nullptr;
};

// The bound entry points; valid once LoadModules succeeded.
const EngineApi& engine();

// Opens <qivapiPath>/libqivapi.so once per process and binds every entry point.
// 0, or 14 (QIVAPI_SERVER_NO_LIBRARY) when the file does not open or lacks a name.
// Call with the registry lock held.
std::uint32_t LoadModules(const std::string& qivapiPath);
void FreeModules();

} // namespace Tivor::QivapiServer
