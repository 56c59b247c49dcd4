/*
 * libZetlc: the scan cache. Entries keyed by an MD5 digest live in one heap inside a
 * memory region that several processes map at different addresses and that is saved
 * as a file, so everything in the region links by offsets from the heap's start and
 * a process keeps its own absolute addresses only in small handles.
 *
 * The region is outside input: whatever it says, no offset or count in it may lead a
 * read or write outside the heap. Every lookup goes through a bounds check that knows
 * the length of what it will touch.
 *
 * Exported with C linkage.
 */
#ifndef ZETLC_H
#define ZETLC_H

#include "zetalloc.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZETLC_EXPORT __attribute__((visibility("default")))

/* ---- Result codes ------------------------------------------------------------ */

#define ZETLC_SUCCESS(code) ((int32_t)(code) >= 0)
#define ZETLC_OK 0x00000000u
#define ZETLC_ERROR_NOT_FOUND 0x80000000u
#define ZETLC_ERROR_INCOMPLETE_OBJECT 0x80000001u
#define ZETLC_ERROR_INVALID_PARAMETER 0x80000002u
#define ZETLC_ERROR_INVALID_STATE 0x80000003u
#define ZETLC_ERROR_BUFFER_TOO_SMALL 0x80000004u
#define ZETLC_ERROR_NO_MEMORY 0x80000005u
#define ZETLC_ERROR_MAPPING 0x80000006u
#define ZETLC_ERROR_FULL 0x80000007u
#define ZETLC_ERROR_IO 0x80000008u
#define ZETLC_ERROR_RESOURCE 0x80000009u
#define ZETLC_ERROR_BAD_ADDRESS 0x8000000Au
#define ZETLC_ERROR_BAD_STRUCTURE 0x8000000Bu
#define ZETLC_ERROR_RECREATED 0x8000000Cu
#define ZETLC_ERROR_FILE_OPERATION 0x8000000Du
#define ZETLC_ERROR_NOT_USABLE 0x8000000Fu
#define ZETLC_ERROR_NO_FILE 0x80000010u

/* ---- Addresses and memory ------------------------------------------------------ */

/* 0 for 0, or for an address that wraps or lies beyond the heap's end. */
ZETLC_EXPORT void* PGetAbsoluteAddress(void* heap, DWORD relative);
ZETLC_EXPORT DWORD PGetRelativeAddress(void* heap, const void* absolute);
/* Zero-filled; 0 when the heap is full. */
ZETLC_EXPORT void* PAllocateHeapEx(void* heap, DWORD size);
ZETLC_EXPORT void PFreeHeapEx(void* heap, void* variable);
ZETLC_EXPORT void* PMallocEx(DWORD size);
ZETLC_EXPORT void PFreeEx(void* variable);
ZETLC_EXPORT DWORD CalculateNextPrimeFromSeed(DWORD seed);

/* ---- Containers ---------------------------------------------------------------- */

#define TADARRAY_MAGIC 0x12345678u
#define TADDLINK_MAGIC 0xEAC8787Au
#define TADSET_MAGIC 0x4EFA6ACBu

/* Serial forms are packed little-endian words; handles hold this process's addresses. */
typedef struct TADArray {
    void* heap;
    unsigned char* serial;
} TADArray;

typedef struct TADDLink {
    void* heap;
    DWORD backward;
    unsigned char* cursor; /* current node, 0 at the end */
    unsigned char* header;
} TADDLink;

typedef struct TADSet {
    DWORD step;
    void* heap;
    DWORD pending; /* the element at index is removed on the next reset, advance or destroy */
    DWORD index;
    unsigned char* serial;
} TADSet;

struct TADHash;
typedef BOOL (*TADHashTest)(struct TADHash* hash, const void* key, DWORD value, void* context);
/* Record test of a HashPointer hash; the hash gives the heap for bounds checks. */
typedef BOOL (*TADRecordTest)(struct TADHash* hash, const void* key, void* record);

typedef struct TADHash {
    DWORD step;
    TADHashTest test;
    void* context;
    void* heap;
    DWORD bucket;
    TADSet* set; /* the current bucket's set, or 0 */
    TADArray* array;
    TADRecordTest recordTest;
} TADHash;

ZETLC_EXPORT BOOL IsSerialArray(void* heap, const void* serial);
ZETLC_EXPORT BOOL IsValidSerialArray(void* heap, const void* serial);
ZETLC_EXPORT BOOL IsArray(const TADArray* array);
ZETLC_EXPORT BOOL IsValidArray(const TADArray* array);
ZETLC_EXPORT ZETRESULT CreateNewArray(void* heap, DWORD count, TADArray** out);
ZETLC_EXPORT ZETRESULT AttachArray(void* heap, void* serial, TADArray** out);
ZETLC_EXPORT ZETRESULT GetSerialArray(const TADArray* array, void** serial);
ZETLC_EXPORT ZETRESULT SetArray(TADArray* array, DWORD index, DWORD value);
ZETLC_EXPORT ZETRESULT GetArray(const TADArray* array, DWORD index, DWORD* value);
ZETLC_EXPORT DWORD GetCountArray(const TADArray* array);
ZETLC_EXPORT void DestroyArray(BOOL freeSerial, TADArray** array);

ZETLC_EXPORT BOOL IsSerialDLink(void* heap, const void* header);
ZETLC_EXPORT BOOL IsValidSerialDLink(void* heap, const void* header);
ZETLC_EXPORT BOOL IsDLink(const TADDLink* list);
ZETLC_EXPORT BOOL IsValidDLink(const TADDLink* list);
ZETLC_EXPORT BOOL IsSerialNodeDLink(void* heap, const void* node);
ZETLC_EXPORT BOOL IsValidSerialNodeDLink(void* heap, const void* node);
ZETLC_EXPORT BOOL IsValidNodeDLink(const TADDLink* list, const void* node);
ZETLC_EXPORT ZETRESULT CreateNewDLink(void* heap, TADDLink** out);
ZETLC_EXPORT ZETRESULT AttachDLink(void* heap, void* header, TADDLink** out);
ZETLC_EXPORT ZETRESULT GetSerialDLink(const TADDLink* list, void** header);
ZETLC_EXPORT ZETRESULT GetSerialHeapDLink(const TADDLink* list, void** heap);
ZETLC_EXPORT ZETRESULT AddDLink(TADDLink* list, DWORD data, void** node);
ZETLC_EXPORT ZETRESULT GetDLink(const TADDLink* list, const void* node, DWORD* data);
ZETLC_EXPORT ZETRESULT RemoveDLink(TADDLink* list, void* node, DWORD* data);
ZETLC_EXPORT ZETRESULT AttachNodeDLink(const TADDLink* list, void* node, void** out);
ZETLC_EXPORT ZETRESULT GetSerialNodeDLink(const TADDLink* list, void* node, void** out);
ZETLC_EXPORT ZETRESULT DestroyNodeDLink(TADDLink* list, BOOL remove, void** node);
ZETLC_EXPORT void ResetIteratorDLink(TADDLink* list, BOOL clear, BOOL backward);
ZETLC_EXPORT void AvanceIteratorDLink(TADDLink* list);
ZETLC_EXPORT BOOL IsEndIteratorDLink(const TADDLink* list);
ZETLC_EXPORT ZETRESULT GetCurrentDLink(const TADDLink* list, void** node);
ZETLC_EXPORT void DestroyDLink(BOOL freeSerial, TADDLink** list);

ZETLC_EXPORT ZETRESULT CreateNewDLinkP(void* heap, TADDLink** out);
ZETLC_EXPORT ZETRESULT AttachDLinkP(void* heap, DWORD header, TADDLink** out);
ZETLC_EXPORT ZETRESULT GetSerialDLinkP(const TADDLink* list, DWORD* header);
ZETLC_EXPORT ZETRESULT GetSerialHeapDLinkP(const TADDLink* list, void** heap);
ZETLC_EXPORT void ResetIteratorDLinkP(TADDLink* list, BOOL clear, BOOL backward);
ZETLC_EXPORT BOOL IsEndIteratorDLinkP(const TADDLink* list);
ZETLC_EXPORT void AvanceIteratorDLinkP(TADDLink* list);
ZETLC_EXPORT void DestroyDLinkP(BOOL freeSerial, TADDLink** list);
ZETLC_EXPORT ZETRESULT AddDLinkP(TADDLink* list, void* record, DWORD* node);
ZETLC_EXPORT ZETRESULT GetCurrentDLinkP(const TADDLink* list, void** record);
ZETLC_EXPORT ZETRESULT RemoveDLinkP(TADDLink* list, DWORD* node);
ZETLC_EXPORT ZETRESULT UpdateDLinkP(TADDLink* list, void* record, DWORD* node);

ZETLC_EXPORT BOOL IsSerialSet(void* heap, const void* serial);
ZETLC_EXPORT BOOL IsValidSerialSet(void* heap, const void* serial);
ZETLC_EXPORT BOOL IsSet(const TADSet* set);
ZETLC_EXPORT BOOL IsValidSet(const TADSet* set);
ZETLC_EXPORT ZETRESULT CreateNewSet(DWORD step, void* heap, TADSet** out);
ZETLC_EXPORT ZETRESULT AttachSet(DWORD step, void* heap, void* serial, TADSet** out);
ZETLC_EXPORT ZETRESULT GetSerialSet(const TADSet* set, void** serial);
ZETLC_EXPORT void ResetIteratorSet(TADSet* set);
ZETLC_EXPORT BOOL IsEndIteratorSet(const TADSet* set);
ZETLC_EXPORT void AvanceIteratorSet(TADSet* set);
ZETLC_EXPORT DWORD GetCountSet(const TADSet* set);
ZETLC_EXPORT ZETRESULT GetCurrentSet(const TADSet* set, DWORD* value);
ZETLC_EXPORT ZETRESULT AddSet(TADSet* set, DWORD value);
ZETLC_EXPORT ZETRESULT UpdateCurrentSet(TADSet* set, DWORD value, DWORD* old);
ZETLC_EXPORT ZETRESULT RemoveCurrentSet(TADSet* set, DWORD* value);
ZETLC_EXPORT void DestroySet(BOOL freeSerial, TADSet** set);

ZETLC_EXPORT ZETRESULT CreateNewHash(DWORD buckets, DWORD step, TADHashTest test, void* context, void* heap,
                                     TADHash** out);
ZETLC_EXPORT ZETRESULT AttachHash(DWORD step, TADHashTest test, void* context, void* heap, void* serial,
                                  TADHash** out);
ZETLC_EXPORT ZETRESULT GetSerialHash(const TADHash* hash, void** serial);
ZETLC_EXPORT ZETRESULT GetSerialHeapHash(const TADHash* hash, void** heap);
ZETLC_EXPORT ZETRESULT SearchHash(TADHash* hash, const void* key);
ZETLC_EXPORT ZETRESULT GetCurrentHash(const TADHash* hash, DWORD* value);
ZETLC_EXPORT ZETRESULT AddCurrentHash(TADHash* hash, DWORD value);
ZETLC_EXPORT ZETRESULT UpdateCurrentHash(TADHash* hash, DWORD value, DWORD* old);
ZETLC_EXPORT ZETRESULT RemoveCurrentHash(TADHash* hash, DWORD* value);
ZETLC_EXPORT void ResetIteratorHash(TADHash* hash, BOOL noAdvance);
ZETLC_EXPORT void AvanceIteratorHash(TADHash* hash);
ZETLC_EXPORT BOOL IsEndIteratorHash(const TADHash* hash);
ZETLC_EXPORT void DestroyHash(BOOL freeSerial, TADHash** hash);

ZETLC_EXPORT BOOL HasAssociatedHash(TADHash* hash, const void* key, DWORD value, void* context);
ZETLC_EXPORT ZETRESULT CreateNewHashP(DWORD buckets, DWORD step, TADRecordTest test, void* heap, TADHash** out);
ZETLC_EXPORT ZETRESULT AttachHashP(DWORD step, TADRecordTest test, void* heap, DWORD serial, TADHash** out);
ZETLC_EXPORT ZETRESULT GetSerialHashP(const TADHash* hash, DWORD* serial);
ZETLC_EXPORT ZETRESULT GetSerialHeapHashP(const TADHash* hash, void** heap);
ZETLC_EXPORT ZETRESULT SearchHashP(TADHash* hash, const void* key);
ZETLC_EXPORT ZETRESULT GetCurrentHashP(const TADHash* hash, void** record);
ZETLC_EXPORT ZETRESULT AddCurrentHashP(TADHash* hash, void* record);
ZETLC_EXPORT ZETRESULT UpdateCurrentHashP(TADHash* hash, void* record, void** old);
ZETLC_EXPORT ZETRESULT RemoveCurrentHashP(TADHash* hash, void** record);
ZETLC_EXPORT void ResetIteratorHashP(TADHash* hash, BOOL noAdvance);
ZETLC_EXPORT BOOL IsEndIteratorHashP(const TADHash* hash);
ZETLC_EXPORT void AvanceIteratorHashP(TADHash* hash);
ZETLC_EXPORT void DestroyHashP(BOOL freeSerial, TADHash** hash);

/* ---- Store -------------------------------------------------------------------- */

#define SCACHE_MAGIC 0x9EA23CBAu
#define SCACHE_HEAP_OFFSET 4096u
#define SCACHE_HEADER_SIZE 79u
#define SCACHE_NEVER_EXPIRES 0xFFFFFFFFu
#define SCACHE_COLOURS 3u
#define SCACHE_KEY_SIZE 16u

#pragma pack(push, 1)
/* A colour's lifetime in seconds (SCACHE_NEVER_EXPIRES or above 0), whether a search hit
 * moves an entry to the LRU tail, and the percent of its entries one liberation may evict. */
typedef struct ZETLC_COLOUR_CONFIG {
    DWORD dwLifetime;
    DWORD dwTouchLRU;
    unsigned char bPercent;
} ZETLC_COLOUR_CONFIG;
#pragma pack(pop)

typedef struct ZETLC_CONFIG {
    char* folder;
    DWORD size; /* region and file size, a multiple of 4096, at least 8192 */
    DWORD dataSize; /* the size the caller's data records usually have */
    ZETLC_COLOUR_CONFIG colours[SCACHE_COLOURS];
} ZETLC_CONFIG;

/* A mapped region: the file and mapping handles (0 for a region that is not a file's)
 * and the view with its mapped length, which bounds everything read from the region. */
typedef struct ZETLC_MAPPING {
    HANDLE file;
    HANDLE mapping;
    void* view;
    DWORD size;
} ZETLC_MAPPING;

typedef struct SCACHE SCACHE;

ZETLC_EXPORT ZETRESULT SCacheSearch(SCACHE* scache, const unsigned char* key, unsigned char* colour, DWORD* size,
                                    void** data);
ZETLC_EXPORT ZETRESULT SCacheQuickSearch(SCACHE* scache, const DWORD* quick);
ZETLC_EXPORT ZETRESULT SCacheInsert(SCACHE* scache, const unsigned char* key, const DWORD* quick, unsigned char colour,
                                    const void* data, DWORD size, DWORD mayLiberate);
ZETLC_EXPORT ZETRESULT SCacheUpdate(SCACHE* scache, const unsigned char* key, unsigned char colour, const void* data,
                                    DWORD size, DWORD mayLiberate);
ZETLC_EXPORT ZETRESULT SCacheDelete(SCACHE* scache, const unsigned char* key);
ZETLC_EXPORT ZETRESULT SCacheReset(SCACHE* scache);
ZETLC_EXPORT ZETRESULT SCacheSave(SCACHE* scache);
ZETLC_EXPORT ZETRESULT SCacheDump(SCACHE* scache, const char* path);
ZETLC_EXPORT ZETRESULT SCacheResetState(SCACHE* scache);
ZETLC_EXPORT ZETRESULT CreateNew(DWORD mode, const ZETLC_MAPPING* mapping, const ZETLC_CONFIG* config, SCACHE** out);
ZETLC_EXPORT ZETRESULT Attach(DWORD mode, const ZETLC_MAPPING* mapping, DWORD purgeExpired, SCACHE** out);
ZETLC_EXPORT ZETRESULT LiberateSpace(SCACHE* scache, DWORD expiredOnly);
/* Drops the store object and its handles; the region is left as it is. */
ZETLC_EXPORT void ReleaseStore(SCACHE** scache);
ZETLC_EXPORT BOOL IsValidColourConfig(const ZETLC_COLOUR_CONFIG* colour);

/* ---- Files and shared mappings ------------------------------------------------- */

#define ZETLC_FILE_NAME "detects.sch"
#define ZETLC_CONVERSION_FILE_NAME "detectsx.sch"
#define ZETLC_MAPPING_SUFFIX "\\FMAP"
#define ZETLC_LOCK_SUFFIX "\\SYNC"
#define ZETLC_NAME_SIZE 33u

/* Modes: 0 and 2 own the file; 1 only joins a region another process maps; 3 only opens an
 * existing valid file that nobody maps. */
#define ZETLC_MODE_SHARED 0u
#define ZETLC_MODE_ATTACH_ONLY 1u
#define ZETLC_MODE_SHARED_2 2u
#define ZETLC_MODE_EXCLUSIVE 3u

ZETLC_EXPORT ZETRESULT SCacheCreate(DWORD mode, const ZETLC_CONFIG* config, SCACHE** out);
ZETLC_EXPORT ZETRESULT Save(SCACHE* scache);
ZETLC_EXPORT ZETRESULT Destroy(BOOL save, SCACHE** scache);
ZETLC_EXPORT ZETRESULT SCacheDestroy(SCACHE** scache);
ZETLC_EXPORT ZETRESULT CreateSharedMappingEx(DWORD mode, const char* folder, DWORD* created, DWORD* size,
                                             ZETLC_MAPPING* mapping);
ZETLC_EXPORT ZETRESULT CreatePrivateMappingEx(const char* folder, DWORD size, ZETLC_MAPPING* mapping);
ZETLC_EXPORT BOOL CreateSharedMapping(const char* path, const char* name, DWORD* created, DWORD* size,
                                      ZETLC_MAPPING* mapping);
ZETLC_EXPORT BOOL CreatePrivateMapping(const char* path, DWORD size, ZETLC_MAPPING* mapping);
ZETLC_EXPORT BOOL CreateMapping(const char* path, const char* name, BOOL global, DWORD* size, ZETLC_MAPPING* mapping);
ZETLC_EXPORT BOOL OpenMapping(const char* name, BOOL global, ZETLC_MAPPING* mapping);
ZETLC_EXPORT BOOL SaveMapping(DWORD size, const ZETLC_MAPPING* mapping);
/* The call a save writes each chunk of a view back with; a seam for the tests. Null puts the
 * real one back; the one replaced is returned. */
typedef BOOL (*ZETLC_FLUSH_VIEW)(const void* address, size_t length);
ZETLC_EXPORT ZETLC_FLUSH_VIEW SetFlushViewSeam(ZETLC_FLUSH_VIEW flush);
ZETLC_EXPORT void DestroyMapping(ZETLC_MAPPING* mapping);
ZETLC_EXPORT ZETRESULT RenamePathFileNameCache(const char* folder);
ZETLC_EXPORT ZETRESULT DeletePathFileNameCache(const char* folder);
ZETLC_EXPORT BOOL CheckedSerial(const void* header, DWORD size);
ZETLC_EXPORT BOOL MustBeConvert(const ZETLC_CONFIG* config, const void* header);
ZETLC_EXPORT ZETRESULT Convert(const ZETLC_CONFIG* config, SCACHE** scache);
ZETLC_EXPORT ZETRESULT Populate(SCACHE* from, SCACHE* to);
ZETLC_EXPORT BOOL GetFileLength(const char* path, DWORD* size);
ZETLC_EXPORT void MD5GetFileHash(const void* buffer, DWORD length, unsigned char* digest);
ZETLC_EXPORT void BinToHex(const unsigned char* bytes, DWORD length, char* text);
ZETLC_EXPORT BOOL GetMd5Name(const char* text, const char* suffix, DWORD size, char* out);
/* The folder joined with the store's or the conversion's file name; the caller PFreeEx'es it. */
ZETLC_EXPORT char* DupPathFileNameCache(const char* folder, BOOL conversion);
ZETLC_EXPORT BOOL IsValidConfig(const ZETLC_CONFIG* config);

/* ---- Synchronised store -------------------------------------------------------- */

/* Every call holds the folder's cross-process lock (exclusive; shared for the dump) and drops
 * the store's iteration state before releasing it. */
typedef struct SCACHESYNC SCACHESYNC;

ZETLC_EXPORT ZETRESULT SCacheSyncCreate(DWORD mode, const ZETLC_CONFIG* config, SCACHESYNC** out);
ZETLC_EXPORT ZETRESULT SCacheSyncSearch(SCACHESYNC* sync, const unsigned char* key, unsigned char* colour,
                                        DWORD* size, void** data);
ZETLC_EXPORT ZETRESULT SCacheSyncQuickSearch(SCACHESYNC* sync, const DWORD* quick);
ZETLC_EXPORT ZETRESULT SCacheSyncInsert(SCACHESYNC* sync, const unsigned char* key, const DWORD* quick,
                                        unsigned char colour, const void* data, DWORD size);
ZETLC_EXPORT ZETRESULT SCacheSyncUpdate(SCACHESYNC* sync, const unsigned char* key, unsigned char colour,
                                        const void* data, DWORD size);
ZETLC_EXPORT ZETRESULT SCacheSyncDelete(SCACHESYNC* sync, const unsigned char* key);
ZETLC_EXPORT ZETRESULT SCacheSyncReset(SCACHESYNC* sync);
ZETLC_EXPORT ZETRESULT SCacheSyncSave(SCACHESYNC* sync);
ZETLC_EXPORT ZETRESULT SCacheSyncDump(SCACHESYNC* sync, const char* path);
ZETLC_EXPORT ZETRESULT SCacheSyncDestroy(SCACHESYNC** sync);

/* ---- The cache interface ------------------------------------------------------- */

#define ZETLC_CACHE_MAGIC 0x5EF6A2CBu
#define ZETLC_OBJECT_MAGIC 0xABCDEF12u

#define ZETLC_CACHE_PROP_MODE 0u
#define ZETLC_CACHE_PROP_SIZE 1u
#define ZETLC_CACHE_PROP_DATA_SIZE 2u
#define ZETLC_CACHE_PROP_FOLDER 3u
#define ZETLC_CACHE_PROP_COLOUR_2 4u
#define ZETLC_CACHE_PROP_COLOUR_1 5u
#define ZETLC_CACHE_PROP_COLOUR_0 6u
#define ZETLC_CACHE_PROP_FLUSH_PERIOD 7u

#define ZETLC_OBJECT_PROP_QUICK_ID 0u
#define ZETLC_OBJECT_PROP_KEY 1u
#define ZETLC_OBJECT_PROP_DATA 2u
#define ZETLC_OBJECT_PROP_COLOUR 3u

#define ZETLC_ACTION_SEARCH 0u
#define ZETLC_ACTION_UPDATE 1u
#define ZETLC_ACTION_INSERT 2u
#define ZETLC_ACTION_DELETE 3u

#define ZETLC_NO_FLUSH 0xFFFFFFFFu

ZETLC_EXPORT ZETRESULT ZETLC_CreateCache(void** cache);
ZETLC_EXPORT ZETRESULT ZETLC_SetPropertyCache(void* cache, DWORD id, const void* value, DWORD length);
ZETLC_EXPORT ZETRESULT ZETLC_GetPropertyCache(void* cache, DWORD id, void* buffer, DWORD* length);
ZETLC_EXPORT ZETRESULT ZETLC_Initialize(void* cache);
ZETLC_EXPORT ZETRESULT ZETLC_Action(void* cache, DWORD action, void* object);
ZETLC_EXPORT ZETRESULT ZETLC_Reset(void* cache);
ZETLC_EXPORT ZETRESULT ZETLC_Dump(void* cache, const char* path);
ZETLC_EXPORT ZETRESULT ZETLC_UnInitialize(void* cache);
ZETLC_EXPORT ZETRESULT ZETLC_ReleaseCache(void* cache);
ZETLC_EXPORT ZETRESULT ZETLC_CreateObject(void** object);
ZETLC_EXPORT ZETRESULT ZETLC_SetPropertyObject(void* object, DWORD id, const void* value, DWORD length);
ZETLC_EXPORT ZETRESULT ZETLC_GetPropertyObject(void* object, DWORD id, void* buffer, DWORD* length);
ZETLC_EXPORT ZETRESULT ZETLC_ReleaseObject(void* object);

/* The memo in front of the cache: a file's identity (ZETLC_IDENTITY_SIZE bytes as the file
 * layer gives it: device, inode, size, modification and status-change times) to the key and
 * quick id its content gave, so that an unchanged file is not read again to find its key.
 * Held in this process only; ZETLC_Reset and the cache's release empty it. Recall answers
 * ZETLC_ERROR_NOT_FOUND unless the identity and the stamp are exactly those kept. */
#define ZETLC_IDENTITY_SIZE 40u
ZETLC_EXPORT ZETRESULT ZETLC_RecallKey(void* cache, const void* identity, DWORD stamp, void* key, DWORD* quick);
ZETLC_EXPORT ZETRESULT ZETLC_KeepKey(void* cache, const void* identity, DWORD stamp, const void* key, DWORD quick);
/* The library's load and unload hooks; each runs once per process. */
ZETLC_EXPORT void UNIX_Init(void);
ZETLC_EXPORT void UNIX_Free(void);

#ifdef __cplusplus
}
#endif

#endif
