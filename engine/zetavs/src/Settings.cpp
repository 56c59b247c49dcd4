// The antiviral instance and its settings. Settings 6, 7, 8, 10 to 14 steer each analysis and
// live in the instance; the mapped items are the coordinator's system configuration, so reading
// any item back (6, 7 and 8 included) asks the coordinator, not the instance.
#include "zetavs.h"

#include "ResultCodes.h"
#include "zetcoord.h"

namespace {

// Creates the antiviral instance and routes numbered client items either into its fields or,
// through kItemMap, to the coordinator. AVSInitializeAntiviralSubsystem comes first, then a
// coordinator has to be attached, which AVSSetConfigPtr does; until then the other set and get
// calls fail, even for items kept in the instance.
constexpr uint32_t kFailure = 1;
constexpr uint32_t kCoordinatorItem = 5;

struct ItemPair {
    uint32_t item;
    uint32_t coordinator;
};

// Items 5 and 10 to 14 have no pair here, so converting them gives -1.
constexpr ItemPair kItemMap[] = {
    {1, 0x0401011D}, {2, 0x0401011C}, {3, 0x04010121}, {4, 0x04010122}, {6, 0x0401011F}, {7, 0x0401011E},
    {8, 0x04010120}, {9, 0x01020033}, {1008, 0x01020034}, {1009, 0x01020035}, {1011, 0x01020036},
    {1012, 0x01020037}, {1013, 0x01020038}, {1014, 0x01020039},
};

// Items that a set stores in the instance instead of the coordinator.
uint32_t* instanceSetting(AVS_INSTANCE* avs, uint32_t item)
{
    // A null result sends the item on to the coordinator. Only AVSSetConfigInt asks here;
    // AVSSetConfigString passes even items 6 to 8 to the coordinator.
    switch (item) {
    case 6: return &avs->setting6;
    case 7: return &avs->setting7;
    case 8: return &avs->heuristics;
    case 10: return &avs->keepSuspicious;
    case 11: return &avs->keepFlags;
    case 12: return &avs->setting12;
    case 13: return &avs->setting13;
    case 14: return &avs->setting14;
    default: return nullptr;
    }
}

bool usable(const AVS_INSTANCE* avs)
{
    return avs != nullptr && avs->coordinator != nullptr;
}

uint32_t outcome(ZETRESULT r)
{
    return zetFailed(r) ? kFailure : 0;
}

} // namespace

extern "C" {

int32_t COORD_ITem_convert(uint32_t item)
{
    for (const ItemPair& pair : kItemMap)
        if (pair.item == item)
            return static_cast<int32_t>(pair.coordinator);
    // No coordinator item in the table has this value, so callers can take it as "unknown item".
    return -1;
}

uint32_t AVSInitializeAntiviralSubsystem(uint32_t argument, AVS_INSTANCE** out)
{
    if (out == nullptr)
        return kFailure;
    auto* avs = static_cast<AVS_INSTANCE*>(Pcalloc(1, sizeof(AVS_INSTANCE), 0));
    if (avs == nullptr)
        return kFailure;
    avs->creationArgument = argument;
    *out = avs;
    return 0;
}

void AVSFreeAntiviralSubsystem(AVS_INSTANCE* avs)
{
    // Only the instance is freed, not the coordinator. Callbacks still to come use their own copy
    // of the settings, but the coordinator it points to must outlive them.
    if (avs != nullptr)
        Pfree(avs);
}

#ifndef ZETAVS_WITHOUT_SET_CONFIG_PTR
uint32_t AVSSetConfigPtr(AVS_INSTANCE* avs, uint32_t item, void* value)
{
    if (avs == nullptr || item != kCoordinatorItem || value == nullptr)
        return kFailure;
    // Keeps the caller's pointer itself and takes no ownership.
    avs->coordinator = static_cast<COORD_CLID*>(value);
    return 0;
}
#endif

uint32_t AVSSetConfigInt(AVS_INSTANCE* avs, uint32_t item, uint32_t value)
{
    if (!usable(avs))
        return kFailure;
    // Must come before the mapping: items 6, 7 and 8 are also in kItemMap and would otherwise go
    // to the coordinator, where AVSDetectVirus does not look for them.
    if (uint32_t* setting = instanceSetting(avs, item)) {
        *setting = value;
        return 0;
    }
    const int32_t mapped = COORD_ITem_convert(item);
    if (mapped == -1)
        return kFailure;
    return outcome(COORD_SetConfig(avs->coordinator, static_cast<uint32_t>(mapped), &value, sizeof value));
}

uint32_t AVSGetConfigInt(AVS_INSTANCE* avs, uint32_t item, uint32_t* out)
{
    const int32_t mapped = COORD_ITem_convert(item);
    if (!usable(avs) || out == nullptr || mapped == -1)
        return kFailure;
    // Read into a local first, so a failed call leaves the caller's variable unchanged.
    uint32_t value = 0;
    uint32_t size = sizeof value;
    if (zetFailed(COORD_GetConfig(avs->coordinator, static_cast<uint32_t>(mapped), &value, &size)))
        return kFailure;
    *out = value;
    return 0;
}

uint32_t AVSSetConfigString(AVS_INSTANCE* avs, uint32_t item, const void* data, uint32_t size)
{
    const int32_t mapped = COORD_ITem_convert(item);
    if (!usable(avs) || mapped == -1)
        return kFailure;
    return outcome(COORD_SetConfig(avs->coordinator, static_cast<uint32_t>(mapped), data, size));
}

uint32_t AVSGetConfigString(AVS_INSTANCE* avs, uint32_t item, void* buffer, uint32_t size)
{
    const int32_t mapped = COORD_ITem_convert(item);
    if (!usable(avs) || mapped == -1 || buffer == nullptr || size == 0)
        return kFailure;
    // The length first: only an item that fits the caller's buffer is copied.
    uint32_t needed = 0;
    // An item of 12 bytes with a buffer of 8 fails here and nothing is copied.
    if (COORD_GetConfig(avs->coordinator, static_cast<uint32_t>(mapped), nullptr, &needed) != ZET_W_BUFFER_TOO_SMALL
        || needed == 0 || needed > size)
        return kFailure;
    // Passes the measured length, not the buffer's size. The caller is not told that length, and
    // no terminator is added here.
    return outcome(COORD_GetConfig(avs->coordinator, static_cast<uint32_t>(mapped), buffer, &needed));
}

uint32_t AVSGetLastError(AVS_INSTANCE* avs)
{
    if (!usable(avs))
        return kFailure;
    // Gives only 0 or 1, not the coordinator's code; 1 can also mean that the instance has no
    // coordinator.
    return outcome(COORD_GetLastError(avs->coordinator));
}

void UnixFree(void) {}

} // extern "C"
