/* The content of a GZIP file as the one member of a container: every member of the file inflated
 * by libZetfcmp, each to the end of its own deflate stream, into one buffer. The lengths the
 * trailers record are outside input and bound nothing here: content above the member limit (or
 * what is left of the container's budget) is reported as too large, content that does not match
 * its trailers as unreadable, and bytes after the last member other than zeros as a member of
 * their own that was not analysed. */
#include "parts.h"

#define LARGEST_MEMBER 0x04000000u
#define FLAG_EXTRA 0x04u
#define FLAG_NAME 0x08u
#define INFLATE_TOO_LARGE 2

/* The name the first header carries (FNAME, after the fixed 10 bytes and any FEXTRA), else
 * "content". */
static void member_name(const PARTS* parts, const char** name, u32* length)
{
    *name = "content";
    *length = 7;
    const u8* p = parts->source;
    if ((p[3] & FLAG_NAME) == 0)
        return;
    u32 start = 10;
    if (p[3] & FLAG_EXTRA)
        start += 2 + ((u32)p[10] | (u32)p[11] << 8);
    u32 end = start;
    while (end < parts->length && p[end] != 0)
        ++end;
    if (end < parts->length && end > start) {
        *name = (const char*)p + start;
        *length = end - start;
    }
}

u32 split_gzip(PARTS* parts)
{
    static const char trailer[] = "data after the compressed content";
    if (parts->length < 18 || parts->source[0] != 0x1F || parts->source[1] != 0x8B || parts->source[2] != 8)
        return KIT_E_BAD_FORMAT;
    const char* name = 0;
    u32 nameLength = 0;
    member_name(parts, &name, &nameLength);
    const u32 left = PARTS_DECODED_MOST - parts->decoded;
    const u32 limit = left < LARGEST_MEMBER ? left : LARGEST_MEMBER;
    void* content = 0;
    int length = 0;
    int trailing = 0;
    const int r = GZIP_inflate(parts->source, (int)parts->length, (int)limit, &content, &length, &trailing);
    if (r != 0)
        return parts_add(parts, name, nameLength, 0, 0, 0, r == INFLATE_TOO_LARGE ? PART_TOO_LARGE : PART_UNREADABLE);
    parts->decoded += (u32)length;
    u32 added = parts_add(parts, name, nameLength, content, (u32)length, content, 0);
    if (added == KIT_OK && trailing)
        added = parts_add(parts, trailer, sizeof trailer - 1, 0, 0, 0, PART_UNREADABLE);
    return added;
}
