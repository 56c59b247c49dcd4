/* Reading the kit's signature sets. The view is outside input: every size is checked against
 * the bytes that are really there before anything is read. */
#include "sigset.h"

#define HEADER_BYTES 12u
#define ENTRY_BYTES 24u
#define NAMES_HEADER_BYTES 8u
#define NAME_BYTES 8u

int sigset_is_kit_set(const u8* view, u32 size)
{
    /* The size test comes first, so a view shorter than the tag is never read. The version is left
       to sigset_measure. */
    return view != 0 && size >= 4 && kit_equal(view, "HXSG", 4);
}

/* Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. A length within 3 of the u32 maximum would
   wrap to 0, so lengths are bounded before they come here. */
static u32 padded(u32 length)
{
    return (length + 3u) & ~3u;
}

/* Where the entries of a set end; 0 when they do not fit in the view. */
static u32 entries_end(const u8* view, u32 size, u32* total)
{
    const u32 entries = kit_read_u32(view + 8);
    u32 at = HEADER_BYTES;
    *total = 0;
    /* The announced count is no bound by itself: a huge one ends at the first entry that does not
       fit. */
    for (u32 i = 0; i < entries; ++i) {
        /* `at` never passes `size`, so this subtraction cannot wrap, while a sum of `at` and a
           length could. It relies on the caller having checked for a whole header. */
        if (size - at < ENTRY_BYTES)
            return 0;
        const u32 offset = kit_read_u32(view + at + 16);
        const u32 length = kit_read_u32(view + at + 20);
        /* The length is bounded first, or SIGSET_REACH - length could wrap. A length of 16 allows
           offsets up to 65520. */
        if (length == 0 || length > SIGSET_REACH || offset > SIGSET_REACH - length)
            return 0;
        at += ENTRY_BYTES;
        if (size - at < padded(length))
            return 0;
        at += padded(length);
        *total += length;
    }
    /* At least 12 even for a set of no entries, which leaves 0 free to mean failure. */
    return at;
}

/* A name goes into the engine's answers and onto the user's screens as it stands. */
static int printable(const u8* text, u32 length)
{
    for (u32 i = 0; i < length; ++i)
        if (text[i] < 0x20 || text[i] > 0x7E)
            return 0;
    return 1;
}

/* Nothing after the entries, or a whole names table up to the view's end. */
static u32 measure_names(const u8* view, u32 size, u32 at)
{
    if (at == size)
        return KIT_OK;
    if (size - at < NAMES_HEADER_BYTES || !kit_equal(view + at, "HXNM", 4))
        return KIT_E_BAD_FORMAT;
    const u32 names = kit_read_u32(view + at + 4);
    at += NAMES_HEADER_BYTES;
    u32 previous = 0;
    for (u32 i = 0; i < names; ++i) {
        if (size - at < NAME_BYTES)
            return KIT_E_BAD_FORMAT;
        const u32 identifier = kit_read_u32(view + at);
        const u32 length = kit_read_u32(view + at + 4);
        /* The first identifier has no predecessor, so it may be 0; after it, a repeated one fails
           like a descending one. The length is bounded here, ahead of padded(). */
        if ((i > 0 && identifier <= previous) || length == 0 || length > SIGSET_NAME_MAX)
            return KIT_E_BAD_FORMAT;
        at += NAME_BYTES;
        if (size - at < padded(length) || !printable(view + at, length))
            return KIT_E_BAD_FORMAT;
        at += padded(length);
        previous = identifier;
    }
    return at == size ? KIT_OK : KIT_E_BAD_FORMAT;
}

u32 sigset_measure(const u8* view, u32 size, u32* count, u32* bytes)
{
    /* The order matters: the size must cover the header before the version is read, and
       entries_end reads the count without a check of its own. */
    if (!sigset_is_kit_set(view, size) || size < HEADER_BYTES || kit_read_u32(view + 4) != SIGSET_VERSION)
        return KIT_E_BAD_FORMAT;
    u32 total = 0;
    const u32 end = entries_end(view, size, &total);
    if (end == 0 || measure_names(view, size, end) != KIT_OK)
        return KIT_E_BAD_FORMAT;
    *count = kit_read_u32(view + 8);
    *bytes = total;
    return KIT_OK;
}

static void read_name(const u8* view, u32 at, SIGSET_NAME* name)
{
    name->identifier = kit_read_u32(view + at);
    name->length = kit_read_u32(view + at + 4);
    name->text = view + at + NAME_BYTES;
    /* After the last name this is the view's end, so `left` and not `next` tells whether to read
       on. */
    name->next = at + NAME_BYTES + padded(name->length);
}

int sigset_first_name(const u8* view, u32 size, SIGSET_NAME* name)
{
    u32 total = 0;
    const u32 at = entries_end(view, size, &total);
    /* With no table `at` equals `size`, and the first test keeps the count from being read past
       the end. */
    if (at == size || kit_read_u32(view + at + 4) == 0)
        return 0;
    read_name(view, at + NAMES_HEADER_BYTES, name);
    name->left = kit_read_u32(view + at + 4) - 1;
    return 1;
}

int sigset_next_name(const u8* view, SIGSET_NAME* name)
{
    if (name->left == 0)
        return 0;
    const u32 left = name->left - 1;
    /* The record is overwritten in place; `next` is passed by value, so the old position is used
       before the new one replaces it. */
    read_name(view, name->next, name);
    name->left = left;
    return 1;
}

/* Nothing is checked here: `patterns` must have room for the count sigset_measure gave, and the
   view must outlive the patterns. */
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
    /* The patterns first point into the view, then each is moved to `storage`. The bytes are
       packed without padding, so lengths 3 and 6 take 9 bytes, the total sigset_measure reports. */
    sigset_read(view, patterns);
    const u32 entries = kit_read_u32(view + 8);
    for (u32 i = 0; i < entries; ++i) {
        kit_copy(storage, patterns[i].bytes, patterns[i].length);
        patterns[i].bytes = storage;
        storage += patterns[i].length;
    }
}
