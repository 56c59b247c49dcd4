#pragma once

// The function interface of the advanced-security engine's client library. The service's
// binding resolves these six names at run time; the stand-in library exports them.
// A result below XEV_FAILURE_BASE is success, anything from it up is a failure.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t XEV_ERROR;

#define XEV_FAILURE_BASE 0x40000000u

// An engine instance as the library hands it out; opaque to its callers.
typedef struct XevEngine* XEV_ENGINE_HANDLE;

typedef XEV_ENGINE_HANDLE (*CreateEngine_t)(void);
typedef XEV_ERROR (*ReleaseEngine_t)(XEV_ENGINE_HANDLE engine);
typedef XEV_ERROR (*SetConfiguration_t)(XEV_ENGINE_HANDLE engine, int32_t option, const char* value);
typedef XEV_ERROR (*StartEngine_t)(XEV_ENGINE_HANDLE engine);
typedef XEV_ERROR (*addLog_t)(XEV_ENGINE_HANDLE engine, uint32_t code, uint32_t channel, char* text);
typedef XEV_ERROR (*sendFile_t)(XEV_ENGINE_HANDLE engine, char* path);

#ifdef __cplusplus
}
#endif
