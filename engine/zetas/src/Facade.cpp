// The analysis-system instance: creation on a base folder with its coordinator, the handle
// check every export starts with, configuration dispatch, updates, information and the
// conversion of engine codes into the facade's own.
#include "AnalysisSystem.h"
#include "Services.h"
#include "Subsystems.h"

#include <cstring>
#include <iterator>

// Supplied by the coordinator once it applies updates; until then an update is refused.
extern "C" ZETRESULT COORD_Update(COORD_CLID* instance, const char* path, uint32_t magic) __attribute__((weak));

using namespace zetas;

namespace {

struct FacadeItem {
    uint32_t facade;
    uint32_t coordinator;
};

// Looked up row by row because the two numberings do not run in parallel: 0x10000001 maps to
// 0x01020026 but 0x10000002 to 0x01020021. There is no row for 0x10000006, so AS_SetConfig answers
// 3 for it.
constexpr FacadeItem kSystemItems[] = {
    {0x10000001, 0x01020026}, {0x10000002, 0x01020021}, {0x10000003, 0x01020022}, {0x10000004, 0x0102002D},
    {0x10000005, 0x0102002E}, {0x10000007, 0x01020023}, {0x10000008, 0x01020024}, {0x10000009, 0x0102002F},
    {0x1000000A, 0x01020030}, {0x1000000B, 0x01020020},
};

// Indexed by the engine code minus 0xC0000001: 0xC0000001 gives 4, 0xC0000006 gives 9 and
// 0xC0000009 gives 2. The last entry, 7, has no name among the facade codes.
constexpr uint8_t kConversion[12] = {4, 3, 1, 1, 1, 9, 1, 1, 2, 1, 1, 7};

// Returns a Pmalloc copy that ends in exactly one added or existing slash; the caller owns it. The
// path must not be empty, since its last character is read. "/opt/x" (6 characters) and "/opt/x/"
// (7) both take 8 bytes and give "/opt/x/".
char* copyBase(const char* path)
{
    const size_t length = std::strlen(path);
    const bool slash = path[length - 1] == '/';
    auto* copy = static_cast<char*>(Pmalloc(length + (slash ? 1 : 2)));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, path, length);
    if (!slash)
        copy[length] = '/';
    copy[length + (slash ? 0 : 1)] = '\0';
    return copy;
}

// A partial start counts as started: the caller gets a usable instance together with 5.
bool coordinatorStarted(ZETRESULT r)
{
    return zetSucceeded(r) || r == ZET_W_PARTIAL;
}

} // namespace

ZETAS_C const char* const AS_VERSION = "1.6.0.17";

ZETAS_C uint32_t COMMON_UTILS_ZetErrorToAsError(uint32_t code)
{
    if (zetSucceeded(code))
        return kOk;
    // The subtraction is unsigned, so a code below the table's start wraps to a huge value and
    // fails the range test too: 0xC0000000 gives 0xFFFFFFFF and ends as 1.
    const uint32_t difference = code - 0xC0000001u;
    return difference < std::size(kConversion) ? kConversion[difference] : uint32_t {kFailed};
}

ZETAS_C int COMMON_UTILS_CompareFunction(uint32_t a, uint32_t b)
{
    // Compared rather than subtracted, because an unsigned difference misorders distant keys: 1
    // minus 0xFFFFFFFF is 2, which would put 1 after it.
    return a < b ? -1 : (a == b ? 0 : 1);
}

int zetas::compareItems(uint32_t a, uint32_t b, void*)
{
    return COMMON_UTILS_CompareFunction(a, b);
}

ZETAS_C void COMMON_UTILS_InitializeUtilityControls(void* clid)
{
    if (checkHandle(clid) == kOk)
        createItemDictionaries(asSystem(clid));
}

ZETAS_C void COMMON_UTILS_ReleaseUtilityControls(void* clid)
{
    if (checkHandle(clid) == kOk)
        destroyItemDictionaries(asSystem(clid));
}

ZETAS_C uint32_t VerifyClid(void* handle)
{
    return checkHandle(handle);
}

ZETAS_C uint32_t AS_InitializeAnalysisSystem(const char* folder, uint32_t flags, void** instance)
{
    // An empty folder is as good as none: there is no last character to look at.
    if (folder == nullptr || instance == nullptr || folder[0] == '\0')
        return kMissing;
    // The zeroed record matters: the creation calls take a null slot as "not created yet", and
    // AS_FreeAnalysisSystem takes a zero count as "nothing to release".
    auto* system = static_cast<AnalysisSystem*>(Pcalloc(1, sizeof(AnalysisSystem), 0));
    if (system == nullptr)
        return kNoMemory;
    system->as_magic = kLiveMagic;
    system->as_magic2 = kLiveMagic2;
    system->init_flags = flags;
    createItemDictionaries(system);
    system->base_path = copyBase(folder);
    if (system->base_path == nullptr) {
        destroyItemDictionaries(system);
        Pfree(system);
        return kNoMemory;
    }
    COORD_CLID* coordinator = nullptr;
    const ZETRESULT r = COORD_Initialize(&coordinator, system->base_path);
    if (!coordinatorStarted(r)) {
        // A failed start may still have handed back a coordinator, which has to be finalized here
        // because no record will keep it.
        if (coordinator != nullptr)
            COORD_Finalize(coordinator);
        Pfree(system->base_path);
        destroyItemDictionaries(system);
        Pfree(system);
        return kFailed;
    }
    system->coord_clid = coordinator;
    PInterlockedIncrement(&RefCount);
    // Registered only once the record is complete; until then checkHandle does not accept the
    // pointer. The caller's instance slot is written on success alone and left as it was on every
    // failure.
    registerLive(system);
    *instance = system;
    return r == ZET_W_PARTIAL ? kWarnings : kOk;
}

ZETAS_C uint32_t AS_FreeAnalysisSystem(void* instance)
{
    AnalysisSystem* system = asSystem(instance);
    // Taken out of use first: from here on every export answers 13 for it, and a second free
    // finds nothing to do.
    if (!retire(system))
        return 0;
    // Subsystems in their release order, one reference each.
    if (system->avs_refs > 0)
        releaseAntiviral(system);
    // Users go before what they use: anomaly detection was handed the file-scanning and virtual
    // file system instances, and file scanning the virtual file system. The release functions take
    // the record, not the handle, since checkHandle already refuses it.
    if (system->ads_refs > 0)
        releaseAnomalyDetection(system);
    if (system->mfs_refs > 0)
        releaseMessageFiltering(system);
    if (system->fss_refs > 0)
        releaseFileScanning(system);
    if (system->ufts_refs > 0)
        releaseUrlFiltering(system);
    if (system->vfs_refs > 0)
        releaseVirtualFileSystem(system);
    // Every reference of the sample-sending manager: the record goes, and with it whoever held one.
    while (system->vaz_refs > 0)
        releaseSampleSending(system);
    releaseRasEngine(system);
    releaseScanCache(system);
    Pfree(system->base_path);
    system->base_path = nullptr;
    system->as_magic = kFreedMagic;
    system->as_magic2 = kFreedMagic;
    // The coordinator outlives the subsystems because releaseAntiviral still calls into it.
    if (system->coord_clid != nullptr)
        COORD_Finalize(system->coord_clid);
    destroyItemDictionaries(system);
    Pfree(system);
    Family& vfs = vfsFamily();
    PEnterCriticalSection(vfs.loadLock);
    // The libraries stay loaded while other instances exist; only the step from 1 to 0 unloads
    // them. This comes after the releases above, which call entry points inside those libraries.
    // The count and the unloading share one hold of the lock, so they act as a single step for its
    // other users.
    if (PInterlockedDecrement(&RefCount) == 0)
        unloadAllFamilies();
    PLeaveCriticalSection(vfs.loadLock);
    return 0;
}

ZETAS_C uint32_t AS_SetConfig(void* instance, uint32_t item, const void* data, uint32_t size)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    if (item >= 0x20000002 && item <= 0x20000006)
        return CACHE_SetConfig(instance, CACHE_ParseASItem(item), data, size);
    // This item only creates the scan cache; data and size are ignored. Item 0x30000001 below does
    // the same for the RAS engine.
    if (item == 0x20000001)
        return CACHE_Initialize(instance);
    if (item == 0x40000001 || item == 0x40000002)
        return VAZ_SetConfig(instance, VAZ_ParseASItem(item), data, size);
    if (item == 0x30000002 || item == 0x30000003 || (item >= 0x30000005 && item <= 0x30000007))
        return RAS_SetConfig(instance, RAS_ParseASItem(item), data, size);
    if (item == 0x30000001)
        return RAS_Initialize(instance);
    // Every coordinator failure is reported as 4, without going through the conversion table. An
    // item that no branch or row knows ends as 3.
    for (const FacadeItem& s : kSystemItems) {
        if (s.facade == item)
            return zetFailed(COORD_SetConfig(asSystem(instance)->coord_clid, s.coordinator, data, size)) ? kRefused
                                                                                                          : kOk;
    }
    return kMissing;
}

ZETAS_C uint32_t AS_SetConfigString(void* instance, uint32_t item, const void* data, uint32_t length)
{
    return AS_SetConfig(instance, item, data, length);
}

ZETAS_C uint32_t AS_SetConfigInt(void* instance, uint32_t item, uint32_t value)
{
    // The address is that of this call's own parameter, so it is valid only until AS_SetConfig
    // returns.
    return AS_SetConfig(instance, item, &value, sizeof value);
}

ZETAS_C uint32_t AS_UpdateSystem(void* instance, const char* path, uint32_t type)
{
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    // A weak function without a definition has a null address, so this test has to come before the
    // call.
    if (COORD_Update == nullptr)
        return kRefused;
    const ZETRESULT r = COORD_Update(asSystem(instance)->coord_clid, path, type);
    if (zetSucceeded(r))
        return kOk;
    return r == ZET_W_PARTIAL ? kWarnings : kRefused;
}

// The fourth argument carries the address of the buffer's size (a 32-bit word on this engine).
ZETAS_C uint32_t AS_GetInfo(void* instance, uint32_t kind, void* data, uint32_t sizeAddress)
{
    auto* size = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(sizeAddress));
    // A null buffer is accepted only with a size of 0, which lets a caller ask without supplying
    // room; a null buffer with a size of 16 gives 3. The size word is read here, so it must be set
    // before the call.
    if (instance == nullptr || size == nullptr || (data == nullptr && *size != 0))
        return kMissing;
    const uint32_t check = checkHandle(instance);
    if (check != kOk)
        return check;
    if (kind > 1)
        return kRefused;
    const ZETRESULT r = COORD_GetInfo(asSystem(instance)->coord_clid, kind, data, size);
    if (zetSucceeded(r))
        return kOk;
    return r == ZET_E_NO_MEMORY ? kNoMemory : kFailed;
}
