// The generic wrappers run a caller's function under the coordinator's shared hold, so that
// walkers over layer results see no update underneath them.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetcoord_layers.h"

namespace {

// Runs a caller's function with its arguments passed through unchanged while the coordinator's
// shared hold is in place, and stores the result as the instance's last error before the hold
// ends. The exported wrappers differ only in the number of arguments and in the checks they make
// first; a call refused by those checks takes no hold and leaves the last error as it was.
template <typename Function, typename... Args>
ZETRESULT underHold(COORD_CLID* instance, Function function, Args... args)
{
    CoordSharedHold hold;
    const ZETRESULT r = function(args...);
    setLastError(instance, r);
    return r;
}

} // namespace

extern "C" {

ZETRESULT COORD_GenericFindFirst(COORD_CLID* instance, COORD_GENERIC_2 function, void* a, void* b)
{
    // The first find needs both arguments; the other wrappers check the instance and the function
    // and hand null arguments on.
    if (instance == nullptr || function == nullptr || a == nullptr || b == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return underHold(instance, function, a, b);
}

ZETRESULT COORD_GenericFindNext(COORD_CLID* instance, COORD_GENERIC_2 function, void* a, void* b)
{
    if (instance == nullptr || function == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return underHold(instance, function, a, b);
}

ZETRESULT COORD_GenericFindClose(COORD_CLID* instance, COORD_GENERIC_2 function, void* a, void* b)
{
    if (instance == nullptr || function == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return underHold(instance, function, a, b);
}

ZETRESULT COORD_GenericGetCurrent(COORD_CLID* instance, COORD_GENERIC_3 function, void* a, void* b, void* c)
{
    if (instance == nullptr || function == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return underHold(instance, function, a, b, c);
}

ZETRESULT COORD_GenericGetValue(
    COORD_CLID* instance, COORD_GENERIC_5 function, void* a, void* b, void* c, void* d, void* e)
{
    if (instance == nullptr || function == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return underHold(instance, function, a, b, c, d, e);
}

} // extern "C"
