/*
 * libZetas: the analysis-system facade. The function interface library loads it
 * by name and binds these 40 entry points; every call takes the analysis-system
 * instance first. Results are the facade's small numbers (0 success) unless a
 * call says otherwise.
 */
#ifndef ZETAS_H
#define ZETAS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZETAS_EXPORT __attribute__((visibility("default")))

/* Walk status record of the packed-file and mail walks. */
typedef struct FSSWalkStatus {
    uint32_t size; /* 12 */
    uint32_t state;
    uint32_t reserved;
} FSSWalkStatus;

/* Walk states that the function interface tests. */
#define FSS_STATE_END 3u
#define FSS_STATE_UNOPENABLE 4u   /* the archive plug-in answered 0xC000000E */
#define FSS_STATE_UNREADABLE 5u   /* the archive plug-in answered 0xC000000F */
#define FSS_STATE_ENCRYPTED 6u    /* the archive plug-in answered 0xC0000010 */
#define FSS_STATE_TOO_DEEP 12u    /* a container the depth limit kept the walk out of */

/* The 48-byte record a detection is delivered with. */
typedef struct AVS_DETECTION_RECORD {
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t detectionClass;
    uint32_t detectionType;
    uint32_t recommendedAction;
    uint32_t detectionId;
    uint32_t extra1;
    uint32_t extra2;
    uint32_t reserved3;
    uint32_t cloudFlag;
    uint32_t cloudValue;
    uint32_t secondCloudFlag;
} AVS_DETECTION_RECORD;

/* Analysis configuration item 3: called once per started detection, possibly on
 * another thread, with the record and the context of item 4. */
typedef void (*AVS_DETECTION_CALLBACK)(const AVS_DETECTION_RECORD* record, void* context);

/* Outcomes of AVS_DisinfectVirus and AVS_DeleteMalware. */
#define AVS_OUTCOME_NOTHING 0u
#define AVS_OUTCOME_DELETED 1u
#define AVS_OUTCOME_DISINFECTED 2u

ZETAS_EXPORT uint32_t AS_InitializeAnalysisSystem(const char* folder, uint32_t flags, void** instance);
ZETAS_EXPORT uint32_t AS_FreeAnalysisSystem(void* instance);
ZETAS_EXPORT void* VFS_Open(void* instance, const char* kind, const void* name, const void* mode);
ZETAS_EXPORT uint32_t VFS_Close(void* instance, void* file);
ZETAS_EXPORT int32_t VFS_Read(void* instance, void* buffer, uint32_t size, uint32_t count, void* file);
ZETAS_EXPORT int32_t VFS_Write(void* instance, const void* buffer, uint32_t size, uint32_t count, void* file);
ZETAS_EXPORT uint32_t VFS_Copy(void* instance, void* target, void* source);
ZETAS_EXPORT int32_t VFS_Filelength(void* instance, void* file);
ZETAS_EXPORT uint32_t VFS_GetInfoInt(void* instance, void* file, uint32_t property, uint32_t* value);
ZETAS_EXPORT uint32_t VFS_GetInfoString(void* instance, void* file, uint32_t property, char* buffer, uint32_t size);
ZETAS_EXPORT uint32_t VFS_SetInfoInt(void* instance, void* file, uint32_t property, uint32_t value);
ZETAS_EXPORT uint32_t VFS_Seek(void* instance, void* file, int32_t offset, uint16_t origin);
ZETAS_EXPORT uint32_t AS_SetConfigString(void* instance, uint32_t item, const void* data, uint32_t length);
ZETAS_EXPORT uint32_t AS_SetConfigInt(void* instance, uint32_t item, uint32_t value);
ZETAS_EXPORT uint32_t AS_UpdateSystem(void* instance, const char* path, uint32_t type);
/* size carries the address of the buffer's size in bytes (a 32-bit word on this engine), which
 * receives the size written or needed. */
ZETAS_EXPORT uint32_t AS_GetInfo(void* instance, uint32_t kind, void* data, uint32_t size);
ZETAS_EXPORT uint32_t VFS_InitializeVirtualFileSystem(void* instance, uint32_t reserved);
ZETAS_EXPORT uint32_t VFS_FreeVirtualFileSystem(void* instance, uint32_t reserved);
ZETAS_EXPORT uint32_t FSS_InitializeFileScanningSubsystem(void* instance, uint32_t reserved1, uint32_t reserved2);
ZETAS_EXPORT uint32_t FSS_FreeFileScanningSubsystem(void* instance, uint32_t reserved1, uint32_t reserved2);
ZETAS_EXPORT uint32_t FSS_SetConfigInt(void* instance, uint32_t item, uint32_t value);
ZETAS_EXPORT void* FSS_FindFirstMIME(void* instance, void* file, void** walk, FSSWalkStatus* status);
ZETAS_EXPORT void* FSS_FindNextMIME(void* instance, void* walk, FSSWalkStatus* status);
ZETAS_EXPORT uint32_t FSS_FindCloseMIME(void* instance, void* walk);
ZETAS_EXPORT void* FSS_FindFirstPacked(void* instance, void* file, void** walk, FSSWalkStatus* status);
ZETAS_EXPORT void* FSS_FindNextPacked(void* instance, void* walk, FSSWalkStatus* status);
ZETAS_EXPORT uint32_t FSS_FindClosePacked(void* instance, void* walk);
ZETAS_EXPORT uint32_t AVS_InitializeAntiviralSubsystem(void* instance, uint32_t reserved1, uint32_t reserved2);
ZETAS_EXPORT uint32_t AVS_FreeAntiviralSubsystem(void* instance, uint32_t reserved1, uint32_t reserved2);
ZETAS_EXPORT uint32_t AVS_SetConfigInt(void* instance, uint32_t item, uint32_t value);
ZETAS_EXPORT uint32_t AVS_SetConfigString(void* instance, uint32_t item, const void* data, uint32_t length);
ZETAS_EXPORT uint32_t AVS_DetectVirus(void* instance, void* file, void* configuration);
ZETAS_EXPORT uint32_t AVS_DisinfectVirus(void* instance, void* file, void* configuration, uint32_t* outcome);
ZETAS_EXPORT uint32_t AVS_DeleteMalware(void* instance, void* file, void* configuration, uint32_t* outcome);
ZETAS_EXPORT uint32_t AVS_AnalysisConfigFree(void* instance, void* configuration);
ZETAS_EXPORT uint32_t AVS_AnalysisFlush(void* instance);
/* value: the address of the item's 32-bit value. */
ZETAS_EXPORT uint32_t AVS_AnalysisConfigSetItem(void* instance, void* configuration, uint32_t item, const void* value);
ZETAS_EXPORT uint32_t AVS_AnalysisConfigCreate(void* instance, void* file, void** configuration);
ZETAS_EXPORT uint32_t AVS_GetLastError(void* instance);
ZETAS_EXPORT uint32_t AVS_ResetCache(void* instance);

#ifdef __cplusplus
}
#endif

#endif
