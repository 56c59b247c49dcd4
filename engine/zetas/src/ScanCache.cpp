// The scan cache service (libZetlc): its items wait in the instance's dictionary until item
// 0x20000001 creates the cache, which is then published to the coordinator, where the analysis
// plug-ins find it.
#include "Services.h"

#include <cstring>

using namespace zetas;

namespace {

// Positions in kLcNames.
enum Entry : uint32_t {
    CreateCache, SetPropertyCache, Initialize, Action, Reset, ReleaseCache, CreateObject, SetPropertyObject,
    ReleaseObject,
};

// The two properties that setProperty widens to a ColourConfig.
constexpr uint32_t kPropertyColour2 = 4;
constexpr uint32_t kPropertyColour1 = 5;
constexpr uint32_t kObjectKey = 1;
constexpr uint32_t kActionDelete = 3;
// CACHE_Delete counts this result as success.
constexpr ZETRESULT kNotFound = 0x80000000;
constexpr uint32_t kLibraryItem = 0x0102003A;
constexpr uint32_t kCacheItem = 0x01020028;
constexpr char kLibraryName[] = "libZetlc.so";

// A colour's configuration as the cache takes it: lifetime, touch-LRU flag, percent to recycle.
struct __attribute__((packed)) ColourConfig {
    uint32_t lifetime;
    uint32_t touch;
    uint8_t recycle;
};
// 4 + 4 + 1 bytes; with normal alignment it would be padded to 12.
static_assert(sizeof(ColourConfig) == 9);

template <typename R, typename... A>
R call(Entry entry, A... args)
{
    return callEntry<R>(lcFamily(), entry, args...);
}

// For the two colour properties, the first 4 bytes of the data are taken as the lifetime and sent
// in a 9-byte record whose other fields are 0. A value of 3600 goes out as {3600, 0, 0}. Null or
// shorter data, and all other properties, pass through unchanged.
ZETRESULT setProperty(void* cache, uint32_t item, const void* data, uint32_t size)
{
    if ((item == kPropertyColour2 || item == kPropertyColour1) && data != nullptr && size >= 4) {
        ColourConfig colour {};
        std::memcpy(&colour.lifetime, data, 4);
        return call<ZETRESULT>(SetPropertyCache, cache, item, static_cast<const void*>(&colour),
            static_cast<uint32_t>(sizeof colour));
    }
    return call<ZETRESULT>(SetPropertyCache, cache, item, data, size);
}

} // namespace

// 0x20000002 and 0x20000003 become 0 and 1, 0x20000004 skips to 3, and 0x20000005 and 0x20000006
// become the colour properties 4 and 5.
ZETAS_C uint32_t CACHE_ParseASItem(uint32_t item)
{
    if (item >= 0x20000002 && item <= 0x20000004)
        return item == 0x20000004 ? 3 : item - 0x20000002;
    if (item == 0x20000005 || item == 0x20000006)
        return item - 0x20000001;
    return kMissing;
}

ZETAS_C uint32_t CACHE_ParseError(uint32_t code)
{
    return code != 0 ? 1 : 0;
}

ZETAS_C uint32_t CACHE_Load(void)
{
    return loadFamily(lcFamily());
}

ZETAS_C void CACHE_UnLoad(void)
{
    unloadFamily(lcFamily());
}

// item is already a cache property number. It is stored for a cache created later and, if one
// exists, applied to it at once.
ZETAS_C uint32_t CACHE_SetConfig(void* clid, uint32_t item, const void* data, uint32_t size)
{
    const uint32_t check = checkHandle(clid);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(clid);
    if (s->lc_items == nullptr)
        return kMissing;
    ZETRESULT r = storeItem(s->lc_items, item, data, size);
    uint32_t result = COMMON_UTILS_ZetErrorToAsError(r);
    if (result == kOk && s->lc_cache != nullptr && setProperty(s->lc_cache, item, data, size) != 0)
        result = kFailed;
    // A refused item is dropped so that CACHE_Configure does not offer it again.
    if (result != kOk)
        removeItem(s->lc_items, item);
    return result;
}

// Replays the stored items to the cache, which must already be in s->lc_cache. Only failing codes
// stop the walk; here a warning counts as success, while CACHE_SetConfig takes any non-zero code
// as a failure.
ZETAS_C uint32_t CACHE_Configure(void* clid)
{
    AnalysisSystem* s = asSystem(clid);
    bool empty = true;
    ZETRESULT r = walkItems(
        s->lc_items,
        [s](uint32_t item, const void* data, uint32_t size) {
            return zetFailed(setProperty(s->lc_cache, item, data, size)) ? ZET_E_FAIL : ZET_OK;
        },
        &empty);
    if (!zetFailed(r) && empty)
        r = ZET_W_NO_MORE_ITEMS;
    return COMMON_UTILS_ZetErrorToAsError(r);
}

// Leaves the instance either with a configured, published and initialised cache or with none. A
// repeated call finds the cache and returns kOk.
ZETAS_C uint32_t CACHE_Initialize(void* clid)
{
    const uint32_t check = checkHandle(clid);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(clid);
    if (s->lc_cache != nullptr)
        return kOk;
    const uint32_t loaded = CACHE_Load();
    if (loaded != kOk)
        return loaded;
    ModifyHold hold;
    // The first test was made without the lock, so it is repeated here to keep two threads from
    // each creating a cache.
    if (s->lc_cache != nullptr)
        return kOk;
    void* cache = nullptr;
    if (call<ZETRESULT>(CreateCache, &cache) != 0 || cache == nullptr)
        return kFailed;
    // CACHE_Configure reads the cache from this field.
    s->lc_cache = cache;
    bool published = false;
    uint32_t result = CACHE_Configure(clid);
    if (result == kOk)
        result = COMMON_UTILS_ZetErrorToAsError(COORD_SetConfig(s->coord_clid, kLibraryItem, kLibraryName, sizeof kLibraryName));
    if (result == kOk) {
        result = COMMON_UTILS_ZetErrorToAsError(publishHandle(s->coord_clid, kCacheItem, cache));
        published = result == kOk;
    }
    // The cache's own initialisation runs last, once its properties are set.
    if (result == kOk && call<ZETRESULT>(Initialize, cache) != 0)
        result = kFailed;
    // The undo releases the cache and withdraws the handle from the coordinator if it got that
    // far. The items stay stored for another attempt.
    if (result != kOk) {
        call<ZETRESULT>(ReleaseCache, cache);
        s->lc_cache = nullptr;
        if (published)
            publishHandle(s->coord_clid, kCacheItem, nullptr);
    }
    return result;
}

// Also clears the stored items, with or without a cache, so the next one starts without the old
// settings. No references are counted: one call is enough to release the cache.
void zetas::releaseScanCache(AnalysisSystem* s)
{
    ModifyHold hold;
    clearItems(s->lc_items);
    if (s->lc_cache != nullptr) {
        call<ZETRESULT>(ReleaseCache, s->lc_cache);
        s->lc_cache = nullptr;
        publishHandle(s->coord_clid, kCacheItem, nullptr);
    }
}

ZETAS_C void CACHE_Release(void* clid)
{
    if (checkHandle(clid) == kOk)
        releaseScanCache(asSystem(clid));
}

ZETAS_C uint32_t CACHE_IsLoad(void* clid)
{
    return checkHandle(clid) == kOk && asSystem(clid)->lc_cache != nullptr ? 1 : 0;
}

// Also reached from RAS_Notify, so the handle is checked here.
ZETAS_C uint32_t CACHE_Reset(void* clid)
{
    const uint32_t check = checkHandle(clid);
    if (check != kOk)
        return check;
    void* cache = asSystem(clid)->lc_cache;
    if (cache == nullptr)
        return kFailed;
    return call<ZETRESULT>(Reset, cache) != 0 ? kFailed : kOk;
}

// Removes the entry whose key is the 16 bytes at digest. The cache takes the key through an
// object, made for this one call and released whatever the outcome.
ZETAS_C uint32_t CACHE_Delete(void* clid, const void* digest)
{
    if (digest == nullptr)
        return kMissing;
    const uint32_t check = checkHandle(clid);
    if (check != kOk)
        return check;
    void* cache = asSystem(clid)->lc_cache;
    if (cache == nullptr)
        return kFailed;
    void* object = nullptr;
    if (zetFailed(call<ZETRESULT>(CreateObject, &object)))
        return kFailed;
    ZETRESULT r = call<ZETRESULT>(SetPropertyObject, object, kObjectKey, digest, 16u);
    // The deletion is ordered only if the key was accepted.
    if (r == 0)
        r = call<ZETRESULT>(Action, cache, kActionDelete, object);
    // An entry that is not there needs no deletion, so the caller gets kOk.
    if (r == kNotFound)
        r = 0;
    call<ZETRESULT>(ReleaseObject, object);
    return r != 0 ? kFailed : kOk;
}
