// The handle wrappers: a client's call reaches its layer instance while the coordinator's lock
// is held shared, so no update or instance end changes the plug-ins underneath it.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetcoord_layers.h"

#include <initializer_list>

namespace {

// Forwards a client's calls to the layer instances stored in the slots of its coordinator
// instance. Each wrapper names the layer function, the slot and the arguments that must not be
// zero, and call() does the rest: it takes the shared hold, checks, looks up the handle, calls the
// layer and records the last error. Calls that end an element or an enumeration also try to
// release superseded generations. The numbers are positions in the table that
// InitializeCoordClidData copies, so both must change together.
enum Slot : uint32_t { kAccess = 1, kIdentification = 2, kSignatureCalculation = 3, kActuation = 6 };

// True when none of the required arguments is zero.
bool given(std::initializer_list<bool> arguments)
{
    for (const bool argument : arguments)
        if (!argument)
            return false;
    return true;
}

// F is fixed at compile time and receives the layer handle followed by the arguments unchanged.
// The caller works out required beforehand, from comparisons that do not dereference anything.
template <auto F, typename... Args>
ZETRESULT call(COORD_CLID* instance, Slot slot, bool required, Args... args)
{
    CoordSharedHold hold;
    // Without an instance there is nowhere to record the error, so it is only returned.
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // A missing argument is reported before the handle is looked at, so it gives
    // ZET_E_INVALID_PARAMETER even when the layer is not initialized.
    ZETRESULT r = ZET_E_INVALID_PARAMETER;
    if (required) {
        void* handle = instance->slots[slot].handle;
        // A null handle means that this slot has no layer instance; the layer function is then not
        // called.
        r = handle == nullptr ? ZET_E_INVALID_HANDLE : F(static_cast<SYS_CLID*>(handle), args...);
    }
    setLastError(instance, r);
    return r;
}

// For calls that may give up the last object of a generation. The outer hold spans both steps,
// while the one inside call() has ended by the time the release begins.
template <auto F>
ZETRESULT endingCall(COORD_CLID* instance, ZETFWDAT_OBJECT* element)
{
    CoordSharedHold hold;
    const ZETRESULT r = call<F>(instance, kAccess, element != nullptr, element);
    // The 1 asks for the shared hold to be promoted to exclusive while generations are released.
    // The result is ignored: the client gets the result of its own call.
    if (r == ZET_OK)
        UnloadUnusedPluginsList(&GLOBAL_pluginControl.newest, 1);
    return r;
}

} // namespace

extern "C" {

ZETRESULT COORD_ACCESS_Open(COORD_CLID* i, uint32_t identifier, ZETFWDAT_OBJECT* parent, void* parameters, ZETFWDAT_OBJECT** element)
{
    // A null parent or null parameters are passed on; only the identifier and the place for the
    // result are required.
    return call<ACCESS_Open>(i, kAccess, given({identifier != 0, element != nullptr}), identifier, parent, parameters, element);
}

ZETRESULT COORD_ACCESS_Reopen(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint32_t mode)
{
    // A mode of 0 is refused here and never reaches the layer.
    return call<ACCESS_Reopen>(i, kAccess, given({element != nullptr, mode != 0}), element, mode);
}

// Closing or releasing an element may leave a superseded generation unused, as ending an
// enumeration may; such a generation is released at once.
ZETRESULT COORD_ACCESS_Close(COORD_CLID* i, ZETFWDAT_OBJECT* element)
{
    return endingCall<ACCESS_Close>(i, element);
}

ZETRESULT COORD_ACCESS_Dup(COORD_CLID* i, ZETFWDAT_OBJECT* source, ZETFWDAT_OBJECT** element)
{
    // Both the source and the place for the new element must be given.
    return call<ACCESS_Dup>(i, kAccess, given({source != nullptr, element != nullptr}), source, element);
}

ZETRESULT COORD_ACCESS_Read(COORD_CLID* i, void* buffer, uint64_t itemSize, uint64_t itemCount, ZETFWDAT_OBJECT* element, uint64_t* done)
{
    // The buffer is not checked here, so a null one reaches the layer together with the sizes. The
    // place for the count is required.
    return call<ACCESS_Read>(i, kAccess, given({element != nullptr, done != nullptr}), buffer, itemSize, itemCount, element, done);
}

ZETRESULT COORD_ACCESS_ReadPtr(COORD_CLID* i, void** buffer, uint64_t itemSize, uint64_t itemCount, ZETFWDAT_OBJECT* element, uint64_t* done)
{
    // Unlike in COORD_ACCESS_Read the buffer argument is a place for a pointer, and it is
    // required.
    return call<ACCESS_ReadPtr>(
        i, kAccess, given({buffer != nullptr, element != nullptr, done != nullptr}), buffer, itemSize, itemCount, element, done);
}

ZETRESULT COORD_ACCESS_Write(COORD_CLID* i, const void* buffer, uint64_t itemSize, uint64_t itemCount, ZETFWDAT_OBJECT* element, uint64_t* done)
{
    // As with reading, a null buffer is handed on, while element and done are required.
    return call<ACCESS_Write>(i, kAccess, given({element != nullptr, done != nullptr}), buffer, itemSize, itemCount, element, done);
}

ZETRESULT COORD_ACCESS_Flush(COORD_CLID* i, ZETFWDAT_OBJECT* element)
{
    return call<ACCESS_Flush>(i, kAccess, element != nullptr, element);
}

ZETRESULT COORD_ACCESS_Seek(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint64_t offset, uint32_t origin)
{
    // Offset and origin are passed on unchecked; 0 is a valid value for both as far as this
    // wrapper is concerned.
    return call<ACCESS_Seek>(i, kAccess, element != nullptr, element, offset, origin);
}

ZETRESULT COORD_ACCESS_Tell(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint64_t* position)
{
    return call<ACCESS_Tell>(i, kAccess, given({element != nullptr, position != nullptr}), element, position);
}

ZETRESULT COORD_ACCESS_Filelength(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint64_t* length)
{
    return call<ACCESS_Filelength>(i, kAccess, given({element != nullptr, length != nullptr}), element, length);
}

ZETRESULT COORD_ACCESS_Chsize(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint64_t length)
{
    // A length of 0 is let through, so it must not be treated as a missing argument.
    return call<ACCESS_Chsize>(i, kAccess, element != nullptr, element, length);
}

ZETRESULT COORD_ACCESS_Locking(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b)
{
    return call<ACCESS_Locking>(i, kAccess, element != nullptr, element, a, b);
}

ZETRESULT COORD_ACCESS_Delete(COORD_CLID* i, ZETFWDAT_OBJECT* element)
{
    // Goes through call() and not endingCall(), so no generation is released after a delete.
    return call<ACCESS_Delete>(i, kAccess, element != nullptr, element);
}

ZETRESULT COORD_ACCESS_FindFirst(COORD_CLID* i, uint32_t identifier, ZETFWDAT_OBJECT* parent, void* parameters,
    ACCESS_FIND_RECORD** record, ZETFWDAT_OBJECT** element)
{
    // The record and the first element are both results, so both places are required; parent and
    // parameters may be null.
    return call<ACCESS_FindFirst>(i, kAccess, given({identifier != 0, record != nullptr, element != nullptr}), identifier,
        parent, parameters, record, element);
}

ZETRESULT COORD_ACCESS_FindNext(COORD_CLID* i, ACCESS_FIND_RECORD* record, ZETFWDAT_OBJECT** element)
{
    return call<ACCESS_FindNext>(i, kAccess, given({record != nullptr, element != nullptr}), record, element);
}

// Ending an enumeration may leave a superseded generation unused; it is released at once.
ZETRESULT COORD_ACCESS_FindClose(COORD_CLID* i, ACCESS_FIND_RECORD* record)
{
    // Follows the same steps as endingCall, written out for a find record. The hold must last
    // until the release is done, because the promotion starts from it.
    CoordSharedHold hold;
    if (i == nullptr)
        return ZET_E_INVALID_PARAMETER;
    ZETRESULT r = ZET_E_INVALID_PARAMETER;
    if (record != nullptr) {
        void* handle = i->slots[kAccess].handle;
        r = handle == nullptr ? ZET_E_INVALID_HANDLE : ACCESS_FindClose(static_cast<SYS_CLID*>(handle), record);
    }
    // Open find records count as use of a generation in unused(), so the attempt is made only
    // after the record has been closed successfully.
    if (r == ZET_OK)
        UnloadUnusedPluginsList(&GLOBAL_pluginControl.newest, 1);
    // Records the result of the close, not that of the release.
    setLastError(i, r);
    return r;
}

ZETRESULT COORD_ACCESS_GetValue(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint32_t key, void* buffer, uint32_t* size)
{
    // The size is required, while a null buffer is passed on to the layer.
    return call<ACCESS_GetValue>(i, kAccess, given({element != nullptr, size != nullptr}), element, key, buffer, size);
}

ZETRESULT COORD_ACCESS_ClearValue(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint32_t key)
{
    return call<ACCESS_ClearValue>(i, kAccess, element != nullptr, element, key);
}

ZETRESULT COORD_ACCESS_AddValue(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint32_t key, const void* value, uint32_t size,
    ZETFWDAT_DESTROY destroy, uint32_t flags)
{
    // The value may be null here, in contrast to COORD_ACCESS_SetValue, which refuses a null
    // value. Size, destroy function and flags are handed on unchecked in both.
    return call<ACCESS_AddValue>(i, kAccess, element != nullptr, element, key, value, size, destroy, flags);
}

ZETRESULT COORD_ACCESS_SetValue(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint32_t key, const void* value, uint32_t size,
    ZETFWDAT_DESTROY destroy, uint32_t flags)
{
    return call<ACCESS_SetValue>(
        i, kAccess, given({element != nullptr, value != nullptr}), element, key, value, size, destroy, flags);
}

ZETRESULT COORD_ACCESS_FindFirstValue(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint32_t key, void** enumeration)
{
    // The key is not checked, so 0 reaches the layer; the place for the enumeration is required.
    return call<ACCESS_FindFirstValue>(
        i, kAccess, given({element != nullptr, enumeration != nullptr}), element, key, enumeration);
}

ZETRESULT COORD_ACCESS_FindNextValue(COORD_CLID* i, ZETFWDAT_OBJECT* element, void* enumeration)
{
    // The enumeration is used together with its element, so both are required in each step up to
    // the close.
    return call<ACCESS_FindNextValue>(i, kAccess, given({element != nullptr, enumeration != nullptr}), element, enumeration);
}

ZETRESULT COORD_ACCESS_FindCloseValue(COORD_CLID* i, ZETFWDAT_OBJECT* element, void* enumeration)
{
    // Ends a value enumeration without trying to release generations, unlike the close of an
    // element enumeration.
    return call<ACCESS_FindCloseValue>(i, kAccess, given({element != nullptr, enumeration != nullptr}), element, enumeration);
}

ZETRESULT COORD_ACCESS_GetCurrentValue(
    COORD_CLID* i, ZETFWDAT_OBJECT* element, void* enumeration, uint32_t* key, void* buffer, uint32_t* size)
{
    // The places for key and size must be given even by a client that wants only the value; the
    // buffer itself may be null.
    return call<ACCESS_GetCurrentValue>(i, kAccess,
        given({element != nullptr, enumeration != nullptr, key != nullptr, size != nullptr}), element, enumeration, key,
        buffer, size);
}

ZETRESULT COORD_ACCESS_ClearCurrentValue(COORD_CLID* i, ZETFWDAT_OBJECT* element, void* enumeration)
{
    return call<ACCESS_ClearCurrentValue>(
        i, kAccess, given({element != nullptr, enumeration != nullptr}), element, enumeration);
}

ZETRESULT COORD_ACCESS_ReleaseAccessElement(COORD_CLID* i, ZETFWDAT_OBJECT* element)
{
    // Treated like a close, since releasing an element can also leave a generation without open
    // objects.
    return endingCall<ACCESS_ReleaseAccessElement>(i, element);
}

ZETRESULT COORD_ID_CalculateInformation(
    COORD_CLID* i, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c)
{
    // The technology handle may be null here; the element and a nonzero c are required, while a
    // and b are passed on as they are.
    return call<ID_CalculateInformation>(
        i, kIdentification, given({element != nullptr, c != 0}), handle, element, a, b, c);
}

ZETRESULT COORD_ID_GetFirstInformation(COORD_CLID* i, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b)
{
    // Here b is the word that must not be 0, and the handle is again optional.
    return call<ID_GetFirstInformation>(i, kIdentification, given({element != nullptr, b != 0}), handle, element, a, b);
}

ZETRESULT COORD_ID_GetNextInformation(COORD_CLID* i, TECHNOLOGY_HANDLE* handle, uint32_t a)
{
    // Continuing needs the handle, which the first call did not insist on.
    return call<ID_GetNextInformation>(i, kIdentification, given({handle != nullptr, a != 0}), handle, a);
}

ZETRESULT COORD_ID_GetCloseInformation(COORD_CLID* i, TECHNOLOGY_HANDLE* handle, uint32_t a)
{
    // Requires only a nonzero a; a null handle is handed on to the layer.
    return call<ID_GetCloseInformation>(i, kIdentification, a != 0, handle, a);
}

ZETRESULT COORD_ID_GetEnumerationInfo(COORD_CLID* i, TECHNOLOGY_HANDLE* handle, uint32_t a, uint32_t b, uint32_t c)
{
    // A b of 0 is allowed, but not an a or c of 0.
    return call<ID_GetEnumerationInfo>(i, kIdentification, given({handle != nullptr, a != 0, c != 0}), handle, a, b, c);
}

ZETRESULT COORD_ID_GetTechnologyHandle(COORD_CLID* i, uint32_t technology, TECHNOLOGY_HANDLE** handle)
{
    return call<ID_GetTechnologyHandle>(i, kIdentification, given({technology != 0, handle != nullptr}), technology, handle);
}

ZETRESULT COORD_ID_ReleaseTechnologyHandle(COORD_CLID* i, TECHNOLOGY_HANDLE* handle)
{
    return call<ID_ReleaseTechnologyHandle>(i, kIdentification, handle != nullptr, handle);
}

ZETRESULT COORD_SIGC_GetTechnologyHandle(COORD_CLID* i, uint32_t technology, TECHNOLOGY_HANDLE** handle)
{
    // Mirrors COORD_ID_GetTechnologyHandle in the signature slot. A handle obtained here goes back
    // through COORD_SIGC_ReleaseTechnologyHandle, which calls the same layer.
    return call<SIGC_GetTechnologyHandle>(
        i, kSignatureCalculation, given({technology != 0, handle != nullptr}), technology, handle);
}

ZETRESULT COORD_SIGC_ReleaseTechnologyHandle(COORD_CLID* i, TECHNOLOGY_HANDLE* handle)
{
    return call<SIGC_ReleaseTechnologyHandle>(i, kSignatureCalculation, handle != nullptr, handle);
}

ZETRESULT COORD_SIGC_GetSignature(
    COORD_CLID* i, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c)
{
    // In contrast to COORD_ID_CalculateInformation the technology handle is required as well.
    return call<SIGC_GetSignature>(
        i, kSignatureCalculation, given({handle != nullptr, element != nullptr, c != 0}), handle, element, a, b, c);
}

ZETRESULT COORD_ACTUATOR_Actuate(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint32_t value)
{
    // A value of 0 is refused, whereas COORD_ACTUATOR_ActuationConfigCreate below accepts it.
    return call<ACTUATOR_Actuate>(i, kActuation, given({element != nullptr, value != 0}), element, value);
}

ZETRESULT COORD_ACTUATOR_ActuationConfigCreate(COORD_CLID* i, ZETFWDAT_OBJECT* element, uint32_t value, ZETFWDAT_OBJECT** object)
{
    return call<ACTUATOR_ActuationConfigCreate>(
        i, kActuation, given({element != nullptr, object != nullptr}), element, value, object);
}

ZETRESULT COORD_ACTUATOR_ActuationConfigSetItem(
    COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t item, const void* value, uint32_t size)
{
    // Item, value and size must all be nonzero, so an item cannot be cleared by passing an empty
    // value through this call.
    return call<ACTUATOR_ActuationConfigSetItem>(
        i, kActuation, given({object != nullptr, item != 0, value != nullptr, size != 0}), object, item, value, size);
}

ZETRESULT COORD_ACTUATOR_ActuationConfigGetItem(COORD_CLID* i, ZETFWDAT_OBJECT* object, uint32_t item, void* buffer, uint32_t* size)
{
    // Stricter than COORD_ACCESS_GetValue: the buffer is required too, so a call with only a size
    // is refused.
    return call<ACTUATOR_ActuationConfigGetItem>(
        i, kActuation, given({object != nullptr, item != 0, buffer != nullptr, size != nullptr}), object, item, buffer, size);
}

ZETRESULT COORD_ACTUATOR_ActuationConfigFree(COORD_CLID* i, ZETFWDAT_OBJECT* object)
{
    // The counterpart of COORD_ACTUATOR_ActuationConfigCreate; a null object gives
    // ZET_E_INVALID_PARAMETER instead of being ignored.
    return call<ACTUATOR_ActuationConfigFree>(i, kActuation, object != nullptr, object);
}

} // extern "C"
