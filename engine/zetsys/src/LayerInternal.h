// What the layer files share: where each layer type keeps its lifecycle functions, how a
// plug-in function is called, and the guards of a layer's reader/writer lock.
#pragma once

#include "zetsys.h"

#include "ResultCodes.h"
#include "zetalloc.h"

#include <cstdint>

namespace zetsys {

inline constexpr int kNoSlot = -1;

struct LayerSlots {
    int initialize;
    int finalize;
    int setConfig;
    int getConfig;
    int updateSigFile;
    uint32_t tableBytes;
    uint32_t ownItem;
};

// The lifecycle slots of a layer type's function table; null for an unknown type.
const LayerSlots* layerSlots(uint32_t type);

// Plug-ins are PE code called cdecl with word and u64 arguments; the result is a result code.
template <typename... Args>
ZETRESULT callPlugin(SYS_PLUGIN_FUNCTION function, Args... args)
{
    return reinterpret_cast<ZETRESULT (*)(Args...)>(function)(args...);
}

// The function in a slot of a table, or null when the table is shorter or the slot is empty.
inline SYS_PLUGIN_FUNCTION slotFunction(SYS_PLUGIN_FUNCTION const* table, int slot)
{
    if (table == nullptr || slot < 0)
        return nullptr;
    return table[slot];
}

// Calls `visit(lifecycle slots, table, instance)` for every slot that holds a plug-in and a
// client instance of it; a plug-in without a table makes the result 0xC0000002 and is skipped.
template <typename Visit>
ZETRESULT forEachPluginInstance(PLUG_ARRAY* array, CLID_ARRAY* clids, uint32_t type, Visit visit)
{
    const LayerSlots* slots = layerSlots(type);
    if (array == nullptr || clids == nullptr || slots == nullptr)
        return ZET_E_INVALID_PARAMETER;
    ZETRESULT result = ZET_OK;
    for (uint32_t i = 0; i < array->count && i < clids->count; ++i) {
        PLUG_SLOT* slot = array->slots[i];
        if (slot == nullptr || clids->instances[i] == 0)
            continue;
        if (slot->table == nullptr) {
            result = ZET_E_INVALID_PARAMETER;
            continue;
        }
        result = visit(*slots, slot->table, clids->instances[i]);
    }
    return result;
}

inline uint32_t word(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

template <typename T>
T* pointer(uint32_t value)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(value));
}

class SharedLock {
public:
    explicit SharedLock(SYS_SYNC sync)
        : m_sync(sync)
    {
        PAdquireSyncLite(m_sync);
    }
    ~SharedLock()
    {
        if (m_exclusive)
            PReleaseSyncExclusive(m_sync);
        else
            PReleaseSyncLite(m_sync);
    }
    void promote()
    {
        PSyncSharedToExclusive(m_sync);
        m_exclusive = true;
    }
    void demote()
    {
        PSyncExclusiveToShared(m_sync);
        m_exclusive = false;
    }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    SYS_SYNC m_sync;
    bool m_exclusive = false;
};

class ExclusiveLock {
public:
    explicit ExclusiveLock(SYS_SYNC sync)
        : m_sync(sync)
    {
        PAdquireSyncExclusive(m_sync);
    }
    ~ExclusiveLock() { PReleaseSyncExclusive(m_sync); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SYS_SYNC m_sync;
};

// The list element of a generation, looked up by loader instance or by data-manager identifier.
PLUG_ARRAY_LIST_ELEM* elementOfLoader(PLUG_ARRAY_LIST_ELEM* list, void* loader);
PLUG_ARRAY_LIST_ELEM* elementOfIdentifier(PLUG_ARRAY_LIST_ELEM* list, uint32_t dataManagerId);

// The signature-file path of Sys_Update and Sys_FreeFunctionality (kinds other than a generation).
ZETRESULT updateSignatureFiles(SYS_CLID* instance, uint32_t magic, const void* set, SYS_SYNC sync,
    PLUG_ARRAY_LIST_ELEM** list, uint32_t type);
ZETRESULT releaseSignatureFiles(uint32_t magic);
// Whether the mapping store is empty (or absent), and dropping it when it is.
bool mappedFilesEmpty();
void dropMappedFilesStore();

} // namespace zetsys

namespace zetsys {
ZETRESULT storeItem(SYS_CLID* instance, uint32_t item, uint32_t value);
}

namespace zetsys {

// One layer's globals: the critical section that guards its instance count and the creation of
// its reader/writer lock, the lock over its generation list, and the list itself.
struct LayerGlobals {
    SYS_CRITICAL_SECTION section;
    SYS_SYNC sync;
    int32_t initialized;
    int32_t clients;
    PLUG_ARRAY_LIST_ELEM* list;
    uint32_t type;
};

LayerGlobals& accessLayer();
LayerGlobals& identificationLayer();
LayerGlobals& signatureLayer();
LayerGlobals& algorithmLayer();
LayerGlobals& analysisLayer();
LayerGlobals& actuationLayer();

} // namespace zetsys
