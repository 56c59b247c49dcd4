/* Test access plug-in 0x10000010 over a tiny compound-document layout of our own: the 8-byte
 * compound signature, u32 entry count, then per entry u32 name length, name, u32 kind
 * (1 storage, 2 stream), u32 parent (0 the root, else the 1-based index of a storage entry),
 * u32 size, bytes. A find under the file lists the root's entries, a find under an opened
 * storage lists that storage's; a find whose selector word is not 0 finds the entry of that
 * 1-based index. Found and opened storages carry a copy of the document; an opened stream
 * carries a copy of its bytes. */
#include "../hxaccess/access.h"
#include "hxtplug_members.h"

/* Bounds the entry table embedded in DOCUMENT, so parsing needs no allocation; parse refuses a
   count above it before it fills any entry. */
#define MAX_ENTRIES 64u
#define KEY_ENTRY_KIND 0x02030052u
#define KIND_STORAGE 1u
#define KIND_STREAM 2u

static const u8 signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

/* name and bytes point into the document's data instead of owning copies, so an entry is usable
   only while that data lives. Neither is zero-terminated; nameLength and size give the extents. */
typedef struct ENTRY {
    const u8* name;
    u32 nameLength;
    u32 kind;
    u32 parent;
    u32 size;
    const u8* bytes;
} ENTRY;

typedef struct DOCUMENT {
    u8* data;
    u32 length;
    u32 count;
    ENTRY entries[MAX_ENTRIES];
} DOCUMENT;

/* An enumeration in progress. It owns doc.data until compound_find_close frees it, while owner is
   only borrowed. next counts the entries already passed, and a selector of 0 means listing by
   parent. */
typedef struct COMPOUND_ENUM {
    INSTANCE* owner;
    DOCUMENT doc;
    u32 parent;
    u32 selector;
    u32 next;
} COMPOUND_ENUM;

/* Hands out a pointer to the next count bytes and moves *at past them; on failure *at stays put.
   It needs *at <= length, which holds from 0 on. Comparing with the remainder avoids a wrapping
   sum: with length 20, *at 12 and count 0xFFFFFFFF, 8 < count refuses, whereas 12 + count would
   wrap to 11. */
static int take(const u8* data, u32 length, u32* at, u32 count, const u8** out)
{
    if (length - *at < count)
        return 0;
    *out = data + *at;
    *at += count;
    return 1;
}

static int take_u32(const u8* data, u32 length, u32* at, u32* value)
{
    const u8* p = 0;
    if (!take(data, length, at, 4, &p))
        return 0;
    *value = kit_read_u32(p);
    return 1;
}

/* Indexes the entries of a document the caller owns; 0 for anything malformed. */
static int parse(DOCUMENT* doc)
{
    u32 at = 0;
    const u8* head = 0;
    if (!take(doc->data, doc->length, &at, 8, &head))
        return 0;
    for (u32 i = 0; i < 8; ++i)
        if (head[i] != signature[i])
            return 0;
    /* The count must be checked before the loop, which indexes the fixed table with it. */
    if (!take_u32(doc->data, doc->length, &at, &doc->count) || doc->count > MAX_ENTRIES)
        return 0;
    for (u32 i = 0; i < doc->count; ++i) {
        ENTRY* e = &doc->entries[i];
        /* A name must stay below PATH_ROOM because make_element adds a terminating zero after it.
           The parent is compared with the whole count, not with i, so an entry may name a storage
           that comes later. */
        if (!take_u32(doc->data, doc->length, &at, &e->nameLength) || e->nameLength >= PATH_ROOM
            || !take(doc->data, doc->length, &at, e->nameLength, &e->name)
            || !take_u32(doc->data, doc->length, &at, &e->kind) || !take_u32(doc->data, doc->length, &at, &e->parent)
            || !take_u32(doc->data, doc->length, &at, &e->size) || !take(doc->data, doc->length, &at, e->size, &e->bytes)
            || e->parent > doc->count)
            return 0;
    }
    return 1;
}

static u8* copy_of(const u8* bytes, u32 length)
{
    /* The extra byte keeps the request above zero for an empty stream, so a null result means only
       that memory ran out. */
    u8* copy = Pmalloc(length + 1);
    if (copy != 0)
        kit_copy(copy, bytes, length);
    return copy;
}

/* Returns 0 when the element carries no entry index. As indexes start at 1, compound_open can take
   0 as a refusal, and compound_find_first as the root. */
static u32 entry_of(KIT_OBJECT* element)
{
    u32 value = 0;
    u32 size = 4;
    return ZETFWDAT_GetValue(element, HXT_KEY_COMPOUND_ENTRY, &value, &size) == KIT_OK ? value : 0;
}

/* An element for entry `index` (1-based) holding `bytes`: a document copy for found entries and
 * storages, the stream's bytes for an opened stream. */
static u32 make_element(INSTANCE* owner, const DOCUMENT* doc, u32 index, const u8* bytes, u32 length,
                        KIT_OBJECT** element)
{
    const ENTRY* e = &doc->entries[index - 1];
    ELEMENT_STATE* state = 0;
    u32 r = element_create(owner, KIND_FILE, element, &state);
    if (r != KIT_OK)
        return r;
    state->buffer = copy_of(bytes, length);
    state->ownsBuffer = 1;
    /* This is the length of the held buffer, not of the entry. A found 5-byte stream in a 100-byte
       document has 100 here, while element_describe below is given 5. */
    state->size = length;
    kit_copy(state->path, e->name, e->nameLength);
    state->path[e->nameLength] = 0;
    if (state->buffer == 0)
        r = KIT_E_NO_MEMORY;
    if (r == KIT_OK)
        r = element_describe(*element, e->size, 0);
    if (r == KIT_OK && e->nameLength == 0)
        r = element_set_u32(*element, KEY_NAME, (u32)state->path, 1);
    if (r == KIT_OK)
        r = element_set_u32(*element, KEY_ENTRY_KIND, e->kind, 1);
    if (r == KIT_OK)
        r = element_set_u32(*element, HXT_KEY_COMPOUND_ENTRY, index, 1);
    if (r != KIT_OK) {
        element_destroy(*element);
        *element = 0;
    }
    return r;
}

static u32 next_entry(COMPOUND_ENUM* e, KIT_OBJECT** element)
{
    *element = 0;
    while (e->next < e->doc.count) {
        /* next moves on before the element is made, so a failed entry is not retried by the
           following call. With parents 0, 1, 0 and a root listing, the first call gives entry 1,
           the second passes 2 and gives 3, and the third finds next equal to the count and ends. */
        const u32 index = ++e->next;
        const ENTRY* entry = &e->doc.entries[index - 1];
        /* A selector overrides the parent test, so it reaches an entry at any depth, and at most
           once. */
        if (e->selector != 0 ? index == e->selector : entry->parent == e->parent)
            return make_element(e->owner, &e->doc, index, e->doc.data, e->doc.length, element);
    }
    return KIT_W_NO_MORE_ITEMS;
}

static u32 compound_initialize(void* loader, INSTANCE** instance)
{
    u32 r = common_initialize(loader, instance);
    /* compound_find_first recognises elements of this plug-in by this number in their owner, so it
       must be set once the common part has made the instance. */
    if (r == KIT_OK)
        (*instance)->plugin = HXT_COMPOUND_PLUGIN;
    return r;
}

static u32 compound_find_first(
    INSTANCE* instance, KIT_OBJECT* parent, const u32* parameters, COMPOUND_ENUM** out, KIT_OBJECT** element)
{
    if (instance == 0 || parent == 0 || out == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *out = 0;
    *element = 0;
    COMPOUND_ENUM* e = Pmalloc(sizeof(COMPOUND_ENUM));
    if (e == 0)
        return KIT_E_NO_MEMORY;
    kit_zero(e, sizeof(COMPOUND_ENUM));
    e->owner = instance;
    /* parameters[1] is taken as the block's size in bytes; the third word ends at byte 12, so a
       shorter block is treated as having no selector. */
    e->selector = parameters != 0 && parameters[1] >= 12 ? parameters[2] : 0;
    ELEMENT_STATE* parentState = element_state(parent);
    u32 r = KIT_OK;
    if (parentState != 0 && parentState->owner != 0 && parentState->owner->plugin == HXT_COMPOUND_PLUGIN) {
        /* An opened storage: its own entries. */
        e->parent = entry_of(parent);
        e->doc.length = parentState->size;
        /* The enumeration gets a copy of its own because closing it frees doc.data, which must not
           be the parent element's buffer. */
        e->doc.data = copy_of(parentState->buffer, parentState->size);
        r = e->doc.data != 0 ? KIT_OK : KIT_E_NO_MEMORY;
    } else {
        r = hxt_read_parent(parent, &e->doc.data, &e->doc.length);
    }
    if (r == KIT_OK && !parse(&e->doc))
        r = KIT_E_BAD_FORMAT;
    if (r == KIT_OK)
        r = next_entry(e, element);
    /* Finding no match also ends here with KIT_W_NO_MORE_ITEMS. The enumeration is released and
       *out stays 0, so the caller has nothing to close. */
    if (r != KIT_OK) {
        Pfree(e->doc.data);
        Pfree(e);
        return r;
    }
    *out = e;
    return KIT_OK;
}

static u32 compound_find_next(INSTANCE* instance, COMPOUND_ENUM* e, KIT_OBJECT** element)
{
    (void)instance;
    if (e == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    /* Reaching the end does not free the enumeration; compound_find_close is still needed. */
    return next_entry(e, element);
}

static u32 compound_find_close(INSTANCE* instance, COMPOUND_ENUM* e)
{
    (void)instance;
    if (e == 0)
        return KIT_E_INVALID_PARAMETER;
    /* Elements already returned are unaffected, since make_element gave each its own copy of the
       bytes and name. */
    Pfree(e->doc.data);
    Pfree(e);
    return KIT_OK;
}

/* Opens a found entry: a storage as a new parent for finds, a stream as its bytes. */
static u32 compound_open(INSTANCE* instance, KIT_OBJECT* parent, const OPEN_PARAMETERS* p, KIT_OBJECT** element)
{
    (void)p;
    if (parent == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *element = 0;
    ELEMENT_STATE* found = element_state(parent);
    const u32 index = entry_of(parent);
    if (found == 0 || found->buffer == 0 || index == 0)
        return KIT_E_INVALID_PARAMETER;
    INSTANCE* owner = 0;
    u32 r = element_owner(instance, parent, &owner);
    if (r != KIT_OK)
        return r;
    DOCUMENT doc;
    kit_zero(&doc, sizeof doc);
    /* Borrowed from the found element for this call, so it is not freed here; make_element copies
       what the opened element keeps. */
    doc.data = found->buffer;
    doc.length = found->size;
    if (!parse(&doc) || index > doc.count)
        return KIT_E_BAD_FORMAT;
    const ENTRY* e = &doc.entries[index - 1];
    /* A storage keeps the whole document because a later find under it parses the buffer again;
       any other kind gets just its own bytes. */
    r = e->kind == KIND_STORAGE ? make_element(owner, &doc, index, doc.data, doc.length, element)
                                : make_element(owner, &doc, index, e->bytes, e->size, element);
    if (r == KIT_OK)
        r = element_set_u32(*element, KEY_FOUND_ELEMENT, (u32)parent, 1);
    if (r != KIT_OK && *element != 0) {
        element_destroy(*element);
        *element = 0;
    }
    return r;
}

/* Lets compound_read turn storages away: they have a buffer too, but it holds the document rather
   than content. */
static int is_stream(KIT_OBJECT* element)
{
    u32 kind = 0;
    u32 size = 4;
    return ZETFWDAT_GetValue(element, KEY_ENTRY_KIND, &kind, &size) == KIT_OK && kind == KIND_STREAM;
}

static u32 compound_read(INSTANCE* instance, void* buffer, u64 itemSize, u64 itemCount, KIT_OBJECT* element, u64* done)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0 || state->buffer == 0 || done == 0 || itemSize == 0 || !is_stream(element))
        return KIT_E_INVALID_PARAMETER;
    const u64 left = state->position < state->size ? state->size - state->position : 0;
    const u64 want = itemSize * itemCount;
    /* Dividing back detects a product that overflowed 64 bits. */
    if (want / itemSize != itemCount)
        return KIT_E_INVALID_PARAMETER;
    /* Rounds down to whole items: with 10 bytes left, 3 items of 4 bytes want 12, so 8 bytes are
       copied and *done is 2. At the end of the stream the call succeeds with *done 0. The cast
       loses nothing, as left never exceeds the 32-bit size. */
    const u32 bytes = (u32)((want < left ? want : left) / itemSize * itemSize);
    kit_copy(buffer, state->buffer + state->position, bytes);
    state->position += bytes;
    *done = bytes / itemSize;
    return KIT_OK;
}

/* Callers reach these functions by slot number, so the positions matter and each function must
   keep the signature its slot expects; the casts to void* hide any mismatch from the compiler. */
void* const hxt_compound_table[ACCESS_SLOTS] = {
    [0] = (void*)compound_initialize, [1] = (void*)common_finalize, [2] = (void*)common_set_config,
    [3] = (void*)common_get_config, [4] = (void*)compound_open, [6] = (void*)common_release,
    [8] = (void*)compound_read, [11] = (void*)hxt_buffer_seek, [12] = (void*)common_tell,
    [13] = (void*)hxt_buffer_length, [17] = (void*)compound_find_first, [18] = (void*)compound_find_next,
    [19] = (void*)compound_find_close, ACCESS_VALUE_SLOTS};
