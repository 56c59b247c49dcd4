/*
 * libZetcoord's layer wrappers: a client's calls into the functional layers of libZetsys,
 * made with the instance's layer handle while the coordinator's lock is held shared. Every
 * wrapper answers 0xC0000002 for a null instance or required argument and 0xC0000003 when
 * the instance has not added the layer's subsystem; the result is the instance's last result.
 */
#ifndef ZETCOORD_LAYERS_H
#define ZETCOORD_LAYERS_H

#include "zetcoord.h"
#include "zetsys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The opened element comes back through the last parameter, and the calls below then take it as a
   plain ZETFWDAT_OBJECT pointer. parameters is untyped, so the compiler cannot check that what it
   points to suits the identifier. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Open(COORD_CLID* instance, uint32_t identifier, ZETFWDAT_OBJECT* parent, void* parameters, ZETFWDAT_OBJECT** element);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Reopen(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t mode);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Close(COORD_CLID* instance, ZETFWDAT_OBJECT* element);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Dup(COORD_CLID* instance, ZETFWDAT_OBJECT* source, ZETFWDAT_OBJECT** element);
/* The arguments run as in fread: buffer, item size, item count, source. The amount done goes out
   through a pointer because the return value is taken up by the ZETRESULT. A request with itemSize
   4 and itemCount 10 describes 40 bytes, so the buffer needs room for that many. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Read(COORD_CLID* instance, void* buffer, uint64_t itemSize, uint64_t itemCount, ZETFWDAT_OBJECT* element, uint64_t* done);
/* Takes the address of a pointer where COORD_ACCESS_Read takes the buffer itself. In C a void*
   converts silently to void**, so passing a buffer here still compiles; C++ rejects it. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_ReadPtr(COORD_CLID* instance, void** buffer, uint64_t itemSize, uint64_t itemCount, ZETFWDAT_OBJECT* element, uint64_t* done);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Write(COORD_CLID* instance, const void* buffer, uint64_t itemSize, uint64_t itemCount, ZETFWDAT_OBJECT* element, uint64_t* done);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Flush(COORD_CLID* instance, ZETFWDAT_OBJECT* element);
/* offset is unsigned, so a negative displacement arrives converted modulo 2^64: -1 becomes
   0xFFFFFFFFFFFFFFFF. The coordinator's lock is held shared and for one call, so it does not
   itself keep another thread from using the same element between a seek and the read that follows. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Seek(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t offset, uint32_t origin);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Tell(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t* position);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Filelength(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t* length);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Chsize(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t length);
/* a and b are both uint32_t, so swapping them compiles without a diagnostic, and neither can carry
   a full 64-bit position such as COORD_ACCESS_Seek takes. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Locking(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_Delete(COORD_CLID* instance, ZETFWDAT_OBJECT* element);
/* Takes the same identifier, parent and parameters as COORD_ACCESS_Open but returns two things:
   the record that carries the search, and an element. The record goes to FindNext for further
   elements and to FindClose at the end. Each step is a wrapper call with its own hold, so the lock
   is not kept from one step to the next. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_FindFirst(COORD_CLID* instance, uint32_t identifier, ZETFWDAT_OBJECT* parent, void* parameters, ACCESS_FIND_RECORD** record, ZETFWDAT_OBJECT** element);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_FindNext(COORD_CLID* instance, ACCESS_FIND_RECORD* record, ZETFWDAT_OBJECT** element);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_FindClose(COORD_CLID* instance, ACCESS_FIND_RECORD* record);
/* size goes by address so that the call can change it, whereas AddValue and SetValue take the size
   by value. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_GetValue(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, void* buffer, uint32_t* size);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_ClearValue(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key);
/* The parameter list is identical to that of COORD_ACCESS_SetValue, so the compiler accepts either
   in place of the other. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_AddValue(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, const void* value, uint32_t size, ZETFWDAT_DESTROY destroy, uint32_t flags);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_SetValue(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, const void* value, uint32_t size, ZETFWDAT_DESTROY destroy, uint32_t flags);
/* Hands out the enumeration through a void**; the next, current, clear and close calls take it
   back as a void*. Because void** converts to void* without a cast, passing the address of the
   variable to those later calls compiles too, so take care to pass its value there. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_FindFirstValue(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, void** enumeration);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_FindNextValue(COORD_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_FindCloseValue(COORD_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_GetCurrentValue(COORD_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration, uint32_t* key, void* buffer, uint32_t* size);
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_ClearCurrentValue(COORD_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration);
/* Shares its signature with Close, Flush and Delete, so a mix-up among them gets no help from the
   compiler. */
ZETCOORD_EXPORT ZETRESULT COORD_ACCESS_ReleaseAccessElement(COORD_CLID* instance, ZETFWDAT_OBJECT* element);

ZETCOORD_EXPORT ZETRESULT COORD_ID_CalculateInformation(COORD_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c);
ZETCOORD_EXPORT ZETRESULT COORD_ID_GetFirstInformation(COORD_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b);
ZETCOORD_EXPORT ZETRESULT COORD_ID_GetNextInformation(COORD_CLID* instance, TECHNOLOGY_HANDLE* handle, uint32_t a);
ZETCOORD_EXPORT ZETRESULT COORD_ID_GetCloseInformation(COORD_CLID* instance, TECHNOLOGY_HANDLE* handle, uint32_t a);
ZETCOORD_EXPORT ZETRESULT COORD_ID_GetEnumerationInfo(COORD_CLID* instance, TECHNOLOGY_HANDLE* handle, uint32_t a, uint32_t b, uint32_t c);
/* Although declared after them, this comes before the information calls in use: the handle it
   returns is their second argument, and COORD_ID_ReleaseTechnologyHandle takes it back. The SIGC
   calls use the same TECHNOLOGY_HANDLE type, so a handle obtained from one layer and passed to the
   other still compiles; keep the two apart by hand. */
ZETCOORD_EXPORT ZETRESULT COORD_ID_GetTechnologyHandle(COORD_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle);
ZETCOORD_EXPORT ZETRESULT COORD_ID_ReleaseTechnologyHandle(COORD_CLID* instance, TECHNOLOGY_HANDLE* handle);
ZETCOORD_EXPORT ZETRESULT COORD_SIGC_GetTechnologyHandle(COORD_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle);
ZETCOORD_EXPORT ZETRESULT COORD_SIGC_ReleaseTechnologyHandle(COORD_CLID* instance, TECHNOLOGY_HANDLE* handle);
/* Has the parameters of COORD_ID_CalculateInformation in the same order; the handle is the one
   from COORD_SIGC_GetTechnologyHandle. */
ZETCOORD_EXPORT ZETRESULT COORD_SIGC_GetSignature(COORD_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c);
ZETCOORD_EXPORT ZETRESULT COORD_ACTUATOR_Actuate(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t value);
/* Takes the element and value of COORD_ACTUATOR_Actuate and returns a configuration object for the
   SetItem, GetItem and Free calls. Actuate itself has no parameter for that object, unlike
   COORD_ANALYZER_Analize, which is given its configuration directly. */
ZETCOORD_EXPORT ZETRESULT COORD_ACTUATOR_ActuationConfigCreate(COORD_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t value, ZETFWDAT_OBJECT** object);
ZETCOORD_EXPORT ZETRESULT COORD_ACTUATOR_ActuationConfigSetItem(COORD_CLID* instance, ZETFWDAT_OBJECT* object, uint32_t item, const void* value, uint32_t size);
ZETCOORD_EXPORT ZETRESULT COORD_ACTUATOR_ActuationConfigGetItem(COORD_CLID* instance, ZETFWDAT_OBJECT* object, uint32_t item, void* buffer, uint32_t* size);
ZETCOORD_EXPORT ZETRESULT COORD_ACTUATOR_ActuationConfigFree(COORD_CLID* instance, ZETFWDAT_OBJECT* object);

/* The client's analysis callback: the analysis configuration and the client's user data. */
typedef ZETRESULT (*COORD_ANALYSIS_CALLBACK)(void* value, void* userData);

/* Analyses an element with the instance's analysis layer; the client's callback runs at most once,
 * without the coordinator's hold when it runs on the analysing thread. */
ZETCOORD_EXPORT ZETRESULT COORD_ANALYZER_Analize(COORD_CLID* instance, ZETFWDAT_OBJECT* element,
    ZETFWDAT_OBJECT* configuration, COORD_ANALYSIS_CALLBACK callback, void* userData);
/* Reached from the bridge module's callback entry; frees the record. */
ZETCOORD_EXPORT ZETRESULT COORD_ANALYZER_AnalysisCallback(void* value, void* record);

/* The analysis configuration wrappers pass the analysis slot handle (0 without the subsystem). */
ZETCOORD_EXPORT ZETRESULT COORD_ANALYZER_AnalysisConfigCreate(COORD_CLID* instance, ZETFWDAT_OBJECT* element, ZETFWDAT_OBJECT** object);
ZETCOORD_EXPORT ZETRESULT COORD_ANALYZER_AnalysisConfigFree(COORD_CLID* instance, ZETFWDAT_OBJECT* object);
/* Element and configuration are both ZETFWDAT_OBJECT, so the compiler does not notice an element
   passed where the object from AnalysisConfigCreate belongs. */
ZETCOORD_EXPORT ZETRESULT COORD_ANALYZER_AnalysisConfigSetItem(COORD_CLID* instance, ZETFWDAT_OBJECT* object, uint32_t item, const void* value, uint32_t size);
ZETCOORD_EXPORT ZETRESULT COORD_ANALYZER_AnalysisConfigGetItem(COORD_CLID* instance, ZETFWDAT_OBJECT* object, uint32_t item, void* buffer, uint32_t* size);

/* The generic wrappers: a caller's function run under the coordinator's shared hold. */
typedef ZETRESULT (*COORD_GENERIC_2)(void* a, void* b);
/* The function behind the pointer must really have this type. Casting one with other parameter
   types, even other pointer types, and calling it through here is undefined behaviour, so wrap a
   typed function in one that takes void* and converts inside. */
typedef ZETRESULT (*COORD_GENERIC_3)(void* a, void* b, void* c);
typedef ZETRESULT (*COORD_GENERIC_5)(void* a, void* b, void* c, void* d, void* e);
/* FindFirst, FindNext and FindClose have the same signature, and the work done is that of the
   function passed in. It runs inside the shared hold, so the longer it takes, the longer anyone
   wanting the lock exclusively has to wait. */
ZETCOORD_EXPORT ZETRESULT COORD_GenericFindFirst(COORD_CLID* instance, COORD_GENERIC_2 function, void* a, void* b);
ZETCOORD_EXPORT ZETRESULT COORD_GenericFindNext(COORD_CLID* instance, COORD_GENERIC_2 function, void* a, void* b);
ZETCOORD_EXPORT ZETRESULT COORD_GenericFindClose(COORD_CLID* instance, COORD_GENERIC_2 function, void* a, void* b);
ZETCOORD_EXPORT ZETRESULT COORD_GenericGetCurrent(COORD_CLID* instance, COORD_GENERIC_3 function, void* a, void* b, void* c);
ZETCOORD_EXPORT ZETRESULT COORD_GenericGetValue(COORD_CLID* instance, COORD_GENERIC_5 function, void* a, void* b, void* c, void* d, void* e);

/* The configuration enumerations of the analysis and actuation layers (no layer handle needed). */
#define ZETCOORD_DECLARE_CONFIG_ENUMERATIONS(PREFIX)                                                                  \
    ZETCOORD_EXPORT ZETRESULT PREFIX##FindFirstValue(COORD_CLID*, uint32_t key, ZETFWDAT_OBJECT* object, uint32_t enumeration); \
    ZETCOORD_EXPORT ZETRESULT PREFIX##FindNextValue(COORD_CLID*, ZETFWDAT_OBJECT* object, uint32_t enumeration);     \
    ZETCOORD_EXPORT ZETRESULT PREFIX##FindCloseValue(COORD_CLID*, ZETFWDAT_OBJECT* object, uint32_t enumeration);    \
    ZETCOORD_EXPORT ZETRESULT PREFIX##GetCurrentValue(COORD_CLID*, ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b, uint32_t c, uint32_t d); \
    ZETCOORD_EXPORT ZETRESULT PREFIX##GetValue(COORD_CLID*, ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b, uint32_t c, uint32_t d); \
    ZETCOORD_EXPORT ZETRESULT PREFIX##FindFirstObject(COORD_CLID*, uint32_t kind, ZETFWDAT_OBJECT* object, uint32_t enumeration); \
    ZETCOORD_EXPORT ZETRESULT PREFIX##FindNextObject(COORD_CLID*, ZETFWDAT_OBJECT* object, uint32_t enumeration);    \
    ZETCOORD_EXPORT ZETRESULT PREFIX##FindCloseObject(COORD_CLID*, ZETFWDAT_OBJECT* object, uint32_t enumeration);   \
    ZETCOORD_EXPORT ZETRESULT PREFIX##GetCurrentObject(COORD_CLID*, ZETFWDAT_OBJECT* object, uint32_t enumeration, uint32_t out);

/* Declares nine functions by pasting the prefix onto each name, for example
   COORD_ANALYZER_AnalysisConfigFindFirstValue, so a text search for the full name does not find
   its declaration. The macro body ends with its own semicolon, which is why none follows here. The
   enumeration and the out argument are 32-bit integers, not pointers as in
   COORD_ACCESS_FindFirstValue, and the key or kind comes before the object in the FindFirst forms.
   A change to the macro alters both families at once. */
ZETCOORD_DECLARE_CONFIG_ENUMERATIONS(COORD_ANALYZER_AnalysisConfig)
ZETCOORD_DECLARE_CONFIG_ENUMERATIONS(COORD_ACTUATOR_ActuationConfig)

#ifdef __cplusplus
}
#endif

#endif
