// An analysis runs under the coordinator's shared hold; the plug-in reports through the bridge
// module's callback entry, which hands the hold back before the client's callback runs when it
// comes on the analysing thread, so a client may call the coordinator again from its callback.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetcoord_layers.h"

namespace {

constexpr uint32_t kAnalysisSlot = 4;
// The state word the plug-in finds before it reports.
constexpr uint32_t kStateWaiting = 2;
constexpr char kBridgeModule[] = "RIRAVI.DLL";
constexpr char kCallbackEntry[] = "Wrapper_COORD_Callback";

struct CallbackRecord {
    void* userData;
    DWORD thread;
    COORD_ANALYSIS_CALLBACK callback;
};

// Set when a report reached the client on the analysing thread: the hold went with it and the
// record is gone. Kept per thread rather than read from the plug-in's state word, so that a
// plug-in that succeeds without reporting cannot leave the hold taken.
thread_local bool tlHandedOff = false;

void releaseShared()
{
    if (GLOBAL_sincObject != nullptr)
        coordReleaseShared();
}

// The bridge's callback entry in the newest generation; a bridge without it cannot carry a report.
ZETRESULT callbackEntry(void** entry)
{
    PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    if (newest == nullptr)
        return ZET_E_INVALID_STATE;
    void* module = nullptr;
    ZETRESULT r = GetModuleByName(newest->loader, kBridgeModule, newest->pPlugMNGRTable, &module);
    if (r != ZET_OK)
        return r;
    r = PeloadGetProcAddress(newest->loader, module, kCallbackEntry, entry);
    if (r != ZET_OK || *entry == nullptr)
        return ZET_E_PLUGIN_UNUSABLE;
    return ZET_OK;
}

} // namespace

extern "C" {

ZETRESULT COORD_ANALYZER_Analize(COORD_CLID* instance, ZETFWDAT_OBJECT* element, ZETFWDAT_OBJECT* configuration,
    COORD_ANALYSIS_CALLBACK callback, void* userData)
{
    coordAcquireShared();
    if (instance == nullptr || element == nullptr || callback == nullptr) {
        releaseShared();
        if (instance != nullptr)
            setLastError(instance, ZET_E_INVALID_PARAMETER);
        return ZET_E_INVALID_PARAMETER;
    }
    void* handle = instance->slots[kAnalysisSlot].handle;
    if (handle == nullptr) {
        releaseShared();
        setLastError(instance, ZET_E_INVALID_HANDLE);
        return ZET_E_INVALID_HANDLE;
    }
    auto* record = static_cast<CallbackRecord*>(Pmalloc(sizeof(CallbackRecord)));
    if (record == nullptr) {
        releaseShared();
        setLastError(instance, ZET_E_NO_MEMORY);
        return ZET_E_NO_MEMORY;
    }
    *record = CallbackRecord {userData, PGetCurrentThreadId(), callback};
    void* entry = nullptr;
    ZETRESULT r = callbackEntry(&entry);
    tlHandedOff = false;
    if (r == ZET_OK) {
        uint32_t state = kStateWaiting;
        r = ANALYZER_Analyze(static_cast<SYS_CLID*>(handle), element,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(configuration)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&state)));
    }
    if (!tlHandedOff) {
        Pfree(record);
        releaseShared();
    }
    setLastError(instance, r);
    return r;
}

ZETRESULT COORD_ANALYZER_AnalysisCallback(void* value, void* callbackRecord)
{
    auto* record = static_cast<CallbackRecord*>(callbackRecord);
    if (record == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (record->thread == PGetCurrentThreadId()) {
        tlHandedOff = true;
        releaseShared();
    }
    const ZETRESULT r = record->callback(value, record->userData);
    Pfree(record);
    return r;
}

} // extern "C"

namespace {

// The analysis configuration rows pass the analysis slot handle, or 0 when the instance never
// added the analysis subsystem: the layer answers for it.
template <auto F, typename... Args>
ZETRESULT configCall(COORD_CLID* instance, Args... args)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    const ZETRESULT r = F(static_cast<SYS_CLID*>(instance->slots[kAnalysisSlot].handle), args...);
    setLastError(instance, r);
    return r;
}

} // namespace

extern "C" {

ZETRESULT COORD_ANALYZER_AnalysisConfigCreate(COORD_CLID* i, ZETFWDAT_OBJECT* element, ZETFWDAT_OBJECT** object)
{
    return configCall<ANALYZER_AnalysisConfigCreate>(i, element, object);
}

ZETRESULT COORD_ANALYZER_AnalysisConfigFree(COORD_CLID* i, ZETFWDAT_OBJECT* object)
{
    return configCall<ANALYZER_AnalysisConfigFree>(i, object);
}

ZETRESULT COORD_ANALYZER_AnalysisConfigSetItem(
    COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t item, const void* value, uint32_t size)
{
    return configCall<ANALYZER_AnalysisConfigSetItem>(i, object, item, value, size);
}

ZETRESULT COORD_ANALYZER_AnalysisConfigGetItem(
    COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t item, void* buffer, uint32_t* size)
{
    return configCall<ANALYZER_AnalysisConfigGetItem>(i, object, item, buffer, size);
}

} // extern "C"
