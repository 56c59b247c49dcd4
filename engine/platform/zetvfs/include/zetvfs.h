/*
 * libZetvfs: the engine's virtual file system, a thin layer over the coordinator's access
 * wrappers. It opens nothing itself: a disk file or a memory block is found and opened through
 * the kit's access plug-ins, so every byte the engine reads passes the coordinator's lock.
 *
 * A file handle is a FichComp, the six-word member record the file-scanning walks hand out, so a
 * walk's member and a file this layer opened are read, sized and hashed through the same calls.
 * Results: 0 success, non-zero failure; the engine code of the last failure is kept per instance
 * (VFSGetLastError).
 */
#ifndef ZETVFS_H
#define ZETVFS_H

#include <stdint.h>

#include "zetalloc.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZETVFS_EXPORT __attribute__((visibility("default")))

/* The coordinator's and the access layer's records, known here only by name, so that the layers'
 * headers (whose names other libraries export too) stay out of this one. */
typedef struct COORD_CLID COORD_CLID;
typedef struct ZETFWDAT_OBJECT ZETFWDAT_OBJECT;
typedef struct ACCESS_FIND_RECORD ACCESS_FIND_RECORD;

/* The member record: two words of this layer (a mark and its private state; both 0 in a record
 * a walk made), the found element, the opened element, the enumeration that produced it, and a
 * link (in packed walks, the record of the enclosing container). */
typedef struct FichComp {
    uint32_t mark;
    void* state;
    ZETFWDAT_OBJECT* MEPack;
    ZETFWDAT_OBJECT* StreamPadre;
    ACCESS_FIND_RECORD* enumeration;
    struct FichComp* link;
} FichComp;

#define ZETVFS_FILE_MARK 0x53465648u /* "HVFS" */
#define ZETVFS_CLID_MARK 0x444C4356u

typedef struct VFS_CLID {
    uint32_t mark;
    COORD_CLID* coordinator;
    volatile ZETRESULT lastError;
} VFS_CLID;

/* VFSSetConfigPtr item that gives an instance its coordinator. */
#define VFS_CONFIG_COORDINATOR 0x10000000u

/* Integer properties. */
#define VFS_INT_TYPE_CODE 0u
#define VFS_INT_CHANGED 1u
#define VFS_INT_FLAG 2u
#define VFS_INT_HAS_MEMBERS 4u
#define VFS_INT_ARCHIVE 5u
#define VFS_INT_FILE_TYPE 7u
#define VFS_INT_CONTAINER_KIND 200u
#define VFS_INT_PRESCAN 204u

/* String properties. */
#define VFS_STR_NAME 2u
#define VFS_STR_MD5 18u
#define VFS_STR_PATH 28u
#define VFS_STR_MD5_REPORTED 29u

/* The identification technology and information that tell containers apart. */
#define VFS_TECHNOLOGY_CONTAINERS 0x2000000Fu
#define VFS_INFO_CONTAINER_TYPE 0x03010077u
#define VFS_INFO_ACCESS_KIND 0x0301007Fu

ZETVFS_EXPORT VFS_CLID* VFSInitializeVirtualFileSystem(void* reserved);
ZETVFS_EXPORT void VFSFreeVirtualFileSystem(VFS_CLID* vfs);
ZETVFS_EXPORT uint32_t VFSSetConfigPtr(VFS_CLID* vfs, uint32_t item, void* value);
ZETVFS_EXPORT ZETRESULT VFSGetLastError(VFS_CLID* vfs);

/* "DIS": a path and a mode text ("r", "rb", "wb", "r+b"); "MEM": a block's address and the
 * address of its u32 size. Null on failure, with nothing left open. */
ZETVFS_EXPORT FichComp* VFSOpen(VFS_CLID* vfs, const char* kind, const void* name, const void* mode);
ZETVFS_EXPORT uint32_t VFSClose(VFS_CLID* vfs, FichComp* file);

/* Elements read or written, -1 on failure. */
ZETVFS_EXPORT int32_t VFSRead(VFS_CLID* vfs, void* buffer, uint32_t size, uint32_t count, FichComp* file);
ZETVFS_EXPORT int32_t VFSWrite(VFS_CLID* vfs, const void* buffer, uint32_t size, uint32_t count, FichComp* file);
ZETVFS_EXPORT uint32_t VFSSeek(VFS_CLID* vfs, FichComp* file, int32_t offset, int16_t origin);
/* Position or length, -1 on failure or when it does not fit. */
ZETVFS_EXPORT int32_t VFSTell(VFS_CLID* vfs, FichComp* file);
ZETVFS_EXPORT int32_t VFSFilelength(VFS_CLID* vfs, FichComp* file);
ZETVFS_EXPORT uint32_t VFSChsize(VFS_CLID* vfs, FichComp* file, uint32_t size);
ZETVFS_EXPORT uint32_t VFSDelete(VFS_CLID* vfs, FichComp* file);
/* The source from its current position to its end, written into the target at its position. */
ZETVFS_EXPORT uint32_t VFSCopy(VFS_CLID* vfs, FichComp* target, FichComp* source);

ZETVFS_EXPORT uint32_t VFSGetInfoInt(VFS_CLID* vfs, FichComp* file, uint32_t property, uint32_t* value);
ZETVFS_EXPORT uint32_t VFSSetInfoInt(VFS_CLID* vfs, FichComp* file, uint32_t property, uint32_t value);
ZETVFS_EXPORT uint32_t VFSGetInfoString(VFS_CLID* vfs, FichComp* file, uint32_t property, void* buffer, uint32_t size);
ZETVFS_EXPORT uint32_t VFSSetInfoString(VFS_CLID* vfs, FichComp* file, uint32_t property, const void* text, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
