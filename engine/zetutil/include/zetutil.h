/*
 * libZetutil: text utilities, checksums, URI parsing and wildcards, the PE image
 * loader, notifications, the log hook and the path and platform shims that every
 * engine library shares. Everything is exported with C linkage.
 */
#ifndef ZETUTIL_H
#define ZETUTIL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps the symbol exported even when the library is built with hidden visibility by default. A
   new declaration without it would still link inside the library but could fail to resolve from
   outside. */
#define ZETUTIL_EXPORT __attribute__((visibility("default")))

/* Unsigned, so a failure can't be detected with a test for below zero. Compare against the ZET_
   constants: ZET_W_ codes such as ZET_W_NO_MORE_ITEMS are neither ZET_OK nor errors. */
typedef uint32_t ZETRESULT;

/* ---- MD5 digest (RFC 1321) ------------------------------------------------- */

typedef struct MD5_CTX {
    /* The running 128-bit hash value. Its four words become the 16 bytes of the digest. */
    uint32_t state[4];
    uint64_t count; /* bytes hashed so far */
    /* MD5 consumes input in 64-byte blocks, so a tail shorter than that has to wait here for the
       next update. After 70 bytes in total, one block has been consumed and 6 bytes are left over. */
    uint8_t buffer[64];
} MD5_CTX;

/* Must run before the first MD5Update, and again before a context is reused, because MD5Final
   wipes the state. */
ZETUTIL_EXPORT void MD5Init(MD5_CTX* context);
ZETUTIL_EXPORT void MD5Update(MD5_CTX* context, const void* data, size_t length);
/* Writes the 16-byte digest and clears the context. */
ZETUTIL_EXPORT void MD5Final(uint8_t digest[16], MD5_CTX* context);

/* ---- UTF-8 stepping, folding and comparison -------------------------------- */

/* Folding entry statuses and the flags of the folding calls. */
#define UTF8_FOLD_COMMON 0
/* The statuses are consecutive numbers, not bits, while the UTF8_FLAG_ values below are bits to be
   combined with OR. Turkic is status 2 but flag 0x1, so one can't stand in for the other. */
#define UTF8_FOLD_SIMPLE 1
#define UTF8_FOLD_TURKIC 2
/* Full folding may turn one character into several, as U+00DF into "ss", so folded text can differ
   in length from its source. */
#define UTF8_FOLD_FULL 3
#define UTF8_FLAG_TURKIC 0x1u /* use the Turkic entries */
#define UTF8_FLAG_LENGTH_FIRST 0x2u /* a difference in folded length decides first */
#define UTF8_CMP_MISSING 17
#define UTF8_CMP_INVALID 18

/* status and bytes together fill 8 bytes, so the pointer follows without padding in both 32-bit
   and 64-bit builds. */
typedef struct UTF8_FOLD_ENTRY {
    uint8_t status;
    uint8_t bytes[7];
    const char* replacement;
} UTF8_FOLD_ENTRY;

/* Entries that share a first byte have to stay adjacent, because UTF8JMPBIG records only where
   such a group starts. */
typedef struct UTF8_FOLD_TABLE {
    const UTF8_FOLD_ENTRY* entries;
    uint32_t count;
} UTF8_FOLD_TABLE;

/* Four tables, by the UTF-8 length of the source character (1 to 4). */
extern ZETUTIL_EXPORT const UTF8_FOLD_TABLE UTF8_Bytes[4];
/* Per table and first byte, the index of the first entry with that first byte. */
extern ZETUTIL_EXPORT uint32_t UTF8JMPBIG[4][256];
ZETUTIL_EXPORT void JMPTableCheck(void);

ZETUTIL_EXPORT int utf8len(const char* text);
ZETUTIL_EXPORT int utf8charlen(const char* character);
ZETUTIL_EXPORT int utf8isvalidcharWithSize(const char* character, int length);
ZETUTIL_EXPORT int utf8isvalidchar(const char* character);
ZETUTIL_EXPORT const char* utf8nextchar(const char* character);
ZETUTIL_EXPORT int utf8strncpy(char* target, const char* source, int limit);

/* The text is not const here, unlike in utf8foldstrict, so pass a writable buffer and not a
   literal. */
ZETUTIL_EXPORT char* utf8foldstring(char* text);
ZETUTIL_EXPORT const char* utf8GetInsensitiveChar(
    const char* character, int length, uint32_t statusMask, int* foldedLength);
ZETUTIL_EXPORT const char* utf8foldcharacter(const char* character, uint32_t flags, int* foldedLength);
ZETUTIL_EXPORT int utf8icmpcharacter(const char* a, const char* b, uint32_t flags);
ZETUTIL_EXPORT int utf8icmp(const char* a, const char* b, uint32_t flags);
ZETUTIL_EXPORT char* utf8foldstrict(const char* text, uint32_t flags);
ZETUTIL_EXPORT void utf8freeresult(char* result);
ZETUTIL_EXPORT int zetpstricmp(const char* a, const char* b);
ZETUTIL_EXPORT int zetstricmp(const char* a, const char* b);

/* ---- UTF-16 and character sets --------------------------------------------- */

ZETUTIL_EXPORT uint16_t* charconv_UTF8ToUTF16(const char* text, int length, int* outLength);
/* UTF-16 units are uint16_t and not wchar_t, which is 32 bits wide on Unix platforms. A wchar_t
   string cast to this type would be read as two units per character. Characters above U+FFFF take
   two units, so a length in units is not a count of characters. */
ZETUTIL_EXPORT char* charconv_UTF16ToUTF8(const uint16_t* text, int length, int* outLength);
ZETUTIL_EXPORT int zetMultiByteToWideChar(
    uint32_t codePage, uint32_t flags, const char* text, int length, uint16_t* target, int count);
ZETUTIL_EXPORT int zetWideCharToMultiByte(
    uint32_t codePage, uint32_t flags, const uint16_t* text, int length, char* target, int size);

/* The target set comes first here, while charconv_convert below takes the source set first. Both
   are plain strings, so the compiler can't notice a swap. */
ZETUTIL_EXPORT void* charconv_open(const char* targetSet, const char* sourceSet);
/* Shaped like iconv: both pointers and both remaining counts are passed by address, which lets a
   call report how far it got and a later call continue from there. */
ZETUTIL_EXPORT size_t charconv(void* handle, char** in, size_t* inLeft, char** out, size_t* outLeft);
ZETUTIL_EXPORT void charconv_close(void* handle);
ZETUTIL_EXPORT int charconv_convert(const char* sourceSet, const char* targetSet, const char* input, size_t inputLength,
    char** output, size_t* outputLength);
ZETUTIL_EXPORT int charconv_ToUTF8(const char* sourceSet, const char* input, size_t inputLength, char** text);
ZETUTIL_EXPORT void charconv_FreeBuffer(char** buffer);
ZETUTIL_EXPORT const char* charconv_GetCPName(int codePage);
ZETUTIL_EXPORT int charconv_GetCP(const char* name);
ZETUTIL_EXPORT void charconv_DLLInit(void);

typedef struct CCTABLE_ROW {
    const char* name;
    int codePage;
} CCTABLE_ROW;

/* One constant sizes all three arrays below. It has to change together with the rows of CCTABLE:
   too small a value does not compile, and too large a value leaves zeroed rows at the end whose
   name is null. */
#define CCTABLE_ROWS 407
extern ZETUTIL_EXPORT const CCTABLE_ROW CCTABLE[CCTABLE_ROWS];
/* Writable and of the same size as CCTABLE, so it has room for all of its rows in another order. */
extern ZETUTIL_EXPORT CCTABLE_ROW CCTableSort_ID[CCTABLE_ROWS];
extern ZETUTIL_EXPORT CCTABLE_ROW CCTableSort_CPName[CCTABLE_ROWS];

/* ---- Checksums -------------------------------------------------------------- */

#define SEARCH_CRC_BLOCKS 38

/* One entry for each value a byte can take, so a table step consumes one input byte at a time. */
extern ZETUTIL_EXPORT const uint32_t CRC32[256];

typedef struct SEARCH_CRC_TABLE {
    uint32_t id;
    uint32_t count;
    const uint32_t* values; /* sorted ascending */
} SEARCH_CRC_TABLE;

typedef struct SEARCH_CRC_HIT {
    uint32_t position;
    uint32_t block;
} SEARCH_CRC_HIT;

/* capacity is the room in hits and count is the part in use, so readers must stop at count. */
typedef struct SEARCH_CRC_RESULTS {
    uint32_t capacity;
    uint32_t count;
    SEARCH_CRC_HIT* hits;
} SEARCH_CRC_RESULTS;

/* The length comes before the previous CRC here, but after the register in CRC32_Mem. Both are
   uint32_t, so swapped arguments compile without a warning and give a wrong sum. */
ZETUTIL_EXPORT uint32_t CRC32_Mem3K(const void* buffer, uint32_t length, uint32_t previous);
ZETUTIL_EXPORT uint32_t CRC32_Mem(const void* buffer, uint32_t reg, uint32_t length);
ZETUTIL_EXPORT uint32_t GET1CRC32(uint32_t reg, uint8_t byte);
/* A third argument order: the register comes first, then the buffer, then its length. */
ZETUTIL_EXPORT uint32_t SDet_CRC_EEB(uint32_t reg, const void* buffer, uint32_t length);
ZETUTIL_EXPORT uint32_t SEARCH_CRCRegisterTable(
    SEARCH_CRC_TABLE* tables, uint32_t block, uint32_t group, const uint32_t* values, uint32_t count);
ZETUTIL_EXPORT void SEARCH_CRC(
    const uint32_t* values, uint32_t count, uint32_t block, uint32_t crc, SEARCH_CRC_RESULTS* results);
ZETUTIL_EXPORT int SEARCH_CRCFile(const void* buffer, uint32_t length, uint32_t group, uint32_t ownValue,
    uint32_t* blockCrcs, int reuse, const SEARCH_CRC_TABLE* tables, SEARCH_CRC_RESULTS* results);
ZETUTIL_EXPORT void SEARCH_CRCFree(SEARCH_CRC_RESULTS* results);

/* ---- URI -------------------------------------------------------------------- */

typedef struct URI {
    char* scheme;
    char* opaque;
    char* authority; /* registry-based */
    char* server;
    char* user;
    int port;
    char* path;
    char* query;
    char* fragment;
    int cleanup; /* lenient flag */
} URI;

ZETUTIL_EXPORT URI* URI_Create(void);
ZETUTIL_EXPORT URI* URI_Parse(const char* text);
ZETUTIL_EXPORT URI* URI_GetServer(const char* text);
ZETUTIL_EXPORT void URI_Free(URI* uri);
ZETUTIL_EXPORT void URI_Clean(URI* uri);
/* The component parsers take the address of the text pointer, so that one can move it past what it
   consumed and the next can start there. */
ZETUTIL_EXPORT int URI_ParseReference(URI* uri, const char** text);
ZETUTIL_EXPORT int URI_ParseScheme(URI* uri, const char** text);
ZETUTIL_EXPORT int URI_ParseAuthority(URI* uri, const char** text);
ZETUTIL_EXPORT int URI_ParsePathSegments(URI* uri, const char** text, int slash);
ZETUTIL_EXPORT int URI_ParseQuery(URI* uri, const char** text);
ZETUTIL_EXPORT char* URI_UnescapeString(const char* text, int length, char* target);
ZETUTIL_EXPORT int Is_NO_BREAK_SPACE(const char* text);

/* ---- Wildcards -------------------------------------------------------------- */

ZETUTIL_EXPORT int GlobWildMatchUTF8(const char* text, const char* pattern, int utf8);
ZETUTIL_EXPORT void TestGlob(void);

/* ---- PE image loader -------------------------------------------------------- */

#define PELOAD_OBJECT_MARK 0xFE10AD0Bu
/* Differs from the object mark, so a check can tell an enumeration from a context. A zeroed block
   passed as a context is refused with ZET_E_INVALID_HANDLE. */
#define PELOAD_ENUM_MARK 0xF4D09875u
/* Six 32-bit fields, the name and the path: 6 * 4 + 256 + 260 = 540. The layout has no padding,
   and this value must follow any change to the structure. */
#define PELOAD_MODULE_DESCRIPTION_SIZE 540u

/* These bits appear in the flags field of a description. A PE module that was relocated, has
   imports and exports, knows its types and had its entry point called shows at least 0x38D. */
#define PELOAD_MODULE_TYPES_KNOWN 0x001u
#define PELOAD_MODULE_LOADED_BY_SYSTEM 0x002u
#define PELOAD_MODULE_IMAGE 0x004u
#define PELOAD_MODULE_ENTRY_CALLED 0x008u
#define PELOAD_MODULE_MARK_INC 0x010u
#define PELOAD_MODULE_MARK_DEC 0x020u
#define PELOAD_MODULE_DATA 0x040u
#define PELOAD_MODULE_RELOCATED 0x080u
#define PELOAD_MODULE_IMPORTS 0x100u
#define PELOAD_MODULE_EXPORTS 0x200u

/* Load flags. */
#define PELOAD_DONT_RESOLVE_REFS 0x01u
/* Load flags are a separate set from the module bits above, though the values overlap: 0x02 asks
   for a data mapping here, but marks a system-loaded module there. A data mapping runs no entry
   point and offers no procedures. */
#define PELOAD_AS_DATA 0x02u
/* Refused with ZET_E_INVALID_PARAMETER when an image is given without a name. */
#define PELOAD_ALTERED_SEARCH 0x08u
#define PELOAD_IGNORE_IMPORTS 0x20u
#define PELOAD_AS_DATA_EX 0x40u

/* Points at the bytes of the module as they are in the file, headers first, with sections at their
   file offsets and not at their virtual addresses. */
typedef struct PELOAD_IMAGE {
    const void* lpImage;
    uint32_t ImageSize;
} PELOAD_IMAGE;

typedef struct PELOAD_MODULE_DESCRIPTION {
    /* Set by the caller to PELOAD_MODULE_DESCRIPTION_SIZE before PeloadFindFirstModule, which
       refuses 539 as an invalid parameter. */
    uint32_t size;
    uint32_t flags;
    uint32_t references;
    /* base and handle are addresses held in 32 bits, which suits the 32-bit process that is needed
       to run PE32 code directly. */
    uint32_t base;
    uint32_t handle;
    /* A bit mask that the enumeration key is matched against: a module with types 0x18 is found by
       key 0x18 but not by key 0x4. */
    uint32_t types;
    char name[256];
    char path[260];
} PELOAD_MODULE_DESCRIPTION;

typedef struct PELOAD_CONTEXT PELOAD_CONTEXT;
typedef struct PELOAD_ENUM PELOAD_ENUM;

ZETUTIL_EXPORT ZETRESULT PeloadInitialize(PELOAD_CONTEXT** context);
/* Free the modules first, so that their mappings are released before the context goes. */
ZETUTIL_EXPORT ZETRESULT PeloadFinalize(PELOAD_CONTEXT* context);
/* With an image, the module is built from those bytes, and a null name falls back to the one in
   the export directory. With a null image, name selects a native library. Loading the same image
   again returns the same handle with one more reference, while a different image of the same name
   gets an alias such as ABC01DLL. */
ZETUTIL_EXPORT ZETRESULT PeloadLoadLibraryEx(
    PELOAD_CONTEXT* context, const char* name, const PELOAD_IMAGE* image, uint32_t flags, void** handle);
/* Refuses the handle of a data mapping with ZET_E_INVALID_HANDLE. */
ZETUTIL_EXPORT ZETRESULT PeloadLoadLibraryByModule(PELOAD_CONTEXT* context, void* handle);
/* procedure is either a name, matched without regard to case in PE modules, or an ordinal cast to
   a pointer, such as 3. Native libraries have no ordinals, so asking one for an ordinal gives
   ZET_E_NOT_FOUND. */
ZETUTIL_EXPORT ZETRESULT PeloadGetProcAddress(
    PELOAD_CONTEXT* context, void* handle, const char* procedure, void** address);
/* Drops one reference. The last one runs the module's detach code, releases the modules it
   imported and makes the handle invalid. */
ZETUTIL_EXPORT ZETRESULT PeloadFreeLibrary(PELOAD_CONTEXT* context, void* handle);
/* size is read and written. On input it is the room in buffer; 0 only asks, giving ZET_OK and the
   size needed with the NUL. If the room is too small, the result is ZET_W_BUFFER_TOO_SMALL with
   that same size. After a copy it is the length without the NUL: 12 in, 11 out for "HXBASIC.DLL". */
ZETUTIL_EXPORT ZETRESULT PeloadGetModuleName(PELOAD_CONTEXT* context, void* handle, char* buffer, uint32_t* size);
ZETUTIL_EXPORT ZETRESULT PeloadGetModulePath(PELOAD_CONTEXT* context, void* handle, char* buffer, uint32_t* size);
/* Finds a loaded module without regard to case and adds no reference, so the handle lasts only as
   long as somebody else's reference does. */
ZETUTIL_EXPORT ZETRESULT PeloadGetModuleHandle(PELOAD_CONTEXT* context, const char* name, void** handle);
/* A zero key is invalid and 0xFFFFFFFF selects all modules. When nothing matches, the result is
   ZET_E_NOT_FOUND and there is no enumeration to close. */
ZETUTIL_EXPORT ZETRESULT PeloadFindFirstModule(
    PELOAD_CONTEXT* context, uint32_t key, PELOAD_ENUM** enumeration, PELOAD_MODULE_DESCRIPTION* description);
/* The end of the list is reported as ZET_W_NO_MORE_ITEMS. The enumeration still has to be closed
   afterwards. */
ZETUTIL_EXPORT ZETRESULT PeloadFindNextModule(PELOAD_ENUM* enumeration, PELOAD_MODULE_DESCRIPTION* description);
ZETUTIL_EXPORT ZETRESULT PeloadFindCloseModule(PELOAD_ENUM* enumeration);
/* Engine names such as zetcoord.dll and libeay32.dll become riravi.dll, unless the importer is
   Riravi itself, which would otherwise import from itself. Other names come back unchanged. */
ZETUTIL_EXPORT const char* PeloadRemapForOSX(const char* importedName, const char* importingName);
ZETUTIL_EXPORT ZETRESULT PeloadMapImageFileAsData(const PELOAD_IMAGE* image, void** handle);
/* Builds the native file name: "RIRAVI.DLL" becomes "libRiravi.so". The directory is kept only
   when fullPath is set. A path that ends in a slash or a name of 260 characters gives
   ZET_E_MODULE_NOT_FOUND. */
ZETUTIL_EXPORT ZETRESULT PeloadGetModuleNameNormalized(const char* name, char* buffer, uint32_t size, int fullPath);
ZETUTIL_EXPORT void LoaderInitialize(void);
ZETUTIL_EXPORT void LoaderFinalize(void);

/* PE header routines. */
ZETUTIL_EXPORT void* PE_ImageNtHeader(const void* base, int kernel);
/* mapped tells how to read the directory's RVA: nonzero adds it to base directly, zero first
   translates it to a file offset through the section table. Valid indexes are 0 to 15. */
ZETUTIL_EXPORT void* PE_ImageDirectoryEntryToData(
    const void* base, int mapped, uint32_t index, uint32_t* size, int kernel);
ZETUTIL_EXPORT void* PE_SectionTableFromVirtualAddress(const void* nt, const void* base, uint32_t rva);
ZETUTIL_EXPORT void* PE_AddressInSectionTable(const void* nt, const void* base, uint32_t rva);
/* Returns a position code, with 0 for an RVA inside a section. An RVA before the first section
   gives 1, and one far past the last section gives 4 with index set to that last section. */
ZETUTIL_EXPORT int PE_SeccionDeRVAEx(const void* sections, const void* nt, uint32_t rva, uint32_t* index);
/* The file offset comes back through offset and not as the result: RVA 0x10 in a small module
   returns 1024 while offset receives 0x10. PE_SeekDeRVA returns the offset itself. */
ZETUTIL_EXPORT uint32_t PE_SeekDeRVAEx(const void* sections, const void* nt, uint32_t rva, uint32_t* offset);
ZETUTIL_EXPORT uint32_t PE_SeccionDeRVA(const void* sections, int count, uint32_t rva);
/* Subtracts the section's virtual address and adds its raw data pointer. An RVA below the first
   section, or an empty table, gives the RVA back unchanged. */
ZETUTIL_EXPORT uint32_t PE_SeekDeRVA(const void* sections, int count, uint32_t rva);
ZETUTIL_EXPORT int PE_EsMZ(uint16_t value);
ZETUTIL_EXPORT int PE_EsPE(uint32_t value);
/* A wrong signature gives ZET_E_NOT_PE_IMAGE; a bad machine, alignment, section count or section
   layout gives ZET_E_BAD_IMAGE. */
ZETUTIL_EXPORT ZETRESULT PE_VerifyImageHeader(const void* nt, const void* sections);

/* ---- Notifications, log hook, start-up ------------------------------------- */

typedef struct UTILNOT_NOTIFICATION UTILNOT_NOTIFICATION;
typedef int (*UTILNOT_CALLBACK)(UTILNOT_NOTIFICATION* record);

struct UTILNOT_NOTIFICATION {
    uint32_t ended;
    uint32_t wait;
    UTILNOT_CALLBACK callback;
    void* context;
    uint32_t contextLength;
    /* Signed, so a count taken below zero shows as negative instead of wrapping to a huge value.
       volatile forces a fresh read but does not make an increment atomic. */
    volatile int32_t pending;
};

ZETUTIL_EXPORT ZETRESULT NOT_InitNotification(uint32_t wait, UTILNOT_CALLBACK callback, const void* context,
    uint32_t contextLength, UTILNOT_NOTIFICATION** record);
ZETUTIL_EXPORT ZETRESULT NOT_GetContext(UTILNOT_NOTIFICATION* record, void* buffer, uint32_t* length);
ZETUTIL_EXPORT ZETRESULT NOT_IncrementPendings(UTILNOT_NOTIFICATION* record);
ZETUTIL_EXPORT ZETRESULT NOT_DecrementPendings(UTILNOT_NOTIFICATION* record);
ZETUTIL_EXPORT ZETRESULT NOT_EndEntryPendings(UTILNOT_NOTIFICATION* record);
ZETUTIL_EXPORT ZETRESULT NOT_CloseNotification(UTILNOT_NOTIFICATION* record);
ZETUTIL_EXPORT int UTILNOT_CreateNotification(UTILNOT_NOTIFICATION** record);
ZETUTIL_EXPORT void UTILNOT_ReleaseNotification(UTILNOT_NOTIFICATION* record);
ZETUTIL_EXPORT ZETRESULT UTILNOT_StoreNotificationContext(
    UTILNOT_NOTIFICATION* record, const void* context, uint32_t length);
ZETUTIL_EXPORT ZETRESULT UTILNOT_GetNotificationContext(UTILNOT_NOTIFICATION* record, void* buffer, uint32_t* length);
ZETUTIL_EXPORT int UTILNOT_IsNotificationCompleted(const UTILNOT_NOTIFICATION* record);
ZETUTIL_EXPORT int UTILNOT_IsNotificationEnded(const UTILNOT_NOTIFICATION* record);
ZETUTIL_EXPORT void UTILNOT_EndNotification(UTILNOT_NOTIFICATION* record);
ZETUTIL_EXPORT int UTILNOT_CanSendNotification(const UTILNOT_NOTIFICATION* record, int atEnd);
ZETUTIL_EXPORT int UTILNOT_Notify(UTILNOT_NOTIFICATION* record);

typedef int (*ZETUTIL_LOG_FUNCTION)(int category, int message, void* arguments);
ZETUTIL_EXPORT ZETUTIL_LOG_FUNCTION GetLogFunction(void);
/* Variable arguments are promoted: char and short arrive as int, float as double. Whoever reads
   them must ask for the promoted types. */
ZETUTIL_EXPORT int LogMessage(int category, int message, ...);

ZETUTIL_EXPORT void ZETUTIL_Initialize(void);
ZETUTIL_EXPORT void ZETUTIL_Finalize(void);
/* Only Windows calls a function of this name by itself. Elsewhere it is an ordinary export that
   runs when some code calls it. */
ZETUTIL_EXPORT int DllMain(void* module, uint32_t reason, void* reserved);
ZETUTIL_EXPORT void ZETUTIL_InitDll(void);
ZETUTIL_EXPORT void ZETUTIL_FreeDll(void);

/* ---- Paths and platform shims ---------------------------------------------- */

typedef struct SPLITPATH_UTF8 {
    char* drive;
    char* directory;
    char* name;
    char* extension;
} SPLITPATH_UTF8;

ZETUTIL_EXPORT SPLITPATH_UTF8* splitpathExUTF8(
    const char* path, char** drive, char** directory, char** name, char** extension);
ZETUTIL_EXPORT SPLITPATH_UTF8* OSUtil_splitpathExUTF8(
    const char* path, char** drive, char** directory, char** name, char** extension);
ZETUTIL_EXPORT void splitpathExUTF8_free(SPLITPATH_UTF8* holder);
ZETUTIL_EXPORT void OSUtil_splitpathExUTF8_free(SPLITPATH_UTF8* holder);
ZETUTIL_EXPORT int makepathExUTF8(
    char** path, const char* drive, const char* directory, const char* name, const char* extension);
ZETUTIL_EXPORT int OSUtil_makepathExUTF8(
    char** path, const char* drive, const char* directory, const char* name, const char* extension);
ZETUTIL_EXPORT void OSUtil_splitpathUTF8(const char* path, char* drive, char* directory, char* name, char* extension);
/* No buffer size is passed, so the caller must provide room for all the parts, their separators
   and the NUL. */
ZETUTIL_EXPORT void OSUtil_makepathUTF8(
    char* path, const char* drive, const char* directory, const char* name, const char* extension);
ZETUTIL_EXPORT uint32_t OSUtil_GetTempFileNameUTF8(
    const char* folder, const char* prefix, uint32_t number, char* buffer);

ZETUTIL_EXPORT int OSUtil_UnixFileLock(const char* path, int* descriptor);
ZETUTIL_EXPORT int OSUtil_UnixFileUnlock(int* descriptor);
ZETUTIL_EXPORT int OSUtil_CreateDirectory(const char* path);
ZETUTIL_EXPORT int recCreateDir(const char* path);
ZETUTIL_EXPORT int OSUtil_GetDriveTypeUTF8(const char* path, uint32_t* type);
ZETUTIL_EXPORT int OSUtil_GetFileAttributesUTF8(const char* path);
ZETUTIL_EXPORT int OSUtil_IsFileProtected(const char* path);
ZETUTIL_EXPORT int OSUtil_IsFileProtectedW(const uint16_t* path);
ZETUTIL_EXPORT int OSUtil_IsFileRedirectedByFs(const char* path);

ZETUTIL_EXPORT void* OSUtil_LoadLibraryExUTF8(const char* path);
ZETUTIL_EXPORT int OSUtil_FreeLibrary(void* handle);
ZETUTIL_EXPORT void* OSUtil_GetProcAddress(void* handle, const char* name);
ZETUTIL_EXPORT int OSUtil_GetModuleFileNameUTF8(void* module, char* buffer, uint32_t size);
ZETUTIL_EXPORT int OSUtil_GetTivorKernelFilePathUTF8(char* buffer, uint32_t size);
ZETUTIL_EXPORT uint32_t OSUtil_GetOSType(void);
ZETUTIL_EXPORT uint32_t OSUtil_GetOSVersion(void);
ZETUTIL_EXPORT const char* OSUtil_GetOSVersionString(void);
ZETUTIL_EXPORT void* OSUtil_GetNULLSecurityAttr(void);

ZETUTIL_EXPORT int OSUtil_IsWow32Process(void);
ZETUTIL_EXPORT int OSUtil_IsThisWow32Process(void);
ZETUTIL_EXPORT int OSUtil_EnableWow32FsRedirection(void);
ZETUTIL_EXPORT int OSUtil_DisableWow32FsRedirection(void);
ZETUTIL_EXPORT int OSUtil_RevertWow32FsRedirection(void);
ZETUTIL_EXPORT int OSUtil_CreateDefaultSecurityDescriptor(void);
ZETUTIL_EXPORT int OSUtil_IsDefaultSecurityDescriptor(void);
ZETUTIL_EXPORT void OSUtil_DestroyDefaultSecurityDescriptor(void);
ZETUTIL_EXPORT int OSUtil_p_GetAdvapiHandle(void);
ZETUTIL_EXPORT int OSUtil_SetTokenInformation(void);
ZETUTIL_EXPORT int OSUtil_GetTokenInformation(void);
ZETUTIL_EXPORT int OSUtil_OpenProcessToken(void);
ZETUTIL_EXPORT int OSUtil_p_SetVistaVirtualizationBase(void);
ZETUTIL_EXPORT int OSUtil_p_GetVistaVirtualization(void);
ZETUTIL_EXPORT int OSUtil_p_SetVistaVirtualization(void);
ZETUTIL_EXPORT int OSUtil_DisableVistaVirtualization(void);
ZETUTIL_EXPORT int OSUtil_RevertVistaVirtualization(void);
ZETUTIL_EXPORT int OSUtil_GetModuleHandleA(void);
ZETUTIL_EXPORT int OSUtil_QueryPerformanceCounter(void);
ZETUTIL_EXPORT int OSUtil_QueryPerformanceFrequency(void);
ZETUTIL_EXPORT int OSUtil_OutputDebugStringA(void);
/* Declared without parameters, unlike the Windows function of the same name, so a call can neither
   name a key nor receive one. */
ZETUTIL_EXPORT int OSUtil_RegOpenKeyExA(void);
ZETUTIL_EXPORT int OSUtil_RegOpenKeyExW(void);
ZETUTIL_EXPORT int OSUtil_RegQueryValueExA(void);
ZETUTIL_EXPORT int OSUtil_RegQueryValueExW(void);
ZETUTIL_EXPORT int OSUtil_RegCloseKey(void);
ZETUTIL_EXPORT int SCDSC_IsAclSupported(void);
ZETUTIL_EXPORT int SCDSC_GetSecurityDescriptor(void);
ZETUTIL_EXPORT int SCDSC_SetSecurityDescriptor(void);
ZETUTIL_EXPORT int zetSymInitialize(void);
ZETUTIL_EXPORT int zetSymSetSearchPath(void);
ZETUTIL_EXPORT int zetSymReloadAll(void);
ZETUTIL_EXPORT int zetSymGetSymbol(void);
ZETUTIL_EXPORT void zetSymFree(void);
ZETUTIL_EXPORT void zetSymGlobalInit(void);
ZETUTIL_EXPORT void zetSymGlobalFree(void);
ZETUTIL_EXPORT int ResolveImport(void);
ZETUTIL_EXPORT void FreeResolveImport(void);

/* Environment table: a count byte, then entries of a 256-byte value and a 256-byte name. */
ZETUTIL_EXPORT ZETRESULT WIN32_EnvGetVarName(const void* table, char* buffer, const char* name, uint32_t* size);
ZETUTIL_EXPORT ZETRESULT ENV_EnvGetVarName(const void* table, char* buffer, const char* name, uint32_t* size);
ZETUTIL_EXPORT ZETRESULT ENV_LoadVariableEnvironment(void);

/* XML navigation over libZetxml trees (element nodes are passed as opaque pointers). */
ZETUTIL_EXPORT void* GetXmlNode(void* element, int n, ...);
/* n has to match the number of names, since a va_list carries no count. After the call the caller
   may only pass its list to va_end. */
ZETUTIL_EXPORT void* FindFinalNodeXML(void* element, int n, va_list names);
ZETUTIL_EXPORT void* FindChildrenNodeXml(void* element, const char* name);
ZETUTIL_EXPORT void* FindNextNode(void* element, const char* name);

#ifdef __cplusplus
}
#endif

#endif
