// The sample channel stays inert until the cloud communication library exists:
// no manager or request can be made, so every call on a handle finds none. The
// full set of names is there so that the function interface binds the module.
#include "zetsrf.h"

namespace {

constexpr uint32_t kFail = 0xC0000001u;
constexpr uint32_t kInvalidHandle = 0xC0000003u;

} // namespace

uint32_t ZETSRF_CreateManager(void** manager)
{
    if (manager != nullptr)
        *manager = nullptr;
    return kFail;
}

uint32_t ZETSRF_DuplicateManager(void*, void** copy)
{
    if (copy != nullptr)
        *copy = nullptr;
    return kInvalidHandle;
}

uint32_t ZETSRF_CreateRequest(void*, void** request)
{
    if (request != nullptr)
        *request = nullptr;
    return kFail;
}

uint32_t ZETSRF_ReleaseManager(void*)
{
    return kInvalidHandle;
}

uint32_t ZETSRF_ReleaseRequest(void*)
{
    return kInvalidHandle;
}

uint32_t ZETSRF_Send(void*)
{
    return kInvalidHandle;
}

uint32_t ZETSRF_Action(void*, uint32_t)
{
    return kInvalidHandle;
}

uint32_t ZETSRF_SetProperty(void*, uint32_t, const void*, uint32_t)
{
    return kInvalidHandle;
}

#ifndef HX_ZETSRF_WITHOUT_SET_PROPERTY_REQUEST
uint32_t ZETSRF_SetPropertyRequest(void*, uint32_t, const void*, uint32_t)
{
    return kInvalidHandle;
}
#endif

uint32_t ZETSRF_GetPropertyRequest(void*, uint32_t, void*, uint32_t* length)
{
    if (length != nullptr)
        *length = 0;
    return kInvalidHandle;
}
