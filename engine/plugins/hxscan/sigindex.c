/* The set's index: one filter bit per (tier, sampled position, byte) and a hash of the same
 * keys to the patterns filed under them. Everything lives in one block, freed at once. */
#include "sigindex.h"

/* Lengths reach at most 65536 = 2^16. */
#define TIERS 17u
#define NO_ENTRY 0xFFFFFFFFu
/* Sets larger than this would overflow the block's size arithmetic. */
#define MOST_PATTERNS 0x01000000u

typedef struct TIER {
    u32 shift;
    u32 samples;    /* positions looked at: 0, 2^shift, ... below the tier's reach */
    u32 filter;     /* first word of the tier's bits in `words`, 8 words per sample */
} TIER;

typedef struct ENTRY {
    u32 key;
    u32 pattern;
    u32 next;
} ENTRY;

struct SIG_INDEX {
    u32 bytes;
    const PATTERN* patterns;
    u32 tierCount;
    TIER tiers[TIERS];
    u32 hashBits;
    u32* heads;     /* 1 << hashBits chain heads, NO_ENTRY for none */
    ENTRY* entries; /* one per pattern */
    u32* words;     /* the filter bits of every tier */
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

static u32 key_of(u32 tier, u32 sample, u32 byte)
{
    return tier << 25 | sample << 8 | byte;
}

static u32 slot_of(const SIG_INDEX* index, u32 key)
{
    return (key * 0x9E3779B1u) >> (32u - index->hashBits);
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
    u32 hashBits = 1;
    while ((1u << hashBits) < 2u * count)
        ++hashBits;
    /* The tiers' samples lie below 2^17 positions in all, so the filter stays under 4 MiB. */
    u32 words = 0;
    TIER tiers[TIERS];
    u32 tierCount = 0;
    for (u32 t = 0; t < TIERS; ++t) {
        if (reach[t] == 0)
            continue;
        tiers[tierCount].shift = t;
        tiers[tierCount].samples = (reach[t] + (1u << t) - 1u) >> t;
        tiers[tierCount].filter = words;
        words += tiers[tierCount].samples * 8u;
        ++tierCount;
    }
    const u32 headBytes = align8((1u << hashBits) * 4u);
    const u32 entryBytes = align8(count * (u32)sizeof(ENTRY));
    const u32 total = align8((u32)sizeof(SIG_INDEX)) + headBytes + entryBytes + words * 4u;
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
    index->hashBits = hashBits;
    index->heads = (u32*)(block + align8((u32)sizeof(SIG_INDEX)));
    index->entries = (ENTRY*)((u8*)index->heads + headBytes);
    index->words = (u32*)((u8*)index->entries + entryBytes);
    for (u32 s = 0; s < (1u << hashBits); ++s)
        index->heads[s] = NO_ENTRY;
    u32 filterOf[TIERS];
    for (u32 i = 0; i < tierCount; ++i)
        filterOf[tiers[i].shift] = tiers[i].filter;
    /* Filed from the last pattern to the first, so that each chain runs in the set's order. */
    for (u32 i = count; i-- > 0;) {
        const PATTERN* p = &patterns[i];
        const u32 t = tier_of(p->length);
        const u32 sample = sample_of(p, t);
        const u32 byte = p->bytes[(sample << t) - p->offset];
        const u32 bit = sample * 256u + byte;
        index->words[filterOf[t] + bit / 32u] |= 1u << (bit % 32u);
        const u32 key = key_of(t, sample, byte);
        const u32 slot = slot_of(index, key);
        index->entries[i].key = key;
        index->entries[i].pattern = i;
        index->entries[i].next = index->heads[slot];
        index->heads[slot] = i;
    }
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

const PATTERN* sigindex_first_match(const SIG_INDEX* index, const u8* data, u32 length)
{
    if (index == 0 || data == 0)
        return 0;
    u32 best = NO_ENTRY;
    for (u32 i = 0; i < index->tierCount; ++i) {
        const TIER* tier = &index->tiers[i];
        const u32* bits = index->words + tier->filter;
        u32 samples = (length + (1u << tier->shift) - 1u) >> tier->shift;
        if (samples > tier->samples)
            samples = tier->samples;
        for (u32 s = 0; s < samples; ++s) {
            const u32 byte = data[s << tier->shift];
            const u32 bit = s * 256u + byte;
            if ((bits[bit / 32u] & (1u << (bit % 32u))) == 0)
                continue;
            const u32 key = key_of(tier->shift, s, byte);
            for (u32 e = index->heads[slot_of(index, key)]; e != NO_ENTRY; e = index->entries[e].next) {
                const ENTRY* entry = &index->entries[e];
                /* A chain runs in the set's order: nothing after a better match can win. */
                if (entry->pattern >= best)
                    break;
                if (entry->key == key && matches(&index->patterns[entry->pattern], data, length))
                    best = entry->pattern;
            }
        }
    }
    return best != NO_ENTRY ? &index->patterns[best] : 0;
}
