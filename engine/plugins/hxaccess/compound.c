/* The streams of a compound document (the Compound File Binary format) as members: each stream
 * entry of the directory, named by its own name, its bytes gathered along its sector chain from
 * the regular or the mini stream. Everything here is outside input: every sector number is checked
 * against the file, a chain is followed for at most as many sectors as the file holds, and the
 * directory is read as a flat list, so a tree that links back into itself walks nothing twice. */
#include "parts.h"

#define END_OF_CHAIN 0xFFFFFFFEu
#define HEADER_SIZE 512u
#define ENTRY_SIZE 128u
#define HEADER_FAT_SECTORS 109u
#define KIND_STREAM 2u
#define KIND_ROOT 5u
/* The directory and the mini stream's table are read up to this; a member's bytes count against
 * the list's budget instead. */
#define TABLE_MOST 0x00400000u

typedef struct DOCUMENT {
    const u8* bytes;
    u32 length;
    u32 sectorShift;
    u32 miniShift;
    u32 miniCutoff;
    u32 sectors;   /* regular sectors the file holds */
    u32* fat;      /* next sector of each regular sector */
    u32 fatLength;
    u8* directory; /* the directory stream, gathered */
    u32 directoryLength;
    u8* miniFat;
    u32 miniFatLength;
    u8* miniStream;
    u32 miniStreamLength;
} DOCUMENT;

static u32 read_u16(const u8* at)
{
    return (u32)(at[0] | at[1] << 8);
}

static const u8* sector_at(const DOCUMENT* d, u32 sector)
{
    return sector < d->sectors ? d->bytes + HEADER_SIZE + ((u64)sector << d->sectorShift) : 0;
}

/* The table of next sectors: the FAT sectors the header names (the DIFAT chain is not followed,
 * so a document of more than 109 FAT sectors reads only what they cover). */
static u32 read_fat(DOCUMENT* d)
{
    const u32 perSector = (1u << d->sectorShift) / 4;
    u32 count = kit_read_u32(d->bytes + 44);
    if (count > HEADER_FAT_SECTORS)
        count = HEADER_FAT_SECTORS;
    d->fat = Pmalloc(count * perSector * 4 + 4);
    if (d->fat == 0)
        return KIT_E_NO_MEMORY;
    d->fatLength = 0;
    for (u32 i = 0; i < count; ++i) {
        const u8* sector = sector_at(d, kit_read_u32(d->bytes + 76 + 4 * i));
        if (sector == 0)
            break;
        for (u32 k = 0; k < perSector; ++k)
            d->fat[d->fatLength++] = kit_read_u32(sector + 4 * k);
    }
    return KIT_OK;
}

/* The bytes of a chain of regular or mini sectors starting at `start`, at most `limit` bytes; a
 * chain longer than its table, or one that leaves the file, ends there. A member's bytes (`parts`
 * given) count against the list's budget. */
static u8* gather(PARTS* parts, const DOCUMENT* d, u32 start, u32 limit, int mini, u32* length)
{
    const u32 unit = 1u << (mini ? d->miniShift : d->sectorShift);
    const u32 steps = mini ? d->miniFatLength / 4 : d->fatLength;
    u8* out = parts != 0 ? parts_reserve(parts, limit) : Pmalloc(limit + 1);
    if (out == 0)
        return 0;
    u32 got = 0;
    u32 sector = start;
    for (u32 step = 0; step <= steps && got < limit && sector != END_OF_CHAIN; ++step) {
        const u8* from = 0;
        if (mini) {
            const u64 at = (u64)sector << d->miniShift;
            from = at + unit <= d->miniStreamLength ? d->miniStream + at : 0;
        } else {
            from = sector_at(d, sector);
            if (from != 0 && from + unit > d->bytes + d->length)
                from = 0;
        }
        if (from == 0)
            break;
        const u32 take = limit - got < unit ? limit - got : unit;
        kit_copy(out + got, from, take);
        got += take;
        if (mini)
            sector = sector < steps ? kit_read_u32(d->miniFat + 4 * sector) : END_OF_CHAIN;
        else
            sector = sector < d->fatLength ? d->fat[sector] : END_OF_CHAIN;
    }
    *length = got;
    return out;
}

/* A table's length: as many sectors as the file holds, at most TABLE_MOST. */
static u32 whole(const DOCUMENT* d)
{
    const u64 most = (u64)d->sectors << d->sectorShift;
    return most < TABLE_MOST ? (u32)most : TABLE_MOST;
}

static void entry_name(const u8* entry, char* name, u32* length)
{
    u32 units = read_u16(entry + 64) / 2;
    if (units > 32)
        units = 32;
    u32 n = 0;
    for (u32 i = 0; i < units; ++i) {
        const u32 c = read_u16(entry + 2 * i);
        if (c == 0)
            break;
        name[n++] = c >= 0x20 && c < 0x7F ? (char)c : '_';
    }
    *length = n;
}

static u32 split_streams(PARTS* parts, DOCUMENT* d)
{
    for (u32 at = 0; at + ENTRY_SIZE <= d->directoryLength; at += ENTRY_SIZE) {
        const u8* entry = d->directory + at;
        if (entry[66] != KIND_STREAM)
            continue;
        char name[40];
        u32 nameLength = 0;
        entry_name(entry, name, &nameLength);
        const u32 size = kit_read_u32(entry + 120);
        const u32 start = kit_read_u32(entry + 116);
        if (size > PARTS_DECODED_MOST - parts->decoded) {
            const u32 r = parts_add(parts, name, nameLength, 0, 0, 0, PART_TOO_LARGE);
            if (r != KIT_OK)
                return r;
            continue;
        }
        u32 got = 0;
        u8* bytes = gather(parts, d, start, size, size < d->miniCutoff, &got);
        const u32 r = bytes == 0 ? parts_add(parts, name, nameLength, 0, 0, 0, PART_TOO_LARGE)
                                 : parts_add(parts, name, nameLength, bytes, got, bytes, got == size ? 0 : PART_UNREADABLE);
        if (r != KIT_OK)
            return r;
    }
    return KIT_OK;
}

u32 split_compound(PARTS* parts)
{
    static const u8 signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (parts->length < HEADER_SIZE)
        return KIT_E_BAD_FORMAT;
    for (u32 i = 0; i < 8; ++i)
        if (parts->source[i] != signature[i])
            return KIT_E_BAD_FORMAT;
    DOCUMENT d;
    kit_zero(&d, sizeof d);
    d.bytes = parts->source;
    d.length = parts->length;
    d.sectorShift = read_u16(parts->source + 30);
    d.miniShift = read_u16(parts->source + 32);
    d.miniCutoff = kit_read_u32(parts->source + 56);
    if ((d.sectorShift != 9 && d.sectorShift != 12) || d.miniShift != 6)
        return KIT_E_BAD_FORMAT;
    d.sectors = (parts->length - HEADER_SIZE) >> d.sectorShift;
    u32 r = read_fat(&d);
    if (r == KIT_OK)
        d.directory = gather(0, &d, kit_read_u32(parts->source + 48), whole(&d), 0, &d.directoryLength);
    if (r == KIT_OK && d.directory == 0)
        r = KIT_E_NO_MEMORY;
    if (r == KIT_OK && d.directoryLength >= ENTRY_SIZE && d.directory[66] == KIND_ROOT) {
        const u32 miniFatSectors = kit_read_u32(parts->source + 64);
        const u32 miniFatBytes = miniFatSectors < (whole(&d) >> d.sectorShift) ? miniFatSectors << d.sectorShift : whole(&d);
        d.miniFat = gather(0, &d, kit_read_u32(parts->source + 60), miniFatBytes, 0, &d.miniFatLength);
        const u32 rootSize = kit_read_u32(d.directory + 120);
        const u32 fileBytes = d.sectors << d.sectorShift;
        d.miniStream = gather(0, &d, kit_read_u32(d.directory + 116), rootSize < fileBytes ? rootSize : fileBytes, 0,
                              &d.miniStreamLength);
        if (d.miniFat == 0 || d.miniStream == 0)
            r = KIT_E_NO_MEMORY;
    }
    if (r == KIT_OK)
        r = split_streams(parts, &d);
    Pfree(d.fat);
    Pfree(d.directory);
    Pfree(d.miniFat);
    Pfree(d.miniStream);
    return r;
}
