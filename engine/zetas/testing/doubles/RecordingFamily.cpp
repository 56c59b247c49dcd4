// Stand-ins for the subsystem libraries this product does not install (anomaly detection, URL
// filtering, message filtering), built once per family (HXDOUBLE_ADS, HXDOUBLE_UFTS,
// HXDOUBLE_MFS). HXDOUBLE_NO_INSTANCE makes the creation entry give no instance and
// HXDOUBLE_WIRING_FAILS makes the wiring call refuse. Every call is recorded.
#include "CallLog.h"

using hxdouble::record;

namespace {

// Its address is the instance handle for the family being built. Nothing writes it, so it keeps
// its static zero.
int g_instance;

void* created()
{
#ifdef HXDOUBLE_NO_INSTANCE
    // With g_instance at zero the comparison is false, so every creation entry of this build gives
    // null.
    return g_instance < 0 ? &g_instance : nullptr;
#else
    return &g_instance;
#endif
}

// The answer shared by the pointer-setting entries. It is fixed when the double is built, so it
// does not depend on the item or the pointer passed.
uint32_t wiring()
{
#ifdef HXDOUBLE_WIRING_FAILS
    return 1;
#else
    return 0;
#endif
}

} // namespace

// Each use defines one entry that logs its own name through #NAME and succeeds. The three pointer
// arguments are neither read nor logged, so a caller's output variables keep whatever they held
// before the call.
#define HXDOUBLE_ENTRY(NAME)                          \
    HXDOUBLE_EXPORT uint32_t NAME(void*, void*, void*) \
    {                                                 \
        record(#NAME);                                \
        return 0;                                     \
    }

#ifdef HXDOUBLE_ADS
HXDOUBLE_EXPORT void* ADSInitializeAnomalyDetectionSystem(uint32_t, uint32_t argument)
{
    record("ADSInitializeAnomalyDetectionSystem %u", argument);
    return created();
}
// The instance is a static variable, so there is nothing to release; the log line is the whole
// effect.
HXDOUBLE_EXPORT void ADSFreeAnomalyDetectionSystem(void*)
{
    record("ADSFreeAnomalyDetectionSystem");
}
HXDOUBLE_EXPORT uint32_t ADSSetConfigPtr(void*, uint32_t item, void* value, uint32_t)
{
    // Only null or non-null is logged, which keeps the text independent of where the pointer
    // points.
    record("ADSSetConfigPtr %u %s", item, value != nullptr ? "set" : "null");
    return wiring();
}
HXDOUBLE_ENTRY(ADSDetectAnomaly)
HXDOUBLE_ENTRY(ADSSetConfigInt)
HXDOUBLE_ENTRY(ADSSetConfigString)
HXDOUBLE_ENTRY(ADSGetConfigPtr)
HXDOUBLE_ENTRY(ADSGetConfigInt)
HXDOUBLE_ENTRY(ADSGetConfigString)
#endif

#ifdef HXDOUBLE_UFTS
HXDOUBLE_EXPORT uint32_t UFTSInitializeURLFilteringSystem(void** out, uint32_t argument)
{
    // The answer is 0 even when created() gives null, so a caller learns that there is no instance
    // from *out alone.
    record("UFTSInitializeURLFilteringSystem %u", argument);
    *out = created();
    return 0;
}
HXDOUBLE_EXPORT uint32_t UFTSFreeURLFilteringSystem(void** instance)
{
    // This entry takes the address of the caller's pointer and clears it, unlike the ADS and MFS
    // ones, which take the instance itself. The address must not be null.
    record("UFTSFreeURLFilteringSystem");
    *instance = nullptr;
    return 0;
}
HXDOUBLE_EXPORT uint32_t UFTSSetConfigPtr(void*, uint32_t item, void* value)
{
    record("UFTSSetConfigPtr %u %s", item, value != nullptr ? "set" : "null");
    return wiring();
}
HXDOUBLE_ENTRY(UFTSSetConfigInt)
HXDOUBLE_ENTRY(UFTSSetConfigString)
HXDOUBLE_ENTRY(UFTSCreateFilterObject)
HXDOUBLE_ENTRY(UFTSSetFilterObjectData)
HXDOUBLE_ENTRY(UFTSFreeFilterObject)
HXDOUBLE_ENTRY(UFTSFilterURL)
HXDOUBLE_ENTRY(UFTSGetResultInfoInt)
HXDOUBLE_ENTRY(UFTSGetResultInfoString)
HXDOUBLE_ENTRY(UFTSFreeResultObject)
HXDOUBLE_ENTRY(UFTSGetLastError)
#endif

#ifdef HXDOUBLE_MFS
HXDOUBLE_EXPORT void* MFSInitializeMsgFilteringSystem(void*)
{
    // The instance is the return value here, so null is the only sign of a failed creation.
    record("MFSInitializeMsgFilteringSystem");
    return created();
}
HXDOUBLE_EXPORT void MFSFreeMsgFilteringSystem(void*)
{
    record("MFSFreeMsgFilteringSystem");
}
HXDOUBLE_EXPORT uint32_t MFSSetConfigPtr(void*, uint32_t item, void* value)
{
    record("MFSSetConfigPtr %u %s", item, value != nullptr ? "set" : "null");
    return wiring();
}
HXDOUBLE_ENTRY(MFSFilterMsgContentFirst)
HXDOUBLE_ENTRY(MFSFilterMsgContentNext)
HXDOUBLE_ENTRY(MFSFilterMsgContentClose)
HXDOUBLE_ENTRY(MFSDetectMaliciousMsg)
HXDOUBLE_ENTRY(MFSDetectSuspiciousMsg)
HXDOUBLE_ENTRY(MFSSetConfigInt)
HXDOUBLE_ENTRY(MFSSetConfigString)
HXDOUBLE_ENTRY(MFSGetLastError)
#endif
