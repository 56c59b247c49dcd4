// The URL-filtering family (libZetufts). Not part of this product's installation: nothing here
// calls it, and without its library the creation gives 2.
#include "Subsystems.h"

using namespace zetas;

namespace {

// Creates, releases and forwards to one URL-filtering subsystem per instance. Creation loads the
// library, lets it fill ufts_clid, registers the subsystem with the coordinator and hands it the
// coordinator pointer; the forwarding wrappers refuse until that field is set. The field and the
// counter ufts_refs are the shared state, and the explicit release and a failed creation both end
// in releaseUrlFiltering. The enumerators are the indexes given to callEntry, so their order
// matters: Initialize is 0 and SetConfigPtr is 12.
enum Entry : uint32_t {
    Initialize, Free, SetConfigInt, SetConfigString, CreateFilterObject, SetFilterObjectData, FreeFilterObject,
    FilterURL, GetResultInfoInt, GetResultInfoString, FreeResultObject, GetLastError, SetConfigPtr,
};

// Registration and removal must use the same mask, or the coordinator would be asked to remove
// something other than what was added.
constexpr uint32_t kMask = 0xFFFFFFFF;
constexpr uint32_t kCoordinatorItem = 1;

// Puts the subsystem ahead of the arguments: call(ufts, SetConfigInt, item, value) reaches
// callEntry with index 2, then ufts, item, value. Argument types are deduced at the call, which is
// why the coordinator is cast to void* before it is passed.
template <typename R, typename... A>
R call(void* ufts, Entry entry, A... args)
{
    return forward<R>(uftsFamily(), entry, ufts, args...);
}

} // namespace

// Gives kMissing when there was no reference and also when others remain; the library's own code
// comes back only after a real destruction.
uint32_t zetas::releaseUrlFiltering(AnalysisSystem* s)
{
    if (!lastReferenceGone(&s->ufts_refs))
        return kMissing;
    ModifyHold hold;
    if (s->ufts_clid == nullptr)
        return kMissing;
    COORD_RemoveSubSystem(s->coord_clid, kMask);
    // Free takes the address of the field, as Initialize does, unlike the file-system family,
    // whose Free takes the pointer itself.
    const uint32_t r = callEntry<uint32_t>(uftsFamily(), Free, &s->ufts_clid);
    s->ufts_clid = nullptr;
    return r;
}

ZETAS_C uint32_t UFTS_InitializeURLFilteringSubsystem(void* instance, uint32_t argument)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(instance);
    // A second creation is refused here, where the file-system family answers it with success.
    if (s->ufts_clid != nullptr)
        return kMissing;
    const uint32_t loaded = loadFamily(uftsFamily());
    if (loaded != kOk)
        return loaded;
    ModifyHold hold;
    // The returned code is not looked at; whether the field was filled decides if creation goes
    // on.
    callEntry<uint32_t>(uftsFamily(), Initialize, &s->ufts_clid, argument);
    if (s->ufts_clid == nullptr)
        return kNoSubsystem;
    const ZETRESULT r = COORD_AddSubSystem(s->coord_clid, kMask);
    // Counted before the outcome is known, because the failure path below needs a reference to
    // drop. Without it lastReferenceGone would give false and the subsystem would stay in place.
    PInterlockedIncrement(&s->ufts_refs);
    // Stays the answer when the coordinator did not add the family; otherwise SetConfigPtr's own
    // code replaces it.
    uint32_t result = kFailed;
    if (added(r))
        result = call<uint32_t>(s->ufts_clid, SetConfigPtr, kCoordinatorItem, static_cast<void*>(s->coord_clid));
    if (result != 0) {
        releaseUrlFiltering(s);
    }
    return result;
}

ZETAS_C uint32_t UFTS_FreeURLFilteringSubsystem(void* instance)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    return releaseUrlFiltering(asSystem(instance));
}

ZETAS_C uint32_t UTFS_SetConfigInt(void* instance, uint32_t item, uint32_t value)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, item != 0);
    return call<uint32_t>(ufts, SetConfigInt, item, value);
}

ZETAS_C uint32_t UTFS_SetConfigString(void* instance, uint32_t item, const void* value, uint32_t size)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, item != 0 && value != nullptr);
    return call<uint32_t>(ufts, SetConfigString, item, value, size);
}

ZETAS_C uint32_t UFTS_CreateFilterObject(void* instance, void** object)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, object != nullptr);
    return call<uint32_t>(ufts, CreateFilterObject, object);
}

ZETAS_C uint32_t UFTS_SetFilterObjectData(void* instance, void* object, uint32_t item, const void* data, uint32_t size)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, object != nullptr && item != 0);
    return call<uint32_t>(ufts, SetFilterObjectData, object, item, data, size);
}

ZETAS_C uint32_t UFTS_FreeFilterObject(void* instance, void* object)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, object != nullptr);
    return call<uint32_t>(ufts, FreeFilterObject, object);
}

ZETAS_C uint32_t UFTS_FilterURL(void* instance, void* filterObject, void* result)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, filterObject != nullptr && result != nullptr);
    return call<uint32_t>(ufts, FilterURL, filterObject, result);
}

ZETAS_C uint32_t UFTS_GetResultInfoInt(void* instance, void* filterResult, uint32_t item, uint32_t* value)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, filterResult != nullptr && item != 0 && value != nullptr);
    return call<uint32_t>(ufts, GetResultInfoInt, filterResult, item, value);
}

ZETAS_C uint32_t UFTS_GetResultInfoString(void* instance, void* filterResult, uint32_t item, void* buffer, uint32_t size)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, filterResult != nullptr && item != 0);
    return call<uint32_t>(ufts, GetResultInfoString, filterResult, item, buffer, size);
}

ZETAS_C uint32_t UFTS_FreeResultObject(void* instance, void* filterResult)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, filterResult != nullptr);
    return call<uint32_t>(ufts, FreeResultObject, filterResult);
}

ZETAS_C uint32_t UFTS_GetLastError(void* instance, uint32_t* lastError)
{
    ZETAS_FORWARD_CHECKS(ufts_clid, ufts, lastError != nullptr);
    return call<uint32_t>(ufts, GetLastError, lastError);
}
