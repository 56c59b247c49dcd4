/* BinHex 4.0 text as a mail part carries it: six-bit characters between two colons after the
 * "(This file must be converted with BinHex" line, a run-length code over the bytes they give
 * (0x90 n: the byte before it, n times in all; 0x90 0: the byte 0x90), then a header, the data
 * fork and the resource fork, each closed by its CRC. The data fork is the member. Everything is
 * outside input: the decoded bytes are bounded by the room given, and every length and CRC of
 * the header is checked before the fork is taken. */
#include "binhex.h"

#define BINHEX_LINE "(This file must be converted with BinHex"
#define RUN_MARKER 0x90u

static const char ALPHABET[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

static int six_bits(u8 c)
{
    for (int i = 0; i < 64; ++i)
        if ((u8)ALPHABET[i] == c)
            return i;
    return -1;
}

/* CRC-16 with polynomial 0x1021 and start 0, over the bytes as BinHex reads them. */
static u32 crc16(const u8* at, u32 length)
{
    u32 crc = 0;
    for (u32 i = 0; i < length; ++i) {
        crc ^= (u32)at[i] << 8;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x1021u) & 0xFFFFu : (crc << 1) & 0xFFFFu;
    }
    return crc;
}

static u32 big16(const u8* at)
{
    return (u32)at[0] << 8 | at[1];
}

static u32 big32(const u8* at)
{
    return big16(at) << 16 | big16(at + 2);
}

const u8* binhex_start(const u8* at, u32 length)
{
    const u32 marker = sizeof BINHEX_LINE - 1;
    for (u32 i = 0; i + marker <= length; ++i) {
        if (i != 0 && at[i - 1] != '\n' && at[i - 1] != '\r')
            continue;
        u32 k = 0;
        while (k < marker && at[i + k] == (u8)BINHEX_LINE[k])
            ++k;
        if (k != marker)
            continue;
        for (u32 j = i + marker; j < length; ++j)
            if (at[j] == ':')
                return at + j + 1;
        return 0;
    }
    return 0;
}

/* The bytes of the text up to its closing colon, run-length decoded into `out`; the count, or
 * `room` + 1 when they would not fit. */
static u32 expand(const u8* at, const u8* end, u8* out, u32 room)
{
    u32 bits = 0;
    u32 held = 0;
    u32 n = 0;
    int run = 0;
    for (const u8* p = at; p < end && *p != ':'; ++p) {
        const int v = six_bits(*p);
        if (v < 0)
            continue; /* line breaks and spaces between the characters */
        bits = (bits << 6 | (u32)v) & 0xFFFFu;
        held += 6;
        if (held < 8)
            continue;
        held -= 8;
        const u8 b = (u8)(bits >> held);
        if (run) {
            run = 0;
            if (b == 0) {
                if (n >= room)
                    return room + 1;
                out[n++] = RUN_MARKER;
            } else if (n == 0) {
                return room + 1; /* a run of nothing */
            } else {
                for (u32 k = 1; k < b; ++k) {
                    if (n >= room)
                        return room + 1;
                    out[n] = out[n - 1];
                    ++n;
                }
            }
        } else if (b == RUN_MARKER) {
            run = 1;
        } else {
            if (n >= room)
                return room + 1;
            out[n++] = b;
        }
    }
    return n;
}

u32 binhex_data_fork(const u8* start, const u8* end, u8* out, u32 room, u32* size, char* name, u32 nameRoom,
                     u32* nameLength)
{
    *size = 0;
    *nameLength = 0;
    const u32 n = expand(start, end, out, room);
    if (n > room)
        return BINHEX_TOO_LARGE;
    if (n < 1 || out[0] == 0 || out[0] > 63)
        return BINHEX_UNREADABLE;
    const u32 nameBytes = out[0];
    const u32 header = 1 + nameBytes + 1 + 4 + 4 + 2 + 4 + 4; /* up to the header's CRC */
    if (n < header + 2 || crc16(out, header) != big16(out + header))
        return BINHEX_UNREADABLE;
    const u32 data = big32(out + header - 8);
    const u32 at = header + 2;
    if (data > n - at || n - at - data < 2 || crc16(out + at, data) != big16(out + at + data))
        return BINHEX_UNREADABLE;
    const u32 kept = nameBytes < nameRoom ? nameBytes : nameRoom - 1;
    kit_copy(name, out + 1, kept);
    name[kept] = 0;
    *nameLength = kept;
    /* The fork moves to the front of the buffer it was decoded into; it lies behind it. */
    for (u32 i = 0; i < data; ++i)
        out[i] = out[at + i];
    *size = data;
    return KIT_OK;
}
