// The identification technologies as the walks and the mail reads use them: each call goes
// through the instance's coordinator and folds its result to 1 (done) or 0 (not done).
#include "FssInternal.h"

#include "CoordLayers.h"

using namespace zetfss;

extern "C" {

// Two ways lead to an identification result. A caller can hold a technology handle and step
// through an enumeration itself: get the handle, call first, info and next, close the enumeration,
// then release the handle. Or it can make one call to CalculateInformation, which takes and
// releases a handle of its own around a single value. A missing instance or coordinator gives 0
// before the coordinator is asked, and the two calls that hand something out clear their output
// first, so a failed check leaves null there.
uint32_t GetTechnologyHandle(FSSClid* fss, uint32_t technology, TECHNOLOGY_HANDLE** handle)
{
    if (handle == nullptr)
        return 0;
    *handle = nullptr;
    if (fss == nullptr || fss->coordinator == nullptr)
        return 0;
    return COORD_ID_GetTechnologyHandle(fss->coordinator, technology, handle) == ZET_OK && *handle != nullptr ? 1 : 0;
}

uint32_t GetFirstInformation(
    FSSClid* fss, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t information, void** enumeration)
{
    // The output pointer is checked and cleared before the instance is, so a caller without a
    // coordinator still reads null and not an old enumeration.
    if (enumeration == nullptr)
        return 0;
    *enumeration = nullptr;
    if (fss == nullptr || fss->coordinator == nullptr)
        return 0;
    // Compared with ZET_OK exactly, while the later steps of the enumeration go by zetSucceeded.
    return COORD_ID_GetFirstInformation(fss->coordinator, handle, element, information, word(enumeration)) == ZET_OK
        ? 1
        : 0;
}

uint32_t GetEnumerationInfo(FSSClid* fss, TECHNOLOGY_HANDLE* handle, void* enumeration, void* value, uint32_t* size)
{
    if (fss == nullptr || fss->coordinator == nullptr)
        return 0;
    return zetSucceeded(COORD_ID_GetEnumerationInfo(
               fss->coordinator, handle, word(enumeration), word(value), word(size)))
        ? 1
        : 0;
}

uint32_t GetNextInformation(FSSClid* fss, TECHNOLOGY_HANDLE* handle, void* enumeration)
{
    if (fss == nullptr || fss->coordinator == nullptr)
        return 0;
    return zetSucceeded(COORD_ID_GetNextInformation(fss->coordinator, handle, word(enumeration))) ? 1 : 0;
}

uint32_t GetCloseInformation(FSSClid* fss, TECHNOLOGY_HANDLE* handle, void* enumeration)
{
    if (fss == nullptr || fss->coordinator == nullptr)
        return 0;
    return zetSucceeded(COORD_ID_GetCloseInformation(fss->coordinator, handle, word(enumeration))) ? 1 : 0;
}

void ReleaseTechnologyHandle(FSSClid* fss, TECHNOLOGY_HANDLE* handle)
{
    if (fss != nullptr && fss->coordinator != nullptr && handle != nullptr)
        COORD_ID_ReleaseTechnologyHandle(fss->coordinator, handle);
}

uint32_t CalculateInformation(
    FSSClid* fss, ZETFWDAT_OBJECT* element, uint32_t technology, uint32_t information, void* value, uint32_t* size)
{
    if (fss == nullptr || element == nullptr)
        return 0;
    TECHNOLOGY_HANDLE* handle = nullptr;
    // This also covers a null coordinator, which is why only fss and element are checked above.
    if (!GetTechnologyHandle(fss, technology, &handle))
        return 0;
    const ZETRESULT r
        = COORD_ID_CalculateInformation(fss->coordinator, handle, element, information, word(value), word(size));
    // The result is kept in r so that the handle is given back on failure as well as on success.
    ReleaseTechnologyHandle(fss, handle);
    return zetSucceeded(r) ? 1 : 0;
}

} // extern "C"
