// What the services take from the coordinator: the system items they are configured with, and
// the items under which the plug-ins find them.
#include "AnalysisSystem.h"

namespace zetas {

ZETRESULT publishHandle(COORD_CLID* coordinator, uint32_t item, const void* handle)
{
    const uint32_t value = word(handle);
    return COORD_SetConfig(coordinator, item, &value, sizeof value);
}

ZETRESULT readSystemItem(COORD_CLID* coordinator, uint32_t item, SystemItem& out)
{
    uint32_t length = 0;
    const ZETRESULT queried = COORD_GetConfig(coordinator, item, nullptr, &length);
    if (length == 0)
        return queried;
    out.data = Pmalloc(length);
    if (out.data == nullptr)
        return ZET_E_NO_MEMORY;
    out.size = length;
    return COORD_GetConfig(coordinator, item, out.data, &out.size);
}

} // namespace zetas
