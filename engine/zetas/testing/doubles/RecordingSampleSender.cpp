// A stand-in for the sample channel (libZetsrf): a manager whose properties and actions are
// recorded.
#include "CallLog.h"

using hxdouble::hex;
using hxdouble::record;

namespace {
int g_manager;
} // namespace

HXDOUBLE_EXPORT uint32_t ZETSRF_CreateManager(void** manager)
{
    record("CreateManager");
    *manager = &g_manager;
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETSRF_ReleaseManager(void*)
{
    record("ReleaseManager");
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETSRF_Action(void*, uint32_t action)
{
    record("Action %u", action);
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETSRF_SetProperty(void*, uint32_t id, const void* data, uint32_t length)
{
    record("SetProperty %u %u: %s", id, length, hex(data, length).c_str());
    return 0;
}
