// The RAS engine service (libZetras), the cloud analysis client: created by item 0x30000001 with
// the coordinator's system items and the instance's RAS items, and able to order deletions from
// the scan cache through its notification callback.
#include "Services.h"

#include <cstring>

using namespace zetas;

namespace {

// Positions in kRasNames, so the order must match that table.
enum Entry : uint32_t {
    CreateEngine, GetPropertyEngine, SetPropertyEngine, Action, ReleaseEngine, CreateObject, GetPropertyObject,
    SetPropertyObject, ReleaseObject,
};

// Coordinator items that RAS_Initialize fills with the library's name and the engine's handle.
constexpr uint32_t kLibraryItem = 0x0102003B;
constexpr uint32_t kEngineItem = 0x01020027;
constexpr char kLibraryName[] = "libZetras.so";

// Engine properties. The first three are written by RAS_ConfigureCacheOrders and the fourth is
// read there; the callback property is also read, to see whether one is set.
constexpr uint32_t kPropertyCallback = 0;
constexpr uint32_t kPropertyContext = 1;
constexpr uint32_t kPropertyCacheExists = 11;
constexpr uint32_t kPropertyCacheOrders = 12;
constexpr uint32_t kActionStart = 0;
constexpr uint32_t kActionFlush = 1;
constexpr uint32_t kActionCancel = 2;

// Properties of an order object. kOrderIndex is written to choose an entry, and kOrderEntry then
// reads the chosen one.
constexpr uint32_t kOrderKind = 0x80000000;
constexpr uint32_t kOrderStatus = 0x80000001;
constexpr uint32_t kOrderCount = 0xA0000000;
constexpr uint32_t kOrderIndex = 0x20000000;
constexpr uint32_t kOrderEntry = 0xA0000001;
constexpr uint32_t kKindReset = 3;
constexpr uint32_t kKindDelete = 4;

// Pairs a coordinator item with the engine property that receives its bytes, so {0x01020026, 5}
// copies that item into property 5.
struct SystemProperty {
    uint32_t item;
    uint32_t property;
};

constexpr SystemProperty kSystemProperties[] = {
    {0x01020026, 5}, {0x01020021, 6}, {0x01020022, 7}, {0x01020023, 8}, {0x01020024, 9}, {0x01020020, 15},
};

// How an entry is read: a byte 0, the buffer's length and its 32-bit address, unpadded.
struct __attribute__((packed)) EntryDescriptor {
    uint8_t zero;
    uint32_t length;
    uint32_t address;
};
// 1 + 4 + 4 bytes. With normal alignment the length would start at offset 4 and the size would be
// 12.
static_assert(sizeof(EntryDescriptor) == 9);

template <typename R, typename... A>
R call(Entry entry, A... args)
{
    return callEntry<R>(rasFamily(), entry, args...);
}

uint32_t readObject(void* object, uint32_t property, void* buffer, uint32_t size)
{
    return call<uint32_t>(GetPropertyObject, object, property, buffer, size);
}

} // namespace

// Translates a public item number to an engine property number. Numbers without a case, such as
// 0x30000001 and 0x30000004, give ZET_W_UNKNOWN_TYPE.
ZETAS_C uint32_t RAS_ParseASItem(uint32_t item)
{
    switch (item) {
    case 0x30000002: return 13;
    case 0x30000003: return 14;
    case 0x30000005: return 3;
    case 0x30000006: return 4;
    case 0x30000007: return 12;
    default: return ZET_W_UNKNOWN_TYPE;
    }
}

ZETAS_C uint32_t RAS_ParseError(uint32_t code)
{
    return code != 0 ? 1 : 0;
}

ZETAS_C uint32_t Facade_RAS_Load(void)
{
    return loadFamily(rasFamily());
}

ZETAS_C void Facade_RAS_UnLoad(void)
{
    unloadFamily(rasFamily());
}

// Here item is already an engine property number, since it goes to SetPropertyEngine unchanged.
// The value is stored first, so that an engine created later receives it through
// RAS_ConfigureLocal, and is applied at once if an engine exists.
ZETAS_C uint32_t RAS_SetConfig(void* clid, uint32_t item, const void* data, uint32_t size)
{
    const uint32_t check = checkHandle(clid);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(clid);
    if (s->ras_items == nullptr)
        return kMissing;
    uint32_t result = COMMON_UTILS_ZetErrorToAsError(storeItem(s->ras_items, item, data, size));
    if (result == kOk && s->ras_engine != nullptr
        && call<uint32_t>(SetPropertyEngine, s->ras_engine, item, data, size) != 0)
        result = kFailed;
    // A value that was refused must not be replayed to a later engine. An earlier value under the
    // same number is not restored.
    if (result != kOk)
        removeItem(s->ras_items, item);
    return result;
}

// Needs s->ras_engine to be set. Stops at the first item that is empty, unreadable or refused by
// the engine.
ZETAS_C uint32_t RAS_ConfigureSystem(void* clid)
{
    AnalysisSystem* s = asSystem(clid);
    ZETRESULT r = ZET_OK;
    for (const SystemProperty& p : kSystemProperties) {
        SystemItem item;
        const ZETRESULT read = readSystemItem(s->coord_clid, p.item, item);
        // Every one of the six must hold a value.
        if (item.size == 0) {
            r = ZET_W_UNKNOWN_TYPE;
            break;
        }
        // Reached only with a non-empty item, so a failed read that leaves no value is reported as
        // ZET_W_UNKNOWN_TYPE and not by its own code.
        if (zetFailed(read)) {
            r = read;
            break;
        }
        if (call<uint32_t>(SetPropertyEngine, s->ras_engine, p.property, static_cast<const void*>(item.data), item.size)
            != 0) {
            r = ZET_E_FAIL;
            break;
        }
    }
    return COMMON_UTILS_ZetErrorToAsError(r);
}

// Replays the stored items to the engine. A refusal is passed to walkItems as ZET_E_FAIL, and an
// empty dictionary is reported as ZET_W_NO_MORE_ITEMS before conversion.
ZETAS_C uint32_t RAS_ConfigureLocal(void* clid)
{
    AnalysisSystem* s = asSystem(clid);
    bool empty = true;
    ZETRESULT r = walkItems(
        s->ras_items,
        [s](uint32_t item, const void* data, uint32_t size) {
            return call<uint32_t>(SetPropertyEngine, s->ras_engine, item, data, size) != 0 ? ZET_E_FAIL : ZET_OK;
        },
        &empty);
    if (!zetFailed(r) && empty)
        r = ZET_W_NO_MORE_ITEMS;
    return COMMON_UTILS_ZetErrorToAsError(r);
}

// Tells the engine whether this instance has a scan cache, asks whether it wants to send cache
// orders, and installs RAS_Notify if either is so. With no cache but wanted at 1, the callback is
// still installed.
ZETAS_C uint32_t RAS_ConfigureCacheOrders(void* clid)
{
    AnalysisSystem* s = asSystem(clid);
    const uint32_t cacheExists = s->lc_cache != nullptr ? 1 : 0;
    if (call<uint32_t>(SetPropertyEngine, s->ras_engine, kPropertyCacheExists, static_cast<const void*>(&cacheExists),
            4u)
        != 0)
        return kFailed;
    uint32_t wanted = 0;
    if (call<uint32_t>(GetPropertyEngine, s->ras_engine, kPropertyCacheOrders, static_cast<void*>(&wanted), 4u) != 0)
        return kFailed;
    if (cacheExists == 0 && wanted == 0)
        return kOk;
    uint32_t present = 0;
    // A successful read means that a callback is already set, and it is left alone.
    if (call<uint32_t>(GetPropertyEngine, s->ras_engine, kPropertyCallback, static_cast<void*>(&present), 4u) == 0)
        return kOk;
    // The properties are 4 bytes wide, so the function's address and the handle are both passed as
    // 32-bit words.
    const uint32_t callback = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&RAS_Notify));
    const uint32_t context = word(clid);
    if (call<uint32_t>(SetPropertyEngine, s->ras_engine, kPropertyCallback, static_cast<const void*>(&callback), 4u)
            != 0
        || call<uint32_t>(SetPropertyEngine, s->ras_engine, kPropertyContext, static_cast<const void*>(&context), 4u)
            != 0)
        return kFailed;
    return kOk;
}

// Each step runs only if the one before gave kOk, so the cache orders are arranged last, on an
// engine that has all its settings.
ZETAS_C uint32_t RAS_Configure(void* clid)
{
    uint32_t r = RAS_ConfigureSystem(clid);
    if (r == kOk)
        r = RAS_ConfigureLocal(clid);
    if (r == kOk)
        r = RAS_ConfigureCacheOrders(clid);
    return r;
}

// Creates, configures, publishes and starts the engine, or leaves the instance without one. The
// stored items survive a failure, so the call can be repeated.
ZETAS_C uint32_t RAS_Initialize(void* clid)
{
    const uint32_t check = checkHandle(clid);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(clid);
    if (s->ras_engine != nullptr)
        return kOk;
    const uint32_t loaded = Facade_RAS_Load();
    if (loaded != kOk)
        return loaded;
    ModifyHold hold;
    // Another thread may have created the engine between the first test and taking the lock.
    if (s->ras_engine != nullptr)
        return kOk;
    void* engine = nullptr;
    if (call<uint32_t>(CreateEngine, 0u, &engine) != 0 || engine == nullptr)
        return kFailed;
    // Set before configuring, because the RAS_Configure steps reach the engine through this field.
    s->ras_engine = engine;
    // Records whether the coordinator was given the handle, so the undo below withdraws it only in
    // that case.
    bool published = false;
    uint32_t result = RAS_Configure(clid);
    if (result == kOk)
        result = COMMON_UTILS_ZetErrorToAsError(COORD_SetConfig(s->coord_clid, kLibraryItem, kLibraryName, sizeof kLibraryName));
    if (result == kOk) {
        result = COMMON_UTILS_ZetErrorToAsError(publishHandle(s->coord_clid, kEngineItem, engine));
        published = result == kOk;
    }
    // Starting comes last, when the settings are in place and the coordinator knows the engine.
    if (result == kOk && call<uint32_t>(Action, engine, kActionStart) != 0)
        result = kFailed;
    if (result != kOk) {
        call<uint32_t>(ReleaseEngine, engine);
        s->ras_engine = nullptr;
        if (published)
            publishHandle(s->coord_clid, kEngineItem, nullptr);
    }
    return result;
}

// Drops the stored items even when no engine exists, so an engine created afterwards does not
// inherit them. The coordinator's copy of the handle is nulled too, as it would otherwise refer to
// a released engine.
void zetas::releaseRasEngine(AnalysisSystem* s)
{
    ModifyHold hold;
    clearItems(s->ras_items);
    if (s->ras_engine != nullptr) {
        call<uint32_t>(ReleaseEngine, s->ras_engine);
        s->ras_engine = nullptr;
        publishHandle(s->coord_clid, kEngineItem, nullptr);
    }
}

ZETAS_C void RAS_Release(void* clid)
{
    if (checkHandle(clid) == kOk)
        releaseRasEngine(asSystem(clid));
}

ZETAS_C uint32_t RAS_IsLoad(void* clid)
{
    return checkHandle(clid) == kOk && asSystem(clid)->ras_engine != nullptr ? 1 : 0;
}

// A bad handle and a missing engine both give kFailed; the code from checkHandle is not passed on.
ZETAS_C uint32_t RAS_Flush(void* clid)
{
    if (checkHandle(clid) != kOk || asSystem(clid)->ras_engine == nullptr)
        return kFailed;
    return call<uint32_t>(Action, asSystem(clid)->ras_engine, kActionFlush) != 0 ? kFailed : kOk;
}

ZETAS_C uint32_t RAS_Cancel(void* clid)
{
    if (checkHandle(clid) != kOk || asSystem(clid)->ras_engine == nullptr)
        return kFailed;
    return call<uint32_t>(Action, asSystem(clid)->ras_engine, kActionCancel) != 0 ? kFailed : kOk;
}

// Deletes from the scan cache the entries listed in an order. It returns kOk in every case, so
// unreadable orders and failed deletions are not reported to the caller.
ZETAS_C uint32_t RAS_DeleteCache(void* clid, void* order)
{
    // Starts non-zero, and only an order whose status reads as 0 is carried out.
    uint32_t status = 0xFF04FFFF;
    if (readObject(order, kOrderStatus, &status, 4) != 0 || status != 0)
        return kOk;
    uint32_t count = 0;
    if (readObject(order, kOrderCount, &count, 4) != 0)
        return kOk;
    for (uint32_t i = 0; i < count; ++i) {
        // Selects entry i for the read below; a count of 3 visits 0, 1 and 2. An entry that cannot
        // be selected or read is skipped and the rest still go on.
        if (call<uint32_t>(SetPropertyObject, order, kOrderIndex, static_cast<const void*>(&i), 4u) != 0)
            continue;
        uint8_t digest[16] = {};
        // The descriptor carries the address of digest, so the read delivers the 16 bytes there
        // and not in the descriptor itself.
        EntryDescriptor descriptor {0, sizeof digest, word(digest)};
        if (readObject(order, kOrderEntry, &descriptor, sizeof descriptor) == 0)
            CACHE_Delete(clid, digest);
    }
    return kOk;
}

// The engine's callback. A null argument gives 0xFF02FFFF, a failed read of the kind gives the
// engine's own code, and kinds other than delete and reset are accepted with 0 and no action.
ZETAS_C uint32_t RAS_Notify(void* order, void* contextAddress)
{
    if (order == nullptr || contextAddress == nullptr)
        return 0xFF02FFFF;
    void* clid = nullptr;
    // contextAddress points to the stored handle and is not the handle itself, so the handle is
    // copied out of it.
    std::memcpy(&clid, contextAddress, sizeof clid);
    uint32_t kind = 0;
    const uint32_t r = readObject(order, kOrderKind, &kind, 4);
    if (r != 0)
        return r;
    if (kind == kKindDelete)
        RAS_DeleteCache(clid, order);
    else if (kind == kKindReset)
        CACHE_Reset(clid);
    return 0;
}
