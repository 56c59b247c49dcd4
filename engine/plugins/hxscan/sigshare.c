/* The process-wide list of loaded sets. A set is matched by the bytes of its files, not by where
 * they are mapped: a view of a released mapping may come back at the same address with other
 * content. The list is changed under its lock only; a set is built outside it, so a second
 * instance loading meanwhile waits for no build but its own, and the later of two equal
 * builds gives way to the earlier. */
#include "sigshare.h"
#include "sigindex.h"

u32 CRC32_Mem3K(const void* buffer, u32 length, u32 previous);

static kit_lock held_lock;
static LOADED_SET* held_sets;

typedef u32 __attribute__((may_alias)) word;

/* A word at a time: the check reads every byte of every instance's hand-over. */
static int same_bytes(const u8* a, const u8* b, u32 size)
{
    u32 at = 0;
    for (; size - at >= 16; at += 16) {
        const word* x = (const word*)(a + at);
        const word* y = (const word*)(b + at);
        if (((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0)
            return 0;
    }
    return kit_equal(a + at, b + at, size - at);
}

static int holds(const LOADED_SET* set, const SET_VIEW* files, u32 count)
{
    if (set->files != count)
        return 0;
    for (u32 i = 0; i < count; ++i)
        if (set->sizes[i] != files[i].size)
            return 0;
    for (u32 i = 0; i < count; ++i)
        if (!same_bytes(set->copies[i], files[i].view, files[i].size))
            return 0;
    return 1;
}

/* Under the lock. */
static LOADED_SET* find_held(const SET_VIEW* files, u32 count)
{
    for (LOADED_SET* set = held_sets; set != 0; set = set->next)
        if (holds(set, files, count))
            return set;
    return 0;
}

static void free_loaded(LOADED_SET* set)
{
    sigindex_free(set->index);
    Pfree(set->patterns);
    Pfree(set->block);
    Pfree(set);
}

static u32 aligned(u32 size)
{
    return (size + 7u) & ~7u;
}

static u32 build(const SET_VIEW* files, u32 count, LOADED_SET** built)
{
    u32 patterns = 0;
    /* The sizes, the copies' addresses, then the copies, each 8-aligned. */
    const u32 table = aligned(count * (u32)(sizeof(u32) + sizeof(u8*)));
    u32 bytes = table;
    for (u32 i = 0; i < count; ++i) {
        u32 c = 0;
        u32 b = 0;
        const u32 r = sigset_measure(files[i].view, files[i].size, &c, &b);
        if (r != KIT_OK)
            return r;
        if (c > (~0u - 1u) / sizeof(PATTERN) - patterns || aligned(files[i].size) < files[i].size
            || aligned(files[i].size) > ~0u - bytes)
            return KIT_E_NO_MEMORY;
        patterns += c;
        bytes += aligned(files[i].size);
    }
    LOADED_SET* set = Pmalloc(sizeof(LOADED_SET));
    if (set == 0)
        return KIT_E_NO_MEMORY;
    kit_zero(set, sizeof(LOADED_SET));
    set->block = Pmalloc(bytes);
    set->patterns = Pmalloc(patterns * sizeof(PATTERN) + 1);
    if (set->block == 0 || set->patterns == 0) {
        free_loaded(set);
        return KIT_E_NO_MEMORY;
    }
    u8* block = set->block;
    u32* sizes = (u32*)block;
    const u8** copies = (const u8**)(block + count * sizeof(u32));
    u8* copy = block + table;
    PATTERN* next = set->patterns;
    for (u32 i = 0; i < count; ++i) {
        kit_copy(copy, files[i].view, files[i].size);
        sizes[i] = files[i].size;
        copies[i] = copy;
        sigset_read(copy, next);
        next += kit_read_u32(copy + 8);
        set->crc = CRC32_Mem3K(copy, files[i].size, set->crc);
        copy += aligned(files[i].size);
    }
    set->count = patterns;
    set->files = count;
    set->sizes = sizes;
    set->copies = copies;
    for (u32 i = 0; i < patterns; ++i) {
        const u32 end = set->patterns[i].offset + set->patterns[i].length;
        if (end > set->reach)
            set->reach = end;
    }
    set->index = sigindex_build(set->patterns, patterns);
    if (set->index == 0) {
        free_loaded(set);
        return KIT_E_NO_MEMORY;
    }
    *built = set;
    return KIT_OK;
}

u32 sigshare_acquire(const SET_VIEW* files, u32 count, LOADED_SET** loaded)
{
    if (files == 0 || count == 0 || loaded == 0)
        return KIT_E_INVALID_PARAMETER;
    kit_lock_take(&held_lock);
    LOADED_SET* found = find_held(files, count);
    if (found != 0)
        ++found->references;
    kit_lock_give(&held_lock);
    if (found != 0) {
        *loaded = found;
        return KIT_OK;
    }
    LOADED_SET* built = 0;
    const u32 r = build(files, count, &built);
    if (r != KIT_OK)
        return r;
    kit_lock_take(&held_lock);
    found = find_held(files, count);
    if (found != 0) {
        ++found->references;
    } else {
        built->references = 1;
        built->next = held_sets;
        held_sets = built;
    }
    kit_lock_give(&held_lock);
    if (found != 0) {
        free_loaded(built);
        built = found;
    }
    *loaded = built;
    return KIT_OK;
}

void sigshare_release(LOADED_SET* loaded)
{
    if (loaded == 0)
        return;
    kit_lock_take(&held_lock);
    const u32 left = --loaded->references;
    if (left == 0)
        for (LOADED_SET** link = &held_sets; *link != 0; link = &(*link)->next)
            if (*link == loaded) {
                *link = loaded->next;
                break;
            }
    kit_lock_give(&held_lock);
    if (left == 0)
        free_loaded(loaded);
}

u32 sigshare_held(void)
{
    kit_lock_take(&held_lock);
    u32 n = 0;
    for (const LOADED_SET* set = held_sets; set != 0; set = set->next)
        ++n;
    kit_lock_give(&held_lock);
    return n;
}
