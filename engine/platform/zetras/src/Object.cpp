// Objects the engine and its callers exchange: bags of numbered properties.
#include "zetras.h"

#include "LiveHandles.h"
#include "PropertyBag.h"
#include "ResultCodes.h"

#include <mutex>

namespace {

struct Object {
    std::mutex lock;
    Zetras::PropertyBag properties;
};

hxengine::LiveHandles<Object>& objects()
{
    return hxengine::moduleHandles<Object>();
}

} // namespace

uint32_t ZETRAS_CreateObject(void** object)
{
    if (object == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *object = nullptr;
    *object = objects().create();
    return *object != nullptr ? ZET_OK : ZET_E_NO_MEMORY;
}

uint32_t ZETRAS_GetPropertyObject(void* handle, uint32_t property, void* buffer, uint32_t size)
{
    Object* object = objects().find(handle);
    if (object == nullptr)
        return ZET_E_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(object->lock);
    return object->properties.get(property, buffer, size);
}

uint32_t ZETRAS_SetPropertyObject(void* handle, uint32_t property, const void* data, uint32_t size)
{
    Object* object = objects().find(handle);
    if (object == nullptr)
        return ZET_E_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(object->lock);
    return object->properties.set(property, data, size);
}

uint32_t ZETRAS_ReleaseObject(void* handle)
{
    Object* object = objects().take(handle);
    if (object == nullptr)
        return ZET_E_INVALID_HANDLE;
    delete object;
    return ZET_OK;
}
