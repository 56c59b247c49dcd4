// The fronts of the signature-calculation, identification, analysis, algorithm-detection and
// actuation layers. None does detection work: each call is resolved to one plug-in (by
// technology) or offered to the generation's plug-ins in slot order (the chains).
#include "LayerFronts.h"

using namespace zetsys;

namespace {

constexpr uint32_t kAnalysisConfigType = 4000;
constexpr uint32_t kActuationConfigType = 4002;
constexpr uint32_t kActuationValueItem = 0x0403013A;
constexpr uint32_t kActionPendingItem = 0x030300A2;

// Slot numbers count within the tables of one layer's plug-ins, so the same number can mean
// different work: slot 3 is the signature call in one layer and the detection call in another.
constexpr int kSigcGetSignature = 3;
constexpr int kIdCalculate = 4;
constexpr int kIdFirst = 5;
constexpr int kIdNext = 6;
constexpr int kIdClose = 7;
constexpr int kIdEnumerationInfo = 8;
constexpr int kAlgrmDetect = 3;
constexpr int kChainSlot = 0;

// Resolves the plug-in of a technology and calls one of its work slots.
template <typename... Args>
ZETRESULT byTechnology(LayerGlobals& g, SYS_CLID* instance, const TECHNOLOGY_HANDLE* handle,
    const ZETFWDAT_OBJECT* element, int slot, Args... args)
{
    // element serves the lookup here and is not forwarded. A caller whose plug-in function takes
    // the element passes it again at the head of args, as SIGC_GetSignature does.
    if (instance == nullptr || handle == nullptr || element == nullptr)
        return ZET_E_INVALID_PARAMETER;
    SYS_PLUGIN_FUNCTION const* table = nullptr;
    uint32_t pluginInstance = 0;
    ZETRESULT r = FindClidAndPointerListFromObject(
        instance, g.sync, &g.list, handle->technology, element, &table, &pluginInstance);
    if (r != ZET_OK)
        return r;
    SYS_PLUGIN_FUNCTION function = slotFunction(table, slot);
    if (function == nullptr)
        return ZET_W_NOT_SUPPORTED;
    // The plug-in instance goes in front of args. callPlugin builds the function type from the
    // deduced argument types, so each argument must already have the exact type the plug-in
    // expects; nothing converts it on the way.
    return callPlugin(function, pluginInstance, args...);
}

// The generation's plug-ins and this client's instances of them, looked up under the lock.
ZETRESULT chainOf(LayerGlobals& g, SYS_CLID* instance, const ZETFWDAT_OBJECT* element, PLUG_ARRAY** array,
    CLID_ARRAY** clids)
{
    // Must come before the guard, which would hand a null lock straight to PAdquireSyncLite. A
    // layer without its lock answers like one without the generation.
    if (g.sync == nullptr)
        return ZET_E_NOT_FOUND;
    // The guard ends with this function, so runChain calls the plug-ins without holding the
    // layer's lock.
    SharedLock lock(g.sync);
    // The element's dataManagerId picks the generation, and the same identifier picks the client's
    // entry below. Both arrays therefore describe one set of plug-ins and can be paired by index.
    PLUG_ARRAY_LIST_ELEM* generation = elementOfIdentifier(g.list, element->dataManagerId);
    if (generation == nullptr)
        return ZET_E_NOT_FOUND;
    CLID_ARRAY_LIST_ELEM* clid = GetClidArrayListElem(instance, element->dataManagerId);
    // The generation exists but this client has no entry for it, which is kept distinct from
    // ZET_E_NOT_FOUND.
    if (clid == nullptr)
        return ZET_E_FAIL;
    *array = generation->plugArray;
    *clids = clid->table;
    return ZET_OK;
}

// Offers the element to each plug-in in slot order until one takes it (answers other than
// "not handled").
template <typename... Args>
ZETRESULT runChain(PLUG_ARRAY* array, CLID_ARRAY* clids, Args... args)
{
    // Stays ZET_OK when no plug-in could be called. If all that were called decline,
    // ZET_W_NOT_HANDLED is returned. With three slots, the first declining, the second empty and
    // the third answering ZET_OK, the result is the ZET_OK of the third.
    ZETRESULT result = ZET_OK;
    for (uint32_t i = 0; i < array->count && i < clids->count; ++i) {
        PLUG_SLOT* slot = array->slots[i];
        if (slot == nullptr || clids->instances[i] == 0)
            continue;
        SYS_PLUGIN_FUNCTION function = slotFunction(slot->table, kChainSlot);
        // A missing chain function ends the walk, unlike an empty slot or a missing instance,
        // which are passed over. The caller gets the answer of the last plug-in called, or ZET_OK
        // if there was none.
        if (function == nullptr)
            return result;
        result = callPlugin(function, clids->instances[i], args...);
        // An error stops the chain just as a success does; ZET_W_NOT_HANDLED alone moves on to the
        // next plug-in.
        if (result != ZET_W_NOT_HANDLED)
            return result;
    }
    return result;
}

// The result points into the list element itself, so it is good no longer than that element
// exists.
ZETRESULT dataManagerOf(LayerGlobals& g, const ZETFWDAT_OBJECT* object, const DATAMNGR_FUNCTIONS** out)
{
    PLUG_ARRAY_LIST_ELEM* element = nullptr;
    ZETRESULT r = GetPluginArrayListElement(object->dataManagerId, &g.list, g.sync, &element);
    if (r != ZET_OK)
        return r;
    *out = &element->dataManager;
    return ZET_OK;
}

// Reaches the data manager through the object's own dataManagerId, so an object is handled by the
// generation it names. The function is picked by pointer to member, which lets one template test
// the entry for null and call it. As in byTechnology, object only steers the lookup and must be
// repeated in args when the function needs it.
template <typename... Args>
ZETRESULT callDataManager(
    LayerGlobals& g, const ZETFWDAT_OBJECT* object, SYS_PLUGIN_FUNCTION DATAMNGR_FUNCTIONS::*function, Args... args)
{
    if (object == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const DATAMNGR_FUNCTIONS* dataManager = nullptr;
    ZETRESULT r = dataManagerOf(g, object, &dataManager);
    if (r != ZET_OK)
        return r;
    if (dataManager->*function == nullptr)
        return ZET_W_NOT_SUPPORTED;
    return callPlugin(dataManager->*function, args...);
}

// The new object comes from the data manager of element's generation. *object is nulled before the
// lookup, so a caller sees null when no data manager is found or it has no CreateObject.
ZETRESULT createConfig(LayerGlobals& g, const ZETFWDAT_OBJECT* element, uint32_t type, ZETFWDAT_OBJECT** object)
{
    if (element == nullptr || object == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *object = nullptr;
    return callDataManager(g, element, &DATAMNGR_FUNCTIONS::CreateObject, type, object);
}

} // namespace

extern "C" {

// The signature and identification layers have no ZETSYS_GETCONFIG line, because their GetConfig
// functions are written out below.
ZETSYS_LIFECYCLE(SIGC_, signatureLayer)
ZETSYS_LIFECYCLE(ID_, identificationLayer)
ZETSYS_LIFECYCLE(ANALYZER_, analysisLayer)
ZETSYS_GETCONFIG(ANALYZER_, analysisLayer)
ZETSYS_LIFECYCLE(ALGRM_, algorithmLayer)
ZETSYS_GETCONFIG(ALGRM_, algorithmLayer)
ZETSYS_LIFECYCLE(ACTUATOR_, actuationLayer)
ZETSYS_GETCONFIG(ACTUATOR_, actuationLayer)

ZETRESULT ID_GetConfig(SYS_CLID*, uint32_t, void*, uint32_t)
{
    return ZET_W_NOT_SUPPORTED;
}

ZETRESULT SIGC_GetConfig(SYS_CLID* instance, uint32_t item, void* value, uint32_t size)
{
    return ID_GetConfig(instance, item, value, size);
}

// Nothing about the layer goes into the request, and the same holds for the SIGC_ and ALGRM_
// versions. The layer is chosen later, by which front function the handle is passed to.
ZETRESULT ID_GetTechnologyHandle(SYS_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle)
{
    return GetTechnologyHandle(instance, technology, handle);
}

// In this layer the handle also carries the running enumeration's element, so release it after
// ID_GetCloseInformation, which still reads the handle.
ZETRESULT ID_ReleaseTechnologyHandle(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle)
{
    return ReleaseTechnologyHandle(instance, handle);
}

ZETRESULT SIGC_GetTechnologyHandle(SYS_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle)
{
    return GetTechnologyHandle(instance, technology, handle);
}

ZETRESULT SIGC_ReleaseTechnologyHandle(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle)
{
    return ReleaseTechnologyHandle(instance, handle);
}

ZETRESULT ALGRM_GetTechnologyHandle(SYS_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle)
{
    return GetTechnologyHandle(instance, technology, handle);
}

ZETRESULT ALGRM_ReleaseTechnologyHandle(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle)
{
    return ReleaseTechnologyHandle(instance, handle);
}

ZETRESULT SIGC_GetSignature(
    SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c)
{
    return byTechnology(signatureLayer(), instance, handle, element, kSigcGetSignature, element, a, b, c);
}

ZETRESULT ID_CalculateInformation(
    SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c)
{
    return byTechnology(identificationLayer(), instance, handle, element, kIdCalculate, element, a, b, c);
}

// Starts an enumeration whose later steps receive no element: it is remembered in the handle, and
// ID_GetNextInformation, ID_GetCloseInformation and ID_GetEnumerationInfo read it from there. A
// second start on the same handle with another element replaces it, so a handle serves one
// enumeration at a time.
ZETRESULT ID_GetFirstInformation(
    SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b)
{
    ZETRESULT r = byTechnology(identificationLayer(), instance, handle, element, kIdFirst, element, a, b);
    // The test mirrors the one in byTechnology, which has already put its error in r. The element
    // is stored whatever r says, and as a bare pointer, so it must outlive the enumeration.
    if (handle != nullptr && instance != nullptr && element != nullptr)
        handle->element = element;
    return r;
}

ZETRESULT ID_GetNextInformation(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, uint32_t a)
{
    // Tested here as well because handle->element is read before byTechnology gets to its own
    // check.
    if (handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // A null handle->element ends in ZET_E_INVALID_PARAMETER. The element is used for the lookup
    // alone; the plug-in receives its instance and a.
    return byTechnology(identificationLayer(), instance, handle, static_cast<ZETFWDAT_OBJECT*>(handle->element),
        kIdNext, a);
}

ZETRESULT ID_GetCloseInformation(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, uint32_t a)
{
    if (handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return byTechnology(identificationLayer(), instance, handle, static_cast<ZETFWDAT_OBJECT*>(handle->element),
        kIdClose, a);
}

ZETRESULT ID_GetEnumerationInfo(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, uint32_t a, uint32_t b, uint32_t c)
{
    if (handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return byTechnology(identificationLayer(), instance, handle, static_cast<ZETFWDAT_OBJECT*>(handle->element),
        kIdEnumerationInfo, a, b, c);
}

ZETRESULT ALGRM_Detect(
    SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c)
{
    return byTechnology(algorithmLayer(), instance, handle, element, kAlgrmDetect, element, a, b, c);
}

ZETRESULT ANALYZER_Analyze(
    SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // b is the one plain argument tested here; a, c and d reach the plug-ins as given. The element
    // must be checked before chainOf, which reads its dataManagerId without a test.
    if (instance == nullptr || element == nullptr || b == 0)
        return ZET_E_INVALID_PARAMETER;
    PLUG_ARRAY* array = nullptr;
    CLID_ARRAY* clids = nullptr;
    ZETRESULT r = chainOf(analysisLayer(), instance, element, &array, &clids);
    if (r != ZET_OK)
        return r;
    return runChain(array, clids, element, a, b, c, d);
}

ZETRESULT ACTUATOR_Actuate(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t value)
{
    if (instance == nullptr || element == nullptr || value == 0)
        return ZET_E_INVALID_PARAMETER;
    PLUG_ARRAY* array = nullptr;
    CLID_ARRAY* clids = nullptr;
    ZETRESULT r = chainOf(actuationLayer(), instance, element, &array, &clids);
    // An early return leaves the pending-action item in place; it is cleared once the chain has
    // run.
    if (r != ZET_OK)
        return r;
    // Runs before the clear so that the plug-ins can still read the pending item from the element.
    r = runChain(array, clids, element, value);
    // The pending action is spent whether or not a plug-in carried it out.
    ZETFWDAT_ClearValue(element, kActionPendingItem);
    return r;
}

ZETRESULT ANALYZER_AnalysisConfigCreate(SYS_CLID*, ZETFWDAT_OBJECT* element, ZETFWDAT_OBJECT** object)
{
    return createConfig(analysisLayer(), element, kAnalysisConfigType, object);
}

ZETRESULT ACTUATOR_ActuationConfigCreate(
    SYS_CLID*, ZETFWDAT_OBJECT* element, uint32_t value, ZETFWDAT_OBJECT** object)
{
    LayerGlobals& g = actuationLayer();
    ZETRESULT r = createConfig(g, element, kActuationConfigType, object);
    // A value of 0 means no initial item: the new object is returned without one.
    if (zetFailed(r) || value == 0)
        return r;
    // *object first steers the lookup and is then the function's own first argument. value is a
    // parameter of this function, so the data manager has to copy its 4 bytes during the call. The
    // u suffixes matter because callPlugin takes the argument types as they are.
    r = callDataManager(g, *object, &DATAMNGR_FUNCTIONS::SetValue, *object, kActuationValueItem, &value, 4u, 0u, 1u);
    if (zetFailed(r)) {
        // The half-made object is given up, so the caller sees null with the error. r keeps the
        // SetValue failure, since the result of the destroy is dropped.
        callDataManager(g, *object, &DATAMNGR_FUNCTIONS::DestroyObject, *object);
        *object = nullptr;
    }
    return r;
}

ZETRESULT ANALYZER_AnalysisConfigSetItem(
    SYS_CLID*, ZETFWDAT_OBJECT* object, uint32_t item, const void* value, uint32_t size)
{
    // A size of 0 is refused here; the actuation counterpart passes it on to its data manager.
    if (object == nullptr || size == 0)
        return ZET_E_INVALID_PARAMETER;
    return callDataManager(analysisLayer(), object, &DATAMNGR_FUNCTIONS::SetValue, object, item, value, size, 0u, 1u);
}

ZETRESULT ACTUATOR_ActuationConfigSetItem(
    SYS_CLID*, ZETFWDAT_OBJECT* object, uint32_t item, const void* value, uint32_t size)
{
    return callDataManager(actuationLayer(), object, &DATAMNGR_FUNCTIONS::SetValue, object, item, value, size, 0u, 1u);
}

ZETRESULT ANALYZER_AnalysisConfigGetItem(
    SYS_CLID*, ZETFWDAT_OBJECT* object, uint32_t item, void* buffer, uint32_t* size)
{
    return callDataManager(analysisLayer(), object, &DATAMNGR_FUNCTIONS::GetValue, object, item, buffer, size);
}

ZETRESULT ACTUATOR_ActuationConfigGetItem(
    SYS_CLID*, ZETFWDAT_OBJECT* object, uint32_t item, void* buffer, uint32_t* size)
{
    return callDataManager(actuationLayer(), object, &DATAMNGR_FUNCTIONS::GetValue, object, item, buffer, size);
}

ZETRESULT ANALYZER_AnalysisConfigFree(SYS_CLID*, ZETFWDAT_OBJECT* object)
{
    return callDataManager(analysisLayer(), object, &DATAMNGR_FUNCTIONS::DestroyObjectRecursively, object);
}

ZETRESULT ACTUATOR_ActuationConfigFree(SYS_CLID*, ZETFWDAT_OBJECT* object)
{
    return callDataManager(actuationLayer(), object, &DATAMNGR_FUNCTIONS::DestroyObjectRecursively, object);
}

} // extern "C"

// The configuration objects' enumerations, alike for both layers: generic operations on the
// layer's own list.
#define ZETSYS_CONFIG_ENUMERATIONS(PREFIX, LAYER)                                                                   \
    extern "C" ZETSYS_EXPORT ZETRESULT PREFIX##FindFirstValue(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b) \
    {                                                                                                                \
        return Sys_GenericFindFirstValue(o, a, b, &LAYER().list, LAYER().sync);                                      \
    }                                                                                                                \
    extern "C" ZETSYS_EXPORT ZETRESULT PREFIX##FindNextValue(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a)              \
    {                                                                                                                \
        return Sys_GenericFindNextValue(o, a, &LAYER().list, LAYER().sync);                                          \
    }                                                                                                                \
    extern "C" ZETSYS_EXPORT ZETRESULT PREFIX##FindCloseValue(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a)             \
    {                                                                                                                \
        return Sys_GenericFindCloseValue(o, a, &LAYER().list, LAYER().sync);                                         \
    }                                                                                                                \
    extern "C" ZETSYS_EXPORT ZETRESULT PREFIX##GetCurrentValue(                                                      \
        SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b, uint32_t c, uint32_t d)                               \
    {                                                                                                                \
        return Sys_GenericGeCurrentValue(o, a, b, c, d, &LAYER().list, LAYER().sync);                                \
    }                                                                                                                \
    extern "C" ZETSYS_EXPORT ZETRESULT PREFIX##GetValue(                                                             \
        SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b, uint32_t c, uint32_t d)                               \
    {                                                                                                                \
        return Sys_GenericGetValue(o, a, b, &LAYER().list, LAYER().sync, c, d);                                      \
    }                                                                                                                \
    extern "C" ZETSYS_EXPORT ZETRESULT PREFIX##FindFirstObject(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b)\
    {                                                                                                                \
        return Sys_GenericFindFirst(o, a, &LAYER().list, LAYER().sync, b);                                           \
    }                                                                                                                \
    extern "C" ZETSYS_EXPORT ZETRESULT PREFIX##FindNextObject(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a)             \
    {                                                                                                                \
        return Sys_GenericFindNext(o, a, &LAYER().list, LAYER().sync);                                               \
    }                                                                                                                \
    extern "C" ZETSYS_EXPORT ZETRESULT PREFIX##FindCloseObject(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a)            \
    {                                                                                                                \
        return Sys_GenericFindClose(o, a, &LAYER().list, LAYER().sync);                                              \
    }                                                                                                                \
    extern "C" ZETSYS_EXPORT ZETRESULT PREFIX##GetCurrentObject(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b)\
    {                                                                                                                \
        return Sys_GenericGetCurrentObject(o, a, &LAYER().list, LAYER().sync, b);                                    \
    }

// Each of these two lines defines nine exported functions, such as
// ANALYZER_AnalysisConfigFindFirstValue. LAYER() is evaluated inside each function, so the list
// and lock are those of the moment of the call. Mind the argument order when changing the macro:
// GetValue, FindFirstObject and GetCurrentObject pass the list and lock ahead of their last
// arguments, GetCurrentValue after them.
ZETSYS_CONFIG_ENUMERATIONS(ANALYZER_AnalysisConfig, analysisLayer)
ZETSYS_CONFIG_ENUMERATIONS(ACTUATOR_ActuationConfig, actuationLayer)
