/*
 * Loads the engine's shared library and publishes its entry points as one table of function
 * pointers. LoadModules fills the table, engine() hands out a reference to it, and FreeModules
 * empties it and closes the library. The table and the library handle are process-wide state
 * without a lock of their own.
 */
#include "EngineLibrary.h"

#include "QivapiLogger.h"
#include "QivapiWire.h"

#include <dlfcn.h>

namespace Tivor::QivapiServer {

namespace {

EngineApi g_api;
void* g_library = nullptr;

// The slot's type supplies the cast, so the name passed must belong to the function that slot was
// declared from.
template <typename F>
bool bind(void* library, const char* name, F& slot)
{
    slot = reinterpret_cast<F>(::dlsym(library, name));
    return slot != nullptr;
}

} // namespace

const EngineApi& engine()
{
    return g_api;
}

std::uint32_t LoadModules(const std::string& qivapiPath)
{
    // Once loaded, later calls succeed without looking at the path, until FreeModules runs.
    if (g_library != nullptr)
        return QivapiWire::QIVAPI_SERVER_OK;
    const std::string file = qivapiPath + "/libqivapi.so";
    if (file.size() >= 4097)
        return QivapiWire::QIVAPI_SERVER_NO_LIBRARY;
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        LOGGER_log("SERVER LoadModules: %s", ::dlerror());
        return QivapiWire::QIVAPI_SERVER_NO_LIBRARY;
    }
    // Binding goes to a local table and stops at the first missing name, so engine() never exposes
    // a half-filled one.
    EngineApi api;
    const bool complete = bind(library, "Qivapi_SetConfigDebug", api.SetConfigDebug)
        && bind(library, "Qivapi_InitializeAntiMalwareSystem", api.InitializeAntiMalwareSystem)
        && bind(library, "Qivapi_FreeAntiMalwareSystem", api.FreeAntiMalwareSystem)
        && bind(library, "Qivapi_GetConfigSystem", api.GetConfigSystem)
        && bind(library, "Qivapi_SetConfigSystem", api.SetConfigSystem)
        && bind(library, "Qivapi_GetConfigClid", api.GetConfigClid)
        && bind(library, "Qivapi_FreeConfigSys", api.FreeConfigSys)
        && bind(library, "Qivapi_SetConfigClid", api.SetConfigClid)
        && bind(library, "Qivapi_IsValidClid", api.IsValidClid)
        && bind(library, "Qivapi_OpenItem", api.OpenItem)
        && bind(library, "Qivapi_CloseItem", api.CloseItem)
        && bind(library, "Qivapi_GetConfigItem", api.GetConfigItem)
        && bind(library, "Qivapi_SetConfigAnalysis", api.SetConfigAnalysis)
        && bind(library, "Qivapi_AntiMalwareAnalysis", api.AntiMalwareAnalysis)
        && bind(library, "Qivapi_SendFile", api.SendFile)
        && bind(library, "Qivapi_HTTPRequest", api.HTTPRequest)
        && bind(library, "Qivapi_FreeHTTPRequest", api.FreeHTTPRequest);
    if (!complete) {
        LOGGER_log("SERVER LoadModules: %s lacks an entry point", file.c_str());
        ::dlclose(library);
        return QivapiWire::QIVAPI_SERVER_NO_LIBRARY;
    }
    g_api = api;
    g_library = library;
    return QivapiWire::QIVAPI_SERVER_OK;
}

// Pointers copied from engine() dangle after this, so no engine call may be running or follow.
void FreeModules()
{
    if (g_library != nullptr)
        ::dlclose(g_library);
    g_library = nullptr;
    g_api = EngineApi{};
}

} // namespace Tivor::QivapiServer
