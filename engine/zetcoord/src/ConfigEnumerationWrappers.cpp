// The configuration enumerations of the analysis and actuation layers: they need no layer
// handle, only the coordinator's shared hold while the layer walks a configuration object.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetcoord_layers.h"

namespace {

// F is the layer function itself, given as a template argument, so each row of the macro below
// gets its own instantiation with a direct call. The remaining argument types are deduced from the
// row and must convert to what F takes. The arguments arrive in the layer's order, with the object
// always first and the rest after it, so a row whose public signature differs has to reorder them
// before calling.
template <auto F, typename... Args>
ZETRESULT passThrough(COORD_CLID* instance, ZETFWDAT_OBJECT* object, Args... args)
{
    // This comes before the hold is taken, and the error is only returned because there is no
    // instance to keep it in. The object is not checked: a null one goes on to the layer, whose
    // answer is then the result.
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // The hold lasts until this function returns, so it covers both the layer call and the storing
    // of the result. It is taken afresh for each call: a client going from FindFirstValue through
    // FindNextValue to FindCloseValue does not keep this hold between those steps.
    CoordSharedHold hold;
    // The null stands where the layer expects its handle. The create, free, set and get calls for
    // the analysis configuration differ here, as they pass the handle from the instance's analysis
    // slot.
    const ZETRESULT r = F(nullptr, object, args...);
    // Every result of the layer is passed on, success and warnings included, not just failures.
    setLastError(instance, r);
    return r;
}

} // namespace

// The first-item rows take the key (or kind) before the object, as the clients call them.
#define COORD_CONFIG_ENUMERATIONS(COORD_PREFIX, LAYER_PREFIX)                                                         \
    ZETRESULT COORD_PREFIX##FindFirstValue(COORD_CLID* i, uint32_t key, ZETFWDAT_OBJECT* object, uint32_t enumeration) \
    {                                                                                                                \
        return passThrough<LAYER_PREFIX##FindFirstValue>(i, object, key, enumeration);                              \
    }                                                                                                                \
    ZETRESULT COORD_PREFIX##FindNextValue(COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t enumeration)              \
    {                                                                                                                \
        return passThrough<LAYER_PREFIX##FindNextValue>(i, object, enumeration);                                    \
    }                                                                                                                \
    ZETRESULT COORD_PREFIX##FindCloseValue(COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t enumeration)             \
    {                                                                                                                \
        return passThrough<LAYER_PREFIX##FindCloseValue>(i, object, enumeration);                                   \
    }                                                                                                                \
    ZETRESULT COORD_PREFIX##GetCurrentValue(                                                                         \
        COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b, uint32_t c, uint32_t d)                      \
    {                                                                                                                \
        return passThrough<LAYER_PREFIX##GetCurrentValue>(i, object, a, b, c, d);                                   \
    }                                                                                                                \
    ZETRESULT COORD_PREFIX##GetValue(COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b, uint32_t c, uint32_t d) \
    {                                                                                                                \
        return passThrough<LAYER_PREFIX##GetValue>(i, object, a, b, c, d);                                          \
    }                                                                                                                \
    ZETRESULT COORD_PREFIX##FindFirstObject(COORD_CLID* i, uint32_t kind, ZETFWDAT_OBJECT* object, uint32_t enumeration) \
    {                                                                                                                \
        return passThrough<LAYER_PREFIX##FindFirstObject>(i, object, kind, enumeration);                            \
    }                                                                                                                \
    ZETRESULT COORD_PREFIX##FindNextObject(COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t enumeration)             \
    {                                                                                                                \
        return passThrough<LAYER_PREFIX##FindNextObject>(i, object, enumeration);                                   \
    }                                                                                                                \
    ZETRESULT COORD_PREFIX##FindCloseObject(COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t enumeration)            \
    {                                                                                                                \
        return passThrough<LAYER_PREFIX##FindCloseObject>(i, object, enumeration);                                  \
    }                                                                                                                \
    ZETRESULT COORD_PREFIX##GetCurrentObject(COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t enumeration, uint32_t out) \
    {                                                                                                                \
        return passThrough<LAYER_PREFIX##GetCurrentObject>(i, object, enumeration, out);                            \
    }

extern "C" {

// Each line defines nine exported functions by joining the prefixes to the same endings. For
// example, COORD_ANALYZER_AnalysisConfigFindFirstValue(i, key, object, enumeration) becomes
// ANALYZER_AnalysisConfigFindFirstValue(nullptr, object, key, enumeration). A layer can be added
// this way only if it declares all nine functions under its prefix with matching parameters,
// otherwise the expansion does not compile. The lines must stay inside the extern "C" block so
// that the names are exported without C++ decoration.
COORD_CONFIG_ENUMERATIONS(COORD_ANALYZER_AnalysisConfig, ANALYZER_AnalysisConfig)
COORD_CONFIG_ENUMERATIONS(COORD_ACTUATOR_ActuationConfig, ACTUATOR_ActuationConfig)

} // extern "C"
