// The sample-sending service (libZetsrf's manager), counted per instance, and the small sending
// interface that sends a detected file through the coordinator's actuation layer.
#include "Services.h"
#include "Subsystems.h"

#include "zetcoord_layers.h"
#include "zetvfs.h"

#include <cstring>

using namespace zetas;

namespace {

// Positions in kSrfNames.
enum Entry : uint32_t { CreateManager, ReleaseManager, Action, SetProperty };

constexpr uint32_t kManagerItem = 0x0102002C;
constexpr uint32_t kActionStart = 1;

struct SystemProperty {
    uint32_t item;
    uint32_t property;
};

// Each pair sends a coordinator item to a manager property, for example 0x01020026 to property 3.
constexpr SystemProperty kSystemProperties[] = {
    {0x01020026, 3}, {0x01020020, 7}, {0x01020021, 4}, {0x01020022, 5},
};

// Actuation items of one sending.
constexpr uint32_t kRequested = 0x0403013B;
// These names give the place in the sample record: kFirstByte carries byte 0, kTextAt1 the text
// from byte 1 and kTextAt22 the text from byte 22.
constexpr uint32_t kTextAt22 = 0x0403013C;
constexpr uint32_t kFirstByte = 0x0403013F;
constexpr uint32_t kTextAt1 = 0x04030140;
// Read back after the actuation, into result[0] and result[1].
constexpr uint32_t kResult1 = 0x0403013D;
constexpr uint32_t kResult2 = 0x0403013E;
constexpr uint32_t kSend = 2;

template <typename R, typename... A>
R call(Entry entry, A... args)
{
    return callEntry<R>(srfFamily(), entry, args...);
}

} // namespace

// 0x40000001 becomes property 1 and 0x40000002 becomes 2; any other number gives kMissing.
ZETAS_C uint32_t VAZ_ParseASItem(uint32_t item)
{
    if (item == 0x40000001 || item == 0x40000002)
        return item - 0x40000000;
    return kMissing;
}

ZETAS_C uint32_t LoadVAZ(void)
{
    return loadFamily(srfFamily());
}

ZETAS_C void UnloadVAZ(void)
{
    unloadFamily(srfFamily());
}

// Stores the item for a manager created later and applies it at once if one exists. The manager's
// own code goes through the error conversion, and anything but kOk takes the item out again.
ZETAS_C uint32_t VAZ_SetConfig(void* clid, uint32_t item, const void* data, uint32_t size)
{
    const uint32_t check = checkHandle(clid);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(clid);
    if (s->vaz_items == nullptr)
        return kMissing;
    ZETRESULT r = storeItem(s->vaz_items, item, data, size);
    if (!zetFailed(r) && s->vaz_manager != nullptr)
        r = call<uint32_t>(SetProperty, s->vaz_manager, item, data, size);
    const uint32_t result = COMMON_UTILS_ZetErrorToAsError(r);
    if (result != kOk)
        removeItem(s->vaz_items, item);
    return result;
}

// Needs s->vaz_manager to be set.
ZETAS_C uint32_t VAZ_ConfigSysConfigItems(void* clid)
{
    AnalysisSystem* s = asSystem(clid);
    ZETRESULT r = ZET_OK;
    for (const SystemProperty& p : kSystemProperties) {
        SystemItem item;
        r = readSystemItem(s->coord_clid, p.item, item);
        // An item that reads without failure but holds nothing is skipped, so a missing setting
        // does not stop the others. A failed read or a refusal ends the loop.
        if (!zetFailed(r) && item.size != 0)
            r = call<uint32_t>(SetProperty, s->vaz_manager, p.property, static_cast<const void*>(item.data), item.size);
        if (zetFailed(r))
            break;
    }
    return COMMON_UTILS_ZetErrorToAsError(r);
}

// Replays the stored items to the manager. Its results go back unconverted, unlike those of
// VAZ_ConfigSysConfigItems.
ZETAS_C uint32_t VAZ_ConfigVAZConfigItems(void* clid)
{
    AnalysisSystem* s = asSystem(clid);
    bool empty = true;
    const ZETRESULT r = walkItems(
        s->vaz_items,
        [s](uint32_t item, const void* data, uint32_t size) {
            return call<uint32_t>(SetProperty, s->vaz_manager, item, data, size);
        },
        &empty);
    if (zetFailed(r))
        return r;
    return empty ? ZET_W_NO_MORE_ITEMS : ZET_OK;
}

// The instance's own items are applied after the system ones, and only if those gave kOk.
ZETAS_C uint32_t VAZ_ConfigureVAZObject(void* clid)
{
    uint32_t r = VAZ_ConfigSysConfigItems(clid);
    if (r == kOk)
        r = VAZ_ConfigVAZConfigItems(clid);
    return r;
}

// Every successful call adds one reference, whether it creates the manager or finds it: two
// successful calls raise vaz_refs by 2 and need two releases. The second parameter is ignored.
ZETAS_C uint32_t VAZ_Initialize(void* clid, uint32_t)
{
    const uint32_t check = checkHandle(clid);
    if (check != kOk)
        return check;
    AnalysisSystem* s = asSystem(clid);
    // An existing manager implies a loaded library, so loading is skipped then.
    const uint32_t loaded = s->vaz_manager != nullptr ? kOk : LoadVAZ();
    if (loaded != kOk)
        return loaded;
    ModifyHold hold;
    // Tested again under the lock, since another thread may have created the manager during the
    // load.
    if (s->vaz_manager != nullptr) {
        PInterlockedIncrement(&s->vaz_refs);
        return kOk;
    }
    void* manager = nullptr;
    const uint32_t created = call<uint32_t>(CreateManager, &manager);
    if (created != 0)
        return created;
    // The configuration steps reach the manager through this field, so it is set before they run.
    s->vaz_manager = manager;
    bool published = false;
    uint32_t result = VAZ_ConfigureVAZObject(clid);
    if (result == kOk) {
        result = COMMON_UTILS_ZetErrorToAsError(publishHandle(s->coord_clid, kManagerItem, manager));
        published = result == kOk;
    }
    if (result == kOk)
        result = call<uint32_t>(Action, manager, kActionStart);
    // The undo does not touch vaz_refs, because a new manager's reference is counted only after
    // everything has succeeded.
    if (result != kOk) {
        call<uint32_t>(ReleaseManager, manager);
        s->vaz_manager = nullptr;
        if (published)
            publishHandle(s->coord_clid, kManagerItem, nullptr);
        return result;
    }
    PInterlockedIncrement(&s->vaz_refs);
    return kOk;
}

// While other references remain, both the manager and the stored items stay. The last release
// removes them and nulls the handle held by the coordinator.
void zetas::releaseSampleSending(AnalysisSystem* s)
{
    if (!lastReferenceGone(&s->vaz_refs))
        return;
    ModifyHold hold;
    clearItems(s->vaz_items);
    if (s->vaz_manager != nullptr) {
        call<uint32_t>(ReleaseManager, s->vaz_manager);
        s->vaz_manager = nullptr;
        publishHandle(s->coord_clid, kManagerItem, nullptr);
    }
}

ZETAS_C void VAZ_Release(void* clid)
{
    if (checkHandle(clid) == kOk)
        releaseSampleSending(asSystem(clid));
}

// A bad handle is returned without being recorded, as there is no instance to record it in.
ZETAS_C uint32_t SSND_InitializeSampleSendingSubystem(void* clid)
{
    const uint32_t check = checkHandle(clid);
    if (check != kOk)
        return check;
    // Held across the initialisation and the recording of its result, so the two belong together.
    // VAZ_Initialize takes the lock again inside.
    ModifyHold hold;
    const uint32_t r = VAZ_Initialize(clid, 0);
    asSystem(clid)->ssnd_last_error = r;
    return r;
}

// Takes no handle and releases nothing; a reference to the manager is dropped through VAZ_Release.
ZETAS_C uint32_t SSND_FreeSampleSendingSubsystem(void)
{
    return 0;
}

ZETAS_C uint32_t SSND_GetLastError(void* clid, uint32_t* out)
{
    if (checkHandle(clid) != kOk || out == nullptr)
        return kMissing;
    *out = asSystem(clid)->ssnd_last_error;
    return kOk;
}

// The return value reflects only the code, 1 for non-zero, and does not tell whether the handle
// was good.
ZETAS_C uint32_t SSND_SetLastError(void* clid, uint32_t code)
{
    if (checkHandle(clid) == kOk)
        asSystem(clid)->ssnd_last_error = code;
    return code != 0 ? 1 : 0;
}

// Fills the actuation with the request and the sample's fields, runs it on the element and reads
// two results back. Each step runs only if none before it failed. result must have room for two
// values, and the first may already be written when the second fails.
ZETAS_C uint32_t SSND_InternalSendSample(
    COORD_CLID* coordinator, void* element, void* actuation, const void* sample, uint32_t* result)
{
    auto* config = static_cast<ZETFWDAT_OBJECT*>(actuation);
    const auto* bytes = static_cast<const char*>(sample);
    const uint32_t send = kSend;
    // The sample record's texts are bounded by their fields, whatever the caller left in them.
    const size_t firstLength = strnlen(bytes + 1, 21);
    const size_t secondLength = std::strlen(bytes + 22);
    // Room for 21 text bytes and a terminator. The array starts zeroed, so the copy is always
    // terminated: a text of 3 bytes is sent with size 4, one of 21 with size 22.
    char first[22] = {};
    std::memcpy(first, bytes + 1, firstLength);
    ZETRESULT r = COORD_ACTUATOR_ActuationConfigSetItem(coordinator, config, kRequested, &send, sizeof send);
    if (!zetFailed(r))
        r = COORD_ACTUATOR_ActuationConfigSetItem(
            coordinator, config, kTextAt22, bytes + 22, static_cast<uint32_t>(secondLength + 1));
    if (!zetFailed(r))
        r = COORD_ACTUATOR_ActuationConfigSetItem(coordinator, config, kFirstByte, bytes, 1);
    if (!zetFailed(r))
        r = COORD_ACTUATOR_ActuationConfigSetItem(
            coordinator, config, kTextAt1, first, static_cast<uint32_t>(firstLength + 1));
    // The actuation itself travels as a 32-bit word.
    if (!zetFailed(r))
        r = COORD_ACTUATOR_Actuate(coordinator, static_cast<ZETFWDAT_OBJECT*>(element), word(actuation));
    for (uint32_t i = 0; i < 2 && !zetFailed(r); ++i) {
        uint32_t size = sizeof result[i];
        r = COORD_ACTUATOR_ActuationConfigGetItem(coordinator, config, i == 0 ? kResult1 : kResult2, &result[i], &size);
        // A result of any other width is refused even though the read succeeded.
        if (!zetFailed(r) && size != 4)
            r = ZET_E_FAIL;
    }
    return r;
}

ZETAS_C uint32_t SSND_SendSample(void* clid, void* file, const void* sample, uint32_t* result)
{
    const uint32_t check = checkHandle(clid);
    // Callers see kMissing for any bad handle, and the last error is not touched.
    if (check != kOk)
        return kMissing;
    AnalysisSystem* s = asSystem(clid);
    // Stays in force when there is no manager or an argument is null.
    uint32_t outcome = kMissing;
    if (s->vaz_manager != nullptr && file != nullptr && sample != nullptr && result != nullptr) {
        // The element under which the coordinator knows the file: the file system's opened element.
        ZETFWDAT_OBJECT* element = static_cast<FichComp*>(file)->StreamPadre;
        ZETFWDAT_OBJECT* actuation = nullptr;
        outcome = COMMON_UTILS_ZetErrorToAsError(COORD_ACTUATOR_ActuationConfigCreate(s->coord_clid, element, 0, &actuation));
        if (outcome == kOk) {
            outcome = COMMON_UTILS_ZetErrorToAsError(
                SSND_InternalSendSample(s->coord_clid, element, actuation, sample, result));
            // The actuation was created here and is freed here, whether the sending succeeded or
            // not.
            COORD_ACTUATOR_ActuationConfigFree(s->coord_clid, actuation);
        }
    }
    s->ssnd_last_error = outcome;
    return outcome;
}
