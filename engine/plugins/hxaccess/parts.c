/* The member list of parts.h and the access slots over it. The enumeration and every element
 * made from it hold a reference, so a found or opened member stays readable after the walk
 * moved on; opened members read the list's bytes in place. */
#include "parts.h"

/* Reads a whole parent object into memory, has a splitter cut it into a list of members, and hands
   those out as found elements, then as opened ones. parts_find_first builds the list and yields
   member 0, parts_find_next moves the shared cursor on, and parts_open turns a found element into
   a readable one. List, container bytes and decoded bytes are freed together when the last
   reference goes. */
#define PARTS_TAG 0x53545250u /* "PRTS" */

/* What an element keeps in its shared field: the list and a fixed index, so later moves of the
   list's cursor do not affect it. */
typedef struct PART_REF {
    PARTS* parts;
    u32 index;
} PART_REF;

/* Drops one reference. The count is copied under the lock, so only the caller that brings it to 0
   frees; it does so after giving the lock back, because the lock lies inside the freed list. */
static void parts_release(PARTS* parts)
{
    kit_lock_take(&parts->lock);
    const u32 left = --parts->references;
    kit_lock_give(&parts->lock);
    if (left != 0)
        return;
    for (u32 i = 0; i < parts->count; ++i)
        Pfree(parts->parts[i].owned);
    Pfree(parts->parts);
    Pfree(parts->source);
    Pfree(parts);
}

static void ref_dispose(void* shared)
{
    PART_REF* ref = shared;
    parts_release(ref->parts);
    Pfree(ref);
}

/* Reads the first four bytes behind the pointer, so tag must stay the first field of PARTS. */
int parts_enumeration(const void* enumeration)
{
    return enumeration != 0 && *(const u32*)enumeration == PARTS_TAG;
}

/* The dispose function doubles as the type mark: it shows that shared holds a PART_REF. Opened
   members pass too, as parts_open sets the same function. */
int parts_found(KIT_OBJECT* element)
{
    const ELEMENT_STATE* state = element_state(element);
    return state != 0 && state->dispose == ref_dispose;
}

u8* parts_reserve(PARTS* parts, u32 size)
{
    /* decoded never exceeds the budget, so the subtraction cannot wrap. With 0x03FFFF00 bytes
       spent, 256 more are granted and 257 refused. */
    if (size > PARTS_DECODED_MOST - parts->decoded)
        return 0;
    u8* room = Pmalloc(size + 1);
    if (room != 0)
        parts->decoded += size;
    return room;
}

u32 parts_add(PARTS* parts, const char* name, u32 nameLength, const u8* data, u32 size, u8* owned, u32 refusal)
{
    if (parts->count == PARTS_MOST) {
        Pfree(owned);
        return KIT_E_NO_MEMORY;
    }
    if (parts->count == parts->capacity) {
        /* Doubling from 16 reaches 4096, which is PARTS_MOST, exactly. */
        const u32 grown = parts->capacity == 0 ? 16 : parts->capacity * 2;
        PART* bigger = Pmalloc(grown * sizeof(PART));
        if (bigger == 0) {
            Pfree(owned);
            return KIT_E_NO_MEMORY;
        }
        kit_copy(bigger, parts->parts, parts->count * sizeof(PART));
        Pfree(parts->parts);
        parts->parts = bigger;
        parts->capacity = grown;
    }
    PART* part = &parts->parts[parts->count++];
    kit_zero(part, sizeof(PART));
    /* At most 255 bytes are kept, leaving room for the NUL; longer names are cut. */
    u32 n = 0;
    /* Control bytes of a name taken from a mail would reach logs and reports as they are. */
    for (u32 i = 0; i < nameLength && n + 1 < PART_NAME_ROOM; ++i)
        part->name[n++] = (u8)name[i] < 0x20 || name[i] == 0x7F ? '_' : name[i];
    part->name[n] = 0;
    part->data = data;
    part->size = size;
    part->owned = owned;
    part->refusal = refusal;
    return KIT_OK;
}

/* On failure *bytes may already hold a buffer, which stays the caller's to free; parts_find_first
   does so through parts_release. */
u32 read_container(KIT_OBJECT* parent, u32 largest, u8** bytes, u32* length)
{
    *bytes = 0;
    *length = 0;
    u64 size = 0;
    u32 r = ACCESS_Filelength(parent->accessInstance, parent, &size);
    if (r != KIT_OK)
        return KIT_FAILED(r) ? r : KIT_E_FAIL;
    /* Compared at 64 bits, before the size is narrowed to u32. */
    if (size > largest)
        return PART_TOO_LARGE;
    if (size == 0)
        return KIT_E_BAD_FORMAT;
    /* Exactly the container and a NUL after it: a read past it is a read outside the container. */
    *bytes = Pmalloc((u32)size + 1);
    if (*bytes == 0)
        return KIT_E_NO_MEMORY;
    *length = (u32)size;
    r = ACCESS_Seek(parent->accessInstance, parent, 0, 0);
    u32 got = 0;
    while (r == KIT_OK && got < *length) {
        u64 done = 0;
        r = ACCESS_Read(parent->accessInstance, *bytes + got, 1, *length - got, parent, &done);
        /* A read of 0 bytes would repeat this loop forever, and a count above the request would
           carry got past the buffer. */
        if (r == KIT_OK && (done == 0 || done > *length - got))
            r = KIT_E_BAD_FORMAT;
        if (r == KIT_OK)
            got += (u32)done;
    }
    if (KIT_FAILED(r))
        return r;
    (*bytes)[*length] = 0;
    /* A read that stopped short (a warning) leaves no whole container to parse. */
    return got == *length ? KIT_OK : KIT_E_BAD_FORMAT;
}

/* A found element for the member `current`; the element takes its reference last. */
static u32 found_element(PARTS* parts, KIT_OBJECT** element)
{
    const PART* part = &parts->parts[parts->current];
    PART_REF* ref = Pmalloc(sizeof(PART_REF));
    if (ref == 0)
        return KIT_E_NO_MEMORY;
    ELEMENT_STATE* state = 0;
    u32 r = element_create(parts->owner, KIND_FILE, element, &state);
    if (r != KIT_OK) {
        Pfree(ref);
        return r;
    }
    kit_copy(state->path, part->name, kit_length(part->name) + 1);
    state->size = part->size;
    r = element_describe(*element, part->size, 0);
    if (r == KIT_OK)
        r = element_set_u32(*element, KEY_NAME, (u32)state->path, 1);
    /* ref is not attached to the element yet, so it is freed here by hand, and no reference has
       been counted. */
    if (r != KIT_OK) {
        element_destroy(*element);
        *element = 0;
        Pfree(ref);
        return r;
    }
    ref->parts = parts;
    ref->index = parts->current;
    kit_lock_take(&parts->lock);
    ++parts->references;
    kit_lock_give(&parts->lock);
    state->shared = ref;
    state->dispose = ref_dispose;
    return KIT_OK;
}

u32 parts_find_first(INSTANCE* instance, KIT_OBJECT* parent, u32 largest, PARTS_SPLITTER split, PARTS** out,
                     KIT_OBJECT** element)
{
    if (instance == 0 || parent == 0 || out == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *out = 0;
    *element = 0;
    PARTS* parts = Pmalloc(sizeof(PARTS));
    if (parts == 0)
        return KIT_E_NO_MEMORY;
    /* Zeroed fields let parts_release run after a failure at any later step: count is 0 and no
       member is visited. */
    kit_zero(parts, sizeof(PARTS));
    parts->tag = PARTS_TAG;
    parts->owner = instance;
    parts->references = 1;
    u32 r = read_container(parent, largest, &parts->source, &parts->length);
    if (r == KIT_OK)
        r = split(parts);
    if (r == KIT_OK && parts->count == 0)
        r = KIT_E_NOT_FOUND;
    /* On success the list has two references, the enumeration's and the first element's. If
       found_element fails it has taken none, so the release below frees everything. */
    if (r == KIT_OK)
        r = found_element(parts, element);
    if (r != KIT_OK) {
        parts_release(parts);
        return r;
    }
    *out = parts;
    return KIT_OK;
}

u32 parts_find_next(PARTS* parts, KIT_OBJECT** element)
{
    if (parts == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *element = 0;
    /* With 3 members the cursor runs 0, 1, 2; at 2 the walk ends and the cursor stays there. */
    if (parts->current + 1 >= parts->count)
        return KIT_W_NO_MORE_ITEMS;
    ++parts->current;
    return found_element(parts, element);
}

u32 parts_find_close(PARTS* parts)
{
    if (parts == 0)
        return KIT_E_INVALID_PARAMETER;
    /* Gives up the enumeration's reference only; elements still held keep the list alive. */
    parts_release(parts);
    return KIT_OK;
}

u32 parts_open(INSTANCE* instance, KIT_OBJECT* parent, const OPEN_PARAMETERS* p, KIT_OBJECT** element)
{
    if (parent == 0 || p == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *element = 0;
    ELEMENT_STATE* found = element_state(parent);
    if (found == 0 || found->dispose != ref_dispose)
        return KIT_E_INVALID_PARAMETER;
    const PART_REF* from = found->shared;
    const PART* part = &from->parts->parts[from->index];
    /* A member that was listed but not taken out reports its stored reason here, before anything
       is allocated. */
    if (part->refusal != 0)
        return part->refusal;
    PART_REF* ref = Pmalloc(sizeof(PART_REF));
    if (ref == 0)
        return KIT_E_NO_MEMORY;
    ELEMENT_STATE* state = 0;
    u32 r = element_open_begin(instance, parent, element, &state);
    if (r != KIT_OK) {
        Pfree(ref);
        return r;
    }
    ref->parts = from->parts;
    ref->index = from->index;
    /* The found element's own reference keeps the list alive until this one is counted. */
    kit_lock_take(&ref->parts->lock);
    ++ref->parts->references;
    kit_lock_give(&ref->parts->lock);
    state->shared = ref;
    state->dispose = ref_dispose;
    /* The member is read in place: the bytes live as long as the list. */
    state->buffer = (u8*)part->data;
    state->ownsBuffer = 0;
    state->size = part->size;
    kit_copy(state->path, found->path, PATH_ROOM);
    r = element_open_end(parent, element, r);
    /* ref already belongs to the element through shared and dispose, so unlike in found_element it
       is not freed separately. */
    if (r == KIT_OK && (r = element_set_u32(*element, KEY_NAME, (u32)state->path, 1)) != KIT_OK) {
        element_destroy(*element);
        *element = 0;
    }
    return r;
}
