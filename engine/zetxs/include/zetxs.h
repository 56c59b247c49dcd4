/*
 * libZetxs: the cross-system file access layer. A Windows-style file interface (open with
 * access and disposition, positioned reads and writes, attributes, FILETIME times,
 * directory enumeration) over POSIX calls, for the access plug-ins. Exported with C linkage.
 */
#ifndef ZETXS_H
#define ZETXS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The default visibility keeps these symbols exported even when the library is built with hidden
   visibility. */
#define ZETXS_EXPORT __attribute__((visibility("default")))

/* The type is unsigned, so a test such as "result < 0" can never detect a failure; compare with
   the ZET_ codes. */
typedef uint32_t ZETRESULT;

/* Access flags (low byte) and creation dispositions of XSOpenFile. */
#define XS_ACCESS_READ 0x01u
/* Write without read opens the descriptor write-only. Read and write together (0x03) ask for
   O_RDWR, and unix_xs_file_Open may then fall back to a read-only descriptor, which
   XS_INFO_WRITABLE reveals. */
#define XS_ACCESS_WRITE 0x02u
/* Append only adds O_APPEND to the mode that the other two bits choose: 0x06 gives a write-only
   appending descriptor, while 0x04 alone leaves it read-only. */
#define XS_ACCESS_APPEND 0x04u
/* Creates the file or empties an existing one. Its value is 0, so a disposition left at zero asks
   for truncation, not for a plain open. */
#define XS_CREATE_ALWAYS 0u
/* Adds no open flags, which is also how openFlags treats a value it does not know. */
#define XS_OPEN_EXISTING 1u
#define XS_CREATE_NEW 2u
/* Creates a missing file but keeps the contents of an existing one, as no O_TRUNC is set. */
#define XS_OPEN_ALWAYS 3u
#define XS_TRUNCATE_EXISTING 4u
#define XS_CREATE_ALWAYS_TOO 5u

/* Attributes. */
#define XS_ATTRIBUTE_READONLY 0x01u
/* Directory, file and link exclude each other in unix_FileInfo_Init, and the read-only bit is
   added on top: a read-only directory has 0x11. */
#define XS_ATTRIBUTE_DIRECTORY 0x10u
/* Stands for whatever is neither a directory nor a link, so a FIFO or a device seen by path
   carries it too. */
#define XS_ATTRIBUTE_FILE 0x20u
#define XS_ATTRIBUTE_LINK 0x400u

/* Information types. */
#define XS_INFO_KIND 0u
/* The length answered includes the terminating zero: "ab" needs 3 bytes. */
#define XS_INFO_NAME 2000u
/* An 8-byte value, and the one type that unix_xs_file_SetInfo accepts; setting it truncates or
   extends the file. */
#define XS_INFO_SIZE 2001u
#define XS_INFO_ATTRIBUTES 2002u
#define XS_INFO_TIMES 2003u
#define XS_INFO_BLOCK 2004u
#define XS_INFO_EXTRA 2005u
/* Answered for open files only; a scan entry gets ZET_W_NOT_SUPPORTED. */
#define XS_INFO_WRITABLE 2006u
/* An open regular file's identity (XS_FILE_IDENTITY), read from its descriptor; answered only
 * once the file has not changed for a while (XS_IDENTITY_SETTLED_NS), because a change within
 * the clock's coarse step can leave every field as it was. */
#define XS_INFO_IDENTITY 2007u
#define XS_IDENTITY_SETTLED_NS 1000000000ull

/* Copied to the caller as raw bytes, so the order and width of the fields are part of the
   interface. Five 64-bit fields leave no padding: 40 bytes. */
typedef struct XS_FILE_IDENTITY {
    /* Inode numbers are unique only within one device, so compare both fields together. */
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    uint64_t modified; /* nanoseconds since 1970 */
    /* The settling test uses this field and not the modification time, because a program can set
       the latter to any value while the kernel stamps this one. */
    uint64_t changed;  /* status change, nanoseconds since 1970 */
} XS_FILE_IDENTITY;

/* The caller sets size to sizeof(XS_VERSION), 8 bytes, before the call; any other value is
   refused. */
typedef struct XS_VERSION {
    uint32_t size;
    uint32_t version;
} XS_VERSION;

typedef struct XS_FILE_INFO {
    /* Heap string owned by the record and released by xs_FileInfo_Free. unix_FileInfo_Init stores
       the last path component; unix_xs_file_Open replaces it with the full path, which
       unix_xs_file_Delete needs for unlink. */
    char* name;
    /* In an open handle this is the limit for reads: a position at or past it ends with
       ZET_W_NO_MORE_ITEMS. It is refreshed after a write or a length change made through the
       handle, not when another process grows the file. */
    uint64_t size;
    uint32_t attributes;
    uint32_t access; /* 1 writable, 2 read-only */
    uint64_t times[3]; /* creation (status change), last access, last write */
    uint64_t block[3]; /* information 2004; block[1] takes a new length */
    uint32_t blockTail;
    uint8_t rest[56];
} XS_FILE_INFO;

/* Declared ahead because the tables take handle pointers while the handles point back at their
   tables. */
typedef struct XS_OPEN_HANDLE XS_OPEN_HANDLE;
typedef struct XS_SCAN_HANDLE XS_SCAN_HANDLE;

/* The slot order is a binary contract with callers that use the table directly; a new slot belongs
   at the end. An empty slot is allowed and is answered with ZET_W_NOT_SUPPORTED by the UNIX_XS
   entry points. */
typedef struct XS_FILE_OPEN_VTABLE {
    ZETRESULT (*GetInfo)(void* layer, XS_OPEN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size);
    ZETRESULT (*SetInfo)(void* layer, XS_OPEN_HANDLE* handle, uint32_t type, const void* data, uint32_t size);
    ZETRESULT (*Read)(
        void* layer, XS_OPEN_HANDLE* handle, void* buffer, uint32_t count, const uint64_t* position, uint32_t* done);
    ZETRESULT (*Write)(void* layer, XS_OPEN_HANDLE* handle, const void* data, uint32_t count,
        const uint64_t* position, uint32_t* done);
    ZETRESULT (*Delete)(void* layer, XS_OPEN_HANDLE* handle);
    ZETRESULT (*Close)(void* layer, XS_OPEN_HANDLE* handle);
    ZETRESULT (*OpenMapping)(void* layer, XS_OPEN_HANDLE* handle);
    ZETRESULT (*DeleteMapping)(void* layer, XS_OPEN_HANDLE* handle);
} XS_FILE_OPEN_VTABLE;

typedef struct XS_FILE_SCAN_VTABLE {
    ZETRESULT (*FindNext)(void* layer, XS_SCAN_HANDLE* handle);
    ZETRESULT (*FindClose)(void* layer, XS_SCAN_HANDLE* handle);
    ZETRESULT (*GetScanInfo)(void* layer, XS_SCAN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size);
} XS_FILE_SCAN_VTABLE;

struct XS_OPEN_HANDLE {
    /* Also serves as the handle's type mark: the open-file functions accept only the address of
       xs_file_open_vtable, so a copied table is refused. Close sets it to null before freeing the
       handle. */
    const XS_FILE_OPEN_VTABLE* vtable;
    XS_FILE_INFO info;
    /* A negative value makes reads, writes and length changes return ZET_E_INVALID_STATE;
       otherwise the handle owns the descriptor until Close. */
    int fd;
};

typedef struct XS_ENTRY {
    struct XS_ENTRY* next;
    XS_FILE_INFO info;
} XS_ENTRY;

struct XS_SCAN_HANDLE {
    const XS_FILE_SCAN_VTABLE* vtable;
    XS_ENTRY* head;
    XS_ENTRY* tail;
    XS_ENTRY* current;
};

extern ZETXS_EXPORT const XS_FILE_OPEN_VTABLE xs_file_open_vtable;
extern ZETXS_EXPORT const XS_FILE_SCAN_VTABLE xs_file_scan_vtable;

/* Declares each entry twice, under its public name and with the UNIX_ prefix, so both keep the
   same signature. */
#define XS_DECLARE_ENTRY(name, ...) \
    ZETXS_EXPORT ZETRESULT name(__VA_ARGS__); \
    ZETXS_EXPORT ZETRESULT UNIX_##name(__VA_ARGS__);

XS_DECLARE_ENTRY(XSGetVersion, XS_VERSION* version)
XS_DECLARE_ENTRY(XSInitialize, void** layer, uint32_t accessLevel)
XS_DECLARE_ENTRY(XSFinalize, void* layer)
XS_DECLARE_ENTRY(XSSetConfig, void* layer, uint32_t item, const void* value, uint32_t size)
XS_DECLARE_ENTRY(XSGetConfig, void* layer, uint32_t item, void* value, uint32_t* size)
XS_DECLARE_ENTRY(XSOpenFile, void* layer, char* path, uint32_t access, uint32_t shareMode, uint32_t disposition,
    uint32_t attributes, uint32_t flags, XS_OPEN_HANDLE** handle)
XS_DECLARE_ENTRY(XSOpenStream, void* layer)
XS_DECLARE_ENTRY(XSFindFirstStream, void* layer)
XS_DECLARE_ENTRY(XSControlFile, void* layer)
XS_DECLARE_ENTRY(XSFindFirstFile, void* layer, char* path, uint32_t reserved, XS_SCAN_HANDLE** handle)
XS_DECLARE_ENTRY(XSFindNext, void* layer, XS_SCAN_HANDLE* handle)
XS_DECLARE_ENTRY(XSFindClose, void* layer, XS_SCAN_HANDLE* handle)
XS_DECLARE_ENTRY(XSGetScanInfo, void* layer, XS_SCAN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size)
XS_DECLARE_ENTRY(XSGetInfo, void* layer, XS_OPEN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size)
XS_DECLARE_ENTRY(XSSetInfo, void* layer, XS_OPEN_HANDLE* handle, uint32_t type, const void* data, uint32_t size)
XS_DECLARE_ENTRY(XSRead, void* layer, XS_OPEN_HANDLE* handle, void* buffer, uint32_t count, const uint64_t* position,
    uint32_t* done)
XS_DECLARE_ENTRY(XSWrite, void* layer, XS_OPEN_HANDLE* handle, const void* data, uint32_t count,
    const uint64_t* position, uint32_t* done)
XS_DECLARE_ENTRY(XSDelete, void* layer, XS_OPEN_HANDLE* handle)
XS_DECLARE_ENTRY(XSClose, void* layer, XS_OPEN_HANDLE* handle)
XS_DECLARE_ENTRY(XSInitializeRebootSystem, void* layer)
XS_DECLARE_ENTRY(XSFreeRebootSystem, void* layer)
XS_DECLARE_ENTRY(XSGetRebootActionsByPath, void* layer)
XS_DECLARE_ENTRY(XSDeleteFileOnReboot, void* layer)
XS_DECLARE_ENTRY(XSRenameFileOnReboot, void* layer)
XS_DECLARE_ENTRY(XSGetRebootActionInformation, void* layer)

#undef XS_DECLARE_ENTRY

/* The handle operations behind the function tables. */
ZETXS_EXPORT ZETRESULT unix_xs_file_Open(void* layer, char* path, uint32_t access, uint32_t disposition,
    XS_OPEN_HANDLE** handle);
ZETXS_EXPORT ZETRESULT unix_xs_file_GetInfo(
    void* layer, XS_OPEN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size);
ZETXS_EXPORT ZETRESULT unix_xs_file_SetInfo(
    void* layer, XS_OPEN_HANDLE* handle, uint32_t type, const void* data, uint32_t size);
ZETXS_EXPORT ZETRESULT unix_xs_file_Read(
    void* layer, XS_OPEN_HANDLE* handle, void* buffer, uint32_t count, const uint64_t* position, uint32_t* done);
ZETXS_EXPORT ZETRESULT unix_xs_file_Write(
    void* layer, XS_OPEN_HANDLE* handle, const void* data, uint32_t count, const uint64_t* position, uint32_t* done);
ZETXS_EXPORT ZETRESULT unix_xs_file_Delete(void* layer, XS_OPEN_HANDLE* handle);
ZETXS_EXPORT ZETRESULT unix_xs_file_Close(void* layer, XS_OPEN_HANDLE* handle);
ZETXS_EXPORT ZETRESULT unix_xs_file_OpenMapping(void* layer, XS_OPEN_HANDLE* handle);
ZETXS_EXPORT ZETRESULT unix_xs_file_DeleteMapping(void* layer, XS_OPEN_HANDLE* handle);
ZETXS_EXPORT ZETRESULT unix_xs_file_FindFirst(void* layer, char* path, uint32_t reserved, XS_SCAN_HANDLE** handle);
ZETXS_EXPORT ZETRESULT unix_xs_file_FindNext(void* layer, XS_SCAN_HANDLE* handle);
ZETXS_EXPORT ZETRESULT unix_xs_file_FindClose(void* layer, XS_SCAN_HANDLE* handle);
ZETXS_EXPORT ZETRESULT unix_xs_file_GetScanInfo(
    void* layer, XS_SCAN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size);

/* Small helpers. */
ZETXS_EXPORT ZETRESULT unix_FileInfo_Init(char* path, XS_FILE_INFO* info);
ZETXS_EXPORT uint32_t MapDesiredAccess(uint32_t access);
ZETXS_EXPORT uint32_t MapSharedAccess(uint32_t share);
ZETXS_EXPORT uint32_t MapCreateDisposition(uint32_t disposition);
ZETXS_EXPORT ZETRESULT MapWin32Result(uint32_t error);
ZETXS_EXPORT ZETRESULT GetLastWin32Error(void);
ZETXS_EXPORT ZETRESULT UNIS_XSConvertString(const char* value, const char** out);
ZETXS_EXPORT int FileNameCmp(const char* a, const char* b);
ZETXS_EXPORT ZETRESULT AddFile(XS_SCAN_HANDLE* handle, const XS_FILE_INFO* info);
/* Frees the name inside the record, not the record, which is embedded in a handle or a list entry. */
ZETXS_EXPORT void xs_FileInfo_Free(XS_FILE_INFO* info);
ZETXS_EXPORT void xs_FileList_Free(XS_ENTRY* head);

#ifdef __cplusplus
}
#endif

#endif
