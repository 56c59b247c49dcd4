/* Access plug-in 0x10000020: the members of a ZIP archive, through libZetfcmp's item interface,
 * and the content of a GZIP file (gzip.c), which the identification gives to the same plug-in.
 * The archive is read whole into memory once per enumeration; the reader checks every offset
 * and length the archive gives against that buffer. Found elements name a member; opening one
 * extracts it into a buffer of its own, which is then read as a memory element.
 *
 * Archives are outside input and a small archive can declare a huge member: a member declaring
 * more than 64 MiB is refused (0xC000000F, which a walk reports as a member that did not open),
 * and an archive above 256 MiB is not enumerated. */
#include "parts.h"
#include "split.h"

#define LARGEST_ARCHIVE 0x10000000u
#define LARGEST_MEMBER 0x04000000u
#define KIT_E_TOO_LARGE 0xC000000Fu
#define GZIP_MAGIC 0x00088B1Fu
#define SPLIT_MARKER 0x08074B50u
#define NO_SIZE 0xFFFFFFFFu
#define ARCHIVE_TAG 0x50495A48u /* "HZIP" */

/* One archive's bytes and the item handle over them. The enumeration and every found element
 * hold a reference, so a found element can still be opened after the walk moved on. */
typedef struct ARCHIVE {
    u32 tag; /* tells an archive from a GZIP file's member list */
    INSTANCE* owner;
    u8* bytes;
    u32 length;
    void* items;   /* libZetfcmp's handle, standing on item `current` (1-based) */
    u32 current;
    u32 references;
    kit_lock lock; /* the handle moves: one extraction at a time */
} ARCHIVE;

/* What a found element stands for. */
typedef struct MEMBER {
    ARCHIVE* archive;
    u32 item;
    u32 declared; /* NO_SIZE when the archive gives none that fits 31 bits */
} MEMBER;

static void archive_release(ARCHIVE* archive)
{
    kit_lock_take(&archive->lock);
    const u32 left = --archive->references;
    kit_lock_give(&archive->lock);
    if (left != 0)
        return;
    if (archive->items != 0)
        FindCloseARC(archive->items);
    Pfree(archive->bytes);
    Pfree(archive);
}

static void member_dispose(void* shared)
{
    MEMBER* member = shared;
    archive_release(member->archive);
    Pfree(member);
}

static u32 zip_initialize(void* loader, INSTANCE** instance)
{
    u32 r = common_initialize(loader, instance);
    if (r == KIT_OK)
        (*instance)->plugin = PLUGIN_ZIP;
    return r;
}

/* Puts the item handle on an item, from the first item again when it has gone past it. */
static u32 stand_on(ARCHIVE* archive, u32 item)
{
    if (archive->items == 0 || archive->current > item) {
        if (archive->items != 0)
            FindCloseARC(archive->items);
        archive->items = 0;
        archive->current = 0;
        /* Bytes before the archive (a marker, a self-extractor's program) are the reader's to
         * place, by where the directory says the entries are. */
        const u32 r = FindFirstARC(archive->bytes, (int)archive->length, &archive->items);
        if (r != KIT_OK) {
            archive->items = 0;
            return KIT_FAILED(r) ? r : KIT_E_BAD_FORMAT;
        }
        archive->current = 1;
    }
    while (archive->current < item) {
        const u32 r = FindNextARC(archive->items);
        if (r != KIT_OK)
            return r;
        ++archive->current;
    }
    return KIT_OK;
}

/* A found element for the item the handle stands on; the caller holds the archive's lock. The
 * element takes its reference last, once nothing can fail any more. */
static u32 found_element(ARCHIVE* archive, KIT_OBJECT** element)
{
    const char* name = 0;
    u32 declared = NO_SIZE;
    if (GetNameARC(archive->items, &name) != KIT_OK || name == 0)
        name = "";
    if (GetSizeARC(archive->items, &declared) != KIT_OK)
        declared = NO_SIZE;
    MEMBER* member = Pmalloc(sizeof(MEMBER));
    if (member == 0)
        return KIT_E_NO_MEMORY;
    ELEMENT_STATE* state = 0;
    u32 r = element_create(archive->owner, KIND_FILE, element, &state);
    if (r != KIT_OK) {
        Pfree(member);
        return r;
    }
    u32 n = kit_length(name);
    if (n >= PATH_ROOM)
        n = PATH_ROOM - 1;
    kit_copy(state->path, name, n);
    state->path[n] = 0;
    state->size = declared;
    /* The name is the member's whole path inside the archive, not its last component. */
    r = element_describe(*element, declared == NO_SIZE ? 0 : declared, 0);
    if (r == KIT_OK)
        r = element_set_u32(*element, KEY_NAME, (u32)state->path, 1);
    if (r != KIT_OK) {
        element_destroy(*element);
        *element = 0;
        Pfree(member);
        return r;
    }
    member->archive = archive;
    member->item = archive->current;
    member->declared = declared;
    ++archive->references;
    state->shared = member;
    state->dispose = member_dispose;
    return KIT_OK;
}

/* A file of an archive split over several: the first and the middle ones have no directory, the
 * last names members whose data lies in the others, so none can be listed alone. It is reported as one
 * member that did not open, never passed as an empty archive. */
static u32 split_segment(PARTS* parts)
{
    static const char name[] = "split archive";
    return parts_add(parts, name, sizeof name - 1, 0, 0, 0, PART_UNREADABLE);
}

static u32 zip_find_first(
    INSTANCE* instance, KIT_OBJECT* parent, const void* parameters, ARCHIVE** out, KIT_OBJECT** element)
{
    (void)parameters;
    if (instance == 0 || parent == 0 || out == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *out = 0;
    *element = 0;
    u32 magic = 0;
    if (element_magic(parent, &magic) == KIT_OK && (magic & 0x00FFFFFFu) == GZIP_MAGIC)
        return parts_find_first(instance, parent, LARGEST_ARCHIVE, split_gzip, (PARTS**)out, element);
    ARCHIVE* archive = Pmalloc(sizeof(ARCHIVE));
    if (archive == 0)
        return KIT_E_NO_MEMORY;
    kit_zero(archive, sizeof(ARCHIVE));
    archive->tag = ARCHIVE_TAG;
    archive->owner = instance;
    archive->references = 1;
    u32 r = read_container(parent, LARGEST_ARCHIVE, &archive->bytes, &archive->length);
    if (r == KIT_OK && zip_split_end(archive->bytes, archive->length)) {
        archive_release(archive);
        return parts_find_first(instance, parent, LARGEST_ARCHIVE, split_segment, (PARTS**)out, element);
    }
    kit_lock_take(&archive->lock);
    if (r == KIT_OK)
        r = stand_on(archive, 1);
    if (r == KIT_OK)
        r = found_element(archive, element);
    kit_lock_give(&archive->lock);
    if (r != KIT_OK) {
        archive_release(archive);
        if ((magic == SPLIT_MARKER || zip_segment_name(kit_element_name(parent))) && r != KIT_E_NO_MEMORY)
            return parts_find_first(instance, parent, LARGEST_ARCHIVE, split_segment, (PARTS**)out, element);
        return r;
    }
    *out = archive;
    return KIT_OK;
}

static u32 zip_find_next(INSTANCE* instance, ARCHIVE* archive, KIT_OBJECT** element)
{
    (void)instance;
    if (archive == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    if (parts_enumeration(archive))
        return parts_find_next((PARTS*)archive, element);
    *element = 0;
    kit_lock_take(&archive->lock);
    u32 r = stand_on(archive, archive->current + 1);
    if (r != KIT_OK && archive->items != 0) {
        /* A handle that found no further item no longer stands on the last one. */
        FindCloseARC(archive->items);
        archive->items = 0;
    }
    if (r == KIT_OK)
        r = found_element(archive, element);
    kit_lock_give(&archive->lock);
    return r == KIT_E_NOT_FOUND ? KIT_W_NO_MORE_ITEMS : r;
}

static u32 zip_find_close(INSTANCE* instance, ARCHIVE* archive)
{
    (void)instance;
    if (archive == 0)
        return KIT_E_INVALID_PARAMETER;
    if (parts_enumeration(archive))
        return parts_find_close((PARTS*)archive);
    archive_release(archive);
    return KIT_OK;
}

/* Extracts a found member into a memory element of its own. */
static u32 zip_open(INSTANCE* instance, KIT_OBJECT* parent, const OPEN_PARAMETERS* p, KIT_OBJECT** element)
{
    if (parent == 0 || p == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    if (parts_found(parent))
        return parts_open(instance, parent, p, element);
    *element = 0;
    ELEMENT_STATE* found = element_state(parent);
    if (found == 0 || found->dispose != member_dispose)
        return KIT_E_INVALID_PARAMETER;
    const MEMBER* member = found->shared;
    if (member->declared == NO_SIZE || member->declared > LARGEST_MEMBER)
        return KIT_E_TOO_LARGE;
    ELEMENT_STATE* state = 0;
    u32 r = element_open_begin(instance, parent, element, &state);
    if (r != KIT_OK)
        return r;
    /* One byte more keeps an empty member's buffer non-null. */
    state->buffer = Pmalloc(member->declared + 1);
    state->ownsBuffer = 1;
    state->size = member->declared;
    kit_copy(state->path, found->path, PATH_ROOM);
    if (state->buffer == 0)
        r = KIT_E_NO_MEMORY;
    /* The reader refuses to extract an empty item: there is nothing to extract. */
    if (r == KIT_OK && member->declared != 0) {
        ARCHIVE* archive = member->archive;
        kit_lock_take(&archive->lock);
        r = stand_on(archive, member->item);
        /* A member the reader cannot extract (encrypted, a method it does not know, data that
         * does not inflate to its size) is reported as not analysed, never read as empty. */
        if (r == KIT_OK) {
            const u32 extracted = ExtractARC(archive->items, state->buffer, (int)member->declared);
            if (extracted != KIT_OK)
                r = extracted == PART_ENCRYPTED ? PART_ENCRYPTED : PART_UNREADABLE;
        }
        kit_lock_give(&archive->lock);
    }
    r = element_open_end(parent, element, r);
    if (r == KIT_OK && (r = element_set_u32(*element, KEY_NAME, (u32)state->path, 1)) != KIT_OK) {
        element_destroy(*element);
        *element = 0;
    }
    return r;
}

void* const hx_zip_table[ACCESS_SLOTS] = {
    [0] = (void*)zip_initialize,
    [1] = (void*)common_finalize,
    [2] = (void*)common_set_config,
    [3] = (void*)common_get_config,
    [4] = (void*)zip_open,
    [6] = (void*)common_release,
    [8] = (void*)memory_read,
    [11] = (void*)memory_seek,
    [12] = (void*)common_tell,
    [13] = (void*)memory_length,
    [17] = (void*)zip_find_first,
    [18] = (void*)zip_find_next,
    [19] = (void*)zip_find_close,
    ACCESS_VALUE_SLOTS,
};
