// A stand-in for the RAS engine library (libZetras): properties kept per number, every call
// recorded, and HXDOUBLE_RasOrder to make the engine send the facade a cache order.
#include "CallLog.h"

#include <cstring>
#include <vector>

using hxdouble::hex;
using hxdouble::record;

namespace {

// Each property is held as raw bytes with its own length, and setting a number again replaces the
// earlier value.
struct Engine {
    std::map<uint32_t, std::vector<uint8_t>> properties;
};

// HXDOUBLE_RasOrder is given no engine, so it finds the current one here; creation sets it and
// release clears it.
Engine* g_engine = nullptr;

// One order as the engine hands it to the notification callback.
struct Order {
    uint32_t kind;
    uint32_t status;
    uint32_t count;
    // Chosen through property 0x20000000 and used when 0xA0000001 fetches a key.
    uint32_t index;
    // Borrowed from the sender: count keys of 16 bytes each, laid end to end.
    const uint8_t* keys;
};

// Packed to 1 + 4 + 4 = 9 bytes; with normal alignment it would take 12 and the size check on
// 0xA0000001 would refuse the caller's buffer.
struct __attribute__((packed)) Descriptor {
    uint8_t zero;
    uint32_t length;
    uint32_t address;
};

uint32_t word(const std::vector<uint8_t>& bytes)
{
    uint32_t value = 0;
    // At most four bytes are taken, and a shorter value leaves the remaining bytes zero.
    std::memcpy(&value, bytes.data(), bytes.size() < 4 ? bytes.size() : 4);
    return value;
}

} // namespace

HXDOUBLE_EXPORT uint32_t ZETRAS_CreateEngine(uint32_t, void** engine)
{
    record("CreateEngine");
    g_engine = new Engine;
    *engine = g_engine;
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETRAS_GetPropertyEngine(void* engine, uint32_t property, void* buffer, uint32_t size)
{
    auto& properties = static_cast<Engine*>(engine)->properties;
    auto found = properties.find(property);
    // A 16-byte property asked for with a 4-byte buffer fails here, before anything is written.
    if (found == properties.end() || found->second.size() > size)
        return 1;
    std::memcpy(buffer, found->second.data(), found->second.size());
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETRAS_SetPropertyEngine(void* engine, uint32_t property, const void* data, uint32_t size)
{
    // The callback's address differs per run; only its presence is recorded.
    record("SetPropertyEngine %u %u: %s", property, size, property == 0 ? "callback" : hex(data, size).c_str());
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are stored before the scripted answer is chosen, so they are kept even when that
    // answer is a failure.
    static_cast<Engine*>(engine)->properties[property] = std::vector<uint8_t>(bytes, bytes + size);
    return hxdouble::scripted(0x100 + property, 0);
}

HXDOUBLE_EXPORT uint32_t ZETRAS_Action(void*, uint32_t action)
{
    record("Action %u", action);
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETRAS_ReleaseEngine(void* engine)
{
    record("ReleaseEngine");
    delete static_cast<Engine*>(engine);
    g_engine = nullptr;
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETRAS_CreateObject(void**)
{
    return 1;
}

HXDOUBLE_EXPORT uint32_t ZETRAS_GetPropertyObject(void* object, uint32_t property, void* buffer, uint32_t size)
{
    const auto* order = static_cast<const Order*>(object);
    uint32_t value = 0;
    switch (property) {
    case 0x80000000: value = order->kind; break;
    case 0x80000001: value = order->status; break;
    case 0xA0000000: value = order->count; break;
    case 0xA0000001: {
        Descriptor d {};
        // The buffer works both ways: the caller fills in a descriptor, and the key goes to the
        // address it names.
        if (size != sizeof d || order->index >= order->count)
            return 1;
        std::memcpy(&d, buffer, sizeof d);
        if (d.length != 16)
            return 1;
        // Key 2 starts at byte 32. The address field has 32 bits, so the destination must lie in
        // the low 4 GiB.
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(d.address)), order->keys + 16 * order->index, 16);
        return 0;
    }
    default: return 1;
    }
    if (size != 4)
        return 1;
    std::memcpy(buffer, &value, 4);
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETRAS_SetPropertyObject(void* object, uint32_t property, const void* data, uint32_t size)
{
    if (property != 0x20000000 || size != 4)
        return 1;
    // The index is stored unchecked; fetching a key compares it with count.
    std::memcpy(&static_cast<Order*>(object)->index, data, 4);
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETRAS_ReleaseObject(void*)
{
    // An order is a local of HXDOUBLE_RasOrder, so there is nothing to free.
    return 0;
}

// Sends one order through the callback the facade installed; 0xFFFFFFFF when none is.
HXDOUBLE_EXPORT uint32_t HXDOUBLE_RasOrder(uint32_t kind, uint32_t status, uint32_t count, const uint8_t* keys)
{
    // Property 0 holds the callback and property 1 its context; both must have been set.
    if (g_engine == nullptr || g_engine->properties.count(0) == 0 || g_engine->properties.count(1) == 0)
        return 0xFFFFFFFF;
    auto* notify = reinterpret_cast<uint32_t (*)(void*, void*)>(
        static_cast<uintptr_t>(word(g_engine->properties[0])));
    Order order {kind, status, count, 0, keys};
    // The callback receives the address of the stored bytes of property 1, not a pointer decoded
    // from them. The order ends with this call, so it must not be kept.
    return notify(&order, g_engine->properties[1].data());
}
