/* The content of a GZIP file as the one member of a container, decompressed by libZetfcmp into a
 * buffer of the size the trailer records. The recorded size is outside input: above the member
 * limit the content is not decompressed and the member is reported as too large, and a stream
 * that inflates to more or less than it recorded is reported as unreadable. */
#include "parts.h"

#define LARGEST_MEMBER 0x04000000u
#define FLAG_NAME 0x08u

/* The name the header carries (FNAME, after a fixed 10-byte header), else "content". */
static void member_name(const PARTS* parts, const char** name, u32* length)
{
    *name = "content";
    *length = 7;
    if ((parts->source[3] & FLAG_NAME) == 0 || (parts->source[3] & ~FLAG_NAME) != 0)
        return;
    u32 end = 10;
    while (end < parts->length && parts->source[end] != 0)
        ++end;
    if (end < parts->length && end > 10) {
        *name = (const char*)parts->source + 10;
        *length = end - 10;
    }
}

u32 split_gzip(PARTS* parts)
{
    if (parts->length < 18 || parts->source[0] != 0x1F || parts->source[1] != 0x8B || parts->source[2] != 8)
        return KIT_E_BAD_FORMAT;
    const char* name = 0;
    u32 nameLength = 0;
    member_name(parts, &name, &nameLength);
    const u32 recorded = kit_read_u32(parts->source + parts->length - 4);
    if (recorded > LARGEST_MEMBER)
        return parts_add(parts, name, nameLength, 0, 0, 0, PART_TOO_LARGE);
    u8* content = parts_reserve(parts, recorded);
    if (content == 0)
        return parts_add(parts, name, nameLength, 0, 0, 0, PART_TOO_LARGE);
    const int got = recorded == 0 ? 0 : DecompressGZIP(parts->source, (int)parts->length, content, (int)recorded);
    if (got != (int)recorded) {
        Pfree(content);
        return parts_add(parts, name, nameLength, 0, 0, 0, PART_UNREADABLE);
    }
    return parts_add(parts, name, nameLength, content, recorded, content, 0);
}
