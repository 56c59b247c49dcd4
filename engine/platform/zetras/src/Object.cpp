// Objects the engine and its callers exchange: bags of numbered properties.
#include "zetras.h"

#include "CloudQuery.h"
#include "LiveHandles.h"
#include "PropertyBag.h"
#include "ResultCodes.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The lock guards the bag, and the functions below take it before they touch a property.
struct Object {
    std::mutex lock;
    Zetras::PropertyBag properties;
};

hxengine::LiveHandles<Object>& objects()
{
    return hxengine::moduleHandles<Object>();
}

// Asks the engine whose handle is given about the object's files and keeps the verdicts and
// the outcome on the object.
uint32_t ask(Object& object, const void* data, uint32_t size)
{
    void* engine = nullptr;
    if (data == nullptr || size != sizeof engine)
        return ZET_E_INVALID_PARAMETER;
    // The engine handle arrives as the bytes of a pointer, so data points at the handle and is not
    // the handle itself.
    std::memcpy(&engine, data, sizeof engine);
    const auto* files = object.properties.find(ZETRAS_OBJ_FILES);
    // The bytes must be whole 48-byte records, so 96 bytes are two files and 100 are refused. The
    // copy below relies on this to fill the vector exactly.
    if (files == nullptr || files->empty() || files->size() % sizeof(Zetras::FileHashes) != 0)
        return ZET_E_INVALID_STATE;
    std::vector<Zetras::FileHashes> hashes(files->size() / sizeof(Zetras::FileHashes));
    std::memcpy(hashes.data(), files->data(), files->size());
    std::vector<Zetras::Verdict> verdicts;
    // Sizes verdicts to the file count before its own checks, so a failed query still yields one
    // zero verdict per file.
    const uint32_t r = Zetras::askCloud(engine, hashes.data(), hashes.size(), verdicts);
    std::vector<uint8_t> flat;
    for (const Zetras::Verdict& v : verdicts)
        flat.insert(flat.end(), v.begin(), v.end());
    // The outcome is stored for a failed query too, and replaces that of an earlier ask.
    uint32_t stored = object.properties.set(ZETRAS_OBJ_STATUS, &r, sizeof r);
    if (stored == ZET_OK)
        stored = object.properties.set(ZETRAS_OBJ_VERDICTS, flat.data(), static_cast<uint32_t>(flat.size()));
    // A failure to store comes before the query's own result, since the caller could not read the
    // answer back from the object.
    return stored != ZET_OK ? stored : r;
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
    // Held through the whole ask, so other property calls on this object wait until the cloud has
    // answered or failed. ask relies on it and must not lock again.
    std::lock_guard<std::mutex> guard(object->lock);
    // Setting this property is a command: the handle is used at once and not kept in the bag.
    if (property == ZETRAS_OBJ_ASK)
        return ask(*object, data, size);
    return object->properties.set(property, data, size);
}

uint32_t ZETRAS_ReleaseObject(void* handle)
{
    Object* object = objects().take(handle);
    if (object == nullptr)
        return ZET_E_INVALID_HANDLE;
    // No lock is taken here, so the caller must have no other call running on the object.
    delete object;
    return ZET_OK;
}
