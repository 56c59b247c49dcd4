/* The kit's analysis plug-in 0x00080001: compares the patterns of the kit signature sets it was
 * handed with the first bytes of an element, through each set's index, and records a detection
 * in the analysis configuration. When the engine runs a scan cache, a verdict reached with the same sets is
 * taken from it instead. */
#include "cache.h"
#include "sigindex.h"
#include "sigshare.h"

#define TYPE_ANALYSIS 8u
#define PLUGIN_SCAN 0x00080001u
#define ANALYSIS_SLOTS 6
#define HEAD_ON_STACK 4096u

#define ITEM_DETECTION 0x0401011Au
#define ITEM_RESULT 0x04010125u
#define ITEM_DETECTION_COUNT_HINT 0x04010123u
#define DETECTION_STATUS 0x04020128u
#define DETECTION_CLASS 0x0402012Au
#define DETECTION_TYPE 0x0402012Bu
#define DETECTION_ACTION 0x0402012Cu
#define DETECTION_IDENTIFIER 0x0402012Du
#define DETECTION_RESERVED_1 0x0402012Eu
#define DETECTION_RESERVED_2 0x04020131u
#define DETECTION_OBJECT_TYPE 4001u
/* The access plug-in of disk files. */
#define ACCESS_FILES 0x10000001u

u32 DATAMNGR_CreateChildObject(KIT_OBJECT* parent, u32 type, KIT_OBJECT** object);
u32 DATAMNGR_SetValue(KIT_OBJECT* object, u32 key, const void* value, u32 size, void* destroy, u32 flags);

typedef struct SCANNER {
    void* access;
    KIT_OBJECT* sysconfig;
    PATTERN_SET* sets;
    u32 stamp; /* of the sets held */
    SCAN_CACHE cache;
} SCANNER;

typedef void (*ANALYSIS_ENTRY)(KIT_OBJECT* config, void* record);

static u32 identifiers[] = {PLUGIN_SCAN};

static void free_set(PATTERN_SET* set)
{
    if (set == 0)
        return;
    sigshare_release(set->loaded);
    Pfree(set);
}

static u32 scan_initialize(void* loader, SCANNER** instance)
{
    (void)loader;
    if (instance == 0)
        return KIT_E_INVALID_PARAMETER;
    SCANNER* created = Pmalloc(sizeof(SCANNER));
    if (created == 0)
        return KIT_E_NO_MEMORY;
    kit_zero(created, sizeof(SCANNER));
    *instance = created;
    return KIT_OK;
}

static u32 scan_finalize(SCANNER* scanner)
{
    if (scanner == 0)
        return KIT_E_INVALID_PARAMETER;
    while (scanner->sets != 0) {
        PATTERN_SET* gone = scanner->sets;
        scanner->sets = gone->next;
        free_set(gone);
    }
    scan_cache_unbind(&scanner->cache);
    Pfree(scanner);
    return KIT_OK;
}

static u32 scan_get_config(SCANNER* scanner, u32 item, void* value, u32 size)
{
    (void)scanner;
    (void)item;
    (void)value;
    (void)size;
    return KIT_W_NOT_SUPPORTED;
}

static u32 scan_set_config(SCANNER* scanner, u32 item, u32 value, u32 size)
{
    (void)size;
    if (scanner == 0)
        return KIT_E_INVALID_PARAMETER;
    if (item == KIT_ITEM_ACCESS)
        scanner->access = (void*)value;
    else if (item == KIT_ITEM_SYSCONFIG)
        scanner->sysconfig = (KIT_OBJECT*)value;
    return KIT_OK;
}

typedef struct MAPPED_ENTRY {
    u32 fileType;
    const u8* view;
    u32 size;
} MAPPED_ENTRY;

typedef struct MAPPED_SET {
    u32 magic;
    u32 count;
    const MAPPED_ENTRY* entries;
} MAPPED_SET;

/* Takes the kit sets of the mapped files as loaded for the whole process: no pointer into a view
 * outlives its mapping, and the instances handed the same files share one copy and index. */
static u32 scan_update(SCANNER* scanner, u32 magic, const MAPPED_SET* mapped, u32 size)
{
    if (scanner == 0 || mapped == 0 || size < sizeof(MAPPED_SET))
        return KIT_E_INVALID_PARAMETER;
    u32 kitFiles = 0;
    for (u32 i = 0; i < mapped->count; ++i)
        if (sigset_is_kit_set(mapped->entries[i].view, mapped->entries[i].size))
            ++kitFiles;
    if (kitFiles == 0)
        return KIT_W_NOT_HANDLED;
    SET_VIEW* files = Pmalloc(kitFiles * sizeof(SET_VIEW));
    PATTERN_SET* set = Pmalloc(sizeof(PATTERN_SET));
    if (files == 0 || set == 0) {
        Pfree(files);
        Pfree(set);
        return KIT_E_NO_MEMORY;
    }
    u32 n = 0;
    for (u32 i = 0; i < mapped->count; ++i) {
        const MAPPED_ENTRY* e = &mapped->entries[i];
        if (sigset_is_kit_set(e->view, e->size)) {
            files[n].view = e->view;
            files[n].size = e->size;
            ++n;
        }
    }
    LOADED_SET* loaded = 0;
    const u32 r = sigshare_acquire(files, kitFiles, &loaded);
    Pfree(files);
    if (r != KIT_OK) {
        Pfree(set);
        return r;
    }
    set->magic = magic;
    set->count = loaded->count;
    set->reach = loaded->reach;
    set->crc = loaded->crc;
    set->patterns = loaded->patterns;
    set->index = loaded->index;
    set->loaded = loaded;
    /* The new patterns of a magic replace its earlier ones. */
    for (PATTERN_SET** link = &scanner->sets; *link != 0; link = &(*link)->next) {
        if ((*link)->magic == magic) {
            PATTERN_SET* old = *link;
            *link = old->next;
            free_set(old);
            break;
        }
    }
    set->next = scanner->sets;
    scanner->sets = set;
    scanner->stamp = scan_cache_stamp(scanner->sets);
    return KIT_OK;
}

static const PATTERN* first_match(const SCANNER* scanner, const u8* data, u32 length)
{
    for (const PATTERN_SET* set = scanner->sets; set != 0; set = set->next) {
        const PATTERN* p = sigindex_first_match(set->index, data, length);
        if (p != 0)
            return p;
    }
    return 0;
}

static u32 reach_of(const SCANNER* scanner)
{
    u32 reach = 0;
    for (const PATTERN_SET* set = scanner->sets; set != 0; set = set->next)
        if (set->reach > reach)
            reach = set->reach;
    return reach;
}

static u32 set_u32(KIT_OBJECT* object, u32 key, u32 value)
{
    return DATAMNGR_SetValue(object, key, &value, 4, 0, 0);
}

static u32 record_detection(KIT_OBJECT* config, const PATTERN* p)
{
    KIT_OBJECT* detection = 0;
    u32 r = DATAMNGR_CreateChildObject(config, DETECTION_OBJECT_TYPE, &detection);
    if (KIT_FAILED(r))
        return r;
    const u8 cls = (u8)p->cls;
    r = set_u32(detection, DETECTION_STATUS, 0);
    if (!KIT_FAILED(r))
        r = DATAMNGR_SetValue(detection, DETECTION_CLASS, &cls, 1, 0, 0);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_TYPE, p->type);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_ACTION, p->action);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_IDENTIFIER, p->identifier);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_RESERVED_1, 0);
    if (!KIT_FAILED(r))
        r = set_u32(detection, DETECTION_RESERVED_2, 0);
    if (!KIT_FAILED(r))
        r = DATAMNGR_SetValue(config, ITEM_DETECTION, &detection, 4, 0, 0);
    if (!KIT_FAILED(r))
        r = set_u32(config, ITEM_DETECTION_COUNT_HINT, 0);
    return r;
}

/* The sets' verdict on the element's first bytes, read from its start. */
static u32 scan_head(SCANNER* scanner, KIT_OBJECT* element, const PATTERN** found)
{
    *found = 0;
    const u32 reach = reach_of(scanner);
    if (reach == 0)
        return KIT_OK;
    /* Sets that look only at an element's first bytes, as most do, cost no allocation. */
    u8 near[HEAD_ON_STACK];
    u8* data = reach <= HEAD_ON_STACK ? near : Pmalloc(reach);
    if (data == 0)
        return KIT_E_NO_MEMORY;
    u32 done = 0;
    u32 r = ACCESS_Seek(scanner->access, element, 0, 0);
    /* A read may stop short of what was asked; a pattern past it must still be seen. */
    if (!KIT_FAILED(r))
        r = scan_read_some(scanner->access, element, data, reach, &done);
    if (!KIT_FAILED(r))
        *found = first_match(scanner, data, done);
    if (data != near)
        Pfree(data);
    return r;
}

/* The file's identity, when the file layer gave it one. */
static int identity_of(KIT_OBJECT* element, u8* identity)
{
    u32 size = FILE_IDENTITY_SIZE;
    return ZETFWDAT_GetValue(element, KEY_FILE_IDENTITY, identity, &size) == KIT_OK && size == FILE_IDENTITY_SIZE;
}

/* The key is the MD5 of the content the identity names: the report of the file takes it from
 * here instead of reading the file once more. Failing to leave it only costs that read. */
static void leave_digest(KIT_OBJECT* element, const u8* key)
{
    ZETFWDAT_SetValue(element, KEY_CONTENT_DIGEST, key, CONTENT_DIGEST_SIZE, 0, 0);
}

/* Whether the element is a disk file rather than an archive's or a message's member. */
static int of_files(KIT_OBJECT* element)
{
    u32 plugin = 0;
    u32 size = sizeof plugin;
    return ZETFWDAT_GetValue(element, KEY_ACCESS_PLUGIN, &plugin, &size) != KIT_OK || plugin == ACCESS_FILES;
}

/* The verdict through the cache: kept when the entry was reached with the sets held, else
 * scanned and stored. A file the memo knows unchanged is not read to find its key, and read
 * only as far as the sets look when the cache has no verdict for it. KIT_OK with *decided 0
 * leaves the element to the plain scan. */
static u32 analyze_cached(SCANNER* scanner, void* cache, KIT_OBJECT* element, const PATTERN** found,
                          CACHED_VERDICT* verdict, u32* decided)
{
    *decided = 0;
    const u32 stamp = scanner->stamp;
    u8 identity[FILE_IDENTITY_SIZE];
    const int identified = identity_of(element, identity);
    u8 key[CACHE_KEY_SIZE];
    u32 quick = 0;
    u32 hit = 0;
    u32 stale = 0;
    if (identified && scan_cache_recall(&scanner->cache, cache, identity, stamp, key, &quick)) {
        leave_digest(element, key);
        scan_cache_lookup(&scanner->cache, cache, quick, key, stamp, verdict, &hit, &stale);
        if (hit) {
            *found = verdict->detected ? &verdict->pattern : 0;
        } else {
            const u32 r = scan_head(scanner, element, found);
            if (KIT_FAILED(r))
                return r;
            scan_cache_store(&scanner->cache, cache, quick, key, stamp, *found, stale);
        }
        *decided = 1;
        return KIT_OK;
    }
    u8* head = Pmalloc(SIGSET_REACH);
    if (head == 0)
        return KIT_E_NO_MEMORY;
    u32 headLength = 0;
    u32 size = 0;
    if (scan_cache_read(scanner->access, element, head, SIGSET_REACH, &headLength, &size, key) != KIT_OK) {
        Pfree(head);
        return KIT_OK;
    }
    quick = scan_cache_quick_id(size, head);
    scan_cache_lookup(&scanner->cache, cache, quick, key, stamp, verdict, &hit, &stale);
    if (hit) {
        *found = verdict->detected ? &verdict->pattern : 0;
    } else {
        const u32 reach = reach_of(scanner);
        *found = first_match(scanner, head, headLength < reach ? headLength : reach);
        scan_cache_store(&scanner->cache, cache, quick, key, stamp, *found, stale);
    }
    Pfree(head);
    /* The content read matched the size the element reported, so the key is the identity's. */
    if (identified)
        scan_cache_keep(&scanner->cache, cache, identity, stamp, key, quick);
    /* A member has no identity to remember, but its report needs the same digest: reading the
     * member once more for it would double what each reported member costs. A disk file without
     * an identity may be open for writing, and its report digests it as it is then. */
    if (identified || !of_files(element))
        leave_digest(element, key);
    *decided = 1;
    return KIT_OK;
}

static u32 scan_analyze(
    SCANNER* scanner, KIT_OBJECT* element, KIT_OBJECT* config, ANALYSIS_ENTRY entry, void* record, u32* state)
{
    if (scanner == 0 || element == 0 || config == 0 || entry == 0)
        return KIT_E_INVALID_PARAMETER;
    const PATTERN* found = 0;
    CACHED_VERDICT verdict;
    u32 decided = 0;
    void* cache = scanner->access != 0 ? scan_cache_of(&scanner->cache, scanner->sysconfig) : 0;
    if (cache != 0) {
        const u32 r = analyze_cached(scanner, cache, element, &found, &verdict, &decided);
        if (KIT_FAILED(r))
            return r;
    }
    if (!decided && scanner->access != 0) {
        const u32 r = scan_head(scanner, element, &found);
        if (KIT_FAILED(r))
            return r;
    }
    u32 r = found != 0 ? record_detection(config, found) : KIT_OK;
    if (!KIT_FAILED(r))
        r = set_u32(config, ITEM_RESULT, 0);
    if (KIT_FAILED(r))
        return r;
    entry(config, record);
    if (state != 0)
        *state = 1;
    return KIT_OK;
}

static void* const table[ANALYSIS_SLOTS] = {
    (void*)scan_analyze,
    (void*)scan_finalize,
    (void*)scan_get_config,
    (void*)scan_set_config,
    (void*)scan_initialize,
    (void*)scan_update,
};

u32 PLGLOADER_GetTypes(u32* types)
{
    *types = TYPE_ANALYSIS;
    return KIT_OK;
}

u32 PLGLOADER_GetIDs(u32 type, u32** out, u32* count)
{
    return kit_list_plugins(type, TYPE_ANALYSIS, identifiers, 1, out, count);
}

u32 PLGLOADER_GetPointers(u32 identifier, u32 kind, void* const** out)
{
    if (kind != 1 || out == 0)
        return KIT_E_INVALID_PARAMETER;
    if (identifier != PLUGIN_SCAN)
        return KIT_E_NOT_FOUND;
    *out = table;
    return KIT_OK;
}
