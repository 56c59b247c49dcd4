/* The plug-in's side of the scan cache. Every failure of the cache only means "scan": a
 * verdict is never lost or changed because the cache could not answer. */
#include "cache.h"

#define ITEM_CACHE_LIBRARY 0x0102003Au
#define ITEM_CACHE_HANDLE 0x01020028u
#define LIBRARY_NAME_SIZE 260u

#define OBJECT_QUICK_ID 0u
#define OBJECT_KEY 1u
#define OBJECT_DATA 2u
#define OBJECT_COLOUR 3u
#define ACTION_SEARCH 0u
#define ACTION_UPDATE 1u
#define ACTION_INSERT 2u
#define CACHE_NOT_FOUND 0x80000000u

/* The technology a stored detection names as the one that found it; 0 for no detection. */
#define WINNER_ANALYSIS 8u

u32 DATAMNGR_GetValue(KIT_OBJECT* object, u32 key, void* buffer, u32* size);

u32 CRC32_Mem3K(const void* buffer, u32 length, u32 previous);
/* The engine's MD5 context: its layout is the same on both sides of the bridge. */
typedef struct KIT_MD5 {
    u32 state[4];
    u64 count;
    u8 buffer[64];
} KIT_MD5;
void MD5Init(KIT_MD5* context);
void MD5Update(KIT_MD5* context, const void* data, u32 length);
void MD5Final(u8* digest, KIT_MD5* context);
void* OSUtil_LoadLibraryExUTF8(const char* path);
void* OSUtil_GetProcAddress(void* handle, const char* name);
int OSUtil_FreeLibrary(void* handle);

static void bind(SCAN_CACHE* b, KIT_OBJECT* sysconfig)
{
    char name[LIBRARY_NAME_SIZE];
    u32 size = LIBRARY_NAME_SIZE - 1;
    b->state = 2;
    if (KIT_FAILED(DATAMNGR_GetValue(sysconfig, ITEM_CACHE_LIBRARY, name, &size)) || size < 2
        || size > LIBRARY_NAME_SIZE - 1)
        return;
    name[size] = 0;
    void* library = OSUtil_LoadLibraryExUTF8(name);
    if (library == 0)
        return;
    b->createObject = (CACHE_CREATE_OBJECT)OSUtil_GetProcAddress(library, "ZETLC_CreateObject");
    b->setObject = (CACHE_SET_OBJECT)OSUtil_GetProcAddress(library, "ZETLC_SetPropertyObject");
    b->getObject = (CACHE_GET_OBJECT)OSUtil_GetProcAddress(library, "ZETLC_GetPropertyObject");
    b->action = (CACHE_ACTION)OSUtil_GetProcAddress(library, "ZETLC_Action");
    b->releaseObject = (CACHE_RELEASE_OBJECT)OSUtil_GetProcAddress(library, "ZETLC_ReleaseObject");
    if (b->createObject == 0 || b->setObject == 0 || b->getObject == 0 || b->action == 0 || b->releaseObject == 0) {
        OSUtil_FreeLibrary(library);
        return;
    }
    /* A cache library without a memo still serves: every file is then read to find its key. */
    b->recallKey = (CACHE_RECALL_KEY)OSUtil_GetProcAddress(library, "ZETLC_RecallKey");
    b->keepKey = (CACHE_KEEP_KEY)OSUtil_GetProcAddress(library, "ZETLC_KeepKey");
    b->library = library;
    __sync_synchronize();
    b->state = 1;
}

void* scan_cache_of(SCAN_CACHE* b, KIT_OBJECT* sysconfig)
{
    if (b == 0 || sysconfig == 0)
        return 0;
    u32 handle = 0;
    u32 size = 4;
    if (KIT_FAILED(DATAMNGR_GetValue(sysconfig, ITEM_CACHE_HANDLE, &handle, &size)) || size != 4 || handle == 0)
        return 0;
    if (b->state == 0) {
        kit_lock_take(&b->lock);
        if (b->state == 0)
            bind(b, sysconfig);
        kit_lock_give(&b->lock);
    }
    return b->state == 1 ? (void*)handle : 0;
}

void scan_cache_unbind(SCAN_CACHE* b)
{
    if (b != 0 && b->library != 0)
        OSUtil_FreeLibrary(b->library);
    if (b != 0)
        kit_zero(b, sizeof(SCAN_CACHE));
}

static void put_u32(u8* out, u32 value)
{
    out[0] = (u8)value;
    out[1] = (u8)(value >> 8);
    out[2] = (u8)(value >> 16);
    out[3] = (u8)(value >> 24);
}

u32 scan_cache_quick_id(u32 size, const u8* head)
{
    u8 length[4];
    put_u32(length, size);
    const u32 crc = CRC32_Mem3K(length, 4, 0);
    return CRC32_Mem3K(head, size < CACHE_QUICK_BYTES ? size : CACHE_QUICK_BYTES, crc);
}

u32 scan_cache_stamp(const PATTERN_SET* sets)
{
    /* In order of magic, so that the order in which the sets arrived does not matter. */
    u32 stamp = 0;
    u32 after = 0;
    int first = 1;
    for (;;) {
        const PATTERN_SET* next = 0;
        for (const PATTERN_SET* s = sets; s != 0; s = s->next)
            if ((first || s->magic > after) && (next == 0 || s->magic < next->magic))
                next = s;
        if (next == 0)
            return stamp;
        u8 fields[8];
        put_u32(fields, next->magic);
        put_u32(fields + 4, next->crc);
        stamp = CRC32_Mem3K(fields, 8, stamp);
        after = next->magic;
        first = 0;
    }
}

static void encode(u8* record, const PATTERN* found, u32 stamp)
{
    kit_zero(record, CACHE_RECORD_SIZE);
    if (found != 0) {
        record[0] = (u8)found->cls;
        put_u32(record + 1, found->identifier);
        record[5] = (u8)found->action;
        record[6] = (u8)found->type;
        put_u32(record + 7, found->identifier);
        record[11] = WINNER_ANALYSIS;
    }
    put_u32(record + 12, stamp);
}

static void decode(const u8* record, CACHED_VERDICT* verdict)
{
    kit_zero(verdict, sizeof(CACHED_VERDICT));
    verdict->detected = record[11] == WINNER_ANALYSIS;
    verdict->pattern.cls = record[0];
    verdict->pattern.identifier = kit_read_u32(record + 1);
    verdict->pattern.action = record[5];
    verdict->pattern.type = record[6];
}

u32 scan_cache_lookup(SCAN_CACHE* b, void* cache, u32 quick, const u8* key, u32 stamp, CACHED_VERDICT* verdict,
                      u32* found, u32* stale)
{
    *found = 0;
    *stale = 0;
    void* object = 0;
    u32 r = b->createObject(&object);
    if (r != 0)
        return r;
    /* The quick id first: a miss there means an element never seen, and the key search is spared. */
    r = b->setObject(object, OBJECT_QUICK_ID, &quick, 4);
    if (r == 0)
        r = b->action(cache, ACTION_SEARCH, object);
    if (r == 0)
        r = b->setObject(object, OBJECT_KEY, key, CACHE_KEY_SIZE);
    if (r == 0)
        r = b->action(cache, ACTION_SEARCH, object);
    if (r == 0) {
        u8 record[CACHE_RECORD_SIZE];
        u32 length = CACHE_RECORD_SIZE;
        if (b->getObject(object, OBJECT_DATA, record, &length) == 0 && length == CACHE_RECORD_SIZE
            && kit_read_u32(record + 12) == stamp) {
            decode(record, verdict);
            *found = 1;
        } else {
            /* Reached with other signature sets, or not a record of ours: scanned again. */
            *stale = 1;
        }
    }
    b->releaseObject(object);
    return r == CACHE_NOT_FOUND ? KIT_OK : r;
}

u32 scan_cache_store(SCAN_CACHE* b, void* cache, u32 quick, const u8* key, u32 stamp, const PATTERN* found,
                     u32 stale)
{
    if (found != 0 && (found->cls > 0xFFu || found->action > 0xFFu || found->type > 0xFFu))
        return KIT_OK;
    u8 record[CACHE_RECORD_SIZE];
    encode(record, found, stamp);
    void* object = 0;
    u32 r = b->createObject(&object);
    if (r != 0)
        return r;
    const u8 colour = 0;
    r = b->setObject(object, OBJECT_QUICK_ID, &quick, 4);
    if (r == 0)
        r = b->setObject(object, OBJECT_KEY, key, CACHE_KEY_SIZE);
    if (r == 0)
        r = b->setObject(object, OBJECT_COLOUR, &colour, 1);
    if (r == 0)
        r = b->setObject(object, OBJECT_DATA, record, CACHE_RECORD_SIZE);
    if (r == 0)
        r = b->action(cache, stale ? ACTION_UPDATE : ACTION_INSERT, object);
    /* A stale entry that went between the search and now is inserted afresh. */
    if (r == CACHE_NOT_FOUND && stale)
        r = b->action(cache, ACTION_INSERT, object);
    b->releaseObject(object);
    return r;
}

int scan_cache_recall(SCAN_CACHE* b, void* cache, const u8* identity, u32 stamp, u8* key, u32* quick)
{
    return b->recallKey != 0 && b->recallKey(cache, identity, stamp, key, quick) == 0;
}

void scan_cache_keep(SCAN_CACHE* b, void* cache, const u8* identity, u32 stamp, const u8* key, u32 quick)
{
    if (b->keepKey != 0)
        b->keepKey(cache, identity, stamp, key, quick);
}

/* A read at the end may answer with a warning (no more items, short read) rather than nothing
 * read. */
u32 scan_read_some(void* access, KIT_OBJECT* element, u8* buffer, u32 size, u32* got)
{
    *got = 0;
    while (*got < size) {
        u64 done = 0;
        const u32 r = ACCESS_Read(access, buffer + *got, 1, size - *got, element, &done);
        if (r >= 0xC0000000u)
            return r;
        *got += (u32)done;
        if (done == 0 || r != KIT_OK)
            break;
    }
    return KIT_OK;
}

u32 scan_cache_read(void* access, KIT_OBJECT* element, u8* head, u32 headSize, u32* headLength, u32* size, u8* key)
{
    u64 length = 0;
    u32 r = ACCESS_Filelength(access, element, &length);
    if (KIT_FAILED(r))
        return r;
    if (length > 0xFFFFFFFFu)
        return KIT_W_NOT_SUPPORTED;
    r = ACCESS_Seek(access, element, 0, 0);
    if (!KIT_FAILED(r))
        r = scan_read_some(access, element, head, headSize, headLength);
    if (KIT_FAILED(r))
        return r;
    KIT_MD5 md5;
    MD5Init(&md5);
    MD5Update(&md5, head, *headLength);
    u32 total = *headLength;
    if (*headLength == headSize) {
        u8* chunk = Pmalloc(CACHE_READ_CHUNK);
        if (chunk == 0)
            return KIT_E_NO_MEMORY;
        for (;;) {
            u32 got = 0;
            r = scan_read_some(access, element, chunk, CACHE_READ_CHUNK, &got);
            if (KIT_FAILED(r) || got == 0)
                break;
            MD5Update(&md5, chunk, got);
            total += got;
        }
        Pfree(chunk);
        if (KIT_FAILED(r))
            return r;
    }
    MD5Final(key, &md5);
    /* Content that is not the length the element reports (it changed while read) is not keyed. */
    if (total != (u32)length)
        return KIT_W_SHORT_READ;
    *size = total;
    return KIT_OK;
}
