// Adding and removing functional subsystems of an instance: the layers are initialised,
// introduced to each other, given the plug-ins of every generation and the signature sets,
// and counted so that the last removal finalises them.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <initializer_list>

namespace {

// Starts and stops the layers in an instance's slots while keeping two counts in step: references
// in each slot and layerReferences in each plug-in generation. An add initialises the missing
// layers, hands out configuration objects and layer handles, lets CreateFunctionalCoord feed every
// generation's plug-ins to them, then counts and loads the signature files; on failure it takes
// back the layers it started. A removal walks the slots downwards and finalises a layer once its
// count is zero. Adding runs under a shared hold plus a critical section, removing under an
// exclusive hold.
constexpr int32_t kItemSysConfig = -8;
constexpr uint32_t kAccessSlot = 1;
constexpr uint32_t kCrossSystemSlot = 0;

uint32_t asKey(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Only the presence of the key matters; the value is fetched because the lookup wants somewhere to
// put it.
bool isRegistered(COORD_CLID* instance, PELOAD_NODE* generation)
{
    uint32_t value = 0;
    return PFindDictionary(instance->registeredGenerations, asKey(generation), &value) == ZET_OK;
}


// Turns slot positions into subsystem bits, which are different numberings: slots 0b101 gives the
// bit of slot 0 together with the bit of slot 2.
uint32_t bitsOfSlots(const COORD_CLID* instance, uint32_t slots)
{
    uint32_t bits = 0;
    for (uint32_t i = 0; i < COORD_LAYER_SLOTS; ++i)
        if ((slots & (1u << i)) != 0)
            bits |= instance->slots[i].subsystemBit;
    return bits;
}

void finaliseSlots(COORD_CLID* instance, uint32_t slots)
{
    // Runs in the reverse of the order Initialize was called in. The test comes before the
    // decrement, so the body sees the last slot down to 0 and the unsigned index ends the loop
    // correctly.
    for (uint32_t i = COORD_LAYER_SLOTS; i-- > 0;) {
        FUNCTIONAL_SLOT& slot = instance->slots[i];
        if ((slots & (1u << i)) == 0 || slot.handle == nullptr)
            continue;
        slot.Finalize(slot.handle);
        slot.handle = nullptr;
    }
}

// Ties the critical section to a scope so that every early return leaves it. Copying is deleted
// because a copy's destructor would leave the section a second time.
struct Section {
    Section() { PEnterCriticalSection(GLOBAL_csInitialize); }
    ~Section() { PLeaveCriticalSection(GLOBAL_csInitialize); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
};

} // namespace

extern "C" {

ZETRESULT SYSCONFIG_ConfigureToSysClidsSysConfigObject(COORD_CLID* instance, PELOAD_NODE* newest)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    ZETRESULT r = ZET_OK;
    for (PELOAD_NODE* generation = newest; generation != nullptr && r == ZET_OK; generation = generation->older) {
        void* object = nullptr;
        // A generation without an object ends the walk, and the final return turns that
        // ZET_E_NOT_FOUND into success. A layer that refuses the object does not stop its
        // neighbours from getting it, but no older generation is visited after that.
        r = SYSCONFIG_GetSysConfigObject(instance, generation, &object);
        if (r != ZET_OK)
            break;
        for (FUNCTIONAL_SLOT& slot : instance->slots) {
            if (slot.configurable == 0 || slot.handle == nullptr || slot.SetConfig == nullptr)
                continue;
            const ZETRESULT set = slot.SetConfig(slot.handle, kItemSysConfig, object, 4);
            if (set != ZET_OK)
                r = set;
        }
    }
    return r == ZET_E_NOT_FOUND ? ZET_OK : r;
}

ZETRESULT MergeSubsystemsClids(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    void* newestObject = nullptr;
    const bool haveObject = GLOBAL_pluginControl.newest != nullptr
        && SYSCONFIG_GetSysConfigObject(instance, GLOBAL_pluginControl.newest, &newestObject) == ZET_OK;
    for (uint32_t i = 0; i < COORD_LAYER_SLOTS; ++i) {
        FUNCTIONAL_SLOT& a = instance->slots[i];
        if (a.handle == nullptr)
            continue;
        // Starting j at i + 1 meets each pair once, and both directions are handled in that one
        // visit: each configurable layer gets the other's handle under the other's layerItem.
        for (uint32_t j = i + 1; j < COORD_LAYER_SLOTS; ++j) {
            FUNCTIONAL_SLOT& b = instance->slots[j];
            if (b.handle == nullptr)
                continue;
            if (a.configurable != 0)
                a.SetConfig(a.handle, b.layerItem, b.handle, 4);
            if (b.configurable != 0)
                b.SetConfig(b.handle, a.layerItem, a.handle, 4);
        }
        // SYSCONFIG_ConfigureToSysClidsSysConfigObject goes from newest to oldest, so in an add
        // the oldest object is handed over last there. Giving the newest one here makes it the
        // last each configurable layer receives.
        if (a.configurable != 0 && haveObject)
            a.SetConfig(a.handle, kItemSysConfig, newestObject, 4);
    }
    return ZET_OK;
}

// Raises both counts for each matching slot, the generation's and the instance's.
// DecSubSystemReferences lowers the same pair, so the two must stay matched.
ZETRESULT AddPeloadSubSystemsReferences(COORD_CLID* instance, PELOAD_NODE* generation, uint32_t mask)
{
    if (instance == nullptr || generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    for (uint32_t i = 0; i < COORD_LAYER_SLOTS; ++i) {
        if ((instance->slots[i].subsystemBit & mask) == 0)
            continue;
        ++generation->layerReferences[i];
        ++instance->slots[i].references;
    }
    return ZET_OK;
}

// A slot gains one reference per loaded generation, so three generations add 3. With no generation
// loaded nothing is counted, and the first removal finds zero and finalises the layer.
ZETRESULT AddSubSystemsReferences(COORD_CLID* instance, uint32_t mask)
{
    for (PELOAD_NODE* generation = GLOBAL_pluginControl.newest; generation != nullptr; generation = generation->older)
        AddPeloadSubSystemsReferences(instance, generation, mask);
    return ZET_OK;
}

ZETRESULT UpdateEngineForClidNewSubSystems(COORD_CLID* instance, PELOAD_NODE* generation, uint32_t bits, uint32_t counting)
{
    if (instance == nullptr || generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const uint32_t loader = asKey(generation->loader);
    void* object = nullptr;
    bool lookedUp = false;
    for (uint32_t i = 0; i < COORD_LAYER_SLOTS; ++i) {
        FUNCTIONAL_SLOT& slot = instance->slots[i];
        if (slot.handle == nullptr || slot.Update == nullptr)
            continue;
        uint32_t references = 0;
        const bool tracked
            = UpdateTracking_GetReferences(instance, loader, i, OPTIMIZED_MAGIC_PLUGINS, &references) == ZET_OK;
        // A layer that already took this loader's plug-ins is skipped unless its bit was asked
        // for. With bits 0x4, a tracked layer of bit 0x2 is passed over, while an untracked one is
        // still updated.
        if (tracked && (slot.subsystemBit & bits) == 0)
            continue;
        ZETRESULT r = slot.Update(slot.handle, OPTIMIZED_MAGIC_PLUGINS, generation->loader, 4, 0);
        // A layer that declines the plug-ins is no error, but it gets no tracking reference, so a
        // later call offers them to it again.
        if (r == ZET_W_NOT_HANDLED)
            continue;
        if (r != ZET_OK)
            return r;
        UpdateTracking_IncrementReference(loader, i, OPTIMIZED_MAGIC_PLUGINS, instance);
        if (counting == 0 || slot.configurable == 0)
            continue;
        // The configuration object is looked up at most once per call, and only when a
        // configurable layer has taken the plug-ins while counting is on.
        if (!lookedUp) {
            r = SYSCONFIG_GetSysConfigObject(instance, generation, &object);
            if (r != ZET_OK)
                return r;
            lookedUp = true;
        }
        slot.SetConfig(slot.handle, kItemSysConfig, object, 4);
    }
    return ZET_OK;
}

ZETRESULT CreateFunctionalCoord(COORD_CLID* instance, uint32_t reload, uint32_t counting, uint32_t bits)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    ZETRESULT r = ZET_OK;
    for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr && r == ZET_OK; g = g->older) {
        // Only bits the generation has not yet loaded call for its plug-in packages: bits 0x6
        // against a mask of 0x2 leaves 0x4 missing.
        const uint32_t missing = bits & ~g->subsystemMask;
        if (missing != 0) {
            PLUGIN_TABLE* util = nullptr;
            PLUGIN_TABLE* data = nullptr;
            PLUGIN_TABLE* code = nullptr;
            r = LoadPluginsFromPlugUtil(instance, g, &util);
            if (r == ZET_OK)
                r = LoadPluginsFromPlugDat(instance, g, &data);
            if (r == ZET_OK)
                r = LoadPluginsFromPlugCode(instance, g, reload, &code);
            if (r == ZET_OK)
                r = UpdateEngineForClidNewSubSystems(instance, g, bits, counting);
            // The tables are given up on success and failure alike, in the reverse of the order
            // they were loaded, and only after the layers have been updated from this generation.
            for (PLUGIN_TABLE* table : {code, data, util})
                if (table != nullptr)
                    UnloadAllPlugins(table, g->loader);
            if (r != ZET_OK)
                break;
            // Recorded only after the update succeeded, so a failed generation still counts as
            // missing and is loaded again next time.
            g->subsystemMask |= missing;
        } else if (!isRegistered(instance, g) || (bits != 0 && counting == 0)) {
            r = UpdateEngineForClidNewSubSystems(instance, g, bits, counting);
            if (r != ZET_OK)
                break;
        } else {
            continue;
        }
        coordInsert(instance->registeredGenerations, asKey(g), 0);
        // With counting at 0 the caller does the counting itself, as COORD_AddSubSystem does
        // through AddSubSystemsReferences; doing both would count each generation twice.
        if (counting != 0)
            AddPeloadSubSystemsReferences(instance, g, bits);
    }
    return r;
}

ZETRESULT DecSubSystemReferences(COORD_CLID* instance, uint32_t slotIndex)
{
    if (instance == nullptr || slotIndex >= COORD_LAYER_SLOTS)
        return ZET_E_INVALID_PARAMETER;
    FUNCTIONAL_SLOT& slot = instance->slots[slotIndex];
    // Each generation takes one off the slot's count, mirroring the add: with three generations, a
    // count of 6 from two adds falls to 3 and the layer stays. Counts stop at zero.
    for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr; g = g->older) {
        if (g->layerReferences[slotIndex] > 0)
            --g->layerReferences[slotIndex];
        if (slot.references > 0)
            --slot.references;
        // Slot 1 takes slot 0 down with it. InternalRemoveSubSystem walks downwards, so slot 0's
        // count has already been lowered when its own turn comes.
        if (slotIndex == kAccessSlot) {
            FUNCTIONAL_SLOT& crossSystem = instance->slots[kCrossSystemSlot];
            if (g->layerReferences[kCrossSystemSlot] > 0)
                --g->layerReferences[kCrossSystemSlot];
            if (crossSystem.references > 0)
                --crossSystem.references;
        }
        // Once no reference to the layer is left in this generation, its bit is cleared, which
        // makes CreateFunctionalCoord see it as missing and load the plug-ins again.
        if (slot.configurable != 0 && g->layerReferences[slotIndex] == 0)
            g->subsystemMask &= ~slot.subsystemBit;
    }
    return ZET_OK;
}

ZETRESULT InternalRemoveSubSystem(COORD_CLID* instance, uint32_t mask)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    mask = CompleteSubsystemMask(mask);
    if ((mask & instance->subsystemMask) == 0)
        return ZET_E_INVALID_PARAMETER;
    uint32_t removedSlots = 0;
    uint32_t removedBits = 0;
    for (uint32_t i = COORD_LAYER_SLOTS; i-- > 0;) {
        FUNCTIONAL_SLOT& slot = instance->slots[i];
        if (slot.handle == nullptr)
            continue;
        if ((slot.subsystemBit & mask) != 0) {
            if (slot.configurable != 0)
                DecSubSystemReferences(instance, i);
            // References left over from other adds keep the layer running, and its bit then stays
            // in the instance's mask.
            if (slot.references != 0)
                continue;
            // The signature files are released while the layer's handle is still valid, before
            // Finalize.
            for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr; g = g->older)
                ReleaseSubSystemSigFiles(instance, g, i);
            slot.Finalize(slot.handle);
            slot.handle = nullptr;
            removedBits |= slot.subsystemBit;
            if (slot.configurable != 0)
                removedSlots |= 1u << i;
        } else if (slot.configurable != 0 && mask != instance->subsystemMask) {
            // A surviving layer is handed null for every configurable layer finalised above it, so
            // it keeps no stale handle. If slot 3 went, removedSlots holds 8 and slot 1 is given
            // null for slot 3's layerItem. This is skipped when the mask covers the whole
            // instance.
            for (uint32_t j = i + 1; j < COORD_LAYER_SLOTS; ++j)
                if ((removedSlots & (1u << j)) != 0)
                    slot.SetConfig(slot.handle, instance->slots[j].layerItem, nullptr, 0);
        }
    }
    instance->subsystemMask &= ~removedBits;
    setLastError(instance, ZET_OK);
    return ZET_OK;
}

ZETRESULT COORD_AddSubSystem(COORD_CLID* instance, uint32_t mask)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (!IsCoordinatorConfigured(instance)) {
        setLastError(instance, ZET_E_INVALID_STATE);
        return ZET_E_INVALID_STATE;
    }
    CoordSharedHold hold;
    Section section;
    SIGFILESCTRL_Reset(instance);
    mask = CompleteSubsystemMask(mask);
    uint32_t started = 0;
    ZETRESULT r = ZET_OK;
    for (uint32_t i = 0; i < COORD_LAYER_SLOTS && r == ZET_OK; ++i) {
        FUNCTIONAL_SLOT& slot = instance->slots[i];
        // A layer already running is not initialised again, but it still gains references below,
        // so a configurable one needs as many removals as adds.
        if ((slot.subsystemBit & mask) == 0 || slot.handle != nullptr)
            continue;
        r = slot.Initialize(&slot.handle);
        if (r == ZET_OK)
            started |= 1u << i;
        else
            slot.handle = nullptr;
    }
    if (r != ZET_OK) {
        // Nothing has been counted or connected yet, so finalising the layers started here is
        // enough.
        finaliseSlots(instance, started);
        setLastError(instance, r);
        return r;
    }
    // Worked out while the instance's subsystemMask still shows the state before this add.
    const uint32_t newBits = CalculateSubSystemsToUpdate(instance, mask);
    SYSCONFIG_ConfigureToSysClidsSysConfigObject(instance, GLOBAL_pluginControl.newest);
    MergeSubsystemsClids(instance);
    instance->subsystemMask |= mask;
    r = CreateFunctionalCoord(instance, 0, 0, newBits);
    // Counted even when CreateFunctionalCoord failed, because the removal below lowers the count
    // once per generation and finalises only at zero.
    AddSubSystemsReferences(instance, mask);
    if (r == ZET_OK)
        r = LoadAllSigFiles(instance, newBits, 0);
    if (r != ZET_OK) {
        // Only layers started by this call are taken back; those that were running before stay.
        if (started != 0)
            InternalRemoveSubSystem(instance, bitsOfSlots(instance, started));
    } else if (instance->failingCount != 0) {
        r = ZET_W_PARTIAL;
    }
    // Must follow the removal above, which sets the last error to ZET_OK and would hide the
    // failure.
    setLastError(instance, r);
    return r;
}

ZETRESULT COORD_RemoveSubSystem(COORD_CLID* instance, uint32_t mask)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    CoordExclusiveHold hold;
    const ZETRESULT r = InternalRemoveSubSystem(instance, mask);
    setLastError(instance, r);
    return r;
}

} // extern "C"
