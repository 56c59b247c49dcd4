/* The scan cache as the analysis plug-in uses it: the library and the cache that the engine
 * names in the system configuration, verdicts keyed by the MD5 of an element's content, and a
 * stamp of the signature sets each verdict was reached with. */
#ifndef HX_KIT_SCAN_CACHE_H
#define HX_KIT_SCAN_CACHE_H

#include "sigset.h"

#define CACHE_KEY_SIZE 16u
#define CACHE_QUICK_BYTES 4096u
#define CACHE_RECORD_SIZE 16u
#define CACHE_READ_CHUNK 65536u

typedef u32 (*CACHE_CREATE_OBJECT)(void** object);
typedef u32 (*CACHE_SET_OBJECT)(void* object, u32 id, const void* value, u32 length);
typedef u32 (*CACHE_GET_OBJECT)(void* object, u32 id, void* buffer, u32* length);
typedef u32 (*CACHE_ACTION)(void* cache, u32 action, void* object);
typedef u32 (*CACHE_RELEASE_OBJECT)(void* object);
typedef u32 (*CACHE_RECALL_KEY)(void* cache, const void* identity, u32 stamp, void* key, u32* quick);
typedef u32 (*CACHE_KEEP_KEY)(void* cache, const void* identity, u32 stamp, const void* key, u32 quick);

/* The library, bound once on first use; a library that cannot be bound is not tried again. */
typedef struct SCAN_CACHE {
    kit_lock lock;
    u32 state; /* 0 not tried, 1 bound, 2 unusable */
    void* library;
    CACHE_CREATE_OBJECT createObject;
    CACHE_SET_OBJECT setObject;
    CACHE_GET_OBJECT getObject;
    CACHE_ACTION action;
    CACHE_RELEASE_OBJECT releaseObject;
    /* The memo of keys by file identity; 0 when the library has none. */
    CACHE_RECALL_KEY recallKey;
    CACHE_KEEP_KEY keepKey;
} SCAN_CACHE;

/* What the plug-in keeps of a verdict: no detection, or the detecting pattern's fields. */
typedef struct CACHED_VERDICT {
    u32 detected;
    PATTERN pattern;
} CACHED_VERDICT;

/* The cache the system configuration names, with its library bound; 0 when there is none. */
void* scan_cache_of(SCAN_CACHE* binding, KIT_OBJECT* sysconfig);
/* Unloads the library. */
void scan_cache_unbind(SCAN_CACHE* binding);

/* CRC-32 of the size (u32, little-endian) followed by the first min(size, 4096) bytes. */
u32 scan_cache_quick_id(u32 size, const u8* head);
/* The stamp of the signature sets held: their magics and contents, in order of magic. */
u32 scan_cache_stamp(const PATTERN_SET* sets);

/* Fills as much of the buffer as the element still has from where it stands; *got 0 at its end. */
u32 scan_read_some(void* access, KIT_OBJECT* element, u8* buffer, u32 size, u32* got);

/* 1 with the key and quick id the cache's memo holds for a file identity (FILE_IDENTITY_SIZE
 * bytes) reached with `stamp`. */
int scan_cache_recall(SCAN_CACHE* binding, void* cache, const u8* identity, u32 stamp, u8* key, u32* quick);
/* Tells the memo the key an identity's content gave. */
void scan_cache_keep(SCAN_CACHE* binding, void* cache, const u8* identity, u32 stamp, const u8* key, u32 quick);

/* Reads an element from its start: its first bytes into `head` (at most headSize), its size,
 * and the MD5 of its whole content into `key`. Not KIT_OK when the content cannot be keyed. */
u32 scan_cache_read(void* access, KIT_OBJECT* element, u8* head, u32 headSize, u32* headLength, u32* size, u8* key);

/* The verdict stored for a key when its quick id is known and the entry carries `stamp`;
 * KIT_OK with *found set when usable, *found 0 when the element must be scanned (*stale 1 when
 * an entry of the key exists but was reached with other sets). */
u32 scan_cache_lookup(SCAN_CACHE* binding, void* cache, u32 quick, const u8* key, u32 stamp, CACHED_VERDICT* verdict,
                      u32* found, u32* stale);
/* Stores a scan's verdict (inserted with colour 0, or updating a stale entry); a verdict whose
 * fields do not fit the record is not stored. */
u32 scan_cache_store(SCAN_CACHE* binding, void* cache, u32 quick, const u8* key, u32 stamp, const PATTERN* found,
                     u32 stale);

#endif
