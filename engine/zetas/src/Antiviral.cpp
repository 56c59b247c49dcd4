// The antiviral family (libZetavs): created into the instance with the coordinator's analysis
// subsystem added, and the forwarding calls that hand it the antiviral instance in place of the
// analysis system.
#include "Services.h"
#include "Subsystems.h"

using namespace zetas;

namespace {

// The values index the family's bound entries, so their order has to follow the library's name
// list: AnalysisConfigCreate is slot 10 and SetConfigPtr slot 14.
enum Entry : uint32_t {
    Initialize, Free, GetLastError, SetConfigInt, DetectVirus, DisinfectVirus, DeleteMalware, SetConfigString,
    GetConfigInt, GetConfigString, AnalysisConfigCreate, AnalysisConfigSetItem, AnalysisConfigGetItem,
    AnalysisConfigFree, SetConfigPtr,
};

// The same mask is given to COORD_AddSubSystem and COORD_RemoveSubSystem, so a release takes out
// what the creation put in.
constexpr uint32_t kMask = 0x08;
// Pointer item numbers belong to each library: the coordinator is item 5 here, but 3 for anomaly
// detection and 1 for file scanning.
constexpr uint32_t kCoordinatorItem = 5;
// Every analysis item the function interface sets is one 32-bit value.
constexpr uint32_t kItemSize = 4;

template <typename R, typename... A>
R call(void* avs, Entry entry, A... args)
{
    return forward<R>(avsFamily(), entry, avs, args...);
}

} // namespace

void zetas::releaseAntiviral(AnalysisSystem* s)
{
    if (!lastReferenceGone(&s->avs_refs))
        return;
    ModifyHold hold;
    if (s->avs_clid != nullptr) {
        // Needs coord_clid still alive, so AS_FreeAnalysisSystem finalizes the coordinator only
        // after this release. The coordinator drops the subsystem before the library's instance
        // goes.
        COORD_RemoveSubSystem(s->coord_clid, kMask);
        callEntry<void>(avsFamily(), Free, s->avs_clid);
        s->avs_clid = nullptr;
    }
}

ZETAS_C uint32_t AVS_InitializeAntiviralSubsystem(void* instance, uint32_t argument, uint32_t)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(instance);
    if (s->avs_clid != nullptr)
        return kMissing;
    const uint32_t loaded = loadFamily(avsFamily());
    if (loaded != kOk)
        return loaded;
    ModifyHold hold;
    void* avs = nullptr;
    // This Initialize returns a code and hands the instance back through its last argument, unlike
    // the anomaly-detection and file-scanning ones, which return the instance. Both the code and
    // the pointer have to be good.
    if (callEntry<uint32_t>(avsFamily(), Initialize, argument, &avs) != 0 || avs == nullptr)
        return kNoSubsystem;
    s->avs_clid = avs;
    const ZETRESULT r = COORD_AddSubSystem(s->coord_clid, kMask);
    // Counted before the outcome is judged, because the failure path below goes through
    // releaseAntiviral, which gives one reference back.
    PInterlockedIncrement(&s->avs_refs);
    // A partial result that added() accepts keeps the antiviral instance and answers 5, so callers
    // must not treat every non-zero code as a failed creation. Any other failure here, the
    // library's refusal of the coordinator included, becomes 10.
    if (added(r) && call<uint32_t>(avs, SetConfigPtr, kCoordinatorItem, static_cast<void*>(s->coord_clid)) == 0)
        return r == ZET_W_PARTIAL ? kWarnings : kOk;
    releaseAntiviral(s);
    return kNoSubsystem;
}

ZETAS_C uint32_t AVS_FreeAntiviralSubsystem(void* instance, uint32_t, uint32_t)
{
    // A handle that is not live is ignored and the answer is still 0, so the result does not tell
    // whether anything was released.
    if (checkHandle(instance) == kOk)
        releaseAntiviral(asSystem(instance));
    return 0;
}

ZETAS_C uint32_t AVS_SetConfigInt(void* instance, uint32_t item, uint32_t value)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, true);
    return call<uint32_t>(avs, SetConfigInt, item, value);
}

ZETAS_C uint32_t AVS_SetConfigString(void* instance, uint32_t item, const void* data, uint32_t length)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, true);
    return call<uint32_t>(avs, SetConfigString, item, data, length);
}

ZETAS_C uint32_t AVS_GetConfigInt(void* instance, uint32_t item, uint32_t* out)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, true);
    return call<uint32_t>(avs, GetConfigInt, item, out);
}

ZETAS_C uint32_t AVS_GetConfigString(void* instance, uint32_t item, void* buffer, uint32_t size)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, buffer != nullptr && size != 0);
    return call<uint32_t>(avs, GetConfigString, item, buffer, size);
}

ZETAS_C uint32_t AVS_SetConfigPtr(void* instance, uint32_t item, void* value)
{
    // The null check comes before the replacement, so even for item 5 the caller must pass some
    // non-null value, although coord_clid is what the library gets.
    ZETAS_FORWARD_CHECKS(avs_clid, avs, value != nullptr);
    if (item == kCoordinatorItem)
        value = asSystem(instance)->coord_clid;
    return call<uint32_t>(avs, SetConfigPtr, item, value);
}

ZETAS_C uint32_t AVS_AnalysisConfigCreate(void* instance, void* file, void** configuration)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, configuration != nullptr);
    return call<uint32_t>(avs, AnalysisConfigCreate, file, configuration);
}

ZETAS_C uint32_t AVS_AnalysisConfigSetItem(void* instance, void* configuration, uint32_t item, const void* value)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, configuration != nullptr && value != nullptr);
    // The caller gives no size, so value must point at 4 readable bytes whatever the item is.
    return call<uint32_t>(avs, AnalysisConfigSetItem, configuration, item, value, kItemSize);
}

ZETAS_C uint32_t AVS_AnalysisConfigGetItem(void* instance, void* configuration, uint32_t item, void* buffer, uint32_t* size)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, configuration != nullptr && buffer != nullptr && size != nullptr);
    return call<uint32_t>(avs, AnalysisConfigGetItem, configuration, item, buffer, size);
}

ZETAS_C uint32_t AVS_AnalysisConfigFree(void* instance, void* configuration)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, configuration != nullptr);
    // The entry returns nothing, so once the checks pass the answer is always 0.
    call<void>(avs, AnalysisConfigFree, configuration);
    return kOk;
}

ZETAS_C uint32_t AVS_DetectVirus(void* instance, void* file, void* configuration)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, file != nullptr && configuration != nullptr);
    return call<uint32_t>(avs, DetectVirus, file, configuration);
}

ZETAS_C uint32_t AVS_DisinfectVirus(void* instance, void* file, void* configuration, uint32_t* outcome)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, file != nullptr && outcome != nullptr);
    // The configuration may be null here, unlike in AVS_DetectVirus: it is not checked and travels
    // as a 32-bit word, null becoming 0. The outcome pointer is required.
    return call<uint32_t>(avs, DisinfectVirus, file, word(configuration), outcome);
}

ZETAS_C uint32_t AVS_DeleteMalware(void* instance, void* file, void* configuration, uint32_t* outcome)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, file != nullptr && outcome != nullptr);
    return call<uint32_t>(avs, DeleteMalware, file, word(configuration), outcome);
}

ZETAS_C uint32_t AVS_GetLastError(void* instance)
{
    ZETAS_FORWARD_CHECKS(avs_clid, avs, true);
    return call<uint32_t>(avs, GetLastError);
}

ZETAS_C uint32_t AVS_AnalysisFlush(void* instance)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    // Goes to the RAS service rather than the antiviral library, so it works without avs_clid.
    // With no engine created there is nothing to flush, and that counts as success.
    return asSystem(instance)->ras_engine == nullptr ? kOk : RAS_Flush(instance);
}

ZETAS_C uint32_t AVS_AnalysisCancel(void* instance)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    // As with the flush, a missing engine leaves nothing to cancel and gives 0.
    return asSystem(instance)->ras_engine == nullptr ? kOk : RAS_Cancel(instance);
}

ZETAS_C uint32_t AVS_ResetCache(void* instance)
{
    return CACHE_Reset(instance);
}
