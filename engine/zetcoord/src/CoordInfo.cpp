// What an instance tells about itself: the failing magics of its last addition, update or
// full integrity check, and that check itself.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstring>
#include <vector>

namespace {

// Answers a client's question about damaged files: how many magics failed, which ones, or how many
// a full check finds now. The full check empties the instance's failing list and lets
// CheckMagicFilesIntegrity refill it, first for the engine's own files, then for each listed
// signature set. COORD_GetInfo copies its answer from that list while it keeps one shared hold.
enum InfoType : uint32_t { kFailingCount = 0, kFailingMagics = 1, kFullCheck = 2 };

// The magics item 0x0102002B lists in the instance's object of the newest generation.
ZETRESULT listedMagics(COORD_CLID* instance, std::vector<uint32_t>* magics)
{
    PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    if (newest == nullptr || newest->dataManager.FindFirstValue == nullptr)
        return ZET_E_INVALID_STATE;
    return coordSignatureSets(instance, newest, magics);
}

} // namespace

extern "C" {

ZETRESULT CheckSigFilesIntegrity(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    std::vector<uint32_t> magics;
    ZETRESULT r = listedMagics(instance, &magics);
    // A damaged set does not end the loop: CheckMagicFilesIntegrity lists it and still returns
    // ZET_OK, so r stops the loop only when a check could not be carried out or recorded.
    for (size_t i = 0; i < magics.size() && r == ZET_OK; ++i)
        r = CheckMagicFilesIntegrity(instance, magics[i]);
    return r;
}

ZETRESULT CheckAllOptimizedFilesIntegrity(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    SIGFILESCTRL_Reset(instance);
    const ZETRESULT r = CheckEngineFilesIntegrity(instance);
    if (r != ZET_OK)
        return r;
    return CheckSigFilesIntegrity(instance);
}

ZETRESULT COORD_GetInfo(COORD_CLID* instance, uint32_t type, void* buffer, uint32_t* size)
{
    if (instance == nullptr || size == nullptr || (*size != 0 && buffer == nullptr))
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    ZETRESULT r = ZET_OK;
    const void* data = nullptr;
    uint32_t needed = 0;
    uint32_t count = instance->failingCount;
    switch (type) {
    case kFullCheck:
        r = CheckAllOptimizedFilesIntegrity(instance);
        // Read again, because the check has just rebuilt the list.
        count = instance->failingCount;
        [[fallthrough]];
    case kFailingCount:
        data = &count;
        needed = sizeof count;
        break;
    case kFailingMagics:
        data = instance->failingMagics;
        needed = instance->failingCount * static_cast<uint32_t>(sizeof(uint32_t));
        break;
    default:
        r = ZET_W_UNKNOWN_TYPE;
    }
    if (r == ZET_OK) {
        // The needed size goes back on this failure too: three failing magics and a *size of 8
        // give ZET_E_NO_MEMORY and a *size of 12. A zero *size fails even when nothing is needed.
        if (*size == 0 || *size < needed) {
            r = ZET_E_NO_MEMORY;
        } else if (needed != 0) {
            std::memcpy(buffer, data, needed);
        }
        *size = needed;
    }
    setLastError(instance, r);
    return r;
}

} // extern "C"
