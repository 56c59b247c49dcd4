/*
 * libZetsrf: the sample channel. Managers carry the sample information and upload
 * requests over the cloud communication library; the function interface library
 * loads it by name and binds these ten calls. Results are engine result codes.
 */
#ifndef ZETSRF_H
#define ZETSRF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZETSRF_EXPORT __attribute__((visibility("default")))

/* ZETSRF_Action: 1 starts a manager, 0 stops it. */
#define ZETSRF_ACTION_STOP 0u
#define ZETSRF_ACTION_START 1u

ZETSRF_EXPORT uint32_t ZETSRF_CreateManager(void** manager);
ZETSRF_EXPORT uint32_t ZETSRF_DuplicateManager(void* manager, void** copy);
ZETSRF_EXPORT uint32_t ZETSRF_CreateRequest(void* manager, void** request);
ZETSRF_EXPORT uint32_t ZETSRF_ReleaseManager(void* manager);
ZETSRF_EXPORT uint32_t ZETSRF_ReleaseRequest(void* request);
ZETSRF_EXPORT uint32_t ZETSRF_Send(void* request);
ZETSRF_EXPORT uint32_t ZETSRF_Action(void* manager, uint32_t action);
ZETSRF_EXPORT uint32_t ZETSRF_SetProperty(void* manager, uint32_t id, const void* data, uint32_t length);
ZETSRF_EXPORT uint32_t ZETSRF_SetPropertyRequest(void* request, uint32_t id, const void* data, uint32_t length);
ZETSRF_EXPORT uint32_t ZETSRF_GetPropertyRequest(void* request, uint32_t id, void* data, uint32_t* length);

#ifdef __cplusplus
}
#endif

#endif
