// The process's one cache object: its properties, initialisation with the flush thread, and
// the actions on cache objects. Locks are taken in one order: the process-wide section, the
// cache's local reader/writer lock, then the folder's lock inside the synchronised store.
#include "KeyMemo.h"
#include "SCacheObject.h"

#include "zetutil.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

using namespace zetlc;

namespace {

// Holds one reference-counted cache per process and drives the synchronised store through it. A
// caller creates or shares the cache, sets its properties, initialises it and then runs actions
// with objects that carry the key, data and colour in and take search results out. Handles are
// checked under the process-wide section; work on the store then holds the local lock shared,
// while changes of configuration or state hold it exclusively. In the shared modes a background
// thread saves the store each period, and it is joined before the store is destroyed.
constexpr DWORD kDefaultSize = 52428800;
constexpr DWORD kDefaultDataSize = 12;
// Counted in seconds, since flushLoop multiplies by 1000 to get milliseconds: 86400 is one day.
constexpr DWORD kDefaultFlushPeriod = 86400;
constexpr DWORD kMinimumSize = 8192;
constexpr DWORD kPage = 4096;

// The state shared by all holders of the handle. The store behind sync is used only while
// initialised is true, and both change under the exclusive local lock. The folder text is owned
// here and freed at the last release.
struct Cache {
    DWORD magic = ZETLC_CACHE_MAGIC;
    std::shared_mutex local;
    bool initialised = false;
    DWORD mode = ZETLC_MODE_SHARED;
    DWORD flushPeriod = kDefaultFlushPeriod;
    ZETLC_CONFIG config{};
    SCACHESYNC* sync = nullptr;
    KeyMemo memo;

    // The flush thread; its own mutex, so that stopping it never waits on the local lock.
    std::mutex flushControl;
    std::condition_variable flushWake;
    bool flushStop = false;
    std::thread flusher;

    Cache()
    {
        config.size = kDefaultSize;
        config.dataSize = kDefaultDataSize;
        config.colours[0] = {SCACHE_NEVER_EXPIRES, 1, 20};
        config.colours[1] = {1440, 0, 0};
        config.colours[2] = {120, 0, 0};
    }
};

// A caller's request and its result. It is allocated zero-filled, so both flags start clear and
// data starts null. The flags are needed because a quick value of 0 can be set like any other. The
// data block belongs to the object and is freed whenever another replaces it.
struct Object {
    DWORD magic;
    DWORD quickSet;
    DWORD quick;
    DWORD keySet;
    unsigned char key[SCACHE_KEY_SIZE];
    void* data;
    DWORD size;
    unsigned char colour;
};

// Guards g_cache and g_references. The flush thread never takes it, so a release can join that
// thread while holding it.
std::mutex g_section;
Cache* g_cache = nullptr;
DWORD g_references = 0;

// Compares the handle with g_cache before reading the magic, so a stale or foreign pointer is not
// followed. The section is let go on return, so the caller must keep its own reference until its
// call ends.
Cache* asCache(void* handle)
{
    std::lock_guard<std::mutex> guard(g_section);
    return handle != nullptr && handle == g_cache && g_cache->magic == ZETLC_CACHE_MAGIC ? g_cache : nullptr;
}

// Reads the magic through the handle itself, so the handle must come from ZETLC_CreateObject and
// not have been released.
Object* asObject(void* handle)
{
    auto* o = static_cast<Object*>(handle);
    return o != nullptr && o->magic == ZETLC_OBJECT_MAGIC ? o : nullptr;
}

bool configured(const Cache* c)
{
    return IsValidConfig(&c->config) && c->flushPeriod != 0;
}

// A save every period; it is skipped while the local lock is held exclusively, so that
// stopping the thread under that lock can never wait for a save that waits for the lock.
void flushLoop(Cache* c)
{
    std::unique_lock<std::mutex> control(c->flushControl);
    // In 64 bits: a period of weeks must not wrap into a short one.
    const auto period = std::chrono::milliseconds(uint64_t{c->flushPeriod} * 1000u);
    while (!c->flushStop) {
        // The predicate is tested before sleeping and after each wake, so an early stop or a
        // spurious wake is handled. A false result means that a whole period passed without a
        // stop.
        if (c->flushWake.wait_for(control, period, [c] { return c->flushStop; }))
            break;
        // Released during the save so that stopFlush can set its flag meanwhile; the loop
        // condition sees it once the mutex is held again.
        control.unlock();
        std::shared_lock<std::shared_mutex> shared(c->local, std::try_to_lock);
        if (shared.owns_lock() && c->initialised)
            SCacheSyncSave(c->sync);
        // The local lock is dropped before the control mutex is retaken, so the thread never waits
        // for one while holding the other.
        shared = {};
        control.lock();
    }
}

void stopFlush(Cache* c)
{
    {
        // Setting the flag under the mutex keeps it from slipping in between the thread's test and
        // its sleep, where the wake would be lost.
        std::lock_guard<std::mutex> control(c->flushControl);
        c->flushStop = true;
    }
    c->flushWake.notify_all();
    // False when no thread was started or it has been joined already, so uninitialize can call
    // this twice.
    if (c->flusher.joinable())
        c->flusher.join();
}

bool startFlush(Cache* c)
{
    // An earlier stop leaves the flag set; without this reset a new thread would end at once.
    c->flushStop = false;
    try {
        c->flusher = std::thread(flushLoop, c);
    } catch (...) {
        return false;
    }
    return true;
}

// Setting the value already held succeeds at any time, while a real change needs a cache that is
// not initialised.
ZETRESULT setU32(Cache* c, DWORD& field, DWORD value)
{
    if (value == field)
        return ZETLC_OK;
    if (c->initialised)
        return ZETLC_ERROR_INVALID_STATE;
    field = value;
    return ZETLC_OK;
}

ZETRESULT setFolder(Cache* c, const char* text, DWORD length)
{
    // The first zero byte must be the last byte of the value, so the length counts the terminator.
    // For "/tmp" a length of 5 passes and 4 fails, as does text with a zero in the middle.
    if (length == 0 || text[0] == '\0' || std::memchr(text, '\0', length) != text + length - 1)
        return ZETLC_ERROR_INVALID_PARAMETER;
    const bool same = c->config.folder != nullptr && utf8icmp(c->config.folder, text, 0) == 0;
    if (!same && c->initialised)
        return ZETLC_ERROR_INVALID_STATE;
    // Copied before the old text is freed, so a failed allocation leaves the folder as it was.
    char* copy = Pstrdup(text);
    if (copy == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    Pfree(c->config.folder);
    c->config.folder = copy;
    return ZETLC_OK;
}

ZETRESULT setProperty(Cache* c, DWORD id, const void* value, DWORD length)
{
    if (id == ZETLC_CACHE_PROP_FOLDER)
        return setFolder(c, static_cast<const char*>(value), length);
    if (id >= ZETLC_CACHE_PROP_COLOUR_2 && id <= ZETLC_CACHE_PROP_COLOUR_0) {
        ZETLC_COLOUR_CONFIG colour;
        if (length != sizeof colour)
            return ZETLC_ERROR_INVALID_PARAMETER;
        std::memcpy(&colour, value, sizeof colour);
        if (!IsValidColourConfig(&colour))
            return ZETLC_ERROR_INVALID_PARAMETER;
        // Colour ids run downwards: the id of colour 0 gives index 0, and the id one below it
        // gives index 1.
        ZETLC_COLOUR_CONFIG& field = c->config.colours[ZETLC_CACHE_PROP_COLOUR_0 - id];
        if (std::memcmp(&field, &colour, sizeof colour) == 0)
            return ZETLC_OK;
        if (c->initialised)
            return ZETLC_ERROR_INVALID_STATE;
        field = colour;
        return ZETLC_OK;
    }
    if (length != sizeof(DWORD) || id > ZETLC_CACHE_PROP_FLUSH_PERIOD)
        return ZETLC_ERROR_INVALID_PARAMETER;
    DWORD v;
    std::memcpy(&v, value, sizeof v);
    switch (id) {
    case ZETLC_CACHE_PROP_MODE:
        return v > ZETLC_MODE_EXCLUSIVE ? ZETLC_ERROR_INVALID_PARAMETER : setU32(c, c->mode, v);
    case ZETLC_CACHE_PROP_SIZE:
        // The upper bound keeps the rounding below from wrapping: 0xFFFFF000 + 4095 is exactly
        // 0xFFFFFFFF.
        if (v == 0 || v > 0xFFFFF000u)
            return ZETLC_ERROR_INVALID_PARAMETER;
        // Rounds up to whole pages with a floor of two: 1 becomes 8192, and 8193 becomes 12288.
        // setU32 compares the rounded value, so 8193 counts as unchanged when 12288 is stored.
        v = v < kMinimumSize ? kMinimumSize : (v + kPage - 1) / kPage * kPage;
        return setU32(c, c->config.size, v);
    case ZETLC_CACHE_PROP_DATA_SIZE:
        return v == 0 ? ZETLC_ERROR_INVALID_PARAMETER : setU32(c, c->config.dataSize, v);
    default: // ZETLC_CACHE_PROP_FLUSH_PERIOD
        return v == 0 ? ZETLC_ERROR_INVALID_PARAMETER : setU32(c, c->flushPeriod, v);
    }
}

// Writes the needed length before any test fails, so a caller can pass a length of 0 and a null
// buffer to learn the size, then call again. A null buffer with a sufficient length is an invalid
// parameter.
ZETRESULT giveBack(const void* value, DWORD needed, void* buffer, DWORD* length)
{
    const DWORD given = *length;
    *length = needed;
    if (given < needed)
        return ZETLC_ERROR_BUFFER_TOO_SMALL;
    if (buffer == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    std::memcpy(buffer, value, needed);
    return ZETLC_OK;
}

ZETRESULT uninitialize(Cache* c)
{
    // The flush thread goes first, before the local lock is taken exclusively: a save under
    // way finishes, and none starts after.
    stopFlush(c);
    std::unique_lock<std::shared_mutex> exclusive(c->local);
    if (!c->initialised)
        return ZETLC_OK;
    // An initialisation may have started a new thread between the first stop and the lock. Joining
    // it here cannot deadlock, because flushLoop only tries for the local lock.
    stopFlush(c);
    const ZETRESULT r = SCacheSyncDestroy(&c->sync);
    // Cleared even when the store reports an error, which is still returned to the caller.
    c->initialised = false;
    return r;
}

// A key takes precedence over a quick value. Only the key search brings back data, size and
// colour; the quick search just gives its result code.
ZETRESULT objectSearch(Cache* c, Object* o)
{
    if (o->keySet) {
        unsigned char colour = 0;
        DWORD size = 0;
        void* data = nullptr;
        const ZETRESULT r = SCacheSyncSearch(c->sync, o->key, &colour, &size, &data);
        // Returning here leaves the object's earlier data, size and colour untouched.
        if (r != ZETLC_OK)
            return r;
        // The block the store handed out becomes the object's own, so it must be one that Pfree
        // can release.
        PFreeEx(&o->data);
        o->data = data;
        o->size = size;
        o->colour = colour;
        return ZETLC_OK;
    }
    if (o->quickSet)
        return SCacheSyncQuickSearch(c->sync, &o->quick);
    return ZETLC_ERROR_INCOMPLETE_OBJECT;
}

ZETRESULT objectAction(Cache* c, DWORD action, Object* o)
{
    switch (action) {
    case ZETLC_ACTION_SEARCH:
        return objectSearch(c, o);
    case ZETLC_ACTION_UPDATE:
        if (!o->keySet || o->data == nullptr)
            return ZETLC_ERROR_INCOMPLETE_OBJECT;
        return SCacheSyncUpdate(c->sync, o->key, o->colour, o->data, o->size);
    case ZETLC_ACTION_INSERT:
        if (!o->keySet || !o->quickSet || o->data == nullptr)
            return ZETLC_ERROR_INCOMPLETE_OBJECT;
        // The colour is not required: an object whose colour was never set passes SCACHE_COLOURS
        // on to the store.
        return SCacheSyncInsert(c->sync, o->key, &o->quick, o->colour, o->data, o->size);
    default: // ZETLC_ACTION_DELETE
        if (!o->keySet)
            return ZETLC_ERROR_INCOMPLETE_OBJECT;
        return SCacheSyncDelete(c->sync, o->key);
    }
}

} // namespace

extern "C" {

ZETRESULT ZETLC_CreateCache(void** cache)
{
    if (cache == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_section);
    if (g_cache == nullptr) {
        g_cache = new (std::nothrow) Cache;
        if (g_cache == nullptr)
            return ZETLC_ERROR_NO_MEMORY;
    }
    // Each successful create counts, including those that share the existing cache, and needs its
    // own release.
    ++g_references;
    *cache = g_cache;
    return ZETLC_OK;
}

ZETRESULT ZETLC_ReleaseCache(void* cache)
{
    std::lock_guard<std::mutex> guard(g_section);
    Cache* c = g_cache;
    if (cache == nullptr || cache != c || c->magic != ZETLC_CACHE_MAGIC)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (--g_references > 0)
        return ZETLC_OK;
    // The section stays held throughout, so a create in another thread waits until the old cache
    // is gone and then makes a new one.
    const ZETRESULT r = uninitialize(c);
    Pfree(c->config.folder);
    c->magic = 0;
    delete c;
    g_cache = nullptr;
    return r;
}

ZETRESULT ZETLC_SetPropertyCache(void* cache, DWORD id, const void* value, DWORD length)
{
    Cache* c = asCache(cache);
    if (c == nullptr || value == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    std::unique_lock<std::shared_mutex> exclusive(c->local);
    return setProperty(c, id, value, length);
}

ZETRESULT ZETLC_GetPropertyCache(void* cache, DWORD id, void* buffer, DWORD* length)
{
    Cache* c = asCache(cache);
    if (c == nullptr || length == nullptr || id > ZETLC_CACHE_PROP_FLUSH_PERIOD)
        return ZETLC_ERROR_INVALID_PARAMETER;
    std::shared_lock<std::shared_mutex> shared(c->local);
    switch (id) {
    case ZETLC_CACHE_PROP_MODE:
        return giveBack(&c->mode, 4, buffer, length);
    case ZETLC_CACHE_PROP_SIZE:
        return giveBack(&c->config.size, 4, buffer, length);
    case ZETLC_CACHE_PROP_DATA_SIZE:
        return giveBack(&c->config.dataSize, 4, buffer, length);
    case ZETLC_CACHE_PROP_FOLDER:
        if (c->config.folder == nullptr)
            return ZETLC_ERROR_INVALID_STATE;
        // The terminator is counted, so "/tmp" needs 5 bytes.
        return giveBack(c->config.folder, static_cast<DWORD>(std::strlen(c->config.folder) + 1), buffer, length);
    case ZETLC_CACHE_PROP_FLUSH_PERIOD:
        return giveBack(&c->flushPeriod, 4, buffer, length);
    default:
        return giveBack(&c->config.colours[ZETLC_CACHE_PROP_COLOUR_0 - id], sizeof(ZETLC_COLOUR_CONFIG), buffer,
                        length);
    }
}

ZETRESULT ZETLC_Initialize(void* cache)
{
    Cache* c = asCache(cache);
    if (c == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    std::unique_lock<std::shared_mutex> exclusive(c->local);
    // The configuration is tested first, so even a repeated call on an initialised cache passes
    // through this check.
    if (!configured(c))
        return ZETLC_ERROR_INVALID_STATE;
    if (c->initialised)
        return ZETLC_OK;
    ZETRESULT r = SCacheSyncCreate(c->mode, &c->config, &c->sync);
    if (r != ZETLC_OK)
        return r;
    const bool flushes = (c->mode == ZETLC_MODE_SHARED || c->mode == ZETLC_MODE_SHARED_2) && c->flushPeriod != ZETLC_NO_FLUSH;
    // The thread starts while the local lock is held exclusively, and its first save comes a full
    // period later. If it cannot start, the store is destroyed again and the cache stays
    // uninitialised.
    if (flushes && !startFlush(c)) {
        SCacheSyncDestroy(&c->sync);
        return ZETLC_ERROR_RESOURCE;
    }
    c->initialised = true;
    return ZETLC_OK;
}

ZETRESULT ZETLC_UnInitialize(void* cache)
{
    Cache* c = asCache(cache);
    if (c == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    return uninitialize(c);
}

ZETRESULT ZETLC_Action(void* cache, DWORD action, void* object)
{
    Cache* c = asCache(cache);
    if (c == nullptr || action > ZETLC_ACTION_DELETE)
        return ZETLC_ERROR_INVALID_PARAMETER;
    Object* o = asObject(object);
    if (o == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    // Shared, so actions of several threads can overlap while the store is kept from being
    // destroyed. It does not protect the object, which a search rewrites, so one object must not
    // be used by two threads at once.
    std::shared_lock<std::shared_mutex> shared(c->local);
    if (!c->initialised)
        return ZETLC_ERROR_INVALID_STATE;
    return objectAction(c, action, o);
}

ZETRESULT ZETLC_Reset(void* cache)
{
    Cache* c = asCache(cache);
    if (c == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    std::shared_lock<std::shared_mutex> shared(c->local);
    // Emptied whatever the store answers: a key is never worth more than the verdicts it led to.
    c->memo.forget();
    return c->initialised ? SCacheSyncReset(c->sync) : ZETLC_ERROR_INVALID_STATE;
}

ZETRESULT ZETLC_RecallKey(void* cache, const void* identity, DWORD stamp, void* key, DWORD* quick)
{
    Cache* c = asCache(cache);
    if (c == nullptr || identity == nullptr || key == nullptr || quick == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    // Needs no initialised cache: the memo belongs to the cache object, not to the store, and
    // lasts until it is reset or the cache is released.
    return c->memo.recall(static_cast<const unsigned char*>(identity), stamp, static_cast<unsigned char*>(key), quick)
        ? ZETLC_OK
        : ZETLC_ERROR_NOT_FOUND;
}

ZETRESULT ZETLC_KeepKey(void* cache, const void* identity, DWORD stamp, const void* key, DWORD quick)
{
    Cache* c = asCache(cache);
    if (c == nullptr || identity == nullptr || key == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    // Running out of memory is turned into a result code here, so that the exception does not
    // leave through the C interface.
    try {
        c->memo.keep(static_cast<const unsigned char*>(identity), stamp, static_cast<const unsigned char*>(key), quick);
    } catch (const std::bad_alloc&) {
        return ZETLC_ERROR_NO_MEMORY;
    }
    return ZETLC_OK;
}

ZETRESULT ZETLC_Dump(void* cache, const char* path)
{
    Cache* c = asCache(cache);
    if (c == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    std::shared_lock<std::shared_mutex> shared(c->local);
    return c->initialised ? SCacheSyncDump(c->sync, path) : ZETLC_ERROR_INVALID_STATE;
}

ZETRESULT ZETLC_CreateObject(void** object)
{
    if (object == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    auto* o = static_cast<Object*>(PMallocEx(sizeof(Object)));
    if (o == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    o->magic = ZETLC_OBJECT_MAGIC;
    // One past the last valid colour, a value the setter refuses, so it marks a colour that was
    // never set. The getter returns it as it stands.
    o->colour = SCACHE_COLOURS;
    *object = o;
    return ZETLC_OK;
}

ZETRESULT ZETLC_SetPropertyObject(void* object, DWORD id, const void* value, DWORD length)
{
    Object* o = asObject(object);
    if (o == nullptr || value == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    switch (id) {
    case ZETLC_OBJECT_PROP_QUICK_ID:
        if (length != 4)
            return ZETLC_ERROR_INVALID_PARAMETER;
        std::memcpy(&o->quick, value, 4);
        o->quickSet = 1;
        return ZETLC_OK;
    case ZETLC_OBJECT_PROP_KEY:
        if (length != SCACHE_KEY_SIZE)
            return ZETLC_ERROR_INVALID_PARAMETER;
        std::memcpy(o->key, value, SCACHE_KEY_SIZE);
        o->keySet = 1;
        return ZETLC_OK;
    case ZETLC_OBJECT_PROP_DATA: {
        if (length == 0)
            return ZETLC_ERROR_INVALID_PARAMETER;
        void* copy = PMallocEx(length);
        if (copy == nullptr)
            return ZETLC_ERROR_NO_MEMORY;
        // The copy is complete before the old data is freed, so a failed allocation leaves the
        // object unchanged.
        std::memcpy(copy, value, length);
        PFreeEx(&o->data);
        o->data = copy;
        o->size = length;
        return ZETLC_OK;
    }
    case ZETLC_OBJECT_PROP_COLOUR: {
        const unsigned char colour = *static_cast<const unsigned char*>(value);
        if (length != 1 || colour >= SCACHE_COLOURS)
            return ZETLC_ERROR_INVALID_PARAMETER;
        o->colour = colour;
        return ZETLC_OK;
    }
    default:
        return ZETLC_ERROR_INVALID_PARAMETER;
    }
}

ZETRESULT ZETLC_GetPropertyObject(void* object, DWORD id, void* buffer, DWORD* length)
{
    Object* o = asObject(object);
    if (o == nullptr || length == nullptr || id > ZETLC_OBJECT_PROP_COLOUR)
        return ZETLC_ERROR_INVALID_PARAMETER;
    switch (id) {
    case ZETLC_OBJECT_PROP_QUICK_ID:
        return o->quickSet ? giveBack(&o->quick, 4, buffer, length) : ZETLC_ERROR_INVALID_STATE;
    case ZETLC_OBJECT_PROP_KEY:
        return o->keySet ? giveBack(o->key, SCACHE_KEY_SIZE, buffer, length) : ZETLC_ERROR_INVALID_STATE;
    case ZETLC_OBJECT_PROP_DATA:
        return o->data != nullptr ? giveBack(o->data, o->size, buffer, length) : ZETLC_ERROR_INVALID_STATE;
    default:
        return giveBack(&o->colour, 1, buffer, length);
    }
}

// The library's load and unload hooks. The process-wide record starts empty at load. At unload
// a cache that a holder never released is uninitialised, so that its region is saved and its
// flush thread never runs on in code that is gone; the object itself is only forgotten, since
// a thread of the process may still hold its handle.
static bool g_loaded = false;
static bool g_unloaded = false;

__attribute__((constructor)) void UNIX_Init(void)
{
    std::lock_guard<std::mutex> guard(g_section);
    if (g_loaded)
        return;
    g_loaded = true;
    g_cache = nullptr;
    g_references = 0;
}

__attribute__((destructor)) void UNIX_Free(void)
{
    std::lock_guard<std::mutex> guard(g_section);
    if (g_unloaded)
        return;
    g_unloaded = true;
    // Runs however many references remain, and joins the flush thread before the store is
    // destroyed.
    if (g_cache != nullptr)
        uninitialize(g_cache);
    g_cache = nullptr;
    g_references = 0;
}

ZETRESULT ZETLC_ReleaseObject(void* object)
{
    Object* o = asObject(object);
    if (o == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    PFreeEx(&o->data);
    // Cleared before the block is freed. PFreeEx then clears only the local pointer, so the
    // caller's handle keeps its old value and must not be used again.
    o->magic = 0;
    PFreeEx(&o);
    return ZETLC_OK;
}

} // extern "C"
