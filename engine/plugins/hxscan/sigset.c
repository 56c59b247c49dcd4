/* Reading the kit's signature sets. The view is outside input: every size is checked against
 * the bytes that are really there before anything is read. */
#include "sigset.h"

#define HEADER_BYTES 12u
#define ENTRY_BYTES 24u

int sigset_is_kit_set(const u8* view, u32 size)
{
    return view != 0 && size >= 4 && kit_equal(view, "HXSG", 4);
}

static u32 padded(u32 length)
{
    return (length + 3u) & ~3u;
}

u32 sigset_measure(const u8* view, u32 size, u32* count, u32* bytes)
{
    if (!sigset_is_kit_set(view, size) || size < HEADER_BYTES || kit_read_u32(view + 4) != SIGSET_VERSION)
        return KIT_E_BAD_FORMAT;
    const u32 entries = kit_read_u32(view + 8);
    u32 at = HEADER_BYTES;
    u32 total = 0;
    for (u32 i = 0; i < entries; ++i) {
        if (size - at < ENTRY_BYTES)
            return KIT_E_BAD_FORMAT;
        const u32 offset = kit_read_u32(view + at + 16);
        const u32 length = kit_read_u32(view + at + 20);
        if (length == 0 || length > SIGSET_REACH || offset > SIGSET_REACH - length)
            return KIT_E_BAD_FORMAT;
        at += ENTRY_BYTES;
        if (size - at < padded(length))
            return KIT_E_BAD_FORMAT;
        at += padded(length);
        total += length;
    }
    *count = entries;
    *bytes = total;
    return KIT_OK;
}

void sigset_read(const u8* view, PATTERN* patterns)
{
    const u32 entries = kit_read_u32(view + 8);
    u32 at = HEADER_BYTES;
    for (u32 i = 0; i < entries; ++i) {
        PATTERN* p = &patterns[i];
        p->identifier = kit_read_u32(view + at);
        p->cls = kit_read_u32(view + at + 4);
        p->type = kit_read_u32(view + at + 8);
        p->action = kit_read_u32(view + at + 12);
        p->offset = kit_read_u32(view + at + 16);
        p->length = kit_read_u32(view + at + 20);
        at += ENTRY_BYTES;
        p->bytes = view + at;
        at += padded(p->length);
    }
}

void sigset_copy(const u8* view, PATTERN* patterns, u8* storage)
{
    sigset_read(view, patterns);
    const u32 entries = kit_read_u32(view + 8);
    for (u32 i = 0; i < entries; ++i) {
        kit_copy(storage, patterns[i].bytes, patterns[i].length);
        patterns[i].bytes = storage;
        storage += patterns[i].length;
    }
}
