// The RAS engine: its settings and its channel to the cloud. Nothing here asks the cloud
// yet and no cache order is issued; the engine is ready for the analyses that will.
#include "zetras.h"

#include "CommChannel.h"
#include "LiveHandles.h"
#include "PropertyBag.h"
#include "ResultCodes.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Engine {
    std::mutex lock;
    Zetras::PropertyBag properties;
    Zetras::CommChannel channel;
};

hxengine::LiveHandles<Engine>& engines()
{
    return hxengine::moduleHandles<Engine>();
}

// The communication library's name, which arrives as a text with or without its NUL.
std::string libraryName(const Zetras::PropertyBag& properties)
{
    const auto* bytes = properties.find(ZETRAS_PROP_COMM_LIBRARY);
    if (bytes == nullptr)
        return {};
    std::string name(bytes->begin(), bytes->end());
    return name.substr(0, name.find('\0'));
}

void* managerOf(const Zetras::PropertyBag& properties)
{
    const auto* bytes = properties.find(ZETRAS_PROP_COMM_MANAGER);
    void* manager = nullptr;
    if (bytes == nullptr || bytes->size() != sizeof manager)
        return nullptr;
    std::memcpy(&manager, bytes->data(), sizeof manager);
    return manager;
}

uint32_t start(Engine& engine)
{
    const std::string library = libraryName(engine.properties);
    return engine.channel.open(library.c_str(), managerOf(engine.properties));
}

} // namespace

uint32_t ZETRAS_CreateEngine(uint32_t, void** engine)
{
    if (engine == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *engine = nullptr;
    *engine = engines().create();
    return *engine != nullptr ? ZET_OK : ZET_E_NO_MEMORY;
}

uint32_t ZETRAS_GetPropertyEngine(void* handle, uint32_t property, void* buffer, uint32_t size)
{
    Engine* engine = engines().find(handle);
    if (engine == nullptr)
        return ZET_E_INVALID_HANDLE;
    if (property > ZETRAS_ENGINE_PROPERTY_LAST)
        return ZET_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(engine->lock);
    return engine->properties.get(property, buffer, size);
}

uint32_t ZETRAS_SetPropertyEngine(void* handle, uint32_t property, const void* data, uint32_t size)
{
    Engine* engine = engines().find(handle);
    if (engine == nullptr)
        return ZET_E_INVALID_HANDLE;
    if (property > ZETRAS_ENGINE_PROPERTY_LAST)
        return ZET_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(engine->lock);
    return engine->properties.set(property, data, size);
}

uint32_t ZETRAS_Action(void* handle, uint32_t action)
{
    Engine* engine = engines().find(handle);
    if (engine == nullptr)
        return ZET_E_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(engine->lock);
    switch (action) {
    case ZETRAS_ACTION_START:
        return start(*engine);
    // Nothing is ever pending, so there is nothing to flush or cancel.
    case ZETRAS_ACTION_FLUSH:
    case ZETRAS_ACTION_CANCEL:
        return ZET_OK;
    default:
        return ZET_E_INVALID_PARAMETER;
    }
}

uint32_t ZETRAS_ReleaseEngine(void* handle)
{
    Engine* engine = engines().take(handle);
    if (engine == nullptr)
        return ZET_E_INVALID_HANDLE;
    delete engine;
    return ZET_OK;
}
