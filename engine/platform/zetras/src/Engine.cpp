// The RAS engine: its settings and its channel to the cloud, on which it asks the cloud file
// query for the files its callers hand it. No cache order is issued.
#include "zetras.h"

#include "CloudBackOff.h"
#include "CloudQuery.h"
#include "CommChannel.h"
#include "FailureNotice.h"
#include "LiveHandles.h"
#include "PropertyBag.h"
#include "ResultCodes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr uint32_t kPropertyMachine = 5;
constexpr uint32_t kPropertyProduct = 6;
constexpr uint32_t kPropertyVersion = 7;

struct Engine {
    std::mutex lock;
    Zetras::PropertyBag properties;
    Zetras::CommChannel channel;
    // A channel serves one exchange at a time; property calls need not wait for one.
    std::mutex exchangeLock;
    Zetras::CloudBackOff backOff;
};

// One notice for the module: a scan spreads its files over many engines, and the cloud being
// down is one fact however many of them see it. Never destroyed, like the handle registries,
// so that an engine asking while the process ends still finds it.
Zetras::FailureNotice& failureNotice()
{
    alignas(Zetras::FailureNotice) static unsigned char storage[sizeof(Zetras::FailureNotice)];
    static Zetras::FailureNotice* const notice = new (storage) Zetras::FailureNotice;
    return *notice;
}

hxengine::LiveHandles<Engine>& engines()
{
    return hxengine::moduleHandles<Engine>();
}

// The communication library's name, which arrives as a text with or without its NUL.
std::string textOf(const Zetras::PropertyBag& properties, uint32_t property)
{
    const auto* bytes = properties.find(property);
    if (bytes == nullptr)
        return {};
    std::string text(bytes->begin(), bytes->end());
    return text.substr(0, text.find('\0'));
}

std::string libraryName(const Zetras::PropertyBag& properties)
{
    return textOf(properties, ZETRAS_PROP_COMM_LIBRARY);
}

Zetras::QueryIdentity identityOf(const Zetras::PropertyBag& properties)
{
    Zetras::QueryIdentity identity;
    identity.machine = Zetras::machineBytes(textOf(properties, kPropertyMachine));
    identity.version = Zetras::versionBytes(textOf(properties, kPropertyVersion));
    if (const auto* product = properties.find(kPropertyProduct); product != nullptr && product->size() == 4)
        std::memcpy(&identity.product, product->data(), 4);
    return identity;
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

uint32_t Zetras::askCloud(void* handle, const FileHashes* files, std::size_t count, std::vector<Verdict>& verdicts)
{
    verdicts.assign(count, Verdict {});
    Engine* engine = engines().find(handle);
    if (engine == nullptr)
        return ZET_E_INVALID_HANDLE;
    if (files == nullptr || count == 0)
        return ZET_E_INVALID_PARAMETER;
    QueryIdentity identity;
    {
        std::lock_guard<std::mutex> guard(engine->lock);
        if (!engine->channel.isOpen())
            return ZET_E_INVALID_STATE;
        identity = identityOf(engine->properties);
    }
    // Checked again once the exchange is ours: callers queued behind one that just failed
    // must not each wait out the time-out in turn.
    if (!engine->backOff.mayAsk())
        return ZET_E_FAIL;
    std::lock_guard<std::mutex> exchanging(engine->exchangeLock);
    if (!engine->backOff.mayAsk())
        return ZET_E_FAIL;
    for (std::size_t first = 0; first < count; first += kFilesPerPacket) {
        const std::size_t batch = std::min(kFilesPerPacket, count - first);
        std::vector<uint8_t> response;
        const int32_t r = engine->channel.exchange(queryPacket(identity, files + first, batch), response);
        std::vector<Verdict> answered;
        if (r != 0 || !verdictsFor(response.data(), response.size(), files + first, batch, answered)) {
            engine->backOff.failed();
            failureNotice().failed(r != 0 ? "result " + std::to_string(r) : "unreadable answer");
            verdicts.assign(count, Verdict {});
            return ZET_E_FAIL;
        }
        std::copy(answered.begin(), answered.end(), verdicts.begin() + static_cast<std::ptrdiff_t>(first));
    }
    engine->backOff.answered();
    return ZET_OK;
}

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
