// The anomaly-detection family (libZetads). Not part of this product's installation: nothing
// here calls it, and without its library the creation gives 2.
#include "Subsystems.h"

using namespace zetas;

namespace {

// Each enumerator is the index callEntry uses into the family's bound entries, so the order must
// match the library's name list: Free is slot 1, SetConfigPtr slot 8. Add new entries in both
// places at the same position.
enum Entry : uint32_t {
    Initialize, Free, DetectAnomaly, SetConfigInt, SetConfigString, GetConfigPtr, GetConfigInt, GetConfigString,
    SetConfigPtr,
};

constexpr uint32_t kCoordinatorItem = 3;
constexpr uint32_t kVfsItem = 4;
constexpr uint32_t kFssItem = 5;

template <typename R, typename... A>
R call(void* ads, Entry entry, A... args)
{
    return forward<R>(adsFamily(), entry, ads, args...);
}

// Undoes a creation for a caller that already holds the modify lock, which is why it takes no lock
// itself. The instance is freed, the slot cleared and the creation's one reference given back.
void freeDirectly(AnalysisSystem* s)
{
    callEntry<void>(adsFamily(), Free, s->ads_clid);
    s->ads_clid = nullptr;
    lastReferenceGone(&s->ads_refs);
}

} // namespace

void zetas::releaseAnomalyDetection(AnalysisSystem* s)
{
    if (!lastReferenceGone(&s->ads_refs))
        return;
    ModifyHold hold;
    if (s->ads_clid != nullptr) {
        callEntry<void>(adsFamily(), Free, s->ads_clid);
        s->ads_clid = nullptr;
    }
}

ZETAS_C uint32_t ADS_InitializeAnomalyDetectionSubsystem(void* instance, uint32_t argument)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(instance);
    // An occupied slot answers 3, so a second creation never overwrites an instance that still has
    // to be freed.
    if (s->ads_clid != nullptr)
        return kMissing;
    const uint32_t loaded = loadFamily(adsFamily());
    if (loaded != kOk)
        return loaded;
    ModifyHold hold;
    void* ads = callEntry<void*>(adsFamily(), Initialize, 0u, argument);
    if (ads == nullptr)
        return kNoSubsystem;
    // The slot and the count are set before the wiring, because freeDirectly works from both when
    // a later step fails.
    s->ads_clid = ads;
    PInterlockedIncrement(&s->ads_refs);
    // The library is wired to three parts of the instance, so the virtual file system and then
    // file scanning have to be created before this one.
    if (s->coord_clid == nullptr || s->fss_clid == nullptr || s->vfs_clid == nullptr) {
        freeDirectly(s);
        return kNoSubsystem;
    }
    // Wiring stops at the first non-zero result. That value is the library's own and goes back to
    // the caller unconverted, after the half-wired instance is freed.
    uint32_t r = call<uint32_t>(ads, SetConfigPtr, kCoordinatorItem, static_cast<void*>(s->coord_clid), 0u);
    if (r == 0)
        r = call<uint32_t>(ads, SetConfigPtr, kFssItem, s->fss_clid, 0u);
    if (r == 0)
        r = call<uint32_t>(ads, SetConfigPtr, kVfsItem, s->vfs_clid, 0u);
    if (r != 0)
        freeDirectly(s);
    return r;
}

ZETAS_C void ADS_FreeAnomalyDetectionSubsystem(void* instance)
{
    if (checkHandle(instance) == kOk)
        releaseAnomalyDetection(asSystem(instance));
}

ZETAS_C uint32_t ADS_DetectAnomaly(void* instance, void* file, void* info, uint32_t a)
{
    ZETAS_FORWARD_CHECKS(ads_clid, ads, file != nullptr && info != nullptr);
    return call<uint32_t>(ads, DetectAnomaly, file, info, a);
}

ZETAS_C uint32_t ADS_SetConfigInt(void* instance, uint32_t item, uint32_t value)
{
    ZETAS_FORWARD_CHECKS(ads_clid, ads, true);
    return call<uint32_t>(ads, SetConfigInt, item, value);
}

ZETAS_C uint32_t ADS_SetConfigString(void* instance, uint32_t item, const void* text, uint32_t size)
{
    ZETAS_FORWARD_CHECKS(ads_clid, ads, true);
    return call<uint32_t>(ads, SetConfigString, item, text, size);
}

ZETAS_C uint32_t ADS_GetConfigPtr(void* instance, uint32_t item, void** out, uint32_t a)
{
    ZETAS_FORWARD_CHECKS(ads_clid, ads, true);
    return call<uint32_t>(ads, GetConfigPtr, item, out, a);
}

ZETAS_C uint32_t ADS_GetConfigInt(void* instance, uint32_t item, uint32_t* out)
{
    ZETAS_FORWARD_CHECKS(ads_clid, ads, true);
    return call<uint32_t>(ads, GetConfigInt, item, out);
}

ZETAS_C uint32_t ADS_GetConfigString(void* instance, uint32_t item, void* buffer, uint32_t size)
{
    ZETAS_FORWARD_CHECKS(ads_clid, ads, true);
    return call<uint32_t>(ads, GetConfigString, item, buffer, size);
}

ZETAS_C uint32_t ADS_SetConfigPtr(void* instance, uint32_t item, void* value, uint32_t a)
{
    ZETAS_FORWARD_CHECKS(ads_clid, ads, true);
    AnalysisSystem* s = asSystem(instance);
    // For these three items the caller's pointer is ignored and the record's own is sent: item 4
    // passes vfs_clid whatever value held. Other items keep the caller's value.
    if (item == kFssItem)
        value = s->fss_clid;
    else if (item == kVfsItem)
        value = s->vfs_clid;
    else if (item == kCoordinatorItem)
        value = s->coord_clid;
    return call<uint32_t>(ads, SetConfigPtr, item, value, a);
}
