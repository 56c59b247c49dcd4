// The generic operations on data-manager objects: the object names its generation, whose data
// manager does the work.
#include "LayerInternal.h"

using namespace zetsys;

namespace {

// The generation's data manager, or the failure that explains why there is none.
ZETRESULT dataManagerOf(
    const ZETFWDAT_OBJECT* object, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync, const DATAMNGR_FUNCTIONS** out)
{
    // The two refusals differ: a null object is an invalid parameter, while an object with
    // identifier 0 belongs to no generation and gives ZET_E_FAIL.
    if (object == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (object->dataManagerId == 0)
        return ZET_E_FAIL;
    PLUG_ARRAY_LIST_ELEM* element = nullptr;
    ZETRESULT r = GetPluginArrayListElement(object->dataManagerId, list, sync, &element);
    // Anything but ZET_OK stops here, even a code that is not a failure, because element is used
    // right after. The caller gets a pointer into the list element, not a copy.
    if (r != ZET_OK)
        return r;
    *out = &element->dataManager;
    return ZET_OK;
}

// The member pointer selects one entry of the data manager's table, and args reach it unchanged.
// The object itself only serves to find the generation unless the caller also lists it among args.
template <typename... Args>
ZETRESULT forward(const ZETFWDAT_OBJECT* object, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync,
    SYS_PLUGIN_FUNCTION DATAMNGR_FUNCTIONS::*function, Args... args)
{
    const DATAMNGR_FUNCTIONS* dataManager = nullptr;
    ZETRESULT r = dataManagerOf(object, list, sync, &dataManager);
    if (r != ZET_OK)
        return r;
    // A data manager may leave an entry empty; this is told apart from a failed call by a warning
    // code.
    if (dataManager->*function == nullptr)
        return ZET_W_NOT_SUPPORTED;
    r = callPlugin(dataManager->*function, args...);
    // Failures pass through unchanged, while other results, warnings included, become ZET_OK.
    return zetFailed(r) ? r : ZET_OK;
}

} // namespace

extern "C" {

ZETRESULT Sys_GenericFindFirst(
    ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync, uint32_t b)
{
    // Starting a search passes the object on as the first argument; the next and close calls below
    // pass only the word a.
    return forward(object, list, sync, &DATAMNGR_FUNCTIONS::FindFirstObject, object, a, b);
}

ZETRESULT Sys_GenericFindNext(ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync)
{
    return forward(object, list, sync, &DATAMNGR_FUNCTIONS::FindNextObject, a);
}

ZETRESULT Sys_GenericFindClose(ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync)
{
    return forward(object, list, sync, &DATAMNGR_FUNCTIONS::FindCloseObject, a);
}

ZETRESULT Sys_GenericGetCurrentObject(
    ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync, uint32_t b)
{
    // The data manager's function takes a middle argument that callers cannot set; it is always 0.
    return forward(object, list, sync, &DATAMNGR_FUNCTIONS::GetCurrentObject, a, 0u, b);
}

ZETRESULT Sys_GenericGetValue(ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b, PLUG_ARRAY_LIST_ELEM** list,
    SYS_SYNC sync, uint32_t c, uint32_t d)
{
    return forward(object, list, sync, &DATAMNGR_FUNCTIONS::GetValue, a, b, c, d);
}

ZETRESULT Sys_GenericFindFirstValue(
    ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync)
{
    // As with the object search, the object goes along when the value search starts, and not in
    // the calls that continue or close it.
    return forward(object, list, sync, &DATAMNGR_FUNCTIONS::FindFirstValue, object, a, b);
}

ZETRESULT Sys_GenericFindNextValue(ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync)
{
    return forward(object, list, sync, &DATAMNGR_FUNCTIONS::FindNextValue, a);
}

ZETRESULT Sys_GenericFindCloseValue(ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync)
{
    return forward(object, list, sync, &DATAMNGR_FUNCTIONS::FindCloseValue, a);
}

ZETRESULT Sys_GenericGeCurrentValue(ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
    PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync)
{
    return forward(object, list, sync, &DATAMNGR_FUNCTIONS::GetCurrentValue, a, b, c, d);
}

} // extern "C"
