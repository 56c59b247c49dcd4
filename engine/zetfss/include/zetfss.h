/*
 * libZetfss: the file-scanning subsystem. It walks the members of packed files, the parts of
 * mail messages and directory trees, and hands each member over as an open virtual file (a
 * FichComp of libZetvfs). Every access, enumeration and identification goes through the
 * coordinator instance it is given; names, types and paths come from the virtual file system.
 * Walk functions return the member or null; configuration and identification answer 0/1 as noted.
 */
#ifndef ZETFSS_H
#define ZETFSS_H

#include <stdint.h>

#include "zetvfs.h"
#include "zetfss_archive.h"
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZETFSS_EXPORT __attribute__((visibility("default")))

typedef struct TECHNOLOGY_HANDLE TECHNOLOGY_HANDLE;

/* The instance record behind a file-scanning handle. */
typedef struct FSSClid {
    uint16_t osVersion;
    uint16_t flags;
    uint32_t packedDepth;
    VFS_CLID* vfs;
    COORD_CLID* coordinator;
    uint32_t lastError;
} FSSClid;

#define FSS_DEFAULT_FLAGS 0x8019u
#define FSS_DEFAULT_PACKED_DEPTH 20u
#define FSS_FLAG_MIME_MULTIPART 0x0080u
#define FSS_FLAG_STATUS_REQUIRED 0x0800u

/* The caller's walk status record; a size other than 12 counts as no record. */
typedef struct FSSWalkStatusRecord {
    uint32_t size;
    uint32_t state;
    uint32_t reserved;
} FSSWalkStatusRecord;

#define FSS_WALK_OK 0u
#define FSS_WALK_STARTED 1u
#define FSS_WALK_END 3u
#define FSS_WALK_OPEN_REFUSED 10u
/* The member handed out is a container the depth limit keeps the walk out of. */
#define FSS_WALK_TOO_DEEP 12u

/* The progress function of a directory walk: a percentage 0 to 100 and the caller's data. */
typedef void (*FuncionProgreso)(uint32_t percentage, void* userData);

/* The global lock and the library's folder. */
ZETFSS_EXPORT extern void* CSClidString;
ZETFSS_EXPORT extern char g_FSSPath[4096];
ZETFSS_EXPORT int LinuxInit(void);
ZETFSS_EXPORT int LinuxFree(void);

/* The seventeen entry points the analysis system binds. */
ZETFSS_EXPORT FSSClid* FSSInitializeFileScanningSubsystem(void* reserved1, void* reserved2);
ZETFSS_EXPORT void FSSFreeFileScanningSubsystem(FSSClid* fss);
ZETFSS_EXPORT uint32_t FSSSetConfigPtr(FSSClid* fss, uint32_t item, void* value, void* reserved);
ZETFSS_EXPORT uint32_t FSSSetConfigInt(FSSClid* fss, uint32_t item, uint32_t value);
ZETFSS_EXPORT uint32_t FSSGetLastError(FSSClid* fss);
ZETFSS_EXPORT FichComp* FSSFindFirstDir(FSSClid* fss, const char* path, void** walk, const uint32_t* resume,
    uint32_t flags, FuncionProgreso progress, void* userData, FSSWalkStatusRecord* status);
ZETFSS_EXPORT FichComp* FSSFindNextDir(FSSClid* fss, void* walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT void FSSFindCloseDir(FSSClid* fss, void* walk);
ZETFSS_EXPORT FichComp* FSSFindFirstPacked(FSSClid* fss, FichComp* container, void** walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT FichComp* FSSFindNextPacked(FSSClid* fss, void* walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT void FSSFindClosePacked(FSSClid* fss, void* walk);
ZETFSS_EXPORT FichComp* FSSFindFirstMIME(FSSClid* fss, FichComp* message, void** walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT FichComp* FSSFindNextMIME(FSSClid* fss, void* walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT void FSSFindCloseMIME(FSSClid* fss, void* walk);
ZETFSS_EXPORT uint32_t FSSMIMERead(FSSClid* fss, FichComp* part, uint32_t kind, char* buffer, uint32_t length);
ZETFSS_EXPORT uint32_t FSSMIMEReplace(FSSClid* fss, FichComp* message, void* reserved, void* arguments);
ZETFSS_EXPORT uint32_t FSSMIMEInsertAlertEx(FSSClid* fss, FichComp* message, uint32_t position, const char* text,
    uint32_t size, uint32_t encoding, const char* contentType, void* list);

/* The message rewrites behind FSSMIMEReplace and FSSMIMEInsertAlertEx: 0 or 1. */
ZETFSS_EXPORT uint32_t MIME_Replace_Headers(FSSClid* fss, FichComp* file, const char* const* const* list);
ZETFSS_EXPORT uint32_t MIME_Insert_Alert(FSSClid* fss, FichComp* file, uint32_t position, const char* text,
    uint32_t size, uint32_t encoding, const char* contentType, void* list);

ZETFSS_EXPORT void FSSSetLastError(FSSClid* fss, uint32_t value);
ZETFSS_EXPORT void FSS_SetLastError(FSSClid* fss, uint32_t value);
/* Configuration item to coordinator item: 7, 8, 17, 18; all ones for any other. */
ZETFSS_EXPORT uint32_t COORD_ITem_convert(uint32_t item);

/* The identification technologies through the instance's coordinator. */
ZETFSS_EXPORT uint32_t GetTechnologyHandle(FSSClid* fss, uint32_t technology, TECHNOLOGY_HANDLE** handle);
ZETFSS_EXPORT uint32_t GetFirstInformation(FSSClid* fss, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element,
    uint32_t information, void** enumeration);
ZETFSS_EXPORT uint32_t GetEnumerationInfo(FSSClid* fss, TECHNOLOGY_HANDLE* handle, void* enumeration, void* value,
    uint32_t* size);
ZETFSS_EXPORT uint32_t GetNextInformation(FSSClid* fss, TECHNOLOGY_HANDLE* handle, void* enumeration);
ZETFSS_EXPORT uint32_t GetCloseInformation(FSSClid* fss, TECHNOLOGY_HANDLE* handle, void* enumeration);
ZETFSS_EXPORT void ReleaseTechnologyHandle(FSSClid* fss, TECHNOLOGY_HANDLE* handle);
ZETFSS_EXPORT uint32_t CalculateInformation(FSSClid* fss, ZETFWDAT_OBJECT* element, uint32_t technology,
    uint32_t information, void* value, uint32_t* size);

/* The walks behind the find functions. */
ZETFSS_EXPORT FichComp* SA_FindFirstPacked(FSSClid* fss, FichComp* container, void** walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT FichComp* SA_FindNextPacked(FSSClid* fss, void* walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT void SA_FindClosePacked(FSSClid* fss, void* walk);
ZETFSS_EXPORT FichComp* SA_FindFirstMIME(FSSClid* fss, FichComp* message, void** walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT FichComp* SA_FindNextMIME(FSSClid* fss, void* walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT void SA_FindCloseMIME(FSSClid* fss, void* walk);
ZETFSS_EXPORT FichComp* SA_FindFirst(FSSClid* fss, const char* path, void** walk, const uint32_t* resume,
    uint32_t flags, FuncionProgreso progress, void* userData, FSSWalkStatusRecord* status);
ZETFSS_EXPORT FichComp* SA_FindNext(FSSClid* fss, void* walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT void SA_FindClose(FSSClid* fss, void* walk);
ZETFSS_EXPORT FichComp* VF_FindFirstPacked(FSSClid* fss, FichComp* container, void** walk,
    FSSWalkStatusRecord* status, uint32_t depthLimit, uint32_t enterable, uint32_t mode);
ZETFSS_EXPORT FichComp* VF_FindNextPacked(FSSClid* fss, void* walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT void VF_FindClosePacked(FSSClid* fss, void* walk);
ZETFSS_EXPORT FichComp* VF_FindFirst(FSSClid* fss, const char* path, void** walk, const uint32_t* resume,
    uint32_t flags, FuncionProgreso progress, void* userData, FSSWalkStatusRecord* status);
ZETFSS_EXPORT FichComp* VF_FindNext(FSSClid* fss, void* walk, FSSWalkStatusRecord* status);
ZETFSS_EXPORT void VF_FindClose(FSSClid* fss, void* walk);
ZETFSS_EXPORT ZETFWDAT_OBJECT* HVF_OpenPacked(FSSClid* fss, ZETFWDAT_OBJECT* member, ZETFWDAT_OBJECT* container,
    FSSWalkStatusRecord* status, uint32_t* openStatus, uint32_t mode);
ZETFSS_EXPORT int HVF_IsInSet(FSSClid* fss, FichComp* member, uint32_t set);
ZETFSS_EXPORT int HVF_EsPE(FSSClid* fss, ZETFWDAT_OBJECT* stream);
ZETFSS_EXPORT ZETFWDAT_OBJECT* HVF_OpenDiskErrorHVF(FSSWalkStatusRecord* status);
ZETFSS_EXPORT uint32_t CountFilesInStream(FSSClid* fss, ZETFWDAT_OBJECT* directory, uint32_t depthLimit, uint32_t level);
ZETFSS_EXPORT uint32_t IsValidDirectory(const char* name, uint32_t attributes);

/* Mail address headers. */
ZETFSS_EXPORT char* GetAddrHeaderMIME(const char* value, uint32_t index);
ZETFSS_EXPORT uint32_t EscapeQuotedHeader(const char* text, char* output);
ZETFSS_EXPORT uint32_t HVF_GetHeaderListMIME(void);
ZETFSS_EXPORT void HVF_GetHeaderMsgMIMEPlain(void);

#ifdef __cplusplus
}
#endif

#endif
