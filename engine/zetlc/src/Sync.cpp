// The synchronised front: the store behind the folder's cross-process lock. Iteration state is
// dropped before the lock goes, because another process may change the region next.
#include "FolderLock.h"
#include "SCacheObject.h"

#include <mutex>
#include <new>

using namespace zetlc;

struct SCACHESYNC {
    FolderLock* lock;
    SCACHE* store;
    // Dumps share the folder lock with each other, but the store's walk state is one per
    // store object, so two dumps of one process take turns.
    std::mutex dumping;
};

namespace {

constexpr int kOpenings = 2;

template <typename Operation>
ZETRESULT exclusive(SCACHESYNC* sync, Operation operation)
{
    if (sync == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    sync->lock->lockExclusive();
    const ZETRESULT r = operation(sync->store);
    SCacheResetState(sync->store);
    sync->lock->unlockExclusive();
    return r;
}

} // namespace

extern "C" {

ZETRESULT SCacheSyncCreate(DWORD mode, const ZETLC_CONFIG* config, SCACHESYNC** out)
{
    if (!IsValidConfig(config) || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    auto* sync = new (std::nothrow) SCACHESYNC();
    if (sync == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    sync->lock = FolderLock::create(config->folder);
    sync->store = nullptr;
    if (sync->lock == nullptr) {
        delete sync;
        return ZETLC_ERROR_RESOURCE;
    }
    // A converted or removed file is opened once more, which then finds the new one.
    sync->lock->lockExclusive();
    ZETRESULT r = ZETLC_ERROR_RECREATED;
    for (int opening = 0; opening < kOpenings && r == ZETLC_ERROR_RECREATED; ++opening)
        r = SCacheCreate(mode, config, &sync->store);
    sync->lock->unlockExclusive();
    if (r != ZETLC_OK) {
        delete sync->lock;
        delete sync;
        return r;
    }
    *out = sync;
    return ZETLC_OK;
}

ZETRESULT SCacheSyncSearch(SCACHESYNC* sync, const unsigned char* key, unsigned char* colour, DWORD* size, void** data)
{
    return exclusive(sync, [&](SCACHE* s) { return SCacheSearch(s, key, colour, size, data); });
}

ZETRESULT SCacheSyncQuickSearch(SCACHESYNC* sync, const DWORD* quick)
{
    return exclusive(sync, [&](SCACHE* s) { return SCacheQuickSearch(s, quick); });
}

ZETRESULT SCacheSyncInsert(SCACHESYNC* sync, const unsigned char* key, const DWORD* quick, unsigned char colour,
                           const void* data, DWORD size)
{
    return exclusive(sync, [&](SCACHE* s) { return SCacheInsert(s, key, quick, colour, data, size, 1); });
}

ZETRESULT SCacheSyncUpdate(SCACHESYNC* sync, const unsigned char* key, unsigned char colour, const void* data, DWORD size)
{
    return exclusive(sync, [&](SCACHE* s) { return SCacheUpdate(s, key, colour, data, size, 1); });
}

ZETRESULT SCacheSyncDelete(SCACHESYNC* sync, const unsigned char* key)
{
    return exclusive(sync, [&](SCACHE* s) { return SCacheDelete(s, key); });
}

ZETRESULT SCacheSyncReset(SCACHESYNC* sync)
{
    return exclusive(sync, [&](SCACHE* s) { return SCacheReset(s); });
}

ZETRESULT SCacheSyncSave(SCACHESYNC* sync)
{
    return exclusive(sync, [&](SCACHE* s) { return SCacheSave(s); });
}

ZETRESULT SCacheSyncDump(SCACHESYNC* sync, const char* path)
{
    if (sync == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> turn(sync->dumping);
    sync->lock->lockShared();
    const ZETRESULT r = SCacheDump(sync->store, path);
    SCacheResetState(sync->store);
    sync->lock->unlockShared();
    return r;
}

ZETRESULT SCacheSyncDestroy(SCACHESYNC** sync)
{
    if (sync == nullptr || *sync == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    SCACHESYNC* s = *sync;
    s->lock->lockExclusive();
    const ZETRESULT r = Destroy(1, &s->store);
    s->lock->unlockExclusive();
    delete s->lock;
    delete s;
    *sync = nullptr;
    return r;
}

} // extern "C"
