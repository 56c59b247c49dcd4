// The message-filtering family (libZetmfs). Not part of this product's installation: nothing
// here calls it, and without its library the creation gives 2.
#include "Subsystems.h"

using namespace zetas;

namespace {

// Positions in kMfsNames, from Initialize at 0 to GetLastError at 10.
enum Entry : uint32_t {
    Initialize, Free, FilterFirst, FilterNext, FilterClose, DetectMalicious, DetectSuspicious, SetConfigInt,
    SetConfigString, SetConfigPtr, GetLastError,
};

constexpr uint32_t kMask = 0xFFFFFFFF;
constexpr uint32_t kCoordinatorItem = 1;

// Puts the subsystem's handle ahead of the entry's own arguments. Initialize has no such handle
// yet and therefore goes through callEntry.
template <typename R, typename... A>
R call(void* mfs, Entry entry, A... args)
{
    return forward<R>(mfsFamily(), entry, mfs, args...);
}

} // namespace

void zetas::releaseMessageFiltering(AnalysisSystem* s)
{
    // Only the caller that drops the last reference goes on to the teardown.
    if (!lastReferenceGone(&s->mfs_refs))
        return;
    ModifyHold hold;
    if (s->mfs_clid != nullptr) {
        // The coordinator lets go of the subsystem while its handle is still valid; only then is
        // it freed and the field nulled.
        COORD_RemoveSubSystem(s->coord_clid, kMask);
        callEntry<void>(mfsFamily(), Free, s->mfs_clid);
        s->mfs_clid = nullptr;
    }
}

// Creates the subsystem once per instance. When it already exists the answer is kOk and mfs_refs
// is left as it was, since the count rises only on creation.
ZETAS_C uint32_t MFS_InitializeMsgFilteringSubsystem(void* instance)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(instance);
    if (s->mfs_clid != nullptr)
        return kOk;
    // The library must be loaded before any entry is called, and this is done before the
    // modification lock is taken.
    const uint32_t loaded = loadFamily(mfsFamily());
    if (loaded != kOk)
        return loaded;
    ModifyHold hold;
    void* mfs = callEntry<void*>(mfsFamily(), Initialize, instance);
    if (mfs == nullptr)
        return kNoSubsystem;
    s->mfs_clid = mfs;
    const ZETRESULT r = COORD_AddSubSystem(s->coord_clid, kMask);
    // The reference is counted before the outcome is known, so that on failure
    // releaseMessageFiltering finds one to drop and undoes the whole creation.
    PInterlockedIncrement(&s->mfs_refs);
    // Two things must succeed: the registration with the coordinator, and handing the
    // coordinator's handle to the subsystem as item 1. A partial registration still counts as
    // created but is reported as kWarnings.
    if (added(r) && call<uint32_t>(mfs, SetConfigPtr, kCoordinatorItem, static_cast<void*>(s->coord_clid)) == 0)
        return r == ZET_W_PARTIAL ? kWarnings : kOk;
    // This takes a second ModifyHold while the first is still held, so the lock must allow nesting
    // within one thread.
    releaseMessageFiltering(s);
    return kNoSubsystem;
}

ZETAS_C void MFS_FreeMsgFilteringSubsystem(void* instance)
{
    if (checkHandle(instance) == kOk)
        releaseMessageFiltering(asSystem(instance));
}

// Generates an export that checks the handle, fetches the subsystem and forwards the call. ARGS is
// a whole parenthesised argument list and may name mfs, because it is expanded inside the body
// where mfs is declared. An instance without the subsystem gets kMissing.
#define ZETAS_MFS_CALL(NAME, ENTRY, PARAMS, ARGS)                  \
    ZETAS_C uint32_t NAME PARAMS                                   \
    {                                                              \
        const uint32_t check = checkHandle(instance);              \
        if (check != kOk)                                          \
            return check;                                          \
        void* mfs = asSystem(instance)->mfs_clid;                  \
        if (mfs == nullptr)                                        \
            return kMissing;                                       \
        return call<uint32_t> ARGS;                                \
    }

// Expands to a function whose last step is call<uint32_t>(mfs, FilterFirst, a, b).
ZETAS_MFS_CALL(MFS_FilterMsgContentFirst, FilterFirst, (void* instance, void* a, void* b), (mfs, FilterFirst, a, b))
ZETAS_MFS_CALL(MFS_FilterMsgContentNext, FilterNext, (void* instance, void* a, void* b), (mfs, FilterNext, a, b))
ZETAS_MFS_CALL(MFS_FilterMsgContentClose, FilterClose, (void* instance, void* a), (mfs, FilterClose, a))
ZETAS_MFS_CALL(MFS_DetectMaliciousMsg, DetectMalicious, (void* instance, void* a, void* b), (mfs, DetectMalicious, a, b))
ZETAS_MFS_CALL(MFS_DetectSuspiciousMsg, DetectSuspicious, (void* instance, void* a, void* b),
    (mfs, DetectSuspicious, a, b))
ZETAS_MFS_CALL(MFS_SetConfigString, SetConfigString, (void* instance, uint32_t item, const void* text, uint32_t size),
    (mfs, SetConfigString, item, text, size))
ZETAS_MFS_CALL(MFS_SetConfigInt, SetConfigInt, (void* instance, uint32_t item, uint32_t value),
    (mfs, SetConfigInt, item, value))
ZETAS_MFS_CALL(MFS_SetConfigPtr, SetConfigPtr, (void* instance, uint32_t item, void* value),
    (mfs, SetConfigPtr, item, value))
ZETAS_MFS_CALL(MFS_GetLastError, GetLastError, (void* instance), (mfs, GetLastError))
