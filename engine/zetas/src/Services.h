// The facade's three engine-wide services: the scan cache (libZetlc), the RAS engine (libZetras)
// and the sample-sending manager (libZetsrf) with its sending interface.
#pragma once

#include "AnalysisSystem.h"

// Declares the C entry points of four groups, told apart by prefix: CACHE, RAS, VAZ and SSND.
// Calls that concern one instance take an untyped clid pointer, while the library load and unload
// calls and the Parse functions take none. The Release calls and the unloads return nothing, so a
// caller cannot learn of a failure from them; the loads answer with a 32-bit code.
ZETAS_C uint32_t CACHE_Initialize(void* clid);
ZETAS_C uint32_t CACHE_SetConfig(void* clid, uint32_t item, const void* data, uint32_t size);
ZETAS_C uint32_t CACHE_Reset(void* clid);
ZETAS_C uint32_t CACHE_Delete(void* clid, const void* digest);
ZETAS_C uint32_t CACHE_IsLoad(void* clid);
ZETAS_C void CACHE_Release(void* clid);
ZETAS_C uint32_t CACHE_Configure(void* clid);
ZETAS_C uint32_t CACHE_Load(void);
ZETAS_C void CACHE_UnLoad(void);
ZETAS_C uint32_t CACHE_ParseASItem(uint32_t item);
ZETAS_C uint32_t CACHE_ParseError(uint32_t code);

ZETAS_C uint32_t RAS_Initialize(void* clid);
ZETAS_C uint32_t RAS_SetConfig(void* clid, uint32_t item, const void* data, uint32_t size);
ZETAS_C uint32_t RAS_Flush(void* clid);
ZETAS_C uint32_t RAS_Cancel(void* clid);
ZETAS_C uint32_t RAS_IsLoad(void* clid);
ZETAS_C void RAS_Release(void* clid);
ZETAS_C uint32_t RAS_Configure(void* clid);
ZETAS_C uint32_t RAS_ConfigureSystem(void* clid);
ZETAS_C uint32_t RAS_ConfigureLocal(void* clid);
ZETAS_C uint32_t RAS_ConfigureCacheOrders(void* clid);
ZETAS_C uint32_t RAS_Notify(void* order, void* contextAddress);
ZETAS_C uint32_t RAS_DeleteCache(void* clid, void* order);
// The coordinator exports a RAS_Load and RAS_UnLoad of its own (the signature library); the
// facade's are the same exported names under other identifiers here.
ZETAS_C uint32_t Facade_RAS_Load(void) __asm__("RAS_Load");
// The asm label sets the symbol name only. C++ code that includes this header has to call
// Facade_RAS_UnLoad, while a lookup by name, such as dlsym, has to ask for RAS_UnLoad.
ZETAS_C void Facade_RAS_UnLoad(void) __asm__("RAS_UnLoad");
ZETAS_C uint32_t RAS_ParseASItem(uint32_t item);
ZETAS_C uint32_t RAS_ParseError(uint32_t code);

ZETAS_C uint32_t VAZ_Initialize(void* clid, uint32_t ignored);
ZETAS_C uint32_t VAZ_SetConfig(void* clid, uint32_t item, const void* data, uint32_t size);
ZETAS_C void VAZ_Release(void* clid);
ZETAS_C uint32_t VAZ_ConfigureVAZObject(void* clid);
ZETAS_C uint32_t VAZ_ConfigSysConfigItems(void* clid);
ZETAS_C uint32_t VAZ_ConfigVAZConfigItems(void* clid);
ZETAS_C uint32_t LoadVAZ(void);
ZETAS_C void UnloadVAZ(void);
ZETAS_C uint32_t VAZ_ParseASItem(uint32_t item);

ZETAS_C uint32_t SSND_InitializeSampleSendingSubystem(void* clid);
ZETAS_C uint32_t SSND_SendSample(void* clid, void* file, const void* sample, uint32_t* result);
ZETAS_C uint32_t SSND_GetLastError(void* clid, uint32_t* out);
ZETAS_C uint32_t SSND_SetLastError(void* clid, uint32_t code);
ZETAS_C uint32_t SSND_FreeSampleSendingSubsystem(void);
// Takes the coordinator itself where SSND_SendSample takes an untyped clid, so the two first
// arguments are not interchangeable, although a void pointer parameter would accept either without
// a compiler complaint.
ZETAS_C uint32_t SSND_InternalSendSample(
    COORD_CLID* coordinator, void* element, void* actuation, const void* sample, uint32_t* result);
