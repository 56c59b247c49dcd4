// A stand-in for the scan cache library (libZetlc): one cache object, every call recorded.
#include "CallLog.h"

using hxdouble::hex;
using hxdouble::record;

namespace {
// Only the address serves, as the cache handle; the value is never read.
int g_cache;
struct Object {
    uint8_t key[16];
};
} // namespace

HXDOUBLE_EXPORT uint32_t ZETLC_CreateCache(void** cache)
{
    record("CreateCache");
    *cache = &g_cache;
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETLC_SetPropertyCache(void*, uint32_t id, const void* value, uint32_t length)
{
    record("SetPropertyCache %u %u: %s", id, length, hex(value, length).c_str());
    // The answer is looked up under 0x100 + id, so property 3 uses 0x103 and stays clear of keys 1
    // and 2, which Initialize and Action use.
    return hxdouble::scripted(0x100 + id, 0);
}

HXDOUBLE_EXPORT uint32_t ZETLC_Initialize(void*)
{
    record("Initialize");
    return hxdouble::scripted(1, 0);
}

HXDOUBLE_EXPORT uint32_t ZETLC_Action(void*, uint32_t action, void* object)
{
    // The object is dereferenced here, so it must come from ZETLC_CreateObject; a key that was
    // never set is logged as sixteen zero bytes.
    record("Action %u %s", action, hex(static_cast<Object*>(object)->key, 16).c_str());
    return hxdouble::scripted(2, 0);
}

HXDOUBLE_EXPORT uint32_t ZETLC_Reset(void*)
{
    record("Reset");
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETLC_ReleaseCache(void*)
{
    record("ReleaseCache");
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETLC_CreateObject(void** object)
{
    *object = new Object {};
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETLC_SetPropertyObject(void* object, uint32_t id, const void* value, uint32_t length)
{
    // The exact length check keeps the copy below within the key, and a refused call leaves the
    // key as it was.
    if (id != 1 || length != 16)
        return 0x80000002;
    __builtin_memcpy(static_cast<Object*>(object)->key, value, 16);
    return 0;
}

HXDOUBLE_EXPORT uint32_t ZETLC_ReleaseObject(void* object)
{
    delete static_cast<Object*>(object);
    return 0;
}
