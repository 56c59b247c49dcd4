/* What every kit module may use: the engine names it imports through the bridge (RIRAVI.DLL)
 * and small helpers of its own, since the kit runs without a C runtime. */
#ifndef HX_KIT_H
#define HX_KIT_H

typedef unsigned int u32;
typedef unsigned long long u64;
typedef unsigned char u8;

#define KIT_OK 0u
#define KIT_W_BUFFER_TOO_SMALL 0x80000001u
#define KIT_W_NO_MORE_ITEMS 0x80000002u
#define KIT_W_SHORT_READ 0x80000003u
#define KIT_W_NOT_SUPPORTED 0x80000006u
#define KIT_W_NOT_HANDLED 0x80000008u
#define KIT_E_FAIL 0xC0000001u
#define KIT_E_INVALID_PARAMETER 0xC0000002u
#define KIT_E_NO_MEMORY 0xC0000006u
#define KIT_E_INVALID_STATE 0xC0000007u
#define KIT_E_NOT_FOUND 0xC000000Au
#define KIT_E_BAD_FORMAT 0xC000000Du

#define KIT_FAILED(r) ((int)(r) < 0)

/* Engine names, resolved against the bridge. */
void* Pmalloc(u32 size);
void Pfree(void* block);

typedef struct KIT_OBJECT {
    u32 mark;
    u32 dataManagerId;
    u32 accessPluginId;
    const void* accessTable;
    void* lock;
    void* accessInstance;
} KIT_OBJECT;

u32 ZETFWDAT_CreateObject(u32 capacity, u32 type, u32 dataManagerId, KIT_OBJECT** object);
u32 ZETFWDAT_DestroyObject(KIT_OBJECT* object);
u32 ZETFWDAT_SetValue(KIT_OBJECT* object, u32 key, const void* value, u32 size, void* destroy, u32 flags);
u32 ZETFWDAT_GetValue(KIT_OBJECT* object, u32 key, void* buffer, u32* size);
u32 ZETFWDAT_ClearValue(KIT_OBJECT* object, u32 key);
u32 ZETFWDAT_AddValue(KIT_OBJECT* object, u32 key, const void* value, u32 size, void* destroy, u32 flags);
u32 ZETFWDAT_FindFirstValue(KIT_OBJECT* object, u32 key, void** block);
u32 ZETFWDAT_FindNextValue(void* block);
u32 ZETFWDAT_GetCurrentValue(void* block, u32* key, void* buffer, u32* size);
u32 ZETFWDAT_ClearCurrentValue(void* block);
u32 ZETFWDAT_FindCloseValue(void* block);
u32 ZETFWDAT_CopyValues(KIT_OBJECT* destination, KIT_OBJECT* source, void* select);

extern void* hx_image_base;

/* PLGLOADER_GetIDs of a module whose plug-ins are all of one layer type. */
u32 kit_list_plugins(u32 type, u32 moduleType, u32* identifiers, u32 count, u32** out, u32* outCount);

/* Helpers of the kit's own. */
void kit_zero(void* target, u32 size);
void kit_copy(void* target, const void* source, u32 size);
int kit_equal(const void* a, const void* b, u32 size);
u32 kit_read_u32(const u8* bytes);

/* A spin lock for the little shared state a module keeps (no C runtime, no OS calls). */
typedef volatile int kit_lock;
void kit_lock_take(kit_lock* lock);
void kit_lock_give(kit_lock* lock);

#endif

/* ---- Access elements and the access layer ---- */

#define KIT_ITEM_ACCESS ((u32)-2)
#define KIT_ITEM_XS ((u32)-4)
#define KIT_ITEM_SYSCONFIG ((u32)-8)

#define KEY_FOUND_ELEMENT 0xFFFF0001u
#define KEY_ACCESS_PLUGIN 0x01010011u
#define KEY_NAME 0x02010042u
#define KEY_SIZE 0x02010043u
#define KEY_ATTRIBUTES 0x02020048u
/* A file element's identity as the file layer read it from the open descriptor: device, inode,
 * size, modification and status-change times (u64 each, nanoseconds for the times); absent on
 * members, on files opened for writing and on files changed a moment ago. Its slot, and the
 * digest's, lie in a segment no other value of an element uses. */
#define KEY_FILE_IDENTITY 0x0203FE01u
#define FILE_IDENTITY_SIZE 40u
/* The MD5 of the whole content of an element opened to be read (a file, or an archive's or a
 * message's member, which nothing rewrites), once the analysis knows it, so that the item's
 * report does not read it again to digest it. */
#define KEY_CONTENT_DIGEST 0x0203FE02u
#define CONTENT_DIGEST_SIZE 16u
#define KIND_FILE 3000u
#define KIND_FOLDER 3001u

u32 ACCESS_Seek(void* instance, KIT_OBJECT* element, u64 offset, u32 origin);
u32 ACCESS_Read(void* instance, void* buffer, u64 itemSize, u64 itemCount, KIT_OBJECT* element, u64* done);
u32 ACCESS_Filelength(void* instance, KIT_OBJECT* element, u64* length);
u32 ZETFWDAT_DestroyNonPersistentValues(KIT_OBJECT* object);

u32 kit_length(const char* text);

/* ---- ZIP items of an archive held in memory (libZetfcmp) ---- */

u32 FindFirstARC(const void* buffer, int size, void** handle);
u32 FindNextARC(void* handle);
u32 FindCloseARC(void* handle);
u32 GetNameARC(void* handle, const char** name);
u32 GetSizeARC(void* handle, u32* size);
u32 ExtractARC(void* handle, void* buffer, int size);
/* A GZIP buffer's content: its size, or -1 when it is not the size the trailer records. */
int DecompressGZIP(const void* input, int size, void* output, int capacity);
/* Every member of a GZIP buffer inflated into a new buffer (freed with Pfree) of at most `limit`
 * bytes: 0 whole (trailing: bytes other than zeros follow), 1 damaged or unknown, 2 too large. */
int GZIP_inflate(const void* input, int size, int limit, void** content, int* length, int* trailing);
