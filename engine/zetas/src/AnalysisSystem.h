// libZetas's inside: the analysis-system record, the process-wide locks and counts, the handle
// registry, the subsystem library families and the three services. The engine is i386, so every
// field of the record is one 32-bit word, handles and pointers included.
#pragma once

#include "ResultCodes.h"
#include "zetalloc.h"
#include "zetas.h"
#include "zetcoord.h"

#include <cstdint>

#define ZETAS_C extern "C" __attribute__((visibility("default")))

ZETAS_C uint32_t COMMON_UTILS_ZetErrorToAsError(uint32_t code);
ZETAS_C uint32_t VerifyClid(void* handle);

namespace zetas {

// Facade result codes.
enum : uint32_t {
    kOk = 0,
    kFailed = 1,
    kNoLibrary = 2,
    kMissing = 3,
    kRefused = 4,
    kWarnings = 5,
    kNoResult = 8,
    kNoMemory = 9,
    kNoSubsystem = 10,
    kNotHandle = 11,
    kFreedHandle = 13,
};

constexpr uint32_t kLiveMagic = 0x00A5C11D;
constexpr uint32_t kLiveMagic2 = 0xEDA5C11D;
constexpr uint32_t kFreedMagic = 0xA5C11DFE;

struct AnalysisSystem {
    uint32_t as_magic;
    void* avs_clid;
    void* ads_clid;
    void* mfs_clid;
    void* fss_clid;
    void* vfs_clid;
    void* ufts_clid;
    void* vaz_manager;
    PDICTIONARY vaz_items;
    volatile LONG avs_refs;
    volatile LONG ads_refs;
    volatile LONG mfs_refs;
    volatile LONG fss_refs;
    volatile LONG vfs_refs;
    volatile LONG ufts_refs;
    volatile LONG vaz_refs;
    uint32_t ssnd_last_error;
    char* base_path;
    uint32_t as_magic2;
    uint32_t init_flags;
    COORD_CLID* coord_clid;
    void* lc_cache;
    PDICTIONARY lc_items;
    void* ras_engine;
    PDICTIONARY ras_items;
};
static_assert(sizeof(AnalysisSystem) == 25 * 4, "the record is 25 words on i386");

// The handle registry: which values are live analysis systems and which were freed lately. A
// value is only ever read through after the registry said it is live.
uint32_t checkHandle(const void* handle);
void registerLive(AnalysisSystem* system);
// Takes a live handle out of use, once: false when it was not live, so a second free does nothing.
bool retire(AnalysisSystem* system);

inline AnalysisSystem* asSystem(void* handle)
{
    return static_cast<AnalysisSystem*>(handle);
}

// Process-wide state, created by the load hook.
extern CRITICAL_SECTION g_CSModifyASClid;
extern volatile LONG RefCount;

struct ModifyHold {
    ModifyHold() { PEnterCriticalSection(g_CSModifyASClid); }
    ~ModifyHold() { PLeaveCriticalSection(g_CSModifyASClid); }
    ModifyHold(const ModifyHold&) = delete;
    ModifyHold& operator=(const ModifyHold&) = delete;
};

// One subsystem or service library: opened by bare name from the engine library folder on first
// use, with every entry point of its list bound, or not at all.
struct Family {
    const char* file;
    const char* const* names;
    uint32_t count;
    void** entries;
    void* module;
    CRITICAL_SECTION loadLock;
};

Family& vfsFamily();
Family& fssFamily();
Family& avsFamily();
Family& adsFamily();
Family& uftsFamily();
Family& mfsFamily();
Family& srfFamily();
Family& rasFamily();
Family& lcFamily();

// 0, or 2 when the library is missing or lacks an entry point (it is then closed again).
uint32_t loadFamily(Family& family);
void unloadFamily(Family& family);
void createLocks();
void deleteLocks();
void unloadAllFamilies();

template <typename R, typename... A>
R callEntry(const Family& family, uint32_t index, A... args)
{
    return reinterpret_cast<R (*)(A...)>(family.entries[index])(args...);
}

inline uint32_t word(const void* p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Item dictionaries of the services: item number -> owned copy of the bytes.
struct ItemValue {
    void* data;
    uint32_t size;
};

int compareItems(uint32_t a, uint32_t b, void* context);
// Inserts a copy, replacing an earlier value; ZET_E_NO_MEMORY when a copy fails.
ZETRESULT storeItem(PDICTIONARY items, uint32_t item, const void* data, uint32_t size);
void removeItem(PDICTIONARY items, uint32_t item);
void clearItems(PDICTIONARY items);
// Walks in key order; stops at the first result with the top bit set and returns it.
template <typename F>
ZETRESULT walkItems(PDICTIONARY items, F each, bool* empty);

// A service's handle as the 4-byte coordinator item the plug-ins find it under (0 at release).
ZETRESULT publishHandle(COORD_CLID* coordinator, uint32_t item, const void* handle);

// One coordinator system item's bytes, for a service's configuration at its creation.
struct SystemItem {
    void* data = nullptr;
    uint32_t size = 0;
    SystemItem() = default;
    SystemItem(const SystemItem&) = delete;
    SystemItem& operator=(const SystemItem&) = delete;
    ~SystemItem() { Pfree(data); }
};
// The length query's result when the coordinator reports no length, else the read's result.
ZETRESULT readSystemItem(COORD_CLID* coordinator, uint32_t item, SystemItem& out);

void createItemDictionaries(AnalysisSystem* system);
void destroyItemDictionaries(AnalysisSystem* system);

// Service releases used by the instance's destruction.
void releaseScanCache(AnalysisSystem* system);
void releaseRasEngine(AnalysisSystem* system);
void releaseSampleSending(AnalysisSystem* system);

} // namespace zetas

template <typename F>
ZETRESULT zetas::walkItems(PDICTIONARY items, F each, bool* empty)
{
    *empty = true;
    if (items == nullptr)
        return ZET_OK;
    PDICTIONARY_ENUM walk = nullptr;
    uint32_t key = 0;
    uint32_t value = 0;
    ZETRESULT r = PFindFirstDictionary(items, nullptr, &walk, &key, &value);
    if (r != ZET_OK)
        return ZET_OK;
    ZETRESULT outcome = ZET_OK;
    while (r == ZET_OK) {
        *empty = false;
        const auto* v = reinterpret_cast<const ItemValue*>(static_cast<uintptr_t>(value));
        outcome = each(key, v->data, v->size);
        if (zetFailed(outcome))
            break;
        r = PFindNextDictionary(walk, &key, &value);
    }
    PFindCloseDictionary(walk);
    return zetFailed(outcome) ? outcome : ZET_OK;
}
