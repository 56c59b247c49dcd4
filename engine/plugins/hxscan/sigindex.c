/* The set's index: one filter bit per (tier, sampled position, byte), and the patterns filed
 * under each bit that is set, those of one bit side by side in the set's order. A bit's place
 * among the set bits, counted from a running total kept per filter word, says where its
 * patterns start, so a hit costs no hashing and no chain. Beside each sample's row, a second row
 * holds the bytes its patterns have next to the sampled one, which turns most chance hits away
 * before any pattern is read; the two rows of a sample fill one 64-byte line, so a sample costs
 * one line whatever it answers. Everything lives in one block, freed at once. */
#include "sigindex.h"

/* Lengths reach at most 65536 = 2^16. */
#define TIERS 17u
#define NO_ENTRY 0xFFFFFFFFu
/* Sets larger than this would overflow the block's size arithmetic. */
#define MOST_PATTERNS 0x01000000u

typedef struct TIER {
    u32 shift;
    u32 samples;    /* positions looked at: 0, 2^shift, ... below the tier's reach */
    u32 filter;     /* the tier's first filter word, 8 words per sample */
} TIER;

/* A pattern's offset and first bytes sit beside it, so that a candidate whose start the
 * element does not have is turned away without touching the pattern itself. */
typedef struct ENTRY {
    u32 pattern;
    u32 offset; /* NO_LEAD for a pattern shorter than its lead */
    u32 lead;   /* the first LEAD_BYTES bytes, little-endian */
} ENTRY;

#define LEAD_BYTES 4u
#define LINE 64u
#define NO_LEAD 0xFFFFFFFFu

struct SIG_INDEX {
    u32 bytes;
    const PATTERN* patterns;
    u32 tierCount;
    TIER tiers[TIERS];
    /* Per sample of every tier, its 8 filter words and then the 8 words of the bytes beside
     * the sampled one that its patterns have. */
    u32* rows;
    u32* ranks;     /* per filter word, the bits set in the filter words before it */
    u32* starts;    /* per set bit, its first entry; one more gives the end of the last */
    ENTRY* entries; /* one per pattern, by bit and then in the set's order */
};

static u32 tier_of(u32 length)
{
    u32 t = 0;
    while (t + 1 < TIERS && (length >> (t + 1)) != 0)
        ++t;
    return t;
}

/* The sample a pattern is filed under: the first multiple of its tier's step at or after its
 * offset, which lies inside the pattern because its length is at least the step. */
static u32 sample_of(const PATTERN* p, u32 shift)
{
    return (p->offset + (1u << shift) - 1u) >> shift;
}

static u32 bits_in(u32 word)
{
    word = word - ((word >> 1) & 0x55555555u);
    word = (word & 0x33333333u) + ((word >> 2) & 0x33333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0Fu;
    return (word * 0x01010101u) >> 24;
}

/* The global filter bit of a pattern: its tier's sample, and the byte it has there. */
static u32 bit_of(const PATTERN* p, const u32* filterOf)
{
    const u32 t = tier_of(p->length);
    const u32 sample = sample_of(p, t);
    const u32 byte = p->bytes[(sample << t) - p->offset];
    return filterOf[t] * 32u + sample * 256u + byte;
}

/* The bit, in the row of a pattern's filter bit, of the byte the pattern has next to the sampled
 * one: after it where the pattern goes on, else before it. Patterns of one byte have none. */
static u32 near_bit_of(const PATTERN* p, const u32* filterOf)
{
    const u32 t = tier_of(p->length);
    const u32 sample = sample_of(p, t);
    const u32 at = (sample << t) - p->offset;
    const u32 byte = at + 1u < p->length ? p->bytes[at + 1u] : p->bytes[at - 1u];
    return filterOf[t] * 32u + sample * 256u + byte;
}

#define ROW_WORDS 16u

/* Where filter word w, or the neighbour word beside it, lies in the rows. */
static u32 filter_word(u32 w)
{
    return w / 8u * ROW_WORDS + w % 8u;
}

static u32 near_word(u32 w)
{
    return filter_word(w) + 8u;
}

/* The place of a set bit among all set bits. */
static u32 bucket_of(const SIG_INDEX* index, u32 bit)
{
    const u32 w = bit / 32u;
    return index->ranks[w] + bits_in(index->rows[filter_word(w)] & ((1u << (bit % 32u)) - 1u));
}

static u32 lead_of(const u8* bytes)
{
    return (u32)bytes[0] | (u32)bytes[1] << 8 | (u32)bytes[2] << 16 | (u32)bytes[3] << 24;
}

static u32 align8(u32 size)
{
    return (size + 7u) & ~7u;
}

SIG_INDEX* sigindex_build(const PATTERN* patterns, u32 count)
{
    if (count > MOST_PATTERNS)
        return 0;
    u32 reach[TIERS];
    for (u32 t = 0; t < TIERS; ++t)
        reach[t] = 0;
    for (u32 i = 0; i < count; ++i) {
        const u32 t = tier_of(patterns[i].length);
        const u32 end = patterns[i].offset + patterns[i].length;
        if (end > reach[t])
            reach[t] = end;
    }
    /* The tiers' samples lie below 2^17 positions in all, so the filter stays under 4 MiB. */
    u32 words = 0;
    TIER tiers[TIERS];
    u32 tierCount = 0;
    u32 filterOf[TIERS];
    for (u32 t = 0; t < TIERS; ++t) {
        if (reach[t] == 0)
            continue;
        tiers[tierCount].shift = t;
        tiers[tierCount].samples = (reach[t] + (1u << t) - 1u) >> t;
        tiers[tierCount].filter = words;
        filterOf[t] = words;
        words += tiers[tierCount].samples * 8u;
        ++tierCount;
    }
    /* At most one set bit per pattern, and two more places for the ends. The rows go first,
     * after room to start them on a line. */
    const u32 rowBytes = words * 8u;
    const u32 rankBytes = align8(words * 4u);
    const u32 startBytes = align8((count + 2u) * 4u);
    const u32 entryBytes = align8(count * (u32)sizeof(ENTRY));
    const u32 head = align8((u32)sizeof(SIG_INDEX)) + LINE;
    const u32 total = head + rowBytes + rankBytes + startBytes + entryBytes;
    u8* block = Pmalloc(total);
    if (block == 0)
        return 0;
    kit_zero(block, total);
    SIG_INDEX* index = (SIG_INDEX*)block;
    index->bytes = total;
    index->patterns = patterns;
    index->tierCount = tierCount;
    for (u32 i = 0; i < tierCount; ++i)
        index->tiers[i] = tiers[i];
    const unsigned long rows = (unsigned long)(block + align8((u32)sizeof(SIG_INDEX)));
    index->rows = (u32*)((rows + LINE - 1u) & ~(unsigned long)(LINE - 1u));
    index->ranks = (u32*)(block + head + rowBytes);
    u32* ends = (u32*)((u8*)index->ranks + rankBytes);
    index->entries = (ENTRY*)((u8*)ends + startBytes);
    for (u32 i = 0; i < count; ++i) {
        const u32 bit = bit_of(&patterns[i], filterOf);
        index->rows[filter_word(bit / 32u)] |= 1u << (bit % 32u);
        if (patterns[i].length > 1u) {
            const u32 near = near_bit_of(&patterns[i], filterOf);
            index->rows[near_word(near / 32u)] |= 1u << (near % 32u);
        }
    }
    u32 setBits = 0;
    for (u32 w = 0; w < words; ++w) {
        index->ranks[w] = setBits;
        setBits += bits_in(index->rows[filter_word(w)]);
    }
    /* ends[k + 1] counts, then ends, bit k's patterns; filing them from the last pattern to the
     * first moves it back to the bit's start, and keeps each bit's patterns in the set's order. */
    for (u32 i = 0; i < count; ++i)
        ++ends[bucket_of(index, bit_of(&patterns[i], filterOf)) + 1u];
    for (u32 k = 1; k <= setBits; ++k)
        ends[k] += ends[k - 1];
    ends[setBits + 1u] = count;
    for (u32 i = count; i-- > 0;) {
        const PATTERN* p = &patterns[i];
        ENTRY* entry = &index->entries[--ends[bucket_of(index, bit_of(p, filterOf)) + 1u]];
        entry->pattern = i;
        entry->offset = p->length >= LEAD_BYTES ? p->offset : NO_LEAD;
        entry->lead = p->length >= LEAD_BYTES ? lead_of(p->bytes) : 0;
    }
    index->starts = ends + 1;
    return index;
}

void sigindex_free(SIG_INDEX* index)
{
    Pfree(index);
}

u32 sigindex_bytes(const SIG_INDEX* index)
{
    return index != 0 ? index->bytes : 0;
}

static int matches(const PATTERN* p, const u8* data, u32 length)
{
    return p->offset <= length && p->length <= length - p->offset
        && kit_equal(data + p->offset, p->bytes, p->length);
}

/* Whether the element has a pattern's lead at its offset; a pattern without one may match. */
static int lead_fits(const ENTRY* entry, const u8* data, u32 length)
{
    if (entry->offset == NO_LEAD)
        return 1;
    return entry->offset < length && length - entry->offset >= LEAD_BYTES
        && lead_of(data + entry->offset) == entry->lead;
}

/* The candidates filed under one set filter bit; `best` is the best pattern so far. Kept out of
 * line so that the loop over the samples keeps its few values in registers. */
__attribute__((noinline)) static u32 bucket_match(const SIG_INDEX* index, u32 bit, const u8* data, u32 length, u32 best)
{
    const u32 k = bucket_of(index, bit);
    const ENTRY* end = index->entries + index->starts[k + 1u];
    for (const ENTRY* entry = index->entries + index->starts[k]; entry != end; ++entry) {
        /* In the set's order: nothing after a better match can win. */
        if (entry->pattern >= best)
            break;
        if (lead_fits(entry, data, length) && matches(&index->patterns[entry->pattern], data, length))
            best = entry->pattern;
    }
    return best;
}

static int has_bit(const u32* row, u32 byte)
{
    return (row[byte >> 5] >> (byte & 31u) & 1u) != 0;
}

/* Whether a byte beside the sampled one is one that a pattern of the bit has there: most
 * elements that share a byte with a pattern do not share its neighbour too, and are turned away
 * here, before the bit's patterns are looked for. The neighbour row shares the filter row's line. */
static int near_fits(const u32* row, const u8* data, u32 at, u32 length)
{
    return (at + 1u < length && has_bit(row + 8, data[at + 1u])) || (at != 0 && has_bit(row + 8, data[at - 1u]));
}

/* One tier's samples: each sample's rows after another, the element stepped through alongside.
 * Patterns of one byte, the only ones of the first tier, have no neighbour to check; `single`
 * is a constant in each of the two copies of this loop, so neither keeps it in a register or
 * tests it at a hit. */
static inline u32 samples_match(const SIG_INDEX* index, const TIER* tier, const u8* data, u32 length, u32 best, int single)
{
    const u32 shift = tier->shift;
    u32 samples = (length + (1u << shift) - 1u) >> shift;
    if (samples > tier->samples)
        samples = tier->samples;
    const u32* const first = index->rows + tier->filter / 8u * ROW_WORDS;
    const u32* const end = first + samples * ROW_WORDS;
    const u32 step = 1u << shift;
    u32 at = 0;
    for (const u32* row = first; row != end; row += ROW_WORDS, at += step) {
        const u32 byte = data[at];
        if (has_bit(row, byte) && (single || near_fits(row, data, at, length)))
            best = bucket_match(index, (tier->filter + (u32)(row - first) / 2u) * 32u + byte, data, length, best);
    }
    return best;
}

static u32 tier_match(const SIG_INDEX* index, const TIER* tier, const u8* data, u32 length, u32 best)
{
    return tier->shift == 0 ? samples_match(index, tier, data, length, best, 1)
                            : samples_match(index, tier, data, length, best, 0);
}

const PATTERN* sigindex_first_match(const SIG_INDEX* index, const u8* data, u32 length)
{
    if (index == 0 || data == 0)
        return 0;
    u32 best = NO_ENTRY;
    for (u32 i = 0; i < index->tierCount; ++i)
        best = tier_match(index, &index->tiers[i], data, length, best);
    return best != NO_ENTRY ? &index->patterns[best] : 0;
}
