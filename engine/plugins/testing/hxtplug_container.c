/* Test access plug-ins over the member format of hxtplug_members.h: 0x10000020 enumerates the
 * members of a test container, 0x10000012 the parts of a test message (0x10000010, the compound
 * documents, is in hxtplug_compound.c). A member carries its
 * bytes, or an open result the test forces (such as 0xC000000F), and, for message parts, the
 * header entries the mail technology answers from. */
#include "../hxaccess/access.h"
#include "hxtplug_members.h"

/* Offers member lists as elements that can be found, opened and read, through two plug-ins that
   share their functions and differ in the magic they expect. A search reads the whole parent
   stream into memory, checks the magic, then parses one member per step and copies it into a block
   of its own element. Opening a found element returns its forced result or copies the block into a
   new element, which read, seek and length work on. The loader entry points hand out these two
   tables and the compound plug-in's. */
#define TYPE_ACCESS 4u
#define MAGIC_CONTAINER 0x43545848u /* "HXTC" */
#define MAGIC_MESSAGE 0x4D545848u   /* "HXTM" */
#define CHUNK 4096u
#define LARGEST 0x01000000u
#define BLOCK_HEAD 8u /* forced result and header length ahead of the bytes */

/* One running search. The offset moves only after a check against the bytes left, so length minus
   offset cannot wrap. */
typedef struct MEMBER_ENUM {
    INSTANCE* owner;
    u8* data;
    u32 length;
    u32 offset;
    u32 left;
} MEMBER_ENUM;

static u32 identifiers[] = {HXT_CONTAINER_PLUGIN, HXT_MESSAGE_PLUGIN, HXT_COMPOUND_PLUGIN};

static u32 magicOf(const INSTANCE* instance)
{
    return instance->plugin == HXT_MESSAGE_PLUGIN ? MAGIC_MESSAGE : MAGIC_CONTAINER;
}

static u32 container_initialize(void* loader, INSTANCE** instance)
{
    u32 r = common_initialize(loader, instance);
    /* The instance is touched only after success. The id set here is what magicOf later picks the
       expected magic by. */
    if (r == KIT_OK)
        (*instance)->plugin = HXT_CONTAINER_PLUGIN;
    return r;
}

static u32 message_initialize(void* loader, INSTANCE** instance)
{
    u32 r = common_initialize(loader, instance);
    if (r == KIT_OK)
        (*instance)->plugin = HXT_MESSAGE_PLUGIN;
    return r;
}

/* The whole parent stream, read through the access layer from its start. */
u32 hxt_read_parent(KIT_OBJECT* parent, u8** data, u32* length)
{
    *data = 0;
    *length = 0;
    u32 r = ACCESS_Seek(parent->accessInstance, parent, 0, 0);
    u32 room = 0;
    while (r == KIT_OK) {
        /* Keeps a whole chunk free ahead of the read. At length 16384 and room 16384 another 4096
           bytes do not fit, so the room grows to 32768. */
        if (*length + CHUNK > room) {
            /* Growth in steps of 16384 reaches exactly 16 MiB, so a stream that fills that room is
               refused. */
            if (room >= LARGEST) {
                r = KIT_E_BAD_FORMAT;
                break;
            }
            u8* grown = Pmalloc(room + 4 * CHUNK);
            if (grown == 0) {
                r = KIT_E_NO_MEMORY;
                break;
            }
            kit_copy(grown, *data, *length);
            Pfree(*data);
            *data = grown;
            room += 4 * CHUNK;
        }
        u64 done = 0;
        r = ACCESS_Read(parent->accessInstance, *data + *length, 1, CHUNK, parent, &done);
        /* The file plug-in refuses a read that starts at the end: after whole chunks, that is the end. */
        if (r != KIT_OK && *length != 0) {
            r = KIT_OK;
            break;
        }
        if (r != KIT_OK)
            break;
        *length += (u32)done;
        /* A short read ends the stream. One of exactly 8192 bytes takes a third read to find its
           end. */
        if (done < CHUNK)
            break;
    }
    if (KIT_FAILED(r)) {
        Pfree(*data);
        *data = 0;
    }
    /* On success the caller owns the buffer and releases it with Pfree. */
    return KIT_FAILED(r) ? r : KIT_OK;
}

static int take_u32(MEMBER_ENUM* e, u32* value)
{
    if (e->length - e->offset < 4)
        return 0;
    *value = kit_read_u32(e->data + e->offset);
    e->offset += 4;
    return 1;
}

static int take_bytes(MEMBER_ENUM* e, u32 count, const u8** bytes)
{
    /* Compares with the bytes left rather than adding count to the offset, which could wrap for a
       huge count. The pointer handed out leads into the search's data and is good only as long as
       that is. */
    if (e->length - e->offset < count)
        return 0;
    *bytes = e->data + e->offset;
    e->offset += count;
    return 1;
}

/* A found element for the next member: its name, size and a block with its forced result, its
 * bytes and its headers. */
static u32 next_member(MEMBER_ENUM* e, KIT_OBJECT** element)
{
    *element = 0;
    if (e->left == 0)
        return KIT_W_NO_MORE_ITEMS;
    --e->left;
    u32 nameLength = 0, forced = 0, headerLength = 0, size = 0;
    const u8 *name = 0, *headers = 0, *bytes = 0;
    /* Fields are taken in stream order up to the first that does not fit. The name must stay below
       PATH_ROOM so that its NUL fits too. */
    if (!take_u32(e, &nameLength) || nameLength >= PATH_ROOM || !take_bytes(e, nameLength, &name)
        || !take_u32(e, &forced) || !take_u32(e, &headerLength) || !take_bytes(e, headerLength, &headers)
        || !take_u32(e, &size) || !take_bytes(e, size, &bytes))
        return KIT_E_BAD_FORMAT;
    ELEMENT_STATE* state = 0;
    u32 r = element_create(e->owner, KIND_FILE, element, &state);
    if (r != KIT_OK)
        return r;
    /* The block holds the forced result at 0, the header length at 4, the bytes at 8, then the
       headers and one NUL. With 5 bytes and 12 of headers, the headers start at 13 and the NUL
       sits at 25, 26 bytes in all. The sum cannot wrap, because both lengths were checked against
       a stream of at most 16 MiB. */
    state->buffer = Pmalloc(BLOCK_HEAD + size + headerLength + 1);
    state->ownsBuffer = 1;
    if (state->buffer == 0) {
        element_destroy(*element);
        *element = 0;
        return KIT_E_NO_MEMORY;
    }
    kit_copy(state->buffer, &forced, 4);
    kit_copy(state->buffer + 4, &headerLength, 4);
    kit_copy(state->buffer + BLOCK_HEAD, bytes, size);
    kit_copy(state->buffer + BLOCK_HEAD + size, headers, headerLength);
    /* This NUL is the empty entry that closes the header list, even for a member without headers. */
    state->buffer[BLOCK_HEAD + size + headerLength] = 0;
    state->size = size;
    kit_copy(state->path, name, nameLength);
    state->path[nameLength] = 0;
    r = element_describe(*element, size, 0);
    if (r == KIT_OK && nameLength == 0)
        r = element_set_u32(*element, KEY_NAME, (u32)state->path, 1);
    /* The address is kept as a 32-bit word and points into the element's own block, so it must not
       be used after that block is gone. */
    if (r == KIT_OK)
        r = element_set_u32(*element, HXT_KEY_HEADERS, (u32)(state->buffer + BLOCK_HEAD + size), 1);
    if (r != KIT_OK) {
        element_destroy(*element);
        *element = 0;
    }
    return r;
}

static u32 members_find_first(
    INSTANCE* instance, KIT_OBJECT* parent, const void* parameters, MEMBER_ENUM** out, KIT_OBJECT** element)
{
    (void)parameters;
    if (instance == 0 || parent == 0 || out == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *out = 0;
    *element = 0;
    MEMBER_ENUM* e = Pmalloc(sizeof(MEMBER_ENUM));
    if (e == 0)
        return KIT_E_NO_MEMORY;
    kit_zero(e, sizeof(MEMBER_ENUM));
    e->owner = instance;
    u32 r = hxt_read_parent(parent, &e->data, &e->length);
    u32 magic = 0;
    if (r == KIT_OK && (!take_u32(e, &magic) || magic != magicOf(instance) || !take_u32(e, &e->left)))
        r = KIT_E_BAD_FORMAT;
    if (r == KIT_OK)
        r = next_member(e, element);
    /* A list without members also ends here, with KIT_W_NO_MORE_ITEMS: the search is freed and out
       stays null, so there is nothing to close. */
    if (r != KIT_OK) {
        Pfree(e->data);
        Pfree(e);
        return r;
    }
    *out = e;
    return KIT_OK;
}

static u32 members_find_next(INSTANCE* instance, MEMBER_ENUM* e, KIT_OBJECT** element)
{
    (void)instance;
    if (e == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    return next_member(e, element);
}

static u32 members_find_close(INSTANCE* instance, MEMBER_ENUM* e)
{
    (void)instance;
    if (e == 0)
        return KIT_E_INVALID_PARAMETER;
    /* Elements already found do not depend on this data, as next_member copied their bytes. */
    Pfree(e->data);
    Pfree(e);
    return KIT_OK;
}

/* Opens a found member: its forced result, or a stream over a copy of its block. */
static u32 members_open(INSTANCE* instance, KIT_OBJECT* parent, const OPEN_PARAMETERS* p, KIT_OBJECT** element)
{
    if (parent == 0 || p == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    *element = 0;
    ELEMENT_STATE* found = element_state(parent);
    if (found == 0 || found->buffer == 0)
        return KIT_E_INVALID_PARAMETER;
    u32 forced = kit_read_u32(found->buffer);
    if (forced != 0)
        return forced;
    INSTANCE* owner = 0;
    u32 r = element_owner(instance, parent, &owner);
    if (r != KIT_OK)
        return r;
    ELEMENT_STATE* state = 0;
    r = element_create(owner, KIND_FILE, element, &state);
    if (r != KIT_OK)
        return r;
    const u32 headerLength = kit_read_u32(found->buffer + 4);
    /* The same layout as in next_member, closing NUL included, so that bytes and headers can both
       be read from the copy. */
    const u32 blockSize = BLOCK_HEAD + found->size + headerLength + 1;
    state->buffer = Pmalloc(blockSize);
    state->ownsBuffer = 1;
    state->size = found->size;
    kit_copy(state->path, found->path, PATH_ROOM);
    /* Does not return at once, because the exit below still has to destroy the element created
       above. */
    if (state->buffer == 0)
        r = KIT_E_NO_MEMORY;
    if (r == KIT_OK) {
        kit_copy(state->buffer, found->buffer, blockSize);
        r = element_set_u32(*element, KEY_FOUND_ELEMENT, (u32)parent, 1);
    }
    if (r == KIT_OK)
        r = element_describe(*element, state->size, 0);
    if (r == KIT_OK)
        r = element_set_u32(*element, HXT_KEY_HEADERS, (u32)(state->buffer + BLOCK_HEAD + state->size), 1);
    if (r != KIT_OK) {
        element_destroy(*element);
        *element = 0;
    }
    return r;
}

static u32 members_read(INSTANCE* instance, void* buffer, u64 itemSize, u64 itemCount, KIT_OBJECT* element, u64* done)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0 || state->buffer == 0 || done == 0 || itemSize == 0)
        return KIT_E_INVALID_PARAMETER;
    const u64 left = state->position < state->size ? state->size - state->position : 0;
    u64 want = itemSize * itemCount;
    /* Dividing back detects a product that wrapped: 0x100000000 items of 0x100000000 bytes
       multiply to 0, which does not divide back to the count. */
    if (want / itemSize != itemCount)
        return KIT_E_INVALID_PARAMETER;
    const u32 bytes = (u32)(want < left ? want : left);
    kit_copy(buffer, state->buffer + BLOCK_HEAD + state->position, bytes);
    /* The position moves by bytes while done counts whole items: with 10 bytes left, a read of
       three 4-byte items copies 10 and reports 2. At the end a read succeeds with 0 done. */
    state->position += bytes;
    *done = bytes / itemSize;
    return KIT_OK;
}

u32 hxt_buffer_seek(INSTANCE* instance, KIT_OBJECT* element, u64 offset, u32 origin)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    return state != 0 ? element_seek(state, offset, origin, state->size) : KIT_E_INVALID_PARAMETER;
}

u32 hxt_buffer_length(INSTANCE* instance, KIT_OBJECT* element, u64* length)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0 || length == 0)
        return KIT_E_INVALID_PARAMETER;
    *length = state->size;
    return KIT_OK;
}

/* Slot 0 is left to the two tables, since initialization is where the plug-ins differ. */
#define MEMBER_SLOTS \
    [1] = (void*)common_finalize, [2] = (void*)common_set_config, [3] = (void*)common_get_config, \
    [4] = (void*)members_open, [6] = (void*)common_release, [8] = (void*)members_read, \
    [11] = (void*)hxt_buffer_seek, [12] = (void*)common_tell, [13] = (void*)hxt_buffer_length, \
    [17] = (void*)members_find_first, [18] = (void*)members_find_next, [19] = (void*)members_find_close, \
    ACCESS_VALUE_SLOTS

static void* const containerTable[ACCESS_SLOTS] = {[0] = (void*)container_initialize, MEMBER_SLOTS};
static void* const messageTable[ACCESS_SLOTS] = {[0] = (void*)message_initialize, MEMBER_SLOTS};

u32 PLGLOADER_GetTypes(u32* types)
{
    *types = TYPE_ACCESS;
    return KIT_OK;
}

u32 PLGLOADER_GetIDs(u32 type, u32** out, u32* count)
{
    /* The 3 is the length of identifiers and has to change with it. */
    return kit_list_plugins(type, TYPE_ACCESS, identifiers, 3, out, count);
}

u32 PLGLOADER_GetPointers(u32 identifier, u32 kind, void* const** table)
{
    if (kind != 1 || table == 0)
        return KIT_E_INVALID_PARAMETER;
    if (identifier == HXT_CONTAINER_PLUGIN)
        *table = containerTable;
    else if (identifier == HXT_MESSAGE_PLUGIN)
        *table = messageTable;
    else if (identifier == HXT_COMPOUND_PLUGIN)
        *table = hxt_compound_table;
    else
        return KIT_E_NOT_FOUND;
    return KIT_OK;
}
