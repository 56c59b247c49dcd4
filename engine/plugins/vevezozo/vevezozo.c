/* The kit's signature-container reader: opens the kit's signature container, or the one an
 * update package carries as member 1019, and hands its items to the engine one at a time.
 * The bytes are outside input: every size is checked against the bytes that are really there
 * before anything is read. The reader keeps no copy (the engine keeps the bytes it loaded until
 * it releases the container) and imports nothing, because an update loads it without the bridge;
 * its objects therefore come from small fixed pools. */
#include "../kitlib/kit.h"

#define CONTAINER_VERSION 1u
#define HEADER_BYTES 20u
#define ITEM_HEADER_BYTES 12u

#define PACKAGE_MARK 0xBECAFEDAu
#define PACKAGE_MARK_AT 81u
#define PACKAGE_COUNT_AT 222u
#define PACKAGE_ENTRIES_AT 226u
#define PACKAGE_ENTRY_BYTES 41u
#define CONTAINER_MEMBER 1019u

#define INFO_DATE 1u
#define INFO_COUNT 5u
#define INFO_KINDS 6u
#define ITEM_INFO_TYPE 0u
#define ITEM_INFO_KINDS 6u

/* An update opens one container and walks it one item at a time. */
#define MAX_CONTAINERS 8
#define MAX_ITEMS 16

typedef struct CONTAINER {
    int used;
    const u8* bytes;
    u32 size;
    u8 key;
    u32 date;
    u32 kinds;
    u32 count;
    /* The items the data really holds (at least the count), and where the walk stands. */
    u32 present;
    u32 handed;
    u32 next;
} CONTAINER;

typedef struct ITEM {
    int used;
    CONTAINER* container;
    u32 fileType;
    u32 kinds;
    u32 size;
    u32 data;
} ITEM;

typedef u32 __attribute__((may_alias, aligned(1))) unaligned_word;

static CONTAINER containers[MAX_CONTAINERS];
static ITEM items[MAX_ITEMS];
static u32 liveObjects;
static kit_lock poolLock;

static u32 padded(u32 length)
{
    return (length + 3u) & ~3u;
}

/* A member may be stored combined with a key byte; the container's own bytes are read through it. */
static u32 word_at(const CONTAINER* c, u32 at)
{
    u8 bytes[4];
    for (u32 i = 0; i < 4; ++i)
        bytes[i] = c->bytes[at + i] ^ c->key;
    return kit_read_u32(bytes);
}

static void* take(void* pool, u32 count, u32 size)
{
    void* found = 0;
    kit_lock_take(&poolLock);
    for (u32 i = 0; i < count && found == 0; ++i) {
        int* used = (int*)((u8*)pool + i * size);
        if (!*used) {
            kit_zero(used, size);
            *used = 1;
            ++liveObjects;
            found = used;
        }
    }
    kit_lock_give(&poolLock);
    return found;
}

static void give(int* used)
{
    kit_lock_take(&poolLock);
    if (*used) {
        *used = 0;
        --liveObjects;
    }
    kit_lock_give(&poolLock);
}

static int is_container(const void* p)
{
    for (u32 i = 0; i < MAX_CONTAINERS; ++i)
        if (p == &containers[i])
            return containers[i].used;
    return 0;
}

static int is_item(const void* p)
{
    for (u32 i = 0; i < MAX_ITEMS; ++i)
        if (p == &items[i])
            return items[i].used;
    return 0;
}

/* The container member of a package: its place, size and key; withheld or cut short is no container. */
static u32 find_member(const u8* data, u32 size, CONTAINER* c)
{
    if (size < PACKAGE_ENTRIES_AT)
        return KIT_E_BAD_FORMAT;
    const u32 members = data[PACKAGE_COUNT_AT] | (u32)data[PACKAGE_COUNT_AT + 1] << 8;
    if ((size - PACKAGE_ENTRIES_AT) / PACKAGE_ENTRY_BYTES < members)
        return KIT_E_BAD_FORMAT;
    for (u32 i = 0; i < members; ++i) {
        const u8* entry = data + PACKAGE_ENTRIES_AT + i * PACKAGE_ENTRY_BYTES;
        if (kit_read_u32(entry) != CONTAINER_MEMBER)
            continue;
        const u32 offset = kit_read_u32(entry + 4);
        const u32 length = kit_read_u32(entry + 8);
        if (entry[16] != 0 || offset > size || length > size - offset)
            return KIT_E_BAD_FORMAT;
        c->bytes = data + offset;
        c->size = length;
        c->key = entry[17];
        return KIT_OK;
    }
    return KIT_E_BAD_FORMAT;
}

/* Reads the header and walks every item once, so that nothing handed out later can run past the data. */
static u32 check_container(CONTAINER* c)
{
    static const u8 mark[4] = {'H', 'X', 'S', 'C'};
    if (c->size < HEADER_BYTES)
        return KIT_E_BAD_FORMAT;
    for (u32 i = 0; i < 4; ++i)
        if ((u8)(c->bytes[i] ^ c->key) != mark[i])
            return KIT_E_BAD_FORMAT;
    if (word_at(c, 4) != CONTAINER_VERSION)
        return KIT_E_BAD_FORMAT;
    c->date = word_at(c, 8);
    c->kinds = word_at(c, 12);
    c->count = word_at(c, 16);
    u32 at = HEADER_BYTES;
    u32 present = 0;
    while (at < c->size) {
        if (c->size - at < ITEM_HEADER_BYTES)
            return KIT_E_BAD_FORMAT;
        const u32 length = word_at(c, at + 8);
        at += ITEM_HEADER_BYTES;
        if (length > c->size - at || padded(length) > c->size - at)
            return KIT_E_BAD_FORMAT;
        at += padded(length);
        ++present;
    }
    if (present < c->count)
        return KIT_E_BAD_FORMAT;
    c->present = present;
    c->next = HEADER_BYTES;
    return KIT_OK;
}

static u32 answer(u32 value, void* buffer, u32* size)
{
    if (size == 0)
        return KIT_E_INVALID_PARAMETER;
    if (buffer == 0 || *size < 4) {
        *size = 4;
        return KIT_W_BUFFER_TOO_SMALL;
    }
    kit_copy(buffer, &value, 4);
    *size = 4;
    return KIT_OK;
}

unsigned SIGCV_GetNumberOfObjects(void)
{
    kit_lock_take(&poolLock);
    const u32 live = liveObjects;
    kit_lock_give(&poolLock);
    return live;
}

u32 SIGCV_LoadContainer(const void* data, u32 size, CONTAINER** out)
{
    if (data == 0 || out == 0)
        return KIT_E_INVALID_PARAMETER;
    *out = 0;
    CONTAINER probe;
    kit_zero(&probe, sizeof probe);
    probe.bytes = data;
    probe.size = size;
    /* A plain container says so in its first bytes; its items could hold anything at 81. */
    const int plain = size >= 4 && kit_equal(data, "HXSC", 4);
    if (!plain && size >= PACKAGE_MARK_AT + 4 && kit_read_u32(probe.bytes + PACKAGE_MARK_AT) == PACKAGE_MARK) {
        const u32 r = find_member(data, size, &probe);
        if (r != KIT_OK)
            return r;
    }
    const u32 r = check_container(&probe);
    if (r != KIT_OK)
        return r;
    CONTAINER* c = take(containers, MAX_CONTAINERS, sizeof(CONTAINER));
    if (c == 0)
        return KIT_E_NO_MEMORY;
    probe.used = 1;
    *c = probe;
    *out = c;
    return KIT_OK;
}

/* Items come in the order the data holds them; the walk ends where the data ends. */
u32 SIGCV_GetNextOptimized(CONTAINER* c, ITEM** out)
{
    if (!is_container(c) || out == 0)
        return KIT_E_INVALID_PARAMETER;
    *out = 0;
    if (c->handed == c->present)
        return KIT_W_NO_MORE_ITEMS;
    ITEM* item = take(items, MAX_ITEMS, sizeof(ITEM));
    if (item == 0)
        return KIT_E_NO_MEMORY;
    item->container = c;
    item->fileType = word_at(c, c->next);
    item->kinds = word_at(c, c->next + 4);
    item->size = word_at(c, c->next + 8);
    item->data = c->next + ITEM_HEADER_BYTES;
    c->next = item->data + padded(item->size);
    ++c->handed;
    *out = item;
    return KIT_OK;
}

u32 SIGCV_GetFirstOptimized(CONTAINER* c, ITEM** out)
{
    if (!is_container(c) || out == 0)
        return KIT_E_INVALID_PARAMETER;
    c->handed = 0;
    c->next = HEADER_BYTES;
    return SIGCV_GetNextOptimized(c, out);
}

u32 SIGCV_Container_GetInfo(CONTAINER* c, u32 info, void* buffer, u32* size)
{
    if (!is_container(c))
        return KIT_E_INVALID_PARAMETER;
    if (info == INFO_DATE)
        return answer(c->date, buffer, size);
    if (info == INFO_COUNT)
        return answer(c->count, buffer, size);
#ifdef VEVEZOZO_TEST_KINDS
    /* A test build that claims every kind bit, whatever the container says. */
    if (info == INFO_KINDS)
        return answer(VEVEZOZO_TEST_KINDS, buffer, size);
#endif
    if (info == INFO_KINDS)
        return answer(c->kinds, buffer, size);
    return KIT_W_NOT_SUPPORTED;
}

u32 SIGCV_Optimized_GetInfo(ITEM* item, u32 info, void* buffer, u32* size)
{
    if (!is_item(item))
        return KIT_E_INVALID_PARAMETER;
    if (info == ITEM_INFO_TYPE)
        return answer(item->fileType, buffer, size);
    if (info == ITEM_INFO_KINDS)
        return answer(item->kinds, buffer, size);
    return KIT_W_NOT_SUPPORTED;
}

/* Without a buffer the answer is the size the data needs. */
u32 SIGCV_GetData(ITEM* item, void* buffer, u32* size)
{
    if (!is_item(item) || size == 0)
        return KIT_E_INVALID_PARAMETER;
    if (buffer == 0) {
        *size = item->size;
        return KIT_OK;
    }
    if (*size < item->size) {
        *size = item->size;
        return KIT_W_BUFFER_TOO_SMALL;
    }
    const CONTAINER* c = item->container;
    const u8* in = c->bytes + item->data;
    u8* out = buffer;
    const u32 length = item->size;
    if (c->key == 0) {
        kit_copy(out, in, length);
    } else {
        /* A set of many MiB is combined with its key a word at a time; neither side need be aligned. */
        const u32 mask = c->key * 0x01010101u;
        u32 at = 0;
        for (; length - at >= 4; at += 4) {
            *(unaligned_word*)(out + at) = *(const unaligned_word*)(in + at) ^ mask;
        }
        for (; at < length; ++at)
            out[at] = in[at] ^ c->key;
    }
    *size = length;
    return KIT_OK;
}

u32 SIGCV_Optimized_Release(ITEM* item)
{
    if (!is_item(item))
        return KIT_E_INVALID_PARAMETER;
    give(&item->used);
    return KIT_OK;
}

/* Items still out go with their container: they read its bytes. */
u32 SIGCV_Container_Release(CONTAINER* c)
{
    if (!is_container(c))
        return KIT_E_INVALID_PARAMETER;
    for (u32 i = 0; i < MAX_ITEMS; ++i)
        if (items[i].used && items[i].container == c)
            give(&items[i].used);
    give(&c->used);
    return KIT_OK;
}
