// The cross-system file access layer lives in its own native library beside the engine's
// others; the coordinator binds its two lifecycle entries once and counts the instances
// that use them.
#include "CoordInternal.h"

#include "ResultCodes.h"

namespace {

using XSInitialize_t = ZETRESULT (*)(void** layer, uint32_t accessLevel);
using XSFinalize_t = ZETRESULT (*)(void* layer);

constexpr const char* kLibrary = "libZetxs.so";

} // namespace

extern "C" {

void* g_hXS;
uint32_t g_XShandles;
XSInitialize_t pXSInitialize;
XSFinalize_t pXSFinalize;
uint32_t g_access_level;

ZETRESULT XS_Load(void)
{
    if (g_hXS != nullptr) {
        ++g_XShandles;
        return ZET_OK;
    }
    // A bare name opens in the engine library folder, never through the loader's search.
    g_hXS = OSUtil_LoadLibraryExUTF8(kLibrary);
    if (g_hXS == nullptr)
        return ZET_E_MODULE_NOT_FOUND;
    g_XShandles = 1;
    pXSInitialize = reinterpret_cast<XSInitialize_t>(OSUtil_GetProcAddress(g_hXS, "XSInitialize"));
    pXSFinalize = reinterpret_cast<XSFinalize_t>(OSUtil_GetProcAddress(g_hXS, "XSFinalize"));
    if (pXSInitialize == nullptr || pXSFinalize == nullptr) {
        g_XShandles = 1;
        XS_Unload();
        return ZET_E_MODULE_INCOMPLETE;
    }
    return ZET_OK;
}

ZETRESULT XS_Unload(void)
{
    if (g_hXS == nullptr)
        return ZET_OK;
    if (g_XShandles > 0)
        --g_XShandles;
    if (g_XShandles == 0) {
        OSUtil_FreeLibrary(g_hXS);
        g_hXS = nullptr;
        pXSInitialize = nullptr;
        pXSFinalize = nullptr;
    }
    return ZET_OK;
}

ZETRESULT XS_Initialize(void** handle)
{
    if (handle == nullptr || pXSInitialize == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return pXSInitialize(handle, g_access_level);
}

ZETRESULT XS_Finalize(void* handle)
{
    if (handle == nullptr || pXSFinalize == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return pXSFinalize(handle);
}

ZETRESULT XS_Configure(uint32_t level)
{
    g_access_level = level;
    return ZET_OK;
}

} // extern "C"
