/* The cross-system file layer's entry points the file plug-in calls (through the bridge). */
#ifndef HX_KIT_XS_H
#define HX_KIT_XS_H

#include "../kitlib/kit.h"

/* Declares the calls that open, read, write, query and search files: each takes the layer pointer
   first and returns a u32, while handles come back through an out parameter for the later calls. */
#define XS_READ 0x01u
#define XS_WRITE 0x02u
/* Dispositions are plain values, not bits like the access flags: a zeroed argument selects this
   one, not XS_OPEN_EXISTING. */
#define XS_CREATE_ALWAYS 0u
#define XS_OPEN_EXISTING 1u
#define XS_INFO_NAME 2000u
#define XS_INFO_SIZE 2001u
#define XS_INFO_ATTRIBUTES 2002u
#define XS_INFO_IDENTITY 2007u
#define XS_ATTRIBUTE_DIRECTORY 0x10u

u32 XSOpenFile(void* layer, char* path, u32 access, u32 share, u32 disposition, u32 attributes, u32 flags,
    void** handle);
/* One call's count stops at 4 GiB - 1, though position is 64 bits wide. */
u32 XSRead(void* layer, void* handle, void* buffer, u32 count, const u64* position, u32* done);
u32 XSWrite(void* layer, void* handle, const void* data, u32 count, const u64* position, u32* done);
u32 XSClose(void* layer, void* handle);
u32 XSGetInfo(void* layer, void* handle, u32 type, void* buffer, u32* size);
u32 XSSetInfo(void* layer, void* handle, u32 type, const void* data, u32 size);
u32 XSFindFirstFile(void* layer, char* path, u32 reserved, void** handle);
u32 XSFindNext(void* layer, void* handle);
u32 XSFindClose(void* layer, void* handle);
u32 XSGetScanInfo(void* layer, void* handle, u32 type, void* buffer, u32* size);

#endif
